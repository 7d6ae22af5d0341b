// Speed of the chunky/planar conversions over one A4 line at 1440 dpi (11906 pixels), for
// every plane layout, of the reverse interleave of two and four 1-bit planes, and of the dot
// balancing of a line of 2-bit pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Dot balancing of an overlap line of 2-bit pixels (one A4 line at 1440 dpi, 2977 bytes) whose
// partner line is still empty, as the Epson weave's overlapping passes hand it over: dots of
// 1-3 in three pixels of four, share 50, on each path of exchange_bits (0 the pixel walk,
// 1 SSE2, 2 AVX2; a path the processor lacks is skipped).
void balance_line(benchmark::State &state)
{
    const int path = (int)state.range(0);
    support s;
    if (s.set_balance_path(path) != path) {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    const int count = (line_pixels + 3) / 4;
    std::mt19937 rng(3);
    std::vector<unsigned char> a0((size_t)count);
    for (auto &x : a0) {
        unsigned v = 0;
        for (int p = 0; p < 4; p++)
            v = v << 2 | (rng() % 4 ? 1 + rng() % 3 : 0);
        x = (unsigned char)v;
    }
    // fresh copies of the line, 32 at a time, made outside the timing
    const int batch = 32;
    std::vector<unsigned char> a((size_t)count * batch), b((size_t)count * batch);
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < batch; k++)
            std::copy(a0.begin(), a0.end(), a.begin() + (long)k * count);
        std::fill(b.begin(), b.end(), 0);
        state.ResumeTiming();
        for (int k = 0; k < batch; k++)
            s.exchange_bits(2, 50, count, &a[(size_t)k * count], &b[(size_t)k * count]);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * count * batch);
    state.counters["ns_per_byte"] = benchmark::Counter(
        (double)state.iterations() * count * batch / 1e9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(balance_line)->ArgNames({"path"})->Arg(0)->Arg(1)->Arg(2);

} // namespace
