// Tests of the white and black point mapping: the Lab adjustments, the set-up of white and
// black per intent, the mapping of landmark colours, the printer white and black found in the
// grid and the stable tables, the black start and the grey profile for RGB input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::colour_table;
using qf_test::make_engine;

class Mapping : public qf_test::engine_test {
protected:
    // An engine whose settings leave every Lab value as it is, with measured patches.
    std::unique_ptr<cmm_class> neutral_engine(int intent)
    {
        auto e = make_engine();
        e->table = &table_.table;
        table_.table.grey_profile = 0;
        e->intent = intent;
        e->neutral_output = 0;
        e->no_patches = 0;
        e->chroma_factor = 1;
        e->grey_a = e->grey_b = 0;
        e->shadow_adjust = 100;
        e->shadow_min = 5;
        e->shadow_max = 50;
        e->lightness_exponent = 1;
        e->profile_black[0] = 7;
        e->flat_lightness_logged = 0;
        e->setup_mapping(0, 0, 0, 96.422, 100, 82.521);
        return e;
    }
    colour_table table_{4, 4};
};

TEST_F(Mapping, SCurve)
{
    for (double x : {0.0, 12.5, 50.0, 99.0, 100.0})
        EXPECT_DOUBLE_EQ(cmm_class::s_curve(x, 0, 100, 1), x);
    EXPECT_NEAR(cmm_class::s_curve(25, 0, 100, 2), 100 * (0.0625 + 1 - std::sqrt(0.75)) / 2, 1e-9);
    EXPECT_EQ(cmm_class::s_curve(-5, 0, 100, 2), 0);
    EXPECT_EQ(cmm_class::s_curve(150, 0, 100, 2), 100);
}

TEST_F(Mapping, AdjustLab)
{
    struct row {
        int intent, neutral;
        double chroma, ga, gb, shadow, smin, smax, exponent;
        double l, a, b;
        double el, ea, eb;
    } cases[] = {
        // Neutral settings leave the colour.
        {1, 0, 1, 0, 0, 100, 5, 50, 1, 40, 20, -30, 40, 20, -30},
        // Chroma and grey balance.
        {1, 0, 0.8, 2, -3, 100, 5, 50, 1, 40, 20, -30, 40, 18, -27},
        // Grey output drops a and b before the grey balance.
        {1, 1, 0.8, 2, -3, 100, 5, 50, 1, 40, 20, -30, 40, 2, -3},
        // Shadow lift: below the minimum L x s / 100 with s = 200 x 5 / 5.
        {1, 0, 1, 0, 0, 200, 5, 50, 1, 2, 0, 0, 4, 0, 0},
        // Between the minimum and maximum: ((L - m) d + (d - L) m s / 100) / (d - m).
        {1, 0, 1, 0, 0, 200, 5, 50, 1, 20, 0, 0, (15.0 * 50 + 30.0 * 5 * 2) / 45, 0, 0},
        // Above the maximum L stays.
        {1, 0, 1, 0, 0, 200, 5, 50, 1, 60, 0, 0, 60, 0, 0},
        // The lightness curve with exponent 1/2: s_curve(L, 0, 100, 2).
        {1, 0, 1, 0, 0, 100, 5, 50, 0.5, 25, 0, 0, 100 * (0.0625 + 1 - std::sqrt(0.75)) / 2, 0, 0},
        // Colorimetric intents: only chroma and grey balance.
        {5, 0, 0.8, 2, -3, 200, 5, 50, 0.5, 2, 20, -30, 2, 18, -27},
        {7, 0, 1, 0, 0, 200, 5, 50, 0.5, 25, 0, 0, 25, 0, 0},
    };
    for (const row &c : cases) {
        auto e = neutral_engine(c.intent);
        e->neutral_output = c.neutral;
        e->chroma_factor = c.chroma;
        e->grey_a = c.ga;
        e->grey_b = c.gb;
        e->shadow_adjust = c.shadow;
        e->shadow_min = c.smin;
        e->shadow_max = c.smax;
        e->lightness_exponent = c.exponent;
        double out[3];
        e->adjust_lab(out, c.l, c.a, c.b);
        EXPECT_NEAR(out[0], c.el, 1e-9) << "intent " << c.intent << " L " << c.l;
        EXPECT_NEAR(out[1], c.ea, 1e-9);
        EXPECT_NEAR(out[2], c.eb, 1e-9);
    }
    // The shadow minimum is a double: the +50 setting stores 5 tenths as 0.5, not 0.
    auto e = neutral_engine(1);
    e->shadow_adjust = 400;
    e->shadow_min = 0.5;
    e->shadow_max = 75;
    double out[3];
    e->adjust_lab(out, 0.25, 0, 0);
    EXPECT_NEAR(out[0], 0.25 * (400 * 5 / 0.5) / 100, 1e-9);
}

// A printer white of 90 % of D50 and a black of Y 3.1.
const double white[3] = {96.422 * 0.9, 90, 82.521 * 0.9};
const double black[3] = {3.0, 3.1, 2.5};

double lightness(cmm_class *e, const double *xyz)
{
    double lab[3];
    e->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    return lab[0];
}

TEST_F(Mapping, SetupPerIntent)
{
    const double d50[3] = {96.422, 100, 82.521};
    for (int intent = 0; intent <= 7; intent++) {
        SCOPED_TRACE(intent);
        auto e = neutral_engine(intent);
        e->setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
        double n[3], quarter[3];
        for (int i = 0; i < 3; i++) {
            n[i] = d50[i] * black[1] / 100;
            quarter[i] = n[i] / 4;
        }
        // The printer profile's black and the lightness curve are not the mapping's defaults.
        EXPECT_EQ(e->profile_black[0], 7);
        EXPECT_EQ(e->lightness_exponent, 1);
        if (intent >= 5) {
            EXPECT_NEAR(e->black_lightness, lightness(e.get(), black), 1e-9);
            EXPECT_NEAR(e->white_lightness, lightness(e.get(), white), 1e-9);
            EXPECT_EQ(e->source_white_lightness, 100);
            EXPECT_EQ(e->source_black_lightness, 0);
            double pw = intent == 5 ? d50[1] : white[1];
            EXPECT_NEAR(e->printer_white[1], pw, 1e-9);
            EXPECT_NEAR(e->source_white[2], intent == 5 ? d50[2] : d50[2] * 0.9, 1e-9);
            EXPECT_NEAR(e->black_point[1], intent == 7 ? n[1] : 0, 1e-9);
            continue;
        }
        // Perceptual intents: half way to the normalised white, a quartered black point.
        EXPECT_NEAR(e->printer_white[1], 95, 1e-9);
        EXPECT_NEAR(e->normalised_white[0], 96.422, 1e-9);
        EXPECT_NEAR(e->source_white[2], d50[2] * 0.95, 1e-9);
        EXPECT_NEAR(e->white_lightness, lightness(e.get(), white), 1e-9);
        EXPECT_NEAR(e->source_white_lightness, lightness(e.get(), e->printer_white), 1e-9);
        if (intent == 2) {
            double bl = (7 + lightness(e.get(), n)) / 2;
            EXPECT_NEAR(e->black_lightness, bl, 1e-9);
            double p[3];
            e->lab_to_xyz(p, bl, 0, 0);
            EXPECT_NEAR(e->black_point[1], p[1] / 4, 1e-9);
        } else {
            EXPECT_NEAR(e->black_lightness, lightness(e.get(), n), 1e-9);
            EXPECT_NEAR(e->black_point[1], quarter[1], 1e-9);
            EXPECT_NEAR(e->source_black_lightness, lightness(e.get(), quarter), 1e-9);
        }
    }
    // Without patches and without a paper ramp the defaults stay.
    auto e = neutral_engine(1);
    e->no_patches = 1;
    e->setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
    EXPECT_EQ(e->printer_white[1], 100);
    EXPECT_EQ(e->black_point[1], 0);
    EXPECT_EQ(e->black_lightness, 0);
    EXPECT_EQ(e->white_lightness, 100);
}

TEST_F(Mapping, LandmarkColoursPerIntent)
{
    struct row {
        int intent;
        double l, a, b;
        double el;  // -1: the printer white's L, -2: the printer black's L
    } cases[] = {
        {1, 100, 0, 0, -1}, {1, 0, 0, 0, -2}, {3, 100, 0, 0, -1},
        {0, 100, 0, 0, -1}, {4, 0, 0, 0, -2},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << "intent " << c.intent << " L " << c.l);
        auto e = neutral_engine(c.intent);
        e->setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
        double out[3];
        e->map_lab(out, c.l, c.a, c.b);
        double expect = c.el == -1 ? e->white_lightness : e->black_lightness;
        EXPECT_NEAR(out[0], expect, 1e-6);
    }
    // Intent 3 with measured patches lowers b by 6 after the scaling (the white here keeps
    // the last step an identity).
    auto e1 = neutral_engine(1), e3 = neutral_engine(3);
    e1->setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
    e3->setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
    double o1[3], o3[3];
    e1->map_lab(o1, 60, 10, 20);
    e3->map_lab(o3, 60, 10, 20);
    EXPECT_NEAR(o3[2], o1[2] - 6, 1e-6);
    EXPECT_NEAR(o3[0], o1[0], 1e-6);
    // Intent 5: only grey balance and chroma change a and b; L is untouched.
    auto e5 = neutral_engine(5);
    e5->setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
    e5->shadow_adjust = 300;
    e5->lightness_exponent = 2;
    e5->chroma_factor = 0.5;
    e5->grey_a = 1;
    double o5[3];
    e5->map_lab(o5, 40, 10, -20);
    EXPECT_NEAR(o5[0], 40, 1e-6);
    EXPECT_NEAR(o5[1], 6, 1e-6);
    EXPECT_NEAR(o5[2], -10, 1e-6);
    // Defaults: only the adjustments act; the lightness is limited to 0..100.
    auto d = neutral_engine(1);
    d->map_lab(o1, 55, -20, 30);
    EXPECT_NEAR(o1[0], 55, 1e-6);
    EXPECT_NEAR(o1[1], -20, 1e-6);
    EXPECT_NEAR(o1[2], 30, 1e-6);
    d->map_lab(o1, 120, 0, 0);
    EXPECT_EQ(o1[0], 100);
    // Equal source white and black lightness keep L.
    d->source_black_lightness = d->source_white_lightness = 50;
    d->map_lab(o1, 30, 0, 0);
    EXPECT_NEAR(o1[0], 30, 1e-6);
}

TEST_F(Mapping, PrinterBlackFromTheStableTables)
{
    auto e = neutral_engine(5);
    ASSERT_EQ(e->alloc_work_tables(), 0);
    // Table 0 darkens along its index; table 8 is darker still.
    for (int level = 0; level < 9; level++) {
        multichannel_ink *t = e->stable_black(level);
        for (int i = 0; i < CMM_STABLE_SIZE; i++) {
            t[i] = multichannel_ink{};
            t[i].flags[0] = 1;
            t[i].ink[CMM_INK_C] = i / 81 * 32;
            t[i].ink[CMM_INK_M] = i / 9 % 9 * 32;
            t[i].ink[CMM_INK_Y] = i % 9 * 32;
            for (int k = 0; k < 3; k++)
                t[i].colour[k] = 2400 - i - 100 * level;
        }
    }
    struct row {
        int ucr_up, max_ink, ucr_add, black_max;
        int level, index;  // the record that becomes the black
        bool dark_first;   // the first record of each table is the darkest
    } cases[] = {
        // A 400 % limit gives level 11 on the nine-level diagonal: it ends at level 8.
        {255, 1020, 0, 255, 0, 728, false},
        // From level 3 on, every darker record within 300 % takes over: the last is 8,1,0.
        {255, 300, 0, 255, 0, 8 * 81 + 1 * 9, false},
        // Black level 8, diagonal level (96 x 8 + 128) / 255 = 3.
        {100, 765, 96, 255, 8, 3 * 91, false},
        {100, 765, 96, 128, 4, 3 * 91, false},
        // The table's first record replaces the diagonal when it is darker and within limit.
        {100, 765, 96, 255, 8, 0, true},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ucr_up << " " << c.max_ink);
        for (int level = 0; level < 9 && c.dark_first; level++)
            for (int k = 0; k < 3; k++)
                e->stable_black(level)[0].colour[k] = 100;
        e->ucr_up = c.ucr_up;
        e->max_ink = c.max_ink;
        e->ucr_add = c.ucr_add;
        e->black_max = c.black_max;
        e->find_printer_black(0);
        const multichannel_ink &r = e->stable_black(c.level)[c.index];
        int16_t b10[3] = {(int16_t)r.colour[0], (int16_t)r.colour[1], (int16_t)r.colour[2]};
        double xyz[3];
        e->logrgb10_to_xyz(xyz, b10);
        EXPECT_NEAR(e->black_lightness, lightness(e.get(), xyz), 1e-9);
    }
    e->free_work_tables();
}

TEST_F(Mapping, PrinterBlackFromTheGrid)
{
    auto e = neutral_engine(5);
    ASSERT_EQ(e->alloc_work_tables(), 0);
    for (int i = 0; i < e->grid_points; i++) {
        e->cmytable[i] = multichannel_ink{};
        for (int k = 0; k < 3; k++)
            e->cmytable[i].colour[k] = 2500 - i / 3;
    }
    // One record darker in all three values than the last one.
    for (int k = 0; k < 3; k++)
        e->cmytable[4000].colour[k] = 500 - k;
    e->black_patch = -1;
    env_->clear_log();
    e->find_printer_black(1);
    int16_t b10[3] = {500, 499, 498}, w10[3] = {2500, 2500, 2500};
    double b[3], w[3];
    e->logrgb10_to_xyz(b, b10);
    e->logrgb10_to_xyz(w, w10);
    EXPECT_NEAR(e->black_lightness, lightness(e.get(), b), 1e-9);
    EXPECT_NEAR(e->white_lightness, lightness(e.get(), w), 1e-9);
    EXPECT_NE(env_->log().find("printer darkest poly: 500 499 498"), std::string::npos)
        << env_->log();
    e->free_work_tables();
}

TEST_F(Mapping, PaperRampWhiteAndBlack)
{
    struct row {
        int lcount, dcount;
        const char *line;
        double wl, bl;
    } cases[] = {
        {2, 0, "using lvalues 950 and 120", 95, 12},
        {0, 2, "using density 5 and 180", -1, -1},
        {1, 1, "printer white (grey): l=", -3, -3},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.line);
        auto e = neutral_engine(5);
        table_.table.grey_profile = 1;
        table_.table.grey_lvalue_count = (int16_t)c.lcount;
        table_.table.grey_lvalues[0] = 950;
        table_.table.grey_lvalues[1] = 120;
        table_.table.grey_density_count = (int16_t)c.dcount;
        table_.table.grey_density[0] = 5;
        table_.table.grey_density[1] = 180;
        env_->clear_log();
        e->find_printer_black(1);
        EXPECT_NE(env_->log().find(c.line), std::string::npos) << env_->log();
        if (c.wl >= 0) {
            EXPECT_NEAR(e->white_lightness, c.wl, 1e-6);
            EXPECT_NEAR(e->black_lightness, c.bl, 1e-6);
        } else if (c.wl == -1) {
            double x[3];
            e->density_to_xyz(x, 180);
            EXPECT_NEAR(e->black_lightness, lightness(e.get(), x), 1e-6);
        } else {
            // Neither ramp: white X = Y = Z = 96.422 and black 0.
            const double w[3] = {96.422, 96.422, 96.422};
            EXPECT_NEAR(e->white_lightness, lightness(e.get(), w), 1e-6);
            EXPECT_EQ(e->black_lightness, 0);
        }
        table_.table.grey_profile = 0;
    }
}

// Identity inverse curves for the black start and the grey profile.
void identity_inverse(cmm_class *e)
{
    for (int s = 0; s < CMM_CURVE_SLOTS; s++)
        for (int j = 0; j < CMM_CURVE_SIZE; j++)
            e->lin_inverse[s][j] = (int16_t)j;
}

TEST_F(Mapping, BlackStartAroundTheUcrStart)
{
    struct row {
        double l;
        int black_max, start;
    } cases[] = {
        {61, 255, 0},    // level 99 is below ucr_up 100
        {60, 255, 4},    // level 102
        {50, 255, 48},   // level 127: ((127 - 100) x 137 + 38) / 77
        {10, 255, 216},  // level 229, above r = 177
        {0, 255, 255},
        {0, 200, 200},   // limited to black_max
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.l);
        auto e = neutral_engine(1);
        e->no_patches = 1;
        e->setup_mapping(0, 0, 0, 0, 0, 0);
        identity_inverse(e.get());
        e->ucr_up = 100;
        e->black_max = c.black_max;
        EXPECT_EQ(e->black_start(c.l, 0, 0), c.start);
    }
    // The RGB form takes the working space's colour.
    auto e = neutral_engine(1);
    e->no_patches = 1;
    e->setup_mapping(0, 0, 0, 0, 0, 0);
    identity_inverse(e.get());
    e->ucr_up = 100;
    e->black_max = 255;
    EXPECT_EQ(e->black_start_rgb(255, 255, 255), 0);
    EXPECT_EQ(e->black_start_rgb(0x100, 0x100, 0x100), 255);  // masked to 8 bits: black
    // Equal white and black lightness: level 0, so no black, logged once.
    e->white_lightness = e->black_lightness = 40;
    env_->clear_log();
    EXPECT_EQ(e->black_start(10, 0, 0), 0);
    EXPECT_EQ(e->black_start(5, 0, 0), 0);
    const std::string log = env_->log();
    size_t first = log.find("printer white and black have the same lightness");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("printer white and black have the same lightness", first + 1),
              std::string::npos);
}

TEST_F(Mapping, GreyProfileWeights)
{
    struct row {
        int ga, gb;
        int y, lc, lm;  // inks of the black point
    } cases[] = {
        {0, 0, 0, 610, 300},     // b 3, c 0, d 6
        {-5, 0, 200, 810, 0},    // b < 0: c 2, d 8, b 0
        {0, 8, 200, 0, 300},     // d -2 < 0: yellow by c - d, no light cyan
        {-8, 9, 510, 200, 0},    // c 5, d 2, b 0
    };
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << "grey a " << c.ga << " b " << c.gb);
        auto e = neutral_engine(1);
        ASSERT_EQ(e->alloc_work_tables(), 0);
        e->no_patches = 1;
        e->neutral_output = 1;
        e->setup_mapping(0, 0, 0, 0, 0, 0);
        identity_inverse(e.get());
        e->grey_a = c.ga;
        e->grey_b = c.gb;
        e->build_grey_rgb_profile();
        const multichannel_ink &k = e->profile[0];
        EXPECT_EQ(k.ink[CMM_INK_K], 2550);
        EXPECT_EQ(k.ink[CMM_INK_C], 0);
        EXPECT_EQ(k.ink[CMM_INK_M], 0);
        EXPECT_EQ(k.ink[CMM_INK_Y], c.y);
        EXPECT_EQ(k.ink[CMM_INK_LC], c.lc);
        EXPECT_EQ(k.ink[CMM_INK_LM], c.lm);
        const multichannel_ink &w = e->profile[4912];
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(w.ink[i], 0) << i;
        e->free_work_tables();
    }
}

} // namespace
