// The pages printed from CIELAB colours: the evaluation chart in both layouts, the Lab test page
// and the colour-table page through the layout seam; the RGB of a Lab patch against Little
// CMS; and the evaluation and colour-table pages printed by the image printer into TIFF.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calibration/chart_fixture.h"
#include "calibration/chart_page_test.h"
#include "calibration/chart_printers.h"
#include "calibration/cmmtarget.h"
#include "calibration/evaluation_tables.h"
#include "calibration/layout_recording.h"
#include "colour/cmm_class.h"
#include "support/result_codes.h"

namespace {

using namespace chart_layout;

// RGB of a Lab colour as the charts print it: working space 7 at its own white and gamma,
// through Little CMS; each component 0..255. The charts truncate, so theirs lies up to one
// unit below (and a rounding error above).
std::vector<double> lcms_rgb(double L, double a, double b)
{
    const rgbmatrix_struct *space = cmm_class::rgb_space_row(7);
    const whitepoint_struct *white = cmm_class::white_point_row(space->white_point);
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY *p[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
    for (int c = 0; c < 3; c++) {
        const double *xyz = space->rgb_to_xyz + 3 * c;
        const double sum = xyz[0] + xyz[1] + xyz[2];
        *p[c] = {xyz[0] / sum, xyz[1] / sum, 1.0};
    }
    const double wsum = white->xyz[0] + white->xyz[1] + white->xyz[2];
    const cmsCIExyY white_point = {white->xyz[0] / wsum, white->xyz[1] / wsum, 1.0};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, space->gamma);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&white_point, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    const cmsCIELab in = {L, a, b};
    double out[3] = {0, 0, 0};
    cmsDoTransform(t, &in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(rgb);
    cmsFreeToneCurve(gamma);
    std::vector<double> v;
    for (double c : out)
        v.push_back(std::min(255.0, std::max(0.0, c * 255.0)));
    return v;
}

// The element of a page at (x, y) with that size and shape, nullptr when none.
const element *find(const std::vector<element> &page, int x, int y, int w, int h, int shape = TARGET_RECT)
{
    for (const element &e : page)
        if (e.x == x && e.y == y && e.width == w && e.height == h && e.shape == shape)
            return &e;
    return nullptr;
}

// The label of a patch at (x, y): characters of height 50 at the text's own steps, so that a
// neighbour's label running into it is left out.
std::string label_at(const std::vector<element> &page, int x, int y, size_t length)
{
    std::string s;
    for (size_t j = 0; j < length; j++)
        for (const element &e : page)
            if (e.shape == TARGET_CHARACTER && e.height == 50 && e.y == y && e.x == x + 30 * int(j))
                s += e.character;
    return s;
}

bool is_marker(const element *e)
{
    return e && e->kind == 2 && e->c0 == 255 && e->c1 == 0 && e->c2 == 0 && e->c3 == 0;
}

class EvaluationLayoutTest : public LayoutTest {};

// "eval": 13 rows of 26 (22 in the last), row numbers and column letters, separators of the
// opposite lightness over each next patch, black markers beside light row ends, the strip.
TEST_F(EvaluationLayoutTest, EvaluationChartRowsSeparatorsAndMarkers)
{
    make(8500, 11000, 4);
    ASSERT_EQ(print("eval"), QF_OK) << env_->log();
    EXPECT_EQ(rec_.steps, (std::vector<int>{TARGET_BEGIN_PAGE, TARGET_END_PAGE}));
    EXPECT_NE(env_->log().find("Evaluation target: 334 patches"), std::string::npos);
    ASSERT_EQ(rec_.pages.size(), 1u);
    const std::vector<element> &page = rec_.pages[0];
    EXPECT_EQ(driver_->get_cmyk_input(), 0);

    int patches = 0;
    for (int f = 0; f < 13; f++) {
        SCOPED_TRACE(f);
        const int y = 150 + 260 * f;
        EXPECT_EQ(text_at(page, 350, y + 100), std::to_string(f + 1));
        const int in_row = f < 12 ? 26 : 22;
        for (int i = 0; i < 26; i++) {
            const element *p = find(page, 950 + 324 * i, y, 324, 260);
            if (i >= in_row) {
                EXPECT_EQ(p, nullptr) << i;
                continue;
            }
            ASSERT_NE(p, nullptr) << i;
            patches++;
            const evaluation_reference &ref = evaluation_table[26 * f + i];
            const std::vector<double> want = lcms_rgb(ref.ref_l, ref.ref_a, ref.ref_b);
            EXPECT_NEAR(p->c1, want[0], 1.05) << i;
            EXPECT_NEAR(p->c2, want[1], 1.05) << i;
            EXPECT_NEAR(p->c3, want[2], 1.05) << i;
            const bool light = ref.ref_l > 50.0;
            const element *s = find(page, 950 + 324 * (i + 1), y, 35, 260);
            if (s && s->kind != 0)
                s = nullptr;   // the marker after a light row end
            if (i == in_row - 1) {
                EXPECT_EQ(s, nullptr) << i;
            } else {
                ASSERT_NE(s, nullptr) << i;
                EXPECT_EQ(s->kind, 0);
                // Added before the next patch, so it lies on top of it.
                EXPECT_LT(s - page.data(), find(page, 950 + 324 * (i + 1), y, 324, 260) - page.data());
                if (light) {
                    EXPECT_EQ(std::vector<int>({s->c1, s->c2, s->c3}), std::vector<int>({0, 0, 0})) << i;
                } else {
                    EXPECT_GE(std::min({s->c1, s->c2, s->c3}), 254) << i;
                }
            }
            if (i == 0) {
                EXPECT_EQ(is_marker(find(page, 915, y, 35, 260)), light);
            }
            if (i == in_row - 1) {
                EXPECT_EQ(is_marker(find(page, 950 + 26 * 324, y, 35, 260)), light);
            }
        }
    }
    EXPECT_EQ(patches, 334);
    for (int i = 0; i < 26; i++) {
        const element *letter = find(page, 1100 + 324 * i, 0, 90, 150, TARGET_CHARACTER);
        ASSERT_NE(letter, nullptr) << i;
        EXPECT_EQ(letter->character, char('A' + i));
    }
    for (int i = 0; i < EVALUATION_STRIP_ROWS; i++) {
        const element *s = find(page, 950 + 601 * i, 150 + 260 * 13 + 260, 601, 260);
        ASSERT_NE(s, nullptr) << i;
        const std::vector<double> want =
            lcms_rgb(evaluation_strip[i].ref_l, evaluation_strip[i].ref_a, evaluation_strip[i].ref_b);
        EXPECT_NEAR(s->c1, want[0], 1.05) << i;
    }
    // A patch of L* exactly 50 is dark: a white separator after it.
    int exactly_50 = -1;
    for (int k = 0; k < EVALUATION_TABLE_ROWS; k++)
        if (evaluation_table[k].ref_l == 50.0 && k % 26 != 25 && k != EVALUATION_TABLE_ROWS - 1)
            exactly_50 = k;
    ASSERT_GE(exactly_50, 0);
    const element *s = find(page, 950 + 324 * (exactly_50 % 26 + 1), 150 + 260 * (exactly_50 / 26), 35, 260);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(std::min({s->c1, s->c2, s->c3}), 254);
}

// "hpzeval": 19 rows of 18 interlocking hexagons with markers on alternate sides, the strip
// colours at the top between two markers, the information strip and its dot below.
TEST_F(EvaluationLayoutTest, HpZEvaluationChart)
{
    make(11500, 12500, 4);
    ASSERT_EQ(print("hpzeval"), QF_OK) << env_->log();
    ASSERT_EQ(rec_.pages.size(), 1u);
    const std::vector<element> &page = rec_.pages[0];
    EXPECT_TRUE(find(page, 118, 0, 512, 335, TARGET_MARKER));
    EXPECT_TRUE(find(page, 10469, 0, 512, 335, TARGET_MARKER));
    for (int i = 0; i < EVALUATION_STRIP_ROWS; i++)
        EXPECT_TRUE(find(page, 728 + i * 9643 / 14, 0, 688, 335)) << i;
    int hexagons = 0;
    for (int f = 0; f < 19; f++) {
        const bool even = f % 2 == 0;
        EXPECT_TRUE(find(page, even ? 118 : 10469, f * 512 + 492, 512, 335, TARGET_MARKER)) << f;
        for (int i = 0; i < 18; i++) {
            const element *h = find(page, 118 + (even ? 610 : 335) + 551 * i, f * 512 + 335, 551, 650, TARGET_HEXAGON);
            EXPECT_EQ(h != nullptr, 18 * f + i < EVALUATION_TABLE_ROWS) << f << " " << i;
            hexagons += h != nullptr;
        }
    }
    EXPECT_EQ(hexagons, 334);
    EXPECT_EQ(text_at(page, 0, 19 * 512 + 1497), ".");
}

// "labtest": four labelled a*/b* grids and five labelled lightness ramps; "info" without a
// colour table: the reference row only.
TEST_F(EvaluationLayoutTest, LabTestAndColourTablePages)
{
    make(8500, 11000, 4);
    ASSERT_EQ(print("labtest"), QF_OK) << env_->log();
    EXPECT_EQ(driver_->get_cmyk_input(), 64);
    ASSERT_EQ(rec_.pages.size(), 1u);
    const std::vector<element> &page = rec_.pages[0];
    const int grids[4][3] = {{20, 100, 1200}, {40, 2600, 1200}, {60, 100, 3500}, {80, 2600, 3500}};
    int patches = 0;
    for (const auto &g : grids)
        for (int a = -30; a <= 30; a += 10)
            for (int b = -30; b <= 30; b += 10) {
                const int x = g[1] + 300 * (a + 30) / 10, y = g[2] + 30 * b;
                const element *p = find(page, x, y, 250, 250);
                ASSERT_NE(p, nullptr) << g[0] << " " << a << " " << b;
                patches++;
                const std::vector<double> want = lcms_rgb(g[0], a, b);
                EXPECT_NEAR(p->c2, want[1], 1.05);
                const std::string label = std::to_string(g[0]) + "," + std::to_string(a) + "," + std::to_string(b);
                EXPECT_EQ(label_at(page, x, y + 250, label.size()), label);
            }
    const int ramps[5][3] = {{4800, 0, 0}, {5200, -5, 0}, {5600, 5, 0}, {6000, 0, -5}, {6400, 0, 5}};
    for (const auto &r : ramps)
        for (int L = 0; L <= 100; L += 10) {
            const int x = 100 + L * 359 / 10;
            ASSERT_TRUE(find(page, x, r[0], 324, 260)) << r[0] << " " << L;
            patches++;
            const std::string label = std::to_string(L) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]);
            EXPECT_EQ(label_at(page, x, r[0] + 260, label.size()), label);
        }
    EXPECT_EQ(patches, 4 * 49 + 5 * 11);

    rec_ = recording();
    rec_.engine = engine_;
    env_->clear_log();
    ASSERT_EQ(print("info"), QF_OK) << env_->log();
    EXPECT_NE(env_->log().find("num_measured=0"), std::string::npos);
    ASSERT_EQ(rec_.pages.size(), 1u);
    const int row[19][3] = {{0, 0, 0},   {10, 0, 0},  {20, 0, 0},    {30, 0, 0},     {40, 0, 0},
                            {50, 0, 0},  {60, 0, 0},  {70, 0, 0},    {80, 0, 0},     {90, 0, 0},
                            {100, 0, 0}, {93, 0, 0},  {5, 0, 0},     {52, -33, -48}, {48, 72, -5},
                            {88, -8, 95}, {47, 65, 54}, {46, -66, 32}, {19, 27, -49}};
    int shapes = 0;
    for (const element &e : rec_.pages[0])
        shapes += e.shape != TARGET_CHARACTER;
    EXPECT_EQ(shapes, 19);
    for (int i = 0; i < 19; i++) {
        ASSERT_TRUE(find(rec_.pages[0], 30 + 245 * i, 3900, 245, 300)) << i;
        const std::string label =
            std::to_string(row[i][0]) + "," + std::to_string(row[i][1]) + "," + std::to_string(row[i][2]);
        EXPECT_EQ(label_at(rec_.pages[0], 30 + 245 * i, 4200, label.size()), label);
    }
}

class LabPatchTest : public chart_test::ChartTest {};

// Lab patches drawn as scan pixels (0, R, G, B): within one unit of Little CMS for colours in
// and out of the working space's gamut (clamped), as rectangles and hexagons.
TEST_F(LabPatchTest, RgbAgainstLittleCms)
{
    const double labs[][3] = {{0, 0, 0},     {100, 0, 0},    {50, 0, 0},    {16, -0.1, 0},  {95, 0, -2.1},
                              {55, -37, -50}, {48, 74, -2.9}, {89, -5, 93},  {24, 22, -46},  {50, -65, 27},
                              {75, 20, 20},   {30, 60, -90},  {90, -80, 90}, {8.7, -0.2, 2.1}};
    const int n = int(sizeof labs / sizeof labs[0]);
    make_engine(10 * n, 20);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(engine_->add_lab_patch(10 * i, 0, 10, 10, 0, labs[i][0], labs[i][1], labs[i][2], i % 2), QF_OK);
    ASSERT_EQ(engine_->output_page(), QF_OK);
    const chart_test::request *q = line(5);
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const std::vector<int> px = pixel(*q, 10 * i + 5);
        const std::vector<double> want = lcms_rgb(labs[i][0], labs[i][1], labs[i][2]);
        EXPECT_EQ(px[0], 0);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(px[size_t(c) + 1], want[size_t(c)], 1.05) << c;
    }
}

class EvaluationPrintTest : public ChartPageTest {
protected:
    void SetUp() override
    {
        ChartPageTest::SetUp();
        ASSERT_TRUE(chart_printers::add_image_printer(*env_, "Chart_rgb_100", 100, "image_150"));
    }
    // One page of a chart on the RGB image printer at 100 dpi; its pixels, width in widths_.
    std::string print_chart(const char *command)
    {
        return print_chart_page("Chart_rgb_100", command);
    }
};

// The evaluation chart through the image printer's colour table: the page is turned, so a
// chart row runs down the page; light patches have black separators and dark ones white.
TEST_F(EvaluationPrintTest, EvaluationChartPrintsItsRowsAndSeparators)
{
    const std::string img = print_chart("eval");
    ASSERT_FALSE(img.empty());
    const std::string log = env_->log();
    EXPECT_NE(log.find("scaling x=1000 y=1000"), std::string::npos) << log.substr(log.find("scaling"), 80);
    const int width = widths_[0];
    ASSERT_EQ(img.size() % size_t(width * 3), 0u);
    // Luminance of the page pixel of a chart position (x along the row, y across it).
    auto grey = [&](int x, int y) {
        const int px = (8000 - y) * 100 / 1000, py = x * 100 / 1000;
        const uint8_t *rgb = reinterpret_cast<const uint8_t *>(img.data()) + size_t((py * width + px) * 3);
        return (30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100;
    };
    for (int f = 0; f < 13; f++)
        for (int i = 0; i < 26; i++) {
            const int k = 26 * f + i;
            const int y = 150 + 260 * f + 130;
            if (k >= EVALUATION_TABLE_ROWS) {
                EXPECT_GT(grey(950 + 324 * i + 162, y), 240) << "empty place " << k;
                continue;
            }
            const double L = evaluation_table[k].ref_l;
            if (L < 30) {
                EXPECT_LT(grey(950 + 324 * i + 162, y), 110) << k;
            }
            if (L > 85) {
                EXPECT_GT(grey(950 + 324 * i + 162, y), 170) << k;
            }
            if (i < 25 && k + 1 < EVALUATION_TABLE_ROWS) {
                // Its second pixel row (3.5 pixels wide at 100 dpi).
                const int separator = grey(950 + 324 * (i + 1) + 10 + 10, y);
                if (L > 50) {
                    EXPECT_LT(separator, 60) << k;
                } else {
                    EXPECT_GT(separator, 200) << k;
                }
            }
        }
}

// The colour-table page on a real colour table: its measured entries and the old-format ones
// are printed with the reference row, and the page ends cleanly.
TEST_F(EvaluationPrintTest, ColourTablePagePrintsTheTablesEntries)
{
    const std::string img = print_chart("info");
    ASSERT_FALSE(img.empty());
    EXPECT_NE(env_->log().find("num_measured=32"), std::string::npos) << env_->log();
    const int width = widths_[0];
    auto grey = [&](int x, int y) {
        const int px = x * 100 / 1000, py = y * 100 / 1000;
        int sum = 0;
        for (int s = 0; s < 3; s++)
            sum += uint8_t(img[size_t((py * width + px) * 3 + s)]);
        return sum / 3;
    };
    // The reference row: black at L* 0, white at L* 100.
    EXPECT_LT(grey(30 + 122, 3900 + 150), 60);
    EXPECT_GT(grey(30 + 245 * 10 + 122, 3900 + 150), 200);
}

} // namespace
