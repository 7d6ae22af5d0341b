// The composer's relayout, offscreen, on jobs of 100 and 400 Letter pages as the job reader
// delivers them (previews at 10 dpi) on the image printer: relayout_4up_ms, Ctrl+4 on 100
// pages with its undo snapshot and the first sheet shown again, relayout_4up_400_ms the same
// on 400 pages; paper_change_ms, a new paper (A4 and Letter in turn) with the objects of 100
// sheets scaled; paper_rebuild_ms, the same with the sheets built anew.
#include <benchmark/benchmark.h>

#include "bench_layer.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "forms/forms_resources.h"
#include "mainwindow/Main.h"
#include "mainwindow/page_list.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void offscreen_app()
{
    static QApplication *app = nullptr;
    if (app)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "qf-bench-composer_relayout";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    qf_forms_init_resources();
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One queue on the image printer.
class file_queue : public spoolsystem_class {
public:
    static spoolsystem_class *make(int) { return new file_queue(); }
    int read_queues() override
    {
        int driver = -1;
        for (int i = 0; i < prefs->get_num_drivers(); i++)
            if (std::strcmp(prefs->get_driver(i)->name, "Image_File") == 0)
                driver = i;
        int index = -1;
        if (driver < 0 || prefs->new_config(-1, driver, &index, nullptr) != 0)
            return -1;
        prefs->set_item_strval(QFI_SHORT, "files-q");
        prefs->set_item_strval(QFI_NAME, "files-q (Quillforge)");
        prefs->save_config(0);
        return prefs->select_config(0);
    }
};

// The composer's printer store, opened once.
prefs_class *composer_store()
{
    static prefs_class *store = nullptr;
    if (store)
        return store;
    if (!start_data_layer())
        return nullptr;
    spoolsystem_class::set_factory(file_queue::make);
    prefs_class *p = prefs_class::create();
    if (!p || p->open(1, 0, 0) != 0 || p->get_num_configs() != 1)
        return nullptr;
    g_composer_prefs = store = p;
    return store;
}

const preview_geometry job_levels = [] {
    preview_geometry g = {};
    g.level_count = 2;
    g.resolutions[0] = 10;
    g.resolutions[1] = 150;
    g.tile_count = 4;
    g.width = 1275;
    g.height = 1650;
    return g;
}();

// A Letter job page as the job reader delivers it.
page *job_page(int number)
{
    auto *img = new image();
    img->kind = image_kind_job;
    img->sourcePage = number;
    img->pageInfo = &job_levels;
    img->pixmap = new QPixmap(85, 110);
    img->pixmap->fill(QColor(180, 200, 220));
    img->pixWidth = 85;
    img->pixHeight = 110;
    img->baseWidth = 850;
    img->baseHeight = 1100;
    img->dpiX = img->dpiY = img->initialWidth = img->initialHeight = 10;
    img->sourcePixelWidth = job_levels.width;
    img->sourcePixelHeight = job_levels.height;
    img->tileCount = 4;
    auto *sheet = new page();
    sheet->width = 850;
    sheet->height = 1100;
    auto *e = new page_element();
    e->img = img;
    e->pg = sheet;
    e->width = e->fullWidth = 850;
    e->height = e->fullHeight = 1100;
    e->cropWidth = 8.5;
    e->cropHeight = 11;
    sheet->elements.append(e);
    return sheet;
}

// A window on the image printer whose job delivered every one of count pages.
struct job_window {
    myCanvas scene;
    std::unique_ptr<Main> m;

    explicit job_window(int count)
    {
        m = std::make_unique<Main>(&scene, nullptr);
        if (m->initPrintjobClass(true, false) != 0 || m->selectPrinter(true, true) != 1) {
            m.reset();
            return;
        }
        document &doc = m->composed();
        // As for a job: no sheet until the job's pages come.
        doc.havePrintJob = true;
        free_undo_pages(doc.undoStack.first());
        doc.undoStack.clear();
        m->removePageFromThumbnails(0);
        free_page(doc.pages.takeFirst());
        for (int n = 0; n < count; n++)
            m->got_new_sourcepage(job_page(n), n, 0, nullptr);
        m->slot_allPagesReceived(count, 0);
        QCoreApplication::sendPostedEvents();
        if (doc.pages.size() < count)
            m.reset();
    }
};

// Ctrl+4 and its undo (not timed), iterations times: the mean of the 4-up.
double relayout_4up(Main &m, benchmark::State &state, int sheets)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.relayoutAction(4)->trigger();
        const double ms = ms_since(start);
        if (m.composed().pages.size() != sheets) {
            state.SkipWithError("the 4-up did not make the sheets");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        m.undo();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return state.iterations() ? total / (double)state.iterations() : 0;
}

void relayout(benchmark::State &state)
{
    const int pages = (int)state.range(0);
    offscreen_app();
    if (!composer_store()) {
        state.SkipWithError("no printer store");
        return;
    }
    job_window job(pages);
    if (!job.m) {
        state.SkipWithError("the window did not take the job");
        return;
    }
    const double ms = relayout_4up(*job.m, state, pages / 4);
    state.counters[pages == 100 ? "relayout_4up_ms" : "relayout_4up_400_ms"] = ms;
}
BENCHMARK(relayout)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The choice of the page size item with description id.
int size_with_id(prefs_class *store, int id)
{
    for (int n = 0; n < store->get_item_count(QFI_PAGESIZE); n++)
        if (store->get_itemval_id(QFI_PAGESIZE, n) == id)
            return n;
    return -1;
}

// A new paper for 100 sheets, A4 and Letter in turn, with option range(0): 1 scales the
// objects, 2 builds the sheets anew.
void paper_change(benchmark::State &state)
{
    const int option = (int)state.range(0);
    offscreen_app();
    prefs_class *p = composer_store();
    if (!p) {
        state.SkipWithError("no printer store");
        return;
    }
    job_window job(100);
    const int sizes[2] = {size_with_id(p, 1), size_with_id(p, 2)};   // A4, Letter
    if (!job.m || sizes[0] < 0 || sizes[1] < 0) {
        state.SkipWithError("the window did not take the job, or the printer lacks A4 or Letter");
        return;
    }
    double total = 0;
    int turn = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        job.m->on_comboPapersize_activated(sizes[turn++ % 2], option);
        const double ms = ms_since(start);
        state.SetIterationTime(ms / 1000);
        total += ms;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (state.iterations())
        state.counters[option == 1 ? "paper_change_ms" : "paper_rebuild_ms"] = total / (double)state.iterations();
    state.counters["sheets"] = (double)job.m->composed().pages.size();
}
BENCHMARK(paper_change)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
