// Tests of Epson pages: the weave of a table of head and pass configurations replayed on a
// simulated head (every dot lands once, where the page loop put it), the fixed byte forms of
// the page and document commands, and failures that must free the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "driverdata/qffile_class.h"
#include "epson_decoder.h"
#include "epson_head_sim.h"
#include "printer_stream_fixture.h"
#include "printers/epson_class.h"
#include "support/buffer_list.h"
#include "support/result_codes.h"
#include "support/support.h"

namespace qf_test {
namespace {

using lines_t = std::vector<std::vector<std::string>>;

// Dots of a test page: a few blank lines, then pseudo-random dots of `bits` bits.
lines_t test_lines(int count, int channels, int pixels, int bits, unsigned seed)
{
    lines_t lines;
    const int bytes = (pixels * bits + 7) / 8;
    unsigned s = seed;
    for (int i = 0; i < count; i++) {
        if (i % 11 == 5) {
            lines.push_back({});
            continue;
        }
        std::vector<std::string> l;
        for (int c = 0; c < channels; c++) {
            std::string d((size_t)bytes, '\0');
            for (int x = 0; x < pixels; x++) {
                s = s * 1103515245u + 12345u;
                int v = (s >> 16) % 5 == 0 ? (int)((s >> 8) % ((1u << bits) - 1)) + 1 : 0;
                const int bit = x * bits;
                d[(size_t)(bit / 8)] = (char)(d[(size_t)(bit / 8)] | v << (8 - bits - bit % 8));
            }
            l.push_back(d);
        }
        lines.push_back(l);
    }
    return lines;
}

// Lines of 8-bit dot codes as the page loop hands them in when the printer resolution is a
// multiple of the dither resolution: a few blank lines, else per channel and pixel one of the
// channel's values (a third of the pixels) or 0.
lines_t code_lines(int count, int pixels, const std::vector<std::vector<int>> &values,
                   unsigned seed)
{
    lines_t lines;
    unsigned s = seed;
    for (int i = 0; i < count; i++) {
        if (i % 11 == 5) {
            lines.push_back({});
            continue;
        }
        std::vector<std::string> l;
        for (const std::vector<int> &v : values) {
            std::string d((size_t)pixels, '\0');
            for (int x = 0; x < pixels; x++) {
                s = s * 1103515245u + 12345u;
                if ((s >> 16) % 3 == 0)
                    d[(size_t)x] = (char)v[(s >> 8) % v.size()];
            }
            l.push_back(d);
        }
        lines.push_back(l);
    }
    return lines;
}

// The Epson generator with every raster line it is handed recorded (the page start's blank
// lines included): with z passes these are the 1- and 2-bit lines that the base class split
// each page loop line into.
class recording_epson : public epson_class {
public:
    lines_t raster;
    std::vector<int> bits;   // bits a pixel of each channel of the recorded lines

protected:
    int driver_print_line() override
    {
        std::vector<std::string> l;
        bits.clear();
        for (int c = 0; c < current_line->count; c++) {
            const channelline &ch = current_line->channel[c];
            l.emplace_back(ch.data ? std::string((const char *)ch.data, ch.len) : std::string());
            bits.push_back(ch.info.bits);
        }
        raster.push_back(l);
        return epson_class::driver_print_line();
    }
    int driver_print_empty_line() override
    {
        raster.emplace_back();
        return epson_class::driver_print_empty_line();
    }
};

class EpsonPage : public printer_stream_test<recording_epson> {
protected:
    // A page of `height` 1/1000 inch on a plain head of `nozzles` nozzles at `spacing_dpi`.
    void setup(int x_dpi, int y_dpi, int nozzles, int spacing_dpi, int weave, int bits,
               int channel_count, int height = 2000)
    {
        std::strcpy(doc.module, "Epson");
        std::strcpy(doc.id, "PS6C");
        doc.driver_param[0] = 19;
        page.color_mode = 2;
        page.printer_dpi_x = page.dither_dpi_x = x_dpi;
        page.printer_dpi_y = page.dither_dpi_y = y_dpi;
        page.printer_width = pixels;
        page.width = 2000;
        page.height = height;
        page.margin_left = page.margin_right = page.margin_top = page.margin_bottom = 100;
        page.min_margin_left = page.min_margin_right = 100;
        page.min_margin_top = page.min_margin_bottom = 100;
        page.cartridge_param[0] = page.cartridge_param[2] = nozzles;
        page.cartridge_param[1] = page.cartridge_param[3] = spacing_dpi;
        page.mode_param[0] = 16;
        page.mode_param[1] = weave;
        page.mode_param[2] = 1;
        static const uint8_t ids[6] = {4, 6, 5, 7, 11, 9};
        channels.numchannels = (uint16_t)channel_count;
        for (int c = 0; c < channel_count; c++) {
            channels.channel[c].id = ids[c];
            channels.channel[c].bits = (uint8_t)bits;
            channels.channel[c].planes = 1;
            channels.channel[c].levels = (uint8_t)((1 << bits) - 1);
        }
    }

    // Prints the lines as one page (the top feed noted after the page start) and closes.
    int print_page(const lines_t &lines)
    {
        int rc = printer->begin_document(port, &doc);
        if (rc == 0)
            rc = printer->begin_page(&page, &channels);
        top_feed = rc == 0 ? printer->info().top_feed : 0;
        for (size_t i = 0; rc == 0 && i < lines.size(); i++) {
            if (lines[i].empty()) {
                rc = printer->print_empty_line();
                continue;
            }
            ditheredline d;
            memset(&d, 0, sizeof d);
            d.count = (uint16_t)lines[i].size();
            for (size_t c = 0; c < lines[i].size(); c++) {
                d.channel[c].info = channels.channel[c];
                d.channel[c].len = (uint32_t)lines[i][c].size();
                d.channel[c].data = (uint8_t *)lines[i][c].data();
            }
            rc = printer->print_line(&d);
        }
        if (rc == 0)
            rc = printer->end_page();
        if (rc == 0)
            rc = printer->end_document();
        int close_rc = port->close();
        return rc ? rc : close_rc;
    }

    // Prints the lines, replays the stream and compares every dot with the input: input line
    // i lands on raster line i + the top feed (lines above the paper are dropped). Lines split
    // over z passes are compared with the split lines the generator was handed, which land on
    // the raster lines in the order they were handed in.
    void check_weave(const lines_t &lines, int bits, const channelset &set,
                     const epson_head_layout &layout = {})
    {
        const channelset input = set;
        ASSERT_EQ(print_page(lines), 0) << env_->log();
        const int zpass_y = page.printer_dpi_y / page.dither_dpi_y;
        const bool split = zpass_y > 1 || page.printer_dpi_x != page.dither_dpi_x;
        if (split) {
            ASSERT_GE(top_feed, 0);
            ASSERT_EQ(printer->raster.size(), (size_t)top_feed + lines.size() * zpass_y);
        }
        const lines_t &want_lines = split ? printer->raster : lines;
        const int first = split ? 0 : top_feed;   // raster line of want_lines[0]
        epson_stream s = decode_epson(out);
        ASSERT_EQ(s.error, "");
        epson_printed printed = epson_simulate(s, 0, page.printer_dpi_x, page.printer_dpi_y,
                                               pixels, layout);
        ASSERT_EQ(printed.error, "");
        int missing = 0, extra = 0, dots = 0;
        for (size_t i = 0; i < want_lines.size(); i++) {
            const int line = (int)i + first;
            for (int c = 0; c < input.numchannels; c++) {
                auto it = printed.dots.find({input.channel[c].id, line});
                const int b = split ? printer->bits[(size_t)c] : bits;
                for (int x = 0; x < pixels; x++) {
                    int want = want_lines[i].empty() || line < 0
                                   ? 0
                                   : epson_pixel(want_lines[i][(size_t)c], b, x);
                    int got = it == printed.dots.end() ? 0 : it->second[(size_t)x];
                    dots += want != 0;
                    missing += want && want != got;
                    extra += got && got != want;
                }
            }
        }
        EXPECT_GT(dots, 0);
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(extra, 0);
        EXPECT_LT(printed.max_line, first + (int)want_lines.size());
        EXPECT_EQ(s.form_feeds, 1);
    }

    int top_feed = 0;
    int pixels = 48;
};

TEST_F(EpsonPage, WeaveConfigurationsPrintEveryDotOnce)
{
    // z-pass rows: the dither resolution divides the printer's, and the page loop's lines carry
    // one 8-bit dot code a pixel whose dots the split spreads over the passes (code per channel)
    struct weave_case {
        const char *name;
        int x_dpi, y_dpi, nozzles, spacing_dpi, weave, bits;
        const char *weave_string;
        int dither_x, dither_y;   // 0: the printer resolution
        const char *zpass_codes;  // per channel its z-pass code
    } cases[] = {
        {"no weave", 360, 360, 1, 360, 0x00, 1, "", 0, 0, ""},
        {"spacing 1", 360, 360, 16, 360, 0x11, 2, "", 0, 0, ""},
        {"spacing 2", 720, 720, 16, 360, 0x11, 2, "", 0, 0, ""},
        {"spacing 4", 720, 720, 24, 180, 0x11, 2, "", 0, 0, ""},
        {"spacing 8, two passes", 1440, 720, 32, 90, 0x21, 2, "", 0, 0, ""},
        {"spacing 3, four passes", 1440, 360, 24, 120, 0x41, 1, "", 0, 0, ""},
        {"spacing 6, package 3", 720, 720, 30, 120, 0x11, 1, "", 0, 0, ""},
        {"spacing 16", 720, 720, 40, 45, 0x11, 1, "", 0, 0, ""},
        {"spacing 12, two passes", 1440, 720, 48, 60, 0x21, 1, "", 0, 0, ""},
        {"single feed", 720, 720, 16, 180, 0x10, 1, "", 0, 0, ""},
        {"weave string", 720, 720, 24, 180, 0x11, 2, "05B001C001D005A0", 0, 0, ""},
        {"broken weave string", 720, 720, 24, 180, 0x11, 2, "05B001C001D005B0", 0, 0, ""},
        {"z-pass lines, two y passes", 720, 720, 24, 180, 0x11, 1, "", 720, 360, "1122"},
        {"z-pass lines, four y passes", 720, 720, 24, 180, 0x11, 1, "", 720, 180, "1111"},
        {"z-pass drops, two x and y passes", 1440, 720, 32, 90, 0x21, 2, "", 720, 360, "4444"},
        {"z-pass lines, two x and y passes", 1440, 720, 32, 90, 0x21, 1, "", 720, 360, "1212"},
    };
    // dot codes per z-pass code: counts of dots (1), even and odd pass dots in the low and
    // high nibble (2), large, medium and small drops (4)
    const std::vector<int> codes_1 = {1, 2, 3, 4}, codes_2 = {0x01, 0x10, 0x11},
                           codes_4 = {64, 8, 1, 72, 65, 9};
    for (const weave_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setup(c.x_dpi, c.y_dpi, c.nozzles, c.spacing_dpi, c.weave, c.bits, 4);
        std::strcpy(page.weave, c.weave_string);
        const int count = c.y_dpi * 1800 / 1000 - 20;
        if (!c.zpass_codes[0]) {
            check_weave(test_lines(count, 4, pixels, c.bits, 7), c.bits, channels);
            continue;
        }
        page.dither_dpi_x = c.dither_x;
        page.dither_dpi_y = c.dither_y;
        const int zpass_y = c.y_dpi / c.dither_y;
        std::vector<std::vector<int>> values;
        for (int ch = 0; ch < 4; ch++) {
            const int code = c.zpass_codes[ch] - '0';
            channels.channel[ch].bits = 8;
            channels.channel[ch].zpass_code = (uint8_t)code;
            values.push_back(code == 2 ? codes_2 : code == 4 ? codes_4 : codes_1);
            if (code == 1)
                values.back().resize((size_t)zpass_y);   // at most one dot a pass
        }
        const lines_t lines =
            code_lines(count / zpass_y, pixels * c.dither_x / c.x_dpi, values, 7);
        check_weave(lines, c.bits, channels);
    }
}

TEST_F(EpsonPage, HeadLayoutsAndPageKindsPrintEveryDotOnce)
{
    struct layout_case {
        const char *name;
        const char *model;
        int nozzles;
        void (*adjust)(docinfo &, pageinfo &, channelset &);
        epson_head_layout layout;
    } cases[] = {
        {"borderless", "PS6C", 40,
         [](docinfo &, pageinfo &p, channelset &) {
             p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
             p.min_margin_left = p.min_margin_right = p.min_margin_top = p.min_margin_bottom = 0;
         },
         {}},
        {"borderless above the paper", "PS6C", 40,
         [](docinfo &d, pageinfo &p, channelset &) {
             p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
             p.min_margin_left = p.min_margin_right = p.min_margin_top = p.min_margin_bottom = 0;
             d.driver_param[2] = 50;
         },
         {}},
        {"dtf", "PS6C", 32,
         [](docinfo &, pageinfo &p, channelset &c) {
             c.dtf = 1;
             c.channel[2].dtf = c.channel[3].dtf = 1;
             p.dtf_on_top = 0;
         },
         {}},
        // columns of 30 nozzles one below the other: rows 60, 60 and 30 below yellow, a nozzle
        // pitch of four lines; the paper starts below the lowest row (top offset -0.4 inch)
        {"colour interleave", "C64", 30,
         [](docinfo &d, pageinfo &, channelset &) { d.driver_param[2] = 400; },
         {{{4, 240}, {5, 240}, {6, 120}}, {}}},
        // a second head half a pitch lower prints every other head row of each ink
        {"twin heads", "T3100", 16, nullptr,
         {{{21, 2}, {24, 2}, {25, 2}, {26, 2}}, {{21, 4}, {24, 7}, {25, 6}, {26, 5}}}},
        // black and magenta half a nozzle pitch lower
        {"staggered columns", "R800", 16, nullptr, {{{4, 2}, {6, 2}}, {}}},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setup(720, 720, c.nozzles, 180, 0x11, 2, 4);
        std::strcpy(doc.id, c.model);
        if (c.adjust)
            c.adjust(doc, page, channels);
        check_weave(test_lines(1200, 4, pixels, 2, 11), 2, channels, c.layout);
    }
}

// Line buffers come from blocks of many nodes: a page of thousands of stored lines asks the
// heap for a handful of blocks, not once a line, and still prints every dot once.
TEST_F(EpsonPage, LineBuffersComeFromFewBlocks)
{
    static int blocks;
    blocks = 0;
    buffer_list::set_node_allocator([](size_t n) -> void * {
        blocks++;
        return std::malloc(n);
    });
    setup(720, 720, 24, 180, 0x11, 2, 4);
    check_weave(test_lines(1200, 4, pixels, 2, 5), 2, channels);
    buffer_list::set_node_allocator(nullptr);
    EXPECT_GT(blocks, 0);
    EXPECT_LE(blocks, 12);
}

// A 4-bit channel of the split models prints as two planes: the high two bits in its own
// colour, the low two bits in the partner colour (cyan with 8, magenta with 9).
TEST_F(EpsonPage, SplitFourBitChannelsPrintBothPlanes)
{
    setup(720, 720, 16, 180, 0x11, 2, 4);
    std::strcpy(doc.id, "XP510");
    for (int c : {1, 2}) {
        channels.channel[c].bits = 4;
        channels.channel[c].levels = 15;
    }
    const channelset input = channels;
    lines_t lines;
    unsigned seed = 5;
    for (int i = 0; i < 900; i++) {
        std::vector<std::string> l;
        for (int c = 0; c < 4; c++) {
            const int bits = input.channel[c].bits;
            std::string d((size_t)(pixels * bits / 8), '\0');
            for (int x = 0; x < pixels; x++) {
                seed = seed * 1103515245u + 12345u;
                int v = (seed >> 16) % 3 == 0 ? (int)((seed >> 8) % ((1u << bits) - 1)) + 1 : 0;
                const int bit = x * bits;
                d[(size_t)(bit / 8)] = (char)(d[(size_t)(bit / 8)] | v << (8 - bits - bit % 8));
            }
            l.push_back(d);
        }
        lines.push_back(l);
    }
    ASSERT_EQ(print_page(lines), 0) << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    // the split colours' raster blocks name 3 bits; their rows hold the two-bit planes
    int split_blocks = 0;
    for (epson_block &b : s.blocks)
        if (b.bits == 3) {
            b.bits = 2;
            split_blocks++;
        }
    EXPECT_GT(split_blocks, 0);
    // the second column sits half a nozzle pitch (two lines) lower: black, magenta and 9
    epson_head_layout layout{{{4, 2}, {6, 2}, {9, 2}}, {}};
    epson_printed printed = epson_simulate(s, 0, 720, 720, pixels, layout);
    ASSERT_EQ(printed.error, "");
    struct plane {
        int channel, id, shift;
    } planes[] = {{0, 4, 0}, {3, 7, 0}, {2, 5, 2}, {2, 8, 0}, {1, 6, 2}, {1, 9, 0}};
    int missing = 0, extra = 0, dots = 0;
    for (size_t i = 0; i < lines.size(); i++)
        for (const plane &p : planes) {
            auto it = printed.dots.find({p.id, (int)i + top_feed});
            const int bits = input.channel[p.channel].bits;
            for (int x = 0; x < pixels; x++) {
                int want = (epson_pixel(lines[i][(size_t)p.channel], bits, x) >> p.shift) & 3;
                int got = it == printed.dots.end() ? 0 : it->second[(size_t)x];
                dots += want != 0;
                missing += want && want != got;
                extra += got && got != want;
            }
        }
    EXPECT_GT(dots, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(extra, 0);
}

// The bundled printers' modes on their first size (two inches of lines) and on square
// borderless pages printed to their last line: on a borderless page the last lines are printed
// by the nozzles of the bottom edge alone, however far up the head those sit.
TEST_F(EpsonPage, BundledPrintersWeaveTheirModes)
{
    struct mode_case {
        const char *driver;
        int quality, paper;
        int x_dpi, y_dpi;
        const char *weave;
        epson_head_layout layout;
        int borderless;   // 0: the first size; else the side of a borderless page (1/1000 in)
    } cases[] = {
        {"Epson_PhotoStudio_6C", 0, 0, 360, 360, "61B061C058A0", {}, 0},
        {"Epson_PhotoStudio_6C", 1, 0, 720, 720, "", {}, 0},
        {"Epson_PhotoStudio_6C", 2, 0, 1440, 720, "", {}, 0},
        // staggered columns: black and magenta half a nozzle pitch (two lines) lower
        {"Epson_PhotoStudio_8R", 1, 0, 720, 720, "", {{{4, 2}, {6, 2}}, {}}, 0},
        {"Epson_PhotoStudio_8R", 2, 0, 1440, 720, "", {{{4, 2}, {6, 2}}, {}}, 0},
        {"Epson_PhotoStudio_6C", 0, 0, 360, 360, "61B061C058A0", {}, 5000},
        {"Epson_PhotoStudio_6C", 0, 0, 360, 360, "61B061C058A0", {}, 3500},
        {"Epson_PhotoStudio_6C", 1, 1, 720, 720, "", {}, 5000},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + std::to_string(c.quality) + " " +
                     std::to_string(c.borderless));
        TearDown();
        SetUp();
        ASSERT_EQ(copy_bundled_share(env_), "");
        std::unique_ptr<qffile_class> reader(new qffile_class());
        ASSERT_EQ(reader->open_description_file(c.driver, 0), 0) << env_->log();
        ASSERT_EQ(reader->complete_docinfo(&doc), 0) << env_->log();
        EXPECT_STREQ(doc.module, "Epson");
        page.size_number = 1;
        page.paper_id = c.paper;
        page.quality_id = c.quality;
        page.color_mode = 2;
        ASSERT_EQ(reader->complete_pageinfo(&page), 0) << env_->log();
        ASSERT_EQ(reader->open_page_colormatch(), 0) << env_->log();
        channelset *set = nullptr;
        ASSERT_EQ(reader->get_dither_info(&set), 0);
        ASSERT_EQ(set->numchannels, 6);
        channels = *set;
        EXPECT_EQ(page.printer_dpi_x, c.x_dpi);
        EXPECT_EQ(page.printer_dpi_y, c.y_dpi);
        EXPECT_STREQ(page.weave, c.weave);
        pixels = 96;
        page.printer_width = pixels;
        int count = c.y_dpi * 2;
        if (c.borderless) {
            page.width = page.height = c.borderless;
            page.margin_left = page.margin_right = page.margin_top = page.margin_bottom = 0;
            page.min_margin_left = page.min_margin_right = 0;
            page.min_margin_top = page.min_margin_bottom = 0;
            count = c.borderless * c.y_dpi / 1000;
        }
        const int bits = channels.channel[0].bits;
        check_weave(test_lines(count, 6, pixels, bits, 3), bits, channels, c.layout);
    }
}

// The rows of a head pass balanced and compressed on the row pool, beside the generator's
// thread: the bytes without the pool, for pools of 0, 1 and 3 helpers. On each page the
// passes overlap: a phase drawn ahead changes the bytes, so rows of it were balanced.
TEST_F(EpsonPage, PassRowsOnTheRowPoolWriteTheBytesOfOneThread)
{
    struct pool_case {
        const char *name;
        const char *model;
        int x_dpi, y_dpi, nozzles, spacing_dpi, weave, bits;
        void (*adjust)(docinfo &, pageinfo &, channelset &);
    } cases[] = {
        {"spacing 2", "PS6C", 720, 720, 16, 360, 0x11, 2, nullptr},
        {"spacing 8, two passes", "PS6C", 1440, 720, 32, 90, 0x21, 2, nullptr},
        {"spacing 3, four passes", "PS6C", 1440, 360, 24, 120, 0x41, 1, nullptr},
        {"spacing 6, package 3", "PS6C", 720, 720, 30, 120, 0x11, 1, nullptr},
        {"borderless", "PS6C", 720, 720, 40, 180, 0x11, 2,
         [](docinfo &, pageinfo &p, channelset &) {
             p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
             p.min_margin_left = p.min_margin_right = p.min_margin_top = p.min_margin_bottom = 0;
         }},
        // zero rows ahead of the shifted colours' rows
        {"dtf", "PS6C", 720, 720, 32, 180, 0x11, 2,
         [](docinfo &, pageinfo &p, channelset &c) {
             c.dtf = 1;
             c.channel[2].dtf = c.channel[3].dtf = 1;
             p.dtf_on_top = 0;
         }},
        {"twin heads", "T3100", 720, 720, 16, 180, 0x11, 2, nullptr},
        {"staggered columns", "R800", 720, 720, 16, 180, 0x11, 2, nullptr},
    };
    for (const pool_case &c : cases) {
        SCOPED_TRACE(c.name);
        const lines_t lines = test_lines(c.y_dpi * 1800 / 1000 - 20, 4, pixels, c.bits, 13);
        auto print_with = [&](int helpers, bool shifted) {
            TearDown();
            SetUp();
            setup(c.x_dpi, c.y_dpi, c.nozzles, c.spacing_dpi, c.weave, c.bits, 4);
            std::strcpy(doc.id, c.model);
            if (c.adjust)
                c.adjust(doc, page, channels);
            printer->set_row_helpers(helpers);
            if (shifted)
                g_support->exchange_error();
            EXPECT_EQ(print_page(lines), 0) << env_->log();
            return out;
        };
        const std::string one = print_with(-1, false);
        EXPECT_GT(one.size(), 1000u);
        EXPECT_TRUE(print_with(-1, true) != one) << "no rows balanced";
        for (int helpers : {0, 1, 3})
            EXPECT_TRUE(print_with(helpers, false) == one) << helpers << " helpers";
    }
}

// A row that compresses to more than a pass row holds (lines longer than the page's, of
// bytes that do not repeat) fails the page with the same message and bytes with and without
// the row pool, and nothing is written past the row's buffer.
TEST_F(EpsonPage, ARowTooLongForThePassFailsThePage)
{
    std::string one;
    for (int helpers : {-1, 0, 3}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        TearDown();
        SetUp();
        setup(360, 360, 16, 360, 0x11, 2, 4);
        printer->set_row_helpers(helpers);
        // 48 pixels of 2 bits: 12 bytes, a weave line of 16, 17 once compressed
        std::string row(16, '\0');
        for (size_t i = 0; i < row.size(); i++)
            row[i] = (char)(0x11 * (i % 15 + 1) + i / 15);
        const lines_t lines(100, std::vector<std::string>(4, row));
        EXPECT_EQ(print_page(lines), QF_FAILED);
        EXPECT_NE(env_->log().find("epson::print_headbuffer: buffer overflow is=17 max=16"),
                  std::string::npos)
            << env_->log();
        if (helpers < 0)
            one = out;
        EXPECT_GT(one.size(), 100u);
        EXPECT_TRUE(out == one);
    }
}

TEST_F(EpsonPage, BundledEscprPrinterSendsItsLines)
{
    ASSERT_EQ(copy_bundled_share(env_), "");
    std::unique_ptr<qffile_class> reader(new qffile_class());
    ASSERT_EQ(reader->open_description_file("Epson_EcoTank_ET22", 0), 0) << env_->log();
    ASSERT_EQ(reader->complete_docinfo(&doc), 0) << env_->log();
    page.size_number = 1;
    page.quality_id = 1;
    page.color_mode = 2;
    ASSERT_EQ(reader->complete_pageinfo(&page), 0) << env_->log();
    ASSERT_EQ(reader->open_page_colormatch(), 0) << env_->log();
    channelset *set = nullptr;
    ASSERT_EQ(reader->get_dither_info(&set), 0);
    ASSERT_EQ(set->numchannels, 3);
    channels = *set;
    EXPECT_EQ(channels.channel[0].bits, 8);
    page.printer_width = 200;
    lines_t lines;
    for (int l = 0; l < 30; l++) {
        std::vector<std::string> line(3, std::string(200, '\0'));
        for (int c = 0; c < 3; c++)
            for (int x = 0; x < 200; x++)
                line[(size_t)c][(size_t)x] = (char)(x < 80 ? 60 * c : (x * 3 + l + c) & 0xFF);
        lines.push_back(line);
    }
    ASSERT_EQ(print(lines), 0) << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.escpr);
    ASSERT_EQ(s.rgb.size(), lines.size());
    for (size_t l = 0; l < lines.size(); l++)
        for (int x = 0; x < 200; x++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ((uint8_t)s.rgb[(int)l][(size_t)(3 * x + c)],
                          255 - (uint8_t)lines[l][(size_t)c][(size_t)x])
                    << l << "," << x;
}

} // namespace
} // namespace qf_test
