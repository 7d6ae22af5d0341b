// Speed of the page loop: one A4 page at 720 dpi of synthetic RGB photo lines through
// begin_page, send_data and end_page into the image family's PPM output, thrown away.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_layer.h"
#include "bench_page.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {


// Measures whole pages through pdrive_class with an output callback that drops its data and
// returns 0, so no write to a device or disk is timed. Each pass builds a driver object, opens
// access, sets the colour adjustments, starts a document and a page, sends the photo band and
// closes everything again. The set-up steps share one result code, so a step runs only if the ones
// before it returned QF_OK.
int discard(const void *, uint32_t, void *, int)
{
    return 0;
}

// A band of synthetic photo lines (gradients and soft shapes), made once.
const int band = 64;
// Builds interleaved samples, three bytes a pixel and row after row, so a row takes width * 3
// bytes.
std::vector<uint8_t> photo_band(int width)
{
    std::vector<uint8_t> lines(size_t(width) * 3 * band);
    for (int y = 0; y < band; y++)
        for (int x = 0; x < width; x++) {
            double u = double(x) / width, v = double(y) / band;
            uint8_t *p = &lines[(size_t(y) * width + x) * 3];
            // The two waves swing by 120 around 127 and stay within 7 and 247, and the third
            // channel stays between 0 and 255, so no cast leaves the range of a byte.
            p[0] = uint8_t(127 + 120 * std::sin(6.283 * (u + 0.2 * v)));
            p[1] = uint8_t(127 + 120 * std::cos(9.0 * u * v + 1.0));
            p[2] = uint8_t(255 * (1 - v) * (0.5 + 0.5 * u));
        }
    return lines;
}

void BM_PageLoopA4Photo720(benchmark::State &state)
{
    if (!start_data_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    const color_adjustments adjust = table_class::unmatched_adjustments();
    std::vector<uint8_t> lines;
    double seconds = 0;
    int pages = 0;
    for (auto _ : state) {
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, "Image_File", sizeof(p->docinfo_rec.driver));
        p->pageinfo_rec.size_number = 1;   // A4
        p->pageinfo_rec.quality_id = 3;    // 720 dpi
        p->pageinfo_rec.color_mode = 2;
        p->pageinfo_rec.page = 1;
        int r = p->begin_access_callback(discard, nullptr);
        if (r == QF_OK)
            r = p->set_color_adjustments(&adjust);
        if (r == QF_OK)
            r = p->begin_document();
        // The clock starts after begin_document, so pages_per_minute covers begin_page to end_page
        // and leaves out the document's set-up and close.
        auto t0 = std::chrono::steady_clock::now();
        if (r == QF_OK)
            r = p->begin_page();
        if (r != QF_OK) {
            state.SkipWithError("page set-up failed");
            p->end_access();
            delete p;
            break;
        }
        const int width = p->pageinfo_rec.raster_width, height = p->pageinfo_rec.raster_height;
        // The width is read only after begin_page, so the band cannot be made before the loop.
        // Later passes with the same width reuse it.
        if (lines.size() != size_t(width) * 3 * band) {
            state.PauseTiming();
            lines = photo_band(width);
            state.ResumeTiming();
        }
        r = send_band_lines(p, lines.data(), band, width, height);
        // The page is ended even when sending failed. Both results are kept and judged only after
        // the document, the access and the object are gone, so a failure leaves nothing open.
        int e = p->end_page();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        p->end_document();
        p->end_access();
        delete p;
        if (r != QF_OK || e != QF_OK) {
            state.SkipWithError("page failed");
            break;
        }
        pages++;
        state.counters["width"] = width;
        state.counters["height"] = height;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    // Without a finished page there is no rate to report. Two pages in four seconds give 30 a
    // minute.
    if (pages && seconds > 0)
        state.counters["pages_per_minute"] = 60.0 * pages / seconds;
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process, so benchmarks run earlier
    // in it count too.
    state.counters["peak_rss_mib"] = double(ru.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_PageLoopA4Photo720)->Unit(benchmark::kSecond)->Iterations(2);
