// Tests of the curve services: inversion and smoothing of 16-bit curves, table look-up over
// x points with linear interpolation, and the small polynomial helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/test_env.h"

namespace {

class Curves : public qf_test::env_test {};

typedef std::vector<int16_t> curve;

TEST_F(Curves, InvertCurve)
{
    struct invert_case {
        const char *what;
        curve in;
        int m;
        curve out;
    };
    const invert_case cases[] = {
        {"identity", {0, 1, 2, 3, 4}, 5, {0, 1, 2, 3, 4}},
        // y = 2x over 5 points, values 0..8: the inverse halves, in the output's scale.
        {"doubling", {0, 2, 4, 6, 8}, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"steep start", {0, 8, 8, 8, 8}, 9, {0, 0, 0, 0, 1, 1, 1, 1, 2}},
        // No index reaches the target: j = n, above m - 1, as the callers expect to limit.
        {"flat", {0, 0, 0, 0}, 10, {0, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
        {"too short to reach", {0, 1, 2}, 6, {0, 2, 5, 7, 7, 7}},
    };
    for (const invert_case &c : cases) {
        curve out((size_t)c.m, -1);
        support::invert_curve(c.in.data(), (int)c.in.size(), out.data(), c.m);
        EXPECT_EQ(out, c.out) << c.what;
    }
    // An identity over the 0..2550 ink scale inverts to itself.
    curve id(2551);
    for (int i = 0; i < 2551; i++)
        id[(size_t)i] = (int16_t)i;
    curve out(2551);
    support::invert_curve(id.data(), 2551, out.data(), 2551);
    EXPECT_EQ(out, id);
}

// Moving average written out plainly: half-width min(n / d, i, n - 1 - i), rounded sum.
curve reference_smooth(const curve &in, int d)
{
    int n = (int)in.size();
    curve out(in.size());
    for (int i = 0; i < n; i++) {
        int w = std::min(n / d, std::min(i, n - 1 - i));
        int sum = 0;
        for (int k = i - w; k <= i + w; k++)
            sum += in[(size_t)k];
        out[(size_t)i] = (int16_t)((sum + (2 * w + 1) / 2) / (2 * w + 1));
    }
    return out;
}

TEST_F(Curves, SmoothCurve)
{
    curve c = {0, 0, 9, 0, 0};
    EXPECT_EQ(g_support->smooth_curve(c.data(), 5, 2), 0);
    EXPECT_EQ(c, (curve{0, 3, 2, 3, 0}));

    curve line(100);
    for (int i = 0; i < 100; i++)
        line[(size_t)i] = (int16_t)(10 * i);
    curve smoothed(line);
    EXPECT_EQ(g_support->smooth_curve(smoothed.data(), 100, 3), 0);
    EXPECT_EQ(smoothed, line);

    std::mt19937 rng(31);
    for (int d : {1, 2, 5, 50}) {
        for (int n : {1, 2, 17, 300}) {
            curve in((size_t)n);
            for (auto &v : in)
                v = (int16_t)((int)(rng() % 65536) - 32768);
            curve got(in);
            EXPECT_EQ(g_support->smooth_curve(got.data(), n, d), 0);
            EXPECT_EQ(got, reference_smooth(in, d)) << "n " << n << " divisor " << d;
        }
    }
    curve keep = {1, 2, 3};
    EXPECT_EQ(g_support->smooth_curve(keep.data(), 3, 0), -999);
    EXPECT_EQ(keep, (curve{1, 2, 3}));
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Curves, InterpolateCurve)
{
    struct lookup_case {
        const char *what;
        std::vector<int32_t> x;
        std::vector<uint32_t> table;
        int32_t at;
        uint32_t want;
    };
    const lookup_case cases[] = {
        {"middle", {0, 100}, {0, 1000}, 50, 500},
        {"beyond the last point", {0, 100}, {0, 1000}, 150, 1000},
        {"before the first point", {0, 100}, {0, 1000}, -1, 0xFFFFFFFFu},
        {"on the last point", {0, 100}, {0, 1000}, 100, 1000},
        {"on the first point", {0, 100}, {7, 1000}, 0, 7},
        {"decreasing", {100, 0}, {0, 1000}, 25, 750},
        {"decreasing, beyond", {100, 0}, {0, 1000}, -5, 1000},
        {"decreasing, before", {100, 0}, {0, 1000}, 101, 0xFFFFFFFFu},
        {"three points, inner", {0, 10, 100}, {0, 100, 200, 300, 400}, 3, 60},
        {"three points, on a point", {0, 10, 100}, {0, 100, 200, 300, 400}, 10, 200},
        {"three points, second segment", {0, 10, 100}, {0, 100, 200, 300, 400}, 55, 300},
        {"equal points take the middle", {0, 0, 100}, {0, 100, 200}, 0, 50},
        {"rounding", {0, 3}, {0, 1}, 2, 1},
        {"large values", {0, 2}, {0xFFFFFFF0u, 0xFFFFFFFEu}, 1, 0xFFFFFFF7u},
    };
    for (const lookup_case &c : cases) {
        // Heap copies of exactly the given size: a read past the table is caught.
        std::vector<int32_t> x(c.x);
        std::vector<uint32_t> table(c.table);
        EXPECT_EQ(support::interpolate_curve(x.data(), (int)x.size(), table.data(),
                                             (int)table.size(), c.at),
                  c.want)
            << c.what;
    }
    std::vector<uint32_t> table = {0, 1000};
    EXPECT_EQ(support::interpolate_range(table.data(), 2, 0, 100, 50), 500u);
    EXPECT_EQ(support::interpolate_range(table.data(), 2, 0, 100, 101), 1000u);

    // A long table over many points reproduces a straight line.
    std::vector<int32_t> x(11);
    for (int i = 0; i < 11; i++)
        x[(size_t)i] = 100 * i;
    std::vector<uint32_t> ramp(256);
    for (int i = 0; i < 256; i++)
        ramp[(size_t)i] = (uint32_t)(i * 40);
    for (int32_t at = 0; at <= 1000; at += 7)
        EXPECT_NEAR((double)support::interpolate_curve(x.data(), 11, ramp.data(), 256, at),
                    at * 255.0 * 40 / 1000, 0.51)
            << at;
}

TEST_F(Curves, PolynomialHelpers)
{
    EXPECT_EQ(support::power(2, 0), 1);
    EXPECT_EQ(support::power(2, 5), 32);
    EXPECT_EQ(support::power(-1.5, 3), -3.375);
    // Both cubic forms run from p1 to p2 and follow a straight line exactly.
    EXPECT_DOUBLE_EQ(support::cubic_catmull_rom(4, 1, 7, 2, 0), 1);
    EXPECT_DOUBLE_EQ(support::cubic_catmull_rom(4, 1, 7, 2, 1), 7);
    EXPECT_DOUBLE_EQ(support::cubic_catmull_rom(0, 1, 2, 3, 0.25), 1.25);
    EXPECT_DOUBLE_EQ(support::cubic_bezier(4, 1, 7, 2, 0), 1);
    EXPECT_DOUBLE_EQ(support::cubic_bezier(4, 1, 7, 2, 1), 7);
    EXPECT_DOUBLE_EQ(support::cubic_bezier(0, 1, 2, 3, 0.5), 1.5);
}

} // namespace
