// Speed and memory of the composer's PDF documents on the bundled A4 photo PDF: the page's
// thumbnail, every tile of the page at the highest level (600 dpi) against mutool drawing the
// whole page at the same pixel size, and the resident memory of 20 documents open at once.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_layer.h"
#include "sources/pdf_document_set.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The photo's page at 600 dpi cut as the preview cuts it, into at least 5 tiles of at most 20
// million pixels, and its thumbnail at a sixteenth of that (the preview's base level).
const int full_w = 4960, full_h = 7014;
const int tiles = std::max<int>(5, (int)(((int64_t)full_w * full_h + 19999999) / 20000000));
const int tile_rows = (full_h + tiles - 1) / tiles;
const int thumb_w = full_w / 16, thumb_h = full_h / 16;

std::string photo()
{
    return std::string(QF_BENCH_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
}

// The process's system layer, quiet, on the build tree's share directory.
bool start_layer()
{
    return start_data_layer(std::string(QF_BENCH_BUILD_DIR) + "/runtime/share");
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The process's resident memory in bytes.
double resident_bytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return (double)resident * (double)sysconf(_SC_PAGESIZE);
}

pdf_document *open_photo(pdf_document_set &set)
{
    QString name = QString::fromStdString(photo());
    pdf_document *doc = nullptr;
    if (set.open_document(name, nullptr, nullptr, 0, &doc, nullptr, -1) != 0)
        return nullptr;
    return doc;
}

// Every tile of the page at the highest level, each releasing the rasterizer.
bool all_tiles(pdf_document_set &set, pdf_document *doc, std::vector<unsigned char> &buffer)
{
    for (int first = 0; first < full_h; first += tile_rows) {
        const int rows = std::min(tile_rows, full_h - first);
        if (set.render_band(doc, 0, buffer.data(), full_w, first, rows, true, nullptr) != 0)
            return false;
    }
    return true;
}

// mutool drawing the whole page at the same pixel size, without writing it: seconds, or -1.
double mutool_page()
{
    const std::string line = "mutool draw -q -w " + std::to_string(full_w) + " '" + photo() +
                             "' 1 > /dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    if (std::system(line.c_str()) != 0)
        return -1;
    return seconds_since(start);
}

void pdf_source_open_documents(benchmark::State &state)
{
    if (!start_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    const int documents = 20;
    double growth = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = resident_bytes();
        pdf_document_set set(nullptr);
        std::vector<unsigned char> thumb((size_t)thumb_w * thumb_h * 4);
        std::vector<unsigned char> tile((size_t)full_w * tile_rows * 4);
        // Each document as the composer holds it: opened, its thumbnail drawn and a tile read.
        for (int i = 0; i < documents; i++) {
            pdf_document *doc = open_photo(set);
            if (!doc || set.render_band(doc, 0, thumb.data(), thumb_w, 0, thumb_h, false, nullptr) != 0 ||
                set.render_band(doc, 0, tile.data(), full_w, 0, tile_rows, true, nullptr) != 0) {
                state.SkipWithError("the photo does not render");
                return;
            }
        }
        // The band buffers are the caller's, not the documents'.
        const double buffers = (double)(thumb.size() + tile.size());
        growth = resident_bytes() - before - buffers;
        state.SetIterationTime(1);
    }
    state.counters["open_docs_MiB"] = growth / documents / (1024.0 * 1024.0);
}
// First, while the process has touched little memory: its growth is the documents'.
BENCHMARK(pdf_source_open_documents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void pdf_source_thumbnail(benchmark::State &state)
{
    if (!start_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    pdf_document_set set(nullptr);
    pdf_document *doc = open_photo(set);
    std::vector<unsigned char> buffer((size_t)thumb_w * thumb_h * 4);
    if (!doc || set.render_band(doc, 0, buffer.data(), thumb_w, 0, thumb_h, false, nullptr) != 0) {
        state.SkipWithError("the photo does not render");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        set.render_band(doc, 0, buffer.data(), thumb_w, 0, thumb_h, false, nullptr);
        const double s = seconds_since(start);
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["thumb_ms"] = 1000 * total / (double)state.iterations();
}
BENCHMARK(pdf_source_thumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void pdf_source_tiles(benchmark::State &state)
{
    if (!start_layer()) {
        state.SkipWithError("no system layer");
        return;
    }
    pdf_document_set set(nullptr);
    pdf_document *doc = open_photo(set);
    std::vector<unsigned char> buffer((size_t)full_w * tile_rows * 4);
    // The first pass decodes the photo's image into the store: neither side pays for it.
    if (!doc || !all_tiles(set, doc, buffer) || mutool_page() < 0) {
        state.SkipWithError("the photo does not render");
        return;
    }
    double tiles = 0, mutool = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        all_tiles(set, doc, buffer);
        const double s = seconds_since(start);
        state.SetIterationTime(s);
        tiles += s;
        mutool += mutool_page();
    }
    state.counters["tiles_ms"] = 1000 * tiles / (double)state.iterations();
    state.counters["mutool_page_ms"] = 1000 * mutool / (double)state.iterations();
    state.counters["vs_mutool_page"] = mutool > 0 ? tiles / mutool : 0;
}
BENCHMARK(pdf_source_tiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
