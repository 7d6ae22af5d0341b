// Speed of PackBits on rows like the Epson photo page's: 1445-byte rows of 2-bit dots whose
// density drifts along the row and from row to row, for each row scan
// of byterun1compress (0 word at a time, 1 SSE2, 2 AVX2; a scan the processor lacks is skipped).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/printer_class.h"

namespace {

const int row_bytes = 1445;   // 5780 pixels of 2 bits: an A4 head pass row at 720 dpi
const int rows = 180;         // one pass of a head colour

// The rows, made once: pixel p of row r is dotted with a density of 0-100 % that varies
// smoothly along the row and from row to row, a small dot (1) four times in five, else a
// medium one (2). About 90 runs a row, four fifths of the bytes in literal runs, as the photo
// page's rows.
std::vector<uint8_t> photo_rows()
{
    std::vector<uint8_t> out(size_t(rows) * row_bytes);
    std::mt19937 rng(1445);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < rows; r++)
        for (int b = 0; b < row_bytes; b++) {
            unsigned v = 0;
            for (int p = 0; p < 4; p++) {
                const double x = double(4 * b + p) / (4 * row_bytes);
                const double density = 0.5 + 0.5 * std::sin(6.283 * (0.6 * x + 0.013 * r));
                const unsigned dot = unit(rng) < density ? (unit(rng) < 0.8 ? 1 : 2) : 0;
                v = v << 2 | dot;
            }
            out[size_t(r) * row_bytes + size_t(b)] = uint8_t(v);
        }
    return out;
}

void BM_PackBitsPhotoRows(benchmark::State &state)
{
    const int scan = int(state.range(0));
    if (printer_class::set_packbits_scan(scan) != scan) {
        state.SkipWithError("the processor lacks this row scan");
        printer_class::set_packbits_scan(printer_class::packbits_scan_avx2);
        return;
    }
    static const std::vector<uint8_t> in = photo_rows();
    std::vector<uint8_t> out(size_t(printer_class::byterun1_bound(row_bytes)));
    int64_t packed = 0;
    for (auto _ : state) {
        for (int r = 0; r < rows; r++)
            packed += printer_class::byterun1compress(row_bytes, &in[size_t(r) * row_bytes],
                                                      out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    printer_class::set_packbits_scan(printer_class::packbits_scan_avx2);
    state.SetBytesProcessed(state.iterations() * rows * row_bytes);
    state.counters["ns_per_byte"] = benchmark::Counter(
        double(state.iterations()) * rows * row_bytes / 1e9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["packed_ratio"] =
        double(packed) / (double(state.iterations()) * rows * row_bytes);
}
BENCHMARK(BM_PackBitsPhotoRows)
    ->ArgName("scan")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

} // namespace
