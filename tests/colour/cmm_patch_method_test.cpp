// Tests of the patch method: line fills and extrapolation, the averaging of estimates, the
// spline grids of placed patches, the blend and assembly of stable tables, and the passes.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class PatchMethod : public qf_test::engine_test {
protected:
    std::unique_ptr<cmm_class> engine()
    {
        auto e = make_engine();
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->table = &table_.table;
        e->ipol_weights_complete = 0;
        e->patch_count = 0;
        return e;
    }
    qf_test::colour_table table_{6, 4};
};

std::vector<multichannel_ink> line_of(std::initializer_list<std::pair<int, int>> known)
{
    std::vector<multichannel_ink> line(9, multichannel_ink{});
    for (auto &k : known) {
        line[k.first].flags[0] = 1;
        line[k.first].colour[0] = k.second;
    }
    return line;
}

TEST_F(PatchMethod, LineFillsAndExtrapolation)
{
    auto e = engine();
    // Mode 0 fills the gap linearly by index.
    auto a = line_of({{0, 100}, {4, 500}});
    EXPECT_EQ(e->fill_lines(a.data(), 1, CMM_SLOT_C, 0), 1);
    cmm_class::finish_points(a.data(), 9);
    for (int i = 0; i <= 4; i++)
        EXPECT_EQ(a[i].colour[0], 100 * (i + 1)) << i;
    EXPECT_EQ(a[5].flags[0], 0);
    // Mode 1 extrapolates the end point from the last two known points.
    auto b = line_of({{2, 200}, {5, 500}});
    EXPECT_EQ(e->fill_lines(b.data(), 1, CMM_SLOT_C, 1), 1);
    cmm_class::finish_points(b.data(), 9);
    EXPECT_EQ(b[8].colour[0], 800);
    EXPECT_EQ(b[8].flags[0], 1);
    EXPECT_EQ(b[3].flags[0], 0);  // gaps are left to mode 0
    // A single known point is neither interpolated nor extrapolated; a last point at 8 is
    // not extrapolated.
    auto c = line_of({{3, 300}});
    EXPECT_EQ(e->fill_lines(c.data(), 1, CMM_SLOT_C, 1), 0);
    EXPECT_EQ(e->fill_lines(c.data(), 1, CMM_SLOT_C, 0), 0);
    auto d = line_of({{6, 600}, {8, 800}});
    e->fill_lines(d.data(), 1, CMM_SLOT_C, 1);
    EXPECT_EQ(d[8].colour[0], 800);
    EXPECT_EQ(d[8].work, 0);
    // A point filled from two lines averages both estimates.
    multichannel_ink p{};
    p.colour[0] = 300 + 500;
    p.work = 2;
    cmm_class::finish_points(&p, 1);
    EXPECT_EQ(p.colour[0], 400);
    EXPECT_EQ(p.work, 1);
    EXPECT_EQ(p.flags[0], 1);
    // An inconsistent line is reported as fatal and the fill goes on.
    auto f = line_of({{0, 100}, {4, 500}});
    env_->clear_log();
    e->fill_line(f.data(), 1, 0, 3, -1, CMM_SLOT_C, 0);
    EXPECT_NE(env_->log().find("da ist was faul (valid = 0)!"), std::string::npos);
    e->free_work_tables();
}

// A colour that is linear in the grid indexes of cyan, magenta, yellow and black.
int linear(int ic, int im, int iy, int ik, int component)
{
    const int w[3][4] = {{20, 5, 3, 25}, {4, 22, 6, 25}, {2, 6, 21, 25}};
    return 2400 - w[component][0] * ic - w[component][1] * im - w[component][2] * iy -
           w[component][3] * ik;
}

TEST_F(PatchMethod, SplineGridFromTheCornersIsLinear)
{
    auto e = engine();
    int n = 0;
    for (int corner = 0; corner < 16; corner++) {
        int idx[4];
        for (int a = 0; a < 4; a++)
            idx[a] = corner & (1 << a) ? 8 : 0;
        multichannel_ink &p = e->patch[n++];
        p = multichannel_ink{};
        p.flags[0] = p.flags[1] = 1;
        p.ink[CMM_INK_C] = cmm_class::grid_levels[idx[0]];
        p.ink[CMM_INK_M] = cmm_class::grid_levels[idx[1]];
        p.ink[CMM_INK_Y] = cmm_class::grid_levels[idx[2]];
        p.ink[CMM_INK_K] = cmm_class::grid_levels[idx[3]];
        for (int k = 0; k < 3; k++)
            p.colour[k] = linear(idx[0], idx[1], idx[2], idx[3], k);
    }
    // An inner patch on the levels is placed; one with an ink of 16 is not.
    multichannel_ink &inner = e->patch[n++];
    inner = multichannel_ink{};
    inner.ink[CMM_INK_C] = inner.ink[CMM_INK_M] = inner.ink[CMM_INK_Y] = 64;
    for (int k = 1; k < 3; k++)
        inner.colour[k] = linear(2, 2, 2, 0, k);
    inner.colour[0] = 1234;
    multichannel_ink &off = e->patch[n++];
    off = multichannel_ink{};
    off.ink[CMM_INK_C] = 16;
    off.colour[0] = 1;
    e->patch_count = n;
    ASSERT_EQ(e->spline_tables(0), 0);
    EXPECT_EQ(g_support->live_blocks(), 7);  // the spline grid is freed
    const multichannel_ink &placed = e->stable_black(0)[81 * 2 + 9 * 2 + 2];
    EXPECT_EQ(placed.colour[0], 1234);
    EXPECT_EQ(placed.flags[1], 1);
    // Far from the inner patch the fill is linear between the corners.
    const int points[][4] = {{8, 8, 8, 8}, {4, 0, 0, 0}, {8, 3, 0, 6}, {1, 7, 8, 2}, {0, 0, 5, 8}};
    for (const auto &q : points) {
        const multichannel_ink &r = e->stable_black(q[3])[81 * q[0] + 9 * q[1] + q[2]];
        SCOPED_TRACE(testing::Message() << q[0] << q[1] << q[2] << q[3]);
        EXPECT_EQ(r.flags[0], 1);
        EXPECT_EQ(r.ink[CMM_INK_C], cmm_class::grid_levels[q[0]]);
        EXPECT_EQ(r.ink[CMM_INK_K], cmm_class::grid_levels[q[3]]);
        for (int k = 1; k < 3; k++)
            EXPECT_NEAR(r.colour[k], linear(q[0], q[1], q[2], q[3], k), 2);
    }
    e->free_work_tables();
}

TEST_F(PatchMethod, BlendStable)
{
    std::vector<multichannel_ink> p(CMM_STABLE_SIZE), q(CMM_STABLE_SIZE), d(CMM_STABLE_SIZE);
    for (int i = 0; i < CMM_STABLE_SIZE; i++) {
        p[i] = q[i] = multichannel_ink{};
        p[i].flags[0] = q[i].flags[0] = 1;
        p[i].flags[1] = 1;
        p[i].ink[CMM_INK_C] = 100;
        q[i].ink[CMM_INK_C] = 201;
        p[i].colour[0] = -10;
        q[i].colour[0] = 11;
    }
    q[7].flags[0] = 0;
    // b = 0 (a value on a grid level): the second table is taken as it is.
    cmm_class::blend_stable(p.data(), q.data(), 0, 0, d.data());
    EXPECT_EQ(d[0].ink[CMM_INK_C], 201);
    EXPECT_EQ(d[7].flags[0], 0);
    // Half way: (p (65536 - w) + q w + 32768) >> 16 with w = 32768.
    cmm_class::blend_stable(p.data(), q.data(), 16, 32, d.data());
    EXPECT_EQ(d[0].ink[CMM_INK_C], 151);
    EXPECT_EQ(d[0].colour[0], 1);
    EXPECT_EQ(d[0].flags[1], 0);
    EXPECT_EQ(d[7].flags[0], 0);
    // A quarter, into the first table.
    cmm_class::blend_stable(p.data(), q.data(), 8, 32);
    EXPECT_EQ(p[0].ink[CMM_INK_C], (100 * 49152 + 201 * 16384 + 32768) >> 16);
}

// Stable tables whose colour names their source: black level, light levels and record.
void label_tables(cmm_class *e)
{
    for (int l = 0; l < 9; l++)
        for (int s = 0; s < CMM_STABLE_SIZE; s++) {
            multichannel_ink &r = e->stable_black(l)[s];
            r = multichannel_ink{};
            r.flags[0] = 1;
            r.colour[0] = 1000 * l + s;
        }
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 9; j++)
            for (int s = 0; s < CMM_STABLE_SIZE; s++) {
                multichannel_ink &r = e->stable_light(i, j)[s];
                r = multichannel_ink{};
                r.flags[0] = 1;
                r.colour[0] = 100000 + 10000 * i + 1000 * j + s;
            }
}

int light(int i, int j, int s)
{
    return 100000 + 10000 * i + 1000 * j + s;
}

TEST_F(PatchMethod, SelectStableCases)
{
    auto e = engine();
    label_tables(e.get());
    const multichannel_ink *t = e->stable_scratch(0);
    // Black 64 (level 2), cyan, magenta, yellow free.
    e->select_stable(64, -1, -1, 0, 0);
    for (int s : {0, 100, 728})
        EXPECT_EQ(t[s].colour[0], 2000 + s);
    // Light inks free at cyan 32 and magenta 96 (levels 1 and 3).
    e->select_stable(0, 32, 96, -1, -1);
    for (int s : {0, 95, 728})
        EXPECT_EQ(t[s].colour[0], light(s / 81, s / 9 % 9, 81 + 27 + s % 9)) << s;
    // Light cyan, magenta and yellow free; cyan 0, light magenta 128 (level 4).
    e->select_stable(0, 0, -1, -1, 128);
    for (int s : {0, 95, 728})
        EXPECT_EQ(t[s].colour[0], light(s / 81, 4, 9 * (s / 9 % 9) + s % 9)) << s;
    // Cyan, light magenta and yellow free; magenta 64 (level 2), light cyan 160 (level 5).
    e->select_stable(0, -1, 64, 160, -1);
    for (int s : {0, 95, 728})
        EXPECT_EQ(t[s].colour[0], light(5, s / 9 % 9, 81 * (s / 81) + 18 + s % 9)) << s;
    // Fixed light levels 32 and 64 with cyan held at 0.
    e->select_stable(0, 0, -1, 32, 64);
    for (int s : {0, 95, 728})
        EXPECT_EQ(t[s].colour[0], light(1, 2, s % 81)) << s;
    // Between levels the tables are blended: black 16 is half of levels 0 and 1.
    e->select_stable(16, -1, -1, 0, 0);
    EXPECT_EQ(t[10].colour[0], (10 * 32768 + 1010 * 32768 + 32768) >> 16);
    e->free_work_tables();
}

// Stable tables over C, M, Y at every black level from an additive model.
void model_tables(cmm_class *e)
{
    for (int l = 0; l < 9; l++)
        for (int s = 0; s < CMM_STABLE_SIZE; s++) {
            multichannel_ink &r = e->stable_black(l)[s];
            r = multichannel_ink{};
            r.flags[0] = 1;
            int c = cmm_class::grid_levels[s / 81], m = cmm_class::grid_levels[s / 9 % 9],
                y = cmm_class::grid_levels[s % 9], k = cmm_class::grid_levels[l];
            r.ink[CMM_INK_K] = k;
            r.ink[CMM_INK_C] = c;
            r.ink[CMM_INK_M] = m;
            r.ink[CMM_INK_Y] = y;
            r.colour[0] = 2600 - 7 * c - 2 * m - y - 6 * k;
            r.colour[1] = 2600 - c - 7 * m - 2 * y - 6 * k;
            r.colour[2] = 2600 - 2 * c - m - 7 * y - 6 * k;
        }
}

TEST_F(PatchMethod, RgbPassesWithoutLightInks)
{
    auto e = engine();
    model_tables(e.get());
    e->no_patches = 0;
    e->intent = 1;
    e->neutral_output = 0;
    e->chroma_factor = 1;
    e->grey_a = e->grey_b = 0;
    e->shadow_adjust = 100;
    e->lightness_exponent = 1;
    e->setup_mapping(0, 0, 0, 96.422, 100, 82.521);
    for (int j = 0; j < CMM_CURVE_SIZE; j++)
        e->lin_inverse[CMM_SLOT_K][j] = (int16_t)j;
    e->use_light_inks = 0;
    e->ucr_up = 128;
    e->ucr_add = 0;
    e->black_max = e->cyan_max = e->magenta_max = e->yellow_max = 255;
    // 200 (78 %): the black tables above level 6 hold no record within it.
    e->max_ink = 200;
    e->patch_rgb_pass1();
    // Light colours get no black and the flags that stand for "no light ink".
    const multichannel_ink &white = e->profile[4912];
    EXPECT_EQ(white.ink[CMM_INK_K], 0);
    EXPECT_EQ(white.ink[CMM_INK_C], 255);
    EXPECT_EQ(white.ink[CMM_INK_M], 255);
    const multichannel_ink &black = e->profile[0];
    EXPECT_EQ(black.ink[CMM_INK_K], e->black_start_rgb(0, 0, 0));
    EXPECT_GT(black.ink[CMM_INK_K], 0);
    env_->clear_log();
    e->profile_pass3_rgb();
    for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++) {
        const multichannel_ink &r = e->profile[i];
        for (int k = 0; k < 6; k++) {
            ASSERT_GE(r.ink[k], 0);
            ASSERT_LE(r.ink[k], 2550);
            ASSERT_EQ(r.ink[k] % 10, 0);
        }
    }
    // Light colours find inks within the limit.
    const multichannel_ink &w = e->profile[4912];
    EXPECT_LE(w.ink[0] + w.ink[1] + w.ink[2] + w.ink[3], 2000);
    // Full black with no black addition keeps only the black ink; it is over the limit and
    // that is logged, not changed.
    EXPECT_EQ(e->profile[0].ink[CMM_INK_C], 0);
    EXPECT_EQ(e->profile[0].ink[CMM_INK_K], 2550);
    EXPECT_NE(env_->log().find("cmm::profile_pass3: max ink exceeded at r=0 g=0 b=0 ink="),
              std::string::npos);
    e->free_work_tables();
}

} // namespace

namespace {

// The patch method on the synthetic printer: its patches placed and filled into the stable
// tables, searched for in-gamut colours at black 0; the printer prints the inks found.
TEST_F(PatchMethod, SyntheticPrinterColoursAreReached)
{
    qf_test::synthetic_printer printer;
    table_.set_patches(printer.patch_set(false));
    auto e = engine();
    e->daylight = 5000;
    cmm_class::daylight_white(e->daylight_white_xyz, 5000);
    e->measurement_condition = 2;
    e->multi3c_mode = 0;
    e->multichannel_mode = 0;
    e->intent = 1;
    e->load_patches(&table_.table);
    e->patches_to_logrgb();
    ASSERT_EQ(e->spline_tables(0), 0);
    e->black_max = e->cyan_max = e->magenta_max = e->yellow_max = 255;
    e->select_stable(0, -1, -1, 0, 0);
    const double *w = e->daylight_white_xyz;
    auto lab_of = [&](const double *amounts, double *lab) {
        double xyz[3];
        printer.measure(amounts, 5000, xyz);
        e->xyz_to_lab(lab, xyz[0] * 96.422 / w[0], xyz[1] * 100 / w[1], xyz[2] * 82.521 / w[2]);
    };
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> ink(0, 230);
    double sum = 0, worst = 0;
    const int n = 200;
    for (int i = 0; i < n; i++) {
        double amounts[qf_test::SP_INKS] = {0}, lab[3], found_lab[3];
        amounts[qf_test::SP_C] = ink(rng) / 255.0;
        amounts[qf_test::SP_M] = ink(rng) / 255.0;
        amounts[qf_test::SP_Y] = ink(rng) / 255.0;
        lab_of(amounts, lab);
        double xyz[3];
        e->lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
        int16_t rgb[3];
        e->xyz_to_logrgb10(rgb, xyz[0], xyz[1], xyz[2]);
        multichannel_ink t{};
        for (int k = 0; k < 3; k++)
            t.colour[k] = rgb[k];
        e->search_stable(&t, 765, -1);
        double got[qf_test::SP_INKS] = {0};
        got[qf_test::SP_C] = t.ink[CMM_INK_C] / 255.0;
        got[qf_test::SP_M] = t.ink[CMM_INK_M] / 255.0;
        got[qf_test::SP_Y] = t.ink[CMM_INK_Y] / 255.0;
        lab_of(got, found_lab);
        cmsCIELab a = {lab[0], lab[1], lab[2]}, b = {found_lab[0], found_lab[1], found_lab[2]};
        double d = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
        sum += d;
        worst = d > worst ? d : worst;
    }
    std::printf("patch method on the synthetic printer: mean dE00 %.3f, max %.3f, n=%d\n",
                sum / n, worst, n);
    EXPECT_LE(sum / n, 1.0);
    e->free_work_tables();
}

} // namespace
