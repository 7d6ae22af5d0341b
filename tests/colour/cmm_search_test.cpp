// Tests of the inverse search: nearest records with and without limits, the 5x5x5 refinement
// with its rounded means, and the successive searches over the CMY grid and a stable table.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class Search : public qf_test::engine_test {};

multichannel_ink record(int k, int c, int m, int y, int c2, int m2, int x = 0, int v = 1)
{
    multichannel_ink r{};
    r.flags[0] = (uint8_t)v;
    const int inks[6] = {k, c, m, y, c2, m2};
    for (int i = 0; i < 6; i++)
        r.ink[i] = inks[i];
    r.colour[0] = x;
    return r;
}

TEST_F(Search, NearestRecordWithLimits)
{
    auto e = make_engine();
    e->black_max = 200;
    e->cyan_max = e->magenta_max = e->yellow_max = 240;
    std::vector<multichannel_ink> t = {
        record(0, 100, 100, 100, 0, 0, 10),       // 0: total 300
        record(0, 0, 0, 0, 0, 0, 20),             // 1: no colour inks
        record(210, 0, 0, 0, 0, 0, 10),           // 2: black above its maximum
        record(0, 250, 0, 0, 0, 0, 10),           // 3: cyan above its maximum
        record(0, 50, 50, 50, 0, 0, 10, 0),       // 4: not valid
        record(0, 60, 60, 60, 30, 0, 12),         // 5: total 210
        record(0, 120, 0, 0, 0, 0, 10),           // 6
    };
    multichannel_ink target = record(0, 0, 0, 0, 0, 0, 10);
    struct row {
        int limit, hint, expect;
    } cases[] = {
        {1000, -1, 0},   // distance 0, first of the ties
        {250, -1, 6},    // 0 is over the limit; 6 ties with it at distance 0
        {150, -1, 6},
        {100, -1, 1},
        {1000, 0, 1},    // hint 0: only records without cyan, magenta and yellow
        {1000, 100, 0},  // the hint pulls toward C = M = Y = 100
        {1000, 60, 5},   // 4 + 0 beats record 0's 0 + 3 x 40^2 / 4
        {-1, -1, -1},
    };
    for (const row &c : cases)
        EXPECT_EQ(e->nearest_lab_limited(t.data(), (int)t.size(), &target, c.limit, c.hint), c.expect)
            << c.limit << " " << c.hint;
    // The plain search takes the first of the nearest, valid or not; none in an empty table.
    multichannel_ink at50 = record(0, 0, 0, 0, 0, 0, 11);
    EXPECT_EQ(cmm_class::nearest_lab(t.data(), (int)t.size(), &at50), 0);
    EXPECT_EQ(cmm_class::nearest_lab(t.data(), 0, &at50), -1);
}

TEST_F(Search, RefineCellAndItsMeans)
{
    const int n = 5;
    std::vector<multichannel_ink> src(n * n * n);
    for (int i = 0; i < n * n * n; i++) {
        int c = i / 25, m = i / 5 % 5, y = i % 5;
        src[i] = record(0, c * 10, m * 10, y * 10, 0, 0, c * 100 + m * 10 + y);
        src[i].flags[1] = 1;
    }
    std::vector<multichannel_ink> dst(125);
    // A corner index works on the cell around (1, 1, 1).
    cmm_class::refine_cell(src.data(), n, dst.data(), 0);
    EXPECT_EQ(dst[0].ink[CMM_INK_C], 0);
    EXPECT_EQ(dst[124].ink[CMM_INK_C], 20);
    EXPECT_EQ(dst[124].ink[CMM_INK_Y], 20);
    EXPECT_EQ(dst[25].ink[CMM_INK_C], 5);              // one odd axis: mean of two
    EXPECT_EQ(dst[25 + 5].ink[CMM_INK_M], 5);          // two odd axes
    EXPECT_EQ(dst[25 + 5 + 1].colour[0], (0 + 1 + 10 + 11 + 100 + 101 + 110 + 111 + 4) / 8);
    EXPECT_EQ(dst[25].flags[1], 0);
    EXPECT_EQ(dst[0].flags[1], 1);                     // a copied point stays as it was
    // The last index works on the cell around (n - 2, n - 2, n - 2).
    cmm_class::refine_cell(src.data(), n, dst.data(), n * n * n - 1);
    EXPECT_EQ(dst[0].ink[CMM_INK_C], 20);
    EXPECT_EQ(dst[124].ink[CMM_INK_C], 40);
    // Means round with an arithmetic shift: -3 and -1 give -2.
    multichannel_ink a = record(0, 0, 0, 0, 0, 0, -3), b = record(0, 0, 0, 0, 0, 0, -1), out;
    cmm_class::mean_of_two(&out, &a, &b);
    EXPECT_EQ(out.colour[0], -2);
    a.colour[0] = -4;
    cmm_class::mean_of_two(&out, &a, &b);
    EXPECT_EQ(out.colour[0], -2);  // (-5 + 1) >> 1
    EXPECT_EQ(out.flags[0], 1);
    // One invalid record makes the mean invalid.
    const multichannel_ink *four[4] = {&a, &b, &a, &src[4]};
    src[4].flags[0] = 0;
    cmm_class::mean_of_four(&out, four);
    EXPECT_EQ(out.flags[0], 0);
}

// Colours that fall linearly with the three coordinates.
void linear_colour(multichannel_ink &r, int c, int m, int y)
{
    r.colour[0] = 2600 - (8 * c + 2 * m + y) / 10;
    r.colour[1] = 2600 - (c + 8 * m + 2 * y) / 10;
    r.colour[2] = 2600 - (2 * c + m + 8 * y) / 10;
}

TEST_F(Search, CmyGridSearchFindsTheCoordinates)
{
    auto e = make_engine();
    ASSERT_EQ(e->alloc_work_tables(), 0);
    const int n = e->grid_size;
    for (int i = 0; i < e->grid_points; i++) {
        int c = (i / (n * n) * 2550 + 8) / 16, m = (i / n % n * 2550 + 8) / 16,
            y = (i % n * 2550 + 8) / 16;
        e->cmytable[i] = record(0, c, m, y, 0, 0);
        linear_colour(e->cmytable[i], c, m, y);
    }
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(0, 2550);
    for (int trial = 0; trial < 20; trial++) {
        int c = d(rng), m = d(rng), y = d(rng);
        multichannel_ink t{};
        linear_colour(t, c, m, y);
        multichannel_ink want = t;
        e->search_cmy_grid(&t);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(t.colour[i], want.colour[i], 3);
        EXPECT_NEAR(t.ink[CMM_INK_C], c, 30);
        EXPECT_NEAR(t.ink[CMM_INK_M], m, 30);
        EXPECT_NEAR(t.ink[CMM_INK_Y], y, 30);
    }
    e->free_work_tables();
}

TEST_F(Search, PackedGridGivesTheSameRecords)
{
    // The packed grid of a table build finds the same record as the plain scan, also where
    // colours repeat (the first of equals wins) and whatever record the previous search found.
    auto e = make_engine();
    ASSERT_EQ(e->alloc_work_tables(), 0);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coarse(0, 7), fine(-200, 2800);
    for (int i = 0; i < e->grid_points; i++) {
        e->cmytable[i] = record(0, i % 17, i / 17 % 17, i / 289, 0, 0);
        for (int j = 0; j < 3; j++)
            e->cmytable[i].colour[j] = i % 3 ? coarse(rng) * 400 : fine(rng);
    }
    std::vector<multichannel_ink> plain;
    for (int trial = 0; trial < 300; trial++) {
        multichannel_ink t{};
        for (int j = 0; j < 3; j++)
            t.colour[j] = trial % 2 ? coarse(rng) * 400 + trial % 3 * 200 : fine(rng);
        plain.push_back(t);
        e->search_cmy_grid(&plain.back());
        plain.push_back(t);
    }
    e->pack_cmy_grid("test(grid colours)");
    ASSERT_NE(e->cmy_colours, nullptr);
    for (size_t i = 0; i < plain.size(); i += 2) {
        SCOPED_TRACE(i);
        multichannel_ink t = plain[i + 1];
        e->search_cmy_grid(&t);
        EXPECT_EQ(0, std::memcmp(&t, &plain[i], sizeof(t)));
    }
    e->unpack_cmy_grid();
    e->free_work_tables();
}

TEST_F(Search, CmyGridSearchAgainstBruteForce)
{
    // The synthetic printer's patches through the model path up to the CMY grid, as a
    // generation prepares it (RGB input, intent 1); then for in-gamut targets (the model's
    // colour of random CMY values through the separation) the inks the table takes from the
    // grid search print (by the model) about as close as the best of a dense sample of the
    // same separation and model.
    qf_test::colour_table t(6, 4);
    qf_test::synthetic_printer printer;
    t.set_patches(printer.patch_set(true));
    qf_test::synthetic_printer::patch_table_defaults(t.table);
    colour_settings s{};
    s.intent = 1;
    s.colorspace = 5;
    s.ref_light = 50;
    s.mode = 2;
    auto e = make_engine();
    ASSERT_EQ(e->setup_generation(&t.table, &s), 0);
    ASSERT_EQ(e->alloc_work_tables(), 0);
    e->load_patches(&t.table);
    e->build_lin_table(1);
    ASSERT_EQ(e->build_smoothed_curves(), 0);
    e->build_lin_table(0);
    e->patches_to_logrgb();
    e->patch_ink_limit = (t.table.tac_limit * 256 + 50) / 100;
    e->max_ink = std::min(e->max_ink, e->patch_ink_limit);
    e->fit_models();
    e->init_light_ink_factors(&t.table);
    e->build_cmy_grid(0);
    e->find_printer_black(1);
    e->prepare_cmy_grid();
    // The Lab the model gives the separation of C, M, Y (0..2550).
    auto lab_of = [&](int c, int m, int y, cmsCIELab *lab) {
        multichannel_ink r{};
        e->separate_cmy(c, m, y, 0, &r);
        e->ink_to_lab(&r);
        double l[3];
        e->record_lab(&r, l);
        *lab = {l[0], l[1], l[2]};
        return r;
    };
    const int step = 2550 / 30;
    std::vector<cmsCIELab> dense;
    for (int c = 0; c <= 2550; c += step)
        for (int m = 0; m <= 2550; m += step)
            for (int y = 0; y <= 2550; y += step) {
                cmsCIELab l;
                lab_of(c, m, y, &l);
                dense.push_back(l);
            }
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> ink(100, 2450);
    double worst_margin = -100, mean_margin = 0, mean_found = 0;
    const int trials = 60;
    for (int trial = 0; trial < trials; trial++) {
        cmsCIELab want;
        multichannel_ink target = lab_of(ink(rng), ink(rng), ink(rng), &want);
        multichannel_ink found = target;
        e->to_search_lab(&found);
        e->search_cmy_grid(&found);
        e->from_search_lab(&found);
        // The inks the table takes for it: the found C, M, Y separated again.
        multichannel_ink printed{};
        e->finish_point(found.ink[CMM_INK_C], found.ink[CMM_INK_M], found.ink[CMM_INK_Y], 0, &found,
                        &printed);
        e->ink_to_lab(&printed);
        double l[3];
        e->record_lab(&printed, l);
        cmsCIELab got = {l[0], l[1], l[2]};
        double best = 1e9;
        for (const cmsCIELab &d : dense)
            best = std::min(best, cmsCIE2000DeltaE(&want, const_cast<cmsCIELab *>(&d), 1, 1, 1));
        const double found_d = cmsCIE2000DeltaE(&want, &got, 1, 1, 1);
        mean_found += found_d / trials;
        mean_margin += (found_d - best) / trials;
        worst_margin = std::max(worst_margin, found_d - best);
    }
    std::printf("CMY grid search: mean dE00 %.3f; excess over the dense sample: mean %.3f, "
                "worst %.3f\n",
                mean_found, mean_margin, worst_margin);
    // The refinement interpolates the grid's colours linearly, so where the model bends the
    // found point can be a little off its own colour: on average within 0.5 of the best
    // sample, at worst within 1.5.
    EXPECT_LE(mean_margin, 0.5);
    EXPECT_LE(worst_margin, 1.5);
    e->free_work_tables();
}

TEST_F(Search, StableSearchWithinTheInkLimit)
{
    auto e = make_engine();
    ASSERT_EQ(e->alloc_work_tables(), 0);
    e->black_max = e->cyan_max = e->magenta_max = e->yellow_max = 255;
    multichannel_ink *s0 = e->stable_scratch(0);
    for (int i = 0; i < CMM_STABLE_SIZE; i++) {
        int c = cmm_class::grid_levels[i / 81], m = cmm_class::grid_levels[i / 9 % 9],
            y = cmm_class::grid_levels[i % 9];
        s0[i] = record(0, c, m, y, 0, 0);
        linear_colour(s0[i], c * 10, m * 10, y * 10);
    }
    multichannel_ink t{};
    linear_colour(t, 1000, 500, 2000);
    e->search_stable(&t, 1000, -1);
    EXPECT_NEAR(t.ink[CMM_INK_C], 100, 2);
    EXPECT_NEAR(t.ink[CMM_INK_M], 50, 2);
    EXPECT_NEAR(t.ink[CMM_INK_Y], 200, 2);
    // A limit of 250 keeps the total within it.
    linear_colour(t, 1000, 500, 2000);
    e->search_stable(&t, 250, -1);
    EXPECT_LE(t.ink[CMM_INK_C] + t.ink[CMM_INK_M] + t.ink[CMM_INK_Y], 250);
    // No record within the limits: the nearest colour is taken, and that is logged.
    linear_colour(t, 1000, 500, 2000);
    env_->clear_log();
    e->search_stable(&t, -1, -1);
    EXPECT_NEAR(t.ink[CMM_INK_C], 100, 2);
    EXPECT_NE(env_->log().find("no record within the ink limit -1"), std::string::npos);
    e->free_work_tables();
}

} // namespace
