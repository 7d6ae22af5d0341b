// Speed and memory of the composer's preview cache on the bundled A4 photo PDF: the first page
// at the base level, the pass over 60, 120 and 240 dpi against the bare renderer at 240 dpi,
// pages read back and converted for display, the bytes the level files take, and the memory
// one 240 dpi pass needs above the bare renderer's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_layer.h"
#include "job/render_class.h"
#include "sources/qfpreview_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A4 as the photo's 595 x 842 points, in thousandths of an inch.
const int32_t a4_w = 8264, a4_h = 11694;

std::string photo()
{
    return std::string(QF_BENCH_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
}

// The process's system layer, quiet, on the build tree's share directory (profiles and the
// photo), with its temporary files in a fresh directory.
bool start_layer() { return start_data_layer(std::string(QF_BENCH_BUILD_DIR) + "/runtime/share"); }

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A cache on the photo, ready to render.
bool make_cache(qfpreview_class &q)
{
    if (q.init() != 0)
        return false;
    q.set_document_path(photo().c_str());
    return q.set_page_size(a4_w, a4_h) == 0;
}

// Reports the time of the first complete page and keeps nothing.
struct first_page {
    std::chrono::steady_clock::time_point start;
    double seconds = -1;
    static int32_t call(int32_t page, int32_t progress, void *user, preview_page_record *)
    {
        first_page *f = (first_page *)user;
        if (progress == 100 && f->seconds < 0)
            f->seconds = seconds_since(f->start);
        return 0;
    }
};

// The bare renderer over the whole page at 240 dpi, as the cache sets it up.
bool bare_render_240()
{
    render_class r;
    r.set_filename(photo().c_str());
    r.options.source_format = r.options.output_format = 7;
    r.options.first_page = 0;
    r.options.last_page = -1;
    r.options.x_resolution = r.options.y_resolution = 240;
    r.options.raster_width = 1983;
    r.options.raster_height = 2807;
    r.options.source_width = a4_w;
    r.options.source_height = a4_h;
    r.options.rgb_input_profile = "srgb.icc";
    r.options.cmyk_input_profile = "ISOcoated_v2_eci.icc";
    if (r.open_doc() != 0 || r.open_page() != 0)
        return false;
    for (int y = 0; y < 2807; y++)
        if (!r.get_scanline())
            return false;
    r.close_pixmap();
    r.close();
    return true;
}

// The bytes of every level file of the cache.
int64_t cache_bytes(qfpreview_class &q)
{
    int64_t total = 0;
    for (int i = 0; i < q.get_geometry().level_count; i++) {
        preview_file f;
        struct stat st;
        if (q.get_preview_file_critical(q.get_geometry().resolutions[i], &f) == 0 && stat(f.path, &st) == 0)
            total += st.st_size;
    }
    return total;
}

// A page's record at a level, as a callback would be handed it.
preview_page_record *record_of(qfpreview_class &q, int32_t resolution)
{
    preview_file f;
    preview_page_record *r = (preview_page_record *)g_support->memalloc(sizeof(preview_page_record), "bench record");
    if (!r)
        return nullptr;
    std::memset(r, 0, sizeof *r);
    if (q.get_preview_file_critical(resolution, &f) != 0 ||
        q.get_preview_thumbnail_critical(0, resolution, &r->thumbnail) != 0) {
        g_support->memfree(r);
        return nullptr;
    }
    std::strcpy(r->path, f.path);
    r->resolution = resolution;
    r->tile = -1;
    r->rendered_height = r->thumbnail.rendered_height;
    return r;
}

void preview_first_page(benchmark::State &state)
{
    if (!start_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        first_page f;
        f.start = std::chrono::steady_clock::now();
        qfpreview_class q;
        if (!make_cache(q) || q.create_all_previews(30, first_page::call, &f) != 0 || f.seconds < 0) {
            state.SkipWithError("the base pass failed");
            break;
        }
        state.SetIterationTime(f.seconds);
        total += f.seconds;
    }
    if (state.iterations() > 0)
        state.counters["first_preview_ms"] = 1000 * total / (double)state.iterations();
}
BENCHMARK(preview_first_page)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void preview_levels_pass(benchmark::State &state)
{
    if (!start_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    double levels = 0, raster = 0, tiles = 0, bytes = 0, read30 = 0, read240 = 0;
    int reads = 20;
    // The process's first render loads fonts and colour profiles: neither side pays for it.
    if (!bare_render_240()) {
        state.SkipWithError("the bare renderer failed");
        return;
    }
    for (auto _ : state) {
        qfpreview_class q;
        if (!make_cache(q) || q.create_all_previews(30, nullptr, nullptr) != 0) {
            state.SkipWithError("the base pass failed");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        if (q.create_all_previews(240, nullptr, nullptr) != 0) {
            state.SkipWithError("the 240 dpi pass failed");
            break;
        }
        double pass = seconds_since(t0);
        state.SetIterationTime(pass);
        levels += pass;
        for (int32_t d : {60, 120, 240}) {
            preview_thumbnail t;
            if (q.get_preview_thumbnail_critical(0, d, &t) == 0)
                tiles += t.num_tiles;
        }
        bytes += (double)cache_bytes(q);

        // Whole pages read back and converted for display, at the base and at the top level.
        for (int32_t d : {30, 240}) {
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < reads; i++) {
                preview_bitmap *b = q.preview_from_page_record(record_of(q, d));
                if (!b) {
                    state.SkipWithError("a page did not read back");
                    return;
                }
                q.free_preview(b);
            }
            (d == 30 ? read30 : read240) += seconds_since(t1) / reads;
        }

        auto t2 = std::chrono::steady_clock::now();
        if (!bare_render_240()) {
            state.SkipWithError("the bare renderer failed");
            break;
        }
        raster += seconds_since(t2);
    }
    double n = (double)state.iterations();
    if (n > 0) {
        state.counters["levels_ms_per_page"] = 1000 * levels / n;
        state.counters["raster_ms_per_page"] = 1000 * raster / n;
        state.counters["tiles_per_s"] = tiles / levels;
        state.counters["tile_read_us"] = 1e6 * read30 / n;
        state.counters["top_tile_read_ms"] = 1000 * read240 / n;
        state.counters["cache_bytes_per_page"] = bytes / n;
    }
}
BENCHMARK(preview_levels_pass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A field of /proc/self/status in KiB (VmRSS, VmHWM); -1 when it cannot be read.
long status_kib(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            value = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return value;
}

// What a child that runs work holds at its peak above what it held when it started (KiB):
// the child's peak is reset to its size first, so the parent's former peak does not count.
// -1 when it fails.
long child_peak_kib(bool (*work)())
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long peak = -1;
        // Free memory the parent's heap still holds goes back first, so that the work's own
        // allocations are what the peak counts.
        malloc_trim(0);
        FILE *reset = std::fopen("/proc/self/clear_refs", "w");
        bool cleared = reset && std::fputs("5", reset) >= 0;
        if (reset)
            cleared = std::fclose(reset) == 0 && cleared;
        long base = status_kib("VmRSS");
        if (cleared && base >= 0 && work())
            peak = status_kib("VmHWM") - base;
        ssize_t w = write(fds[1], &peak, sizeof peak);
        _exit(w == (ssize_t)sizeof peak ? 0 : 1);
    }
    close(fds[1]);
    long peak = -1;
    if (pid < 0 || read(fds[0], &peak, sizeof peak) != (ssize_t)sizeof peak)
        peak = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return peak;
}

bool cache_pass_240()
{
    qfpreview_class q;
    return make_cache(q) && q.create_all_previews(240, nullptr, nullptr) == 0;
}

void preview_pass_memory(benchmark::State &state)
{
    if (!start_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    long bare = 0, cache = 0;
    for (auto _ : state) {
        bare = child_peak_kib(bare_render_240);
        cache = child_peak_kib(cache_pass_240);
        if (bare < 0 || cache < 0) {
            state.SkipWithError("a child failed");
            break;
        }
    }
    // Peaks above the process's size before the work: the bare renderer's, and one 240 dpi
    // pass's; what the pass holds above the bare renderer is its own source tile, scaled tile
    // and compress buffer.
    state.counters["bare_peak_MiB"] = (double)bare / 1024;
    state.counters["pass_peak_MiB"] = (double)cache / 1024;
    state.counters["render_peak_MiB"] = (double)(cache - bare) / 1024;
}
BENCHMARK(preview_pass_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
