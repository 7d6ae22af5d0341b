// Tests of the grid interpolations: linear grids reproduced up to the 16-bit weight rounding,
// exact values at corners and grid points, and random grids against a long double reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/test_env.h"

namespace {

class Interpolate : public qf_test::env_test {};

// The grid coordinate of an input: its 16-bit fixed-point step, the top value on the last
// point.
long double coordinate(int x, int max, int g)
{
    if (x >= max)
        return g - 1;
    uint32_t step = (uint32_t)((uint64_t)(g - 1) * 65536 / (uint64_t)max);
    return (long double)x * step / 65536.0L;
}

// Multilinear interpolation in long double over dims axes of g points.
template <typename value>
long double reference(const std::vector<value> &grid, int g, int dims, const int *x, int max)
{
    long double u[4];
    int lo[4];
    for (int d = 0; d < dims; d++) {
        u[d] = coordinate(x[d], max, g);
        lo[d] = std::min((int)std::floor(u[d]), g - 2);
        u[d] -= lo[d];
    }
    long double sum = 0;
    for (int corner = 0; corner < (1 << dims); corner++) {
        long double w = 1;
        long index = 0;
        for (int d = 0; d < dims; d++) {
            int up = (corner >> (dims - 1 - d)) & 1;
            w *= up ? u[d] : 1 - u[d];
            index = index * g + lo[d] + up;
        }
        if (w != 0)
            sum += w * grid[(size_t)index];
    }
    return sum;
}

int run(const std::vector<unsigned char> &grid, int g, int dims, const int *x, int max)
{
    if (dims == 3)
        return support::interpolate_lut3(x[0], x[1], x[2], max, grid.data(), g);
    return support::interpolate_lut4(x[0], x[1], x[2], x[3], max, grid.data(), g);
}

int run(const std::vector<int16_t> &grid, int g, int, const int *x, int max)
{
    return support::interpolate_lut3_16(x[0], x[1], x[2], max, grid.data(), g);
}

long grid_size(int g, int dims)
{
    long n = 1;
    for (int d = 0; d < dims; d++)
        n *= g;
    return n;
}

struct grid_case {
    int dims, g, max;
};
const grid_case grids[] = {
    {3, 2, 255}, {3, 17, 255}, {3, 16, 255}, {3, 33, 65535}, {3, 17, 4096},
    {4, 2, 255}, {4, 9, 255},  {4, 17, 255}, {4, 18, 255},   {4, 5, 65535},
};

std::string name(const grid_case &c)
{
    return std::to_string(c.dims) + "-D, " + std::to_string(c.g) + " points, max " +
           std::to_string(c.max);
}

// A grid whose values rise linearly along every axis reproduces the linear function of the
// grid coordinates, each interpolation step adding at most half a unit of rounding.
TEST_F(Interpolate, LinearGridsAreReproduced)
{
    std::mt19937 rng(1109);
    for (const grid_case &c : grids) {
        SCOPED_TRACE(name(c));
        const int base[4] = {3, 2, 1, 1};
        int sum = 0;
        for (int d = 0; d < c.dims; d++)
            sum += base[d];
        int scale = std::max(1, 255 / (sum * (c.g - 1)));
        std::vector<unsigned char> grid((size_t)grid_size(c.g, c.dims));
        for (long i = 0; i < (long)grid.size(); i++) {
            long rest = i, v = 0;
            for (int d = c.dims - 1; d >= 0; d--) {
                v += base[d] * scale * (rest % c.g);
                rest /= c.g;
            }
            ASSERT_LE(v, 255);
            grid[(size_t)i] = (unsigned char)v;
        }
        for (int k = 0; k < 3000; k++) {
            int x[4];
            for (int d = 0; d < c.dims; d++)
                x[d] = k % 5 == 0 ? c.max : (int)(rng() % (uint32_t)(c.max + 1));
            long double want = 0;
            for (int d = 0; d < c.dims; d++)
                want += base[d] * scale * coordinate(x[d], c.max, c.g);
            EXPECT_NEAR(run(grid, c.g, c.dims, x, c.max), (double)want, 0.5 * c.dims + 1e-9);
        }
    }
    // With an exact step (4096 / 16) that is the linear function of the inputs themselves.
    const int g = 17, max = 4096;
    std::vector<unsigned char> lin4((size_t)g * g * g * g), lin3((size_t)g * g * g);
    for (int i = 0; i < g; i++)
        for (int j = 0; j < g; j++)
            for (int k = 0; k < g; k++) {
                lin3[(size_t)((i * g + j) * g + k)] = (unsigned char)(4 * i + 3 * j + 2 * k);
                for (int l = 0; l < g; l++)
                    lin4[(size_t)(((i * g + j) * g + k) * g + l)] =
                        (unsigned char)(6 * i + 4 * j + 3 * k + 2 * l);
            }
    for (int n = 0; n < 5000; n++) {
        int x[4];
        for (int &v : x)
            v = (int)(rng() % (max + 1));
        double want4 = (6.0 * x[0] + 4.0 * x[1] + 3.0 * x[2] + 2.0 * x[3]) * (g - 1) / max;
        double want3 = (4.0 * x[0] + 3.0 * x[1] + 2.0 * x[2]) * (g - 1) / max;
        EXPECT_NEAR(run(lin4, g, 4, x, max), want4, 2.0 + 1e-9);
        EXPECT_NEAR(run(lin3, g, 3, x, max), want3, 1.5 + 1e-9);
    }
}

// Corners of the input cube and inputs on grid points give grid values exactly; elsewhere a
// random grid agrees with the reference, and inputs at the top value read nothing beyond
// the grid (the grids are heap blocks of exact size).
TEST_F(Interpolate, CornersAndGridPointsAreExact)
{
    std::mt19937 rng(17);
    for (const grid_case &c : grids) {
        SCOPED_TRACE(name(c));
        std::vector<unsigned char> grid((size_t)grid_size(c.g, c.dims));
        for (auto &v : grid)
            v = (unsigned char)rng();
        for (int corner = 0; corner < (1 << c.dims); corner++) {
            int x[4];
            long index = 0;
            for (int d = 0; d < c.dims; d++) {
                int up = (corner >> (c.dims - 1 - d)) & 1;
                x[d] = up ? c.max : 0;
                index = index * c.g + (up ? c.g - 1 : 0);
            }
            EXPECT_EQ(run(grid, c.g, c.dims, x, c.max), grid[(size_t)index]) << corner;
        }
        if (c.max % (c.g - 1) == 0) {
            int node = c.max / (c.g - 1);
            for (int k = 0; k < 300; k++) {
                int x[4];
                long index = 0;
                for (int d = 0; d < c.dims; d++) {
                    int i = (int)(rng() % (uint32_t)c.g);
                    x[d] = i * node;
                    index = index * c.g + i;
                }
                EXPECT_EQ(run(grid, c.g, c.dims, x, c.max), grid[(size_t)index]);
            }
        }
        // Random inputs, some of them at the top value, against the reference.
        for (int k = 0; k < 2000; k++) {
            int x[4];
            for (int d = 0; d < c.dims; d++)
                x[d] = rng() & 1 ? c.max : (int)(rng() % (uint32_t)(c.max + 1));
            EXPECT_NEAR(run(grid, c.g, c.dims, x, c.max),
                        (double)reference(grid, c.g, c.dims, x, c.max), 0.5 * c.dims + 1e-9);
        }
    }
}

// Three grids interpolated at once give each grid's own interpolation, also for a one-point
// grid and at the top value.
TEST_F(Interpolate, ThreeGridsAtOnceEqualOneAtATime)
{
    std::mt19937 rng(33);
    for (const grid_case &c : grids) {
        if (c.dims != 3)
            continue;
        SCOPED_TRACE(name(c));
        std::vector<unsigned char> planes[3];
        for (auto &p : planes) {
            p.resize((size_t)grid_size(c.g, 3));
            for (auto &v : p)
                v = (unsigned char)rng();
        }
        const unsigned char *const g3[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        for (int k = 0; k < 2000; k++) {
            int x[3];
            for (int &v : x)
                v = k % 9 == 0 ? c.max : (int)(rng() % (uint32_t)(c.max + 1));
            unsigned char out[3];
            support::interpolate_lut3_x3(x[0], x[1], x[2], c.max, g3, c.g, out);
            for (int i = 0; i < 3; i++)
                ASSERT_EQ(run(planes[i], c.g, 3, x, c.max), out[i]) << i;
        }
    }
    const unsigned char a = 7, b = 8, d = 9;
    const unsigned char *const single[3] = {&a, &b, &d};
    unsigned char out[3];
    support::interpolate_lut3_x3(100, 5, 0, 255, single, 1, out);
    EXPECT_EQ(7, out[0]);
    EXPECT_EQ(8, out[1]);
    EXPECT_EQ(9, out[2]);
}

// The 16-bit grid spans the whole signed range, where the products need more than 32 bits.
TEST_F(Interpolate, SixteenBitGridsAgainstReference)
{
    std::mt19937 rng(316);
    for (int g : {2, 17, 33}) {
        for (int max : {255, 65535}) {
            SCOPED_TRACE(std::to_string(g) + " points, max " + std::to_string(max));
            std::vector<int16_t> grid((size_t)g * g * g);
            for (auto &v : grid)
                v = (int16_t)(rng() & 1 ? 32767 : -32768);
            for (size_t i = 0; i < grid.size(); i += 3)
                grid[i] = (int16_t)rng();
            for (int k = 0; k < 3000; k++) {
                int x[3];
                for (int &v : x)
                    v = k % 7 == 0 ? max : (int)(rng() % (uint32_t)(max + 1));
                EXPECT_NEAR(run(grid, g, 3, x, max), (double)reference(grid, g, 3, x, max),
                            1.5 + 1e-9);
            }
            int top[3] = {max, max, max}, bottom[3] = {0, 0, 0};
            EXPECT_EQ(run(grid, g, 3, top, max), grid.back());
            EXPECT_EQ(run(grid, g, 3, bottom, max), grid.front());
        }
    }
}

} // namespace
