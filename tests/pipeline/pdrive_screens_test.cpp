// Screens and direct values in the page loop: threshold and halftone screen printing read back
// from TIFF pages, bitmaps through the screens, overlay values, the stochastic dither, and what
// the loop reports of an open page (ink use, colour table, grey axis, scaled pattern).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pipeline/page_fixture.h"

namespace {

using page_test::PageTest;
using page_test::solid;

// Share of inked (0) samples of channel s in rows [y0, y1) of a page w pixels wide.
double ink_share(const std::string &pg, int w, int y0, int y1, int s)
{
    int ink = 0, all = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < w; x++, all++)
            ink += uint8_t(pg[size_t((y * w + x) * 3 + s)]) == 0;
    return all ? double(ink) / all : 0;
}

TEST_F(PageTest, ScreenPrintingGivesFullInkOrPaper)
{
    // One inch square at 150 dpi: 150 x 150 pixels in three bands of 50 lines.
    const int w = 150, band = 50;
    const int greys[3] = {128, 100, 200};   // ink 50 %, 61 %, 22 %
    struct c {
        int halftone, shape, lpi;
    } cases[] = {{2, 3, 20000}, {1, 3, 20000}, {1, 0, 30000}, {1, 7, 50000}};
    for (const c &k : cases) {
        SCOPED_TRACE(testing::Message() << "halftone " << k.halftone << " shape " << k.shape);
        out_.clear();
        widths_.clear();
        ASSERT_EQ(start("Image_TIFF"), QF_OK);
        p_->pageinfo_rec.halftone = k.halftone;
        p_->pageinfo_rec.shape = k.shape;
        for (int &f : p_->pageinfo_rec.lpi)
            f = k.lpi;
        ASSERT_EQ(open_page(1, 1000, 1000), QF_OK) << env_->log();
        for (int g : greys) {
            std::string line = solid(3, g, g, g, w);
            ASSERT_EQ(send(3, line.data(), w, w, band), QF_OK);
        }
        ASSERT_EQ(p_->end_page(), QF_OK);
        ASSERT_EQ(finish(), QF_OK);
        auto pages = tiff_pages();
        ASSERT_EQ(pages.size(), 1u);
        const std::string &pg = pages[0];
        ASSERT_EQ(pg.size(), size_t(w * w * 3));
        for (char v : pg)
            ASSERT_TRUE(uint8_t(v) == 0 || uint8_t(v) == 255) << int(uint8_t(v));
        for (int s = 0; s < 3; s++) {
            const double mid = ink_share(pg, w, 0, band, s), dark = ink_share(pg, w, band, 2 * band, s),
                         light = ink_share(pg, w, 2 * band, 3 * band, s);
            if (k.halftone == 2) {
                EXPECT_EQ(dark, 1.0);
                EXPECT_EQ(light, 0.0);
            } else {
                // The dots follow the ink: about half, more for the darker band, less for the lighter.
                EXPECT_NEAR(mid, 0.5, 0.15);
                EXPECT_GT(dark, mid);
                EXPECT_LT(light, mid);
                EXPECT_GT(light, 0.05);
            }
        }
    }
    EXPECT_NE(env_->log().find("pdrive::end_page: deleting halftone for channel 2"), std::string::npos);
}

TEST_F(PageTest, BitmapLinesGoThroughTheScreens)
{
    ASSERT_EQ(start("Image_TIFF"), QF_OK);
    p_->pageinfo_rec.halftone = 2;
    ASSERT_EQ(open_page(), QF_OK);
    // 30 pixels: the first 8 and the last 6 set (set bits are black).
    const uint8_t bits[4] = {0xFF, 0x00, 0x00, 0xFC};
    ASSERT_EQ(send(4, bits, 30, 30), QF_OK);
    ASSERT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 1u);
    for (int x = 0; x < 30; x++) {
        const bool set = x < 8 || x >= 24;
        for (int s = 0; s < 3; s++)
            EXPECT_EQ(uint8_t(pages[0][size_t(x * 3 + s)]), set ? 0 : 255) << x;
    }
}

TEST_F(PageTest, OverlayValuesReplaceTheConvertedLine)
{
    // A white line with direct values in the cyan channel over its first ten pixels.
    struct c {
        uint32_t flags;
        uint16_t value;
        int red;   // the red sample those pixels print with
    } cases[] = {{0x8000, 32767, 0}, {0x8000, 2048, 239}, {0x8000 | 0x2000, 4095, 0}, {0x8000 | 0x2000, 2048, 128}};
    ASSERT_EQ(start("Image_TIFF"), QF_OK);
    ASSERT_EQ(open_page(), QF_OK);
    std::string white = solid(0, 255, 255, 255);
    std::vector<uint16_t> values(30 * 3, 0);
    for (const c &k : cases) {
        for (int x = 0; x < 10; x++)
            values[size_t(x * 3)] = k.value;
        p_->overlay = values.data();
        ASSERT_EQ(send(0 | k.flags, white.data(), 30, 30), QF_OK);
    }
    p_->overlay = nullptr;
    ASSERT_EQ(send(0x8000, white.data(), 30, 30), QF_OK);   // bit 15 without values: a white line
    ASSERT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 1u);
    const std::string &pg = pages[0];
    auto px = [&](int y, int x, int s) { return int(uint8_t(pg[size_t((y * 30 + x) * 3 + s)])); };
    int y = 0;
    for (const c &k : cases) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(px(y, 0, 0), k.red, 3);
        EXPECT_NEAR(px(y, 9, 0), k.red, 3);
        EXPECT_EQ(px(y, 9, 1), 255);
        EXPECT_EQ(px(y, 10, 0), 255);
        y++;
    }
    EXPECT_EQ(px(y, 0, 0), 255);
}

TEST_F(PageTest, StochasticDitherPagesPrint)
{
    ASSERT_EQ(start("Image_TIFF", 1), QF_OK);
    p_->pageinfo_rec.dithering = 3;
    std::string line = solid(0, 90, 140, 200);
    for (int page = 1; page <= 2; page++) {
        ASSERT_EQ(open_page(page), QF_OK) << env_->log();
        ASSERT_EQ(send(0, line.data(), 30, 30, 15), QF_OK);
        ASSERT_EQ(p_->end_page(), QF_OK);
    }
    ASSERT_EQ(finish(), QF_OK);
    const std::string log = env_->log();
    EXPECT_NE(log.find("pdrive::begin_page: setting up stochastic halftone class"), std::string::npos);
    EXPECT_EQ(log.find("not available"), std::string::npos);
    auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_NEAR(int(uint8_t(pages[0][0])), 90, 6);
}

TEST_F(PageTest, OpenPageReportsInkTableAndGreyAxis)
{
    // 150 x 20 pixels: ten red lines and ten white ones, one request each.
    ASSERT_EQ(start("Image_TIFF"), QF_OK);
    ASSERT_EQ(open_page(1, 1000, 134), QF_OK);
    std::string red = solid(0, 255, 0, 0, 150), white = solid(0, 255, 255, 255, 150);
    for (int y = 0; y < 20; y++)
        ASSERT_EQ(send(0, (y < 10 ? red : white).data(), 150, 150), QF_OK);

    ink_page_usage usage;
    p_->get_ink_usage(&usage);
    EXPECT_EQ(usage.pixels, 150u * 20u);
    ASSERT_EQ(usage.channels, 3);
    EXPECT_EQ(usage.ids[0], 5);   // C, M, Y
    EXPECT_EQ(usage.ids[1], 6);
    EXPECT_EQ(usage.ids[2], 7);
    EXPECT_NEAR(usage.amount[0], 0, 5);
    EXPECT_NEAR(usage.amount[1], 500, 3);
    EXPECT_NEAR(usage.amount[2], 500, 3);
    EXPECT_EQ(usage.page_width, 1000);
    EXPECT_EQ(usage.page_height, 134);

    const color_table_export *t = p_->get_color_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->points, 17);
    EXPECT_EQ(t->grid_points, QF_RGB_TABLE_ENTRIES);
    EXPECT_EQ(t->entries, QF_TABLE_ENTRIES);

    // The grey axis goes into a fresh file beside the log files, never over an old one.
    char dir[QF_PATH_MAX];
    g_os->get_log_dir(dir);
    const std::string first = std::string(dir) + "/quillforge/grey_axis0.cvs";
    ASSERT_EQ(p_->dump_grey_axis(), QF_OK);
    ASSERT_EQ(p_->dump_grey_axis(), QF_OK);
    const std::string text = qf_test::read_file(first);
    EXPECT_FALSE(qf_test::read_file(std::string(dir) + "/quillforge/grey_axis1.cvs").empty());
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "Color0,Color1,Color2,");
    EXPECT_EQ(lines[256], "0,0,0,");           // white: no ink
    EXPECT_EQ(lines[1], "32767,32767,32767,"); // black: every ink full
    ASSERT_EQ(p_->end_page(), QF_OK);
    EXPECT_EQ(p_->dump_grey_axis(), QF_FAILED);   // only while a page is open
    ASSERT_EQ(finish(), QF_OK);
}

TEST(ScalePattern, EachCellBecomesFourOrderedSubCells)
{
    qf_test::env e;
    uint8_t pattern[64];
    for (int i = 0; i < 64; i++)
        pattern[i] = uint8_t((i * 37) % 64);   // every value once
    std::set<int> expected;
    for (int n = 0; n < 256; n++)
        expected.insert((n * 255 + 383) / 257);
    for (int flags = 0; flags < 4; flags++) {
        const int xf = flags & 1, yf = flags >> 1;
        uint8_t *out = pdrive_class::scale_pattern(pattern, xf, yf);
        ASSERT_NE(out, nullptr);
        std::set<int> seen(out, out + 256);
        EXPECT_EQ(seen, expected);
        for (int cell = 0; cell < 64; cell++) {
            const int v = pattern[cell], cx = cell % 8, cy = cell / 8;
            for (int k = 0; k < 4; k++) {
                const int sx = (k & 1) ^ xf, sy = (k >> 1) ^ yf;
                EXPECT_EQ(out[(2 * cy + sy) * 16 + 2 * cx + sx], ((k + 4 * v) * 255 + 383) / 257);
            }
        }
        g_support->memfree(out);
    }
}

} // namespace
