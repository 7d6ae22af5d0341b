// The composer's page view and strips, offscreen. On the bundled A4 photo given as a job with
// the daemon's arguments, on the one-queue print system: first_page_ms, from the start of the
// composer's process to the end of the first paint of the sheet with its preview; sharp_400_ms,
// the visible bands of page 1 at 400 % brought to the page's top level, against
// mutool_400_ms, mutool drawing the same share of the page at that level's resolution. On A4
// job pages with previews at the job's first level (30 dpi): arrival_ms_per_page, the window's share of a 200-page job's arrival
// (sheet, source row, sheet button with its thumbnail, undo copies); tile_peak_MiB, the tile
// memory held while paging through 200 sheets at 400 % with every band of the shown sheet
// sharp at 300 dpi; strip_clear_ms, emptying the sheet strip of 100 and of 500 sheets, with
// the figure of removing the first button again and again beside it; strip_rebuild_ms,
// building the strip of 100 and of 500 sheets again.
#include <benchmark/benchmark.h>

#include "bench_composer.h"
#include "bench_layer.h"
#include "bench_photo_job.h"
#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/qffilter_args.h"
#include "mainwindow/Main.h"
#include "support/result_codes.h"

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

QApplication &app() { return offscreen_composer_app("qf-bench-composer_view"); }

// The settings, caches and print system of the photo job: a fresh home of the program's own.
struct job_home {
    QTemporaryDir dir;
    job_home()
    {
        const std::string home = dir.path().toStdString();
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(var, home.c_str(), 1);
        setenv("QUILLFORGE_SYSTEM_CONFIG", QF_BENCH_BUILD_DIR "/data/system.cfg", 1);
        spoolsystem_class::set_factory(demo_queue_spool::make);
    }
};

// The one home of the program, kept to its end.
job_home &home()
{
    static job_home *h = new job_home();
    return *h;
}

// Starts the first-page program once on the photo job: the milliseconds it reports, or -1.
double first_page_once()
{
    std::vector<std::string> words = {QF_BENCH_FIRST_PAGE,
                                      "--printer=Image_TIFF",
                                      "--queue=0000",
                                      "--jobname=bench photo",
                                      "--jobid=1",
                                      "--user=bench",
                                      "--ppdfile=" + build_path("/data/ppd/Image_TIFF.ppd"),
                                      "--psfile=" + build_path("/runtime/share/samples/photo.pdf"),
                                      "--options=PageSize=A4",
                                      "--copies=1",
                                      "--output=/dev/null"};
    return reported_start_ms(words);
}

void first_page(benchmark::State &state)
{
    home();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double ms = first_page_once();
        if (ms < 0) {
            state.SkipWithError("the composer did not paint the photo's sheet");
            break;
        }
        total += ms;
        runs++;
    }
    if (runs)
        state.counters["first_page_ms"] = total / runs;
    state.counters["target_ms"] = 2000;
}
BENCHMARK(first_page)->Iterations(5)->Unit(benchmark::kMillisecond);

// The composer in this process with the photo as its job, as the daemon hands it over, all
// its levels rendered; closed with its readers when it goes, so that the figures after it
// are not slowed by them.
struct photo_window {
    myCanvas *scene = nullptr;
    Main *main = nullptr;
    photo_job job{"/dev/null"};
    bool ok = false;

    photo_window()
    {
        if (!start_data_layer(build_path("/runtime/share")))
            return;
        home();
        app();
        scene = new myCanvas();
        main = new Main(scene, &job.args);
        main->mainWindow().resize(1200, 900);
        document &doc = main->composed();
        ok = main->initPrintjobClass(false, true) == QF_OK && main->initMainClass() == QF_OK &&
             run_until([&] { return !doc.pages.isEmpty() && main->highestHiresPage() >= 0; }, 300, 20);
    }
    ~photo_window()
    {
        delete main;
        delete scene;
    }
};

// The bands of the picture's image that the view shows, by their share of its height.
std::vector<int> visible_bands(const Main &m, const ImageItem *item)
{
    std::vector<int> bands;
    const image *img = item->img;
    const int count = std::min(img->pageInfo->tile_count, (int32_t)preview_max_tiles);
    const FigureEditor *view = m.pageEditor();
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    const QRectF whole = item->sceneBoundingRect();
    for (int t = 0; t < count; t++) {
        const QRectF band(whole.left(), whole.top() + whole.height() * t / count, whole.width(),
                          whole.height() / count);
        if (band.intersects(shown))
            bands.push_back(t);
    }
    return bands;
}

// mutool drawing page 1 of the photo at dpi, without writing it: milliseconds, or -1.
double mutool_page_ms(int dpi)
{
    const std::string line = "mutool draw -q -r " + std::to_string(dpi) + " '" + build_path("/runtime/share/samples/photo.pdf") +
                             "' 1 > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(line.c_str()) != 0)
        return -1;
    return ms_since(start);
}

void sharp_400(benchmark::State &state)
{
    auto w = std::make_unique<photo_window>();
    if (!w->ok || w->main->canvasItems().isEmpty()) {
        state.SkipWithError("the composer did not open the photo");
        return;
    }
    Main &m = *w->main;
    ImageItem *item = m.canvasItems().first();
    image *img = item->img;
    const int top = img->pageInfo->resolutions[img->pageInfo->level_count - 1];
    double total = 0, mutool = 0, share = 0, zoom = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        m.zoomFullPage();
        QCoreApplication::processEvents();
        m.releaseTiles(img);
        const auto start = std::chrono::steady_clock::now();
        // The zoom step nearest 400 %, where a hundredth of an inch of the paper takes four pixels.
        for (int n = 0; n < 40; n++) {
            const double now = m.pageEditor()->transform().m11();
            if (std::abs(now * 1.25 - 4.0) >= std::abs(now - 4.0))
                break;
            m.zoomIn();
        }
        const std::vector<int> bands = visible_bands(m, item);
        const bool sharp = run_until(
            [&] {
                m.pageEditor()->viewport()->repaint();
                for (int t : bands)
                    if (!img->tiles[t].pixmap || img->tiles[t].dpi < top)
                        return false;
                return true;
            },
            120, 20);
        const double ms = ms_since(start);
        if (!sharp) {
            state.SkipWithError("the shown bands did not reach the top level");
            break;
        }
        const double page_ms = mutool_page_ms(top);
        if (page_ms < 0) {
            state.SkipWithError("mutool draw failed");
            break;
        }
        total += ms;
        shown = bands.size();
        share = (double)bands.size() / std::min(img->pageInfo->tile_count, (int32_t)preview_max_tiles);
        mutool += page_ms * share;
        zoom = m.pageEditor()->transform().m11() * 100;
    }
    if (state.iterations()) {
        state.counters["sharp_400_ms"] = total / state.iterations();
        state.counters["mutool_400_ms"] = mutool / state.iterations();
        state.counters["vs_mutool"] = mutool > 0 ? total / mutool : 0;
    }
    state.counters["top_dpi"] = top;
    state.counters["bands_shown"] = (double)shown;
    state.counters["page_share"] = share;
    state.counters["zoom_percent"] = zoom;
}
BENCHMARK(sharp_400)->Iterations(3)->Unit(benchmark::kMillisecond);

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
        // The strip's layout and the deletions the removals left for the event loop.
        QCoreApplication::sendPostedEvents();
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
