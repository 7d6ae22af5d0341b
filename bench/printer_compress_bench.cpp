// Speed of PackBits on the rows of the photo job: quillforge-nogui prints the bundled A4 PDF
// photo to the six-ink Epson printer at 1440 x 720 dpi (one thread) into a file once, and the
// head rows read back from its raster commands are compressed again by byterun1compress, for
// each row scan (0 word at a time, 1 SSE2, 2 AVX2; a scan the processor lacks is skipped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_epson_job.h"
#include "pipeline/printer_class.h"

namespace {

const std::string output = std::string(QF_BENCH_BUILD_DIR) + "/bench/printer_compress_bench.prn";

// The rows of the file's raster commands (ESC i: colour, compression, bits, bytes a row and
// rows, 16 bits each little-endian, then the rows in PackBits), every seventh row that holds
// a dot; rows of another width than the first are left out. Empty when the file is unreadable.
std::vector<uint8_t> job_rows(int *width)
{
    std::vector<uint8_t> data, rows;
    if (FILE *f = std::fopen(output.c_str(), "rb")) {
        uint8_t chunk[1 << 16];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    *width = 0;
    size_t i = 0, seen = 0;
    std::vector<uint8_t> row;
    while (i + 9 <= data.size()) {
        if (data[i] != 0x1B) {
            i++;
        } else if (data[i + 1] == '(') {
            i += 5 + (data[i + 3] | data[i + 4] << 8);
        } else if (data[i + 1] == 'i' && data[i + 3] == 1) {
            const int w = data[i + 5] | data[i + 6] << 8, count = data[i + 7] | data[i + 8] << 8;
            if (!*width)
                *width = w;
            i += 9;
            for (int r = 0; r < count && i < data.size(); r++) {
                row.clear();
                while (int(row.size()) < w && i + 1 < data.size()) {
                    const int h = data[i++];
                    if (h < 128) {
                        const size_t len = std::min(size_t(h + 1), data.size() - i);
                        row.insert(row.end(), data.begin() + long(i), data.begin() + long(i + len));
                        i += len;
                    } else {
                        row.insert(row.end(), size_t(257 - h), data[i++]);
                    }
                }
                bool dotted = false;
                for (uint8_t b : row)
                    dotted = dotted || b;
                if (w == *width && int(row.size()) == w && dotted && seen++ % 7 == 0)
                    rows.insert(rows.end(), row.begin(), row.end());
            }
        } else {
            i += 2;
        }
    }
    return rows;
}

void BM_PackBitsJobRows(benchmark::State &state)
{
    const int scan = int(state.range(0));
    static int width = 0;
    static const std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> r = run_epson_photo_job(output, 1, nullptr) == 0 ? job_rows(&width) : std::vector<uint8_t>();
        std::remove(output.c_str());   // 150 MB that nothing else reads
        return r;
    }();
    if (rows.empty() || width <= 0) {
        state.SkipWithError("the photo job gave no raster rows");
        return;
    }
    if (printer_class::set_packbits_scan(scan) != scan) {
        state.SkipWithError("the processor lacks this row scan");
        printer_class::set_packbits_scan(printer_class::packbits_scan_avx2);
        return;
    }
    const size_t count = rows.size() / size_t(width);
    std::vector<uint8_t> out(size_t(printer_class::byterun1_bound(width)));
    int64_t packed = 0;
    for (auto _ : state) {
        for (size_t r = 0; r < count; r++)
            packed += printer_class::byterun1compress(width, &rows[r * size_t(width)], out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    printer_class::set_packbits_scan(printer_class::packbits_scan_avx2);
    const double bytes = double(state.iterations()) * double(rows.size());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["rows"] = double(count);
    state.counters["ns_per_byte"] =
        benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["packed_ratio"] = double(packed) / bytes;
}
BENCHMARK(BM_PackBitsJobRows)
    ->ArgName("scan")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
