// The screen pages' line screening: one line of an A4 film at 2400 dpi (19843 pixels of a grey
// image, its dot value in the fourth component) screened by cmmtarget::screen_line, on the
// brightness page (tone curve and the band's screen) and on the calibration page (the screen
// alone). screen_ns_px is the time per pixel, the 50 lines per pass walk through the screens.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_layer.h"
#include "calibration/cmmtarget.h"
#include "pipeline/halftone.h"
#include "pipeline/pdrive_class.h"

namespace {

void BM_ScreenLine(benchmark::State &state)
{
    bench_layer layer;
    pdrive_class *driver = new pdrive_class();
    driver->init();
    pageinfo &p = driver->pageinfo_rec;
    p.dither_dpi_x = p.dither_dpi_y = 2400;
    p.image_width = 8268 * 2400 / 1000;
    driver->page_channels.numchannels = 1;
    cmmtarget *t = new cmmtarget(driver, nullptr);
    t->halftone1 = new halftone();
    t->halftone2 = new halftone();
    if (t->halftone1->init(2400, 2400, 60000, 45000, 3, 255, 255) != 0 ||
        t->halftone2->init(2400, 2400, 40000, 45000, 3, 255, 255) != 0 || t->alloc_buffers() != 0) {
        state.SkipWithError("screens or buffers failed");
        return;
    }
    t->curve_table = static_cast<uint16_t *>(g_support->memalloc(2 * TARGET_CURVE_ENTRIES, "bench curve"));
    t->brightness_mode = int(state.range(0));
    const int n = t->line_width;
    // A ramp of the grey image across the line, every 64th pixel a label pixel.
    std::vector<uint8_t> line(size_t(n) * 4);
    for (int i = 0; i < n; i++) {
        line[size_t(i) * 4] = uint8_t(i * 255 / n);
        line[size_t(i) * 4 + 3] = i % 64 ? 255 : 0;
    }
    const int lines = 50;
    double seconds = 0, pixels = 0;
    int y = 4000;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < lines; k++, y++) {
            std::memcpy(t->scan_buffer, line.data(), line.size());
            t->screen_line(y);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pixels += double(n) * lines;
        benchmark::DoNotOptimize(t->scan_buffer[0]);
    }
    state.counters["screen_ns_px"] = pixels > 0 ? seconds * 1e9 / pixels : 0;
    delete t;
    delete driver;
}

} // namespace

BENCHMARK(BM_ScreenLine)->Arg(1)->Arg(0)->ArgName("brightness")->Unit(benchmark::kMicrosecond);
