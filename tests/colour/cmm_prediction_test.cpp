// Tests of the prediction helpers: interpolation between measured patches in six ink
// dimensions, the weighted Lab search scale, table smoothing and the hole filling of the grid.
#include <gtest/gtest.h>

#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::make_engine;

class Prediction : public qf_test::engine_test {
protected:
    std::unique_ptr<cmm_class> engine()
    {
        auto e = make_engine();
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->table = &table_.table;
        e->multi3c_mode = 0;
        e->patch_count = 0;
        return e;
    }
    qf_test::colour_table table_{6, 4};
};

// Inks k c m y c2 m2 and a colour that is linear in them.
void set_patch(multichannel_ink &p, const int *inks, int set = 0)
{
    p = multichannel_ink{};
    p.flags[0] = p.flags[1] = 1;
    for (int i = 0; i < 6; i++)
        p.ink[i] = inks[i];
    p.ink[CMM_INK_LK] = set;
    p.colour[0] = 2000 - 3 * inks[0] - 2 * inks[1] - inks[2];
    p.colour[1] = 1800 - inks[2] - 2 * inks[3] - inks[4];
    p.colour[2] = 1600 - inks[1] - inks[4] - 3 * inks[5];
}

const int lo[6] = {0, 32, 64, 0, 0, 32}, hi[6] = {64, 96, 128, 32, 64, 64};
const int target[6] = {16, 48, 80, 8, 16, 40};

// The 64 corners of the box lo..hi, leaving out the corner skip (-1: none).
int fill_cube(cmm_class *e, int skip = -1)
{
    int n = 0;
    for (int c = 0; c < 64; c++) {
        if (c == skip)
            continue;
        int inks[6];
        for (int d = 0; d < 6; d++)
            inks[d] = c & (1 << d) ? hi[d] : lo[d];
        set_patch(e->patch[n++], inks);
    }
    e->patch_count = n;
    return n;
}

multichannel_ink target_record()
{
    multichannel_ink r{};
    for (int i = 0; i < 6; i++)
        r.ink[i] = target[i];
    return r;
}

TEST_F(Prediction, InterpolationInsideAPatchCubeIsLinear)
{
    auto e = engine();
    fill_cube(e.get());
    multichannel_ink r = target_record(), expect;
    set_patch(expect, target);
    EXPECT_EQ(e->interpolate_patches(&r, 0, 0), 0);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(r.ink[i], target[i]);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(r.colour[i], expect.colour[i], 2) << i;
    e->free_work_tables();
}

TEST_F(Prediction, MissingCornerIsLoggedOrRestartsInPlainForm)
{
    auto e = engine();
    fill_cube(e.get(), 5);
    multichannel_ink r = target_record();
    env_->clear_log();
    EXPECT_EQ(e->interpolate_patches(&r, 0, 0), 1);
    std::string log = env_->log();
    const std::string line = "not all surrounding patches found: k=16 c=48 m=80 y=8 c2=16 m2=40 mode=0";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("not all surrounding", log.find(line) + 1), std::string::npos);
    // In the three-colour grid mode the opponent form restarts in plain coordinates.
    e->multi3c_mode = 1;
    r = target_record();
    env_->clear_log();
    EXPECT_EQ(e->interpolate_patches(&r, 0, 0), 1);
    EXPECT_NE(env_->log().find("mode=256"), std::string::npos) << env_->log();
    e->free_work_tables();
}

TEST_F(Prediction, PatchOnTheTargetTiesAndSets)
{
    auto e = engine();
    int inks[6];
    for (int i = 0; i < 6; i++)
        inks[i] = target[i];
    set_patch(e->patch[0], inks, 1);
    e->patch[0].colour[0] = 111;
    set_patch(e->patch[1], inks, 0);
    e->patch[1].colour[0] = 222;
    e->patch_count = 2;
    struct row {
        int mode, colour;
    } cases[] = {{0, 111}, {2, 222}, {4, 111}};  // ties: the first found wins
    for (const row &c : cases) {
        multichannel_ink r = target_record();
        EXPECT_EQ(e->interpolate_patches(&r, 0, c.mode), 0) << c.mode;
        EXPECT_EQ(r.colour[0], c.colour) << c.mode;
    }
    // In the opponent form the record keeps its plain inks and takes only the colour.
    e->multi3c_mode = 1;
    multichannel_ink r = target_record();
    EXPECT_EQ(e->interpolate_patches(&r, 0, 2), 0);
    EXPECT_EQ(r.colour[0], 222);
    EXPECT_EQ(r.ink[CMM_INK_C], target[1]);
    // Without any patch the record stays as it was.
    e->multi3c_mode = 0;
    e->patch_count = 0;
    r = target_record();
    r.colour[0] = 77;
    EXPECT_EQ(e->interpolate_patches(&r, 0, 0), 1);
    EXPECT_EQ(r.colour[0], 77);
    EXPECT_EQ(r.ink[CMM_INK_K], target[0]);
    e->free_work_tables();
}

TEST_F(Prediction, OpponentCoordinates)
{
    int o[3];
    cmm_class::cmy_to_opponent(30, 60, 90, o);
    EXPECT_EQ(o[0], 60);
    EXPECT_EQ(o[1], -30);
    EXPECT_EQ(o[2], -30);
}

TEST_F(Prediction, SearchScale)
{
    auto e = engine();
    e->lab_search = 1;
    e->lightness_weight = 20;
    double xyz[3];
    e->lab_to_xyz(xyz, 50, 10, -20);
    int16_t rgb[3];
    e->xyz_to_logrgb10(rgb, xyz[0], xyz[1], xyz[2]);
    multichannel_ink r{};
    for (int i = 0; i < 3; i++)
        r.colour[i] = rgb[i];
    e->to_search_lab(&r);
    EXPECT_NEAR(r.colour[0], 1000, 3);
    EXPECT_NEAR(r.colour[1], 100, 3);
    EXPECT_NEAR(r.colour[2], -200, 3);
    e->from_search_lab(&r);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(r.colour[i], rgb[i], 2);
    // Without the Lab search nothing changes.
    e->lab_search = 0;
    multichannel_ink s = r;
    e->to_search_lab(&s);
    EXPECT_EQ(s.colour[0], r.colour[0]);
    e->free_work_tables();
}

TEST_F(Prediction, SmoothProfileWindows)
{
    auto e = engine();
    table_.table.paper_densities = 0;
    const int a = 17;
    std::vector<multichannel_ink> t(a * a * a);
    for (int i = 0; i < a * a * a; i++) {
        t[i] = multichannel_ink{};
        int x = i % a;  // the fastest axis
        t[i].ink[CMM_INK_C] = x * x;
        t[i].colour[1] = -x * x;
        t[i].extra[2] = 10 * x;
    }
    std::vector<multichannel_ink> before = t;
    ASSERT_EQ(e->smooth_profile(t.data(), a, 3, 2), 0);
    auto at = [&](int x, int y, int z) -> multichannel_ink & { return t[(z * a + y) * a + x]; };
    // Corners keep their values; inside, radius 2 averages five points: x^2 + 2.
    EXPECT_EQ(at(0, 0, 0).ink[CMM_INK_C], 0);
    EXPECT_EQ(at(16, 16, 16).ink[CMM_INK_C], 256);
    EXPECT_EQ(at(7, 5, 9).ink[CMM_INK_C], 49 + 2);
    EXPECT_EQ(at(7, 5, 9).colour[1], -(49 + 2));
    EXPECT_EQ(at(7, 0, 9).extra[2], 70);
    EXPECT_EQ(at(14, 8, 8).ink[CMM_INK_C], 196 + 2);
    // At x = 1 the window shrinks to 0..2: (0 + 1 + 4) / 3 truncated.
    EXPECT_EQ(at(1, 8, 8).ink[CMM_INK_C], 1);
    EXPECT_EQ(at(15, 8, 8).ink[CMM_INK_C], (196 + 225 + 256) / 3);
    for (const multichannel_ink &r : t)
        ASSERT_EQ(r.flags[0], 1);
    // Four dimensions, radius 1.
    const int b = 11;
    std::vector<multichannel_ink> q(b * b * b * b, multichannel_ink{});
    for (int i = 0; i < b * b * b * b; i++)
        q[i].ink[CMM_INK_K] = (i / (b * b * b)) * (i / (b * b * b));
    ASSERT_EQ(e->smooth_profile(q.data(), b, 4, 1), 0);
    EXPECT_EQ(q[5 * b * b * b + 3].ink[CMM_INK_K], (16 + 25 + 36) / 3);
    EXPECT_EQ(q[10 * b * b * b].ink[CMM_INK_K], 100);
    // Two dimensions are refused; paper density tables are left as they are.
    EXPECT_EQ(e->smooth_profile(before.data(), a, 2, 2), -999);
    table_.table.paper_densities = 1;
    EXPECT_EQ(e->smooth_profile(before.data(), a, 3, 2), 0);
    EXPECT_EQ(before[7].ink[CMM_INK_C], 49);
    e->free_work_tables();
}

TEST_F(Prediction, FillGridHolesGivesColourButNoInks)
{
    auto e = engine();
    e->grid_size = 33;
    e->grid_points = 35937;
    e->free_work_tables();
    ASSERT_EQ(e->alloc_work_tables(), 0);
    const int n = 33;
    multichannel_ink *g = e->cmytable;
    auto at = [&](int c, int m, int y) -> multichannel_ink & { return g[(c * n + m) * n + y]; };
    at(0, 0, 0).flags[0] = 1;
    at(0, 0, 0).colour[0] = 100;
    at(0, 0, 2).flags[0] = 1;
    at(0, 0, 2).colour[0] = 300;
    at(0, 0, 2).extra[1] = 40;
    at(0, 0, 1).ink[CMM_INK_C] = 5;
    e->fill_grid_holes(g);
    EXPECT_EQ(at(0, 0, 1).colour[0], 200);
    EXPECT_EQ(at(0, 0, 1).extra[1], 20);
    EXPECT_EQ(at(0, 0, 1).flags[0], 1);
    EXPECT_EQ(at(0, 0, 1).ink[CMM_INK_C], 5);
    // A neighbour of one valid record only takes it; far records stay empty and invalid.
    EXPECT_EQ(at(1, 1, 3).colour[0], 300);
    EXPECT_EQ(at(20, 20, 20).colour[0], 0);
    EXPECT_EQ(at(20, 20, 20).flags[0], 0);
    e->free_work_tables();
}

} // namespace
