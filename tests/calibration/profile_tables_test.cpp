// The patch tables of the profiling charts, one table of expectations over all of them: sizes,
// the ink levels, the complete combinations, the white patches, the extra values, the preview
// of every row and the rows that charts are recognised by.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calibration/profile_tables.h"

namespace {

typedef std::vector<int> levels;
typedef std::array<int, 6> inks;

const levels step16 = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};
const levels step32 = {0, 32, 64, 96, 128, 160, 192, 224, 255};
const levels none = {0};

levels merged(levels a, const levels &b)
{
    std::set<int> s(a.begin(), a.end());
    s.insert(b.begin(), b.end());
    return levels(s.begin(), s.end());
}

struct table_expectation {
    const char *name;
    char letter;
    int count, per_column;
    levels k, c, m, y, lc, lm;     // every level of each ink, and only those
    levels full_c, full_m, full_y; // a complete C x M x Y combination (empty: none)
    int whites;                    // white patches
    int extra_zero;                // patches with extra value 0
    bool zero_extra_white;         // extra value 0 only on white patches
    std::vector<int> first, last;  // telling rows (10 values), empty: none
};

const levels g_full = {0, 51, 102, 153, 204, 255};
const levels g_fine = {0, 9, 18, 36, 55, 73, 91, 109, 128, 146, 164, 182, 200, 219, 237, 255};
const levels i_levels = {0, 8, 16, 24, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};
const levels h_levels = {0, 16, 32, 48, 64, 92, 128, 160, 192, 255};
const levels cd_levels = {0, 32, 64, 160, 255};
const levels z_cm = {0, 53, 93, 129, 162, 194, 225, 255};
const levels z_y = {0, 60, 105, 146, 184, 220, 255};
const levels z_wide = {0, 43, 76, 105, 133, 159, 184, 208, 232, 255};

const table_expectation expected_tables[] = {
    {"G", 'G', 840, 30, none, merged(g_full, g_fine), merged(g_full, g_fine), merged(g_full, g_fine), none, none,
     g_full, g_full, g_full, -1, 216, false, {}, {}},
    {"I", 'I', 780, 30, none, i_levels, i_levels, i_levels, none, none, {}, {}, {}, 1, 1, true, {}, {}},
    {"H", 'H', 270, 18, none, h_levels, h_levels, h_levels, none, none, {}, {}, {}, 1, 1, true, {}, {}},
    {"8", '8', 728, 26, step32, step32, step32, step32, none, none, {}, {}, {}, -1, 239, false, {}, {}},
    {"3", '3', 572, 26, none, step16, step16, step16, none, none, {}, {}, {}, -1, 572, false, {},
     {0, 0, 0, 0, 0, 0, 255, 255, 255, 0}},
    {"4", '4', 624, 26, step16, step16, step16, step16, none, none, {}, {}, {}, -1, 624, false, {}, {}},
    {"6", '6', 728, 26, step16, step16, step16, step16, step16, step16, {}, {}, {}, -1, 728, false, {}, {}},
    {"C", 'C', 128, 8, none, cd_levels, cd_levels, cd_levels, none, none, cd_levels, cd_levels, cd_levels, 4, 1, true,
     {0, 0, 255, 160, 0, 0, 255, 0, 95, 1}, {}},
    {"Z450", 'Z', 450, 18, none, z_cm, z_cm, z_y, none, none, z_cm, z_cm, z_y, 3, 1, true,
     {0, 255, 162, 105, 0, 0, 0, 93, 150, 1}, {}},
    {"Z1014", 'Z', 1014, 39, none, z_wide, z_wide, z_wide, none, none, z_wide, z_wide, z_wide, 15, 9, true, {}, {}},
};

std::vector<int> row_values(const uint8_t *r)
{
    return std::vector<int>(r, r + 10);
}

TEST(ProfileTablesTest, TablesHoldWhatTheirChartsNeed)
{
    for (const table_expectation &s : expected_tables) {
        SCOPED_TRACE(s.name);
        const profile_patch_table *t = find_profile_table(s.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->letter, s.letter);
        EXPECT_EQ(t->count, s.count);
        EXPECT_EQ(t->per_column, s.per_column);

        std::set<int> seen[6];
        std::map<std::array<int, 3>, int> cmy_count;
        int whites = 0, extra_zero = 0, zero_not_white = 0;
        for (int i = 0; i < t->count; i++) {
            const uint8_t *r = t->rows[i];
            for (int k = 0; k < 6; k++)
                seen[k].insert(r[k]);
            // The preview follows the inks.
            const int red = 255 - std::min(255, r[0] + r[1] + r[4] / 2);
            const int green = 255 - std::min(255, r[0] + r[2] + r[5] / 2);
            const int blue = 255 - std::min(255, r[0] + r[3]);
            EXPECT_EQ((std::vector<int>{r[6], r[7], r[8]}), (std::vector<int>{red, green, blue})) << "row " << i;
            EXPECT_LE(r[PROFILE_EXTRA], 1) << "row " << i;
            const bool white = r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0 && r[4] == 0 && r[5] == 0;
            whites += white;
            if (r[PROFILE_EXTRA] == 0) {
                extra_zero++;
                zero_not_white += !white;
            }
            if (r[0] == 0 && r[4] == 0 && r[5] == 0)
                cmy_count[{r[1], r[2], r[3]}]++;
        }
        const levels *expected[6] = {&s.k, &s.c, &s.m, &s.y, &s.lc, &s.lm};
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(levels(seen[k].begin(), seen[k].end()), *expected[k]) << "ink " << k;
        if (s.whites >= 0) {
            EXPECT_EQ(whites, s.whites);
        }
        EXPECT_EQ(extra_zero, s.extra_zero);
        if (s.zero_extra_white) {
            EXPECT_EQ(zero_not_white, 0);
        }
        // Every combination of the complete grid is there.
        int missing = 0;
        for (int c : s.full_c)
            for (int m : s.full_m)
                for (int y : s.full_y)
                    missing += cmy_count.count({c, m, y}) == 0;
        EXPECT_EQ(missing, 0);
        if (!s.first.empty()) {
            EXPECT_EQ(row_values(t->rows[0]), s.first);
        }
        if (!s.last.empty()) {
            EXPECT_EQ(row_values(t->rows[t->count - 1]), s.last);
        }
    }
}

// Apart from the added white patches no patch repeats (inks with extra value); the complete
// grids hold each combination once.
TEST(ProfileTablesTest, PatchesDoNotRepeat)
{
    for (const table_expectation &s : expected_tables) {
        SCOPED_TRACE(s.name);
        const profile_patch_table *t = find_profile_table(s.name);
        ASSERT_NE(t, nullptr);
        std::map<std::vector<int>, int> count;
        for (int i = 0; i < t->count; i++) {
            std::vector<int> key(t->rows[i], t->rows[i] + 6);
            key.push_back(t->rows[i][PROFILE_EXTRA]);
            count[key]++;
        }
        for (const auto &c : count) {
            const bool white = c.first[0] == 0 && c.first[1] == 0 && c.first[2] == 0 && c.first[3] == 0 &&
                               c.first[4] == 0 && c.first[5] == 0;
            if (!white) {
                EXPECT_EQ(c.second, 1) << testing::PrintToString(c.first);
            }
        }
        if (!s.full_c.empty() && s.extra_zero != 216) {
            // CD and HP Z: the grid once, the whites added to it.
            std::set<std::vector<int>> ink_keys;
            for (int i = 0; i < t->count; i++)
                ink_keys.insert(std::vector<int>(t->rows[i], t->rows[i] + 6));
            const size_t grid = s.full_c.size() * s.full_m.size() * s.full_y.size();
            EXPECT_EQ(ink_keys.size(), grid);
            EXPECT_EQ(size_t(t->count), grid + size_t(s.whites) - 1);
        }
    }
}

// The table of many inks prints 181 ink combinations both with and without light inks.
TEST(ProfileTablesTest, ManyInkTableExtraValues)
{
    const profile_patch_table *t = find_profile_table("8");
    ASSERT_NE(t, nullptr);
    std::map<std::vector<int>, std::set<int>> extras;
    int light = 0;
    for (int i = 0; i < t->count; i++) {
        extras[std::vector<int>(t->rows[i], t->rows[i] + 6)].insert(t->rows[i][PROFILE_EXTRA]);
        light += t->rows[i][PROFILE_EXTRA] == 1;
    }
    int both = 0;
    for (const auto &e : extras)
        both += e.second.size() == 2;
    EXPECT_EQ(light, 489);
    EXPECT_EQ(t->count - light, 239);
    EXPECT_EQ(both, 181);
}

// The patches lie scattered, not sorted by level: no table runs in order over its first rows.
TEST(ProfileTablesTest, OrderIsScattered)
{
    for (const table_expectation &s : expected_tables) {
        SCOPED_TRACE(s.name);
        const profile_patch_table *t = find_profile_table(s.name);
        ASSERT_NE(t, nullptr);
        int rising = 0;
        for (int i = 1; i < 20; i++)
            rising += std::vector<int>(t->rows[i], t->rows[i] + 6) > std::vector<int>(t->rows[i - 1], t->rows[i - 1] + 6);
        EXPECT_GT(rising, 2);
        EXPECT_LT(rising, 17);
    }
    EXPECT_EQ(find_profile_table("Z"), nullptr);
}

} // namespace
