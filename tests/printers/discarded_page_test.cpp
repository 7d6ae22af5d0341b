// An empty page of every bundled printer ended on an output nobody reads (the job engine's
// preview pass): the families that complete a page with blank rows, or send its image whole
// at the end, leave that out and still end the page and the job cleanly.
#include <gtest/gtest.h>

#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "printers/bundled_job.h"

namespace qf_test {
namespace {

struct empty_page {
    int result = QF_OK;
    std::string out;
};

// One page begun and ended without a line, in the description's own page size, cartridge,
// paper, quality and colour mode; with discard the output is marked as dropped.
empty_page print_empty_page(const char *driver, bool discard)
{
    empty_page r;
    const page_defaults defaults = description_defaults(driver);
    pdrive_class *p = new pdrive_class();
    p->init();
    support::safe_strncpy(p->docinfo_rec.driver, driver, sizeof(p->docinfo_rec.driver));
    p->docinfo_rec.pages = 1;
    r.result = p->begin_access_callback(collect, &r.out);
    if (r.result == QF_OK && discard)
        p->discard_output();
    if (r.result == QF_OK)
        r.result = p->begin_document();
    color_adjustments adjust = table_class::unmatched_adjustments();
    if (r.result == QF_OK) {
        pageinfo &pg = p->pageinfo_rec;
        pg.page = 1;
        use_defaults(pg, defaults);
        p->set_color_adjustments(&adjust);
        r.result = p->begin_page();
        int end = p->end_page();
        if (r.result == QF_OK)
            r.result = end;
    }
    r.result = finish_job(p, r.result);
    return r;
}

TEST(discarded_page, FamiliesLeaveOutWhatOnlyCompletesThePage)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    struct printer_case {
        const char *driver;
        bool completes;    // the page end adds the page's blank rows or its whole image
    } cases[] = {
        {"Canon_PhotoCard_1", true},        {"Canon_PixelJet_P9", false},
        {"Canon_PosterJet_L2", true},       {"Epson_EcoTank_ET22", false},
        {"Epson_PhotoStudio_6C", false},    {"HP_DesignRoll_R44", false},
        {"HP_InkDesk_D500", false},         {"HP_LaserDesk_M100", false},
        {"Image_File", true},               {"Image_TIFF", true},
        {"Quill_ColorLaser_CL600", true},   {"Quill_PageStudio_PS800", true},
    };
    for (const printer_case &c : cases) {
        SCOPED_TRACE(c.driver);
        e.clear_log();
        empty_page read = print_empty_page(c.driver, false);
        ASSERT_EQ(read.result, QF_OK) << e.log();
        empty_page dropped = print_empty_page(c.driver, true);
        EXPECT_EQ(dropped.result, QF_OK) << e.log();
        EXPECT_EQ(e.log().find("ERROR"), std::string::npos) << e.log();
        EXPECT_LE(dropped.out.size(), read.out.size());
        if (c.completes) {
            // a page's rows are tens of kilobytes at least, its frame a few hundred bytes
            EXPECT_GT(read.out.size(), 8000u);
            EXPECT_LT(dropped.out.size(), read.out.size() / 2);
        }
    }
}

} // namespace
} // namespace qf_test
