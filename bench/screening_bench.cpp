// Speed of the screening: error diffusion of consecutive lines of a photo band in six 15-bit
// channels across an A4 line at 2880 dpi, and one stochastic matrix build at 2880 x 1440 dpi.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pipeline/dither_class.h"
#include "pipeline/halftone.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A4 is 210 mm wide: 210 / 25.4 * 2880 gives 23811 pixels.
const int line_pixels = 23811;
const int band_lines = 64;
const int channels = 6;

// The process's system layer and support object, quiet.
void start_layer()
{
    // Each global is created only if it is still null, so the second benchmark reuses what the
    // first one set up. Neither is freed here.
    if (!g_support)
        g_support = new support;
    if (!g_os) {
        g_os = new os_class;
        g_os->set_log_enabled(0);
    }
}

// Describes a channel with one plane of 2 bits, hence four levels 0 to 3, whose drop sizes rise
// from 0 to 100. Fields not set here stay zero.
channelinfo two_bit_channel(int id)
{
    channelinfo c;
    std::memset(&c, 0, sizeof(c));
    c.id = (uint8_t)id;
    c.bits = 2;
    c.planes = 1;
    c.levels = 4;
    const int drops[4] = {0, 40, 70, 100};
    for (int j = 0; j < 4; j++) {
        channel_drop_size(c, j) = (uint8_t)drops[j];
        c.level_value[j] = (uint8_t)j;
    }
    return c;
}

// A synthetic photo band: smooth gradients and soft shapes in every channel.
std::vector<uint16_t> photo_band()
{
    // Samples are interleaved: channel c of pixel x in line y is at (y * 23811 + x) * 6 + c. The
    // band takes about 18 MB.
    std::vector<uint16_t> band((size_t)band_lines * line_pixels * channels);
    for (int y = 0; y < band_lines; y++)
        for (int x = 0; x < line_pixels; x++)
            for (int c = 0; c < channels; c++) {
                double u = (double)x / line_pixels, v = (double)y / band_lines;
                // The terms add up to between 0 and 1 (0.5 + 0.35 + 0.15 at most), so the clamps
                // below matter only for rounding. They keep the scaled sample within 0 to 32767.
                double s = 0.5 + 0.35 * std::sin(6.283 * (u * (c + 1) + 0.3 * v)) +
                           0.15 * std::cos(40 * u + c);
                if (s < 0)
                    s = 0;
                if (s > 1)
                    s = 1;
                band[((size_t)y * line_pixels + x) * channels + c] = (uint16_t)(s * 32767);
            }
    return band;
}

void error_diffusion_six_channels(benchmark::State &state)
{
    start_layer();
    // Static, because the library may call this function several times while it looks for an
    // iteration count, and the band need be built only once.
    static std::vector<uint16_t> band = photo_band();
    channelset set;
    std::memset(&set, 0, sizeof(set));
    const int ids[channels] = {4, 5, 6, 7, 8, 9};
    for (int c = 0; c < channels; c++)
        set.channel[c] = two_bit_channel(ids[c]);
    set.numchannels = set.orgchannels = channels;
    dither_method m;
    std::memset(&m, 0, sizeof(m));
    m.dither_dpi_x = m.color_dpi_x = 2880;
    m.dither_dpi_y = m.color_dpi_y = 1440;
    m.pair = 1;
    // Channels and method are set before begin_page, which is given the line width; lines follow,
    // then end_page. Both structures are passed by address and outlive the ditherer.
    dither_class *d = new dither_class;
    d->set_channelinfo(&set, 0);
    d->set_dithermethod(&m);
    if (d->begin_page(0, line_pixels) != 0) {
        state.SkipWithError("no memory for the ditherer");
        delete d;
        return;
    }
    int y = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const ditheredline *out =
            d->dither_line(band.data() + (size_t)y * line_pixels * channels, line_pixels, 0);
        benchmark::DoNotOptimize(out->channel[0].data);
        benchmark::ClobberMemory();
        if (++y == band_lines)
            y = 0;
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                    .count();
    d->end_page();
    delete d;
    state.SetItemsProcessed(state.iterations() * line_pixels);
    // One line holds 23811 * 6 = 142866 samples, so 1.43 ms per line would read as about 10 ns.
    state.counters["ns_per_pixel_channel"] =
        ns / ((double)state.iterations() * line_pixels * channels);
}
BENCHMARK(error_diffusion_six_channels)->Unit(benchmark::kMicrosecond);

void stochastic_build_2880x1440(benchmark::State &state)
{
    start_layer();
    for (auto _ : state) {
        // A new object each pass makes init_matrix start without tiles from the pass before;
        // freeing them is part of the measured time.
        halftone h;
        int rc = h.init_matrix(2880, 1440, 0, 32767, 256, 256);
        if (rc != 0)
            state.SkipWithError("stochastic build failed");
        benchmark::DoNotOptimize(h.tile_a());
        h.free_tiles();
    }
}
// The count is fixed at three builds instead of being chosen by the library.
BENCHMARK(stochastic_build_2880x1440)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
