// Tests of the model prediction: the set-1 and grey blends, the doubling and halving of
// ink_to_lab, the paper white of an empty record, and the coordinates of the CMY grid.
#include <gtest/gtest.h>

#include <initializer_list>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::make_engine;

class Prediction4 : public qf_test::engine_test {
protected:
    std::unique_ptr<cmm_class> engine()
    {
        auto e = make_engine();
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->table = &t_.table;
        e->no_patches = 0;
        e->multi3c_mode = 0;
        e->multichannel_mode = 0;
        e->black_point_search = 0;
        e->use_black_point = 0;
        e->white_patch = -1;
        for (int s = 0; s < CMM_CURVE_SLOTS; s++)
            for (int j = 0; j < CMM_CURVE_SIZE; j++)
                e->smooth_inverse[s][j] = e->smooth_table[s][j] = (int16_t)j;
        return e;
    }
    // A model slot with the given coefficients for all three components.
    void set_model(cmm_class *e, int slot, std::initializer_list<double> coef)
    {
        cmm_poly_model &m = e->model[slot];
        for (auto &c : m.coef) {
            g_support->matrix_free(c);
            c = g_support->matrix_alloc(1, (int)coef.size());
            int i = 0;
            for (double v : coef)
                c->elements[i++] = v;
        }
        m.terms = (int16_t)coef.size();
    }
    qf_test::colour_table t_{6, 4};
};

TEST_F(Prediction4, SetOneAndGreyBlends)
{
    auto e = engine();
    set_model(e.get(), CMM_MODEL_CMY, {1.0});
    set_model(e.get(), CMM_MODEL_KCMY, {1.0});
    int16_t out[3];
    // Without a C+M+Y solid of set 0 the weight is 255; an empty set-1 model weighs 0.
    e->no_cmy_black_patch = 1;
    e->predict_lab3(500, 500, 500, out);
    EXPECT_EQ(out[0], 1000);
    set_model(e.get(), CMM_MODEL_CMY_SET1, {2.0});
    e->predict_lab3(500, 500, 500, out);
    EXPECT_EQ(out[0], 2000);
    // Between the switches of the multichannel split the weight falls linearly with
    // c + 2k + m + y from 255 (at 1000 here) to 0 (at 2000): w x set 1 + (1 - w) x set 0.
    e->no_cmy_black_patch = 0;
    e->multichannel_mode = 1;
    e->multi_profile_switch = e->black_switch = 100;
    e->mc_max_ink = 100;
    e->multi_c2_switch = e->multi_m2_switch = 100;
    set_model(e.get(), CMM_MODEL_KCMY_SET1, {2.0});
    struct blend {
        int c, m, y, k, expect;  // expect: 1000 (1 + w / 255), truncated
    } blends[] = {
        {300, 300, 300, 0, 2000},    // s = 900: set 1 alone
        {500, 500, 500, 0, 1498},    // s = 1500: w = 127
        {300, 300, 300, 200, 1698},  // s = 1300: w = 178
        {700, 700, 700, 0, 1000},    // s = 2100: set 0 alone
    };
    for (const blend &b : blends) {
        SCOPED_TRACE(b.c + 2 * b.k + b.m + b.y);
        e->predict_lab4(b.c, b.m, b.y, b.k, out);
        EXPECT_NEAR(out[0], b.expect, 1);
        if (b.k == 0) {
            e->predict_lab3(b.c, b.m, b.y, out);
            EXPECT_NEAR(out[0], b.expect, 1);
        }
    }
    e->multichannel_mode = 0;
    // The black-point search holds the weight at 0.
    e->black_point_search = 1;
    e->predict_lab3(500, 500, 500, out);
    EXPECT_EQ(out[0], 1000);
    // The grey model near neutral: (G (0.25 - r) + A r) x 4.
    set_model(e.get(), CMM_MODEL_KCMY_GREY, {3.0});
    struct row {
        int c, m, y, expect;
    } cases[] = {
        {500, 500, 500, 3000},  // r = 0
        {0, 255, 0, 2200},      // r = 0.1: (3 x 0.15 + 1 x 0.1) x 4
        {0, 1275, 0, 1000},     // r = 0.5: the plain model
    };
    for (const row &c : cases) {
        e->predict_lab4(c.c, c.m, c.y, 0, out);
        EXPECT_NEAR(out[1], c.expect, 1) << c.m;  // truncated after floating point
    }
    e->free_work_tables();
}

TEST_F(Prediction4, InkToLabDoublesAndHalves)
{
    auto e = engine();
    e->use_black = 1;
    e->use_light_inks = 1;
    e->no_cmy_black_patch = 0;
    // Four-channel model 1 + K (term 4 is the black fraction); light model 0.5.
    set_model(e.get(), CMM_MODEL_KCMY, {1.0, 0, 0, 0, 1.0});
    set_model(e.get(), CMM_MODEL_LIGHT, {0.5});
    struct row {
        int k, c2, expect;
    } cases[] = {
        {0, 0, (1000 + 500) / 2},                    // no black, no light: the mean of both
        {100, 0, (int)(1000 * (1 + 100 / 2550.0))},  // black alone, not doubled
        {0, 100, 500},                               // light alone: the light model
        {100, 100, (int)(1000 * (1 + 200 / 2550.0) + 500) / 2},  // doubled, then the mean
    };
    for (const row &c : cases) {
        multichannel_ink r{};
        r.ink[CMM_INK_C] = 300;
        r.ink[CMM_INK_K] = c.k;
        r.ink[CMM_INK_LC] = c.c2;
        e->ink_to_lab(&r);
        EXPECT_EQ(r.colour[0], c.expect) << "k " << c.k << " c2 " << c.c2;
    }
    // A record without ink is the paper white; without a white patch the D50 white.
    multichannel_ink blank{};
    e->ink_to_lab(&blank);
    int16_t d50[3];
    e->xyz_to_logrgb10(d50, 96.422, 100, 82.521);
    EXPECT_EQ(blank.colour[0], d50[0]);
    EXPECT_EQ(blank.extra[2], d50[2]);
    // Without measured patches nothing is predicted.
    e->no_patches = 1;
    multichannel_ink r{};
    r.ink[CMM_INK_C] = 300;
    r.colour[0] = 7;
    e->ink_to_lab(&r);
    EXPECT_EQ(r.colour[0], 7);
    e->free_work_tables();
}

TEST_F(Prediction4, GridCoordinatesAndTheirSmoothing)
{
    auto e = engine();
    e->use_black = 0;
    e->use_light_inks = 0;
    e->max_ink = 765;
    e->ucr_up = 255;
    e->light_cyan_switch = e->light_magenta_switch = 0;
    e->profile_mode = 0;
    e->black_max = e->cyan_max = e->magenta_max = e->yellow_max = 255;
    e->light_cyan_max = e->light_magenta_max = 0;
    set_model(e.get(), CMM_MODEL_CMY, {1.0});
    t_.table.paper_densities = 0;
    e->build_cmy_grid(0);
    const int n = 17;
    auto at = [&](int c, int m, int y) -> multichannel_ink & {
        return e->cmytable[(c * n + m) * n + y];
    };
    // Index 1 is at (2550 + 8) / 16 = 159; radius 2 averages the coordinates too:
    // (0 + 159 + 319) / 3 at index 1, (0 + 159 + 319 + 478 + 638) / 5 at index 2.
    EXPECT_EQ(at(0, 1, 0).ink[CMM_INK_M], 159);
    EXPECT_EQ(at(0, 2, 0).ink[CMM_INK_M], 318);
    EXPECT_EQ(at(16, 16, 16).ink[CMM_INK_C], 2550);
    EXPECT_EQ(at(3, 4, 5).flags[0], 1);
    EXPECT_EQ(at(3, 4, 5).colour[0], 1000);
    e->free_work_tables();
}

} // namespace
