// Tests of the black point match of the CMYK-input table and of the ink limit of the measured
// patches for the patch method.
#include <gtest/gtest.h>

#include <cstring>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class BlackPoint : public qf_test::engine_test {
protected:
    // An engine set up for a four-channel CMYK job, with its work tables.
    std::unique_ptr<cmm_class> engine()
    {
        qf_test::synthetic_printer::patch_table_defaults(t_.table);
        t_.table.numchannels = 4;
        t_.table.channelformat = 3;
        t_.table.cmyk_input = 1;
        std::memset(&s_, 0, sizeof(s_));
        s_.intent = 5;
        s_.ref_light = 50;
        s_.mode = 2;
        auto e = make_engine();
        EXPECT_EQ(e->setup_generation(&t_.table, &s_), 0);
        EXPECT_EQ(e->alloc_work_tables(), 0);
        for (int s = 0; s < CMM_CURVE_SLOTS; s++)
            for (int j = 0; j < CMM_CURVE_SIZE; j++)
                e->lin_inverse[s][j] = e->smooth_inverse[s][j] = e->smooth_table[s][j] =
                    (int16_t)j;
        return e;
    }
    qf_test::colour_table t_{4, 3};
    colour_settings s_;
};

// Logarithmic RGB that falls linearly with the coordinates.
void colour_of(int c, int m, int y, int32_t *out)
{
    out[0] = 2500 - (8 * c + 2 * m + y) / 10;
    out[1] = 2500 - (c + 8 * m + 2 * y) / 10;
    out[2] = 2500 - (2 * c + m + 8 * y) / 10;
}

TEST_F(BlackPoint, MatchWritesTheFullBlackRecord)
{
    auto e = engine();
    const int n = e->grid_size;
    for (int i = 0; i < e->grid_points; i++) {
        multichannel_ink &r = e->cmytable[i];
        r = multichannel_ink{};
        r.flags[0] = 1;
        r.ink[CMM_INK_C] = (i / (n * n) * 2550 + 8) / 16;
        r.ink[CMM_INK_M] = (i / n % n * 2550 + 8) / 16;
        r.ink[CMM_INK_Y] = (i % n * 2550 + 8) / 16;
        colour_of(r.ink[CMM_INK_C], r.ink[CMM_INK_M], r.ink[CMM_INK_Y], r.extra);
        r.colour[0] = r.colour[1] = r.colour[2] = 9999;  // replaced by the set-0 colour
    }
    // The CMYK profile's full black is the colour of C 1000, M 1200, Y 800.
    int32_t want[3];
    colour_of(1000, 1200, 800, want);
    const int16_t rgb[3] = {(int16_t)want[0], (int16_t)want[1], (int16_t)want[2]};
    double xyz[3];
    e->logrgb10_to_xyz(xyz, rgb);
    e->xyz_to_lab(e->kcmy_profile + 13310 * 3, xyz[0], xyz[1], xyz[2]);
    e->setup_mapping(0, 0, 0, 96.422, 100, 82.521);
    e->profile[13310] = multichannel_ink{};
    e->match_black_point();
    const multichannel_ink &r = e->profile[13310];
    EXPECT_EQ(r.flags[0], 1);
    EXPECT_EQ(e->black_point_search, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(r.colour[i], want[i], 8) << i;
    EXPECT_GT(r.ink[CMM_INK_C] + r.ink[CMM_INK_M] + r.ink[CMM_INK_Y] + r.ink[CMM_INK_K], 0);
    e->free_work_tables();
}

TEST_F(BlackPoint, PatchInkLimit)
{
    auto e = engine();
    const int inks[3][6] = {{255, 255, 255, 255, 0, 0}, {0, 64, 64, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    auto fill = [&]() {
        for (int i = 0; i < 3; i++) {
            multichannel_ink &p = e->patch[i];
            p = multichannel_ink{};
            p.flags[0] = p.flags[1] = 1;
            for (int k = 0; k < 6; k++)
                p.ink[k] = inks[i][k];
            p.colour[0] = 1000 + i;
        }
        e->patch_count = 3;
        e->white_patch = 2;
    };
    // Mode 0 lowers the inks of a patch over the limit in place; the others stay.
    fill();
    e->limit_patches(600, 0);
    const int32_t *k = e->patch[0].ink;
    EXPECT_LE(k[0] + k[1] + k[2] + k[3], 600);
    EXPECT_EQ(e->patch[1].ink[CMM_INK_C], 64);
    // Other modes keep every ink and correct only the colour of the patches over the limit.
    fill();
    multichannel_ink limited = e->patch[0];
    e->limit_total_ink(&limited, 600, 1);
    e->interpolate_patches(&limited, 0, 0);
    e->limit_patches(600, 1);
    EXPECT_EQ(e->patch[0].ink[CMM_INK_K], 255);
    EXPECT_EQ(e->patch[0].ink[CMM_INK_Y], 255);
    EXPECT_EQ(e->patch[0].colour[0], 2 * 1000 - limited.colour[0]);
    EXPECT_EQ(e->patch[1].colour[0], 1001);
    EXPECT_EQ(e->patch[2].colour[0], 1002);
    e->free_work_tables();
}

} // namespace
