// Speed of the colour grid interpolations over one A4 line at 1440 dpi (11906 pixels): the
// 4-D byte grid of the print path and the 3-D byte and 16-bit grids.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/support.h"

namespace {

// 210 mm / 25.4 * 1440 is 11905.5, rounded up.
const int line_pixels = 11906;

// Random 8-bit input pixels of four channels.
std::vector<unsigned char> random_line(int channels)
{
    // Channels are interleaved, so a pixel is that many consecutive bytes. The fixed seed gives
    // the same line in every run.
    std::vector<unsigned char> line((size_t)line_pixels * channels);
    std::mt19937 rng(3);
    for (auto &b : line)
        b = (unsigned char)rng();
    return line;
}

void lut4_line(benchmark::State &state)
{
    int g = (int)state.range(0);
    // One byte for each node: 9 points make 6561 bytes and 17 make 83521, so the two sizes also
    // differ in how well the grid fits a processor's first-level cache.
    std::vector<unsigned char> grid((size_t)g * g * g * g);
    std::mt19937 rng(4);
    for (auto &v : grid)
        v = (unsigned char)rng();
    std::vector<unsigned char> in = random_line(4), out((size_t)line_pixels);
    for (auto _ : state) {
        // Back to the start of the line in every iteration; p then moves one pixel, four bytes, at
        // a time.
        const unsigned char *p = in.data();
        for (int i = 0; i < line_pixels; i++, p += 4)
            out[(size_t)i] = (unsigned char)support::interpolate_lut4(p[0], p[1], p[2], p[3],
                                                                      255, grid.data(), g);
        // Together with the clobber this makes the compiler carry out the stores to out, which
        // nothing reads afterwards.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts pixels, so the rate shown is pixels per second, comparable among the three
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * line_pixels);
}
BENCHMARK(lut4_line)->ArgNames({"points"})->Arg(9)->Arg(17);

void lut3_line(benchmark::State &state)
{
    int g = 17;
    // Three inputs need only 17^3 = 4913 nodes, against 83521 for four inputs at the same number
    // of points.
    std::vector<unsigned char> grid((size_t)g * g * g);
    std::mt19937 rng(5);
    for (auto &v : grid)
        v = (unsigned char)rng();
    std::vector<unsigned char> in = random_line(3), out((size_t)line_pixels);
    for (auto _ : state) {
        const unsigned char *p = in.data();
        for (int i = 0; i < line_pixels; i++, p += 3)
            out[(size_t)i] =
                (unsigned char)support::interpolate_lut3(p[0], p[1], p[2], 255, grid.data(), g);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * line_pixels);
}
BENCHMARK(lut3_line);

void lut3_16_line(benchmark::State &state)
{
    int g = 17;
    std::vector<int16_t> grid((size_t)g * g * g);
    std::mt19937 rng(6);
    // The low 16 bits of each draw, so nodes take negative as well as positive values.
    for (auto &v : grid)
        v = (int16_t)rng();
    // The input pixels stay 8-bit, with 255 as their top value; only the nodes and results are
    // 16-bit.
    std::vector<unsigned char> in = random_line(3);
    std::vector<int16_t> out((size_t)line_pixels);
    for (auto _ : state) {
        const unsigned char *p = in.data();
        for (int i = 0; i < line_pixels; i++, p += 3)
            out[(size_t)i] =
                (int16_t)support::interpolate_lut3_16(p[0], p[1], p[2], 255, grid.data(), g);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * line_pixels);
}
BENCHMARK(lut3_16_line);

} // namespace
