// Tests of the error diffusion: mean dot density over flat patches, full and empty ink, bit
// packing at every start offset in both directions, serpentine walking, half-resolution
// colours, over-long lines and contone channels; noise drawn ahead of the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/dither_fixture.h"

namespace {

using qf_test::code_at;
using qf_test::drop_of;
using qf_test::flat_line;
using qf_test::make_channel;
using qf_test::make_method;
using qf_test::make_set;

class DitherDiffusion : public qf_test::env_test {};

// Seeded random lines: in each channel runs of 1 .. longest pixels of nothing, full ink or
// amounts up to spread above a level; next gives the generator's other draws.
struct random_inks {
    uint32_t seed;

    int next(int range)
    {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 8) % (uint32_t)range);
    }
    void fill(std::vector<uint16_t> &line, int width, int n, int longest, int spread)
    {
        for (int c = 0; c < n; c++)
            for (int x = 0; x < width;) {
                int run = 1 + next(longest), kind = next(5), base = next(32768);
                for (int k = 0; k < run && x < width; k++, x++)
                    line[(size_t)x * n + c] =
                        (uint16_t)(kind == 0   ? 0
                                   : kind == 1 ? 32767
                                               : (base + next(spread)) % 32768);
            }
    }
};

struct density_case {
    const char *name;
    channelset set;
    int pair;
};

std::vector<density_case> density_cases()
{
    return {
        {"one bit", make_set({make_channel(4, 1, 1, {0, 100})}), 0},
        {"two bits 0/40/70/100", make_set({make_channel(4, 2, 1, {0, 40, 70, 100})}), 0},
        {"two planes 0/35/65/100", make_set({make_channel(4, 1, 2, {0, 35, 65, 100})}), 0},
        {"coupled cyan and magenta",
         make_set({make_channel(4, 2, 1, {0, 40, 70, 100}), make_channel(5, 2, 1, {0, 40, 70, 100}),
                   make_channel(6, 2, 1, {0, 40, 70, 100})}),
         1},
    };
}

TEST_F(DitherDiffusion, MeanDropSizeTracksTheInput)
{
    const int width = 192, lines = 256;
    const double inks[] = {0, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 3.0 / 4, 1};
    for (const density_case &dc : density_cases()) {
        for (double ink : inks) {
            SCOPED_TRACE(std::string(dc.name) + " at " + std::to_string(ink));
            qf_test::ditherer d;
            ASSERT_EQ(0, d.begin(dc.set, make_method(720, 720, 720, 720, 0, dc.pair), width));
            int n = dc.set.numchannels;
            int v = (int)(ink * 32767 + 0.5);
            std::vector<uint16_t> line((size_t)width * n, (uint16_t)v);
            std::vector<double> sum(n, 0);
            std::vector<long> top(n, 0);
            for (int y = 0; y < lines; y++) {
                const ditheredline *out = d->dither_line(line.data(), width, 0);
                for (int c = 0; c < n; c++) {
                    const channelinfo &info = out->channel[c].info;
                    for (int x = 0; x < width; x++) {
                        int code = code_at(*out, c, x);
                        sum[c] += drop_of(info, code);
                        top[c] += code == info.level_value[info.levels - 1];
                    }
                }
            }
            for (int c = 0; c < n; c++) {
                double mean = sum[c] / ((double)width * lines);
                EXPECT_NEAR(ink * 100, mean, 1.5) << "channel " << c;
                if (ink == 1) {
                    EXPECT_EQ((long)width * lines, top[c]) << "full ink, channel " << c;
                }
                if (ink == 0) {
                    EXPECT_EQ(0, sum[c]) << "no ink, channel " << c;
                }
            }
        }
    }
}

TEST_F(DitherDiffusion, CodesArePackedAtTheirPixelsInBothDirections)
{
    // full ink from the start to the end prints the top code there and nothing around it
    const int width = 64;
    const int starts[] = {0, 1, 2, 3, 4, 5, 6, 7, 13};
    const channelinfo depths[] = {make_channel(4, 1, 1, {0, 100}),
                                  make_channel(4, 2, 1, {0, 40, 70, 100}),
                                  make_channel(4, 4, 1, {0, 50, 100}, {0, 7, 15}),
                                  make_channel(4, 1, 2, {0, 35, 65, 100})};
    for (const channelinfo &depth : depths) {
        for (int start : starts) {
            SCOPED_TRACE("bits " + std::to_string(depth.bits) + " planes " +
                         std::to_string(depth.planes) + " start " + std::to_string(start));
            qf_test::ditherer d;
            ASSERT_EQ(0, d.begin(make_set({depth}), make_method(720, 720, 720, 720, 0, 0), width));
            int end = start + 37;
            std::vector<uint16_t> line(width, 0);
            for (int x = start; x < end; x++)
                line[x] = 32767;
            for (int pass = 0; pass < 2; pass++) {
                EXPECT_EQ(pass, d->black_direction());
                const ditheredline *out = d->dither_line(line.data(), end - start, start);
                const channelline &l = out->channel[0];
                int top = l.info.level_value[l.info.levels - 1];
                int b = l.info.bits > l.info.planes ? l.info.bits : l.info.planes;
                if (l.info.planes > 1) {
                    EXPECT_EQ(0u, l.len);
                    EXPECT_EQ((uint32_t)((end + 7) >> 3), l.plane_len[0]);
                    EXPECT_EQ(l.plane_len[0], l.plane_len[1]);
                } else {
                    EXPECT_EQ((uint32_t)((b * end + 7) >> 3), l.len);
                }
                int last = l.info.planes > 1 ? (int)l.plane_len[0] * 8 : (int)l.len * 8 / b;
                for (int x = 0; x < last; x++)
                    ASSERT_EQ(x >= start && x < end ? top : 0, code_at(*out, 0, x))
                        << "pixel " << x << " pass " << pass;
            }
            d->end_page();
            EXPECT_EQ(std::string::npos, env_->log().find("memfree:"));
        }
    }
}

TEST_F(DitherDiffusion, NoiseStateRunsOnAcrossLinesAndPages)
{
    const int width = 100;
    channelset set = make_set({make_channel(4, 1, 1, {0, 100})});
    std::vector<uint16_t> line(width, 12000);
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(set, make_method(720, 720, 720, 720, 0, 0), width));
    EXPECT_EQ(0u, d->random_state());
    d->dither_line(line.data(), width, 0);
    uint32_t after_one = d->random_state();
    // one step of the generator per pixel with ink
    uint32_t s = 0;
    for (int i = 0; i < width; i++)
        s = s * 214013u + 2531011u;
    EXPECT_EQ(s, after_one);
    d->end_page();
    ASSERT_EQ(0, d->begin_page(0, width));
    EXPECT_EQ(after_one, d->random_state());
    // a seeded state gives the same dots again
    d->set_random_state(77);
    std::vector<uint8_t> first(d->dither_line(line.data(), width, 0)->channel[0].data,
                               d->line()->channel[0].data + 13);
    ASSERT_EQ(0, d->begin_page(0, width));
    d->set_random_state(77);
    std::vector<uint8_t> again(d->dither_line(line.data(), width, 0)->channel[0].data,
                               d->line()->channel[0].data + 13);
    EXPECT_EQ(first, again);
}

TEST_F(DitherDiffusion, SerpentineDirectionsAndVerticalHalving)
{
    // dither 720 x 1440 with colours at 720 x 720: every second line prints black only, and
    // the colours of the next line are the average of both lines
    const int width = 40;
    channelset set = make_set({make_channel(4, 1, 1, {0, 100}), make_channel(5, 8, 1, {0, 100}),
                               make_channel(6, 8, 1, {0, 100})});
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(set, make_method(720, 1440, 720, 720, 0, 1), width));
    std::vector<uint16_t> a = flat_line(width, {20000, 0, 32767});
    std::vector<uint16_t> b = flat_line(width, {20000, 32767, 32767});
    int colour_dir = d->colour_direction();
    for (int y = 0; y < 6; y++) {
        SCOPED_TRACE(y);
        EXPECT_EQ(y & 1, d->black_direction());
        const ditheredline *out = d->dither_line((y & 1 ? b : a).data(), width, 0);
        EXPECT_EQ((uint32_t)(width + 7) / 8, out->channel[0].len);
        if (y & 1) {
            ASSERT_EQ((uint32_t)width, out->channel[1].len);
            EXPECT_EQ(128, out->channel[1].data[0]);      // (0 + 32767 + 1) / 2 >> 7
            EXPECT_EQ(255, out->channel[2].data[width - 1]);
            EXPECT_NE(colour_dir, d->colour_direction());
            colour_dir = d->colour_direction();
        } else {
            EXPECT_EQ(0u, out->channel[1].len);
            EXPECT_EQ(0u, out->channel[2].len);
            EXPECT_EQ(colour_dir, d->colour_direction());
        }
    }
}

TEST_F(DitherDiffusion, HorizontalHalvingAveragesPixelPairs)
{
    // colours at 360 dpi under a 720 dpi dither: pairs averaged, an odd first and last pixel
    // taken as half
    const int width = 16;
    channelset set = make_set({make_channel(4, 8, 1, {0, 100}), make_channel(5, 8, 1, {0, 100})});
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(set, make_method(720, 720, 360, 720, 0, 0), width));
    std::vector<uint16_t> line((size_t)width * 2, 0);
    for (int x = 0; x < width; x++) {
        line[x * 2] = (uint16_t)(x * 1000);
        line[x * 2 + 1] = (uint16_t)(x % 2 ? 32767 : 0);
    }
    const ditheredline *out = d->dither_line(line.data(), 8, 3);
    // black keeps the full resolution
    EXPECT_EQ(11u, out->channel[0].len);
    EXPECT_EQ((7000 >> 7), out->channel[0].data[7]);
    // colour: start 1, pixels (3), (4,5), (6,7), (8,9), (10): 5 values
    ASSERT_EQ(6u, out->channel[1].len);
    int want[] = {0, (32767 + 1) / 2 >> 7, (32767 + 1) / 2 >> 7, (32767 + 1) / 2 >> 7,
                  (32767 + 1) / 2 >> 7, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(want[i], out->channel[1].data[i]) << i;
}

TEST_F(DitherDiffusion, OverLongLineIsCutAndLogged)
{
    const int width = 24;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(4, 2, 1, {0, 40, 70, 100})}),
                         make_method(720, 720, 720, 720, 0, 0), width));
    std::vector<uint16_t> line(64, 32767);
    env_->clear_log();
    const ditheredline *out = d->dither_line(line.data(), 40, 10);
    EXPECT_EQ((uint32_t)(2 * width + 7) / 8, out->channel[0].len);
    EXPECT_NE(std::string::npos, env_->log().find("dither_class::dither_line: line too long"));
    // both walking directions reach the last pixel and no further
    out = d->dither_line(line.data(), 40, 10);
    EXPECT_EQ(3, code_at(*out, 0, width - 1));
    EXPECT_EQ(3, code_at(*out, 0, 10));
    // the error lines were walked to both ends of the width and not beyond
    d->end_page();
    EXPECT_EQ(std::string::npos, env_->log().find("memfree:"));
}

TEST_F(DitherDiffusion, ContoneChannels)
{
    const int width = 8;
    channelset set = make_set({make_channel(4, 8, 1, {0, 100}), make_channel(5, 16, 1, {0, 100})});
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(set, make_method(720, 720, 720, 720, 0, 0), width));
    std::vector<uint16_t> line;
    for (int x = 0; x < width; x++) {
        line.push_back((uint16_t)(x * 4681));
        line.push_back((uint16_t)(32767 - x * 4681));
    }
    const ditheredline *out = d->dither_line(line.data(), 5, 3);
    ASSERT_EQ(8u, out->channel[0].len);
    ASSERT_EQ(16u, out->channel[1].len);
    const uint16_t *w = reinterpret_cast<const uint16_t *>(out->channel[1].data);
    for (int x = 0; x < width; x++) {
        EXPECT_EQ(x < 3 ? 0 : (x * 4681) >> 7, out->channel[0].data[x]) << x;
        EXPECT_EQ(x < 3 ? 0 : (32767 - x * 4681) * 2, w[x]) << x;
    }
}

TEST_F(DitherDiffusion, AlternativeTablePrintsTheTopDropForAnyInk)
{
    const int width = 32;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(4, 2, 1, {0, 40, 70, 100})}),
                         make_method(720, 720, 720, 720, 0, 0), width));
    d->set_table_switch(1);
    std::vector<uint16_t> line(width, 3000);
    long tops = 0;
    for (int y = 0; y < 16; y++) {
        const ditheredline *out = d->dither_line(line.data(), width, 0);
        for (int x = 0; x < width; x++) {
            int code = code_at(*out, 0, x);
            EXPECT_TRUE(code == 0 || code == 3);
            tops += code == 3;
        }
    }
    EXPECT_GT(tops, 0);
    EXPECT_LT(tops, 16 * width / 4);
}

// Whether two ditherers printed line y alike: each channel's codes a and b, and, with errors,
// their error lines (width pixels); and their generator states.
::testing::AssertionResult same_line(dither_class &x, const ditheredline *a, dither_class &z,
                                     const ditheredline *b, int n, int width, int y, bool errors)
{
    for (int c = 0; c < n; c++) {
        const std::string at = "line " + std::to_string(y) + ", channel " + std::to_string(c);
        if (a->channel[c].len != b->channel[c].len)
            return ::testing::AssertionFailure()
                   << at << ": " << a->channel[c].len << " vs " << b->channel[c].len << " bytes";
        if (std::memcmp(a->channel[c].data, b->channel[c].data, a->channel[c].len))
            return ::testing::AssertionFailure() << at << ": other codes";
        if (errors &&
            std::memcmp(x.error_line(c), z.error_line(c), sizeof(int16_t) * (width + 8)))
            return ::testing::AssertionFailure() << at << ": other error line";
    }
    if (x.random_state() != z.random_state())
        return ::testing::AssertionFailure() << "line " << y << ": generator state "
                                             << x.random_state() << " vs " << z.random_state();
    return ::testing::AssertionSuccess();
}

} // namespace
namespace {

// One diffusion set-up of the pinned outputs.
struct pinned_case {
    const char *name;
    channelset set;
    dither_method method;
    int table_switch;
    uint64_t expected;
};

channelset six_inks(int bits, int planes)
{
    std::initializer_list<int> drops = {0, 40, 70, 100};
    return make_set({make_channel(4, bits, planes, drops), make_channel(5, bits, planes, drops),
                     make_channel(6, bits, planes, drops), make_channel(7, bits, planes, drops),
                     make_channel(8, bits, planes, drops), make_channel(9, bits, planes, drops)});
}

std::vector<pinned_case> pinned_cases()
{
    const dither_method plain = make_method(720, 720, 720, 720, 0, 0);
    const dither_method paired = make_method(720, 720, 720, 720, 0, 1);
    channelset twelve;
    std::memset(&twelve, 0, sizeof twelve);
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++)
        twelve.channel[c] = make_channel(4 + c, 2, 1, {0, 35, 65, 100});
    twelve.numchannels = twelve.orgchannels = QF_MAX_INK_CHANNELS;
    return {
        {"one bit", make_set({make_channel(4, 1, 1, {0, 100})}), plain, 0,
         0xd904426188be6eb9ull},
        {"two bits", make_set({make_channel(4, 2, 1, {0, 40, 70, 100})}), plain, 0,
         0x9dbe92c5c48f7c4ull},
        {"two planes", make_set({make_channel(4, 1, 2, {0, 35, 65, 100})}), plain, 0,
         0x32a922b3a6781349ull},
        {"three bits", make_set({make_channel(4, 3, 1, {0, 20, 40, 60, 80, 100})}), plain, 0,
         0xb596747f9a27a4cfull},
        {"top drop below full", make_set({make_channel(4, 2, 1, {0, 40, 70, 90})}), plain, 0,
         0x489bbfc8e510b399ull},
        {"cyan and magenta alone", make_set({make_channel(5, 2, 1, {0, 40, 70, 100}),
                                             make_channel(6, 2, 1, {0, 40, 70, 100})}),
         paired, 0, 0xfdf29f57d7d1f53aull},
        {"pair off", make_set({make_channel(4, 2, 1, {0, 40, 70, 100}),
                               make_channel(5, 2, 1, {0, 40, 70, 100}),
                               make_channel(6, 2, 1, {0, 40, 70, 100})}),
         plain, 0, 0xe099d353401ce42bull},
        {"pair on", make_set({make_channel(4, 2, 1, {0, 40, 70, 100}),
                              make_channel(5, 2, 1, {0, 40, 70, 100}),
                              make_channel(6, 2, 1, {0, 40, 70, 100})}),
         paired, 0, 0xbcfa400695b3c3adull},
        {"six inks", six_inks(2, 1), make_method(2880, 1440, 2880, 1440, 0, 1), 0,
         0xc5501d7ef8089d09ull},
        {"six one-bit inks", six_inks(1, 1), paired, 0,
         0xa45c8b6b02cde930ull},
        {"six two-plane inks", six_inks(1, 2), paired, 0,
         0x9c5c919efb1dbaaeull},
        {"six inks, colours at half width", six_inks(2, 1), make_method(1440, 720, 720, 720, 0, 1),
         0,
         0x3db3ed021e3d93f1ull},
        {"six inks, colours at half height", six_inks(2, 1),
         make_method(720, 1440, 720, 720, 0, 1), 0,
         0x1ea8bf3484d5c948ull},
        {"six inks, alternative table", six_inks(2, 1), paired, 1,
         0xc510f013a1a84875ull},
        {"mixed depths and a contone ink",
         make_set({make_channel(4, 1, 1, {0, 100}), make_channel(5, 2, 1, {0, 40, 70, 100}),
                   make_channel(6, 1, 2, {0, 35, 65, 100}), make_channel(7, 8, 1, {0, 100}),
                   make_channel(8, 2, 1, {0, 20, 50, 100}), make_channel(9, 16, 1, {0, 100})}),
         paired, 0, 0xb2a66b9e6ff90dd8ull},
        {"twelve inks", twelve, paired, 0,
         0x2e3d7785b741d054ull},
    };
}

// FNV-1a over bytes.
void hash_bytes(uint64_t &h, const void *p, size_t n)
{
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ull;
}

// Room for the noise and addends of a forecast of a line of width pixels, from an address
// aligned to align bytes.
struct forecast_room {
    forecast_room(int width, uintptr_t align)
        : bytes((size_t)dither_class::forecast_bytes(width) + 64)
    {
        base = reinterpret_cast<uint8_t *>(((uintptr_t)bytes.data() + align - 1) & ~(align - 1));
    }
    std::vector<uint8_t> bytes;
    uint8_t *base;
};

// Dithers a line of count pixels from start with the forecast of it (its noise drawn into
// room, forecast_bytes(count) bytes at a 64-byte boundary) when the walk takes one.
void dither_foreseen(dither_class &d, const std::vector<uint16_t> &line, int start, int count,
                     int table_switch, uint8_t *room)
{
    dither_class::lane_forecast f;
    std::memset(&f, 0, sizeof f);
    f.noise = reinterpret_cast<uint16_t *>(room);
    f.sums = reinterpret_cast<int32_t *>(room + (((size_t)count * 16 + 63) & ~(size_t)63));
    if (d.forecast_line(line.data(), start, count, d.black_direction(), table_switch,
                        d.random_state(), &f)) {
        d.draw_forecast(&f);
        d.set_forecast(&f);
    }
    d.set_table_switch(table_switch);
    d.dither_line(line.data(), count, start);
}

} // namespace

// The dot codes, the error lines and the noise state over random lines (runs of ink and of
// nothing, partial spans, empty lines) stay exactly as pinned for every set-up: a faster
// diffusion must give the very same output, with the wide walk and without it.
TEST_F(DitherDiffusion, OutputOverRandomLinesIsPinned)
{
    const int width = 333, lines = 48;
    for (int wide = 0; wide <= dither_class::wide_walk_available(); wide++) {
        for (const pinned_case &pc : pinned_cases()) {
            SCOPED_TRACE(std::string(pc.name) + (wide ? ", wide walk" : ""));
            qf_test::ditherer d;
            d->set_wide_walk(wide);
            ASSERT_EQ(0, d.begin(pc.set, pc.method, width));
            d->set_table_switch(pc.table_switch);
            d->set_random_state(12345);
            const int n = pc.set.numchannels;
            random_inks ink{777u};
            auto next = [&ink](int range) { return ink.next(range); };
            std::vector<uint16_t> line((size_t)width * n);
            uint64_t h = 1469598103934665603ull;
            for (int y = 0; y < lines; y++) {
                if (y % 11 == 10) {
                    d->skip_line();
                    continue;
                }
                // runs of 1..40 pixels: nothing, full ink, or random amounts around a level
                ink.fill(line, width, n, 40, 2048);
                int start = y % 3 == 0 ? 0 : next(17);
                int count = y % 4 == 1 ? width - start : next(width - start + 1);
                const ditheredline *out = d->dither_line(line.data(), count, start);
                ASSERT_NE(out, nullptr);
                for (int c = 0; c < n; c++) {
                    const channelline &l = out->channel[c];
                    hash_bytes(h, &l.len, sizeof l.len);
                    if (l.info.planes > 1)
                        for (int p = 0; p < l.info.planes; p++)
                            hash_bytes(h, l.plane_data[p], l.plane_len[p]);
                    else
                        hash_bytes(h, l.data, l.len);
                    hash_bytes(h, d->error_line(c), sizeof(int16_t) * (width + 8));
                }
                uint32_t state = d->random_state();
                hash_bytes(h, &state, sizeof state);
            }
            EXPECT_EQ(h, pc.expected) << std::hex << "0x" << h;
        }
    }
}

namespace {

// One set-up of the wide walk's comparison with the walk of one or four channels.
struct wide_case {
    const char *name;
    channelset set;
    dither_method method;
};

channelset inks_with_ids(std::initializer_list<int> ids, int bits, std::initializer_list<int> drops)
{
    channelset s;
    std::memset(&s, 0, sizeof s);
    for (int id : ids)
        s.channel[s.numchannels++] = make_channel(id, bits, 1, drops);
    s.orgchannels = s.numchannels;
    return s;
}

std::vector<wide_case> wide_cases()
{
    const dither_method paired = make_method(720, 720, 720, 720, 0, 1);
    const std::initializer_list<int> four = {0, 40, 70, 100};
    channelset mixed = inks_with_ids({4, 5, 6, 7, 8, 9}, 2, four);
    mixed.channel[0] = make_channel(4, 1, 1, {0, 100});
    mixed.channel[3] = make_channel(7, 3, 1, {0, 20, 40, 60, 80, 100});
    return {
        {"six inks, pair in lanes 1 and 2", inks_with_ids({4, 5, 6, 7, 8, 9}, 2, four),
         make_method(2880, 1440, 2880, 1440, 0, 1)},
        {"pair in lanes 0 and 1", inks_with_ids({5, 6, 4, 7}, 2, four), paired},
        {"pair in lanes 2 and 3", inks_with_ids({4, 7, 5, 6, 8}, 2, four), paired},
        {"eight inks, pair in lanes 4 and 5",
         inks_with_ids({4, 7, 8, 9, 5, 6, 10, 11}, 2, four), paired},
        {"pair across the vector halves", inks_with_ids({4, 7, 8, 5, 6, 9}, 2, four), paired},
        {"seven inks, pair off", inks_with_ids({4, 5, 6, 7, 8, 9, 10}, 2, four),
         make_method(720, 720, 720, 720, 0, 0)},
        {"one-bit inks", inks_with_ids({4, 5, 6, 7, 8, 9}, 1, {0, 100}), paired},
        {"top drop below full (sums saturate)",
         inks_with_ids({4, 5, 6, 7, 8, 9}, 2, {0, 40, 70, 90}), paired},
        {"mixed depths", mixed, paired},
    };
}

} // namespace

// The wide walk prints what the walk of one or four channels prints, bit for bit, over lines
// of several of its chunks: dot codes, error lines and the noise state, in both directions,
// from every start offset the lines take; also with lines of the narrow walks between its own,
// the errors going between its lanes and the channels' lines (then looked at on some lines
// only, so that a line reads what the one before left).
TEST_F(DitherDiffusion, WideWalkPrintsAsTheNarrowOne)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    const int width = 1300, lines = 24;
    for (const wide_case &wc : wide_cases()) {
        for (int mixed : {0, 1}) {
            SCOPED_TRACE(wc.name);
            SCOPED_TRACE(mixed ? "lines of the narrow walks between" : "every line wide");
            qf_test::ditherer wide, narrow;
            narrow->set_wide_walk(0);
            ASSERT_EQ(0, wide.begin(wc.set, wc.method, width));
            ASSERT_EQ(0, narrow.begin(wc.set, wc.method, width));
            wide->set_random_state(99);
            narrow->set_random_state(99);
            const int n = wc.set.numchannels;
            uint32_t seed = 4242;
            auto next = [&seed](int range) {
                seed = seed * 1103515245u + 12345u;
                return (int)((seed >> 8) % (uint32_t)range);
            };
            std::vector<uint16_t> line((size_t)width * n);
            for (int y = 0; y < lines; y++) {
                for (int c = 0; c < n; c++)
                    for (int x = 0; x < width;) {
                        int run = 1 + next(200), kind = next(6), base = next(32768);
                        for (int k = 0; k < run && x < width; k++, x++)
                            line[(size_t)x * n + c] =
                                (uint16_t)(kind == 0 ? 0
                                           : kind == 1 ? 32767
                                           : kind == 2 ? next(3000)
                                                       : (base + next(2048)) % 32768);
                    }
                int start = y % 4 == 0 ? 0 : next(40);
                int count = y % 3 == 1 ? width - start : width - start - next(40);
                if (mixed)
                    wide->set_wide_walk(y % 3 != 2);
                const ditheredline *a = wide->dither_line(line.data(), count, start);
                const ditheredline *b = narrow->dither_line(line.data(), count, start);
                ASSERT_TRUE(same_line(wide.get(), a, narrow.get(), b, n, width, y,
                                      !mixed || y % 4 == 3 || y == lines - 1));
            }
        }
    }
}

// Noise drawn ahead of the walk (the forecast of a line, as the printing stage makes it on
// another thread) prints what the walk drawing its own noise prints, bit for bit: dot codes,
// error lines and the generator state, in both directions, with the alternative level table
// on some lines; so do forecasts without noise (when no thread draws it), of the generator's
// states and the pair's addends or of the states alone. A forecast that does not fit its line
// (another generator state, direction, span or line) is left aside and changes nothing.
TEST_F(DitherDiffusion, NoiseDrawnAheadPrintsAsTheWalkDrawingIt)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    const int width = 1300, lines = 30;
    forecast_room room(width, 32);
    uint8_t *base = room.base;
    for (const wide_case &wc : wide_cases()) {
        SCOPED_TRACE(wc.name);
        qf_test::ditherer drawing, foreseen;
        ASSERT_EQ(0, drawing.begin(wc.set, wc.method, width));
        ASSERT_EQ(0, foreseen.begin(wc.set, wc.method, width));
        drawing->set_random_state(7);
        foreseen->set_random_state(7);
        const int n = wc.set.numchannels;
        random_inks ink{777u};
        auto next = [&ink](int range) { return ink.next(range); };
        std::vector<uint16_t> line((size_t)width * n), other((size_t)width * n);
        int used = 0;
        for (int y = 0; y < lines; y++) {
            ink.fill(line, width, n, 150, 4096);
            const int start = y % 4 == 0 ? 0 : next(60);
            const int count = y % 3 == 1 ? width - start : width - start - next(60);
            const int table_switch = y % 5 == 2;
            // every seventh forecast is made for something else than the line
            const int misfit = y % 7 == 3 ? 1 + y % 4 : 0;
            dither_class::lane_forecast f;
            std::memset(&f, 0, sizeof f);
            // noise and addends, the addends alone, or neither
            if (y % 3 == 0)
                f.noise = reinterpret_cast<uint16_t *>(base);
            if (y % 3 != 2)
                f.sums = reinterpret_cast<int32_t *>(
                    base + (y % 3 == 0 ? ((size_t)count * 16 + 63) & ~(size_t)63 : 0));
            const uint16_t *from = line.data();
            if (misfit == 4) {
                other = line;
                other[(size_t)(start + count / 2) * n] ^= 0x1FF;
                from = other.data();
            }
            const int made = foreseen->forecast_line(
                from, start + (misfit == 3), count - (misfit == 3),
                foreseen->black_direction() ^ (misfit == 2), table_switch,
                foreseen->random_state() + (misfit == 1), &f);
            // the pair across the vector halves is the one set the wide walk leaves alone
            ASSERT_EQ(made, std::strcmp(wc.name, "pair across the vector halves") != 0);
            if (made) {
                foreseen->draw_forecast(&f);
                foreseen->set_forecast(&f);
                used += !misfit;
            }
            drawing->set_table_switch(table_switch);
            foreseen->set_table_switch(table_switch);
            const ditheredline *a = drawing->dither_line(line.data(), count, start);
            const ditheredline *b = foreseen->dither_line(line.data(), count, start);
            ASSERT_TRUE(same_line(drawing.get(), a, foreseen.get(), b, n, width, y, true));
            if (made && !misfit) {
                ASSERT_EQ(f.random_after, foreseen->random_state());
            }
        }
        if (!used)
            continue;
        EXPECT_GT(used, lines / 2);
        // a fitting forecast is what the walk takes: noise changed in it changes the dots
        dither_class::lane_forecast f;
        std::memset(&f, 0, sizeof f);
        f.noise = reinterpret_cast<uint16_t *>(base);
        f.sums = reinterpret_cast<int32_t *>(base + (((size_t)width * 16 + 63) & ~(size_t)63));
        ASSERT_EQ(1, foreseen->forecast_line(line.data(), 0, width, foreseen->black_direction(), 0,
                                             foreseen->random_state(), &f));
        foreseen->draw_forecast(&f);
        for (int i = 0; i < width * 8; i++)
            f.noise[i] = 30000;
        foreseen->set_forecast(&f);
        drawing->set_table_switch(0);
        foreseen->set_table_switch(0);
        const ditheredline *a = drawing->dither_line(line.data(), width, 0);
        const ditheredline *b = foreseen->dither_line(line.data(), width, 0);
        int differ = 0;
        for (int c = 0; c < n; c++)
            differ |= std::memcmp(a->channel[c].data, b->channel[c].data, a->channel[c].len);
        EXPECT_NE(0, differ);
    }
}

// A line with a forecast walked in pieces on helper threads prints what one walk of it prints,
// bit for bit (dot codes, error lines, generator state), in both directions and from every
// start offset: with the usual run-in before each piece, and with run-ins too short to reach
// the walk's state, whose pieces are walked again from the true one. Pieces over lines of
// mixed code widths (a piece would share bytes) are not made; those lines print as one walk.
TEST_F(DitherDiffusion, LinesWalkedInPiecesPrintAsOneWalk)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    const int width = 3000, lines = 12;
    forecast_room room(width, 64);
    uint8_t *base = room.base;
    struct piece_case {
        int helpers;
        int run_in;    // 0: the ditherer's own
    };
    const piece_case pieces[] = {{1, 0}, {3, 0}, {1, 1}, {3, 1}, {5, 16}};
    for (const wide_case &wc : wide_cases()) {
        if (!std::strcmp(wc.name, "pair across the vector halves"))
            continue;    // no forecast: the wide walk leaves the set alone
        for (const piece_case &pc : pieces) {
            SCOPED_TRACE(wc.name);
            SCOPED_TRACE("helpers " + std::to_string(pc.helpers) + ", run-in " +
                         std::to_string(pc.run_in));
            qf_test::ditherer one, split;
            one->set_walk_helpers(0);
            split->set_walk_helpers(pc.helpers);
            if (pc.run_in)
                split->set_run_in(pc.run_in);
            ASSERT_EQ(0, one.begin(wc.set, wc.method, width));
            ASSERT_EQ(0, split.begin(wc.set, wc.method, width));
            one->set_random_state(5);
            split->set_random_state(5);
            const int n = wc.set.numchannels;
            random_inks ink{31337u};
            auto next = [&ink](int range) { return ink.next(range); };
            std::vector<uint16_t> line((size_t)width * n);
            for (int y = 0; y < lines; y++) {
                ink.fill(line, width, n, 300, 4096);
                const int start = y % 4 == 0 ? 0 : next(700);
                const int count = y % 3 == 1 ? width - start : width - start - next(700);
                const int table_switch = y % 5 == 2;
                dither_foreseen(one.get(), line, start, count, table_switch, base);
                dither_foreseen(split.get(), line, start, count, table_switch, base);
                ASSERT_TRUE(same_line(one.get(), one->line(), split.get(), split->line(), n, width,
                                      y, true));
            }
            EXPECT_EQ(0, one->walks_repeated());
            // a one-pixel run-in misses the state: its pieces are walked again
            if (pc.run_in == 1 && std::strcmp(wc.name, "mixed depths") != 0) {
                EXPECT_GT(split->walks_repeated(), 0);
            }
        }
    }
}

// On an even ink the usual run-in reaches the walk's state before every piece, line after
// line in both directions and over a span short of the line's ends: no piece is walked
// twice, whichever of the walk's eight lanes the channels leave unused.
TEST_F(DitherDiffusion, EvenInkNeedsNoPieceWalkedAgain)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    const int width = 3000, lines = 8, start = 130, count = width - 400;
    forecast_room room(width, 64);
    uint8_t *base = room.base;
    const dither_method paired = make_method(720, 720, 720, 720, 0, 1);
    const std::initializer_list<int> four = {0, 40, 70, 100};
    const struct even_case {
        const char *name;
        channelset set;
    } cases[] = {
        {"six inks", inks_with_ids({4, 5, 6, 7, 8, 9}, 2, four)},
        {"seven inks", inks_with_ids({4, 5, 6, 7, 8, 9, 10}, 2, four)},
        {"eight inks", inks_with_ids({4, 7, 8, 9, 5, 6, 10, 11}, 2, four)},
    };
    for (const even_case &ec : cases) {
        SCOPED_TRACE(ec.name);
        qf_test::ditherer one, split;
        one->set_walk_helpers(0);
        split->set_walk_helpers(2);
        ASSERT_EQ(0, one.begin(ec.set, paired, width));
        ASSERT_EQ(0, split.begin(ec.set, paired, width));
        one->set_random_state(5);
        split->set_random_state(5);
        const int n = ec.set.numchannels;
        std::vector<uint16_t> line((size_t)width * n);
        for (int x = 0; x < width; x++)
            for (int c = 0; c < n; c++)
                line[(size_t)x * n + c] = (uint16_t)(6000 + 2500 * c);
        for (int y = 0; y < lines; y++) {
            dither_foreseen(one.get(), line, start, count, 0, base);
            dither_foreseen(split.get(), line, start, count, 0, base);
            ASSERT_TRUE(same_line(one.get(), one->line(), split.get(), split->line(), n, width,
                                  y, true));
        }
        EXPECT_EQ(0, split->walks_repeated());
    }
}

// A line of ink left over the page's width leaves errors that settle where no dot prints
// on the lines after it: a run-in from rest then no longer reaches the walk's state. Once a
// piece has missed in either direction, its run-ins start from the state it started from
// before and no piece is walked again, and the lines print as one walk.
TEST_F(DitherDiffusion, RestingInkNeedsNoPieceWalkedTwiceOver)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    const int width = 3000, lines = 64;
    forecast_room room(width, 64);
    uint8_t *base = room.base;
    const dither_method paired = make_method(720, 720, 720, 720, 0, 1);
    const std::initializer_list<int> four = {0, 40, 70, 100};
    const channelset set = inks_with_ids({4, 5, 6, 7, 8, 9}, 2, four);
    const int n = set.numchannels;
    for (int level : {300, 32767}) {
        SCOPED_TRACE("two lines of " + std::to_string(level));
        qf_test::ditherer one, split;
        one->set_walk_helpers(0);
        split->set_walk_helpers(2);
        ASSERT_EQ(0, one.begin(set, paired, width));
        ASSERT_EQ(0, split.begin(set, paired, width));
        one->set_random_state(5);
        split->set_random_state(5);
        std::vector<uint16_t> line((size_t)width * n);
        int64_t settled = -1;
        for (int y = 0; y < lines; y++) {
            // the first channel inked on two lines only, the others evenly
            for (int x = 0; x < width; x++)
                for (int c = 0; c < n; c++)
                    line[(size_t)x * n + c] =
                        (uint16_t)(c == 0 ? (y < 2 ? level : 0) : 6000 + 2500 * c);
            dither_foreseen(one.get(), line, 0, width, 0, base);
            dither_foreseen(split.get(), line, 0, width, 0, base);
            ASSERT_TRUE(same_line(one.get(), one->line(), split.get(), split->line(), n, width,
                                  y, true));
            if (y == 3 * lines / 4)
                settled = split->walks_repeated();
        }
        // the errors came to rest (the pieces missed) and then no piece missed again
        EXPECT_GT(settled, 0);
        EXPECT_EQ(settled, split->walks_repeated());
    }
}

// No forecast is made for lines the wide walk does not take as they come: colours at half
// the resolution, the ordered dither, a span beyond the page's width.
TEST_F(DitherDiffusion, NoForecastWhereTheWideWalkDoesNotTakeTheLine)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    const channelset six = inks_with_ids({4, 5, 6, 7, 8, 9}, 2, {0, 40, 70, 100});
    struct no_case {
        const char *name;
        dither_method method;
        int start, count;
    } cases[] = {
        {"colours at half the width", make_method(1440, 720, 720, 720, 0, 1), 0, 100},
        {"colours at half the height", make_method(720, 1440, 720, 720, 0, 1), 0, 100},
        {"ordered dither", make_method(720, 720, 720, 720, 1, 0), 0, 100},
        {"beyond the width", make_method(720, 720, 720, 720, 0, 1), 150, 100},
        {"no pixels", make_method(720, 720, 720, 720, 0, 1), 10, 0},
    };
    std::vector<uint16_t> line(200 * 6, 5000);
    std::vector<uint8_t> room((size_t)dither_class::forecast_bytes(200) + 64);
    for (const no_case &nc : cases) {
        SCOPED_TRACE(nc.name);
        qf_test::ditherer d;
        ASSERT_EQ(0, d.begin(six, nc.method, 200));
        dither_class::lane_forecast f;
        std::memset(&f, 0, sizeof f);
        f.noise = reinterpret_cast<uint16_t *>(room.data());
        f.sums = reinterpret_cast<int32_t *>(room.data());
        EXPECT_EQ(0, d->forecast_line(line.data(), nc.start, nc.count, 0, 0, 1, &f));
    }
}

// The wide walk's pair addends equal the plain formula for every ink pair whose weight
// depends on the exact quotient |v1 - v2| * 255 / min(v1, v2): all pairs with
// 2 * min - 3 <= |v1 - v2| <= 3 * min + 3 (quotients about 505 to 768), in either order,
// with the full weight; and a coarse sweep of all other pairs with varied weights.
TEST_F(DitherDiffusion, WidePairAddendsAreExact)
{
    if (!dither_class::wide_walk_available())
        GTEST_SKIP() << "no wide walk on this processor";
    auto plain = [](int v1, int v2, int w) {
        int lo = std::min(v1, v2);
        if (!lo)
            return 0x7F00;
        int d = std::abs(v1 - v2) * 255 / lo;
        if (d > 510)
            w = std::max(0, w - (d - 510));
        return 0x7F00 - w * 127;
    };
    const int batch = 1 << 16;
    std::vector<int32_t> v1(batch), v2(batch), w(batch), out(batch);
    long checked = 0, wrong = 0;
    int used = 0;
    auto flush = [&]() {
        for (; used % 8; used++)
            v1[used] = v2[used] = w[used] = 0;
        ASSERT_EQ(1, dither_class::wide_pair_addends(v1.data(), v2.data(), w.data(), used,
                                                     out.data()));
        for (int i = 0; i < used; i++)
            wrong += out[i] != plain(v1[i], v2[i], w[i]);
        checked += used;
        used = 0;
    };
    for (int lo = 0; lo <= 32767; lo++) {
        int from = std::max(0, 2 * lo - 3), to = std::min(3 * lo + 3, 32767 - lo);
        for (int d = from; d <= to; d++) {
            v1[used] = d & 1 ? lo : lo + d;
            v2[used] = d & 1 ? lo + d : lo;
            w[used] = 255;
            if (++used == batch)
                flush();
        }
        for (int d = 0; d <= 32767 - lo; d += 97) {
            v1[used] = lo + d;
            v2[used] = lo;
            w[used] = (lo + d) & 255;
            if (++used == batch)
                flush();
        }
    }
    flush();
    EXPECT_GT(checked, 30000000);
    EXPECT_EQ(0, wrong);
}
