// Speed of the chunky/planar conversions over one A4 line at 1440 dpi (11906 pixels), for
// every plane layout, and of the reverse interleave of two and four 1-bit planes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/support.h"

namespace {

const int line_pixels = 11906;

// One chunky line of random pixels of planes x bits bits, split into planes.
void split_line(benchmark::State &state)
{
    int planes = (int)state.range(0), bits = (int)state.range(1);
    support s;
    int n = (line_pixels * planes * bits + 7) / 8;
    std::vector<unsigned char> in((size_t)n);
    std::mt19937 rng(1);
    for (auto &b : in)
        b = (unsigned char)rng();
    std::vector<std::vector<unsigned char>> out((size_t)planes,
                                                std::vector<unsigned char>((size_t)n / planes + 1));
    std::vector<unsigned char *> ptrs;
    for (auto &p : out)
        ptrs.push_back(p.data());
    for (auto _ : state) {
        s.chunky2planar(planes, bits, n, in.data(), ptrs.data());
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * line_pixels);
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(split_line)
    ->ArgNames({"planes", "bits"})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, 4})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({8, 1})
    ->Args({8, 2});

// Planes of one line of 1-bit pixels interleaved into chunky pixels of 2 or 4 bits.
void join_line(benchmark::State &state)
{
    int planes = (int)state.range(0);
    support s;
    int count = (line_pixels + 7) / 8;
    std::mt19937 rng(2);
    std::vector<std::vector<unsigned char>> in((size_t)planes,
                                               std::vector<unsigned char>((size_t)count));
    std::vector<const unsigned char *> ptrs;
    for (auto &p : in) {
        for (auto &b : p)
            b = (unsigned char)rng();
        ptrs.push_back(p.data());
    }
    std::vector<unsigned char> out((size_t)count * planes);
    for (auto _ : state) {
        s.planar2chunky(planes, count, ptrs.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * line_pixels);
}
BENCHMARK(join_line)->ArgNames({"planes"})->Arg(2)->Arg(4);

} // namespace
