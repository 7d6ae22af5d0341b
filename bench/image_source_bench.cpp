// Speed and memory of adding an image to the image file source: an 8000 x 6000 RGB TIFF made
// here, decoded into the tiled cache with its thumbnail (against tiffcp writing the same tiled
// LZW file), the peak memory of adding 8000 x 6000 and 8000 x 12000 pictures, and reading a
// tile at the highest level and the whole picture at the first level back.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "bench_layer.h"
#include "sources/gfxFileSource.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The process's Qt application (the source is a widget) on the offscreen platform.
QApplication &qt_app()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "qf-bench-image_source";
    static char *argv[] = {name, nullptr};
    // Must come before the application is made. The last argument 0 leaves a platform already set
    // in the environment in force.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

bench_layer &layer()
{
    static bench_layer l;
    return l;
}

// An RGB photo-like TIFF of smooth ramps and some texture, in uncompressed strips of 64 rows.
std::string make_tiff(int w, int h)
{
    std::string path = layer().dir + "/photo_" + std::to_string(w) + "x" + std::to_string(h)
                       + ".tif";
    // The size is in the name, so a picture made by an earlier benchmark is reused: all three
    // benchmarks share the 8000 x 6000 one.
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, (uint16_t)8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64u);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    std::vector<unsigned char> row((size_t)w * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The top four bits give noise from -8 to 7. The two ramps are clamped to 0-255 after
            // adding it; the diagonal bands need no clamp, as they stay within 52-67 and 192-207.
            noise = noise * 1103515245u + 12345u;
            const int n = (int)(noise >> 28) - 8;
            row[(size_t)x * 3] = (unsigned char)std::min(255, std::max(0, x * 255 / w + n));
            row[(size_t)x * 3 + 1] = (unsigned char)std::min(255, std::max(0, y * 255 / h + n));
            row[(size_t)x * 3 + 2] = (unsigned char)((x + y) / 64 % 2 ? 200 + n : 60 + n);
        }
        TIFFWriteScanline(t, row.data(), (uint32_t)y, 0);
    }
    TIFFClose(t);
    return path;
}

std::string fresh_cache()
{
    // The counter gives every call an empty directory, so no import finds tiles of an earlier one.
    static int n = 0;
    std::string dir = layer().dir + "/cache" + std::to_string(n++);
    mkdir(dir.c_str(), 0700);
    return dir;
}

void BM_import(benchmark::State &state)
{
    qt_app();
    const std::string in = make_tiff(8000, 6000);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const std::string cache = fresh_cache();
        gfxFileSource source(cache.c_str());
        // The clock starts after the source is constructed, so only add_image is measured.
        auto t0 = std::chrono::steady_clock::now();
        int32_t r = source.add_image(QString::fromStdString(in), nullptr, false, 1, 0);
        ours = seconds_since(t0);
        if (r != 0)
            state.SkipWithError("add_image failed");
        const std::string out = cache + "/tiffcp.tif";
        // The settings for a like comparison: LZW with the horizontal predictor, in tiles of 128 x
        // 128.
        std::string cmd = "tiffcp -c lzw:2 -t -w 128 -l 128 '" + in + "' '" + out + "'";
        t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("tiffcp failed");
        theirs = seconds_since(t0);
        // Only the import counts as iteration time; the tiffcp run is reported through the
        // counters alone.
        state.SetIterationTime(ours);
    }
    // The picture has 8000 * 6000 = 48 million pixels, so 0.5 s gives 96 MPix/s. The times are
    // those of the last iteration. A vs_tiffcp below 1 means the import was faster than tiffcp.
    state.counters["import_MPix_s"] = 48.0 / ours;
    state.counters["tiffcp_MPix_s"] = 48.0 / theirs;
    state.counters["vs_tiffcp"] = ours / theirs;
}
BENCHMARK(BM_import)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory of a child process that adds one picture, less that of one that only starts.
double child_peak_mib(const std::string &self, const std::string &in, bool add)
{
    // The child is this same program started anew with its standard output on the pipe. The
    // environment variable makes import_child take over there, print one number and exit. Returns
    // -1 when no number arrives.
    int fd[2];
    if (pipe(fd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        // Set but empty still selects the child's path, only without a picture; that run gives the
        // baseline.
        setenv("QF_BENCH_IMPORT_CHILD", add ? in.c_str() : "", 1);
        execl(self.c_str(), self.c_str(), (char *)nullptr);
        // Reached only when execl fails; _exit leaves without running the exit handlers copied
        // from the parent.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read below would wait forever if
    // the child ended without printing.
    close(fd[1]);
    char buf[64] = {};
    ssize_t n = read(fd[0], buf, sizeof buf - 1);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 ? std::atof(buf) : -1;
}

void BM_import_peak(benchmark::State &state)
{
    const int h = (int)state.range(0);
    const std::string in = make_tiff(8000, h);
    char self[4096] = {};
    // readlink writes no terminating null; the zeroed array and the size less one supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("no program path");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        double base = child_peak_mib(self, in, false);
        double with = child_peak_mib(self, in, true);
        peak = with - base;
        if (base < 0 || with < 0)
            state.SkipWithError("child failed");
    }
    state.counters["import_peak_MiB"] = peak;
}
BENCHMARK(BM_import_peak)->Arg(6000)->Arg(12000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_tile_read(benchmark::State &state)
{
    qt_app();
    const std::string in = make_tiff(8000, 6000);
    const std::string cache = fresh_cache();
    gfxFileSource source(cache.c_str());
    if (source.add_image(QString::fromStdString(in), nullptr, false, 1, 0) != 0) {
        state.SkipWithError("add_image failed");
        return;
    }
    const preview_geometry *g = source.get_geometry(0);
    const bool level0 = state.range(0) == 0;
    // Resolution 0 asks for the whole picture at the first level; otherwise the last entry of the
    // level list is used, the highest level.
    const int32_t resolution = level0 ? 0 : g->resolutions[g->level_count - 1];
    double total = 0;
    int reads = 0;
    for (auto _ : state) {
        source_bitmap *b = nullptr;
        auto t0 = std::chrono::steady_clock::now();
        if (source.read_tile(0, level0 ? 0 : 2, resolution, &b) != 0)
            state.SkipWithError("read_tile failed");
        // Taken before the bitmap is freed, so that freeing it is not counted.
        const double s = seconds_since(t0);
        gfxFileSource::free_bitmap(b);
        state.SetIterationTime(s);
        total += s;
        ++reads;
    }
    state.counters[level0 ? "level0_read_ms" : "tile_read_ms"] = total / reads * 1000.0;
}
BENCHMARK(BM_tile_read)->Arg(1)->Arg(0)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The child of BM_import_peak: adds the named picture (or nothing) and prints its peak memory.
struct import_child {
    // Runs during static initialisation, before main. Without the variable it returns at once and
    // the benchmarks start as usual; with it the process ends here and never reaches them. The
    // application and the layer are function statics, so they can be made this early.
    import_child()
    {
        const char *in = std::getenv("QF_BENCH_IMPORT_CHILD");
        if (!in)
            return;
        qt_app();
        {
            const std::string cache = fresh_cache();
            gfxFileSource source(cache.c_str());
            if (*in && source.add_image(QString(in), nullptr, false, 1, 0) != 0)
                _exit(1);
        }
        // The figure is a high-water mark, so it still includes the import although the source is
        // already destroyed. Linux gives it in KiB, hence the division by 1024.
        struct rusage u;
        getrusage(RUSAGE_SELF, &u);
        std::printf("%.1f\n", u.ru_maxrss / 1024.0);
        // _exit neither flushes stdio nor runs static destructors, so the output is flushed and
        // the directory removed by hand.
        std::fflush(stdout);
        const std::string cmd = "rm -rf '" + layer().dir + "'";
        _exit(std::system(cmd.c_str()) == 0 ? 0 : 1);
    }
} child_at_start;

} // namespace
