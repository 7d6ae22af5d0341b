// Canon job commands: the zero preamble, BJL control blocks, IJ XML job documents, the reset,
// the document end with its blank back page, and the exit sequence.
#include "printers/canon/canon_class.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "printers/canon/canon_xml.h"
#include "printers/canon/canon_weave.h"
#include "support/support.h"
#include "system/os_class.h"


// Builds the byte stream that frames a print job and picks its dialect by info.model_level: level
// 0 opens with only zeros and the reset, levels 1 to 8 get BJL blocks, 5 to 8 also fixed XML
// documents, and higher ones composed XML. driver_document_start copies the level into info, so it
// has to run before send_job_header, which fills the shared transfer buffer and writes it out in
// stages. driver_document_end evens out the sides of a duplex job, then sends the job end that
// matches the level.
static const uint8_t bjl_start_bytes[] = {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x00, 0x1F};
static const uint8_t reset_bytes[] = {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x00, 0x0F};
static const uint8_t exit_sequence[16] = {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01, 0x0C,
                                          0x1B, 0x28, 0x62, 0x01, 0x00, 0x00, 0x1B, 0x40};

// BJL lines of the page setting types (value non-zero, value 0), and their XML fragments.
struct canon_setting_line {
    int type;
    const char *on, *off;
    // The directive must agree with xml_kind, because the value goes through a variadic call:
    // kinds 1 and 3 pass a string for %s, kind 2 an int for %d.
    const char *xml;        // a fragment with one %d or %s, nullptr: none
    int xml_kind;           // 0 none, 1 ON/OFF, 2 number, 3 wide/auto
};
static const canon_setting_line setting_lines[] = {
    {1, "SetSilent=ON\n", "SetSilent=OFF\n",
     "<ivec:silentmode><ivec:mode>%s</ivec:mode></ivec:silentmode>", 1},
    {2, "DryLevel=%d\n", "DryLevel=%d\n", "<ivec:drylevel>%d</ivec:drylevel>", 2},
    {3, "PAPERGAP=WIDE\n", "PAPERGAP=AUTO\n", "<ivec:papergap>%s</ivec:papergap>", 3},
    {4, "PSDETECTION=ON\n", "PSDETECTION=OFF\n", nullptr, 0},
    {5, "PreventPaperJam=ON\n", "PreventPaperJam=OFF\n", nullptr, 0},
    {6, "SetAutoAgitation=ON\n", "SetAutoAgitation=OFF\n", nullptr, 0},
    {7, "ForcePMDetection=ON\n", "ForcePMDetection=OFF\n", nullptr, 0},
    {9, "MediaDetection=ON\n", "MediaDetection=OFF\n", nullptr, 0},
    {10, "ForcePWDetection=ON\n", "ForcePWDetection=OFF\n", nullptr, 0},
};

// Linear search by type. A type without a row, such as 8, gives null, and the callers then skip
// that setting.
static const canon_setting_line *setting_line(int type)
{
    for (const canon_setting_line &l : setting_lines)
        if (l.type == type)
            return &l;
    return nullptr;
}

canon_class::canon_class()
    : head_count(0), max_delay(0), head_line_bytes(0), pack_buffer(nullptr),
      pack_table(nullptr), merge_buffer(nullptr), pending_skip(0), weave_line(0), feed_pos(0),
      sweep_reverse(0), small_drop(0), sweep_raw(nullptr), sweep_out(nullptr),
      sweep_raw_size(0), sweep_out_size(0), extra_black_channel(0), page_numchannels(0),
      weave(nullptr)
{
    // The destructor runs free_head_buffers and free_weaving even if no document was ever started,
    // so the pointers need a defined value from here on.
    for (canon_head *&h : heads)
        h = nullptr;
    for (uint8_t *&b : split_buffer)
        b = nullptr;
    for (int8_t &h : send_heads)
        h = -1;
    info.page_counter = 0;
}

canon_class::~canon_class()
{
    free_head_buffers();
    free_weaving();
}

// Sends nothing; it only fixes the values that later calls branch on, each cut to 16 bits.
// Clearing the page counter makes the odd or even test in driver_document_end count from this
// document.
int canon_class::driver_document_start()
{
    info.print_mode_base = (uint16_t)doc_info.driver_param[0];
    info.model_level = (uint16_t)doc_info.driver_param[1];
    info.duplex_code = (uint16_t)doc_info.duplex_param[0];
    info.page_counter = 0;
    return QF_OK;
}

// ---- BJL ----

void canon_class::bjl_start()
{
    // Opens a block in the buffer without sending it. The caller adds its lines and must close the
    // block with BJLEND.
    buffers(bjl_start_bytes, sizeof bjl_start_bytes);
    buffer_text("BJLSTART\n");
}

void canon_class::bjl_clock_block()
{
    char digits[16], line[32];
    // digits has room for 15 characters and the terminator; with "SetTime=" and the line feed that
    // is at most 25 of the 32 bytes in line.
    canon_xml::datetime_digits(digits);
    snprintf(line, sizeof line, "SetTime=%s\n", digits);
    bjl_start();
    buffer_text("ControlMode=Common\n");
    buffer_text(line);
    buffer_text("BJLEND\n");
}

void canon_class::bjl_settings_block()
{
    // Set when the page settings contain type 7, whether on or off, so that the default below does
    // not add a second ForcePMDetection line.
    bool pm_detection = false;
    bjl_start();
    buffer_text("ControlMode=Common\n");
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        const canon_setting_line *l = setting_line(page_info.setting_value[i][0]);
        if (!l)
            continue;
        int value = page_info.setting_value[i][1];
        char line[64];
        // The value picks the format and is also its argument. Only DryLevel prints it: type 2
        // with value 3 gives "DryLevel=3", and with 0 "DryLevel=0". The other formats have no
        // directive and ignore the extra argument.
        snprintf(line, sizeof line, value ? l->on : l->off, value);
        buffer_text(line);
        if (l->type == 7)
            pm_detection = true;
    }
    // send_job_header calls this for levels 3 to 8, so from there the explicit default reaches
    // levels 7 and 8.
    if (info.model_level > 6 && !pm_detection)
        buffer_text("ForcePMDetection=OFF\n");
    buffer_text("BJLEND\n");
}

// ---- IJ XML ----

// The job start of the models above level 8: a device job with the settings, then the print
// job with its names and configuration.
int canon_class::xml_print_job_start()
{
    canon_xml::open(this, "StartJob", "device");
    buffer_text("<ivec:bidi>0</ivec:bidi>");
    canon_xml::close(this);
    canon_xml::open(this, "SetConfiguration", "device");
    canon_xml::datetime(this);
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        const canon_setting_line *l = setting_line(page_info.setting_value[i][0]);
        // Types 4 to 7, 9 and 10 exist only as BJL lines and have no fragment here; type 7 is
        // dealt with in the print job configuration below.
        if (!l || !l->xml)
            continue;
        int value = page_info.setting_value[i][1];
        switch (l->xml_kind) {
        case 1: canon_xml::fragment(this, l->xml, value ? "ON" : "OFF"); break;
        case 2: canon_xml::fragment(this, l->xml, value); break;
        case 3: canon_xml::fragment(this, l->xml, value ? "wide" : "auto"); break;
        default: break;
        }
    }
    canon_xml::close(this);
    canon_xml::open(this, "EndJob", "device");
    canon_xml::close(this);

    canon_xml::open(this, "StartJob", "print");
    buffer_text("<ivec:bidi>0</ivec:bidi>");
    canon_xml::job_names(this, doc_info.job_name, doc_info.user_name);
    canon_xml::close(this);
    canon_xml::open(this, "SetJobConfiguration", "print");
    canon_xml::datetime(this);
    // Type 7 has no fragment in the table. Its value 0 is expressed here instead, and any other
    // value leaves the element out.
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        if (page_info.setting_value[i][0] == 7 && page_info.setting_value[i][1] == 0)
            buffer_text("<ivec:mismatch_mode>none</ivec:mismatch_mode>");
    canon_xml::close(this);
    canon_xml::open(this, "VendorCmd", "print");
    buffer_text("<vcn:ijoperation>ModeShift</vcn:ijoperation><vcn:ijmode>1</vcn:ijmode>");
    canon_xml::close(this);
    return QF_OK;
}

// The two fixed documents that open a job of model levels 5 to 8.
void canon_class::fixed_job_start()
{
    canon_xml::fragment(this,
                        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                        "<cmd xmlns:ivec=\"%s/ns/cmd/2008/07/common/\">"
                        "<ivec:contents><ivec:operation>StartJob</ivec:operation>"
                        "<ivec:param_set servicetype=\"print\"><ivec:jobID>00000001</ivec:jobID>"
                        "<ivec:bidi>0</ivec:bidi>",
                        canon_xml::ns_host);
    // The first fragment stops inside the StartJob document and this one begins with its closing
    // tags, so the two calls must stay together and in this order.
    canon_xml::fragment(this,
                        "</ivec:param_set></ivec:contents></cmd>"
                        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                        "<cmd xmlns:ivec=\"%s/ns/cmd/2008/07/common/\" "
                        "xmlns:vcn=\"%s/ns/cmd/2008/07/canon/\">"
                        "<ivec:contents><ivec:operation>VendorCmd</ivec:operation>"
                        "<ivec:param_set servicetype=\"print\"><ivec:jobID>00000001</ivec:jobID>"
                        "<vcn:ijoperation>ModeShift</vcn:ijoperation><vcn:ijmode>1</vcn:ijmode>"
                        "</ivec:param_set></ivec:contents></cmd>",
                        canon_xml::ns_host, canon_xml::ns_host);
}

// Counterpart of the job starts, also used by maintenance_job_end. Levels below 5 opened no XML
// job and get nothing; levels 5 to 8 repeat the job ID 00000001 of fixed_job_start.
void canon_class::xml_print_job_end()
{
    if (info.model_level > 8) {
        canon_xml::open(this, "EndJob", "print");
        canon_xml::close(this);
    } else if (info.model_level >= 5) {
        canon_xml::fragment(this, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                     "<cmd xmlns:ivec=\"%s/ns/cmd/2008/07/common/\">"
                     "<ivec:contents><ivec:operation>EndJob</ivec:operation>"
                     "<ivec:param_set servicetype=\"print\"><ivec:jobID>00000001</ivec:jobID>"
                     "</ivec:param_set></ivec:contents></cmd>",
                     canon_xml::ns_host);
    }
}

// The job header before the first page of a document.
int canon_class::send_job_header()
{
    int rc = begin_transfer();
    if (rc != QF_OK)
        return rc;
    rc = alloc_buffer(4096);
    if (rc != QF_OK)
        return rc;
    reset_buffer();

    // The zeros go out from their own block through write_pass, ahead of anything collected in the
    // buffer. The block is freed before the result is tested, so a failed write does not leak it.
    uint8_t *zeros = (uint8_t *)g_support->memalloc(640, "canon::driver_document_start(zerobuf)");
    if (!zeros)
        return QF_NO_MEMORY;
    memset(zeros, 0, 640);
    rc = write_pass(0, zeros, 640);
    g_support->memfree(zeros);
    if (rc != QF_OK)
        return rc;

    if (info.model_level != 0) {
        if (info.model_level > 8) {
            xml_print_job_start();
        } else if (info.model_level >= 5) {
            fixed_job_start();
        }
        if ((rc = write_buffer(0)) != QF_OK)
            return rc;
        // A level 4 job, for example, sends the zeros, the clock block, the MediaDetection block,
        // the settings block and the reset; level 9 sends the zeros, the XML documents and the
        // reset.
        if (info.model_level <= 8) {
            bjl_clock_block();
            bjl_start();
            buffer_text(info.model_level > 2 ? "ControlMode=Common\nMediaDetection=ON\n"
                                             : "ControlMode=Common\nAckTime=Short\n");
            buffer_text("BJLEND\n");
            if ((rc = write_buffer(0)) != QF_OK)
                return rc;
        }
    }
    if (info.model_level >= 3 && info.model_level <= 8) {
        bjl_settings_block();
        if ((rc = write_buffer(0)) != QF_OK)
            return rc;
    }
    // The reset closes the header at every level, after all control blocks.
    buffers(reset_bytes, sizeof reset_bytes);
    if ((rc = write_buffer(0)) != QF_OK)
        return rc;
    return end_transfer();
}

int canon_class::driver_document_end()
{
    // With a duplex code and a counter of 3, 3 & 1 is 1 and a blank page is added; a counter of 4
    // adds none. This must happen before the job end below is sent.
    if (info.duplex_code != 0 && (info.page_counter & 1)) {
        // An even number of sides for the printer: a blank back page.
        int rc = driver_page_start();
        if (rc == QF_OK)
            rc = driver_page_end();
        if (rc != QF_OK) {
            g_os->printerror("canon::driver_document_end: blank back page failed: %d", rc);
            return rc;
        }
    }
    int rc = begin_transfer();
    if (rc != QF_OK)
        return rc;
    reset_buffer();
    // ESC @ goes into the buffer ahead of the XML job end, so both leave in the same write.
    static const uint8_t esc_at[] = {0x1B, 0x40};
    buffers(esc_at, sizeof esc_at);
    xml_print_job_end();
    rc = write_buffer(0);
    end_transfer();
    return rc;
}

// Copies at most size bytes but returns the full length of 16 either way, so a caller can pass a
// null buffer to learn the length. A size of 10 gets the first 10 bytes. The tail is reported as 2
// bytes, and the sequence ends in the pair 1B 40.
int canon_class::driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length)
{
    if (buffer && size > 0)
        memcpy(buffer, exit_sequence, size < 16 ? size : 16);
    if (tail_length)
        *tail_length = 2;
    return 16;
}
