// The composer's relayout, offscreen, on PDF jobs of 100 and 400 framed Letter pages (made by
// Ghostscript's pdfwrite) rendered through the window's readers, on the demo's image printer:
// relayout_4up_ms, Ctrl+4 on 100 pages with its undo snapshot and the first sheet shown again;
// relayout_4up_400_ms the same on 400 pages; paper_change_ms, a new paper (A4 and Letter in
// turn) with the objects of 100 sheets scaled; paper_rebuild_ms, the same with the sheets
// built anew.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_composer.h"
#include "bench_layer.h"
#include "bench_photo_job.h"
#include "editor/myCanvas.h"
#include "mainwindow/Main.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"

namespace {

bool offscreen_app()
{
    static QApplication *app = nullptr;
    if (!app) {
        if (!start_data_layer(build_path("/runtime/share")))
            return false;
        // The job reader's Ghostscript.
        static std::string path;
        const char *old = std::getenv("PATH");
        path = build_path("/programs/gsmorv") + ":" + (old ? old : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
        // Left to the exit, as the window's threads are.
        app = &offscreen_composer_app("qf-bench-composer_relayout");
    }
    return true;
}

// The window with a PDF job of framed and numbered Letter pages, every page received; why
// it is not open otherwise.
struct open_job {
    QTemporaryDir dir;
    photo_job job{dir, QStringLiteral("out.tif")};   // its PDF given below
    std::string ps, pdf, failure;
    myCanvas scene;
    std::unique_ptr<Main> m;

    explicit open_job(int pages)
    {
        ps = dir.filePath(QStringLiteral("job.ps")).toStdString();
        FILE *f = std::fopen(ps.c_str(), "w");
        if (!f)
            return;
        std::fprintf(f, "%%!PS\n<< /PageSize [612 792] >> setpagedevice\n/Helvetica findfont 48 scalefont setfont\n"
                        "1 1 %d { 4 setlinewidth 36 36 540 720 rectstroke 100 400 moveto 3 string cvs show showpage } for\n",
                     pages);
        std::fclose(f);
        pdf = dir.filePath(QStringLiteral("job.pdf")).toStdString();
        const std::string make = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" + pdf +
                                 "' '" + ps + "'";
        if (std::system(make.c_str()) != 0) {
            failure = "Ghostscript did not make the PDF job";
            return;
        }
        job.args.jobname = "relayout";
        job.args.psfile = pdf.c_str();
        job.args.options = "PageSize=Letter";
        m = std::make_unique<Main>(&scene, &job.args);
        document &doc = m->composed();
        if (m->initPrintjobClass(false, true) != QF_OK || m->initMainClass() != QF_OK) {
            failure = "the composer did not open the job";
            m.reset();
            return;
        }
        // Print is offered once the job's last page is in; every page must have come.
        run_until([&] { return m->form().actionPrint->isEnabled(); }, 300, 100);
        if (doc.pages.size() != pages) {
            failure = "the job arrived with " + std::to_string(doc.pages.size()) + " of " + std::to_string(pages) +
                      " pages";
            m.reset();
            return;
        }
        // The readers' first refinements end before anything is timed.
        run_until([] { return false; }, 2, 100);
    }
};

void relayout(benchmark::State &state)
{
    const int pages = (int)state.range(0);
    if (!offscreen_app()) {
        state.SkipWithError("no system layer");
        return;
    }
    open_job job(pages);
    if (!job.m) {
        state.SkipWithError(job.failure.c_str());
        return;
    }
    Main &m = *job.m;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.relayoutAction(4)->trigger();
        const double ms = ms_since(start);
        if (m.composed().pages.size() != pages / 4) {
            state.SkipWithError("the 4-up did not make the sheets");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        // Back to one page a sheet, not timed.
        m.undo();
        QCoreApplication::processEvents();
    }
    if (state.iterations())
        state.counters[pages == 100 ? "relayout_4up_ms" : "relayout_4up_400_ms"] = total / (double)state.iterations();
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
    if (!offscreen_app()) {
        state.SkipWithError("no system layer");
        return;
    }
    open_job job(100);
    prefs_class *p = g_composer_prefs;
    if (!job.m || !p) {
        state.SkipWithError(job.m ? "the composer has no store" : job.failure.c_str());
        return;
    }
    const int sizes[2] = {size_with_id(p, 1), size_with_id(p, 2)};   // A4, Letter
    if (sizes[0] < 0 || sizes[1] < 0) {
        state.SkipWithError("the printer has no A4 or no Letter");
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
        QCoreApplication::processEvents();
    }
    if (state.iterations())
        state.counters[option == 1 ? "paper_change_ms" : "paper_rebuild_ms"] = total / (double)state.iterations();
    state.counters["sheets"] = (double)job.m->composed().pages.size();
}
BENCHMARK(paper_change)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
