// Tests of the linearisation curves: synthetic ramps per linearisation mode, measured ramps from
// patches, the inverse where values fall, the clamped curve lookup and the paper curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "synthetic_printer.h"

namespace {

using qf_test::colour_table;
using qf_test::make_engine;

class Curves : public qf_test::engine_test {};

// An engine on profile data (synthetic ramps) with channel 0 on slot 4 and channel 1 on slot 5.
std::unique_ptr<cmm_class> synthetic(colour_table &t, int lin_mode, int end0, int end1)
{
    auto e = make_engine();
    e->table = &t.table;
    t.table.numchannels = 2;
    t.table.channel_colors[0] = CMM_SLOT_K;
    t.table.channel_colors[1] = CMM_SLOT_C;
    e->profile_mode = 1;
    e->multichannel_mode = 0;
    e->lin_mode = lin_mode;
    for (int i = 0; i < 12; i++)
        e->lin_range_start[i] = e->lin_range_end[i] = 0;
    e->lin_range_end[0] = (int16_t)end0;
    e->lin_range_end[1] = (int16_t)end1;
    e->build_lin_table(1);
    return e;
}

bool monotone(const int16_t *c)
{
    for (int j = 1; j < CMM_CURVE_SIZE; j++)
        if (c[j] < c[j - 1])
            return false;
    return true;
}

TEST_F(Curves, SyntheticRampsPerMode)
{
    colour_table t(2, 4);
    // Density mode, range 0..1000: raw 32767 - 10 x with x = 1000 j / 2551, normalised over
    // 22777..32767 (the divisor 2551 leaves the last x at 999).
    auto e = synthetic(t, 3, 1000, 500);
    EXPECT_EQ(e->lin_min[CMM_SLOT_K], 22777);
    EXPECT_EQ(e->lin_max[CMM_SLOT_K], 32767);
    EXPECT_EQ(e->lin_table[CMM_SLOT_K][1275], 1274);
    EXPECT_EQ(e->lin_table[CMM_SLOT_K][2549], 2550);  // x is 999 at 2549 and 2550
    EXPECT_EQ(e->lin_table[CMM_SLOT_K][2548], 2547);
    EXPECT_EQ(e->lin_table[CMM_SLOT_K][0], 0);
    EXPECT_EQ(e->lin_table[CMM_SLOT_K][2550], 2550);
    // Slot 5 follows channel 1 (range 0..500), slot 6 has no channel and follows channel 0.
    EXPECT_EQ(e->lin_min[CMM_SLOT_C], 32767 - 10 * (500 * 2550 / 2551));
    for (int j = 0; j < CMM_CURVE_SIZE; j++)
        ASSERT_EQ(e->lin_table[CMM_SLOT_M][j], e->lin_table[CMM_SLOT_K][j]);
    EXPECT_TRUE(monotone(e->lin_table[CMM_SLOT_K]));
    EXPECT_TRUE(monotone(e->lin_inverse[CMM_SLOT_K]));
    for (int j : {0, 700, 1274, 2100, 2550})
        EXPECT_NEAR(e->lin_inverse[CMM_SLOT_K][e->lin_table[CMM_SLOT_K][j]], j, 2);

    // Any other mode: the identity.
    auto id = synthetic(t, 0, 1000, 1000);
    for (int j = 0; j < CMM_CURVE_SIZE; j++) {
        ASSERT_EQ(id->lin_table[CMM_SLOT_Y][j], j);
        ASSERT_EQ(id->lin_inverse[CMM_SLOT_Y][j], j);
    }

    // Modes 4 and 2 with ranges past 1000 (bundled DRange values reach 1850): u is limited to
    // 0..1, so the curves stay whole numbers and reach the top early.
    auto m4 = synthetic(t, 4, 1850, 1850);
    EXPECT_TRUE(monotone(m4->lin_table[CMM_SLOT_C]));
    EXPECT_EQ(m4->lin_table[CMM_SLOT_C][2000], 2550);
    EXPECT_GT(m4->lin_table[CMM_SLOT_C][600], 0);
    EXPECT_LT(m4->lin_table[CMM_SLOT_C][600], 2550);
    auto m2 = synthetic(t, 2, 1850, 1850);
    // The mode-2 ramp falls: the inverse is written only on its flat steps, and every entry
    // between takes the one below it.
    for (int j = 1; j < CMM_CURVE_MAX; j++) {
        ASSERT_GE(m2->lin_table[CMM_SLOT_C][j], 0);
        ASSERT_GE(m2->lin_inverse[CMM_SLOT_C][j], 0);
    }
    EXPECT_EQ(m2->lin_table[CMM_SLOT_C][1], 2550);
    EXPECT_EQ(m2->lin_table[CMM_SLOT_C][1500], 0);
}

// A patch sample with the same X, Y, Z at every temperature.
patch_record patch(int k, int c, int m, int y, double l)
{
    patch_record p{};
    const int inks[6] = {k, c, m, y, 0, 0};
    for (int i = 0; i < 6; i++)
        p.device[i] = (uint8_t)inks[i];
    auto e = make_engine();
    double xyz[3];
    e->lab_to_xyz(xyz, l, 0, 0);
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < 3; i++)
            p.values[t * 3 + i] = (int16_t)std::lround(10 * xyz[i]);
    return p;
}

std::unique_ptr<cmm_class> measured(colour_table &t, const std::vector<patch_record> &list,
                                    int mode)
{
    t.set_patches(list);
    auto e = make_engine();
    EXPECT_EQ(e->alloc_work_tables(), 0);
    e->table = &t.table;
    e->daylight = 5000;
    cmm_class::daylight_white(e->daylight_white_xyz, 5000);
    e->measurement_condition = 2;
    e->multi3c_mode = 0;
    e->multichannel_mode = 0;
    e->profile_mode = 0;
    e->load_patches(&t.table);
    e->build_lin_table(mode);
    return e;
}

TEST_F(Curves, MeasuredRamps)
{
    colour_table t(4, 4);
    // Black measured at 0 and 255 only: a straight curve. Cyan twice at 128: the later wins.
    auto e = measured(t,
                      {patch(0, 0, 0, 0, 95), patch(255, 0, 0, 0, 15), patch(0, 128, 0, 0, 70),
                       patch(0, 128, 0, 0, 55), patch(0, 255, 0, 0, 45)},
                      0);
    for (int j : {0, 255, 1275, 2000, 2550})
        EXPECT_NEAR(e->lin_table[CMM_SLOT_K][j], j, 1) << j;
    const int16_t *c = e->lin_table[CMM_SLOT_C];
    // White 950 .. cyan 450: the later cyan 128 (550) normalises to (250 + 400 x 2550) / 500.
    EXPECT_NEAR(c[1280], (250 + 400 * 2550) / 500, 6);
    // A slot without any point keeps -1 but at its ends.
    const int16_t *y = e->lin_table[CMM_SLOT_Y];
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[2550], 2550);
    EXPECT_EQ(y[1], -1);
    EXPECT_EQ(y[1500], -1);
    EXPECT_EQ(e->lin_inverse[CMM_SLOT_Y][1500], -1);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(e->ipol_weights[CMM_SLOT_K][i], -1);
    e->free_work_tables();

    // Equal minimum and maximum: the raw values are the curve.
    auto flat = measured(t, {patch(0, 0, 0, 0, 95), patch(0, 0, 255, 0, 95)}, 0);
    EXPECT_EQ(flat->lin_min[CMM_SLOT_M], flat->lin_max[CMM_SLOT_M]);
    EXPECT_EQ(flat->lin_table[CMM_SLOT_M][1275], flat->lin_min[CMM_SLOT_M]);
    EXPECT_NEAR(flat->lin_table[CMM_SLOT_M][1275], 950, 1);
    flat->free_work_tables();
}

TEST_F(Curves, InverseWhereValuesFallTakesTheEntryBelow)
{
    colour_table t(4, 4);
    // No paper white: yellow at 32 (L 70), 128 (L 40, the darkest) and 255 (L 95, the
    // lightest). The curve rises from 1159 to 2550, then falls to 0.
    auto e = measured(t, {patch(0, 0, 0, 32, 70), patch(0, 0, 0, 128, 40), patch(0, 0, 0, 255, 95)},
                      0);
    const int16_t *inv = e->lin_inverse[CMM_SLOT_Y];
    EXPECT_NEAR(e->lin_table[CMM_SLOT_Y][320], 1159, 6);
    EXPECT_EQ(inv[e->lin_table[CMM_SLOT_Y][320]], 320);
    for (int l = 0; l < CMM_CURVE_SIZE; l++)
        ASSERT_GE(inv[l], 0) << l;
    // The values 1..1158 are only reached where the curve falls: they take entry 0.
    EXPECT_EQ(inv[600], 0);
    EXPECT_EQ(inv[2550], 2550);
    e->free_work_tables();
}

TEST_F(Curves, SyntheticPrinterRampsInBothModes)
{
    qf_test::synthetic_printer printer;
    colour_table t(6, 4);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto e = measured(t, printer.patch_set(true), mode);
        for (int s = CMM_SLOT_K; s <= CMM_SLOT_CMY; s++) {
            SCOPED_TRACE(s);
            EXPECT_TRUE(monotone(e->lin_table[s]));
            EXPECT_TRUE(monotone(e->lin_inverse[s]));
            for (int j : {320, 1280, 2240})
                EXPECT_NEAR(e->lin_inverse[s][e->lin_table[s][j]], j, 15);
        }
        ASSERT_EQ(e->build_smoothed_curves(), 0);
        EXPECT_TRUE(monotone(e->smooth_inverse[CMM_SLOT_K]));
        EXPECT_EQ(e->smooth_min[CMM_SLOT_C], e->lin_min[CMM_SLOT_C]);
        e->free_work_tables();
    }
}

TEST_F(Curves, LookupClampsTheIndex)
{
    int16_t curve[CMM_CURVE_SIZE];
    for (int j = 0; j < CMM_CURVE_SIZE; j++)
        curve[j] = (int16_t)(j * 2);
    struct {
        int index, value;
    } cases[] = {{-1, 0}, {-30000, 0}, {0, 0}, {1275, 2550}, {2550, 5100}, {2551, 5100},
                 {5100, 5100}};
    for (const auto &c : cases)
        EXPECT_EQ(cmm_class::curve_at(curve, c.index), c.value) << c.index;
}

TEST_F(Curves, PaperCurve)
{
    colour_table t(4, 4);
    auto e = make_engine();
    e->table = &t.table;
    struct row {
        int lcount, dcount;
        std::vector<int16_t> lvalues, densities;
        bool identity;
    } cases[] = {
        {3, 0, {950, 500, 100}, {}, false},
        {0, 3, {}, {4, 60, 200}, false},
        {0, 1, {}, {150}, true},      // one value: the default two points
        {51, 0, std::vector<int16_t>(50, 500), {}, true},  // more than the 50 a ramp holds
        {0, 0, {}, {}, true},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lcount << " lightness, " << c.dcount << " density");
        t.table.grey_lvalue_count = (int16_t)c.lcount;
        t.table.grey_density_count = (int16_t)c.dcount;
        for (size_t i = 0; i < c.lvalues.size(); i++)
            t.table.grey_lvalues[i] = c.lvalues[i];
        for (size_t i = 0; i < c.densities.size(); i++)
            t.table.grey_density[i] = c.densities[i];
        ASSERT_EQ(e->build_density_curve(), 0);
        const int16_t *p = e->paper_curve;
        EXPECT_TRUE(monotone(p));
        for (int j = 0; j < CMM_CURVE_SIZE; j++)
            ASSERT_TRUE(p[j] >= 0 && p[j] <= 2550);
        if (c.identity) {
            for (int j = 0; j < CMM_CURVE_SIZE; j++)
                ASSERT_EQ(p[j], j);
            continue;
        }
        // The middle point of the ramp lands near the middle of the curve.
        int middle = e->paper_points[1];
        EXPECT_NEAR(p[middle], 1275, 30);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[2550], 2550);
    }
    // Lightness points: 2550 - (L x 2550 + 500) / 1000.
    t.table.grey_lvalue_count = 3;
    t.table.grey_lvalues[0] = 950;
    t.table.grey_lvalues[1] = 500;
    t.table.grey_lvalues[2] = 100;
    e->build_density_curve();
    EXPECT_EQ(e->paper_points[0], 127);
    EXPECT_EQ(e->paper_points[1], 1275);
    EXPECT_EQ(e->paper_points[2], 2295);
}

} // namespace
