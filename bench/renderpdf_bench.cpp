// Speed of PDF pages: one A4 page of a photo PDF of our own (made by Ghostscript from our
// PostScript) rasterised at 720 dpi to RGB 8-bit lines through the renderer and its PDF render
// object, open to close, against mutool draw rendering the same page to a PNM file. Both run
// one thread; vs_mutool is ours divided by mutool's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "job/render_class.h"
#include "support/support.h"
#include "system/os_class.h"

#include "bench_layer.h"

namespace {


// A4 with one 800 x 1131 RGB photo-like image (gradients and texture) over the whole page.
const char *photo_ps =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "/w 800 def /h 1131 def /row w 3 mul string def /y 0 def\n"
    "595 842 scale\n"
    "w h 8 [w 0 0 h neg 0 h]\n"
    "{ 0 1 w 1 sub { /x exch def\n"
    "  row x 3 mul x 200 mul w idiv y 7 mul 13 idiv add 255 and put\n"
    "  row x 3 mul 1 add y 255 mul h idiv x x mul 977 mod 9 idiv add 255 and put\n"
    "  row x 3 mul 2 add x y add 3 idiv y x sub 5 idiv add 255 and put } for\n"
    "  /y y 1 add def row } false 3 colorimage showpage\n";

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void pdf_page_720dpi(benchmark::State &state)
{
    bench_layer layer;
    std::string ps = layer.dir + "/photo.ps", pdf = layer.dir + "/photo.pdf";
    FILE *f = std::fopen(ps.c_str(), "w");
    if (f) {
        std::fputs(photo_ps, f);
        std::fclose(f);
    }
    std::string make = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" + ps + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("Ghostscript could not make the PDF");
        return;
    }
    std::string mutool = "mutool draw -q -c rgb -r 720 -F pnm -o '" + layer.dir + "/m.pnm' '" + pdf + "' 1";
    double ours_total = 0, mutool_total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        render_class r;
        r.set_filename(pdf.c_str());
        r.options.source_format = 3;
        r.options.output_format = 3;
        r.options.first_page = r.options.last_page = 0;
        r.options.color_management = 0;
        r.options.x_resolution = r.options.y_resolution = 720;
        r.options.source_width = 595 * 1000 / 72;
        r.options.source_height = 842 * 1000 / 72;
        r.options.raster_width = 5950;
        r.options.raster_height = 8420;
        if (r.open_doc() != 0 || r.open_page() != 0) {
            state.SkipWithError("the page did not open");
            break;
        }
        for (int y = 0; y < 8420; y++)
            benchmark::DoNotOptimize(r.get_scanline());
        r.close();
        double ours = seconds_since(t0);
        state.SetIterationTime(ours);
        ours_total += ours;
        auto t1 = std::chrono::steady_clock::now();
        if (std::system(mutool.c_str()) != 0) {
            state.SkipWithError("mutool failed");
            break;
        }
        mutool_total += seconds_since(t1);
    }
    double n = (double)state.iterations();
    if (n > 0 && mutool_total > 0) {
        state.counters["ms_per_page"] = 1000 * ours_total / n;
        state.counters["mutool_ms_per_page"] = 1000 * mutool_total / n;
        state.counters["vs_mutool"] = ours_total / mutool_total;
    }
}
BENCHMARK(pdf_page_720dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
