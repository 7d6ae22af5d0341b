// Tests of the colour table store: entries per channel format, refusals before anything is
// written, the RGB order, the grey ramp, previews, landmark lines and the light-ink passes.
#include <gtest/gtest.h>

#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::colour_table;
using qf_test::make_engine;

// Checks how the engine's grid of ink records is written to the driver's colour table, and how the
// light-ink passes even out neighbouring records. The store tests get an engine with allocated
// work tables from engine(), put ink into a few chosen records, call store_memory_profile() and
// compare single table entries. CMYK grids have 11 points per axis with K slowest and Y fastest;
// RGB grids have 17 with R slowest. Sentinel values placed in the table beforehand show which
// entries were written. Tests that allocate work tables release them with free_work_tables() at
// the end.
class Store : public qf_test::engine_test {
protected:
    std::unique_ptr<cmm_class> engine(int cmyk)
    {
        auto e = make_engine();
        EXPECT_EQ(e->setup_anyrgb(5, 12, 0), 0);
        // 11 to the power 4 for CMYK, 17 to the power 3 for RGB.
        e->grid_points = cmyk ? 14641 : 4913;
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->cmyk_input = cmyk;
        e->debug_print = 0;
        // The whole array is cleared, not just grid_points records, so a test finds ink only where
        // it put some.
        for (int i = 0; i < MAX_PROFILE_SIZE; i++)
            e->profile[i] = multichannel_ink{};
        // The constant 50 is what the landmark lines print ten times larger, as l=500 a+500 b+500.
        for (int i = 0; i < KPROFILE_SIZE * 3; i++)
            e->kcmy_profile[i] = 50;
        return e;
    }
};

TEST_F(Store, EntryPerChannelFormat)
{
    // Each slot gets a different amount, so a channel fed from the wrong slot shows up. The first
    // is negative and the last is full ink, to cover both ends of the range.
    multichannel_ink rec = {};
    const int inks[9] = {-2550, 200, 300, 400, 500, 600, 700, 800, 2550};
    for (int i = 0; i < 9; i++)
        rec.ink[i] = inks[i];
    struct row {
        // slots[c] is the ink that channel c must receive. In format 8, channel 4 takes slot 6:
        // 700 x 1606 / 1400 = 803.
        int format;
        std::vector<int> slots;  // ink slot of each channel
    } rows[] = {
        {1, {1, 2, 3}},
        {2, {1, 2, 3}},
        {3, {0, 1, 2, 3}},
        {4, {0, 1, 2, 3, 4, 5}},
        {8, {0, 1, 2, 3, 6, 4, 5}},  // k c m y k2 c2 m2
        {13, {0, 1, 2, 3, 6, 4, 5, 7}},
        {14, {0, 1, 2, 3, 4, 5, 7}},
        {16, {0, 1, 2, 3, 7}},
        {22, {0, 1, 2, 3, 6, 4, 5, 7, 8}},
        {25, {0, 1, 2, 3, 4}},
        {29, {0, 1, 2, 3, 6, 7}},
        {30, {0, 1, 2, 3, 6, 7, 8}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.format);
        // Nine channels whatever the format, so the array after the last one used exists and can
        // be checked for an unwanted write.
        colour_table t(9, r.format);
        for (int c = 0; c < 9; c++)
            t.table.channel_max[c] = (uint16_t)(1000 + 100 * c);
        // -1 marks entries that were not written; none of the inks used here scales to it.
        for (int c = 0; c < QF_MAX_INK_CHANNELS; c++)
            t.table.data[c][7] = -1;
        ASSERT_EQ(cmm_class::set_memory_profile_entry(&t.table, &rec, t.table.data, 7), 0);
        for (size_t c = 0; c < r.slots.size(); c++)
            EXPECT_EQ(t.table.data[c][7], inks[r.slots[c]] * 1606 / (1000 + 100 * (int)c)) << c;
        EXPECT_EQ(t.table.data[r.slots.size()][7], -1);  // no further channel written
    }
    // Truncation toward zero for negative inks; full ink at maximum 1000 is 4095.
    colour_table t(4, 3);
    ASSERT_EQ(cmm_class::set_memory_profile_entry(&t.table, &rec, t.table.data, 0), 0);
    EXPECT_EQ(t.table.data[0][0], -4095);
    // Channel formats without an entry layout: the call must return -999, log the reason and leave
    // the 11 in place.
    for (int format : {0, 5, 7}) {
        colour_table bad(9, format);
        bad.table.data[0][0] = 11;
        env_->clear_log();
        EXPECT_EQ(cmm_class::set_memory_profile_entry(&bad.table, &rec, bad.table.data, 0), -999);
        EXPECT_EQ(bad.table.data[0][0], 11);
        EXPECT_NE(env_->log().find("cmm::set_memory_profile_entry: channelformat not supported"),
                  std::string::npos);
    }
}

TEST_F(Store, RefusedBeforeAnythingIsWritten)
{
    auto e = engine(1);
    // Ink 100 would be stored as 160, so a write to entry 0 could not be mistaken for the sentinel
    // 9.
    e->profile[0].ink[CMM_INK_K] = 100;
    struct row {
        // Format 4 needs six channels, so the first row is two short. The second has the right
        // count but lacks the array of its last channel, which a check of just the first arrays
        // would miss.
        const char *name;
        int numchannels, format;
        bool drop_array;
    } rows[] = {{"too few channels", 4, 4, false},
                {"missing array", 6, 4, true},
                {"format 5", 6, 5, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        colour_table t(r.numchannels, r.format);
        t.table.data[0][0] = 9;
        t.table.lab_preview[0][0] = 9;
        if (r.drop_array)
            t.table.data[5] = nullptr;
        EXPECT_EQ(e->store_memory_profile(&t.table), -999);
        // Even entry 0 and the preview keep their marks, so the checks must come before the first
        // write. A refused table also must not claim a valid preview.
        EXPECT_EQ(t.table.data[0][0], 9);
        EXPECT_EQ(t.table.lab_preview[0][0], 9);
        EXPECT_EQ(t.table.lab_preview_valid, 0);
    }
    e->free_work_tables();
}

TEST_F(Store, CmykStoreWithPreviewAndLandmarks)
{
    auto e = engine(1);
    // Record at K 10, C 0, M 5, Y 3 and a colour for its preview.
    int index = 10 * 1331 + 0 * 121 + 5 * 11 + 3;
    // The index above is 13310 + 0 + 55 + 3 = 13368. With CMYK input the record is stored under
    // the same index, unlike the RGB case.
    e->profile[index].ink[CMM_INK_K] = 2550;
    e->profile[index].ink[CMM_INK_C] = 1000;
    int16_t logrgb[3];
    // The record holds its colour as three 16-bit log RGB values, so the XYZ is converted first.
    e->xyz_to_logrgb10(logrgb, 20, 21, 18);
    for (int i = 0; i < 3; i++)
        e->profile[index].colour[i] = logrgb[i];
    colour_table t(4, 3);
    e->debug_print = 1;
    ASSERT_EQ(e->store_memory_profile(&t.table), 0);
    EXPECT_EQ(t.table.lab_preview_valid, 1);
    EXPECT_EQ(t.table.data[0][index], 4095);
    EXPECT_EQ(t.table.data[1][index], 1606);
    double xyz[3], lab[3];
    // The expected Lab starts from the stored log RGB and not from 20, 21, 18, because the 16-bit
    // form does not keep the XYZ exactly.
    e->logrgb10_to_xyz(xyz, logrgb);
    e->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    // The preview is in hundredths of a Lab unit. The added half and the cast have to match the
    // store exactly, as the comparison is between integers.
    EXPECT_EQ(t.table.lab_preview[0][index], (int)(100 * lab[0] + 0.5));
    EXPECT_EQ(t.table.lab_preview[1][index], (int)(100 * lab[1] + 0.5));
    std::string log = env_->log();
    EXPECT_NE(log.find("white  l=500 a+500 b+500 => l="), std::string::npos) << log;
    EXPECT_NE(log.find("k+cmy  l="), std::string::npos);
    // The first landmark is the white record, which has no ink, so each of the nine amounts prints
    // as 00.
    EXPECT_NE(log.find(": K00 C00 M00 Y00 c00 m00 k00 g00 h00"), std::string::npos);
    // Without debug_print: the same store, no landmark line.
    colour_table quiet(4, 3);
    // debug_print may change the log but not the stored data, so the same record is checked again.
    e->debug_print = 0;
    env_->clear_log();
    ASSERT_EQ(e->store_memory_profile(&quiet.table), 0);
    EXPECT_EQ(env_->log().find("white  "), std::string::npos);
    EXPECT_EQ(quiet.table.data[0][index], 4095);
    e->free_work_tables();
}

TEST_F(Store, RgbStoreIsReversedAndFillsTheGreyRamp)
{
    auto e = engine(0);
    // Grid index of an RGB point, with 17 x 17 = 289 records per step of R.
    auto at = [](int r, int g, int b) { return r * 289 + g * 17 + b; };
    // Neutral records n with K = 100 n, white with C 2550.
    for (int n = 0; n <= 16; n++)
        e->profile[at(n, n, n)].ink[CMM_INK_K] = 100 * n;
    // White and black get different cyan amounts so that the two ends of the table can be told
    // apart. Reversal puts grid record 4912 at table index 0 and record 0 at 4912.
    e->profile[at(16, 16, 16)].ink[CMM_INK_C] = 2550;
    e->profile[at(0, 0, 0)].ink[CMM_INK_C] = 7;
    colour_table t(4, 3);
    // Marks the 65 grey records of the four channels, so that one left unfilled is found below.
    for (int c = 0; c < 4; c++)
        for (int s = 0; s < 65; s++)
            t.table.grey_data[c][s] = -1;
    ASSERT_EQ(e->store_memory_profile(&t.table), 0);
    EXPECT_EQ(t.table.data[1][0], 4095);     // white at table index 0
    EXPECT_EQ(t.table.data[1][4912], 7 * 1606 / 1000);  // black at 4912
    // Grey record s is the neutral input (s x 255 + 32) / 64 between the grid records.
    struct row {
        // k is the black ink before scaling. s = 63 is input (63 x 255 + 32) / 64 = 251, and 1575
        // lies three quarters of the way from neutral record 15 (1500) to record 16 (1600). s = 32
        // is input 128, just past record 8, hence 806 and not 800.
        int s, k;
    } rows[] = {{0, 0}, {32, 806}, {64, 1600}, {1, 27}, {63, 1575}};
    for (const auto &r : rows)
        EXPECT_EQ(t.table.grey_data[0][r.s], r.k * 1606 / 1000) << r.s;
    for (int s = 0; s < 65; s++)
        ASSERT_GE(t.table.grey_data[0][s], 0) << s;  // real inks, never the fill
    e->free_work_tables();
}

// Tests one step of each pass between two records. The down step acts where the dark ink is full
// and puts the light ink at the neighbour's amount less the margin of 16. The up step caps the
// light ink at the neighbour's amount plus the step of 64 and fills the dark ink in exchange.
TEST_F(Store, LightInkNeighbours)
{
    auto e = make_engine();
    e->light_ink_margin = 16;
    e->light_ink_step = 64;
    struct row {
        // One amount serves both cyan and magenta, so the two inks must come out alike.
        int from_lc, to_lc, to_c;
        int down_lc, down_c, up_lc, up_c;
    } rows[] = {
        {100, 90, 255, 84, 255, 90, 255},   // 100 < 16 + 90: down to 84
        {100, 90, 200, 90, 200, 90, 200},   // dark ink not full: unchanged
        {10, 0, 255, 0, 255, 0, 255},       // never below 0
        {100, 170, 0, 170, 0, 164, 255},    // 164 < 170: up to 164, dark full
        {100, 164, 0, 164, 0, 164, 0},
    };
    for (const auto &r : rows) {
        multichannel_ink from = {}, down = {}, up = {};
        from.ink[CMM_INK_LC] = from.ink[CMM_INK_LM] = r.from_lc;
        down.ink[CMM_INK_LC] = down.ink[CMM_INK_LM] = r.to_lc;
        down.ink[CMM_INK_C] = down.ink[CMM_INK_M] = r.to_c;
        // The copy has to be taken before light_ink_down() changes its target, so that both steps
        // start from the same record.
        up = down;
        e->light_ink_down(&from, &down);
        e->light_ink_up(&from, &up);
        EXPECT_EQ(down.ink[CMM_INK_LC], r.down_lc);
        EXPECT_EQ(down.ink[CMM_INK_LM], r.down_lc);
        EXPECT_EQ(down.ink[CMM_INK_C], r.down_c);
        EXPECT_EQ(up.ink[CMM_INK_LC], r.up_lc);
        // Dark cyan was checked after the down step, so magenta is read here to cover the other
        // ink.
        EXPECT_EQ(up.ink[CMM_INK_M], r.up_c);
    }
}

TEST_F(Store, LightInkPassesSpreadOverTheGrid)
{
    auto e = make_engine();
    e->grid_points = 14641;
    ASSERT_EQ(e->alloc_work_tables(), 0);
    e->light_ink_margin = 16;
    e->light_ink_step = 64;
    // Gives the records light cyan 1000 and no dark ink. It is called again before each run
    // because the passes change the records in place.
    auto fill = [&](int n) {
        for (int i = 0; i < n; i++) {
            e->profile[i] = multichannel_ink{};
            e->profile[i].ink[CMM_INK_LC] = 1000;
        }
    };
    // RGB: from a point without light cyan the up pass caps every point at 64 per step
    // (Chebyshev distance, the diagonals included); the down pass finds no full cyan.
    fill(MAX_PROFILE_SIZE);
    // A single record without light cyan is the seed; the cap spreads from it to the rest of the
    // grid.
    e->profile[0].ink[CMM_INK_LC] = 0;
    e->smooth_light_inks_rgb();
    for (int r = 0; r <= 16; r++)
        for (int g = 0; g <= 16; g++)
            for (int b = 0; b <= 16; b++) {
                // One step may move along several axes at once, so the largest coordinate is the
                // number of steps: (3, 1, 2) is three steps away and gets 192.
                int d = std::max(r, std::max(g, b));
                const multichannel_ink &p = e->profile[r * 289 + g * 17 + b];
                int expected = std::min(1000, 64 * d);
                ASSERT_EQ(p.ink[CMM_INK_LC], expected) << r << " " << g << " " << b;
                // Dark cyan becomes 255 just where the light ink was lowered. At distance 16 the
                // cap would be 1024, above the 1000 already there, so that record keeps its light
                // ink and no dark cyan.
                ASSERT_EQ(p.ink[CMM_INK_C], d > 0 && 64 * d < 1000 ? 255 : 0);
            }
    EXPECT_EQ(e->profile[4913].ink[CMM_INK_LC], 1000);  // beyond the RGB grid: untouched
    // CMYK without the black axis: steps down in C, M, Y or all three together, K apart.
    for (int black_axis = 0; black_axis < 2; black_axis++) {
        fill(MAX_PROFILE_SIZE);
        e->black_axis = black_axis;
        int top = 10 * 1331 + 10 * 121 + 10 * 11 + 10;
        // The seed is the last record of the CMYK grid, index 14640, so the distances below are
        // counted down from 10 on each axis.
        e->profile[top].ink[CMM_INK_LC] = 0;
        e->smooth_light_inks_cmyk();
        for (int k = 0; k <= 10; k++)
            for (int c = 0; c <= 10; c++)
                for (int m = 0; m <= 10; m++)
                    for (int y = 0; y <= 10; y++) {
                        int dc = 10 - c, dm = 10 - m, dy = 10 - y, dk = 10 - k;
                        int d;
                        // With the black axis each step moves along one axis, so the four
                        // distances add up: one step down in each of C, M and Y is 3 steps, or
                        // 192.
                        if (black_axis)
                            d = dc + dm + dy + dk;
                        else
                            d = dk ? 1000 : dc + dm + dy - 2 * std::min(dc, std::min(dm, dy));
                        int expected = std::min(1000, 64 * d);
                        ASSERT_EQ(e->profile[k * 1331 + c * 121 + m * 11 + y].ink[CMM_INK_LC],
                                  expected)
                            << black_axis << ": " << k << " " << c << " " << m << " " << y;
                    }
    }
    e->free_work_tables();
}

TEST_F(Store, PrintPatchValues)
{
    // 18 records for nine printed values per line: the 2 passed below is the distance between
    // records, so records 0, 2, 4 up to 16 are printed.
    multichannel_ink recs[18] = {};
    for (int i = 0; i < 18; i++)
        recs[i].colour[1] = i;
    // The function writes straight to standard output, so capturing must start before the call.
    // With only colour[1] filled, the numbers have to appear in the val2 line and the other two
    // lines stay 0.
    testing::internal::CaptureStdout();
    cmm_class::print_patch_values(recs, 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "val1,0,0,0,0,0,0,0,0,0,\nval2,0,2,4,6,8,10,12,14,16,\n"
                   "val3,0,0,0,0,0,0,0,0,0,\n");
}

}  // namespace
