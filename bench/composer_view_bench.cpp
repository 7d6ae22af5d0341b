// The composer's page view and strips, offscreen, on A4 job pages with previews at the job's
// first level (30 dpi): arrival_ms_per_page, the window's share of a 200-page job's arrival
// (sheet, source row, sheet button with its thumbnail, undo copies); tile_peak_MiB, the tile
// memory held while paging through 200 sheets at 400 % with every band of the shown sheet
// sharp at 300 dpi; strip_clear_ms, emptying the sheet strip of 100 and of 500 sheets, with
// the figure of removing the first button again and again beside it; strip_rebuild_ms,
// building the strip of 100 and of 500 sheets again.
#include <benchmark/benchmark.h>

#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "forms/forms_resources.h"
#include "mainwindow/Main.h"

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "qf-bench-composer_view";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    static bool resources = (qf_forms_init_resources(), true);
    (void)resources;
    return a;
}

// A4 in hundredths of an inch, its preview at 30 dpi, its bands at 300 dpi.
constexpr double a4_w = 827, a4_h = 1169;
constexpr int preview_w = 248, preview_h = 351;
constexpr int sharp_dpi = 300, bands = 4;

const preview_geometry job_levels = [] {
    preview_geometry g = {};
    g.level_count = 3;
    g.resolutions[0] = 30;
    g.resolutions[1] = 75;
    g.resolutions[2] = sharp_dpi;
    g.tile_count = bands;
    g.width = (int32_t)(a4_w * sharp_dpi / 100);
    g.height = (int32_t)(a4_h * sharp_dpi / 100);
    return g;
}();

// A job page as the job reader delivers it.
page *job_page(int number)
{
    auto *img = new image();
    img->kind = image_kind_job;
    img->sourcePage = number;
    img->pageInfo = &job_levels;
    img->pixmap = new QPixmap(preview_w, preview_h);
    img->pixmap->fill(QColor(180, 200, 220));
    img->pixWidth = preview_w;
    img->pixHeight = preview_h;
    img->baseWidth = a4_w;
    img->baseHeight = a4_h;
    img->dpiX = img->dpiY = img->initialWidth = img->initialHeight = 30;
    img->sourcePixelWidth = job_levels.width;
    img->sourcePixelHeight = job_levels.height;
    img->tileCount = bands;
    auto *sheet = new page();
    sheet->width = a4_w;
    sheet->height = a4_h;
    sheet->offsetX = sheet->offsetY = 50;
    sheet->thumbWidth = 135;
    sheet->thumbHeight = (int32_t)(135 * a4_h / a4_w);
    auto *e = new page_element();
    e->img = img;
    e->pg = sheet;
    e->width = e->fullWidth = a4_w;
    e->height = e->fullHeight = a4_h;
    e->cropWidth = a4_w / 100;
    e->cropHeight = a4_h / 100;
    sheet->elements.append(e);
    return sheet;
}

// A window whose job delivered count pages.
std::unique_ptr<Main> job_window(myCanvas &scene, int count, double *ms)
{
    auto m = std::make_unique<Main>(&scene, nullptr);
    m->composed().havePrintJob = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (int n = 0; n < count; n++)
        m->got_new_sourcepage(job_page(n), n, 0, nullptr);
    if (ms)
        *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return m;
}

void arrival(benchmark::State &state)
{
    app();
    const int pages = 200;
    double total = 0;
    for (auto _ : state) {
        myCanvas scene;
        double ms = 0;
        std::unique_ptr<Main> m = job_window(scene, pages, &ms);
        if (m->composed().pages.size() != pages || m->sheetButtons().size() != pages) {
            state.SkipWithError("the pages did not all arrive as sheets");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        m.reset();
    }
    if (state.iterations())
        state.counters["arrival_ms_per_page"] = total / state.iterations() / pages;
}
BENCHMARK(arrival)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The bytes the tile pixmaps of every image hold.
int64_t tile_bytes(const document &doc)
{
    int64_t bytes = 0;
    for (const image *img : doc.images)
        bytes += Main::tileBytes(img);
    return bytes;
}

void tile_peak(benchmark::State &state)
{
    app();
    const int pages = 200;
    const int band_w = job_levels.width, band_h = (job_levels.height + bands - 1) / bands;
    const double page_mib = (double)band_w * band_h * bands * 4 / (1024.0 * 1024.0);
    double peak = 0, total = 0;
    for (auto _ : state) {
        myCanvas scene;
        std::unique_ptr<Main> m = job_window(scene, pages, nullptr);
        document &doc = m->composed();
        m->zoomFullPage();
        for (int z = 0; z < 7; z++)   // about 400 %
            m->zoomIn();
        const auto t0 = std::chrono::steady_clock::now();
        for (int n = 0; n < pages; n++) {
            m->showSheet(n, true);
            // The refine reader's answer: every band of the shown page at the top level.
            auto *sharp = new image();
            sharp->index = doc.pages[n]->elements[0]->img->index;
            sharp->tileCount = bands;
            for (int t = 0; t < bands; t++) {
                sharp->tiles[t].pixmap = new QPixmap(band_w, band_h);
                sharp->tiles[t].dpi = sharp_dpi;
            }
            sharp->pixWidth = band_w;
            sharp->pixHeight = band_h * bands;
            sharp->dpiX = sharp->dpiY = sharp_dpi;
            m->got_new_sourcepage(nullptr, 0, 1, sharp);
            peak = std::max(peak, tile_bytes(doc) / (1024.0 * 1024.0));
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000);
        total += ms;
        m.reset();
    }
    state.counters["tile_peak_MiB"] = peak;
    state.counters["page_tiles_MiB"] = page_mib;
    state.counters["bound_MiB"] = 512;
    if (state.iterations())
        state.counters["paging_ms_per_sheet"] = total / state.iterations() / pages;
}
BENCHMARK(tile_peak)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Empties the sheet strip of a window of state.range(0) sheets: in one pass, or (range(1) = 1)
// as the first button removed as often as there are buttons.
void strip_clear(benchmark::State &state)
{
    app();
    const int sheets = (int)state.range(0);
    const bool from_front = state.range(1) != 0;
    double total = 0;
    for (auto _ : state) {
        myCanvas scene;
        std::unique_ptr<Main> m = job_window(scene, sheets, nullptr);
        // The window's event loop has run since the pages came (it shows the new widgets).
        QCoreApplication::sendPostedEvents();
        const auto t0 = std::chrono::steady_clock::now();
        if (from_front) {
            for (int n = 0; n < sheets; n++)
                m->removePageFromThumbnails(0);
        } else {
            m->clearPageThumbnails();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!m->sheetButtons().isEmpty()) {
            state.SkipWithError("buttons left in the strip");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        m.reset();
    }
    if (state.iterations())
        state.counters[from_front ? "strip_clear_front_ms" : "strip_clear_ms"] = total / state.iterations();
}
// Builds the sheet strip of a window of state.range(0) sheets again after it was emptied, as
// an undo of a whole-document step does.
void strip_rebuild(benchmark::State &state)
{
    app();
    const int sheets = (int)state.range(0);
    double total = 0;
    for (auto _ : state) {
        myCanvas scene;
        std::unique_ptr<Main> m = job_window(scene, sheets, nullptr);
        QCoreApplication::sendPostedEvents();
        // Emptied and filled again in one go, as an undo does.
        m->clearPageThumbnails();
        const auto t0 = std::chrono::steady_clock::now();
        for (int n = 0; n < sheets; n++)
            m->insertPageThumbnail(n);
        m->showSheet(0, true);
        QCoreApplication::sendPostedEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (m->sheetButtons().size() != sheets) {
            state.SkipWithError("the strip was not built again");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        m.reset();
    }
    if (state.iterations())
        state.counters["strip_rebuild_ms"] = total / state.iterations();
}
BENCHMARK(strip_rebuild)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK(strip_clear)
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
