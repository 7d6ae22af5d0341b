// Pinned outputs of the line colour converter: lines of random pixels, repeats, white and black
// through several colour tables, hashed, so a faster conversion must give the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driverdata/qffile_class.h"
#include "pipeline/color_class.h"
#include "pipeline/table_fixture.h"

namespace {

using qf_test::colour_table;
using qf_test::neutral_curves;

class ColorClassPinned : public qf_test::env_test {};

const int width = 613;
const int lines = 14;

// FNV-1a over 16-bit words.
struct hasher {
    uint64_t h = 1469598103934665603ull;
    void add(uint32_t w)
    {
        for (int b = 0; b < 4; b++) {
            h ^= (w >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

// A line of pixels (four components of 8 or 16 bits): random colours, runs of one colour,
// white and black. Lines of the same seed repeat, so later lines meet the caches' colours.
// first: the first component is random too (else 0 for RGB, where it is no colour).
template <typename T> std::vector<T> pixel_line(uint32_t seed, bool four, bool first)
{
    const uint32_t max = sizeof(T) == 1 ? 255 : 65535;
    std::vector<T> line((size_t)width * 4);
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    T px[4] = {0, 0, 0, 0};
    for (int i = 0; i < width; i++) {
        uint32_t pick = next() % 100;
        if (pick < 8) {
            // white: RGB all full, four-colour all zero
            for (int c = 0; c < 4; c++)
                px[c] = (T)(four ? 0 : c == 0 ? 0 : max);
        } else if (pick < 13) {
            for (int c = 0; c < 4; c++)
                px[c] = (T)(four ? (c == 0 ? max : 0) : 0);
        } else if (pick < 40 && i > 0) {
            // a repeat of the left neighbour
        } else {
            for (int c = 0; c < 4; c++)
                px[c] = (T)(next() % (max + 1));
            if (pick < 48) {
                // a component at an end of its range or on a grid point
                int c = 1 + (int)(next() % 3);
                px[c] = (T)(next() % 2 ? max : (next() % 17) * max / 16);
            }
        }
        if (!four && !first && pick >= 8)
            px[0] = 0;
        std::memcpy(&line[(size_t)i * 4], px, sizeof(px));
    }
    return line;
}

// The hash of all converted lines, their line information and the page's ink sums.
template <typename T> uint64_t convert_page(const table_class &table, bool four, bool first)
{
    color_class c;
    c.set_table(&table);
    EXPECT_EQ(0, c.begin_page(0, width));
    hasher h;
    const int n = c.channels();
    for (int y = 0; y < lines; y++) {
        std::vector<T> line = pixel_line<T>((uint32_t)(y % 5), four, first);
        // the later lines are cut short, so their ends are not the caches' old colours
        int count = y < 10 ? width : width - 37 * (y - 9);
        const uint16_t *out = c.convert_line(line.data(), count);
        for (int i = 0; i < count * n; i++)
            h.add(out[i]);
        const color_line_info &li = c.get_line_info();
        h.add((uint32_t)li.empty);
        h.add((uint32_t)li.plain);
        h.add((uint32_t)li.start);
        h.add((uint32_t)li.length);
    }
    for (int ch = 0; ch < n; ch++) {
        h.add((uint32_t)c.ink_sum(ch));
        h.add((uint32_t)c.ink_overflows(ch));
    }
    h.add((uint32_t)c.white_pixels());
    h.add((uint32_t)c.black_pixels());
    c.end_page();
    return h.h;
}

int smooth(int r, int g, int b, int c)
{
    return (int)(2047 + 1900 * std::sin(0.23 * r + 0.31 * g * (c + 1)) * std::cos(0.17 * b - c));
}

// Grid values past the 12 bits of ink, at the ends of what the pixel path takes and beyond.
int edge(int r, int g, int b, int c)
{
    return ((r * 7 + g * 13 + b * 5 + c * 3) % 5 == 0) ? ((r + g + c) % 2 ? 16383 : -16384)
                                                        : smooth(r, g, b, c);
}
int wide(int r, int g, int b, int c)
{
    return (r + g + b + c) % 4 == 0 ? ((r + c) % 2 ? 32767 : -32768) : smooth(r, g, b, c);
}

// Channels of a grid by its table format.
int grid_channels(int table_format)
{
    static const int formats[][2] = {{1, 3}, {3, 4}, {4, 6}, {14, 7}, {22, 9}};
    for (const auto &f : formats)
        if (f[0] == table_format)
            return f[1];
    return 4;
}

// A table from a grid function: table format, curve format and its channels, flags, correction.
struct synthetic {
    const char *name;
    int (*grid)(int, int, int, int);
    int table_format;
    int curve_format;
    int channels;
    uint32_t flags;
    int correction;
    int dtf;          // the last channel is a DTF white, this mask mode + 1
    int sixteen;
    uint64_t want;
};

TEST_F(ColorClassPinned, SyntheticTables)
{
    static const synthetic cases[] = {
        {"KCMY grid 8-bit", smooth, 3, 3, 4, 0, 1, 0, 0, 0x76f71a459ba90b89ull},
        {"KCMY grid 16-bit", smooth, 3, 3, 4, 0, 1, 0, 1, 0xaffe71dd443350a7ull},
        {"KCMYcm grid 8-bit", smooth, 4, 4, 6, 0, 1, 0, 0, 0xf04227fd9472db8aull},
        {"KCMYcm grid, light splits", smooth, 3, 4, 6, 0, 1, 0, 0, 0x6e9ecdb2fe4eabf4ull},
        {"seven-channel grid", smooth, 14, 20, 9, 0, 1, 0, 0, 0x4d44c28c8b629bbull},
        {"nine-channel grid", smooth, 22, 23, 11, 0, 1, 0, 0, 0xb61cf4cd4d7a7033ull},
        {"nine-channel grid 16-bit", smooth, 22, 24, 12, 0, 1, 0, 1, 0x3a925dbfdb52c07dull},
        {"grid at the pixel path's limits", edge, 4, 4, 6, 0, 1, 0, 0, 0x8c109003db8cb679ull},
        {"grid past the pixel path's limits", wide, 4, 4, 6, 0, 1, 0, 1, 0xac1e592b525423ffull},
        {"CMY grid, black generation", smooth, 1, 3, 4, 0, 1, 0, 0, 0x9d13ab77a70af0d0ull},
        {"correction off", smooth, 3, 3, 4, 0, 0, 0, 0, 0xdb30afbd7fbf10e5ull},
        {"correction off, 16-bit", smooth, 3, 3, 4, 0, 0, 0, 1, 0x68b0674e7c2de183ull},
        {"mixed black", smooth, 3, 3, 4, QF_TABLE_MIX_BLACK, 1, 0, 0, 0x42460690bc37fe34ull},
        {"four-colour input", smooth, 3, 3, 4, 1, 1, 0, 0, 0xc9649f07b93ac3d2ull},
        {"four-colour input, 16-bit", smooth, 3, 3, 4, 1, 1, 0, 1, 0xc6b6074a4a7f2f54ull},
        {"DTF white by threshold", smooth, 3, 25, 5, 0, 1, 1, 0, 0x60a26d5bff7c2416ull},
        {"DTF white under every pixel", smooth, 3, 25, 5, 0, 1, 5, 1, 0x37914104e3680494ull},
    };
    for (const synthetic &c : cases) {
        SCOPED_TRACE(c.name);
        colour_table t;
        const int n = grid_channels(c.table_format);
        t.grid(n, c.table_format, smooth);
        channelcurves cv = neutral_curves(c.channels, c.curve_format, 5);
        if (c.dtf) {
            cv.dtf_given = 1;
            cv.dtf_channel_mask = 1;
            cv.dtf_mask_mode = c.dtf - 1;
            cv.white_threshold = 40;
            cv.channel[c.channels - 1].dtf = 1;
        }
        ASSERT_EQ(0, t->set_table(&t.file(), c.flags));
        color_adjustments adj = t->adjustments();
        adj.correction = (int16_t)c.correction;
        adj.settings.intent = 1;
        t->set_color_adjustments(&adj);
        // the colour engine refuses some of these tables (the curves are built before it
        // runs); the grid function below replaces what it made of the grid either way
        t->set_curves(&cv);
        for (int ch = 0; ch < n; ch++)
            for (int i = 0; i < QF_TABLE_ENTRIES; i++)
                t->table().data[ch][i] = (int16_t)c.grid(i % 17, i / 17 % 17, i / 289 % 17, ch);
        t->choose_separation();
        const bool four = (c.flags & QF_TABLE_INPUT_MASK) == 1;
        uint64_t got = c.sixteen ? convert_page<uint16_t>(t.get(), four, c.dtf != 0)
                                 : convert_page<uint8_t>(t.get(), four, c.dtf != 0);
        EXPECT_EQ(c.want, got) << std::hex << "0x" << got << "ull";
    }
}

// The bundled six-ink printer's pages: its glossy paper's grid as the colour line benchmark
// reads it, and its plain paper as the page loop prepares it (neutral adjustments). A change of
// the bundled colour data changes these hashes: take new ones only from an unchanged converter.
TEST_F(ColorClassPinned, BundledSixInkPrinter)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(std::string(QF_TEST_DATA_DIR) + "/share", env_->path("share"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    static const struct {
        const char *name;
        int paper;
        bool adjust;
        int sixteen;
        uint64_t want;
    } cases[] = {
        {"glossy", 1, false, 0, 0x4b0008eb2235e46dull},
        {"glossy 16-bit", 1, false, 1, 0x6ca869f7e93cdfb3ull},
        {"plain, page loop set-up", 0, true, 0, 0xb307b6de378a3fbeull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qffile_class reader;
        ASSERT_EQ(0, reader.open_description_file("Epson_PhotoStudio_6C", 0)) << env_->log();
        pageinfo page;
        std::memset(&page, 0, sizeof(page));
        page.size_number = 1;
        page.paper_id = (int16_t)c.paper;
        page.quality_id = 2;
        page.color_mode = 2;
        matchtable *mt = nullptr;
        channelcurves *cv = nullptr;
        ASSERT_EQ(0, reader.complete_pageinfo(&page)) << env_->log();
        ASSERT_EQ(0, reader.open_page_colormatch()) << env_->log();
        ASSERT_EQ(0, reader.get_colormatch_table(&mt)) << env_->log();
        ASSERT_EQ(0, reader.get_colormatch_curves(&cv)) << env_->log();
        table_class table;
        ASSERT_EQ(0, table.set_table(mt, 0)) << env_->log();
        if (c.adjust) {
            color_adjustments adj = table_class::neutral_adjustments();
            table.set_color_adjustments(&adj);
        }
        ASSERT_EQ(0, table.set_curves(cv)) << env_->log();
        ASSERT_EQ(6, table.get_numchannels());
        uint64_t got = c.sixteen ? convert_page<uint16_t>(table, false, false)
                                 : convert_page<uint8_t>(table, false, false);
        EXPECT_EQ(c.want, got) << std::hex << "0x" << got << "ull";
        table.end_page();
        reader.close_colormatch();
        reader.close();
    }
}

} // namespace
