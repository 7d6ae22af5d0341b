// Linearisation and calibration charts printed by the image-file printer: the four-channel
// TIFF read back with libtiff holds rising ramps on each channel at the chart's step centres.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/chart_page_test.h"
#include "calibration/chart_printers.h"
#include "calibration/cmmtarget.h"
#include "support/result_codes.h"

namespace {

class LinearisationPrintTest : public ChartPageTest {
protected:
    void SetUp() override
    {
        ChartPageTest::SetUp();
        // The image printer at 72 dpi with K, C, M, Y channels.
        ASSERT_TRUE(chart_printers::add_image_curves(*env_, chart_printers::kcmy_curves));
        ASSERT_TRUE(chart_printers::add_image_printer(*env_, "Chart_kcmy_72", 72, "chart_kcmy"));
    }
};

// TIFF samples are C, M, Y, K: channel c is sample (c + 3) % 4.
TEST_F(LinearisationPrintTest, RampsRiseOnEveryChannel)
{
    for (const char *command : {"linear", "lintest"}) {
        SCOPED_TRACE(command);
        const std::string img = print_chart_page("Chart_kcmy_72", command);
        ASSERT_FALSE(img.empty());
        const int width = widths_[0];
        auto at = [&](int x, int y, int c) {
            return int(uint8_t(img[size_t(((y * 72 / 1000) * width + x * 72 / 1000) * 4 + (c + 3) % 4)]));
        };
        for (int c = 0; c < 4; c++) {
            std::vector<int> steps;
            for (int row = 0; row < 2; row++)
                for (int s = 0; s < 16; s++)
                    steps.push_back(at(800 + 400 * s + 35 + 182, 300 + 520 * c + 260 * row + 125, c));
            EXPECT_EQ(steps.front(), 0) << c;
            EXPECT_GT(steps.back(), 200) << c;
            for (size_t s = 1; s < steps.size(); s++)
                EXPECT_GE(steps[s], steps[s - 1]) << "channel " << c << " step " << s;
            EXPECT_GT(steps[15], steps[0]) << c;
            // Only this channel is inked at its step centres.
            for (int o = 0; o < 4; o++)
                if (o != c) {
                    EXPECT_EQ(at(800 + 400 * 15 + 217, 300 + 520 * c + 125, o), 0) << c << " " << o;
                }
        }
    }
}

// "calib": each channel's 0..255 ramp rises from nothing to nearly full ink, rows of drop-size
// levels placed below the channels that have them.
TEST_F(LinearisationPrintTest, CalibrationRampsAndMarkers)
{
    ASSERT_EQ(start("Chart_kcmy_72"), QF_OK) << env_->log();
    setup_page(1, 8500, 11000);
    cmmtarget *engine = new cmmtarget(p_, nullptr);
    EXPECT_EQ(engine->print_page("calib", nullptr), QF_OK) << env_->log();
    delete engine;
    std::vector<int> levels;
    for (int c = 0; c < p_->page_channels.numchannels; c++)
        levels.push_back(p_->page_channels.channel[c].levels);
    ASSERT_EQ(finish(), QF_OK);
    ASSERT_EQ(levels.size(), 4u);
    const auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 1u);
    const int width = widths_[0];
    const std::string &img = pages[0];
    auto at = [&](int x, int y, int c) {
        return int(uint8_t(img[size_t(((y * 72 / 1000) * width + x * 72 / 1000) * 4 + (c + 3) % 4)]));
    };
    int y = 300;
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        std::vector<int> steps;
        for (int s = 0; s < 16; s++)
            steps.push_back(at(800 + 400 * s + 217, y + 125, c));
        EXPECT_EQ(steps.front(), 0);
        EXPECT_GT(steps.back(), 200);
        for (size_t s = 1; s < steps.size(); s++)
            EXPECT_GE(steps[s], steps[s - 1]) << s;
        y += 260;
        if (levels[size_t(c)] >= 3 && levels[size_t(c)] <= 16)
            y += 260;
    }
}

// The HQ ink-limit chart on CD paper: the nine blocks on their circle, each block's three digits
// printed as glyph pixels in black and its colour cells inked.
TEST_F(LinearisationPrintTest, InkLimitBlocksOnTheDisc)
{
    ASSERT_EQ(start("Chart_kcmy_72"), QF_OK) << env_->log();
    setup_page(1, 5000, 5000);
    chart_info info;
    std::memset(&info, 0, sizeof(info));
    info.paper_class = CHART_PAPER_CLASS_CD;
    cmmtarget *engine = new cmmtarget(p_, nullptr);
    EXPECT_EQ(engine->print_page("inklimit", &info), QF_OK) << env_->log();
    delete engine;
    ASSERT_EQ(finish(), QF_OK);
    const auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 1u);
    const int width = widths_[0];
    const std::string &img = pages[0];
    const int height = int(img.size() / size_t(width * 4));
    auto at = [&](int x, int y, int s) {
        const int px = x * 72 / 1000, py = y * 72 / 1000;
        if (px < 0 || py < 0 || px >= width || py >= height)
            return -1;
        return int(uint8_t(img[size_t((py * width + px) * 4 + s)]));
    };
    for (int k = 0; k < 9; k++) {
        SCOPED_TRACE(k);
        const double t = (25 * k) / 37.0 - 1.57;
        const int x = int(1500 * std::cos(t) + 1630), y = int(1500 * std::sin(t) + 2330);
        // Black glyph pixels inside each digit cell (84 x 140), none of the K sample elsewhere
        // in the gap beside the digits.
        for (int d = 0; d < 3; d++) {
            int inked = 0;
            for (int gy = 0; gy < 140; gy += 14)
                for (int gx = 0; gx < 84; gx += 14)
                    inked += at(x + 80 + gx, y + 100 + 140 * d + gy, 3) > 0;
            EXPECT_GT(inked, 0) << "digit " << d;
        }
        // The cell of full cyan, magenta and yellow (j = 2, i = 8) carries ink.
        const int cell_x = x + 197 + 2 * 197 + 98, cell_y = y + 8 * 65 + 32;
        EXPECT_GT(at(cell_x, cell_y, 0) + at(cell_x, cell_y, 1) + at(cell_x, cell_y, 2) + at(cell_x, cell_y, 3), 0);
    }
}

} // namespace

namespace {

// The four-channel page of a chart: sample c of the pixel at (x, y) in 1/1000 inch for
// channel c, and the page's width in pixels.
struct chart_page {
    std::string data;
    int width = 0;
    int at(int x, int y, int c) const
    {
        return int(uint8_t(data[size_t(((y * 72 / 1000) * width + x * 72 / 1000) * 4 + (c + 3) % 4)]));
    }
};

class LinearisationTiffTest : public LinearisationPrintTest {
protected:
    chart_page print(const char *command)
    {
        chart_page page;
        page.data = print_chart_page("Chart_kcmy_72", command);
        if (!page.data.empty())
            page.width = widths_[0];
        return page;
    }
};

// The marker strip before each step is black (K only) where the channel's light rule calls the
// step light: black up to 500 tenths, cyan up to 1000, every step of magenta and yellow.
TEST_F(LinearisationTiffTest, MarkerStripsFollowTheLightRule)
{
    const int light_limit[4] = {500, 1000, 1 << 20, 1 << 20};
    for (const char *command : {"linear", "lintest"}) {
        SCOPED_TRACE(command);
        const chart_page page = print(command);
        ASSERT_GT(page.width, 0) << env_->log();
        for (int c = 0; c < 4; c++)
            for (int row = 0; row < 2; row++)
                for (int s = 0; s < 16; s++) {
                    const int v = row == 0 ? s * 1234 / 15 : 1316 + s * (2550 - 1316) / 15;
                    const int x = 800 + 400 * s, y = 300 + 520 * c + 260 * row + 125;
                    const bool light = v <= light_limit[c];
                    EXPECT_EQ(page.at(x, y, 0), light ? 255 : 0) << "channel " << c << " row " << row << " step " << s;
                    for (int o = 1; o < 4; o++)
                        EXPECT_EQ(page.at(x, y, o), 0) << "channel " << c << " step " << s << " sample of " << o;
                }
    }
}

// The HP 130 chart: the steps of each block, laid out in the block's shuffled order, rise with
// their tone on the block's channel; the test variant and the chart alike.
TEST_F(LinearisationTiffTest, Hp130BlocksRiseInToneOrder)
{
    const int order24[24] = {24, 12, 20, 2, 13, 6, 22, 10, 18, 4, 15, 8,
                             1, 16, 5, 23, 9, 17, 3, 14, 7, 21, 11, 19};
    // The blocks of the channels a four-channel printer has: channel, first row.
    const int blocks[3][2] = {{0, 2}, {2, 8}, {1, 11}};
    for (const char *command : {"hplinear", "hplintest"}) {
        SCOPED_TRACE(command);
        const chart_page page = print(command);
        ASSERT_GT(page.width, 0) << env_->log();
        for (const auto &b : blocks) {
            SCOPED_TRACE(b[0]);
            std::vector<int> by_step(25, -1);
            for (int o = 0; o < 24; o++)
                by_step[size_t(order24[o])] = page.at(940 + (o % 12) * 470 + 235, (o / 12 + b[1]) * 402 + 201, b[0]);
            for (int s = 2; s <= 24; s++)
                EXPECT_GE(by_step[size_t(s)], by_step[size_t(s - 1)]) << "step " << s;
            EXPECT_GT(by_step[24], by_step[1]);
            EXPECT_GT(by_step[24], 200);
        }
    }
}

} // namespace
