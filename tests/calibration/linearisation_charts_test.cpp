// The raw-ink charts through the recording seams: the elements each chart places (in the order
// added), its page steps and input mode, and the raw lines of a page whose chart names more
// channels than the printer has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "calibration/chart_fixture.h"
#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"

namespace {

// Drives real chart printing with the page output replaced by two callbacks, then compares the
// placed elements with positions and ink values worked out by hand. A test calls make to build a
// driver and an engine, adjusts channels or paper, and calls print. While the page renders, the
// line callback copies the engine's element list into the shared recording and the step callback
// logs the page steps. The tests then pick rectangles out of that copy by kind and row. Tests that
// print more than one case call reset first, so that nothing carries over from the case before.
struct element {
    int x, y, width, height, kind, c0, c1, c2, c3, shape;
    char character;
};

// The element list is copied here during rendering because the engine's own list is gone once
// print returns. Page steps do not clear taken, so one recording holds the elements of a single
// page.
struct recording {
    cmmtarget *engine = nullptr;
    std::vector<int> steps;
    std::vector<element> page;
    bool taken = false;
};

// Runs for a rendered line, but copies the list only the first time; later lines would otherwise
// append the same elements again and break the element counts the tests check.
int take_elements(pdrive_class *, void *context)
{
    recording *r = static_cast<recording *>(context);
    if (r->taken)
        return 0;
    r->taken = true;
    for (const target_element *e = r->engine->elements; e; e = e->next)
        r->page.push_back({e->x, e->y, e->width, e->height, e->colour_kind, e->c0, e->c1, e->c2,
                           e->c3, e->shape, char(e->character)});
    // The engine's list starts with the element added last. Turning the copy round lets a test use
    // its index as the step number, as in patches[j].
    std::reverse(r->page.begin(), r->page.end());
    return 0;
}

int record_step(pdrive_class *, void *context, int step)
{
    static_cast<recording *>(context)->steps.push_back(step);
    return QF_OK;
}

class LinearisationChartsTest : public qf_test::env_test {
protected:
    void TearDown() override
    {
        reset();
        qf_test::env_test::TearDown();
    }
    // Safe to call before the first make, since deleting a null pointer does nothing, and again
    // from TearDown, since both pointers are cleared. The fresh recording also drops the taken
    // flag; if that stayed set, the next print would record no elements.
    void reset()
    {
        delete engine_;
        delete driver_;
        engine_ = nullptr;
        driver_ = nullptr;
        rec_ = recording();
    }
    // A large page of which only a sliver is rendered; channels with their colour codes.
    void make(const std::vector<int> &codes)
    {
        driver_ = new pdrive_class();
        driver_->init();
        pageinfo &p = driver_->pageinfo_rec;
        p.width = 8500;
        p.height = 11000;
        p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
        p.dither_dpi_x = p.dither_dpi_y = 1000;
        // Layout follows the full 8500 x 11000 page, while these sizes keep the rendered part
        // tiny. At least one line must still be rendered, because the elements are copied from the
        // line callback.
        p.image_width = 16;
        p.image_height = p.raster_height = 2;
        driver_->page_channels.numchannels = uint16_t(codes.size());
        for (size_t i = 0; i < codes.size(); i++)
            driver_->page_channels.channel[i].id = uint8_t(codes[i]);
        engine_ = new cmmtarget(driver_, nullptr);
        // Both callbacks receive the address of rec_, and the copying one reaches the element list
        // through this pointer, so it has to be set before print. Reset assigns to rec_ in place,
        // which keeps the address the same.
        rec_.engine = engine_;
        engine_->set_line_sink(take_elements, &rec_);
        engine_->set_page_sink(record_step, &rec_);
        // Clears the chart settings on each make, so a test that needs a paper class has to set it
        // after make and before print.
        std::memset(&info_, 0, sizeof(info_));
    }
    int print(const char *command) { return engine_->print_page(command, &info_); }
    // Elements of a colour kind in the order added, optionally only those at y.
    std::vector<element> of_kind(int kind, int y = -1) const
    {
        // A negative y accepts rectangles at any height. Characters are left out even when they
        // share the colour kind, so labels do not upset the counts.
        std::vector<element> out;
        for (const element &e : rec_.page)
            if (e.kind == kind && e.shape == TARGET_RECT && (y < 0 || e.y == y))
                out.push_back(e);
        return out;
    }
    pdrive_class *driver_ = nullptr;
    cmmtarget *engine_ = nullptr;
    recording rec_;
    chart_info info_;
};

TEST(LinearisationValues, RangesAndHpTone)
{
    // Ranges are in tenths of an ink value: a limit of 100 percent ends at 2550. The second range
    // starts at its end minus the first range's end, 2550 - 1234 = 1316. The gap of 82 matches one
    // of the 15 steps within a range (1234 / 15), so the two rows read as one even ramp of 32
    // steps.
    struct {
        int limit, first_end, second_start, second_end;
    } ranges[] = {{100, 1234, 1316, 2550}, {50, 617, 658, 1275}, {0, 0, 0, 0}, {120, 1481, 1579, 3060}};
    for (const auto &c : ranges) {
        int r[3];
        cmmtarget::limit_ranges(c.limit, r);
        EXPECT_EQ(r[0], c.first_end) << c.limit;
        EXPECT_EQ(r[1], c.second_start) << c.limit;
        EXPECT_EQ(r[2], c.second_end) << c.limit;
    }
    // Without the test flag, b scales the curve's result as a percentage: 128 gives 70 at 100 and
    // 56 at 80. With the flag, the input comes back unchanged and b has no effect, as 127 with 80
    // shows.
    struct {
        int a, b, test, value;
    } tones[] = {{0, 100, 0, 0},    {255, 100, 0, 255}, {1, 100, 0, 0},  {64, 100, 0, 25},
                 {128, 100, 0, 70}, {200, 100, 0, 147}, {128, 80, 0, 56}, {255, 80, 0, 204},
                 {127, 80, 1, 127}, {0, 100, 1, 0}};
    for (const auto &c : tones)
        for (int selector : {0, 7})
            EXPECT_EQ(cmmtarget::hp_tone_value(selector, c.a, c.b, c.test), c.value) << c.a << " " << c.b;
}

// Ramps a channel, level rows only for 3 to 16 levels, markers by the light rule of each code.
TEST_F(LinearisationChartsTest, CalibrationRowsAndMarkers)
{
    make({4, 5, 6, 12});
    // The level counts sit on both sides of the accepted range: 4 and 16 get a level row, 2 and 17
    // do not. They must be set after make and before print.
    channelinfo *ch = driver_->page_channels.channel;
    ch[0].levels = 4;
    ch[0].drop_size0 = 0;
    ch[0].drop_size[0] = 10;
    ch[0].drop_size[1] = 50;
    ch[0].drop_size[2] = 100;
    ch[1].levels = 2;
    ch[2].levels = 17;
    ch[3].levels = 16;
    for (int j = 0; j < 16; j++)
        channel_drop_size(ch[3], j) = uint8_t(j * 6);
    ASSERT_EQ(print("CALIB"), QF_OK);
    EXPECT_EQ(driver_->get_cmyk_input(), 65);
    EXPECT_EQ(rec_.steps, (std::vector<int>{TARGET_COMPLETE_PAGEINFO, TARGET_BEGIN_PAGE, TARGET_END_PAGE}));
    EXPECT_EQ(engine_->elements, nullptr);

    // Rows: ramp 0 at 300, its levels at 560, ramps 1 and 2 without levels, ramp 3 and levels.
    struct {
        int y, channel;
        bool levels;
    } rows[] = {{300, 0, false}, {560, 0, true}, {820, 1, false}, {1080, 2, false}, {1340, 3, false},
                {1600, 3, true}};
    // Limits per channel up to which a step counts as light and its marker carries 255. On the
    // first ramp, step 2 is 34 and light, while step 3 is 51 and over 50. Level rows use limits of
    // their own.
    int light_limit[4] = {50, 100, 255, 150};
    int level_limit[4] = {25, 128, 255, 192};
    for (const auto &row : rows) {
        const std::vector<element> patches = row.levels ? of_kind(4, row.y) : of_kind(5, row.y);
        const std::vector<element> markers = of_kind(2, row.y);
        ASSERT_EQ(patches.size(), 16u) << row.y;
        ASSERT_EQ(markers.size(), 16u) << row.y;
        for (int j = 0; j < 16; j++) {
            const element &p = patches[size_t(j)];
            EXPECT_EQ(p.c1, row.channel);
            int v;
            if (row.levels) {
                // Sixteen patches are shared among the levels, so with 4 levels each one fills
                // four neighbouring patches. The percentage is rounded to 0..255: step 4 is level
                // 1 at 10 percent, (2550 + 50) / 100 = 26.
                v = (channel_drop_size(ch[row.channel], j * ch[row.channel].levels / 16) * 255 + 50) / 100;
                EXPECT_EQ(p.x, 835 + 400 * j);
                EXPECT_EQ(p.width, 365);
                EXPECT_EQ(markers[size_t(j)].c0, v <= level_limit[row.channel] ? 255 : 0) << j;
            } else {
                v = j * 255 / 15;
                EXPECT_EQ(p.x, 800 + j * 400 + 35);
                EXPECT_EQ(p.width, 400 - 35);
                EXPECT_EQ(markers[size_t(j)].c0, v <= light_limit[row.channel] ? 255 : 0) << j;
            }
            EXPECT_EQ(p.c2, v) << row.y << " step " << j;
            EXPECT_EQ(markers[size_t(j)].x, p.x - 35);
        }
    }
    EXPECT_EQ(of_kind(4, 560)[4].c2, 26);   // level 1 of 10 percent
    // The next row would start here, 260 below the last one; nothing may follow the fourth
    // channel's level row.
    EXPECT_TRUE(of_kind(5, 1860).empty());
}

// At most ten channels; the test variants on fixed ranges with the curve kind and input mode 65.
TEST_F(LinearisationChartsTest, LinearisationRampsForTenChannels)
{
    struct {
        const char *command;
        int kind, input_mode;
    } cases[] = {{"linear", 7, 81}, {"prelinear", 7, 81}, {"lintest", 8, 65}, {"prelintest", 8, 65}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        reset();
        // Twelve channels are offered so that the limit of ten is really exercised; the patch
        // count below would show two extra channels as 64 more patches.
        make({4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16});
        ASSERT_EQ(print(c.command), QF_OK);
        EXPECT_EQ(driver_->get_cmyk_input(), c.input_mode);
        const std::vector<element> patches = of_kind(c.kind);
        ASSERT_EQ(patches.size(), 10u * 2 * 16);
        for (int i = 0; i < 10; i++)
            for (int row = 0; row < 2; row++)
                for (int s = 0; s < 16; s++) {
                    // Patches are added channel by channel, then row by row, then step by step,
                    // which gives this index.
                    const element &p = patches[size_t((i * 2 + row) * 16 + s)];
                    EXPECT_EQ(p.y, 300 + 520 * i + 260 * row);
                    EXPECT_EQ(p.c1, i);
                    // Values are in tenths and use the two ranges for a limit of 100 percent. Step
                    // 1 is 82 in the first row and 1316 + 82 = 1398 in the second.
                    EXPECT_EQ(p.c2, row == 0 ? s * 1234 / 15 : 1316 + s * (2550 - 1316) / 15);
                }
        // The black channel's ramp: light steps up to 500 tenths; the row marker at x = 0.
        const std::vector<element> markers = of_kind(2, 300);
        // Sixteen step markers come first, so marker s belongs to step s, and the marker of the
        // whole row comes last.
        ASSERT_EQ(markers.size(), 17u);
        EXPECT_EQ(markers[6].c0, 255);   // 493
        EXPECT_EQ(markers[7].c0, 0);     // 575
        EXPECT_EQ(markers[16].x, 0);
        EXPECT_EQ(markers[16].c1, 40);
    }
}

// B9180: row channels by printer, the step order, the last row left out on paper Param 1.
TEST_F(LinearisationChartsTest, HpB9180Rows)
{
    struct {
        int channels, param, test, rows;
        int row_channels[8];
    } cases[] = {{4, 0, 0, 8, {1, 1, 2, 2, 3, 0, 0, 0}},
                 {4, 1, 0, 7, {1, 1, 2, 2, 3, 0, 0, 0}},
                 {8, 0, 1, 8, {4, 1, 5, 2, 3, 0, 6, 0}}};
    // Steps alternate between the dark and the light end and meet in the middle, so position 0
    // holds step 16 and position 15 holds step 8.
    const int order[16] = {16, 1, 15, 2, 14, 3, 13, 4, 12, 5, 11, 6, 10, 7, 9, 8};
    for (const auto &c : cases) {
        reset();
        // Every channel gets the same colour code, because the expected row channels depend only
        // on how many channels there are.
        make(std::vector<int>(size_t(c.channels), 4));
        driver_->pageinfo_rec.paper_param[1] = c.param;
        ASSERT_EQ(print(c.test ? "hplintest9180" : "hplinear9180"), QF_OK);
        EXPECT_EQ(driver_->get_cmyk_input(), c.test ? 65 : 81);
        const int kind = c.test ? 6 : 4;
        for (int i = 0; i < 8; i++) {
            const std::vector<element> row = of_kind(kind, 400 + 320 * i);
            // The table still names a channel for the row that is left out, so the row count
            // decides, and the row must then be empty.
            if (i >= c.rows) {
                EXPECT_TRUE(row.empty());
                continue;
            }
            const bool black = c.row_channels[i] == 0;
            ASSERT_EQ(row.size(), black ? 20u : 19u) << i;
            for (const element &e : row)
                EXPECT_EQ(e.c1, c.row_channels[i]);
            for (int j = 0; j < 16; j++) {
                // A row opens with three other elements, or four on channel 0, so the sixteen
                // steps are counted back from its end.
                const element &e = row[row.size() - 16 + size_t(j)];
                EXPECT_EQ(e.x, 2030 + 320 * j);
                // Rounds step * 255 / 16: step 16 gives 255, step 8 gives 128 and step 1 gives 16.
                // At 100 percent the chart then turns 128 into 70, while the test variant keeps
                // 128.
                const int a = (order[j] * 255 + 8) >> 4;
                EXPECT_EQ(e.c2, cmmtarget::hp_tone_value(0, a, 100, c.test));
            }
        }
    }
}

// HP 130: the six blocks with their step orders on a grid of twelve, the bottom row, the frame.
TEST_F(LinearisationChartsTest, Hp130Blocks)
{
    make({4, 5, 6, 7, 8, 9});
    ASSERT_EQ(print("hplinear"), QF_OK);
    // Returns a copy, because the list it searches is a temporary. A missing element comes back as
    // zeros and fails any check that expects a nonzero value.
    auto at = [&](int x, int y) {
        for (const element &e : of_kind(4))
            if (e.x == x && e.y == y)
                return e;
        return element{};
    };
    auto v = [](int a) { return cmmtarget::hp_tone_value(0, a, 100, 0); };
    // 24-step block of channel 0 from row 2: step 0 is level 24, step 12 is level 1 one row down.
    EXPECT_EQ(at(940, 2 * 402).c2, v(255));
    // Twelve steps fill a row, so step 12 opens the block's second row. Level 1 of 24 is (255 +
    // 12) / 24 = 11 before the tone curve.
    EXPECT_EQ(at(940, 3 * 402).c2, v((1 * 255 + 12) / 24));
    EXPECT_EQ(at(940 + 11 * 470, 2 * 402).c2, v((8 * 255 + 12) / 24));
    // 48-step block of channel 3 from row 14: step 23 is level 48, step 36 level 1.
    EXPECT_EQ(at(940 + 11 * 470, 15 * 402).c1, 3);
    EXPECT_EQ(at(940 + 11 * 470, 15 * 402).c2, v(255));
    // Step 36 falls three rows below row 14 in the first column; level 1 of 48 is (255 + 24) / 48
    // = 5 before the tone curve.
    EXPECT_EQ(at(940, 17 * 402).c2, v((1 * 255 + 24) / 48));
    EXPECT_EQ(at(470, 5 * 402 - 25).c1, 5);
    // The element beside the 48-step block spans its four rows of twelve, 1608 high.
    EXPECT_EQ(at(0, 14 * 402).height, 48 * 402 / 12);
    // The bottom row lies at grid row 22, as 22 * 402 = 8844.
    EXPECT_EQ(at(2820, 8844).c2, v(204));
    EXPECT_EQ(at(940 + 470 * 3, 8844).c2, v(165));
    EXPECT_EQ(at(3290 + 470 * 5, 8844).c1, 5);
    const std::vector<element> frame = of_kind(2);
    ASSERT_EQ(frame.size(), 12u);
    EXPECT_EQ(frame[0].c0, v(127));
    EXPECT_EQ(frame[11].c0, 255);
}

// Eleven columns of 200..300 percent on channels 1-3 (0-2 on three-channel printers).
TEST_F(LinearisationChartsTest, InkLimitLadder)
{
    for (int channels : {3, 6}) {
        reset();
        make(std::vector<int>(size_t(channels), 4));
        ASSERT_EQ(engine_->print_inklimit_ladder(), QF_OK);
        const int first = channels > 3 ? 1 : 0;
        const std::vector<element> top = of_kind(4, 210), bottom = of_kind(4, 470);
        ASSERT_EQ(top.size(), 33u);
        ASSERT_EQ(bottom.size(), 11u);
        for (int c = 0; c < 11; c++) {
            // Three inks share the total, so each carries a third of it, rounded. At 200 percent
            // that is 5115000 / 30000 = 170, and at 300 percent each ink reaches 255.
            const int value = (100 * (200 + 10 * c) * 255 + 15000) / 30000;
            for (int i = 0; i < 3; i++) {
                // The three inks of a column are separate elements at the same x, printed over
                // each other. The lower row holds one element per column, on the third of these
                // channels.
                EXPECT_EQ(top[size_t(c * 3 + i)].x, 800 + 394 * c);
                EXPECT_EQ(top[size_t(c * 3 + i)].c1, first + i);
                EXPECT_EQ(top[size_t(c * 3 + i)].c2, value);
            }
            EXPECT_EQ(bottom[size_t(c)].c1, first + 2);
        }
        EXPECT_EQ(top[0].c2, 170);
        EXPECT_EQ(top[30].c2, 255);
        std::string text;
        for (const element &e : rec_.page)
            if (e.shape == TARGET_CHARACTER && e.y == 220)
                text += e.character;
        EXPECT_EQ(text, "200210220230240250260270280290300");
    }
}

// Nine blocks of limits 100..300: their digits, 27 cells a channel with the no-ink cell as a
// checkerboard of the last cell; on CD paper the blocks lie apart on one circle.
TEST_F(LinearisationChartsTest, HqInkLimitBlocks)
{
    for (int paper_class : {0, CHART_PAPER_CLASS_CD}) {
        SCOPED_TRACE(paper_class);
        reset();
        make({4, 5, 6, 7});
        info_.paper_class = paper_class;
        ASSERT_EQ(print("inklimit"), QF_OK);
        std::vector<std::pair<int, int>> origins;
        std::string digits;
        // The height of 140 singles out the digits of the block limits from other characters on
        // the page.
        for (const element &e : rec_.page)
            if (e.shape == TARGET_CHARACTER && e.height == 140) {
                digits += e.character;
                // The first digit of each three-digit number sits 80 right of and 100 below its
                // block's corner, so the corner can be worked back from it.
                if (digits.size() % 3 == 1)
                    origins.push_back({e.x - 80, e.y - 100});
            }
        EXPECT_EQ(digits, "100125150175200225250275300");
        ASSERT_EQ(origins.size(), 9u);
        for (size_t k = 0; k < 9; k++) {
            if (paper_class == 0) {
                EXPECT_EQ(origins[k], std::make_pair(150 + 837 * int(k), 200));
                continue;
            }
            const double dx = origins[k].first - 1630, dy = origins[k].second - 2330;
            // Corners are whole numbers, so their distance from the centre may miss 1500 slightly;
            // the tolerance of 2 covers that rounding.
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1500, 2) << k;
            for (size_t m = 0; m < k; m++)
                EXPECT_GT(std::abs(origins[k].first - origins[m].first) +
                              std::abs(origins[k].second - origins[m].second), 300) << k << " " << m;
        }
        // Each block: 26 cells + 15 checkerboard squares per channel.
        const std::vector<element> cells = of_kind(6);
        // Of the 27 cells per channel, the one without ink is replaced by 15 squares, which leaves
        // 26 + 15 = 41 elements.
        EXPECT_EQ(cells.size(), 9u * 4 * (26 + 15));
        for (const element &e : cells)
            EXPECT_TRUE(e.c2 >= 0 && e.c2 <= 255);
    }
}

// Grey ramps: the default ink limit written back, 16 steps a row on every channel.
TEST_F(LinearisationChartsTest, GreyRamps)
{
    make({4, 5, 6, 7});
    ASSERT_EQ(print("lingrey"), QF_OK);
    // Make left the limit at zero, so 250 can only have been written by the print call.
    EXPECT_EQ(info_.ink_limit, 250);
    EXPECT_EQ(engine_->hq_mode, 2);
    for (int y : {300, 560}) {
        const std::vector<element> row = of_kind(6, y);
        ASSERT_EQ(row.size(), 16u * 4) << y;
        EXPECT_EQ(row[0].x, 835);
        EXPECT_EQ(row[63].x, 835 + 15 * 400);
    }
    // The log must reach both ends of the 0..255 scale.
    EXPECT_NE(env_->log().find("k=0 => "), std::string::npos);
    EXPECT_NE(env_->log().find("k=255 => "), std::string::npos);
}

// Raw rows on channels the printer lacks are not drawn: nothing is written past the raw line.
class MissingChannelsTest : public chart_test::ChartTest {};

// Lets each page step succeed and ignores its context, which is why a null context can be
// registered with it.
int pass_step(pdrive_class *, void *, int) { return QF_OK; }

TEST_F(MissingChannelsTest, HpRowsOnAbsentChannels)
{
    struct {
        const char *command;
        int channels;
        const char *refused;
    } cases[] = {{"hplinear9180", 5, "outside the 5 channels of the page"},
                 {"hplinear", 3, "outside the 3 channels of the page"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        delete engine_;
        delete driver_;
        rec_ = chart_test::recorder();
        make_engine(400, 500, c.channels);
        engine_->set_page_sink(pass_step, nullptr);
        ASSERT_EQ(engine_->print_page(c.command, nullptr), QF_OK);
        // The channels the page has are drawn at full tone somewhere.
        std::vector<int> full(size_t(c.channels), 0);
        // Raw values are interleaved by channel, so the index modulo the channel count names the
        // channel. Checking the first and last channel shows that refusing absent channels does
        // not also drop rows the page can print.
        for (const chart_test::request &q : rec_.requests)
            for (size_t k = 0; k < q.raw.size(); k++)
                if ((q.raw[k] & 0xFF) == 255 || q.raw[k] >= 255)
                    full[k % size_t(c.channels)] = 1;
        EXPECT_EQ(full[0], 1);
        EXPECT_EQ(full[size_t(c.channels) - 1], 1);
        // The message includes the channel count, so one left in the log by the first case cannot
        // satisfy the second.
        EXPECT_NE(env_->log().find(c.refused), std::string::npos);
    }
}

} // namespace
