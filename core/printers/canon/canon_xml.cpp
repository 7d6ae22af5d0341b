// IJ XML documents of Canon's command set, shared by the inkjet and large-format families.
#include "printers/canon/canon_xml.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "pipeline/job_text.h"
#include "system/os_class.h"

namespace canon_xml {

const char ns_host[] = "http://www.canon.com";

// Formats into a fixed buffer and appends the text without its terminator; a formatting error
// appends nothing.
void fragment(printer_class *p, const char *format, ...)
{
    char text[fragment_size];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the full length even when it cuts, so n is brought back to the 1023 bytes
    // that were stored.
    if (n >= (int)sizeof text) {
        g_os->printerror("canon::xml_fragment: fragment of %d bytes cut", n);
        n = (int)sizeof text - 1;
    }
    p->buffers(text, n);
}

// Leaves param_set, contents and cmd open, so the caller appends its parameters and then calls
// close. The operation and service type go in unescaped and must already be valid XML text. Job id
// 1 becomes 00000001.
void open(printer_class *p, const char *operation, const char *servicetype, int job_id)
{
    fragment(p,
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
             "<cmd xmlns:ivec=\"%s/ns/cmd/2008/07/common/\" "
             "xmlns:vcn=\"%s/ns/cmd/2008/07/canon/\">",
             ns_host, ns_host);
    fragment(p,
             "<ivec:contents><ivec:operation>%s</ivec:operation>"
             "<ivec:param_set servicetype=\"%s\"><ivec:jobID>%08d</ivec:jobID>",
             operation, servicetype, job_id);
}

void close(printer_class *p)
{
    p->buffer_text("</ivec:param_set></ivec:contents></cmd>");
}

// Fourteen digits and the terminator need 15 of the 16 bytes.
void datetime_digits(char out[16])
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    strftime(out, 16, "%Y%m%d%H%M%S", &t);
}

void datetime(printer_class *p)
{
    char d[16];
    datetime_digits(d);
    fragment(p, "<ivec:datetime>%s</ivec:datetime>", d);
}

void job_names(printer_class *p, const char *job_name, const char *user_name)
{
    // Holds up to 320 bytes, which with the tags stays below fragment_size. It can serve both
    // names because fragment formats the first before the second overwrites it.
    char name[5 * 64 + 1];
    job_text_xml_cdata(name, sizeof name, job_name);
    fragment(p, "<ivec:jobname><![CDATA[%s]]></ivec:jobname>", name);
    job_text_xml_cdata(name, sizeof name, user_name);
    fragment(p, "<ivec:username><![CDATA[%s]]></ivec:username>", name);
    fragment(p,
             "<ivec:computername><![CDATA[%s]]></ivec:computername>"
             "<ivec:job_description><![CDATA[%s]]></ivec:job_description>",
             "unknown", "(no job description)");
}

} // namespace canon_xml
