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
    const int inks[4][6] = {{255, 255, 255, 255, 0, 0},
                            {0, 64, 64, 0, 0, 0},
                            {0, 0, 0, 0, 0, 0},
                            {0, 255, 255, 255, 0, 0}};
    auto fill = [&]() {
        for (int i = 0; i < 4; i++) {
            multichannel_ink &p = e->patch[i];
            p = multichannel_ink{};
            p.flags[0] = p.flags[1] = 1;
            for (int k = 0; k < 6; k++)
                p.ink[k] = inks[i][k];
            p.colour[0] = 1000 + 100 * i;
        }
        e->patch_count = 4;
        e->white_patch = 2;
    };
    // Mode 0 lowers the inks of a patch over the limit in place; the others stay.
    fill();
    e->limit_patches(600, 0);
    const int32_t *k = e->patch[0].ink;
    EXPECT_LE(k[0] + k[1] + k[2] + k[3], 600);
    EXPECT_EQ(e->patch[1].ink[CMM_INK_C], 64);
    EXPECT_LE(e->patch[3].ink[CMM_INK_C] + e->patch[3].ink[CMM_INK_M] +
                  e->patch[3].ink[CMM_INK_Y], 600);
    // Other modes (1 scales the inks, 2 lowers them in steps) keep every ink and correct only
    // the colour of the patches over the limit: twice the colour minus the colour interpolated
    // at the lowered inks. The patches carry a colour linear in the inks, and the cells around
    // the lowered inks of both modes are measured; the full patch comes last, so its note
    // shows that the colours of the cells (some over the limit themselves) are read before
    // any of them changes.
    auto linear = [](const int *ink, int *colour) {
        colour[0] = 3000 - 3 * ink[0] - 2 * ink[1] - ink[2];
        colour[1] = 2800 - ink[2] - 2 * ink[3] - ink[4];
        colour[2] = 2600 - ink[1] - ink[4] - 3 * ink[5];
    };
    const int full[6] = {255, 255, 255, 255, 0, 0};
    const int lowered[2][6] = {{150, 150, 150, 150, 0, 0},  // mode 1: x 600 / 1020
                               {255, 96, 128, 96, 0, 0}};   // mode 2: steps of 32
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        multichannel_ink check{};
        for (int d = 0; d < 6; d++)
            check.ink[d] = full[d];
        e->limit_total_ink(&check, 600, mode);
        for (int d = 0; d < 6; d++)
            ASSERT_EQ(check.ink[d], lowered[mode - 1][d]) << d;
        int n = 0;
        for (const auto &l : lowered)
            for (int corner = 0; corner < 64; corner++) {
                multichannel_ink &p = e->patch[n++];
                p = multichannel_ink{};
                p.flags[0] = p.flags[1] = 1;
                for (int d = 0; d < 6; d++) {
                    int base = l[d] == 255 ? 224 : l[d] / 32 * 32;
                    p.ink[d] = corner & (1 << d) ? (base == 224 ? 255 : base + 32) : base;
                }
                linear(p.ink, p.colour);
            }
        multichannel_ink &last = e->patch[n++];
        last = multichannel_ink{};
        last.flags[0] = last.flags[1] = 1;
        for (int d = 0; d < 6; d++)
            last.ink[d] = full[d];
        linear(last.ink, last.colour);
        e->patch_count = n;
        e->white_patch = -1;
        int want[3], at[3];
        linear(last.ink, want);
        linear(lowered[mode - 1], at);
        e->limit_patches(600, mode);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(last.colour[k], 2 * want[k] - at[k], 2) << k;
        for (int d = 0; d < 6; d++)
            EXPECT_EQ(last.ink[d], full[d]);
        // A cell patch within the limit keeps its colour.
        int c0[3];
        linear(e->patch[0].ink, c0);
        EXPECT_EQ(e->patch[0].colour[0], c0[0]);
    }
    e->free_work_tables();
}

} // namespace
