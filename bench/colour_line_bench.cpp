// Speed of the line colour conversion: 256 lines of a synthetic photo (11906 RGB 8-bit pixels,
// an A4 line at 1440 dpi) through the bundled Epson six-ink tables (glossy paper's 17-point grid,
// plain paper's grid as the page loop prepares it), against Little CMS transforming the same
// pixels from sRGB to a CMYK table profile; and 256 lines of a smooth shading, whose pixels come
// in runs of one colour as a drawn gradient's do.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "driverdata/qffile_class.h"
#include "bench_layer.h"
#include "pipeline/color_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

const int line_pixels = 11906;
const int band_lines = 256;

// The photo band: gradients, texture and noise from a fixed seed, 4 bytes a pixel (pad, R,
// G, B).
const std::vector<uint8_t> &photo()
{
    static std::vector<uint8_t> band;
    if (!band.empty())
        return band;
    band.resize((size_t)band_lines * line_pixels * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < band_lines; y++)
        for (int x = 0; x < line_pixels; x++) {
            uint8_t *p = &band[((size_t)y * line_pixels + x) * 4];
            double u = (double)x / line_pixels, v = (double)y / band_lines;
            for (int c = 0; c < 3; c++) {
                seed = seed * 1664525u + 1013904223u;
                double s = 0.5 + 0.3 * std::sin(6.283 * (u * (c + 1.5) + v)) +
                           0.12 * std::sin(90 * u + 7 * v + c) + ((seed >> 24) - 128) / 4096.0;
                p[1 + c] = (uint8_t)(s < 0 ? 0 : s > 1 ? 255 : s * 255);
            }
            p[0] = 0;
        }
    return band;
}

// The shading band: an axial gradient across the line and a slower one down the band, each
// channel quantised to 8 bits, so neighbouring pixels repeat.
const std::vector<uint8_t> &shading()
{
    static std::vector<uint8_t> band;
    if (!band.empty())
        return band;
    band.resize((size_t)band_lines * line_pixels * 4);
    for (int y = 0; y < band_lines; y++)
        for (int x = 0; x < line_pixels; x++) {
            uint8_t *p = &band[((size_t)y * line_pixels + x) * 4];
            double u = (double)x / line_pixels, v = (double)y / band_lines;
            p[0] = 0;
            p[1] = (uint8_t)(255 * (0.1 + 0.8 * u));
            p[2] = (uint8_t)(255 * (0.9 - 0.6 * u));
            p[3] = (uint8_t)(255 * (0.3 + 0.4 * v));
        }
    return band;
}

// An Epson six-ink table: photo black on glossy paper (its 17-point grid, the table's own
// adjustments), or on plain paper with neutral adjustments as the page loop prepares it.
struct epson_table {
    qffile_class *reader = nullptr;
    table_class *table = nullptr;
    bool ok = false;

    explicit epson_table(int paper)
    {
        if (!start_data_layer())
            return;
        reader = new qffile_class;
        if (reader->open_description_file("Epson_PhotoStudio_6C", 0))
            return;
        pageinfo page;
        std::memset(&page, 0, sizeof(page));
        page.size_number = 1;
        page.paper_id = paper;
        page.quality_id = 2;
        page.color_mode = 2;
        matchtable *mt = nullptr;
        channelcurves *cv = nullptr;
        if (reader->complete_pageinfo(&page) || reader->open_page_colormatch() ||
            reader->get_colormatch_table(&mt) || reader->get_colormatch_curves(&cv))
            return;
        table = new table_class;
        if (table->set_table(mt, 0))
            return;
        if (paper == 0) {
            color_adjustments adjust = table_class::neutral_adjustments();
            table->set_color_adjustments(&adjust);
        }
        // tables of measured kinds go through the colour engine; a grid table keeps its grid
        table->set_curves(cv);
        ok = table->get_numchannels() > 0;
    }
};

void convert_lines(benchmark::State &state, const epson_table &epson,
                   const std::vector<uint8_t> &band)
{
    if (!epson.ok) {
        state.SkipWithError("bundled Epson table not readable");
        return;
    }
    color_class *conv = new color_class;
    conv->set_table(epson.table);
    conv->begin_page(0, line_pixels);
    int y = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (y == 0)
            conv->reset_cache();
        const uint16_t *out =
            conv->convert_line(band.data() + (size_t)y * line_pixels * 4, line_pixels);
        benchmark::DoNotOptimize(out);
        if (++y == band_lines)
            y = 0;
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                    .count();
    int channels = conv->channels();
    const double looked_up = (double)(conv->hits() + conv->misses());
    state.counters["miss_share"] = looked_up > 0 ? (double)conv->misses() / looked_up : 0;
    conv->end_page();
    delete conv;
    double per_pixel = ns / ((double)state.iterations() * line_pixels);
    state.counters["ns_per_pixel"] = per_pixel;
    state.counters["ns_per_pixel_channel"] = per_pixel / channels;
    state.counters["channels"] = channels;
}

void convert_line_epson_six_ink(benchmark::State &state)
{
    static epson_table epson(1);
    convert_lines(state, epson, photo());
}
BENCHMARK(convert_line_epson_six_ink)->Unit(benchmark::kMicrosecond);

void convert_line_epson_shading(benchmark::State &state)
{
    static epson_table epson(1);
    convert_lines(state, epson, shading());
}
BENCHMARK(convert_line_epson_shading)->Unit(benchmark::kMicrosecond);

void convert_line_epson_plain_paper_grid(benchmark::State &state)
{
    static epson_table epson(0);
    convert_lines(state, epson, photo());
}
BENCHMARK(convert_line_epson_plain_paper_grid)->Unit(benchmark::kMicrosecond);

// A CMYK output profile whose tables come from a simple ink model on 17-point grids.
cmsHPROFILE cmyk_table_profile(cmsContext ctx)
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(ctx);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    std::vector<cmsUInt16Number> b2a(17 * 17 * 17 * 4);
    size_t k = 0;
    for (int l = 0; l < 17; l++)
        for (int a = 0; a < 17; a++)
            for (int b = 0; b < 17; b++) {
                double L = l / 16.0, A = (a - 8) / 8.0, B = (b - 8) / 8.0;
                double c = 1 - L - 0.3 * A + 0.1 * B, m = 1 - L + 0.4 * A, y = 1 - L - 0.4 * B;
                double kk = std::fmin(c, std::fmin(m, y)) * 0.7;
                double ink[4] = {c - kk, m - kk, y - kk, kk};
                for (double v : ink)
                    b2a[k++] = (cmsUInt16Number)(65535 * std::fmin(1, std::fmax(0, v)));
            }
    cmsPipeline *pb = cmsPipelineAlloc(ctx, 3, 4);
    cmsPipelineInsertStage(pb, cmsAT_END, cmsStageAllocCLut16bit(ctx, 17, 3, 4, b2a.data()));
    cmsWriteTag(p, cmsSigBToA0Tag, pb);
    cmsPipelineFree(pb);
    std::vector<cmsUInt16Number> a2b(9 * 9 * 9 * 9 * 3);
    k = 0;
    for (int c = 0; c < 9; c++)
        for (int m = 0; m < 9; m++)
            for (int y = 0; y < 9; y++)
                for (int kk = 0; kk < 9; kk++) {
                    double L = 1 - (c + m + y) / 24.0 - kk / 8.0 * 0.8;
                    a2b[k++] = (cmsUInt16Number)(65535 * std::fmax(0, L));
                    a2b[k++] = (cmsUInt16Number)(32768 + 2000 * (m - c));
                    a2b[k++] = (cmsUInt16Number)(32768 + 2000 * (y - m));
                }
    cmsPipeline *pa = cmsPipelineAlloc(ctx, 4, 3);
    cmsPipelineInsertStage(pa, cmsAT_END, cmsStageAllocCLut16bit(ctx, 9, 4, 3, a2b.data()));
    cmsWriteTag(p, cmsSigAToB0Tag, pa);
    cmsPipelineFree(pa);
    return p;
}

void lcms_transform_srgb_to_cmyk(benchmark::State &state)
{
    const std::vector<uint8_t> &band = photo();
    // Little CMS reads packed RGB: the pad byte of each pixel dropped once, before timing
    std::vector<uint8_t> rgb((size_t)band_lines * line_pixels * 3);
    for (size_t i = 0; i < (size_t)band_lines * line_pixels; i++)
        std::memcpy(&rgb[i * 3], &band[i * 4 + 1], 3);
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(ctx);
    cmsHPROFILE cmyk = cmyk_table_profile(ctx);
    cmsHTRANSFORM xf = cmsCreateTransformTHR(ctx, srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8,
                                             INTENT_PERCEPTUAL, 0);
    if (!xf) {
        state.SkipWithError("no transform");
        return;
    }
    std::vector<uint8_t> out((size_t)line_pixels * 4);
    int y = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cmsDoTransform(xf, rgb.data() + (size_t)y * line_pixels * 3, out.data(), line_pixels);
        benchmark::DoNotOptimize(out.data());
        if (++y == band_lines)
            y = 0;
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                    .count();
    double per_pixel = ns / ((double)state.iterations() * line_pixels);
    state.counters["ns_per_pixel"] = per_pixel;
    state.counters["ns_per_pixel_channel"] = per_pixel / 4;
    cmsDeleteTransform(xf);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
    cmsDeleteContext(ctx);
}
BENCHMARK(lcms_transform_srgb_to_cmyk)->Unit(benchmark::kMicrosecond);

} // namespace
