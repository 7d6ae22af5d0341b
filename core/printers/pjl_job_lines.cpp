// The PJL job lines shared by the PCL XL and PostScript generators.
#include "printers/pjl_job_lines.h"

#include <cstdarg>
#include <cstdio>

#include "pipeline/job_text.h"
#include "support/result_codes.h"

namespace {

// Appends formatted text to a bounded buffer; remembers when it did not fit.
struct line_sink {
    char *out;
    size_t size;
    size_t used;
    bool full;

    void add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Once a piece has not fitted, the later ones are dropped too, so no text follows a gap.
        if (full)
            return;
        va_list ap;
        va_start(ap, format);
        int n = std::vsnprintf(out + used, size - used, format, ap);
        va_end(ap);
        // vsnprintf returns the full length without the terminating zero, which needs room as
        // well: with 8 bytes left, 7 characters fit and 8 set full.
        if (n < 0 || (size_t)n >= size - used)
            full = true;
        else
            used += (size_t)n;
    }
};

} // namespace

int pjl_job_lines(char *out, size_t size, const docinfo &doc, const pageinfo &page, int colour,
                  int resolution)
{
    if (!out || size == 0)
        return QF_FAILED;
    line_sink s = {out, size, 0, false};
    char name[64], user[64];
    job_text_clean(name, sizeof(name), doc.job_name, job_text_pjl);
    job_text_clean(user, sizeof(user), doc.user_name, job_text_pjl);
    // The literal is split because E is a hex digit and would be read as part of the escape \x1b;
    // the percent sign is doubled for the format.
    s.add("\x1b" "E\x1b%%-12345X");
    s.add("@PJL JOB\n");
    s.add("@PJL SET JOBNAME = \"%s\"\n", name);
    s.add("@PJL SET USERNAME = \"%s\"\n", user);
    if (doc.collate) {
        // Collated copies are the job's quantity; each page is printed once a copy.
        s.add("@PJL SET COPIES=1\n");
        s.add("@PJL SET QTY=%d\n", doc.copies);
    } else {
        s.add("@PJL SET COPIES=%d\n", doc.copies);
    }
    s.add("@PJL SET RENDERMODE=%s\n", colour ? "COLOR" : "GRAYSCALE");
    s.add("@PJL SET RESOLUTION=%d\n", resolution);
    s.add("@PJL SET BITSPERPIXEL=%d\n", page.cartridge_param[1] != 0 ? 8 : 1);
    int economode = page.cartridge_param[0];
    // Zero writes no economy line, 10 writes OFF, 11 writes ON with level 2, and other values
    // write ON alone.
    if (economode != 0) {
        s.add("@PJL SET ECONOMODE=%s\n", economode == 10 ? "OFF" : "ON");
        if (economode == 11)
            s.add("@PJL SET ECONOLEVEL=2\n");
    }
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        int kind = page.setting_value[i][0], value = page.setting_value[i][1];
        if (kind == 5) {
            s.add("@PJL SET SATURATION=%d\n", value);
        } else if (kind == 6) {
            s.add("@PJL SET INKBLEED=%d\n", value);
        } else if (kind == 4) {
            s.add("@PJL SET EDGETOEDGE=YES\n");
            // The quality comes from the page's mode, not from this setting, whose own value is
            // the dry time; modes other than -1 and 1 give NORMAL.
            int q = page.mode_param[0];
            s.add("@PJL SET PRINTQUALITY=%s\n", q == -1 ? "DRAFT" : q == 1 ? "BEST" : "NORMAL");
            s.add("@PJL SET DRYTIME=%d\n", value);
        }
    }
    // One check is enough here because full stays set after the first piece that did not fit.
    if (s.full)
        return QF_FAILED;
    return (int)s.used;
}
