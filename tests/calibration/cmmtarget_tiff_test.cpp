// Chart pages printed by the image-file printer's real driver as TIFF and read back with
// libtiff: shapes, glyphs, turned and clipped elements, drawing order, raw ink values on a
// four-channel description, and the fitting of oversized pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calibration/chart_printers.h"
#include "calibration/cmmtarget.h"
#include "calibration/target_font.h"
#include "pipeline/page_fixture.h"
#include "support/result_codes.h"

namespace {

// One page read back: samples per pixel, size and the samples.
struct page_image {
    int width = 0, height = 0, samples = 0;
    std::string data;
    int at(int x, int y, int s = 0) const
    {
        return uint8_t(data[size_t((y * width + x) * samples + s)]);
    }
    // The pixels of row y whose first sample is below 128 (ink or dark), as x positions.
    std::vector<int> dark(int y, int s = 0) const
    {
        std::vector<int> xs;
        for (int x = 0; x < width; x++)
            if (at(x, y, s) < 128)
                xs.push_back(x);
        return xs;
    }
};

std::vector<int> run(int from, int count)
{
    std::vector<int> xs;
    for (int i = 0; i < count; i++)
        xs.push_back(from + i);
    return xs;
}

class ChartTiffTest : public page_test::PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Two test descriptions of the image printer at 100 dpi: black only, and K, C, M, Y.
        ASSERT_TRUE(chart_printers::add_image_curves(
            *env_, std::string(chart_printers::k_curves) + chart_printers::kcmy_curves));
        for (const char *curves : {"chart_k", "chart_kcmy", "image_100"}) {
            const std::string name = std::string(curves) == "image_100" ? "image_150" : curves;
            ASSERT_TRUE(chart_printers::add_image_printer(*env_, std::string("Chart_") + curves, 100, name));
        }
    }

    // A page of width x height (1/1000 inch) on a description, with the elements add makes.
    page_image print(const char *driver, int ink_direct, int width, int height,
                     const std::function<void(cmmtarget &)> &add, int *result = nullptr)
    {
        out_.clear();
        widths_.clear();
        page_image img;
        EXPECT_EQ(start(driver), QF_OK) << env_->log();
        setup_page(1, width, height);
        p_->set_cmyk_input(ink_direct ? 65 : 64);
        EXPECT_EQ(p_->begin_page(), QF_OK) << env_->log();
        cmmtarget *engine = new cmmtarget(p_, nullptr);
        engine->ink_direct = uint8_t(ink_direct);
        engine->wrap_width = width;
        add(*engine);
        const int r = engine->output_page();
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, QF_OK);
        EXPECT_EQ(p_->end_page(), QF_OK);
        delete engine;
        EXPECT_EQ(finish(), QF_OK);
        auto pages = tiff_pages();
        if (pages.size() != 1 || widths_.empty())
            return img;
        img.width = widths_[0];
        img.data = pages[0];
        img.height = width ? int(int64_t(height) * 100 / 1000) : 0;
        img.samples = img.height && img.width ? int(img.data.size() / size_t(img.width * img.height)) : 0;
        return img;
    }
};

// Shapes on an RGB page: spans of each shape's rows, and the glyph pixels of the font.
TEST_F(ChartTiffTest, ShapesAndGlyphsLandWhereTheRowsSay)
{
    const page_image img = print("Chart_image_100", 0, 2000, 1000, [](cmmtarget &t) {
        t.add_rect(100, 20, 300, 30, 0, 0, 0, 0, 0);             // 10..39 x 2..4
        t.add_hexagon(500, 100, 400, 200, 0, 0, 0, 0, 0);        // 50..89 x 10..29
        t.add_diamond(1000, 100, 400, 200, 0, 0, 0, 0, 0);       // 100..139 x 10..29
        t.add_marker(0, 400, 1300, 200, 0, 0, 0, 0, 0);          // 0..129 x 40..59
        t.add_text(1500, 400, "Aa1", 100, 0, 0);                 // 150.. x 40..49
        t.add_text(1500, 600, "A", 200, 0, 0);                   // twice the size
    });
    ASSERT_EQ(img.samples, 3) << env_->log();
    ASSERT_EQ(img.width, 200);
    EXPECT_EQ(img.at(10, 2), 0);
    EXPECT_EQ(img.dark(3, 0), run(10, 30));
    EXPECT_EQ(img.dark(5), std::vector<int>());
    // Hexagon and diamond rows r = 0, h / 2 and h - 1 (h = 20, w = 40).
    struct shape_row {
        int y, from, count;
    };
    for (const shape_row &s : {shape_row{10, 0, 0}, {20, 50, 40}, {29, 65, 9}}) {
        std::vector<int> got;
        for (int x : img.dark(s.y))
            if (x >= 50 && x < 90)
                got.push_back(x);
        EXPECT_EQ(got, run(s.from, s.count)) << "hexagon row " << s.y;
    }
    for (const shape_row &s : {shape_row{10, 0, 0}, {20, 100, 40}, {29, 118, 4}}) {
        std::vector<int> got;
        for (int x : img.dark(s.y))
            if (x >= 100 && x < 140)
                got.push_back(x);
        EXPECT_EQ(got, run(s.from, s.count)) << "diamond row " << s.y;
    }
    // The marker's four bars, 14 wide; the middle two slant by 19 pixels over its height.
    std::vector<int> bars0, bars19;
    for (int b : {0, 29, 67, 116})
        for (int x : run(b, 14))
            bars0.push_back(x);
    for (int b : {0, 48, 86, 116})
        for (int x : run(b, 14))
            bars19.push_back(x);
    std::vector<int> row40, row59;
    for (int x : img.dark(40))
        if (x < 130)
            row40.push_back(x);
    for (int x : img.dark(59))
        if (x < 130)
            row59.push_back(x);
    // Overlapping bars merge; compare as sets of dark pixels.
    std::sort(bars0.begin(), bars0.end());
    bars0.erase(std::unique(bars0.begin(), bars0.end()), bars0.end());
    std::sort(bars19.begin(), bars19.end());
    bars19.erase(std::unique(bars19.begin(), bars19.end()), bars19.end());
    EXPECT_EQ(row40, bars0);
    EXPECT_EQ(row59, bars19);
    // Glyphs: each font pixel at 1:1, and as a 2 x 2 block at twice the height.
    const char *text = "Aa1";
    for (int c = 0; c < 3; c++)
        for (int gy = 0; gy < TARGET_GLYPH_HEIGHT; gy++)
            for (int gx = 0; gx < TARGET_GLYPH_WIDTH; gx++) {
                const int code = uint8_t(text[c]);
                const int ink = target_font_6x10[((code / 16) * TARGET_GLYPH_HEIGHT + gy) * TARGET_FONT_ROW +
                                                 (code % 16) * TARGET_GLYPH_WIDTH + gx] == 0;
                EXPECT_EQ(img.at(150 + c * 6 + gx, 40 + gy) == 0, bool(ink))
                    << "glyph " << text[c] << " at " << gx << "," << gy;
                if (c == 0) {
                    for (int d = 0; d < 4; d++)
                        EXPECT_EQ(img.at(150 + 2 * gx + d % 2, 60 + 2 * gy + d / 2) == 0, bool(ink));
                }
            }
}

// Turned elements: one at y = 0 lands at the right edge (wrap_width - h), one beyond
// wrap_width is clipped at the left; the first-added element lies on top of later ones.
TEST_F(ChartTiffTest, TurnedClippedAndOverlappingElements)
{
    const page_image img = print("Chart_image_100", 0, 2000, 1000, [](cmmtarget &t) {
        t.add_rect(0, 700, 300, 100, 0, 255, 0, 0, 0);          // red, on top
        t.add_rect(200, 700, 300, 100, 0, 0, 0, 255, 0);        // blue, under it
        t.set_rotated(1);
        t.add_rect(100, 0, 300, 200, 0, 0, 0, 0, 0);            // x 180..199, y 10..39
        t.add_rect(500, 1900, 100, 300, 0, 0, 0, 0, 0);         // x -20..9, y 50..59
        t.add_text(300, 1950, "W", 100, 0, 0);                  // a glyph past the left edge
        t.set_rotated(0);
    });
    ASSERT_EQ(img.samples, 3) << env_->log();
    EXPECT_EQ(img.dark(10), run(180, 20));
    EXPECT_EQ(img.dark(39), run(180, 20));
    EXPECT_EQ(img.dark(9), std::vector<int>());
    EXPECT_EQ(img.dark(50), run(0, 10));
    EXPECT_EQ(img.dark(59), run(0, 10));
    // Red where both lie, blue beyond.
    const std::vector<int> red = {img.at(25, 75, 0), img.at(25, 75, 1), img.at(25, 75, 2)};
    const std::vector<int> blue = {img.at(45, 75, 0), img.at(45, 75, 1), img.at(45, 75, 2)};
    EXPECT_EQ(red, (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(blue, (std::vector<int>{0, 0, 255}));
}

// Raw ink values on the K, C, M, Y description: kinds 4 to 8 each on their channel, and a raw
// character clearing every channel of the patch under it.
TEST_F(ChartTiffTest, RawKindsReachTheirInkChannel)
{
    struct row {
        int kind, channel, c2, sample, low, high;
    };
    // TIFF samples are C, M, Y, K: channel 1 is sample 0, channel 0 is sample 3.
    const row rows[] = {
        {4, 1, 255, 0, 255, 255}, {4, 2, 128, 1, 127, 129}, {5, 3, 255, 2, 255, 255},
        {6, 0, 255, 3, 250, 255}, {7, 1, 1275, 0, 127, 129}, {8, 2, 2550, 1, 250, 255},
    };
    const page_image img = print("Chart_chart_kcmy", 1, 2000, 1000, [&](cmmtarget &t) {
        t.add_text(0, 600, "\x7f", 100, 1, 0);
        for (int c = 0; c < 4; c++)
            t.add_rect(0, 600, 60, 100, 4, c, 255, 0, 0);
        // One line each: the flags of a line hold for all of it.
        for (int i = 0; i < 6; i++)
            t.add_rect(0, i * 100, 100, 100, rows[i].kind, rows[i].channel, rows[i].c2, 0, 0);
    });
    ASSERT_EQ(img.samples, 4) << env_->log();
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        for (int s = 0; s < 4; s++) {
            const int v = img.at(5, i * 10 + 5, s);
            if (s == rows[i].sample) {
                EXPECT_GE(v, rows[i].low);
                EXPECT_LE(v, rows[i].high);
            } else {
                EXPECT_EQ(v, 0) << "sample " << s;
            }
        }
        EXPECT_EQ(img.at(15, i * 10 + 5, rows[i].sample), 0);
    }
    // The boxed glyph's frame (column 0) clears every channel; its empty column 5 keeps them.
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(img.at(0, 63, s), 0) << s;
        EXPECT_EQ(img.at(5, 63, s), 255) << s;
    }
}

// Black only: the ink line of a one-channel page (grey TIFF, minimum is black).
TEST_F(ChartTiffTest, OneChannelPage)
{
    const page_image img = print("Chart_chart_k", 1, 1000, 500, [](cmmtarget &t) {
        t.add_rect(100, 100, 200, 100, 2, 0, 0, 0, 255);
    });
    ASSERT_EQ(img.samples, 1) << env_->log();
    EXPECT_EQ(img.dark(10), run(10, 20));
    EXPECT_EQ(img.at(10, 10), 0);
    EXPECT_EQ(img.at(9, 10), 255);
}

// An extent beyond the printable area is scaled down on each axis by its own factor; a page
// that fits keeps its size.
TEST_F(ChartTiffTest, OversizedPagesAreFittedPerAxis)
{
    page_image img = print("Chart_image_100", 0, 2000, 1000, [](cmmtarget &t) {
        t.add_rect(2000, 500, 2000, 500, 0, 0, 0, 0, 0);
    });
    EXPECT_NE(env_->log().find("scaling x=2000 y=1000"), std::string::npos) << env_->log();
    EXPECT_NE(env_->log().find("bounding box x=200 y=100"), std::string::npos);
    EXPECT_EQ(img.dark(50), run(100, 100));
    EXPECT_EQ(img.dark(49), std::vector<int>());
    env_->clear_log();
    img = print("Chart_image_100", 0, 2000, 1000, [](cmmtarget &t) { t.add_rect(0, 0, 500, 500, 0, 0, 0, 0, 0); });
    EXPECT_NE(env_->log().find("scaling x=1000 y=1000"), std::string::npos);
    EXPECT_EQ(img.dark(0), run(0, 50));
    EXPECT_EQ(img.dark(49), run(0, 50));
    EXPECT_EQ(img.dark(50), std::vector<int>());
}

} // namespace

namespace {

// Black marker strips (kind 2) on the lines of raw patches of every raw kind, left and right of
// the patch: on the K, C, M, Y description the strip is ink in the K sample only, on the
// three-channel C, M, Y description black in every sample; a strip on a line of its own the same.
TEST_F(ChartTiffTest, MarkerStripsOnRawLinesStayBlack)
{
    struct description {
        const char *driver;
        int samples;
        std::vector<int> black;   // the samples of a black strip
    };
    const description descriptions[] = {
        {"Chart_chart_kcmy", 4, {0, 0, 0, 255}},
        {"Chart_image_100", 3, {0, 0, 0}},
    };
    for (const description &d : descriptions) {
        for (int kind = 4; kind <= 8; kind++) {
            SCOPED_TRACE(std::string(d.driver) + " kind " + std::to_string(kind));
            const int value = kind >= 7 ? 1500 : 150;
            const page_image img = print(d.driver, 1, 2000, 1000, [&](cmmtarget &t) {
                for (int row = 0; row < 3; row++) {
                    t.add_rect(0, row * 200, 50, 100, 2, 0, 0, 0, 255);
                    t.add_rect(50, row * 200, 300, 100, kind, row, value, 0, 0);
                    t.add_rect(350, row * 200, 50, 100, 2, 0, 0, 0, 255);
                }
                t.add_rect(0, 700, 50, 100, 2, 0, 0, 0, 255);
            });
            ASSERT_EQ(img.samples, d.samples) << env_->log();
            for (int y : {5, 25, 45, 75}) {
                for (int x : {2, 37}) {
                    if (y == 75 && x == 37)
                        continue;
                    std::vector<int> got;
                    for (int s = 0; s < img.samples; s++)
                        got.push_back(img.at(x, y, s));
                    EXPECT_EQ(got, d.black) << "x " << x << " y " << y;
                }
            }
        }
    }
}

} // namespace
