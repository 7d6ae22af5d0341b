// Speed of the Epson path: one A4 page at 1440 x 720 dpi (and at 360 dpi, draft) on the bundled
// six-ink printer through the page loop (colour conversion, error diffusion, microweave,
// PackBits) into a file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include "bench_layer.h"
#include "bench_page.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A photo-like band of RGB lines (smooth gradients, soft shapes and some texture), made once
// and repeated down the page.
const int band = 256;
std::vector<uint8_t> photo_band(int width)
{
    std::vector<uint8_t> lines(size_t(width) * 3 * band);
    uint32_t noise = 12345;
    for (int y = 0; y < band; y++)
        for (int x = 0; x < width; x++) {
            double u = double(x) / width, v = double(y) / band;
            noise = noise * 1103515245u + 12345u;
            int n = int((noise >> 16) & 15) - 8;
            uint8_t *p = &lines[(size_t(y) * width + x) * 3];
            auto clip = [](double d) { return uint8_t(d < 0 ? 0 : d > 255 ? 255 : d); };
            p[0] = clip(127 + 110 * std::sin(6.283 * (u + 0.3 * v)) + n);
            p[1] = clip(127 + 110 * std::cos(11.0 * u * v + 1.0) + n);
            p[2] = clip(255 * (1 - v) * (0.4 + 0.6 * u) + n);
        }
    return lines;
}

// One page at the quality of quality_id a run.
void epson_page(benchmark::State &state, int quality_id)
{
    if (!start_data_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    const color_adjustments adjust = table_class::neutral_adjustments();
    std::vector<uint8_t> lines;
    double seconds = 0;
    long pixels = 0;
    int pages = 0;
    for (auto _ : state) {
        FILE *file = std::tmpfile();
        if (!file) {
            state.SkipWithError("no output file");
            break;
        }
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, "Epson_PhotoStudio_6C",
                              sizeof(p->docinfo_rec.driver));
        p->pageinfo_rec.size_number = 1;   // A4
        p->pageinfo_rec.paper_id = 0;      // plain paper
        p->pageinfo_rec.quality_id = quality_id;
        p->pageinfo_rec.color_mode = 2;
        p->pageinfo_rec.dithering = 0;     // error diffusion
        p->pageinfo_rec.page = 1;
        int r = p->begin_access(file);
        if (r == QF_OK)
            r = p->set_color_adjustments(&adjust);
        if (r == QF_OK)
            r = p->begin_document();
        if (r == QF_OK)
            r = p->begin_page();
        if (r != QF_OK) {
            state.SkipWithError("page set-up failed");
            p->end_access();
            delete p;
            std::fclose(file);
            break;
        }
        const int width = p->pageinfo_rec.raster_width, height = p->pageinfo_rec.raster_height;
        if (lines.size() != size_t(width) * 3 * band) {
            state.PauseTiming();
            lines = photo_band(width);
            state.ResumeTiming();
        }
        auto t0 = std::chrono::steady_clock::now();
        r = send_band_lines(p, lines.data(), band, width, height);
        int e = p->end_page();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        p->end_document();
        p->end_access();
        delete p;
        std::fclose(file);
        if (r != QF_OK || e != QF_OK) {
            state.SkipWithError("page failed");
            break;
        }
        pages++;
        pixels += long(width) * height;
        state.counters["width"] = width;
        state.counters["height"] = height;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    if (pages && seconds > 0) {
        state.counters["s_per_page"] = seconds / pages;
        state.counters["ns_per_px_ch"] = seconds * 1e9 / (double(pixels) * 6);
    }
    state.counters["peak_rss_mib"] = double(ru.ru_maxrss) / 1024.0;
}

// 1440 x 720 dpi, two horizontal passes: two-bit dots.
void BM_EpsonPageA4Photo1440x720(benchmark::State &state)
{
    epson_page(state, 2);
}

// 360 dpi, the draft quality: one-bit dots.
void BM_EpsonPageA4Draft360(benchmark::State &state)
{
    epson_page(state, 0);
}

} // namespace

BENCHMARK(BM_EpsonPageA4Photo1440x720)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_EpsonPageA4Draft360)->Unit(benchmark::kSecond)->Iterations(3);
