// The chart engine's line requests as a recording driver receives them: empty runs, line
// formats and raw flags, progress lines, drawing order, clipping and refused sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calibration/chart_fixture.h"
#include "calibration/neutral_adjustments.h"
#include "support/result_codes.h"

namespace {

using chart_test::ChartTest;

TEST_F(ChartTest, EmptyPageSendsNothing)
{
    make_engine();
    EXPECT_EQ(engine_->output_page(), QF_OK);
    EXPECT_TRUE(rec_.requests.empty());
    EXPECT_EQ(engine_->bbox_width, 0);
    EXPECT_EQ(engine_->bbox_height, 0);
}

TEST_F(ChartTest, LinesBeforeTheFirstElementGoAsOneEmptyRun)
{
    make_engine();
    ASSERT_EQ(engine_->add_rect(10, 500, 20, 10, 0, 40, 50, 60, 0), QF_OK);
    ASSERT_EQ(engine_->output_page(), QF_OK);
    ASSERT_EQ(rec_.requests.size(), 12u);
    EXPECT_EQ(rec_.requests[0].command, 5u);
    EXPECT_EQ(rec_.requests[0].repeat, 1u);
    EXPECT_EQ(rec_.requests[1].command, 5u);
    EXPECT_EQ(rec_.requests[1].repeat, 499u);
    const chart_test::request &first = rec_.requests[2];
    EXPECT_EQ(first.command, 1u);
    EXPECT_EQ(first.repeat, 1u);
    EXPECT_EQ(first.width, 200u);
    EXPECT_EQ(pixel(first, 9), (std::vector<int>{0, 255, 255, 255}));
    EXPECT_EQ(pixel(first, 10), (std::vector<int>{0, 40, 50, 60}));
    EXPECT_EQ(pixel(first, 29), (std::vector<int>{0, 40, 50, 60}));
    EXPECT_EQ(pixel(first, 30), (std::vector<int>{0, 255, 255, 255}));
    EXPECT_EQ(lines_sent(), 510);
    // The page's elements have all been printed and are gone.
    EXPECT_EQ(engine_->elements, nullptr);
}

TEST_F(ChartTest, GapsBetweenElementsAreOneRunAfterOneEmptyLine)
{
    make_engine();
    engine_->ink_direct = 1;
    ASSERT_EQ(engine_->add_rect(0, 0, 5, 2, 2, 0, 0, 0, 255), QF_OK);
    ASSERT_EQ(engine_->add_rect(0, 10, 5, 1, 2, 0, 0, 0, 255), QF_OK);
    ASSERT_EQ(engine_->output_page(), QF_OK);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto &q : rec_.requests)
        got.push_back({q.command, q.repeat});
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{12, 1}, {12, 1}, {5, 1}, {5, 7}, {12, 1}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(pixel(rec_.requests[0], 0), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(pixel(rec_.requests[0], 5), (std::vector<int>{0, 0, 0, 0}));
}

// Raw colour kinds: the value written into channel c1 and the flags of the line.
TEST_F(ChartTest, RawKindsWriteTheirValueAndFlagTheLine)
{
    struct row {
        int kind, c2;
        uint16_t value;
        uint32_t flags;
    };
    const row rows[] = {
        {4, 255, 32767, 0x8000},          {4, 128, 16447, 0x8000},
        {5, 128, 16447, 0x8000 | 0x4000}, {6, 128, 2056, 0x8000 | 0x2000},
        {6, 255, 4095, 0x8000 | 0x2000},  {7, 1275, 16384, 0x8000},
        {7, 2550, 32767, 0x8000},         {8, 1275, 2048, 0x8000 | 0x2000},
        {8, 2550, 4095, 0x8000 | 0x2000},
    };
    for (const row &r : rows) {
        for (int direct : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "kind " << r.kind << " c2 " << r.c2 << " direct " << direct);
            rec_.requests.clear();
            delete engine_;
            delete driver_;
            make_engine(20, 10, 4);
            engine_->ink_direct = uint8_t(direct);
            // Three lines: every one carries the values and flags, also those sent again.
            ASSERT_EQ(engine_->add_rect(3, 0, 2, 3, r.kind, 2, r.c2, 0, 0), QF_OK);
            ASSERT_EQ(engine_->output_page(), QF_OK);
            ASSERT_EQ(rec_.requests.size(), 3u);
            for (const chart_test::request &q : rec_.requests) {
                EXPECT_EQ(q.command, (direct ? 12u : 1u) | r.flags);
                ASSERT_EQ(q.raw.size(), 20u * 4);
                for (int x = 0; x < 20; x++)
                    for (int c = 0; c < 4; c++)
                        EXPECT_EQ(q.raw[size_t(x * 4 + c)], (x == 3 || x == 4) && c == 2 ? r.value : 0)
                            << "x " << x << " channel " << c;
                // The scan line stays background.
                EXPECT_EQ(pixel(q, 3), direct ? (std::vector<int>{0, 0, 0, 0}) : (std::vector<int>{0, 255, 255, 255}));
            }
        }
    }
}

TEST_F(ChartTest, ProgressEvery128thLine)
{
    std::string path = env_->path("progress.txt");
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    make_engine(50, 1000, 4, f);
    ASSERT_EQ(engine_->add_rect(0, 0, 10, 300, 0, 0, 0, 0, 0), QF_OK);
    ASSERT_EQ(engine_->output_page(), QF_OK);
    std::fclose(f);
    EXPECT_EQ(qf_test::read_file(path), "CREATING 0%\nCREATING 42%\nCREATING 85%\n");

    // A progress stream that cannot be written stops the page with -1.
    ASSERT_TRUE(qf_test::write_file(path, ""));
    FILE *read_only = std::fopen(path.c_str(), "r");
    ASSERT_NE(read_only, nullptr);
    delete engine_;
    rec_.requests.clear();
    engine_ = new cmmtarget(driver_, read_only);
    engine_->set_line_sink(chart_test::record_line, &rec_);
    ASSERT_EQ(engine_->add_rect(0, 0, 10, 300, 0, 0, 0, 0, 0), QF_OK);
    EXPECT_EQ(engine_->output_page(), QF_ABORTED);
    EXPECT_EQ(rec_.requests.size(), 1u);
    std::fclose(read_only);
}

TEST_F(ChartTest, FailedLineStopsThePageWithTheDriversResult)
{
    make_engine();
    rec_.fail_at = 3;
    ASSERT_EQ(engine_->add_rect(0, 0, 10, 10, 0, 0, 0, 0, 0), QF_OK);
    EXPECT_EQ(engine_->output_page(), QF_WRITE_FAILED);
    EXPECT_EQ(rec_.requests.size(), 3u);
    EXPECT_NE(env_->log().find("cmmtarget::print_page: send_data failed"), std::string::npos);
}

// The element added first lies on top, whichever line each one starts on; a raw character
// clears every channel of the raw patch under it.
TEST_F(ChartTest, FirstAddedElementLiesOnTop)
{
    make_engine(40, 40, 3);
    engine_->ink_direct = 1;
    ASSERT_EQ(engine_->add_rect(10, 5, 10, 10, 2, 1, 1, 1, 1), QF_OK);     // first, starts lower
    ASSERT_EQ(engine_->add_rect(0, 0, 15, 10, 2, 2, 2, 2, 2), QF_OK);
    ASSERT_EQ(engine_->add_rect(12, 8, 20, 2, 2, 3, 3, 3, 3), QF_OK);      // last, under both
    ASSERT_EQ(engine_->output_page(), QF_OK);
    EXPECT_EQ(pixel(*line(2), 12)[0], 2);
    EXPECT_EQ(pixel(*line(6), 12)[0], 1);
    EXPECT_EQ(pixel(*line(6), 5)[0], 2);
    EXPECT_EQ(pixel(*line(8), 12)[0], 1);
    EXPECT_EQ(pixel(*line(8), 25)[0], 3);
    EXPECT_EQ(pixel(*line(12), 12)[0], 1);
    EXPECT_EQ(pixel(*line(12), 25)[0], 0);

    rec_.requests.clear();
    engine_->add_text(0, 0, "\x7f", 10, 1, 0);          // the boxed glyph: ink on its frame
    for (int c = 0; c < 3; c++)
        ASSERT_EQ(engine_->add_rect(0, 0, 6, 10, 4, c, 255, 0, 0), QF_OK);
    ASSERT_EQ(engine_->output_page(), QF_OK);
    const chart_test::request *q = line(1);               // the glyph's top bar
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->raw.size(), 40u * 3);
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(q->raw[size_t(0 * 3 + c)], 0) << c;     // under the glyph's ink
        EXPECT_EQ(q->raw[size_t(5 * 3 + c)], 32767) << c; // the cell's empty column
    }
}

// Parts of elements left of the line (a turned element beyond wrap_width) or right of it are
// not drawn; raw drawing into a channel the page lacks is skipped and logged once a page.
TEST_F(ChartTest, DrawingStaysInsideTheLineBuffers)
{
    make_engine(200, 100, 4);
    driver_->pageinfo_rec.image_width = 150;   // the line is narrower than the placed page
    engine_->ink_direct = 1;
    engine_->wrap_width = 100;
    engine_->set_rotated(1);
    // Turned: x = 100 - 90 - 30 = -20, 30 wide, 10 high.
    ASSERT_EQ(engine_->add_rect(0, 90, 10, 30, 2, 0, 0, 0, 9), QF_OK);
    ASSERT_EQ(engine_->add_text(20, 95, "AB", 20, 0, 0), QF_OK);
    ASSERT_EQ(engine_->add_element(20, 110, 20, 30, 2, 0, 0, 0, 7, TARGET_MARKER), QF_OK);
    engine_->set_rotated(0);
    ASSERT_EQ(engine_->add_rect(140, 40, 60, 5, 2, 0, 0, 0, 8), QF_OK);
    ASSERT_EQ(engine_->add_text(130, 10, "W", 30, 1, 0), QF_OK);
    ASSERT_EQ(engine_->add_rect(0, 60, 10, 2, 4, 5, 255, 0, 0), QF_OK);
    ASSERT_EQ(engine_->add_rect(0, 70, 10, 2, 8, 6, 2550, 0, 0), QF_OK);
    ASSERT_EQ(engine_->output_page(), QF_OK);
    for (const chart_test::request &q : rec_.requests)
        EXPECT_EQ(q.width, 150u);
    EXPECT_EQ(pixel(*line(0), 0)[0], 9);
    EXPECT_EQ(pixel(*line(0), 9)[0], 9);
    EXPECT_EQ(pixel(*line(0), 10)[0], 0);
    EXPECT_EQ(pixel(*line(40), 139)[0], 0);
    EXPECT_EQ(pixel(*line(40), 149)[0], 8);
    // The lines of the refused channels are drawn but carry no raw values.
    EXPECT_EQ(line(60)->command, 12u);
    EXPECT_EQ(line(70)->command, 12u);
    const std::string log = env_->log();
    const std::string refused = "raw channel 5 outside the 4 channels of the page";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    EXPECT_EQ(log.find("raw channel 6"), std::string::npos);
}

TEST_F(ChartTest, LineSizesBeyondTheAllocatorAreRefused)
{
    struct row {
        int width, channels;
    };
    for (const row &r : {row{1 << 30, 1}, row{200000000, 12}}) {
        SCOPED_TRACE(r.width);
        delete engine_;
        delete driver_;
        make_engine(100, 100, r.channels);
        driver_->pageinfo_rec.image_width = r.width;
        ASSERT_EQ(engine_->add_rect(0, 0, 10, 10, 0, 0, 0, 0, 0), QF_OK);
        EXPECT_EQ(engine_->output_page(), QF_NO_MEMORY);
        EXPECT_TRUE(rec_.requests.empty());
        EXPECT_NE(env_->log().find("cmmtarget::print_page: alloc_buffers failed"), std::string::npos);
    }
}

TEST_F(ChartTest, UnknownCommandPrintsNothing)
{
    make_engine();
    chart_info info{};
    EXPECT_EQ(engine_->print_page("nosuchchart", &info), QF_FAILED);
    const std::string log = env_->log();
    const size_t at = log.find("cmmtarget::print_page: unknown command:\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("nosuchchart", at), std::string::npos) << log;
    EXPECT_TRUE(rec_.requests.empty());
}

// Text: characters one width apart; a character that would end at or past wrap_width starts
// the next text line (at least one character a line).
TEST_F(ChartTest, TextWrapsAtTheWrapWidth)
{
    make_engine();
    engine_->wrap_width = 250;
    ASSERT_EQ(engine_->add_text(10, 20, "abcd", 100, 0, 0), QF_OK);
    std::vector<std::vector<int>> got;
    for (const target_element *e = engine_->elements; e; e = e->next)
        got.insert(got.begin(), {e->character, e->x, e->y, e->width, e->height, e->colour_kind});
    const std::vector<std::vector<int>> want = {
        {'a', 10, 20, 60, 100, 0}, {'b', 70, 20, 60, 100, 0}, {'c', 130, 20, 60, 100, 0},
        {'d', 10, 120, 60, 100, 0}};
    EXPECT_EQ(got, want);

    engine_->free_elements();
    engine_->wrap_width = 50;
    ASSERT_EQ(engine_->add_text(0, 0, "xy", 100, 0, 0), QF_OK);
    EXPECT_EQ(engine_->elements->x, 0);
    EXPECT_EQ(engine_->elements->y, 100);
}

TEST(NeutralAdjustments, FillTheRecordFieldByField)
{
    color_adjustments a;
    std::memset(&a, 0x5a, sizeof(a));
    fill_neutral_adjustments(&a, 230);
    const std::vector<int> factors = {a.correction, a.black_point, a.contrast_factor, a.brightness_factor,
                                      a.gamut_factor, a.ink_factor, a.shadow_factor, a.y_factor,
                                      a.m_factor, a.c_factor, a.k_factor};
    EXPECT_EQ(factors, (std::vector<int>{1, 100, 100, 100, 100, 230, 100, 100, 100, 100, 100}));
    EXPECT_EQ(a.grey_weight, 50);
    EXPECT_EQ(a.red_weight, 30);
    // Green, blue and reserved_a as one little-endian word.
    uint32_t word;
    std::memcpy(&word, &a.green_weight, 4);
    EXPECT_EQ(word, 2875u);
    EXPECT_EQ(a.ucr_override, 0);
    EXPECT_EQ(std::vector<int>({a.flag_a, a.flag_b, a.flag_c, a.flag_d}), std::vector<int>({1, 1, 1, 1}));
    EXPECT_EQ(a.multi_saturation, 0);
    EXPECT_EQ(a.settings.mode, 2);
    EXPECT_EQ(a.settings.colorspace, 7);
    EXPECT_EQ(a.settings.intent, 5);
    EXPECT_EQ(a.settings.ref_light, 50);
    colour_settings zero;
    std::memset(&zero, 0, sizeof(zero));
    zero.mode = 2;
    zero.colorspace = 7;
    zero.intent = 5;
    zero.ref_light = 50;
    EXPECT_EQ(std::memcmp(&zero, &a.settings, sizeof(zero)), 0);
}

} // namespace
