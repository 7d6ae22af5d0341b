// Tests of the measured patches of the colour engine: loading by daylight and measurement
// condition, classification of the special patches, the 2000-patch capacity, the grid marks,
// the adaptation to logarithmic RGB, the patch filter and the nearest grid record.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::colour_table;
using qf_test::make_engine;

class Patches : public qf_test::engine_test {
protected:
    // An engine with its work tables, at a daylight and measurement condition.
    std::unique_ptr<cmm_class> engine(int kelvin, int condition, int multi3c = 0)
    {
        auto e = make_engine();
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->daylight = kelvin;
        cmm_class::daylight_white(e->daylight_white_xyz, kelvin);
        e->measurement_condition = condition;
        e->multi3c_mode = multi3c;
        e->multichannel_mode = 0;
        return e;
    }
};

// A sample with X, Y, Z of 300/310/320 at 5000 K, 400/410/420 at 6500 K and 500/510/520 at
// 8000 K, and m0 parts of 10/11/12, 20/21/22 and 30/31/32.
patch_record sample(int k, int c, int m, int y, int lc = 0, int lm = 0, int set = 0)
{
    patch_record p{};
    const int inks[7] = {k, c, m, y, lc, lm, set};
    for (int i = 0; i < 7; i++)
        p.device[i] = (uint8_t)inks[i];
    for (int t = 0; t < 3; t++)
        for (int i = 0; i < 3; i++) {
            p.values[t * 3 + i] = (int16_t)(300 + 100 * t + 10 * i);
            p.m0[t * 3 + i] = (uint8_t)(10 + 10 * t + i);
        }
    return p;
}

TEST_F(Patches, ColourByDaylightAndMeasurementCondition)
{
    struct row {
        int kelvin, condition;
        int x, y, z;
    } cases[] = {
        {5000, 2, 300, 310, 320},          // the 5000 K values exactly
        {6500, 2, 400, 410, 420},          // the 6500 K values exactly
        {8000, 2, 500, 510, 520},          // the 8000 K values exactly
        {7250, 2, 450, 460, 470},          // (750 + 400 x 750 + 500 x 750) / 1500
        {5500, 2, 333, 343, 353},          // (750 + 300 x 1000 + 400 x 500) / 1500
        {6500, 0, 420, 431, 442},          // plus the whole m0 part
        {6500, 1, 428, 439, 451},          // plus 142 percent of it (20 x 142 / 100 = 28)
    };
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kelvin << " K, M" << c.condition);
        auto e = engine(c.kelvin, c.condition);
        colour_table t(4, 4);
        t.set_patches({sample(64, 0, 0, 0)});
        EXPECT_EQ(e->load_patches(&t.table), 0);
        ASSERT_EQ(e->patch_count, 1);
        EXPECT_EQ(e->patch[0].colour[0], c.x);
        EXPECT_EQ(e->patch[0].colour[1], c.y);
        EXPECT_EQ(e->patch[0].colour[2], c.z);
        // The compact record keeps inks, marker and the loaded colour.
        EXPECT_EQ(e->patchdata[0].v[0], 64);
        EXPECT_EQ(e->patchdata[0].v[7], c.x);
        EXPECT_EQ(e->patchdata[0].v[9], c.z);
        e->free_work_tables();
    }
    // Each value is limited to ten times the daylight white (D65: 950, 1000, 1088).
    auto e = engine(6500, 2);
    colour_table t(4, 4);
    patch_record bright = sample(0, 32, 0, 0);
    bright.values[3] = 1200;
    bright.values[4] = 1200;
    bright.values[5] = 1200;
    t.set_patches({bright});
    e->load_patches(&t.table);
    EXPECT_EQ(e->patch[0].colour[0], 950);
    EXPECT_EQ(e->patch[0].colour[1], 1000);
    EXPECT_EQ(e->patch[0].colour[2], 1088);
    e->free_work_tables();
}

TEST_F(Patches, InksOffTheGridAreDroppedOutsideTheThreeColourMode)
{
    colour_table t(4, 4);
    t.set_patches({sample(0, 100, 0, 0), sample(0, 32, 224, 255), sample(0, 16, 0, 0)});
    auto e = engine(5000, 2);
    e->load_patches(&t.table);
    ASSERT_EQ(e->patch_count, 1);
    EXPECT_EQ(e->patch[0].ink[CMM_INK_C], 32);
    EXPECT_EQ(e->patch[0].ink[CMM_INK_M], 224);
    EXPECT_EQ(e->patch[0].ink[CMM_INK_Y], 255);
    e->free_work_tables();
    auto m = engine(5000, 2, 1);
    m->load_patches(&t.table);
    ASSERT_EQ(m->patch_count, 3);
    EXPECT_EQ(m->patch[0].ink[CMM_INK_C], 100);
    EXPECT_EQ(m->patch[2].ink[CMM_INK_C], 16);
    m->free_work_tables();
}

TEST_F(Patches, SpecialPatchesAreClassified)
{
    colour_table t(6, 4);
    patch_record white2 = sample(0, 0, 0, 0);
    for (int i = 0; i < 3; i++)
        white2.values[i] = (int16_t)(white2.values[i] + 11);
    std::vector<patch_record> list = {
        sample(0, 0, 0, 0),          // 0: paper white
        sample(255, 0, 0, 0),        // 1: K solid
        sample(0, 255, 255, 255, 0, 0, 1),  // 2: C+M+Y of set 1
        sample(255, 255, 255, 255),  // 3: K+C+M+Y
        sample(255, 255, 0, 0),      // 4: K+C
        sample(255, 0, 255, 0),      // 5: K+M
        sample(255, 0, 0, 255),      // 6: K+Y
        white2,                      // dropped: only averaged into the white
        sample(64, 0, 0, 0),         // 7: black ramp, reference row 2
        sample(64, 0, 64, 64),       // 8: reference row 20
        sample(0, 0, 0, 0, 32, 0),   // 9: light cyan counts as ink
    };
    t.set_patches(list);
    auto e = engine(5000, 2);
    e->load_patches(&t.table);
    EXPECT_EQ(e->patch_count, 10);
    EXPECT_EQ(e->white_patch, 0);
    EXPECT_EQ(e->white_patch_count, 2);
    EXPECT_EQ(e->black_patch, 1);
    EXPECT_EQ(e->cmy_patch, 2);
    EXPECT_EQ(e->no_cmy_black_patch, 1);  // the C+M+Y solid is of set 1
    EXPECT_EQ(e->kcmy_patch, 3);
    EXPECT_EQ(e->kc_patch, 4);
    EXPECT_EQ(e->km_patch, 5);
    EXPECT_EQ(e->ky_patch, 6);
    // The whites are averaged (integer division) into the first and into paper_white.
    EXPECT_EQ(e->patch[0].colour[0], (300 + 311) / 2);
    EXPECT_EQ(e->paper_white.colour[2], (320 + 331) / 2);
    // The black ramp holds X of the K-only patches at their level.
    EXPECT_EQ(e->black_ramp[0], 300);
    EXPECT_EQ(e->black_ramp[2], 300);
    EXPECT_EQ(e->black_ramp[8], 300);
    // Reference rows hold the inks and X, Y, Z in values 9 to 11.
    EXPECT_EQ(e->reference_patches[2][0], 64);
    EXPECT_EQ(e->reference_patches[2][9], 300);
    EXPECT_EQ(e->reference_patches[20][0], 64);
    EXPECT_EQ(e->reference_patches[20][2], 64);
    EXPECT_EQ(e->reference_patches[20][11], 320);
    EXPECT_EQ(e->reference_patches[0][10], 310);
    e->free_work_tables();

    // A C+M+Y solid of set 0 clears no_cmy_black_patch.
    t.set_patches({sample(0, 255, 255, 255)});
    auto f = engine(5000, 2);
    f->load_patches(&t.table);
    EXPECT_EQ(f->no_cmy_black_patch, 0);
    EXPECT_EQ(f->white_patch, -1);
    f->free_work_tables();
}

TEST_F(Patches, OnlyTheFirst2000PatchesAreLoaded)
{
    std::vector<patch_record> list;
    const int levels[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (int k = 0; k < 9 && list.size() < 2001; k++)
        for (int c = 0; c < 9 && list.size() < 2001; c++)
            for (int m = 0; m < 9 && list.size() < 2001; m++)
                for (int y = 1; y < 9 && list.size() < 2001; y++)
                    list.push_back(sample(levels[k], levels[c], levels[m], levels[y]));
    ASSERT_EQ(list.size(), 2001u);
    colour_table t(4, 4);
    t.set_patches(list);
    auto e = engine(5000, 2);
    env_->clear_log();
    e->load_patches(&t.table);
    EXPECT_EQ(e->patch_count, 2000);
    EXPECT_EQ(e->patch[1999].ink[CMM_INK_Y], list[1999].device[3]);
    const std::string log = env_->log();
    const std::string line = "only the first 2000 patches are loaded";
    ASSERT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    e->free_work_tables();
}

TEST_F(Patches, GridMarksGoIntoFlagByteTwo)
{
    struct row {
        int v, lower, upper;
    } cases[] = {{0, 0, 0}, {16, 1, 2}, {128, 8, 9}, {240, 15, 16}, {255, 16, 16}};
    for (const row &c : cases) {
        SCOPED_TRACE(c.v);
        auto e = engine(5000, 2);
        e->mark_cube(c.v, 0, 255);
        int marked = 0;
        for (int i = 0; i < e->grid_points; i++) {
            const multichannel_ink &r = e->cmytable[i];
            EXPECT_EQ(r.flags[1], 0);
            if (!r.flags[2])
                continue;
            marked++;
            int ci = i / 289, mi = i / 17 % 17, yi = i % 17;
            EXPECT_TRUE(ci == c.lower || ci == c.upper) << ci;
            EXPECT_EQ(mi, 0);
            EXPECT_EQ(yi, 16);
        }
        EXPECT_EQ(marked, c.lower == c.upper ? 1 : 2);
        e->free_work_tables();
    }
    // Loading marks the cube of each patch in the multichannel mode.
    auto e = engine(5000, 2);
    e->multichannel_mode = 1;
    colour_table t(6, 4);
    t.set_patches({sample(0, 128, 128, 128)});
    e->load_patches(&t.table);
    int marked = 0;
    for (int i = 0; i < e->grid_points; i++)
        marked += e->cmytable[i].flags[2];
    EXPECT_EQ(marked, 8);
    e->free_work_tables();
}

TEST_F(Patches, AdaptationToLogarithmicRgb)
{
    colour_table t(4, 4);
    t.set_patches({sample(0, 0, 0, 0), sample(255, 0, 0, 0), sample(0, 255, 255, 255)});
    for (int intent : {1, 6}) {
        SCOPED_TRACE(intent);
        auto e = engine(6500, 2);
        e->intent = intent;
        const double d50[3] = {96.422, 100, 82.521};
        cmm_class::bradford_matrix(e->daylight_to_d50, e->daylight_white_xyz, d50);
        e->load_patches(&t.table);
        e->patches_to_logrgb();
        double x = 400, y = 410, z = 420;
        double xyz[3];
        if (intent == 1) {
            // Scaled from the daylight white to D50 and rounded.
            xyz[0] = (int16_t)((x * 96.422 + 95.047 / 2) / 95.047);
            xyz[1] = (int16_t)((y * 100 + 50) / 100);
            xyz[2] = (int16_t)((z * 82.521 + 108.883 / 2) / 108.883);
        } else {
            cmm_class::apply_matrix(xyz, e->daylight_to_d50, x, y, z);
            for (double &v : xyz)
                v = (int16_t)(v + 0.5);
        }
        int16_t expect[3];
        e->xyz_to_logrgb10(expect, xyz[0] / 10, xyz[1] / 10, xyz[2] / 10);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(e->patch[0].colour[i], expect[i]);
            EXPECT_EQ(e->paper_white.colour[i], expect[i]);
            EXPECT_EQ(e->solid_black.colour[i], expect[i]);
            EXPECT_EQ(e->solid_cmy.colour[i], expect[i]);
        }
        e->free_work_tables();
    }
}

TEST_F(Patches, PatchFilter)
{
    struct row {
        int channels, mode;
        int k, c, m, y, lc, lm, set;
        int usable;
    } cases[] = {
        {3, 0, 0, 200, 100, 50, 0, 0, 0, 1},
        {3, 0, 32, 200, 100, 50, 0, 0, 0, 0},   // black
        {3, 0, 0, 200, 100, 50, 32, 0, 0, 0},   // light cyan
        {3, 1, 0, 200, 64, 50, 0, 0, 0, 0},     // not near neutral (150 apart)
        {3, 1, 0, 192, 64, 128, 0, 0, 0, 1},    // 128 apart
        {3, 2, 0, 200, 100, 50, 0, 0, 1, 0},    // set 0 only
        {3, 2, 64, 200, 100, 50, 0, 0, 0, 1},
        {3, 4, 0, 200, 100, 50, 0, 0, 1, 1},    // set 1
        {3, 4, 96, 0, 0, 0, 0, 0, 0, 1},        // set 0 without C, M, Y
        {3, 4, 0, 32, 0, 0, 0, 0, 0, 0},
        {4, 0, 96, 200, 100, 50, 0, 0, 0, 1},
        {4, 0, 96, 200, 100, 50, 0, 32, 0, 0},  // light magenta
        {4, 0, 96, 200, 100, 50, 0, 0, 1, 0},   // set 1
        {4, 2, 96, 200, 100, 50, 0, 0, 0, 1},
        {4, 4, 255, 255, 0, 0, 0, 0, 0, 1},     // set 0 of solids
        {4, 4, 255, 128, 0, 0, 0, 0, 0, 0},
        {4, 4, 64, 128, 0, 0, 0, 0, 1, 1},
        {5, 0, 0, 200, 100, 50, 64, 64, 0, 1},
        {5, 0, 32, 200, 100, 50, 64, 64, 0, 0},
        {6, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {4, 0, 255, 255, 255, 255, 0, 0, 0, 0},  // 1020 over the limit 1000
    };
    auto e = make_engine();
    e->multi3c_mode = 0;
    e->patch_ink_limit = 1000;
    for (const row &c : cases) {
        multichannel_ink p{};
        const int inks[7] = {c.k, c.c, c.m, c.y, c.lc, c.lm, c.set};
        for (int i = 0; i < 7; i++)
            p.ink[i] = inks[i];
        EXPECT_EQ(e->patch_usable(&p, c.channels, c.mode), c.usable)
            << c.channels << " channels, mode " << c.mode << ", inks " << c.k << " " << c.c
            << " " << c.m << " " << c.y << " " << c.lc << " " << c.lm << " set " << c.set;
    }
    // The ink total is not checked in the three-colour grid mode.
    e->multi3c_mode = 1;
    multichannel_ink p{};
    p.ink[CMM_INK_C] = p.ink[CMM_INK_M] = p.ink[CMM_INK_Y] = 255;
    p.ink[CMM_INK_K] = 255;
    EXPECT_EQ(e->patch_usable(&p, 4, 0), 1);
}

TEST_F(Patches, NearestGridRecord)
{
    std::vector<multichannel_ink> t(CMM_STABLE_SIZE);
    for (int i = 0; i < CMM_STABLE_SIZE; i++) {
        multichannel_ink &r = t[i];
        r = multichannel_ink{};
        r.flags[0] = 1;
        r.ink[CMM_INK_C] = i / 81 * 32;
        r.ink[CMM_INK_M] = i / 9 % 9 * 32;
        r.ink[CMM_INK_Y] = i % 9 * 32;
        for (int k = 0; k < 3; k++)
            r.colour[k] = 2000 - r.ink[1 + k] * 5;
    }
    auto e = make_engine();
    int pos[3];
    const int32_t target[3] = {2000 - 64 * 5, 2000 - 96 * 5, 2000 - 32 * 5};
    EXPECT_EQ(e->nearest_grid_patch(t.data(), target, 0, 10000, pos), 0);
    EXPECT_EQ(pos[0], 2);
    EXPECT_EQ(pos[1], 3);
    EXPECT_EQ(pos[2], 1);
    // The grey term pulls toward equal C, M and Y.
    int d = e->nearest_grid_patch(t.data(), target, 64, 10000, pos);
    EXPECT_GT(d, 0);
    EXPECT_EQ(pos[0], 2);
    // The ink limit excludes the record; an invalid record never counts.
    EXPECT_GT(e->nearest_grid_patch(t.data(), target, 0, 150, pos), 0);
    EXPECT_LE(pos[0] * 32 + pos[1] * 32 + pos[2] * 32, 150);
    for (multichannel_ink &r : t)
        r.flags[0] = 0;
    EXPECT_EQ(e->nearest_grid_patch(t.data(), target, 0, 10000, pos), INT32_MAX);
    EXPECT_EQ(pos[0], 255);
    EXPECT_EQ(pos[1], 255);
    EXPECT_EQ(pos[2], 255);
}

} // namespace
