// Speed of the PostScript (PackBits and ASCII85) and PCL XL (delta row) generators: an A4
// page at 600 dpi of RGB lines held in memory, through each generator into a file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_layer.h"
#include "bench_page.h"
#include "printers/pclxl/pclxl_class.h"
#include "printers/postscript/postscript_class.h"

namespace {

// Times the two page-language generators on the same synthetic A4 page. One template fills a
// 64-line band of 8-bit RGB samples, wraps it in line, document, page and channel records, and
// gives the band and the page height to print_band_page with a new generator on each pass. The
// line records hold pointers into the sample strings, so the strings keep their size and place
// until the last pass ends.
const int width = 4961;         // A4 at 600 dpi
const int height = 7016;

template <typename T> void page(benchmark::State &state)
{
    bench_layer layer;
    // A band of photo-like RGB lines: smooth gradients with noise and flat white parts.
    const int band = 64;
    std::mt19937 rng(6);
    std::vector<std::string> data((size_t)band * 3, std::string((size_t)width, '\0'));
    for (int l = 0; l < band; l++)
        for (int c = 0; c < 3; c++)
            for (int x = 0; x < width; x++)
                data[(size_t)l * 3 + c][(size_t)x] =
                    x < width / 4 ? 0 : char((x / 9 + l * 2 + c * 40 + rng() % 3) & 0xFF);
    std::vector<ditheredline> lines((size_t)band);
    for (int l = 0; l < band; l++) {
        std::memset(&lines[(size_t)l], 0, sizeof(ditheredline));
        lines[(size_t)l].count = 3;
        for (int c = 0; c < 3; c++) {
            channelline &ch = lines[(size_t)l].channel[c];
            ch.info.bits = 8;
            ch.info.planes = 1;
            ch.len = (uint32_t)width;
            ch.data = reinterpret_cast<uint8_t *>(&data[(size_t)l * 3 + c][0]);
        }
    }
    docinfo doc;
    pageinfo pg;
    channelset channels;
    std::memset(&doc, 0, sizeof doc);
    std::memset(&pg, 0, sizeof pg);
    std::memset(&channels, 0, sizeof channels);
    doc.copies = 1;
    // Thousandths of an inch: 8268 at 600 dpi is 4960.8 pixels, which the raster width rounds up
    // to 4961.
    pg.width = 8268;
    pg.height = 11693;
    pg.printer_dpi_x = pg.dither_dpi_x = pg.printer_dpi_y = pg.dither_dpi_y = 600;
    pg.printer_width = width;
    pg.printer_height = height;
    pg.color_mode = 2;
    pg.cartridge_param[1] = 1;
    pg.size_param[0] = 26;
    pg.mode_param[0] = pg.mode_param[1] = 600;
    channels.numchannels = 3;
    for (int c = 0; c < 3; c++) {
        channels.channel[c].bits = 8;
        channels.channel[c].planes = 1;
    }
    long out_bytes = 0;
    for (auto _ : state) {
        T *printer = new T();
        out_bytes += print_band_page(printer, &doc, &pg, &channels, lines.data(), band, height);
        delete printer;
    }
    // The count is in thousand millions of components, and the inverted rate divides time by it,
    // so the result is nanoseconds: a page has 104,419,128 components, and one second a page reads
    // as about 9.6.
    state.counters["ns_per_pixel_component"] =
        benchmark::Counter(double(width) * height * 3 * double(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["output_MB_per_s"] =
        benchmark::Counter(double(out_bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(page, postscript_class)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(page, pclxl_class)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
