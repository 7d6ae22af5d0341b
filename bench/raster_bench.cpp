// Speed of the raster input paths: the TIFF loader's 16-bit colour-managed lines of an A4
// page at 300 dpi (16-bit RGB), and the decoding of a compressed CUPS raster page of A4 at
// 720 dpi held in memory.
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <lcms2.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/pixmap_class.h"
#include "job/tiffloader_class.h"
#include "support/support.h"
#include "system/os_class.h"

#include "bench_layer.h"

namespace {


// The static object is built on the first call and lives until the program ends, so both
// benchmarks write into the same directory and repeated calls cost nothing.
bench_layer &layer()
{
    static bench_layer l;
    return l;
}

// Takes over the handle: the profile is closed here after it is written, so callers can pass a
// freshly created one and must not use it again.
void save_profile(cmsHPROFILE p, const std::string &path)
{
    cmsSaveProfileToFile(p, path.c_str());
    cmsCloseProfile(p);
}

// A4 at 300 dpi, 16-bit RGB, strips of 16 rows, through sRGB to a gamma 1.8 RGB profile.
void tiff_loader_16bit(benchmark::State &state)
{
    const int w = 2480, h = 3508;
    std::string tif = layer().dir + "/a4.tif", in = layer().dir + "/srgb.icc",
                out = layer().dir + "/out.icc";
    save_profile(cmsCreate_sRGBProfile(), in);
    cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
    // All three channels point at one curve, which is why a single cmsFreeToneCurve after the
    // profile is saved releases everything.
    cmsToneCurve *curves[3] = {g, g, g};
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE prim = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    save_profile(cmsCreateRGBProfile(&white, &prim, curves), out);
    cmsFreeToneCurve(g);
    TIFF *t = TIFFOpen(tif.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> row((size_t)w * 3);
    for (int y = 0; y < h; y++) {
        // The sum can pass 16 bits and the cast wraps it modulo 65536: the last pixel's third
        // sample is 2479 * 26 + 3507 * 18 + 18000 = 145580, stored as 14508.
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                row[(size_t)x * 3 + c] = (uint16_t)(x * 26 + y * 18 + c * 9000);
        TIFFWriteScanline(t, row.data(), (uint32_t)y, 0);
    }
    // Closing writes out the remaining strip and the directory, which must be on disk before the
    // loader opens the file by its path.
    TIFFClose(t);
    // Opening, window setup and closing lie inside the timed loop, so the time per pixel includes
    // them as well as the lines.
    for (auto _ : state) {
        tiffloader_class l;
        l.set_path(tif.c_str());
        l.set_output_profiles(out.c_str(), "");
        l.set_mode(0, 1, 1);
        // The steps run in this order and stop at the first failure. Without a transform the lines
        // would skip the colour conversion that is to be timed, so that counts as a failure too.
        if (l.open() != 0 || l.set_window(0, 0, w, h, 0, 0) != 0 || !l.has_transform()) {
            state.SkipWithError("loader did not open with a transform");
            break;
        }
        for (int a = 0; a < h; a++)
            benchmark::DoNotOptimize(l.get_line16(a));
        l.close();
    }
    // The count is scaled to billions of pixels, and the inverted rate then reads as nanoseconds:
    // a pass of 8699840 pixels in 87 ms gives 10 ns per pixel.
    double pixels = (double)w * h * state.iterations();
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(tiff_loader_16bit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read position in a string that the stream only borrows; the string must outlive it.
struct memory_stream {
    const std::string *data;
    size_t pos;
};

// Hands out at most length bytes and advances the position. With 10 bytes left and a length of
// 4096 it returns 10, and the next call returns -1 for the end.
int memory_read(void *dst, int length, void *user)
{
    memory_stream *m = (memory_stream *)user;
    if (m->pos >= m->data->size())
        return -1;
    size_t n = m->data->size() - m->pos;
    if (n > (size_t)length)
        n = (size_t)length;
    std::memcpy(dst, m->data->data() + m->pos, n);
    m->pos += n;
    return (int)n;
}

// A4 at 720 dpi, 8-bit RGB, compressed (version 2) by libcups: flat areas, gradients, text-like
// stripes.
void cups_raster_v2_decode(benchmark::State &state)
{
    const unsigned w = 5953, h = 8419;
    std::string path = layer().dir + "/a4.ras";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    cups_raster_t *r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    cups_page_header2_t hd;
    std::memset(&hd, 0, sizeof hd);
    hd.HWResolution[0] = hd.HWResolution[1] = 720;
    hd.cupsWidth = w;
    hd.cupsHeight = h;
    hd.cupsBitsPerColor = 8;
    hd.cupsBitsPerPixel = 24;
    // Rows are packed without padding, 5953 * 3 = 17859 bytes, in agreement with the 24 bits per
    // pixel above.
    hd.cupsBytesPerLine = w * 3;
    hd.cupsColorSpace = CUPS_CSPACE_RGB;
    hd.cupsNumColors = 3;
    cupsRasterWriteHeader2(r, &hd);
    std::vector<unsigned char> line(hd.cupsBytesPerLine);
    for (unsigned y = 0; y < h; y++) {
        for (unsigned x = 0; x < w; x++) {
            // Three vertical bands: flat 240 up to x = 1983, a ramp that wraps at 256 and shifts
            // by one every 8 rows up to x = 3967, then 7 x 13 pixel blocks alternating between 0
            // and 255.
            unsigned char v = x < w / 3 ? 240 : x < 2 * w / 3 ? (unsigned char)(x + y / 8)
                                                             : ((x / 7 + y / 13) % 2 ? 0 : 255);
            line[3 * x] = v;
            line[3 * x + 1] = (unsigned char)(v / 2);
            line[3 * x + 2] = (unsigned char)(255 - v);
        }
        cupsRasterWritePixels(r, line.data(), hd.cupsBytesPerLine);
    }
    // libcups leaves the descriptor open when it closes the stream, so it is closed separately.
    cupsRasterClose(r);
    ::close(fd);
    // The compressed page is loaded before timing starts, which keeps file reads out of the
    // measurement.
    FILE *f = std::fopen(path.c_str(), "rb");
    std::string data;
    char buf[65536];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    if (f)
        std::fclose(f);
    for (auto _ : state) {
        // Each pass starts a new stream at position 0. It is declared before the pixmap, which
        // holds its address, and so is destroyed after it.
        memory_stream m = {&data, 0};
        pixmap_class pm;
        pm.open_input_callback(memory_read, &m);
        if (pm.open() != 0) {
            state.SkipWithError("raster page did not open");
            break;
        }
        for (unsigned y = 0; y < h; y++)
            benchmark::DoNotOptimize(pm.get_scanline(0));
        pm.close();
        pm.release_input();
    }
    // Counts decoded bytes, not compressed ones. The cast comes first to make the product 64-bit,
    // since one pass is already 150354921 bytes.
    state.SetBytesProcessed((int64_t)state.iterations() * w * 3 * h);
    state.counters["compressed_MB"] = (double)data.size() / 1e6;
}
BENCHMARK(cups_raster_v2_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
