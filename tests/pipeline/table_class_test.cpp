// Tests of the colour table's page set-up: the grid copied from the colour match file and its
// missing points, the user's tone tables, the colour adjustments and the preview export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pipeline/table_fixture.h"

namespace {

using qf_test::colour_table;
using qf_test::neutral_curves;

class TableClass : public qf_test::env_test {};

int linear(int r, int g, int b, int c)
{
    return 100 * r + 10 * g + b + c;
}

TEST_F(TableClass, GridIsStoredReversedAndMissingPointsAreFilled)
{
    // levels 0, 4, 8, 12, 16: the file holds 125 points; a linear grid is filled exactly
    struct {
        const char *name;
        std::vector<int> marked;
    } cases[] = {{"every fourth position", {0, 4, 8, 12, 16}},
                 {"all positions", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                 {"every second position", {0, 2, 4, 6, 8, 10, 12, 14, 16}}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        colour_table t;
        t.grid(2, 2, linear);
        matchtable &f = t.file();
        std::memset(f.levels, 0, sizeof(f.levels));
        for (int p : c.marked)
            f.levels[p] = 1;
        int m = (int)c.marked.size();
        f.tablesize[0] = f.tablesize[1] = f.tablesize[2] = (uint16_t)m;
        // the file holds only the marked points, in r, g, b order
        for (int ch = 0; ch < 2; ch++) {
            int k = 0;
            for (int r : c.marked)
                for (int g : c.marked)
                    for (int b : c.marked)
                        t.file_data()[ch][k++] = (int16_t)linear(r, g, b, ch);
        }
        ASSERT_EQ(0, t->set_table(&f, 0));
        for (int ch = 0; ch < 2; ch++)
            for (int r = 0; r < 17; r++)
                for (int g = 0; g < 17; g++)
                    for (int b = 0; b < 17; b++)
                        ASSERT_EQ(linear(r, g, b, ch),
                                  t->table().data[ch][4912 - (r * 289 + g * 17 + b)])
                            << r << "," << g << "," << b;
    }
}

TEST_F(TableClass, MeasuredPointsKeepTheirValues)
{
    // an uneven grid: measured points exactly as in the file, filled ones between them
    colour_table t;
    auto measured = [](int r, int g, int b, int c) { return (r * r * 7 + g * 13 + b * b * b + c) % 3000; };
    t.grid(1, 2, measured);
    matchtable &f = t.file();
    std::memset(f.levels, 0, sizeof(f.levels));
    const int marked[] = {0, 8, 16};
    for (int p : marked)
        f.levels[p] = 1;
    f.tablesize[0] = f.tablesize[1] = f.tablesize[2] = 3;
    int k = 0;
    for (int r : marked)
        for (int g : marked)
            for (int b : marked)
                t.file_data()[0][k++] = (int16_t)measured(r, g, b, 0);
    ASSERT_EQ(0, t->set_table(&f, 0));
    const int16_t *d = t->table().data[0];
    auto at = [d](int r, int g, int b) { return (int)d[4912 - (r * 289 + g * 17 + b)]; };
    for (int r : marked)
        for (int g : marked)
            for (int b : marked)
                EXPECT_EQ(measured(r, g, b, 0), at(r, g, b));
    // an edge point: the mean of its two neighbours; a diagonal centre: of its two ends
    EXPECT_EQ((at(0, 0, 0) + at(0, 0, 8) + 1) >> 1, at(0, 0, 4));
    EXPECT_EQ((at(0, 0, 0) + at(8, 8, 8) + 1) >> 1, at(4, 4, 4));
    // a face point off the diagonal: the mean of its four corners
    EXPECT_EQ((at(0, 8, 8) + at(0, 16, 8) + at(8, 8, 8) + at(8, 16, 8) + 2) >> 2, at(4, 12, 8));
}

TEST_F(TableClass, UserTablesAtTheDefaults)
{
    colour_table t;
    t.grid(3, 2, linear);
    ASSERT_EQ(0, t.build(0, neutral_curves(4, 3, 1)));
    const uint16_t *ub = t->userbrightness_table();
    int below = 0;
    for (int i = 0; i < 4096; i++) {
        ASSERT_LE(std::abs(ub[i] - i), 1) << i;
        below += ub[i] == i - 1;
    }
    EXPECT_EQ(2040, below);
    EXPECT_EQ(4095, ub[4095]);
    EXPECT_EQ(0, ub[0]);
    // saturation 100: the identity; luminance weights 30, 59 (the rest), 11
    EXPECT_EQ(2000, t->usersaturation_table()[2000]);
    EXPECT_EQ(1000 * 30 / 100, t->weight_table(0)[1000]);
    EXPECT_EQ(1000 * 11 / 100, t->weight_table(2)[1000]);
    EXPECT_EQ(1000 - 300 - 110, t->weight_table(1)[1000]);
    EXPECT_EQ(50 * 4095 / 100, t->black_threshold());
}

TEST_F(TableClass, ZeroFactorsDoNotDivide)
{
    // a zero-filled record has a gamma exponent of 0; a contrast of 0 leaves a range of 0
    struct {
        int black_point, contrast, brightness;
        const char *message;
    } cases[] = {{0, 0, 0, "table_class::build_user_tables: gamma factor 0 taken as 1"},
                 {100, 0, 100, "table_class::build_user_tables: contrast range 0 taken as 1"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        env_->clear_log();
        colour_table t;
        t.grid(3, 2, linear);
        color_adjustments adj;
        std::memset(&adj, 0, sizeof(adj));
        adj.black_point = (uint16_t)c.black_point;
        adj.contrast_factor = (uint16_t)c.contrast;
        adj.brightness_factor = (uint16_t)c.brightness;
        adj.settings.intent = 1;
        ASSERT_EQ(0, t->set_table(&t.file(), 0));
        t->set_color_adjustments(&adj);
        channelcurves cv = neutral_curves(4, 3, 1);
        t->set_curves(&cv);
        EXPECT_NE(std::string::npos, env_->log().find(c.message));
        for (int i = 0; i < 4096; i++)
            ASSERT_LE(t->userbrightness_table()[i], 4095);
    }
}

TEST_F(TableClass, ColourAdjustmentRules)
{
    struct {
        int kind, correction, intent, a, b, c, d;
        int want_kind, want_correction, want_format, want_switches;
    } cases[] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 0},   // unchanged
        {0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0},   // no grid: no matching
        {1, 1, 0, 1, 1, 1, 1, 4, 1, 3, 0},   // intent 0 forces kind 4
        {1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0},   // matching off
        {1, 1, 1, 0, 0, 0, 0, 1, 1, 3, 0},   // all switches off count as on
        {1, 1, 1, 1, 0, 1, 1, 1, 1, 3, 1},   // magenta off
    };
    for (auto &c : cases) {
        colour_table t;
        t.grid(4, 3, linear, c.kind);
        ASSERT_EQ(0, t->set_table(&t.file(), 0));
        color_adjustments adj;
        std::memset(&adj, 0, sizeof(adj));
        adj.correction = (int16_t)c.correction;
        adj.settings.intent = c.intent;
        adj.flag_a = (uint8_t)c.a;
        adj.flag_b = (uint8_t)c.b;
        adj.flag_c = (uint8_t)c.c;
        adj.flag_d = (uint8_t)c.d;
        t->set_color_adjustments(&adj);
        EXPECT_EQ(c.want_kind, t->table().kind);
        EXPECT_EQ(c.want_correction, t->adjustments().correction);
        EXPECT_EQ(c.want_format, t->table().channelformat);
        EXPECT_EQ(c.want_switches, t->ink_switches_on());
        if (!c.want_correction) {
            EXPECT_EQ(1, t->adjustments().reserved_a);
            EXPECT_EQ(75, t->adjustments().ucr_override);
        }
    }
    // a table without a job record keeps the defaults
    table_class *fresh = new table_class;
    EXPECT_EQ(1, fresh->adjustments().correction);
    EXPECT_EQ(100, fresh->adjustments().multi_gamma);
    delete fresh;
}

TEST_F(TableClass, PreviewExportOfFourColourAndRgbTables)
{
    for (uint32_t flags : {0u, 1u}) {
        colour_table t;
        t.grid(4, 3, linear);
        ASSERT_EQ(0, t.build(flags, neutral_curves(4, 3, 1)));
        const color_table_export *e = t->get_color_table();
        EXPECT_EQ(flags ? 11 : 17, e->points);
        EXPECT_EQ(flags ? 14641 : 4913, e->grid_points);
        EXPECT_EQ(14641, e->entries);
        EXPECT_EQ(0, e->grey | e->grey_photo | e->negative | e->cmyk_job);   // the engine's flags
        EXPECT_EQ(t->table().lab_preview[0], e->lab_preview[0]);
        EXPECT_EQ(0, e->tone[0]);
        EXPECT_EQ(255, e->tone[255]);
    }
}

} // namespace
