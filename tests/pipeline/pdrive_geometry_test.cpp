// Page geometry of the page loop: margins that leave nothing to print, mirrored and turned
// lines with unequal margins, lines wider than the raster, and a spool that cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "page_fixture.h"

namespace page_test {
namespace {

// Margins in 1/1000 inch of the 200 x 100 test page at 150 dpi.
struct margins {
    int left, right, top, bottom;
};

void set_margins(pageinfo &p, const margins &m)
{
    p.margin_left = m.left;
    p.margin_right = m.right;
    p.margin_top = m.top;
    p.margin_bottom = m.bottom;
}

TEST_F(PageTest, MarginsThatLeaveNoPageAreRefused)
{
    struct refused_case {
        const char *name;
        margins m;
    } refused[] = {
        {"left and right fill the width", {100, 100, 0, 0}},
        {"left and right pass the width", {150, 100, 0, 0}},
        {"top and bottom fill the height", {0, 0, 60, 40}},
        {"less than a pixel across", {100, 95, 0, 0}},
        {"a negative margin", {-10, 0, 0, 0}},
        {"a huge margin", {0, 0x7FFFFFF0, 0, 0}},
    };
    for (const refused_case &c : refused) {
        SCOPED_TRACE(c.name);
        env_->clear_log();
        ASSERT_EQ(start("Image_TIFF"), QF_OK);
        setup_page();
        set_margins(p_->pageinfo_rec, c.m);
        const size_t before = out_.size();
        EXPECT_EQ(p_->begin_page(), QF_FAILED);
        EXPECT_NE(env_->log().find("pdrive::begin_page: wrong page dimensions"), std::string::npos);
        EXPECT_EQ(p_->end_page(), QF_OK);
        EXPECT_EQ(out_.size(), before) << "no page data";
        ASSERT_EQ(finish(), QF_OK);
        EXPECT_TRUE(tiff_pages().empty());
        out_.clear();
    }
    // One pixel short of the width still prints a page of one pixel's image.
    ASSERT_EQ(start("Image_TIFF"), QF_OK);
    setup_page();
    set_margins(p_->pageinfo_rec, {100, 93, 0, 0});
    ASSERT_EQ(p_->begin_page(), QF_OK) << env_->log();
    EXPECT_EQ(p_->pageinfo_rec.image_width, 1);
    const int raster = p_->pageinfo_rec.raster_width;
    std::string line = solid(0, 0, 0, 0, 1);
    ASSERT_EQ(send(0, line.data(), 1, 1), QF_OK);
    ASSERT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    ASSERT_EQ(tiff_pages().size(), 1u);
    EXPECT_EQ(widths_[0], raster);
}

// Lines of a page whose right margin is wider than its left one (a negative shift of turned
// lines), mirrored by the mirror option or by turning a duplex back side: every line stays
// within the raster, and the page has the raster's width.
TEST_F(PageTest, MirroredLinesStayWithinTheRaster)
{
    struct mirror_case {
        const char *name;
        int mirror;      // the mirror option
        int duplex;      // turned back sides: the second page is the back side
    } cases[] = {
        {"mirror option", 1, 0},
        {"turned back side", 0, 1},
        {"both", 1, 1},
        {"neither", 0, 0},
    };
    for (const mirror_case &c : cases) {
        SCOPED_TRACE(c.name);
        out_.clear();
        widths_.clear();
        p_ = new pdrive_class();
        p_->init();
        support::safe_strncpy(p_->docinfo_rec.driver, "Image_TIFF", sizeof(p_->docinfo_rec.driver));
        p_->docinfo_rec.pages = 2;
        ASSERT_EQ(p_->begin_access_callback(collect, &out_), QF_OK);
        if (c.duplex) {
            p_->docinfo_rec.duplex = 1;
            p_->docinfo_rec.duplex_param[3] = 1;
            p_->docinfo_rec.duplex_adjust = 0;
        }
        ASSERT_EQ(p_->begin_document(), QF_OK);
        for (int page = 1; page <= 2; page++) {
            setup_page(page);
            set_margins(p_->pageinfo_rec, {0, 40, 0, 0});
            p_->pageinfo_rec.mirror = c.mirror;
            ASSERT_EQ(p_->begin_page(), QF_OK) << env_->log();
            const int raster = p_->pageinfo_rec.raster_width;
            ASSERT_EQ(raster, 24);
            std::string black = solid(0, 0, 0, 0, raster);
            std::string wide = solid(0, 0, 0, 0, 2 * raster);
            const uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            const uint8_t palette[8] = {0, 255, 255, 255, 0, 0, 0, 0};
            ASSERT_EQ(send(0, black.data(), uint32_t(raster), uint32_t(raster)), QF_OK);
            // A black line of twice the raster's pixels scaled down into it.
            ASSERT_EQ(send(0, wide.data(), uint32_t(2 * raster), uint32_t(raster)), QF_OK);
            p_->palette = palette;
            ASSERT_EQ(send(4, bits, uint32_t(raster), uint32_t(raster)), QF_OK);
            ASSERT_EQ(send(4, bits, 8, 8, 1, 16), QF_OK);
            p_->palette = nullptr;
            ASSERT_EQ(p_->end_page(), QF_OK);
        }
        ASSERT_EQ(finish(), QF_OK);
        auto pages = tiff_pages();
        ASSERT_EQ(pages.size(), 2u);
        for (size_t i = 0; i < pages.size(); i++) {
            EXPECT_EQ(widths_[i], 24) << "page " << i + 1;
            // The full-width lines are black across the raster, whichever way they face.
            const std::string &pg = pages[i];
            const bool turned = c.duplex && i == 1;
            const size_t first_line = turned ? size_t(page_h - 1) : 0;
            for (int x = 0; x < 24; x++)
                EXPECT_LT(uint8_t(pg[(first_line * 24 + size_t(x)) * 3]), 40)
                    << "page " << i + 1 << " x " << x;
        }
    }
}

// A spool file whose end cannot be written fails the page instead of printing a copy short.
TEST_F(PageTest, SpoolEndThatCannotBeWrittenFailsThePage)
{
    ASSERT_EQ(start("Image_File", 2), QF_OK);
    ASSERT_EQ(open_page(), QF_OK) << env_->log();
    std::string line = solid(0, 10, 20, 30);
    ASSERT_EQ(send(0, line.data(), page_w, page_w, 3), QF_OK);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No file may grow from here: the spool's buffered end cannot reach its file.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        _exit(p_->end_page() == QF_WRITE_FAILED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child's page end has removed the spool files this page end would print from.
    p_->end_page();
    finish();
}

} // namespace
} // namespace page_test
