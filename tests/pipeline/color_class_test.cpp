// Tests of the line colour converter: line information, short-cuts and cache slots, runs of
// one colour, overlay pages, the first RGB component, ink sums past 2^31 and width scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/color_class.h"
#include "pipeline/table_fixture.h"

namespace {

using qf_test::colour_table;
using qf_test::neutral_curves;

// The base class supplies env_, whose log WidthScaling and LongLineIsCut search for the
// converter's messages.
class ColorClass : public qf_test::env_test {};

int flat(int, int, int, int)
{
    return 0;
}

// A converter over a grey (no grid) table of four channels for lines of width pixels.
struct converter {
    colour_table table;
    // Owned here and deleted in the destructor body, which runs before the members are destroyed,
    // so the table outlives the converter that was given its address. A copy of this struct would
    // delete c twice.
    color_class *c = new color_class;
    explicit converter(int width, uint32_t flags = 0, int intent = 1,
                       int (*grid)(int, int, int, int) = flat)
    {
        table.grid(4, 3, grid);
        table->set_table(&table.file(), flags);
        // Takes the present adjustments and changes the intent alone, so the other settings keep
        // the values they have after set_table.
        color_adjustments adj = table->adjustments();
        adj.settings.intent = intent;
        table->set_color_adjustments(&adj);
        channelcurves cv = neutral_curves(4, 3, 1);
        table.build(flags, cv);
        c->set_table(&table.get());
        // An EXPECT, since a fatal ASSERT cannot stand in a constructor. The width is the most a
        // line may hold: LongLineIsCut sends 20 pixels to a page of 10.
        EXPECT_EQ(0, c->begin_page(0, width));
    }
    ~converter()
    {
        c->end_page();
        delete c;
    }
};

std::vector<uint8_t> white_line(int n)
{
    std::vector<uint8_t> line;
    for (int i = 0; i < n; i++) {
        // White is 255 in the last three components; the first does not count for RGB, so its 0
        // leaves the pixel white.
        const uint8_t px[4] = {0, 255, 255, 255};
        line.insert(line.end(), px, px + 4);
    }
    return line;
}

TEST_F(ColorClass, LineInformation)
{
    converter cv(100);
    std::vector<uint8_t> line = white_line(100);
    const uint16_t *out = cv.c->convert_line(line.data(), 100);
    const color_line_info &li = cv.c->get_line_info();
    EXPECT_EQ(1, li.empty);
    EXPECT_EQ(1, li.plain);
    EXPECT_EQ(0, li.start);
    EXPECT_EQ(0, li.length);
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(0, out[i]);
    for (int x : {10, 20}) {
        line[x * 4 + 1] = 100;
        line[x * 4 + 2] = 50;
    }
    out = cv.c->convert_line(line.data(), 100);
    EXPECT_EQ(0, cv.c->get_line_info().empty);
    EXPECT_EQ(0, cv.c->get_line_info().plain);
    EXPECT_EQ(10, cv.c->get_line_info().start);
    // The extent runs from the first to the last pixel that is not white, the white ones between
    // them included: 20 - 10 + 1 = 11.
    EXPECT_EQ(11, cv.c->get_line_info().length);
    EXPECT_GT(out[10 * 4], 0);
    // black is plain
    std::vector<uint8_t> black(400, 0);
    cv.c->convert_line(black.data(), 100);
    EXPECT_EQ(1, cv.c->get_line_info().plain);
    EXPECT_EQ(0, cv.c->get_line_info().empty);
    // The two lines before held no black pixel, so all 100 are this line's.
    EXPECT_EQ(100u, cv.c->black_pixels());
}

TEST_F(ColorClass, OverlayPagesReportWholeLines)
{
    // Intent 5 makes this an overlay page: a white line, which is empty with length 0 under intent
    // 1, is reported here from 0 over all 50 pixels.
    converter cv(50, 0, 5);
    std::vector<uint8_t> line = white_line(50);
    cv.c->convert_line(line.data(), 50);
    const color_line_info &li = cv.c->get_line_info();
    EXPECT_EQ(0, li.empty);
    EXPECT_EQ(0, li.plain);
    EXPECT_EQ(0, li.start);
    EXPECT_EQ(50, li.length);
}

TEST_F(ColorClass, CacheSlotsAndTheFirstComponent)
{
    converter cv(8);
    // two colours whose keys differ by 256 x 4999 share a slot
    uint32_t a = 10u << 8 | 20u << 16 | 30u << 24;
    // Without the low byte, a is 1971210 and b is 1976209, which makes b's components 145, 39 and
    // 30.
    uint32_t b = a + 256u * 4999u;
    const uint8_t pa[4] = {0, 10, 20, 30};
    const uint8_t pb[4] = {0, (uint8_t)(b >> 8), (uint8_t)(b >> 16), (uint8_t)(b >> 24)};
    uint16_t want_a[12] = {0}, want_b[12] = {0};
    // The expected values come from the table itself, past the converter and its cache.
    cv.table->convert(pa, want_a);
    cv.table->convert(pb, want_b);
    std::vector<uint8_t> line;
    for (int i = 0; i < 8; i++) {
        const uint8_t *p = i % 2 ? pb : pa;
        line.insert(line.end(), p, p + 4);
        line[i * 4] = (uint8_t)(i * 31);   // the first component does not count for RGB
    }
    for (int pass = 0; pass < 2; pass++) {
        const uint16_t *out = cv.c->convert_line(line.data(), 8);
        for (int i = 0; i < 8; i++)
            for (int ch = 0; ch < 4; ch++)
                ASSERT_EQ((i % 2 ? want_b : want_a)[ch], out[i * 4 + ch]) << i << "/" << ch;
    }
    // Neighbours differ, so none counts as a repeat, and each colour drives the other out of the
    // shared slot: all 2 x 8 pixels miss, those of the second pass too.
    EXPECT_EQ(16u, cv.c->misses());
    EXPECT_EQ(0u, cv.c->hits());
    // a repeat is taken from the left neighbour
    std::vector<uint8_t> same;
    for (int i = 0; i < 8; i++)
        same.insert(same.end(), pa, pa + 4);
    cv.c->convert_line(same.data(), 8);
    // The first of the 8 pixels has no left neighbour to copy, which leaves 7.
    EXPECT_EQ(7u, cv.c->repeats());
}

// A grid whose every node gives each channel its own amount.
int sloped(int r, int g, int b, int c)
{
    // The product is formed before the remainder: r, g, b = 10, 20, 30 and c = 3 give 4 * 340 =
    // 1360, so 460.
    return (c + 1) * (3 * r + 5 * g + 7 * b) % 900;
}

// Lines of runs (colour, length) through the converter, in 8 and 16 bits: each pixel gets the
// values it gets alone, and the line's ink, extent and counters are those of its pixels.
TEST_F(ColorClass, RunsOfOneColourGiveEachPixelItsOwnValues)
{
    // white, black, two colours, and the first colour with another first component
    const uint8_t colours[5][4] = {
        {0, 255, 255, 255}, {0, 0, 0, 0}, {0, 10, 20, 30}, {0, 200, 100, 50}, {77, 10, 20, 30}};
    // Each first number is an index into colours. Colours 2 and 4 differ in the first component
    // alone, so {4, 3}, {2, 5} counts as one run of 8 pixels with 7 repeats.
    const std::vector<std::vector<std::pair<int, int>>> lines = {
        {{2, 1}},
        {{0, 3}, {2, 9}, {0, 2}},
        {{2, 5}, {3, 4}, {2, 7}, {1, 6}, {0, 1}},
        {{4, 3}, {2, 5}, {3, 1}},
        {{0, 17}},
        {{1, 4}, {2, 1}, {1, 4}},
        {{2, 1}, {3, 2}, {2, 3}, {3, 4}, {2, 5}, {3, 6}, {2, 7}, {3, 8}, {2, 9}},
        {{3, 64}, {0, 3}, {3, 33}},
    };
    for (int sixteen = 0; sixteen < 2; sixteen++)
        for (size_t l = 0; l < lines.size(); l++) {
            SCOPED_TRACE(testing::Message() << "line " << l << (sixteen ? ", 16 bits" : ", 8 bits"));
            std::vector<int> colour;
            for (const auto &run : lines[l])
                colour.insert(colour.end(), (size_t)run.second, run.first);
            const int count = (int)colour.size();
            std::vector<uint8_t> px8;
            std::vector<uint16_t> px16;
            for (int k : colour)
                for (int j = 0; j < 4; j++) {
                    px8.push_back(colours[k][j]);
                    // 257 spreads 0..255 over 0..65535 (100 becomes 25700, 255 becomes 65535), so
                    // both depths describe the same colours.
                    px16.push_back((uint16_t)(colours[k][j] * 257));
                }
            auto convert = [&](color_class *c, int from, int n) {
                return sixteen ? c->convert_line(px16.data() + 4 * from, n)
                               : c->convert_line(px8.data() + 4 * from, n);
            };
            // Two converters, because the line in out is still being compared while the other
            // converts its pixels one by one, each as a line without a left neighbour.
            converter alone(count, 0, 1, sloped), whole(count, 0, 1, sloped);
            const uint16_t *out = convert(whole.c, 0, count);
            uint64_t ink[4] = {0, 0, 0, 0};
            uint64_t repeats = 0;
            int first = -1, last = -1;
            for (int i = 0; i < count; i++) {
                const uint16_t *own = convert(alone.c, i, 1);
                for (int ch = 0; ch < 4; ch++) {
                    ASSERT_EQ(own[ch], out[4 * i + ch]) << "pixel " << i << " channel " << ch;
                    ink[ch] += own[ch];
                }
                const int white = colour[i] == 0, black = colour[i] == 1;
                // Compares components 1 to 3 with those of the pixel before; the test of i comes
                // first because pixel 0 has none.
                const bool same_key = i > 0 && std::equal(&colours[colour[i]][1],
                                                          &colours[colour[i]][4],
                                                          &colours[colour[i - 1]][1]);
                // White and black pixels take their own short-cut and are not counted as repeats,
                // however long their run is.
                repeats += !white && !black && same_key;
                if (!white) {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            }
            // The longest line has 100 pixels, at most 6553500 a channel, so ink_sum holds the
            // whole amount and no overflow count has to be added.
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(ink[ch], (uint64_t)whole.c->ink_sum(ch)) << "channel " << ch;
            EXPECT_EQ(repeats, whole.c->repeats());
            EXPECT_EQ((uint64_t)std::count(colour.begin(), colour.end(), 1),
                      whole.c->black_pixels());
            const color_line_info &li = whole.c->get_line_info();
            EXPECT_EQ(first < 0 ? 1 : 0, li.empty);
            EXPECT_EQ(first < 0 ? 0 : first, li.start);
            EXPECT_EQ(first < 0 ? 0 : last - first + 1, li.length);
        }
}

TEST_F(ColorClass, InkSumsCountPastTwoToTheThirtyOne)
{
    converter cv(1000);
    std::vector<uint8_t> black(4000, 0);
    const uint16_t *out = cv.c->convert_line(black.data(), 1000);
    // This is the channel 0 value of one pixel; a line adds 1000 times as much.
    int64_t per_line = out[0];
    ASSERT_GT(per_line, 0);
    // The fewest lines whose ink passes 3 * 2^31. With a value of 32767, 6442450944 / 32767000
    // gives 196, so 197 lines and a total of 6455099000: 3 overflows and a rest of 12648056.
    int lines = (int)((3ll << 31) / (per_line * 1000)) + 1;
    // Starts at 1 because the line converted above already counts.
    for (int i = 1; i < lines; i++)
        cv.c->convert_line(black.data(), 1000);
    int64_t total = per_line * 1000 * lines;
    EXPECT_EQ(total >> 31, cv.c->ink_overflows(0));
    EXPECT_EQ(total & 0x7FFFFFFF, cv.c->ink_sum(0));
    EXPECT_EQ((uint64_t)lines * 1000, cv.c->pixels());
    uint32_t words[16] = {0};
    cv.c->get_ink_usage(words);
    EXPECT_EQ((uint32_t)(lines * 1000), words[1]);
    // The expected figure is a mean and does not grow with the number of lines: a pixel value of
    // 16384 would give 500, and 32768 would give 1000.
    EXPECT_NEAR(per_line * 1000 / 32768.0, words[3], 2);
}

TEST_F(ColorClass, WidthScaling)
{
    converter cv(300);
    std::vector<uint8_t> line = white_line(100);
    line[50 * 4 + 1] = 0;
    // An entry is the number of extra copies, so 2 prints each pixel three times and 100 pixels
    // fill 300; pixel 50 lands on 150 to 152.
    std::vector<int16_t> repeat(100, 2);
    const uint16_t *out = cv.c->convert_line_scaled(line.data(), 100, 300, repeat.data(), 0);
    EXPECT_GT(out[150 * 4], 0);
    EXPECT_GT(out[152 * 4], 0);
    EXPECT_EQ(0, out[153 * 4]);
    EXPECT_EQ(150, cv.c->get_line_info().start);
    EXPECT_EQ(3, cv.c->get_line_info().length);
    EXPECT_EQ(std::string::npos, env_->log().find("wrong scaling"));
    // One pixel without copies leaves 99 * 3 + 1 = 298 pixels for a width of 300, which is logged.
    repeat[7] = 0;
    cv.c->convert_line_scaled(line.data(), 100, 300, repeat.data(), 0);
    EXPECT_NE(std::string::npos,
              env_->log().find("color_class::scale_up_line: wrong scaling (4 channels)"));
    // downscaling keeps the pixels whose repeat is not negative
    std::vector<int16_t> drop(100, 0);
    for (int i = 1; i < 100; i += 2)
        drop[i] = -1;
    out = cv.c->convert_line_scaled(line.data(), 100, 50, drop.data(), 0);
    // The 50 even pixels stay, so pixel 50 moves to 50 / 2 = 25.
    EXPECT_EQ(25, cv.c->get_line_info().start);
    EXPECT_EQ(1, cv.c->get_line_info().length);
    EXPECT_GT(out[25 * 4], 0);
}

TEST_F(ColorClass, LongLineIsCut)
{
    converter cv(10);
    std::vector<uint16_t> line(80, 0);
    cv.c->convert_line(line.data(), 20);
    EXPECT_NE(std::string::npos, env_->log().find("color_class::convert_line: line too long"));
    // Of the 20 black pixels sent, those past the page width are not counted either.
    EXPECT_EQ(10u, cv.c->pixels());
}

} // namespace
