// The screen-printing test pages printed by the image-file printer's real driver on a black-only
// description and read back with libtiff: a bilevel film, dot coverage of the brightness bands
// along their tone curves, and the second screen's ruling in the reference strips and stripes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "calibration/chart_page_test.h"
#include "calibration/chart_printers.h"
#include "calibration/cmmtarget.h"
#include "support/result_codes.h"

namespace {

const int dpi = 150;

// A grey page: one sample a pixel, 0 where a dot is.
struct film {
    int width = 0, height = 0;
    std::string data;
    int at(int x, int y) const { return uint8_t(data[size_t(y) * size_t(width) + size_t(x)]); }
    bool dot(int x, int y) const { return at(x, y) < 128; }
    // Dots in a window, as a share of its pixels.
    double coverage(int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                n += dot(x, y);
        return double(n) / (w * h);
    }
    // The dot period along row y from x0 to x1: the shortest lag whose autocorrelation is
    // within 2 % of the best between 4 and 30 pixels.
    int period(int y, int x0, int x1) const
    {
        std::vector<double> v;
        for (int x = x0; x < x1; x++)
            v.push_back(dot(x, y) ? 1.0 : 0.0);
        double mean = 0;
        for (double d : v)
            mean += d;
        mean /= double(v.size());
        std::vector<double> r(31, 0.0);
        double best = -1;
        for (int lag = 4; lag <= 30; lag++) {
            double s = 0, a = 0, b = 0;
            for (size_t i = 0; i + size_t(lag) < v.size(); i++) {
                s += (v[i] - mean) * (v[i + size_t(lag)] - mean);
                a += (v[i] - mean) * (v[i] - mean);
                b += (v[i + size_t(lag)] - mean) * (v[i + size_t(lag)] - mean);
            }
            r[size_t(lag)] = a > 0 && b > 0 ? s / std::sqrt(a * b) : 0;
            best = std::max(best, r[size_t(lag)]);
        }
        for (int lag = 4; lag <= 30; lag++)
            if (r[size_t(lag)] >= best - 0.02)
                return lag;
        return 0;
    }
};

// A page position in 1/1000 inch as a pixel.
int px(int thousandths)
{
    return thousandths * dpi / 1000;
}

// The brightness curve of a gamma at an ink value.
double curve(int gamma, int v)
{
    const double t = v / 255.0;
    return std::floor((std::pow(t, gamma / 100.0) + 1 - std::pow(1 - t, 100.0 / gamma)) * 127.5 + 0.5);
}

class ScreenPrintTest : public ChartPageTest {
protected:
    void SetUp() override
    {
        ChartPageTest::SetUp();
        ASSERT_TRUE(chart_printers::add_image_curves(*env_, chart_printers::k_curves));
        ASSERT_TRUE(chart_printers::add_image_printer(*env_, "Chart_k_150", dpi, "chart_k"));
    }
    // A screen page on a letter page, screens of 15 and 10 lines per inch at 0 degrees (cells
    // of 10 and 15 pixels).
    film print(const char *command)
    {
        film f;
        f.data = print_chart_page("Chart_k_150", command, false, [](pageinfo &p) {
            p.screen_set = 0;
            p.lpi[0] = 15000;
            p.angle[0] = 0;
            p.chart_lpi = 10000;
            p.shape = 3;
        });
        if (f.data.empty())
            return f;
        f.width = widths_[0];
        f.height = int(f.data.size() / size_t(f.width));
        return f;
    }
};

// Brightness page: the test image's area holds two values only; in every band the dots of a
// flat step cover what the band's curve gives its ink within 3 %; the reference strips are
// screened with the second ruling.
TEST_F(ScreenPrintTest, BrightnessBandsFollowTheirCurves)
{
    const film f = print("screenbrightness");
    ASSERT_GE(f.height, px(10430)) << env_->log();
    std::set<int> values;
    for (int y = px(300); y < px(10430); y++)
        for (int x = 0; x < px(7423); x++)
            values.insert(f.at(x, y));
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(*values.rbegin(), 255);

    // The image's eight steps of ink in percent, 85 of its 742 columns each.
    const int steps[8] = {5, 10, 20, 30, 50, 70, 85, 95};
    for (int k = 0; k <= 12; k++) {
        const int gamma = 70 + 10 * k;
        const int y0 = px(702 + 700 * k + 20) + 1;
        for (int s = 0; s < 8; s++) {
            SCOPED_TRACE("band " + std::to_string(k) + " step " + std::to_string(s));
            const int v = (steps[s] * 255 + 50) / 100;
            const int x0 = int(s * 127.5) + 20;
            EXPECT_NEAR(f.coverage(x0, y0, 80, 40), curve(gamma, v) / 255.0, 0.03);
        }
    }
    // Rows through the band part and the reference strip of three bands, across the middle
    // steps: dot periods of the two rulings.
    for (int k : {0, 5, 11}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.period(px(702 + 700 * k + 150), int(3 * 127.5), int(7 * 127.5)), 10);
        EXPECT_EQ(f.period(px(702 + 700 * k + 470), int(3 * 127.5), int(7 * 127.5)), 15);
    }
}

// Calibration page: the stripes 630 to 1470 of every 1470 below 0.3 inch use the second
// ruling, the rest the first; the film is bilevel.
TEST_F(ScreenPrintTest, CalibrationStripesUseTheSecondRuling)
{
    const film f = print("screencalibration");
    ASSERT_GE(f.height, px(8913)) << env_->log();
    std::set<int> values;
    for (int y = px(300); y < px(8913); y++)
        for (int x = 0; x < px(7530); x++)
            values.insert(f.at(x, y));
    EXPECT_EQ(values.size(), 2u);
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        const int base = 300 + 1470 * n;
        EXPECT_EQ(f.period(px(base + 500), 300, 800), 10);
        EXPECT_EQ(f.period(px(base + 1000), 300, 800), 15);
    }
}

// Ink-volume page: each copy of the test image is bilevel, and its solid's dots grow darker
// with the ink amount of the step.
TEST_F(ScreenPrintTest, InkVolumeCopiesDarkenWithTheirStep)
{
    const film f = print("screeninkvolume");
    ASSERT_GE(f.height, px(5 * 1500 + 1560)) << env_->log();
    int first = -1, last = 256;
    for (int d = 0; d < 11; d++) {
        SCOPED_TRACE(d);
        const int x0 = px(d % 2 ? 4000 : 0), y0 = px((d / 2) * 1500 + 300);
        std::set<int> values;
        for (int y = y0 + 1; y < y0 + px(1260) - 1; y++)
            for (int x = x0 + 1; x < x0 + px(4000) - 1; x++)
                values.insert(f.at(x, y));
        EXPECT_EQ(values.size(), 2u);
        // The solid is the image's first 40 of 400 columns below its ramp.
        const int dot = f.at(x0 + px(200), y0 + px(700));
        EXPECT_LE(dot, last);
        last = dot;
        if (first < 0)
            first = dot;
    }
    EXPECT_LT(last, first);
}

} // namespace
