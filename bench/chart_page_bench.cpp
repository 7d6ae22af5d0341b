// The chart engine's page rendering: a profiling layout of 1014 patches (39 columns of 26 raw
// patches on four channels, each row with its number, and the driver strip) on A4 at 1440 x
// 2880 dpi into a null driver. chart_ns_px is the time per pixel of the page, chart_s_page the
// time per page. The run with 52 rows has twice the rows at half the height (row numbers too):
// the same lines and pixels with twice the elements, so its figure shows whether the walk
// grows with the element count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench_layer.h"
#include "calibration/cmmtarget.h"
#include "pipeline/pdrive_class.h"

namespace {

int null_driver(pdrive_class *, void *)
{
    return 0;
}

void add_profile_layout(cmmtarget &t, int rows)
{
    t.print_driver_info(nullptr, 0);
    const int columns = 39, height = 26 * 400 / rows;
    char number[16];
    for (int f = 0; f < rows; f++) {
        const int y = 300 + f * height;
        std::snprintf(number, sizeof(number), "%d", f + 1);
        t.add_text(300, y + height / 4, number, height * 3 / 8, 1, 0);
        for (int j = 0; j < columns; j++)
            for (int c = 0; c < 4; c++)
                t.add_rect(950 + j * 180, y, 180, height, 4, c, (f * 37 + j * 11 + c * 53) % 256, 0, 0);
    }
}

void BM_ChartPage(benchmark::State &state)
{
    bench_layer layer;
    pdrive_class *driver = new pdrive_class();
    driver->init();
    pageinfo &p = driver->pageinfo_rec;
    p.width = 8268;
    p.height = 11693;
    p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
    p.dither_dpi_x = 1440;
    p.dither_dpi_y = 2880;
    p.image_width = p.width * 1440 / 1000;
    p.image_height = p.raster_height = p.height * 2880 / 1000;
    driver->page_channels.numchannels = 4;
    cmmtarget *t = new cmmtarget(driver, nullptr);
    t->ink_direct = 1;
    t->set_line_sink(null_driver, nullptr);
    const int rows = int(state.range(0));
    double pixels = 0, seconds = 0;
    for (auto _ : state) {
        add_profile_layout(*t, rows);
        const auto t0 = std::chrono::steady_clock::now();
        if (t->output_page() != 0)
            state.SkipWithError("output_page failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pixels += double(t->bbox_height) * double(p.image_width);
        t->free_elements();
    }
    state.counters["chart_ns_px"] = pixels > 0 ? seconds * 1e9 / pixels : 0;
    state.counters["chart_s_page"] = seconds / double(state.iterations());
    delete t;
    delete driver;
}

} // namespace

BENCHMARK(BM_ChartPage)->Arg(26)->Arg(52)->ArgName("rows")->Unit(benchmark::kMillisecond)->Iterations(3);
