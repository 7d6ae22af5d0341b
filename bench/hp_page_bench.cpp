// Speed of the HP raster path: an A4 page at 600 x 600 dpi of four 2-bit channels from
// pre-dithered lines held in memory (blank, sparse and dense rows) through the HP generator
// into a file; and method 10 over one 600 dpi A4 RGB row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_layer.h"
#include "bench_page.h"
#include "printers/hp/hp_class.h"

namespace {

const int width = 4961;         // A4 at 600 dpi
// A4 is 210 x 297 mm: 297 / 25.4 * 600 is 7015.7, rounded to 7016 rows, and 210 mm gives 4960.6,
// rounded to 4961 dots.
const int height = 7016;
const int inks = 4;

void hp_page(benchmark::State &state)
{
    bench_layer layer;
    // A band of lines: a third blank, a third sparse dots, a third dense photo-like dots.
    const int band = 192, bytes = (width + 7) / 8;
    std::mt19937 rng(4);
    // One string for each bit plane, ordered by line, then channel, then plane: 192 * 4 * 2 = 1536
    // strings of 621 bytes. The lines built below point into them, so this vector must neither
    // change nor go before the last page is printed.
    std::vector<std::string> planes((size_t)band * inks * 2, std::string((size_t)bytes, '\0'));
    for (int l = 0; l < band; l++) {
        int kind = l % 3;
        for (size_t p = 0; p < (size_t)inks * 2; p++) {
            std::string &d = planes[(size_t)l * inks * 2 + p];
            if (kind == 0)
                continue;
            // In a sparse row about one byte in 16 gets a single dot. In a dense row the AND of
            // two random bytes sets each bit with a chance of one in four.
            for (int b = 0; b < bytes; b++)
                d[(size_t)b] = kind == 1 ? (rng() % 16 == 0 ? char(1 << (rng() % 8)) : 0)
                                         : char(rng() & rng());
        }
    }
    std::vector<ditheredline> lines((size_t)band);
    for (int l = 0; l < band; l++) {
        ditheredline &d = lines[(size_t)l];
        std::memset(&d, 0, sizeof d);
        d.count = inks;
        for (int c = 0; c < inks; c++) {
            d.channel[c].info.planes = 2;
            for (int k = 0; k < 2; k++) {
                std::string &s = planes[((size_t)l * inks + c) * 2 + k];
                d.channel[c].plane_len[k] = (uint32_t)s.size();
                d.channel[c].plane_data[k] = reinterpret_cast<uint8_t *>(&s[0]);
            }
        }
    }

    docinfo doc;
    pageinfo page;
    channelset channels;
    // Plain memory is cleared first, so that every field not set below is zero.
    std::memset(&doc, 0, sizeof doc);
    std::memset(&page, 0, sizeof page);
    std::memset(&channels, 0, sizeof channels);
    std::strcpy(doc.module, "HP");
    std::strcpy(doc.id, "D500");
    doc.driver_param[1] = 50;
    doc.copies = 1;
    // Thousandths of an inch: 8268 * 600 / 1000 is 4960.8, which agrees with the 4961 dots of the
    // raster.
    page.width = 8268;
    page.height = 11693;
    page.margin_left = page.margin_right = page.margin_top = 125;
    page.margin_bottom = 500;
    page.printer_dpi_x = page.dither_dpi_x = 600;
    page.printer_dpi_y = page.dither_dpi_y = 600;
    page.printer_width = width;
    page.printer_height = height;
    page.size_param[0] = 26;
    channels.numchannels = inks;
    for (int c = 0; c < inks; c++) {
        channelinfo &ch = channels.channel[c];
        ch.id = uint8_t(4 + c);
        ch.bits = 1;
        // Two 1-bit planes make one 2-bit pixel, hence four levels, 0 to 3.
        ch.planes = 2;
        ch.levels = 4;
        ch.drop_size[1] = ch.drop_size[2] = 100;
    }

    long out_bytes = 0;
    for (auto _ : state) {
        // A new printer object for each page, so no state passes from one page to the next; making
        // and deleting it is part of the measured time.
        hp_class *printer = new hp_class();
        out_bytes += print_band_page(printer, &doc, &page, &channels, lines.data(), band, height);
        delete printer;
    }
    double pixels = double(width) * height * inks;
    state.counters["output_MB_per_s"] =
        benchmark::Counter(double(out_bytes) / 1e6, benchmark::Counter::kIsRate);
    // The inverted rate is seconds per 1e9 pixel-channels, which is nanoseconds for one. A page
    // has about 139.2 million, so a page in 139.2 ms reads as 1 ns.
    state.counters["ns_per_pixel_channel"] =
        benchmark::Counter(pixels * double(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(hp_page)->Unit(benchmark::kMillisecond)->UseRealTime();

// Method 10 over one A4 row at 600 dpi: a photo-like row against the row above it.
void method10_row(benchmark::State &state)
{
    std::mt19937 rng(2);
    std::vector<uint8_t> row((size_t)width * 3), above((size_t)width * 3), seed;
    for (int x = 0; x < width; x++)
        for (int k = 0; k < 3; k++) {
            // The second and third channels pass 255 and wrap to 0 along the row; the first ends
            // at 251 at most.
            uint8_t v = uint8_t((x * (k + 1)) / 20 + rng() % 4);
            row[(size_t)x * 3 + k] = v;
            above[(size_t)x * 3 + k] = uint8_t(v + rng() % 3);
        }
    std::vector<uint8_t> out((size_t)hp_class::method_bound(width * 3));
    for (auto _ : state) {
        // The seed row goes in through a writable pointer, so it is restored before every call;
        // otherwise a call that changed it would alter the next one's input. The copy is timed
        // too.
        seed = above;
        benchmark::DoNotOptimize(hp_class::compress_method10(width, seed.data(), row.data(), out.data()));
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(width) * double(state.iterations()) / 1e9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(method10_row);

} // namespace
