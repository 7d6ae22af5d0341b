// The built-in evaluation table and reference strip: rows, groups and counts in chart order,
// the published rows exact, lightness along the ramps, and the CMYK values against an
// independent CMYK profile run by Little CMS's transicc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "calibration/evaluation_tables.h"
#include "common/test_env.h"

namespace {

const char *const cmyk_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct published_row {
    int table_row;     // -1: a strip row
    const char *name;
    int c, m, y, k;
    double L, a, b;
};

// Rows whose values are given, not modelled.
const published_row published[] = {
    {0, "K100", 0, 0, 0, 100, 16.0, -0.1, 0.0},
    {10, "C21", 0, 0, 0, 0, 95.0, 0.0, -2.1},
    {31, "A1", 100, 0, 0, 0, 55.0, -37.0, -50.0},
    {41, "A6", 0, 100, 0, 0, 48.0, 74.0, -2.9},
    {51, "A11", 0, 0, 100, 0, 89.0, -5.0, 93.0},
    {333, "", 100, 100, 100, 100, 8.7, -0.2, 2.1},
};

const published_row strip[EVALUATION_STRIP_ROWS] = {
    {-1, "K100", 0, 0, 0, 100, 16.0, 0.0, 0.0},   {-1, "K50", 0, 0, 0, 50, 54.1, 0.0, -1.0},
    {-1, "A1", 100, 0, 0, 0, 55.0, -37.0, -50.0}, {-1, "A2", 70, 0, 0, 0, 66.9, -24.7, -37.1},
    {-1, "A6", 0, 100, 0, 0, 48.0, 74.0, -3.0},   {-1, "A7", 0, 70, 0, 0, 60.8, 50.6, -6.7},
    {-1, "A11", 0, 0, 100, 0, 89.0, -5.0, 93.0},  {-1, "A12", 0, 0, 70, 0, 90.3, -4.7, 62.6},
    {-1, "B1", 100, 100, 0, 0, 24.0, 22.0, -46.0}, {-1, "B2", 70, 70, 0, 0, 40.9, 17.9, -36.6},
    {-1, "B6", 0, 100, 100, 0, 47.0, 68.0, 48.0},  {-1, "B7", 0, 70, 70, 0, 58.5, 47.1, 37.9},
    {-1, "B11", 100, 0, 100, 0, 50.0, -65.0, 27.0}, {-1, "B12", 70, 0, 70, 0, 62.1, -39.8, 21.0},
};

void expect_row(const evaluation_reference &got, const published_row &want)
{
    EXPECT_STREQ(got.name, want.name);
    EXPECT_EQ(std::make_tuple(got.c, got.m, got.y, got.k), std::make_tuple(want.c, want.m, want.y, want.k));
    EXPECT_DOUBLE_EQ(got.ref_l, want.L);
    EXPECT_DOUBLE_EQ(got.ref_a, want.a);
    EXPECT_DOUBLE_EQ(got.ref_b, want.b);
}

TEST(evaluation_table, RowsAndGroupsInChartOrder)
{
    int counts[5] = {0, 0, 0, 0, 0};
    for (const evaluation_reference &r : evaluation_table) {
        ASSERT_GE(r.group, 0);
        ASSERT_LE(r.group, 4);
        counts[r.group]++;
    }
    EXPECT_EQ(counts[EVALUATION_PRIMARY], 4);
    EXPECT_EQ(counts[EVALUATION_PAPER], 1);
    EXPECT_EQ(counts[EVALUATION_GREY], 10);
    EXPECT_EQ(counts[EVALUATION_SKIPPED], 219);
    EXPECT_EQ(counts[EVALUATION_PLAIN], 334 - 4 - 1 - 10 - 219);

    // The black ramp K100 .. K10, paper white, the grey balance G10 .. G100.
    const int grey[10][3] = {{10, 6, 6},   {20, 12, 12}, {30, 18, 18}, {40, 27, 27}, {50, 36, 36},
                             {60, 45, 45}, {70, 55, 55}, {80, 65, 65}, {90, 75, 75}, {100, 85, 85}};
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        const evaluation_reference &k = evaluation_table[i];
        EXPECT_EQ(std::make_tuple(k.c, k.m, k.y, k.k), std::make_tuple(0, 0, 0, 100 - 10 * i));
        EXPECT_EQ(k.group, i == 0 ? EVALUATION_PRIMARY : EVALUATION_PLAIN);
        const evaluation_reference &g = evaluation_table[11 + i];
        EXPECT_EQ(std::make_tuple(g.c, g.m, g.y, g.k), std::make_tuple(grey[i][0], grey[i][1], grey[i][2], 0));
        EXPECT_EQ(g.group, EVALUATION_GREY);
        EXPECT_EQ(std::string(g.name), "G" + std::to_string(10 * (i + 1)));
    }
    EXPECT_EQ(evaluation_table[10].group, EVALUATION_PAPER);
    for (int row : {31, 41, 51})
        EXPECT_EQ(evaluation_table[row].group, EVALUATION_PRIMARY) << row;

    // 94 named media-wedge patches, then the unnamed grid of 0, 10, 50 and 100 percent that
    // holds no combination an earlier row holds.
    std::set<std::tuple<int, int, int, int>> earlier, grid;
    for (int i = 0; i < 334; i++) {
        const evaluation_reference &r = evaluation_table[i];
        const auto inks = std::make_tuple(r.c, r.m, r.y, r.k);
        if (i < 115) {
            EXPECT_NE(std::string(r.name), "") << i;
            earlier.insert(inks);
            if (i >= 21) {
                EXPECT_NE(std::string("ABC").find(r.name[0]), std::string::npos) << r.name;
            }
            continue;
        }
        SCOPED_TRACE(i);
        EXPECT_STREQ(r.name, "");
        EXPECT_EQ(r.group, EVALUATION_SKIPPED);
        for (int v : {r.c, r.m, r.y, r.k})
            EXPECT_TRUE(v == 0 || v == 10 || v == 50 || v == 100) << v;
        EXPECT_EQ(earlier.count(inks), 0u);
        EXPECT_TRUE(grid.insert(inks).second);
    }
    EXPECT_EQ(grid.size() + 37, 256u);
}

TEST(evaluation_table, PublishedRowsAreExactAndRampsDarken)
{
    for (const published_row &p : published) {
        SCOPED_TRACE(p.table_row);
        expect_row(evaluation_table[p.table_row], p);
    }
    for (int i = 0; i < EVALUATION_STRIP_ROWS; i++) {
        SCOPED_TRACE(i);
        expect_row(evaluation_strip[i], strip[i]);
    }
    // Rows of the table with a strip colour's name and inks carry its values, but A6, whose
    // table row is published apart.
    for (const published_row &s : strip)
        for (const evaluation_reference &r : evaluation_table)
            if (std::string(r.name) == s.name && r.c == s.c && r.m == s.m && r.y == s.y && r.k == s.k &&
                std::string(s.name) != "A6" && std::string(s.name) != "K100") {
                EXPECT_DOUBLE_EQ(r.ref_l, s.L) << s.name;
            }

    // Lightness rises from K100 to K10 and from G100 to G10 (it falls as ink is added).
    for (int i = 1; i < 10; i++) {
        EXPECT_GT(evaluation_table[i].ref_l, evaluation_table[i - 1].ref_l) << i;
        EXPECT_LT(evaluation_table[11 + i].ref_l, evaluation_table[10 + i].ref_l) << i;
    }
    EXPECT_LT(evaluation_table[9].ref_l, evaluation_table[10].ref_l);
    EXPECT_LT(evaluation_table[11].ref_l, evaluation_table[10].ref_l);
    // Modelled values stay within Lab's range and are given to one decimal.
    for (const evaluation_reference &r : evaluation_table) {
        EXPECT_GE(r.ref_l, 0.0);
        EXPECT_LE(r.ref_l, 100.0);
        for (double v : {r.ref_l, r.ref_a, r.ref_b})
            EXPECT_NEAR(v * 10, std::round(v * 10), 1e-6);
    }
}

// The table's CMYK values through an independent press profile: close to the modelled Lab for
// the bulk of the rows (that profile's K100 is L* 22.4, so not much closer).
TEST(evaluation_table, CmykValuesAgreeWithAPressProfile)
{
    if (access("/usr/bin/transicc", X_OK) != 0 || access(cmyk_profile, R_OK) != 0)
        GTEST_SKIP() << "transicc or Ghostscript's CMYK profile is not installed";
    qf_test::env env;
    const std::string in = env.path("cmyk.txt"), out = env.path("lab.txt");
    FILE *f = fopen(in.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const evaluation_reference &r : evaluation_table)
        fprintf(f, "%d %d %d %d\n", r.c, r.m, r.y, r.k);
    fclose(f);
    const std::string command = std::string("transicc -n -t1 -i '") + cmyk_profile + "' -o '*Lab' < '" + in +
                                "' > '" + out + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::vector<double>> labs;
    std::istringstream lines(qf_test::read_file(out));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream v(line);
        std::vector<double> lab(3);
        if (v >> lab[0] >> lab[1] >> lab[2])
            labs.push_back(lab);
    }
    ASSERT_GE(labs.size(), 334u);
    labs.erase(labs.begin(), labs.end() - 334);
    std::vector<double> de;
    for (int i = 0; i < 334; i++) {
        const evaluation_reference &r = evaluation_table[i];
        de.push_back(std::sqrt(std::pow(labs[size_t(i)][0] - r.ref_l, 2) + std::pow(labs[size_t(i)][1] - r.ref_a, 2) +
                               std::pow(labs[size_t(i)][2] - r.ref_b, 2)));
    }
    std::sort(de.begin(), de.end());
    EXPECT_LT(de[167], 10.0);
    EXPECT_NEAR(labs[0][0], 22.4, 1.0);
}

} // namespace
