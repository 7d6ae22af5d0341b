// Helpers of the tests that run the bundled printers through the page loop: the job's bytes
// collected into a string, a description's own page defaults, and the end of a job with its
// first failure.
#ifndef QF_TESTS_PRINTERS_BUNDLED_JOB_H
#define QF_TESTS_PRINTERS_BUNDLED_JOB_H

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "driverdata/printer_description.h"
#include "driverdata/qffile_class.h"
#include "pipeline/pdrive_class.h"
#include "support/malloc_ff.h"

namespace qf_test {

// The port's callback that appends what the job writes to the string at user.
inline int collect(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

// The description's own defaults of page size, cartridge, paper, quality, colour mode and
// dithering (the record's zeros and colour when it cannot be read).
struct page_defaults {
    int page_size = 0, cartridge = 0, paper = 0, quality = 0, color_mode = 2, dithering = 0;
};

inline page_defaults description_defaults(const char *driver)
{
    page_defaults r;
    qffile_class *reader = new qffile_class();
    printer_description *d = new (malloc_ff(sizeof(printer_description))) printer_description();
    if (reader->open_description_file(driver, 0) == QF_OK && reader->scan_description(d) == QF_OK) {
        r.page_size = d->def_pagesize;
        r.cartridge = d->def_cartridge;
        r.paper = d->def_paper >= 0 && d->def_paper < d->paper_count ? d->papers[d->def_paper].id : 0;
        r.quality = d->def_quality;
        r.color_mode = d->def_colormode;
        r.dithering = d->def_dithering;
    }
    reader->close();
    delete reader;
    std::free(d);
    return r;
}

// Puts the defaults into the page's record (its size number too: a caller with a page size of
// its own sets that after).
inline void use_defaults(pageinfo &pg, const page_defaults &d)
{
    pg.size_number = d.page_size;
    pg.cartridge_id = d.cartridge;
    pg.paper_id = d.paper;
    pg.quality_id = d.quality;
    pg.color_mode = d.color_mode;
    pg.dithering = d.dithering;
}

// Ends the document and the access of a job whose pages gave result, and deletes the page
// loop: result, else the first failure of the two.
inline int finish_job(pdrive_class *p, int result)
{
    int end = p->end_document();
    int release = p->end_access();
    delete p;
    if (result == QF_OK)
        result = end != QF_OK ? end : release;
    return result;
}

} // namespace qf_test

#endif
