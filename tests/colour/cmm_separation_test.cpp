// Tests of the CMY separation (black generation, light-ink share, ink limits), the total ink
// limiter, the light-ink factors and the multichannel split into light and grey inks.
#include <gtest/gtest.h>

#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::make_engine;

class Separation : public qf_test::engine_test {
protected:
    // An engine with identity inverse curves and the settings every case starts from.
    std::unique_ptr<cmm_class> engine()
    {
        auto e = make_engine();
        for (int s = 0; s < CMM_CURVE_SLOTS; s++)
            for (int i = 0; i < CMM_CURVE_SIZE; i++)
                e->smooth_inverse[s][i] = (int16_t)i;
        e->max_ink = 765;
        e->ucr_up = 100;
        e->ucr_add = 10;
        e->use_black = 1;
        e->use_light_inks = 0;
        e->cmyk_input = 0;
        e->multichannel_mode = 0;
        e->multi3c_mode = 0;
        e->profile_mode = 0;
        e->light_cyan_switch = e->light_magenta_switch = 0;
        e->light_cyan_max = e->light_magenta_max = 0;
        e->bright_cyan_fac = e->bright_magenta_fac = 300;
        e->cyan_max = e->magenta_max = e->yellow_max = e->black_max = 255;
        return e;
    }
};

TEST_F(Separation, SeparateCmyTable)
{
    struct row {
        const char *name;
        int c, m, y, k0;
        int max_ink, use_black, cmyk_input, light, cyan_max, black_max;
        int ink[6];  // K C M Y lc lm
    } rows[] = {
        // U = 40 x min(765/3, 100) = 4000; L = 7650.
        {"nothing", 0, 0, 0, 0, 765, 1, 0, 0, 255, 255, {0, 0, 0, 0, 0, 0}},
        {"w = U - 1", 1001, 1000, 999, 0, 765, 1, 0, 0, 255, 255, {0, 1001, 1000, 999, 0, 0}},
        {"w = U", 1000, 1000, 1000, 0, 765, 1, 0, 0, 255, 255, {0, 1000, 1000, 1000, 0, 0}},
        {"w = U + 1", 1001, 1000, 1000, 0, 765, 1, 0, 0, 255, 255, {0, 1001, 1000, 1000, 0, 0}},
        {"w = U, black start 1", 1000, 1000, 1000, 1, 765, 1, 0, 0, 255, 255,
         {1, 1000, 1000, 1000, 0, 0}},
        // K = 4000 x 2550 / 6200 = 1645, removal 1645 / 3 = 548 from each.
        {"grey", 2000, 2000, 2000, 0, 765, 1, 0, 0, 255, 255, {1645, 1452, 1452, 1452, 0, 0}},
        {"cyan limit", 2000, 2000, 2000, 0, 765, 1, 0, 0, 100, 255,
         {1645, 1000, 1452, 1452, 0, 0}},
        {"black limit", 2000, 2000, 2000, 0, 765, 1, 0, 0, 255, 100,
         {1000, 1452, 1452, 1452, 0, 0}},
        // L = 3000: G = 6000 x 1645 / 3000 = 3290.
        {"total limit", 2000, 2000, 2000, 0, 300, 1, 0, 0, 255, 255, {1645, 904, 904, 904, 0, 0}},
        {"full black rgb", 2550, 2550, 2550, 0, 765, 1, 0, 0, 255, 255, {2550, 100, 100, 100, 0, 0}},
        {"full black cmyk", 2550, 2550, 2550, 0, 765, 1, 1, 0, 255, 255,
         {2550, 1700, 1700, 1700, 0, 0}},
        {"three inks", 2000, 2000, 2000, 500, 600, 0, 0, 0, 255, 255, {0, 2000, 2000, 2000, 0, 0}},
        // Light cyan: tc = 2000, Uc = 4000, cap 1000; A = 1500 softened to 995.
        {"soft cap", 500, 0, 0, 0, 765, 1, 0, 1, 255, 255, {0, 211, 0, 0, 1037, 0}},
        // w = 3600 between tc and Uc: fc 20, gc 255.
        {"faded", 900, 900, 900, 0, 765, 1, 0, 1, 255, 255, {0, 836, 900, 900, 276, 0}},
        {"black start 250", 500, 0, 0, 250, 765, 1, 0, 1, 255, 255, {250, 429, 0, 0, 0, 0}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        auto e = engine();
        e->max_ink = r.max_ink;
        e->use_black = r.use_black;
        e->cmyk_input = r.cmyk_input;
        e->cyan_max = r.cyan_max;
        e->black_max = r.black_max;
        if (r.light) {
            e->use_light_inks = 1;
            e->light_cyan_switch = 100;
            e->light_cyan_max = 100;
        }
        multichannel_ink rec = {};
        for (int &v : rec.ink)
            v = -7;
        e->separate_cmy(r.c, r.m, r.y, r.k0, &rec);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(rec.ink[i], r.ink[i]) << i;
        for (int i = 6; i < 9; i++)
            EXPECT_EQ(rec.ink[i], 0) << i;
    }
}

TEST_F(Separation, SeparationUsesInverseCurvesAndGridModes)
{
    auto e = engine();
    for (int i = 0; i < CMM_CURVE_SIZE; i++)
        e->smooth_inverse[CMM_SLOT_C][i] = (int16_t)(i / 2);
    multichannel_ink rec = {};
    e->separate_cmy(1000, 1000, 1000, 0, &rec);
    EXPECT_EQ(rec.ink[CMM_INK_C], 500);
    EXPECT_EQ(rec.ink[CMM_INK_M], 1000);
    // In the three-colour grid mode the amounts pass unchanged.
    e->multi3c_mode = 1;
    e->separate_cmy(2000, 100, 50, 300, &rec);
    EXPECT_EQ(rec.ink[CMM_INK_K], 300);
    EXPECT_EQ(rec.ink[CMM_INK_C], 2000);
    EXPECT_EQ(rec.ink[CMM_INK_Y], 50);
    // A black amount 0 whose curve gives ink is logged.
    e->multi3c_mode = 0;
    e->smooth_inverse[CMM_SLOT_K][0] = 5;
    env_->clear_log();
    e->separate_cmy(0, 0, 0, 0, &rec);
    EXPECT_NE(env_->log().find("error: black=0 => 5"), std::string::npos);
}

TEST_F(Separation, LimitTotalInk)
{
    auto e = engine();
    struct row {
        int in[6];
        int limit, mode, result;
        int out[6];
    } rows[] = {
        // Each pass leaves yellow (0) and lowers cyan and magenta by one step, 255 to 224 first.
        {{255, 255, 255, 0, 0, 0}, 512, 0, 1, {255, 128, 128, 0, 0, 0}},
        {{255, 255, 255, 0, 0, 0}, 300, 0, 1, {255, 128, 128, 0, 0, 0}},  // 512 at least
        {{200, 100, 100, 100, 12, 0}, 512, 0, 0, {200, 100, 100, 100, 12, 0}},
        {{200, 100, 112, 100, 0, 0}, 512, 1, 0, {200, 100, 112, 100, 0, 0}},  // at the limit
        {{400, 400, 400, 400, 0, 0}, 800, 1, 1, {200, 200, 200, 200, 0, 0}},
        // Nothing left to lower: the loop ends with the record as far as it came.
        {{600, 20, 20, 20, 0, 0}, 512, 0, 1, {600, 20, 20, 20, 0, 0}},
        {{500, 40, 20, 20, 0, 0}, 512, 0, 1, {500, 8, 20, 20, 0, 0}},
    };
    for (const auto &r : rows) {
        multichannel_ink rec = {};
        for (int i = 0; i < 6; i++)
            rec.ink[i] = r.in[i];
        rec.ink[CMM_INK_G2] = 50;  // grey inks do not count
        EXPECT_EQ(e->limit_total_ink(&rec, r.limit, r.mode), r.result);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(rec.ink[i], r.out[i]) << i;
    }
}

TEST_F(Separation, LightInkFactorsFromTheLinearisationRanges)
{
    auto e = engine();
    for (int s = 0; s < CMM_CURVE_SLOTS; s++) {
        e->lin_min[s] = 0;
        e->lin_max[s] = 0;
    }
    e->lin_max[4] = 2000;   // black
    e->lin_max[5] = 1500;   // cyan
    e->lin_max[6] = 1200;   // magenta
    e->lin_max[7] = 1000;   // yellow
    e->lin_max[8] = 500;    // light cyan
    e->lin_max[9] = 400;    // light magenta
    e->lin_max[11] = 1000;  // grey
    e->lin_max[12] = 500;   // light grey
    e->light_cyan_max = e->light_magenta_max = 100;
    e->photoblue = 0;
    e->has_grey = e->has_light_grey = 1;
    e->have_brighter_grey = 0;
    qf_test::colour_table t(6, 4);
    e->init_light_ink_factors(&t.table);
    EXPECT_EQ(e->bright_cyan_fac, 300);
    EXPECT_EQ(e->bright_magenta_fac, 300);
    EXPECT_EQ(e->grey_fac, 200);
    EXPECT_EQ(e->light_grey_fac, 200);
    EXPECT_EQ(e->black_fac, 100);
    EXPECT_EQ(e->cyan_fac, 75);
    EXPECT_EQ(e->yellow_fac, 50);
    EXPECT_NE(env_->log().find("bright_cyan_fac=300  bright_magenta_fac=300 "), std::string::npos);
    // In multichannel mode the split is set up from the factors.
    e->multichannel_mode = 1;
    e->multi_max_ink = 768;
    e->grey_mode_bits = 0;
    e->init_light_ink_factors(&t.table);
    EXPECT_EQ(e->c2fac, 300);
    EXPECT_EQ(e->k2fac, 200);
    EXPECT_EQ(e->grey_start, 8160);
}

class Multichannel : public Separation {
protected:
    std::unique_ptr<cmm_class> split(int c2, int m2, int k, int k2, int k3, int k4, int mmi,
                                     int scale = 1, int bits = 0)
    {
        auto e = engine();
        e->init_cmyk2multichannel(c2, m2, k, k2, k3, k4, 0, mmi, scale, bits);
        e->profile_mode = 0;
        e->ink_curve = 0;
        e->dedeziri_mode = 0;
        e->print_color_chart_mode = 0;
        e->printer_profile = nullptr;
        return e;
    }
    static multichannel_ink record(int k, int c, int m, int y)
    {
        multichannel_ink r = {};
        r.ink[CMM_INK_K] = k;
        r.ink[CMM_INK_C] = c;
        r.ink[CMM_INK_M] = m;
        r.ink[CMM_INK_Y] = y;
        return r;
    }
};

TEST_F(Multichannel, ThresholdsFromTheInkLimit)
{
    struct row {
        int mmi, bits, grey_start, black_floor, in_use;
    } rows[] = {{383, 0, 4080, 13, 0}, {768, 4, 8160, 89, 89}, {768, 0, 8160, 89, 0}};
    for (const auto &r : rows) {
        auto e = split(300, 300, 100, 0, 0, 0, r.mmi, 1, r.bits);
        EXPECT_EQ(e->grey_start, r.grey_start);
        EXPECT_EQ(e->black_floor, r.black_floor);
        EXPECT_EQ(e->black_floor_mode, r.in_use);
        EXPECT_EQ(e->grey_ink_limit, r.mmi * 10);
    }
    EXPECT_NE(env_->log().find("init_cmyk2multichannel: c2fac=300 m2fac=300 kfac=100 photoblue=0 "
                               "k2fac=0 k3fac=0 k4fac=0 multi_max_ink=768"),
              std::string::npos);
}

TEST_F(Multichannel, LightInkShare)
{
    struct row {
        int f, cap, dark, extra;
        int e, out;
    } rows[] = {
        {300, 2550, 0, 0, 0, -1},      {300, 2550, 500, 0, 1500, -1},
        {300, 2550, 708, 0, 2124, -1}, {300, 2550, 800, 0, 2231, -1},  // capped above the knee
        {300, 2550, 850, 0, 2231, -1}, {300, 2550, 1700, 0, 1275, 0},  // falling back
        {300, 2550, 2550, 0, 0, 0},    {300, 1000, 200, 0, 600, -1},
        {300, 1000, 300, 0, 866, -1},  {300, 1000, 1000, 500, 699, 150},
        {0, 2550, 1000, 0, 0, -1},
    };
    for (const auto &r : rows) {
        int out = -1;
        EXPECT_EQ(cmm_class::light_ink_share(r.dark, r.f, r.cap, r.extra, &out), r.e)
            << r.f << " " << r.cap << " " << r.dark;
        EXPECT_EQ(out, r.out);
    }
    // The light amount never exceeds 2231 at f 300 and ceiling 2550.
    for (int d = 0; d <= 2550; d++)
        ASSERT_LE(cmm_class::light_ink_share(d, 300, 2550, 0, nullptr), 2231) << d;
}

TEST_F(Multichannel, KcmyToMultichannelPerGreyInkSet)
{
    struct row {
        const char *name;
        int c2, k2, k3, k4;
        int in[4];   // K C M Y
        int out[9];  // K C M Y lc lm k2 k3 k4
    } rows[] = {
        {"light cyan and magenta", 300, 0, 0, 0, {0, 500, 200, 100},
         {0, 0, 0, 100, 1500, 600, 0, 0, 0}},
        {"dark cyan merged", 300, 0, 0, 0, {0, 2000, 0, 0}, {0, 2102, 0, 0, 825, 0, 0, 0, 0}},
        {"light grey only", 0, 0, 200, 0, {1000, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 2000, 0}},
        {"grey and light grey", 0, 300, 200, 0, {1000, 0, 0, 0},
         {276, 0, 0, 0, 0, 0, 1802, 845, 0}},
        {"three greys", 0, 300, 200, 200, {1000, 0, 0, 0}, {276, 0, 0, 0, 0, 0, 1802, 524, 640}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        auto e = split(r.c2, r.c2, 100, r.k2, r.k3, r.k4, 768);
        multichannel_ink rec = record(r.in[0], r.in[1], r.in[2], r.in[3]);
        e->kcmy_to_multichannel(&rec, 255, 255);
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(rec.ink[i], r.out[i]) << i;
        // A light level of 0 gives no light or grey ink: the dark inks stay whole.
        multichannel_ink dark = record(r.in[0], r.in[1], r.in[2], r.in[3]);
        e->kcmy_to_multichannel(&dark, 0, 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(dark.ink[i], r.in[i]) << i;
        for (int i = 4; i < 9; i++)
            EXPECT_EQ(dark.ink[i], 0) << i;
    }
    // Photo blue: light cyan and light magenta come out equal.
    auto e = split(300, 300, 100, 0, 0, 0, 768);
    e->mc_photoblue = 1;
    multichannel_ink rec = record(0, 500, 200, 0);
    e->kcmy_to_multichannel(&rec, 255, 0);
    EXPECT_EQ(rec.ink[CMM_INK_LC], 600);
    EXPECT_EQ(rec.ink[CMM_INK_LM], 600);
}

TEST_F(Multichannel, CmyToMultichannelByGreyModeAndDedeziri)
{
    struct row {
        const char *name;
        int mmi, grey, dedeziri;
        int in[4];   // K C M Y
        int out[4];  // K C M Y
    } rows[] = {
        {"G 0", 768, 0, 0, {0, 2400, 2400, 2400}, {1800, 1800, 1800, 1800}},
        {"G 255", 768, 255, 0, {0, 2400, 2400, 2400}, {2400, 740, 740, 740}},
        {"G 192", 768, 192, 0, {0, 2400, 2400, 2400}, {2400, 906, 906, 906}},
        {"90002", 768, 0, 90002, {0, 2400, 2400, 2400}, {2400, 0, 0, 0}},
        {"90003", 768, 0, 90003, {0, 2400, 2400, 2400}, {0, 2400, 2400, 2400}},
        // Full colour inks keep black floor x 10 below the 1024 limit.
        {"full", 768, 0, 0, {0, 2550, 2550, 2550}, {2550, 890, 890, 890}},
        // 1020: grey ink limit 10200 exactly, no removal cap.
        {"1020", 1020, 0, 0, {1000, 2400, 2400, 2400}, {1000, 2067, 2067, 2067}},
        // 1024 (the pipeline's 400 %): a negative cap makes the removal slightly negative.
        {"1024", 1024, 0, 0, {1000, 2400, 2400, 2400}, {1000, 2405, 2405, 2405}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        auto e = split(0, 0, 100, 0, 0, 0, r.mmi);
        e->dedeziri_mode = r.dedeziri;
        multichannel_ink rec = record(r.in[0], r.in[1], r.in[2], r.in[3]);
        e->cmy_to_multichannel(&rec, r.grey, 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(rec.ink[i], r.out[i]) << i;
    }
    // The calibration pages work on 0..255 records at ink scale 10: the same split.
    auto e = split(0, 0, 100, 0, 0, 0, 768, 10);
    multichannel_ink rec = record(0, 240, 240, 240);
    e->cmy_to_multichannel(&rec, 0, 0);
    EXPECT_EQ(rec.ink[CMM_INK_K], 180);
    EXPECT_EQ(rec.ink[CMM_INK_C], 180);
}

TEST_F(Multichannel, WeightAndBlend)
{
    auto e = split(300, 300, 100, 0, 0, 0, 768);
    e->multichannel_mode = 1;
    e->black_point_search = 0;
    e->no_cmy_black_patch = 0;
    e->multi_profile_switch = 50;
    e->black_switch = 60;
    e->multi_c2_switch = e->multi_m2_switch = 40;
    // lo = 3840, hi = 7680.
    EXPECT_EQ(e->multichannel_weight(1000, 1000, 1000, 0), 255);
    EXPECT_EQ(e->multichannel_weight(1920, 1920, 1920, 0), 127);
    EXPECT_EQ(e->multichannel_weight(2560, 2560, 2560, 0), 0);
    // Cyan above twice the grey part lowers the weight: 255 - 60 x 2000 / 1000.
    EXPECT_EQ(e->multichannel_weight(2000, 0, 0, 0), 135);
    // The order of the checks: a black point search wins over a missing black patch.
    e->black_point_search = 1;
    e->no_cmy_black_patch = 1;
    EXPECT_EQ(e->multichannel_weight(0, 0, 0, 0), 0);
    e->black_point_search = 0;
    EXPECT_EQ(e->multichannel_weight(2550, 2550, 2550, 2550), 255);
    e->no_cmy_black_patch = 0;
    // The blend of a light colour takes the split with light inks (weight 255).
    e->multi_c2_switch = 100;
    multichannel_ink rec = record(0, 500, 200, 100);
    e->blend_multichannel(&rec);
    EXPECT_EQ(rec.ink[CMM_INK_LC], 1500);
    EXPECT_EQ(rec.ink[CMM_INK_C], 0);
    // Without any multichannel mode the record stays as it is.
    e->multichannel_mode = 0;
    multichannel_ink same = record(0, 500, 200, 100);
    e->blend_multichannel(&same);
    EXPECT_EQ(same.ink[CMM_INK_C], 500);
    EXPECT_EQ(same.ink[CMM_INK_LC], 0);
}

}  // namespace
