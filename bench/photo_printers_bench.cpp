// Speed of the contone printer families: a 4 x 6 inch SELPHY page at 300 dpi collected and
// sent with sharpening, and an A4 large-format page at 600 dpi in 16-bit RGB as PWG raster.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_layer.h"
#include "bench_page.h"
#include "printers/canonl/garo_class.h"
#include "printers/selphy/selphy_class.h"

namespace {

// Prints a page from a band of photo lines; returns the processor seconds taken, so the
// figure holds on a machine busy with other work.
double print_page(printer_class *printer, docinfo &doc, pageinfo &page, channelset &channels,
                  std::vector<ditheredline> &band, int height, long *bytes)
{
    // std::clock counts the processor time of the whole process, so time spent waiting is left
    // out, while work on several threads adds up.
    const std::clock_t t0 = std::clock();
    *bytes = print_band_page(printer, &doc, &page, &channels, band.data(), (int)band.size(),
                             height);
    return (double)(std::clock() - t0) / CLOCKS_PER_SEC;
}

// Lines of three channels pointing into the band's samples.
std::vector<ditheredline> band_lines(const std::vector<std::string> &samples)
{
    // The samples come as three strings a line, at l * 3 + c, so 192 strings make 64 lines.
    std::vector<ditheredline> lines(samples.size() / 3);
    for (size_t l = 0; l < lines.size(); l++) {
        memset(&lines[l], 0, sizeof(ditheredline));
        lines[l].count = 3;
        for (int c = 0; c < 3; c++) {
            const std::string &s = samples[l * 3 + c];
            // The length is in bytes, not pixels: a 16-bit line of 4961 pixels has 9922.
            lines[l].channel[c].len = (uint32_t)s.size();
            // Only the pointer is stored, so the caller must keep the strings alive and unchanged
            // in size while the lines are in use.
            lines[l].channel[c].data = (uint8_t *)s.data();
        }
    }
    return lines;
}

// Makes one string for each channel of each line, in the order band_lines expects. The fixed seed
// gives the same samples on every run, so runs can be compared.
std::vector<std::string> photo_band(int width, int bytes_per_sample, int lines)
{
    std::mt19937 rng(7);
    std::vector<std::string> band;
    for (int l = 0; l < lines; l++)
        for (int c = 0; c < 3; c++) {
            std::string s((size_t)width * bytes_per_sample, '\0');
            for (int x = 0; x < width; x++) {
                unsigned v = (unsigned)((x * 7 + l * 3 + c * 50) % 256 + rng() % 16) & 0xFF;
                if (bytes_per_sample == 2) {
                    // 257 spreads a byte over the full 16-bit range, 255 becoming 65535. Both
                    // bytes of the result are equal, 128 giving 0x8080, so the machine's byte
                    // order does not matter.
                    uint16_t w = (uint16_t)(v * 257);
                    memcpy(&s[(size_t)x * 2], &w, 2);
                } else {
                    s[(size_t)x] = (char)v;
                }
            }
            band.push_back(s);
        }
    return band;
}

void selphy_page(benchmark::State &state)
{
    bench_layer layer;
    const int width = 1200, height = 1800;        // 4 x 6 inch at 300 dpi
    docinfo doc;
    pageinfo page;
    channelset channels;
    memset(&doc, 0, sizeof doc);
    memset(&page, 0, sizeof page);
    memset(&channels, 0, sizeof channels);
    strcpy(doc.module, "SELPHY");
    page.printer_dpi_x = page.printer_dpi_y = page.dither_dpi_x = page.dither_dpi_y = 300;
    page.printer_width = width;
    page.printer_height = height;
    page.setting_value[0][0] = 1;
    page.setting_value[0][2] = 8;                  // sharpening
    channels.numchannels = 3;
    for (int c = 0; c < 3; c++)
        channels.channel[c].bits = 8;
    auto samples = photo_band(width, 1, 64);
    // The lines point into samples, so samples must stay in scope until the last page is printed.
    auto band = band_lines(samples);
    double seconds = 0;
    long bytes = 0;
    for (auto _ : state) {
        selphy_class *p = new selphy_class();
        // The seconds add up over the passes, but bytes is overwritten by each one, so stream_MB
        // below is the size of a single page.
        seconds += print_page(p, doc, page, channels, band, height, &bytes);
        delete p;
    }
    // A page has 6,480,000 components, so 0.0648 processor seconds a page would read as 10 ns.
    state.counters["ns_per_pixel_component"] =
        seconds * 1e9 / (3.0 * width * height * (double)state.iterations());
    state.counters["stream_MB"] = (double)bytes / 1e6;
}
BENCHMARK(selphy_page)->Unit(benchmark::kMillisecond)->Iterations(3);

void large_format_pwg_page(benchmark::State &state)
{
    bench_layer layer;
    const int width = 4961, height = 7016;        // A4 at 600 dpi
    docinfo doc;
    pageinfo page;
    channelset channels;
    memset(&doc, 0, sizeof doc);
    memset(&page, 0, sizeof page);
    memset(&channels, 0, sizeof channels);
    strcpy(doc.module, "CanonL");
    strcpy(doc.id, "PosterJet");
    doc.driver_param[0] = 2;
    page.width = 8268;
    page.height = 11693;
    // 118 thousandths of an inch is about 3 mm. The raster size below still covers the full sheet:
    // 8.268 inch * 600 is 4960.8, rounded up to 4961.
    page.min_margin_left = page.min_margin_right = page.min_margin_top = 118;
    page.min_margin_bottom = 118;
    page.printer_dpi_x = page.printer_dpi_y = page.dither_dpi_x = page.dither_dpi_y = 600;
    page.printer_width = width;
    page.printer_height = height;
    page.color_mode = 2;
    strcpy(page.size_id, "iso_a4_210x297mm");
    channels.numchannels = 3;
    // Must agree with the two bytes a sample asked of photo_band below, since that sets the length
    // of each line.
    for (int c = 0; c < 3; c++)
        channels.channel[c].bits = 16;
    auto samples = photo_band(width, 2, 64);
    auto band = band_lines(samples);
    double seconds = 0;
    long bytes = 0;
    for (auto _ : state) {
        garo_class *p = new garo_class();
        seconds += print_page(p, doc, page, channels, band, height, &bytes);
        delete p;
    }
    // Counted per pixel, with its three components together, so it must be divided by three before
    // it is compared with the SELPHY figure.
    state.counters["ns_per_pixel"] = seconds * 1e9 / ((double)width * height * state.iterations());
    state.counters["stream_MB"] = (double)bytes / 1e6;
}
BENCHMARK(large_format_pwg_page)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
