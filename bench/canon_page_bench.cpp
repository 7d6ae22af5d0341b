// Speed of the Canon raster path: an A4 page at 1200 x 1200 dpi of six inks in two-bit dots
// of three levels, packed five to a byte, PackBits-compressed and sent in multi-raster packages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_layer.h"
#include "bench_page.h"
#include "printers/canon/canon_class.h"

namespace {

// The pixel sizes follow from the page's thousandths of an inch: 8268 * 1200 / 1000 gives 9921 and
// 11693 * 1200 / 1000 gives 14031, fractions dropped.
const int width = 9921;         // A4 at 1200 dpi
const int height = 14031;
const int inks = 6;

void canon_page(benchmark::State &state)
{
    // Declared first so that it is destroyed last: the global system and support objects outlive
    // every printer made below.
    bench_layer layer;

    // A band of pre-dithered photo-like lines: dots of levels 0 to 2 in runs and noise.
    const int band = 256, bytes = (width * 2 + 7) / 8;
    // The fixed seed gives the same dots in every run, so timings stay comparable.
    std::mt19937 rng(9);
    std::vector<std::string> lines((size_t)band * inks, std::string((size_t)bytes, '\0'));
    for (int l = 0; l < band; l++)
        for (int c = 0; c < inks; c++) {
            std::string &d = lines[(size_t)l * inks + c];
            for (int px = 0; px < width; px++) {
                // Zones change every 600 pixels and every 40 lines, shifted by one per ink. Zone 0
                // is blank, zone 1 mixes levels 0 and 1, zones 2 and 3 use all three levels.
                int zone = (px / 600 + l / 40 + c) % 4;
                int v = zone == 0 ? 0 : zone == 1 ? (int)(rng() % 2) : (int)(rng() % 3);
                // Four pixels share a byte, the leftmost in the top bits: pixel 5 goes to byte 1,
                // shifted left by 4. The OR relies on the strings starting as zeros.
                d[px >> 2] = (char)(d[px >> 2] | (v << (6 - 2 * (px & 3))));
            }
        }

    docinfo doc;
    pageinfo page;
    channelset channels;
    memset(&doc, 0, sizeof doc);
    memset(&page, 0, sizeof page);
    memset(&channels, 0, sizeof channels);
    strcpy(doc.module, "Canon");
    strcpy(doc.id, "iP4500");
    doc.driver_param[0] = 2;
    doc.driver_param[1] = 9;
    page.width = 8268;
    page.height = 11693;
    page.min_margin_left = page.min_margin_right = page.min_margin_top = 118;
    page.min_margin_bottom = 500;
    page.printer_dpi_x = page.dither_dpi_x = 1200;
    page.printer_dpi_y = page.dither_dpi_y = 1200;
    page.printer_width = width;
    page.mode_param[1] = 128;
    const uint8_t ids[inks] = {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK,
                               CANON_LIGHTCYAN, CANON_LIGHTMAGENTA};
    channels.numchannels = inks;
    for (int c = 0; c < inks; c++) {
        channels.channel[c].id = ids[c];
        channels.channel[c].bits = 2;
        channels.channel[c].levels = 3;
        channels.channel[c].planes = 1;
    }
    std::vector<ditheredline> band_lines((size_t)band);
    for (int l = 0; l < band; l++) {
        ditheredline &d = band_lines[(size_t)l];
        memset(&d, 0, sizeof d);
        d.count = inks;
        for (int c = 0; c < inks; c++) {
            d.channel[c].info = channels.channel[c];
            d.channel[c].len = bytes;
            // The records point into the strings, so lines must stay unchanged until the last page
            // is printed.
            d.channel[c].data = (uint8_t *)lines[(size_t)l * inks + c].data();
        }
    }

    long bytes_out = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        canon_class *printer = new canon_class();
        // The 14031 lines take 54 full rounds of the 256-line band and 207 lines more.
        bytes_out = print_band_page(printer, &doc, &page, &channels, band_lines.data(), band,
                                    height);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        delete printer;
    }
    // Construction of the printer counts in this figure, its deletion does not.
    state.counters["ns_per_pixel_channel"] =
        seconds * 1e9 / ((double)width * height * inks * (double)state.iterations());
    state.counters["stream_MB"] = (double)bytes_out / 1e6;
}
BENCHMARK(canon_page)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
