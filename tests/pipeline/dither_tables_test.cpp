// Tests of the ditherer's page tables against a plain rendering of their formulas over a table
// of level sets, and of the removal of the smallest drops below the minimum drop size.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/dither_fixture.h"

namespace {

using qf_test::make_channel;
using qf_test::make_method;
using qf_test::make_set;

class DitherTables : public qf_test::env_test {};

struct level_set {
    const char *name;
    channelinfo channel;
};

std::vector<level_set> level_sets()
{
    // The sets take different paths: a one-bit channel that effective() rewrites, two levels coded
    // 0 and 3 in a two-bit channel, levels spread over two planes, and a top drop of 80 that
    // leaves table entries above the last position.
    return {
        {"one bit", make_channel(4, 1, 1, {0, 100})},
        {"two levels", make_channel(5, 2, 1, {0, 100}, {0, 3})},
        {"0/40/70/100", make_channel(5, 2, 1, {0, 40, 70, 100})},
        {"0/35/65/100", make_channel(6, 2, 1, {0, 35, 65, 100}, {0, 1, 2, 3})},
        {"two planes", make_channel(7, 1, 2, {0, 33, 66, 100})},
        {"top below 100", make_channel(8, 2, 1, {0, 20, 50, 80})},
    };
}

// The channel as the tables see it: a one-bit single-plane channel has two levels.
channelinfo effective(channelinfo c)
{
    // Two planes of one bit make four levels, so both counts must be at most one before the record
    // is replaced.
    if (c.bits <= 1 && c.planes <= 1) {
        c.levels = 2;
        c.drop_size0 = 0;
        c.drop_size[0] = 100;
        c.level_value[0] = 0;
        c.level_value[1] = 1;
    }
    return c;
}

int drop(const channelinfo &c, int j)
{
    // Level 0 has a field of its own, so level j sits at index j - 1 of the array.
    return j == 0 ? c.drop_size0 : c.drop_size[j - 1];
}

uint32_t pack(int code, int p, int a, int w)
{
    // From the low byte up: code, p, a, w. The masks keep an out-of-range field from spilling into
    // its neighbours.
    return (uint32_t)(code & 255) | (uint32_t)(p & 255) << 8 | (uint32_t)(a & 255) << 16 |
           (uint32_t)(w & 255) << 24;
}

// The level table written out step by step from its formulas.
std::vector<uint32_t> plain_levelnum(const channelinfo &c)
{
    std::vector<uint32_t> t(2048, 0);
    int N = c.levels;
    std::vector<int> p(N);
    // Percentages become positions on 0..127, rounded down: 40, 70 and 100 give 50, 88 and 127.
    for (int j = 0; j < N; j++)
        p[j] = drop(c, j) * 127 / 100;
    int idx = 0, amp = 0, prev = 0;
    // Segment j fills entries up to and including p[j] + 256. The next segment starts on that last
    // entry and overwrites it, so an entry exactly on a position belongs to the next level. For
    // 0/40/70/100 the segments end at 256, 306 and 344, and the top level takes the rest.
    for (int j = 0; j <= N - 2; j++) {
        int span = p[j] - idx + 256, top = p[j] + 256, a = amp, w = 0;
        for (int k = 0; idx + k <= top; k++) {
            // A level that adds no height over the one before keeps the carried a. This case comes
            // first because span is zero when idx equals top, and the branches below divide by it.
            if (prev >= p[j] || idx >= top) {
                w = 0;
                a = amp;
            } else if (prev != 0) {
                w = 0;
                // Here a moves linearly from the carried amp to p[j] - prev: between positions 50
                // and 88 it goes from 51 to 38.
                a = (span * amp + k * (p[j] - prev - amp)) / span;
            } else {
                // In the first rising segment w falls from 255 to 0 while a climbs from 1. The
                // 65280 is 256 * 255 and cancels the offset of 256 in idx. For p[j] = 50, k = 50
                // gives w = 0 and a = 51.
                w = ((p[j] - idx - k) * 255 + 65280) / span;
                a = (k * p[j]) / span + 1;
            }
            t[idx + k] = pack(c.level_value[j], p[j], a, w);
        }
        idx = top;
        amp = a;
        prev = p[j];
    }
    int pl = p[N - 1], end = pl + 256;
    // The top level brings a down to zero at its position + 256 and holds it there. With two
    // levels idx is 256 and end is 383, so entry 319 gets a = 64 * 63 / 127 = 31.
    for (int k = idx; k < 2048; k++) {
        int a = k < end ? (end - k) * (amp + k - idx) / (end - idx) : 0;
        int w = (prev != 0 || k >= end) ? 0 : ((pl - k) * 255 + 65280) / (end - idx);
        t[k] = pack(c.level_value[N - 1], pl, a, w);
    }
    return t;
}

TEST_F(DitherTables, LevelTablesFollowTheirFormulas)
{
    for (const level_set &ls : level_sets()) {
        SCOPED_TRACE(ls.name);
        qf_test::ditherer d;
        ASSERT_EQ(0, d.begin(make_set({ls.channel}), make_method(720, 720, 720, 720, 0, 0), 64));
        channelinfo c = effective(ls.channel);
        EXPECT_EQ(c.levels, d->channels().channel[0].levels);

        std::vector<uint32_t> want = plain_levelnum(c);
        const uint32_t *got = d->levelnum_table(0, 0);
        for (int k = 0; k < 2048; k++)
            ASSERT_EQ(want[k], got[k]) << "levelnum entry " << k;

        const uint32_t *alt = d->levelnum_table(0, 1);
        for (int k = 0; k < 2048; k++) {
            // This table ignores the drops: the top level stands at position 127 even for the set
            // whose top drop is 80.
            uint32_t w = k < 256 ? pack(c.level_value[0], 0, 0, 0)
                                 : pack(c.level_value[c.levels - 1], 127, 0, 0);
            ASSERT_EQ(w, alt[k]) << "alternative entry " << k;
        }

        int a = 255;
        // The smallest printing drop, raised to 1 if it is zero because the next step divides by
        // it. A one-bit channel keeps 255, which makes b equal to j.
        if (c.bits > 1 || c.planes > 1)
            a = drop(c, 1) ? drop(c, 1) : 1;
        for (int j = 0; j < 256; j++) {
            // b reaches 255 once j reaches a. The shares are then 7/16, 3/16 and 5/16 as in
            // Floyd-Steinberg, while at b = 0 they are 3/4, 1/4 and nothing. The last byte takes
            // the remainder plus one, so the four add up to j + 1: j = 160 at b = 255 gives 70,
            // 30, 50 and 11.
            int b = j * 255 / a > 255 ? 255 : j * 255 / a;
            int cc = ((1020 - b) * j + 2040) / 4080;
            int dd = ((3060 - 5 * b) * j + 2040) / 4080;
            int e = (5 * b * j + 2040) / 4080;
            ASSERT_EQ(pack(dd, cc, e, j - dd - cc - e + 1), d->diff_table(0)[j]) << "diff " << j;
        }

        // level split of the ordered dither: (q_{j-1}, q_j] with q_0 taken as -1
        int bits = c.bits > c.planes ? c.bits : c.planes;
        int count = 1 << bits;
        int n = count < c.levels ? count : c.levels;
        // Starting from the top level with no rest covers the inputs past the last drop; with a
        // top of 80 the loop below ends at 1637.
        std::vector<uint32_t> base(2048, (uint32_t)c.level_value[n - 1] << 16);
        std::vector<int> next(2048, c.level_value[n - 1]);
        int q0 = -1;
        // For 0/40/70/100 the intervals end at 818, 1432 and 2047. The rest climbs from 0 and
        // stays below 32767: input 818 gets 818 * 32767 / 819 = 32726, and input 819 starts again
        // at 0 on the next level.
        for (int j = 1; j < n; j++) {
            int q = drop(c, j) * 2047 / 100;
            for (int x = q0 + 1; x <= q; x++) {
                base[x] = (uint32_t)c.level_value[j - 1] << 16 |
                          (uint32_t)((x - q0 - 1) * 32767 / (q - q0));
                next[x] = c.level_value[j];
            }
            q0 = q;
        }
        for (int x = 0; x < 2048; x++) {
            ASSERT_EQ(base[x], d->baselevelrest_table(0)[x]) << "baselevelrest " << x;
            ASSERT_EQ(next[x], d->nextlevel_table(0)[x]) << "nextlevel " << x;
        }
    }
}

TEST_F(DitherTables, ValuesMapToTheLevelAtOrAboveThem)
{
    // 0/40/70/100: positions 50, 88 and 127 on the scale of 0..127
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(5, 2, 1, {0, 40, 70, 100})}),
                         make_method(720, 720, 720, 720, 0, 0), 16));
    const uint32_t *t = d->levelnum_table(0, 0);
    // The pairs sit on both sides of a boundary: 49 * 256 + 1 reads position 49 and 50 * 256 + 1
    // reads position 50, which already has code 2. 65535 reads entry 511, far past the last
    // position.
    struct {
        int value, code;
    } cases[] = {{1, 1}, {49 * 256 + 1, 1}, {50 * 256 + 1, 2}, {87 * 256 + 1, 2},
                 {88 * 256 + 1, 3}, {32767, 3}, {65535, 3}};
    for (auto &c : cases)
        EXPECT_EQ(c.code, (int)(t[256 + ((c.value - 1) >> 8)] & 0xFF)) << c.value;
    // a top drop below 100 %: ink above its position still prints the top level
    qf_test::ditherer low;
    ASSERT_EQ(0, low.begin(make_set({make_channel(5, 2, 1, {0, 20, 50, 80})}),
                           make_method(720, 720, 720, 720, 0, 0), 16));
    // Entry 383 lies past this channel's end at 101 + 256 = 357, where a is 0 but the level code
    // stays.
    EXPECT_EQ(3, (int)(low->levelnum_table(0, 0)[256 + (32766 >> 8)] & 0xFF));
    EXPECT_EQ(3, (int)low->nextlevel_table(0)[2047]);
    EXPECT_EQ(3u, low->baselevelrest_table(0)[2047] >> 16);
}

TEST_F(DitherTables, MinimumDropSizeRemovesTheSmallestLevels)
{
    // A minimum of m takes away the m - 1 smallest printing levels, but two levels remain however
    // large m is. The remaining drops keep their own codes: with a minimum of 2, drop 70 still has
    // code 2.
    struct {
        int min_drop;
        int levels;
        std::vector<int> drops;
        std::vector<int> codes;
    } cases[] = {
        {0, 4, {0, 40, 70, 100}, {0, 1, 2, 3}},
        {1, 4, {0, 40, 70, 100}, {0, 1, 2, 3}},
        {2, 3, {0, 70, 100}, {0, 2, 3}},
        {3, 2, {0, 100}, {0, 3}},
        {9, 2, {0, 100}, {0, 3}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.min_drop);
        qf_test::env &e = *env_;
        // Emptied so that the message looked for below comes from this case.
        e.clear_log();
        qf_test::ditherer d;
        ASSERT_EQ(0, d.begin(make_set({make_channel(5, 2, 1, {0, 40, 70, 100}),
                                       make_channel(4, 1, 1, {0, 100})}),
                             make_method(720, 720, 720, 720, 0, 0), 16, c.min_drop));
        channelinfo got = d->channels().channel[0];
        ASSERT_EQ(c.levels, got.levels);
        for (int j = 0; j < c.levels; j++) {
            EXPECT_EQ(c.drops[j], drop(got, j)) << j;
            EXPECT_EQ(c.codes[j], got.level_value[j]) << j;
        }
        // the dithered line carries the adjusted records, and a two-level channel keeps both
        EXPECT_EQ(c.levels, d->line()->channel[0].info.levels);
        EXPECT_EQ(2, d->channels().channel[1].levels);
        if (c.min_drop > 1) {
            EXPECT_NE(std::string::npos, e.log().find("min ink drop size = " +
                                                      std::to_string(c.min_drop)));
        }
    }
}

TEST_F(DitherTables, DiagnosticFilesHoldChannelZerosTables)
{
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(5, 2, 1, {0, 40, 70, 100})}),
                         make_method(720, 720, 720, 720, 0, 0), 16));
    std::string diff = env_->path("diff.csv"), levels = env_->path("levels.csv");
    ASSERT_EQ(0, d->write_diff_table(diff.c_str()));
    ASSERT_EQ(0, d->write_level_tables(levels.c_str()));
    std::string text = qf_test::read_file(diff);
    EXPECT_EQ(256, std::count(text.begin(), text.end(), '\n'));
    // Entry 0 has nothing to share out, so its line shows three zeros and the one added to the
    // remainder.
    EXPECT_EQ(0u, text.find("0,0,0,1,\n"));
    text = qf_test::read_file(levels);
    EXPECT_EQ(2048, std::count(text.begin(), text.end(), '\n'));
    uint32_t e = d->levelnum_table(0, 0)[300];
    // The shift removes the level code, so the line starts with the other three bytes as one
    // number. Entry 300 is k = 44 of the segment ending at 306: p = 50, a = 45 and w = 30, which
    // makes 1977650.
    std::string line300 = std::to_string(e >> 8) + ",";
    size_t at = 0;
    for (int i = 0; i < 300; i++)
        at = text.find('\n', at) + 1;
    EXPECT_EQ(0u, text.compare(at, line300.size(), line300));
}

} // namespace
