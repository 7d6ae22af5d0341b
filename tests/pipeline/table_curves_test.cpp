// Tests of the page curves: the linearisation curve and its invalid parameters, the ink
// limits, the value-list modes, the under-colour and light/dark split curves and the H value
// densities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pipeline/table_fixture.h"

namespace {

using qf_test::colour_table;
using qf_test::neutral_curves;

class TableCurves : public qf_test::env_test {};

int flat(int, int, int, int)
{
    return 0;
}

TEST_F(TableCurves, LinearisationCurve)
{
    struct {
        int gamma, max, saturation;
        int last_index;   // N: entries above repeat entry N
    } cases[] = {{100, 100, 100, 4095}, {100, 50, 100, 2047}, {180, 100, 100, 4095},
                 {100, 100, 60, 4095}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.gamma) + "/" + std::to_string(c.max) + "/" +
                     std::to_string(c.saturation));
        colour_table t;
        t.grid(4, 3, flat);
        channelcurves cv = neutral_curves(1, 0, 1);
        cv.channel[0].gamma = (int16_t)c.gamma;
        cv.channel[0].max = (int16_t)c.max;
        cv.channel[0].saturation = (int16_t)c.saturation;
        ASSERT_EQ(0, t.build(0, cv));
        const uint16_t *g = t->get_gamma_tables()[0];
        // entries past N repeat it (the smoothing's reach of 409 entries aside)
        for (int j = c.last_index + 410; j < 4096; j++)
            ASSERT_EQ(g[4095], g[j]) << j;
        int top = c.saturation * 32767 / 100;
        for (int j = 1; j <= c.last_index; j++)
            ASSERT_GE(g[j], g[j - 1]) << "rising at " << j;
        EXPECT_NEAR(top, g[4095], top / 50 + 2);
        if (c.gamma == 100 && c.max == 100) {
            // a straight line, which the smoothing keeps (ends shrink their window)
            for (int j = 0; j < 4096; j += 5)
                ASSERT_NEAR((j * (int64_t)top + 2047) / 4095, g[j], 2) << j;
        }
    }
}

TEST_F(TableCurves, InvalidParametersGiveTheNeutralCurve)
{
    // a gamma of 0 (a zero factor) and a maximum of 0 are refused: the linear ramp, not the
    // fresh storage's 0xFFFF
    for (int which = 0; which < 2; which++) {
        env_->clear_log();
        colour_table t;
        t.grid(4, 3, flat);
        channelcurves cv = neutral_curves(1, 0, 1);
        if (which)
            cv.channel[0].max = 0;
        else
            cv.paper_gamma = 0;
        ASSERT_EQ(0, t.build(0, cv));
        EXPECT_NE(std::string::npos,
                  env_->log().find("table_class::build_gamma_table: invalid parameters"));
        const uint16_t *g = t->get_gamma_tables()[0];
        for (int j = 0; j < 4096; j += 7)
            ASSERT_NEAR((j * 32767 + 2047) / 4095, g[j], 2) << j;
    }
}

TEST_F(TableCurves, InkLimitsScaleTheSaturation)
{
    struct {
        int tac, multichannel, saturation, want_saturation, want_tac;
        const char *message;
    } cases[] = {{120, 0, 100, 85, 150, "correcting saturation from 100 to 85"},
                 {300, 0, 100, 100, 300, nullptr},
                 {100, 95000, 100, 70, 400, "Dedeziri correcting saturation from 100 to 70"}};
    for (auto &c : cases) {
        env_->clear_log();
        colour_table t;
        t.grid(4, 3, flat);
        t.file().tac_limit = (uint16_t)c.tac;
        t.file().multichannel_mode = c.multichannel;
        channelcurves cv = neutral_curves(1, 0, 1);
        cv.saturation = (int16_t)c.saturation;
        ASSERT_EQ(0, t.build(0, cv));
        EXPECT_EQ(c.want_saturation, t.curves().saturation);
        EXPECT_EQ(c.want_tac, t->table().tac_limit);
        if (c.message) {
            EXPECT_NE(std::string::npos, env_->log().find(c.message)) << env_->log();
        }
    }
}

TEST_F(TableCurves, ModesNeedTheirValueLists)
{
    // a patch table with lab values chooses lab and replaces the densities by 1000 - L
    colour_table t;
    t.grid(4, 3, flat, QF_TABLE_PATCHES);
    channelcurves cv = neutral_curves(2, 3, 5);
    for (int i = 0; i < 2; i++) {
        channelcurve &c = cv.channel[i];
        c.curve_flags = QF_CURVE_GAMMA | QF_CURVE_LVALUES;
        c.lvalue_count = 3;
        c.lvalues[0] = 950;
        c.lvalues[1] = 600;
        c.lvalues[2] = 200;
        c.lvalue_range[0] = 950;
        c.lvalue_range[1] = 200;
        c.density_range[0] = 1;
    }
    t->set_table(&t.file(), 0);
    t->set_curves(&cv);
    EXPECT_EQ(2, cv.linmode);
    EXPECT_EQ(3, cv.channel[0].density_count);
    EXPECT_EQ(50, cv.channel[0].density[0]);
    EXPECT_EQ(800, cv.channel[0].density[2]);
    EXPECT_NE(std::string::npos, env_->log().find("patches; linmode=lab"));

    // the profile target with no list of its mode: refused
    colour_table u;
    u.grid(4, 3, flat);
    channelcurves none = neutral_curves(2, 3, 5);
    for (int i = 0; i < 2; i++)
        none.channel[i].curve_flags = 0;
    u->set_table(&u.file(), 0);
    EXPECT_EQ(-999, u->set_curves(&none));
    EXPECT_NE(std::string::npos,
              env_->log().find("linearization mode gamma chosen but gamma values not present"));
}

TEST_F(TableCurves, UnderColourAndLightInkSplits)
{
    colour_table t;
    t.grid(4, 3, flat);
    channelcurves cv = neutral_curves(6, 4, 1);
    cv.channel[4].light = 1;   // light cyan, split from cyan (channel 1)
    cv.channel[4].level = 40;
    cv.channel[4].up = 20;
    cv.channel[4].hold = 40;
    cv.channel[4].down = 80;
    cv.channel[5].light = 1;   // light magenta with no split points: all dark
    cv.channel[5].level = 0;
    ASSERT_EQ(0, t.build(0, cv));
    // UCR up 100: no black
    for (int i = 0; i < 4096; i += 17)
        ASSERT_EQ(0, t->ucr_table(0)[i]);
    const uint16_t *light = t->photoinklevel_table(4), *dark = t->photoinklevel_table(1);
    ASSERT_NE(nullptr, light);
    const uint16_t *G = t->get_gamma_tables()[1];
    int d = G[20 * 4095 / 100], e = G[40 * 4095 / 100], f = G[80 * 4095 / 100];
    int X = (40 * 32767 + 50) / 100;
    for (int l = 0; l < 32768; l += 97) {
        int o, m;
        if (l < d) {
            o = l;
            m = 0;
        } else if (l < e) {
            o = d;
            m = l - d;
        } else if (l < f) {
            m = (int)((uint32_t)(l * (d + f - e) - d * f) / (uint32_t)(f - e));
            o = l - m;
        } else {
            o = 0;
            m = l;
        }
        if (o > X) {
            m += o - X;
            o = X;
        }
        ASSERT_EQ(std::min(o * 100 / 40, 32767), light[l]) << l;
        ASSERT_EQ(m, dark[l]) << l;
    }
    // no split points: every amount to the dark ink, level 0 divides by 1
    const uint16_t *m2 = t->photoinklevel_table(5), *m1 = t->photoinklevel_table(2);
    for (int l = 0; l < 32768; l += 101) {
        ASSERT_EQ(0, m2[l]);
        ASSERT_EQ(l, m1[l]);
    }
}

TEST_F(TableCurves, UnderColourCurveOfAFlatSpanTakesAStep)
{
    // a curve flat from half its input on: between hold and down (g - f) is 0 and must not
    // divide; the black keeps its value at the hold point
    colour_table t;
    t.grid(4, 3, flat);
    channelcurves cv = neutral_curves(4, 3, 1);
    cv.channel[0].max = 50;
    cv.ucr_up = 20;
    cv.ucr_hold = 60;
    cv.ucr_down = 80;
    cv.ucr_add = 0;
    ASSERT_EQ(0, t.build(0, cv));
    const uint16_t *G = t->get_gamma_tables()[0];
    const uint16_t *u = t->ucr_table(0);
    ASSERT_EQ(G[60 * 4095 / 100], G[80 * 4095 / 100]);
    EXPECT_EQ(0, u[20 * 4095 / 100]);
    EXPECT_EQ(G[60 * 4095 / 100] - G[20 * 4095 / 100], u[3000]);
    EXPECT_EQ(G[4000], u[4000]);
    EXPECT_NE(std::string::npos, env_->log().find("zero span"));
}

TEST_F(TableCurves, HValueDensities)
{
    struct {
        int value, color, linclass, density;
    } cases[] = {{0, 7, 2, 5},     {25, 7, 2, 7},     {1100, 7, 2, 156}, {1200, 7, 2, 156},
                 {1150, 7, 2, 156}, {0, 6, 2, 220},   {1000, 6, 2, 4},   {0, 5, 2, 254},
                 {1000, 8, 2, 4},   {0, 4, 2, 259},   {1000, 4, 2, 4},   {12, 4, 2, 254},
                 {300, 7, 1, 300},  {300, 5, 1, 700}, {300, 5, 9, 700}};
    for (auto &c : cases)
        EXPECT_EQ(c.density, table_class::hval2dens(c.value, c.color, c.linclass))
            << c.value << " colour " << c.color << " class " << c.linclass;
    EXPECT_NE(std::string::npos, env_->log().find("hval2dens: linclass undefined "));
}

} // namespace

// A page whose colour matching is on computes its grid through the colour engine: a table
// whose adjustments name no intent has no usable data, and the engine fills the chart values
// (the complements of RGB) with a valid preview.
TEST(TableGeneration, ColourMatchingFillsTheGridThroughTheEngine)
{
    qf_test::env e;
    qf_test::colour_table t;
    t.grid(4, 3, [](int, int, int, int) { return 7; });
    ASSERT_EQ(t->set_table(&t.file(), 0), 0);
    color_adjustments adjust;
    std::memset(&adjust, 0, sizeof adjust);
    adjust.correction = 1;
    adjust.settings.colorspace = 5;
    adjust.settings.ref_light = 50;
    adjust.settings.mode = 2;
    t->set_color_adjustments(&adjust);
    channelcurves curves = qf_test::neutral_curves(4, 3, 2);
    ASSERT_EQ(t->set_curves(&curves), 0) << e.log();
    EXPECT_EQ(t->table().lab_preview_valid, 1);
    EXPECT_EQ(t->table().data[0][0], 0);        // white prints no ink
    EXPECT_NE(e.log().find("print_color_chart_mode=1"), std::string::npos);
}
