// Tests of the engine operations outside a generation: the completion of a 9x9x9 patch table,
// the best match and the upkeep of the patch list from samples, the CMY search by shrinking
// cubes, stable tables by level search, the minimum-colour helpers, the black-ramp measure,
// the linearisation file reader and the patch dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "driverdata/linearization_record.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class PatchTools : public qf_test::engine_test {
protected:
    std::unique_ptr<cmm_class> engine()
    {
        auto e = make_engine();
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->table = &t_.table;
        e->daylight = 5000;
        e->measurement_condition = 2;
        for (int i = 0; i < 3; i++)
            e->daylight_white_xyz[i] = 200;
        return e;
    }
    qf_test::colour_table t_{6, 4};
};

const int levels[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// A colour linear in the position of a 9x9x9 entry.
void linear(int c, int m, int y, int32_t *colour)
{
    colour[0] = 2000 - 90 * c - 20 * m - 5 * y;
    colour[1] = 2000 - 10 * c - 100 * m - 30 * y;
    colour[2] = 2000 - 5 * c - 15 * m - 110 * y;
}

TEST_F(PatchTools, MissingPatchesCompleteTheTable)
{
    // Measured: the 5x5x5 lattice of every second level, without its corner (8, 8, 8). The
    // cells with eight corners get the trilinear (here: the exact linear) colour; the entries
    // of the corner cell take the mean of measured neighbours; the corner itself, with no
    // measured neighbour, stays missing.
    auto e = engine();
    multichannel_ink *t = e->stable_scratch(0);
    for (int c = 0; c < 9; c++)
        for (int m = 0; m < 9; m++)
            for (int y = 0; y < 9; y++) {
                multichannel_ink &r = t[(c * 9 + m) * 9 + y];
                r = multichannel_ink{};
                linear(c, m, y, r.colour);
                r.flags[0] = c % 2 == 0 && m % 2 == 0 && y % 2 == 0 && !(c == 8 && m == 8 && y == 8);
            }
    EXPECT_EQ(e->missing_patches(t), 729 - 124 - 1);
    auto at = [&](int c, int m, int y) -> const multichannel_ink & {
        return t[(c * 9 + m) * 9 + y];
    };
    const int exact[][3] = {{1, 1, 1}, {3, 0, 5}, {7, 7, 5}, {0, 8, 7}};
    for (const auto &p : exact) {
        int32_t want[3];
        linear(p[0], p[1], p[2], want);
        const multichannel_ink &r = at(p[0], p[1], p[2]);
        EXPECT_EQ(r.flags[0], 1);
        EXPECT_EQ(r.ink[CMM_INK_C], levels[p[0]]);
        EXPECT_EQ(r.ink[CMM_INK_Y], levels[p[2]]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(r.colour[i], want[i], 1) << p[0] << p[1] << p[2];
    }
    // (7, 7, 7): the mean of the 19 entries around it with a coordinate 6 (measured or
    // completed from the neighbouring cells): the linear colour at 129 / 19 on each axis.
    const multichannel_ink &mid = at(7, 7, 7);
    EXPECT_EQ(mid.flags[0], 1);
    EXPECT_NEAR(mid.colour[0], 2000 - 115 * 129 / 19.0, 1);
    EXPECT_NEAR(mid.colour[2], 2000 - 130 * 129 / 19.0, 1);
    EXPECT_NE(at(8, 8, 8).flags[0], 1);
    e->free_work_tables();
}

TEST_F(PatchTools, PatchListFromSamplesAndBestMatch)
{
    auto e = engine();
    qf_test::synthetic_printer printer;
    const int inks[4][6] = {
        {0, 0, 0, 0, 0, 0}, {255, 0, 0, 0, 0, 0}, {0, 255, 0, 0, 0, 0}, {0, 128, 128, 0, 0, 0}};
    std::vector<patch_record> samples;
    for (const auto &i : inks)
        samples.push_back(printer.patch(i));
    // Build, then extend with one new sample and two known ones.
    EXPECT_EQ(e->patch_table_build(samples.data(), 3), 3);
    EXPECT_EQ(e->patch_count, 3);
    EXPECT_EQ(e->patch_table_extend(samples.data() + 1, 3), 1);
    ASSERT_EQ(e->patch_count, 4);
    EXPECT_EQ(e->patch[3].ink[CMM_INK_M], 128);
    // The colour is the sample's at the engine's daylight (5000 K: the first triple, tenths).
    EXPECT_EQ(e->patch[1].colour[1], samples[1].values[1]);
    EXPECT_LT(e->patch[1].colour[1], e->patch[0].colour[1]);
    // Replace takes the new measurement of the same inks; remove closes the gap.
    patch_record again = samples[2];
    again.values[0] = 777;
    EXPECT_EQ(e->patch_table_replace(&again), 2);
    EXPECT_EQ(e->patch[2].colour[0], 777);
    const int absent[7] = {1, 2, 3, 4, 5, 6, 0};
    EXPECT_EQ(e->patch_table_remove(absent), -1);
    const int black[7] = {255, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(e->patch_table_remove(black), 0);
    ASSERT_EQ(e->patch_count, 3);
    EXPECT_EQ(e->patch[1].ink[CMM_INK_C], 255);
    // Best match: the nearest colour within the ink limit (and the channel maxima).
    e->black_max = e->cyan_max = e->magenta_max = e->yellow_max = 255;
    multichannel_ink target{}, found{};
    for (int i = 0; i < 3; i++)
        target.colour[i] = e->patch[2].colour[i] + 3;
    EXPECT_EQ(e->best_match_new(&target, &found, 765), 2);
    EXPECT_EQ(found.ink[CMM_INK_M], 128);
    EXPECT_EQ(e->best_match_new(&target, &found, 200), 0);  // 255 and 128 + 128 over 200
    e->free_work_tables();
}

TEST_F(PatchTools, CubeSearchInvertsALinearModel)
{
    auto e = engine();
    e->no_patches = 0;
    e->multi3c_mode = e->multichannel_mode = 0;
    e->use_light_inks = 0;
    e->black_point_search = 0;
    for (int s = 0; s < CMM_CURVE_SLOTS; s++)
        for (int j = 0; j < CMM_CURVE_SIZE; j++)
            e->smooth_inverse[s][j] = e->smooth_table[s][j] = (int16_t)j;
    // Colour = 1000 (a0 + a1 c + a2 m + a3 y) per component, inks as fractions of 2550.
    const double coef[3][5] = {
        {2.0, -1.0, -0.3, -0.1, 0}, {2.0, -0.2, -1.0, -0.3, 0}, {2.0, -0.1, -0.2, -1.0, 0}};
    cmm_poly_model &m = e->model[CMM_MODEL_KCMY];
    for (int i = 0; i < 3; i++) {
        g_support->matrix_free(m.coef[i]);
        m.coef[i] = g_support->matrix_alloc(1, 5);
        for (int t = 0; t < 5; t++)
            m.coef[i]->elements[t] = coef[i][t];
    }
    m.terms = 5;
    const int cases[][3] = {{0, 0, 0}, {2550, 2550, 2550}, {1000, 300, 2000}, {77, 1911, 1234}};
    for (const auto &c : cases) {
        multichannel_ink r{};
        r.ink[CMM_INK_C] = c[0];
        r.ink[CMM_INK_M] = c[1];
        r.ink[CMM_INK_Y] = c[2];
        e->ink_to_lab(&r);
        multichannel_ink target{};
        for (int i = 0; i < 3; i++)
            target.colour[i] = r.colour[i];
        e->search_cmy_cubes(&target);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(target.ink[CMM_INK_C + i], c[i], 8) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(target.ink[CMM_INK_K], 0);
    }
    e->free_models();
    e->free_work_tables();
}

TEST_F(PatchTools, StableTablesMinimaBlackRampAndDump)
{
    auto e = engine();
    qf_test::synthetic_printer printer;
    std::vector<patch_record> samples = printer.patch_set(true);
    e->patch_table_build(samples.data(), (int)samples.size());
    // Level search: the CMY cube at no black and no light ink is complete; black 64 has the
    // coarser 5x5x5 cube (its white is black 64 alone); a level without patches has none.
    multichannel_ink *t = e->stable_scratch(0);
    EXPECT_EQ(e->stable_by_levels(t, 0, 0, 0), 729);
    EXPECT_EQ(t[(8 * 9 + 0) * 9 + 0].ink[CMM_INK_C], 255);
    EXPECT_EQ(e->stable_by_levels(t, 64, 0, 0), 125);
    EXPECT_EQ(t[(2 * 9 + 2) * 9 + 2].flags[0], 1);
    EXPECT_NE(t[(1 * 9 + 0) * 9 + 0].flags[0], 1);
    EXPECT_EQ(e->stable_by_levels(t, 32, 0, 0), 1);
    EXPECT_EQ(e->stable_by_levels(t, 16, 0, 0), 0);
    // The darkest patch by its smallest colour component is full black over the CMY solid.
    const int darkest = e->min_colour_patch();
    ASSERT_GE(darkest, 0);
    EXPECT_EQ(e->patch[darkest].ink[CMM_INK_K], 255);
    const int32_t *dc = e->patch[darkest].colour;
    EXPECT_EQ(cmm_class::min_colour(&e->patch[darkest]), std::min(dc[0], std::min(dc[1], dc[2])));
    // The black ramp: one line per black-only patch, darker with more black.
    env_->clear_log();
    EXPECT_EQ(e->measure_black_ramp(), 8);
    const std::string log = env_->log();
    EXPECT_NE(log.find("cmm::measure_black_ramp: k=32 l="), std::string::npos);
    EXPECT_NE(log.find("cmm::measure_black_ramp: k=255 l="), std::string::npos);
    // The dump: one line per patch with its inks and colour.
    env_->clear_log();
    e->patch_count = 2;
    e->dump_patches();
    const std::string dump = env_->log();
    const std::string first = "cmm::dump_patches: 0: K0 C0 M0 Y0 c0 m0: " +
                              std::to_string(e->patch[0].colour[0]) + " ";
    EXPECT_NE(dump.find(first), std::string::npos) << dump;
    EXPECT_NE(dump.find("cmm::dump_patches: 1: K0 C0 M0 Y32 c0 m0: "), std::string::npos);
    EXPECT_EQ(dump.find("cmm::dump_patches: 2:"), std::string::npos);
    e->free_work_tables();
}

TEST_F(PatchTools, LinearizationFileReader)
{
    auto e = make_engine();
    linearization_record lin{};
    const std::string path = std::string(QF_TEST_DATA_DIR) + "/share/profiles/studio_satin_300.qfr";
    ASSERT_EQ(e->read_linearization_file(path.c_str(), &lin), 0) << env_->log();
    EXPECT_EQ(lin.channel_count, 6);
    EXPECT_EQ(lin.curve_count[0], 17);
    EXPECT_EQ(lin.curve[0][16], 1000);
    EXPECT_NE(e->read_linearization_file(env_->path("absent.qfr").c_str(), &lin), 0);
    EXPECT_NE(env_->log().find("cmm::read_linearization_file: cannot open the file"),
              std::string::npos);
}

} // namespace
