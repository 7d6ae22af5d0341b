// The composer's print: the layout file of 1000 sheets of four objects written into place, and
// four sheets of the bundled photo printed from the window against the print path alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_composer.h"
#include "bench_layer.h"
#include "bench_photo_job.h"
#include "editor/myCanvas.h"
#include "job/qffilter_args.h"
#include "mainwindow/Main.h"
#include "mainwindow/layout_fixture.h"
#include "mainwindow/layout_xml_writer.h"
#include "sources/printjob.h"
#include "sources/printmonitor.h"
#include "support/result_codes.h"

namespace {

// 1000 sheets of four quarter-page objects of every source kind.
std::vector<qf_test::sheet_spec> long_layout()
{
    std::vector<qf_test::sheet_spec> sheets(1000);
    for (size_t i = 0; i < sheets.size(); i++) {
        qf_test::placed_object job = qf_test::whole(image_kind_job, 827, 1169.3, 0, 0, 413.5, 584.65);
        job.sourcePage = (int)i;
        qf_test::placed_object tiff = qf_test::whole(image_kind_file, 600, 400, 413.5, 0, 413.5, 275.7, 90);
        tiff.file = QStringLiteral("/home/user/.cache/morvaly/quillforge/preview_pid1/photo_000.tif");
        qf_test::placed_object pdf = qf_test::whole(image_kind_pdf, 612, 792, 0, 584.65, 413.5, 535.1);
        pdf.file = QStringLiteral("/home/user/Documents/brochure.pdf");
        pdf.pageIndex = (int)i % 12;
        qf_test::placed_object eps = qf_test::whole(image_kind_pdf, 300, 300, 413.5, 584.65, 413.5, 413.5, 180);
        eps.file = QStringLiteral("/home/user/Documents/logo.eps");
        eps.pdf = QStringLiteral("/home/user/.cache/morvaly/quillforge/preview_pid1/logo.pdf");
        sheets[i].objects = {job, tiff, pdf, eps};
    }
    return sheets;
}

void layout_write(benchmark::State &state)
{
    qf_test::layout_document d(long_layout());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.xml"));
    double total_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LayoutXmlWriter w(d.doc);
        const bool ok = w.openFile(path) && w.writeLayout(nullptr, false) && w.closeFile();
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the layout file could not be written");
            break;
        }
    }
    state.counters["layout_write_ms"] = state.iterations() ? total_ms / (double)state.iterations() : 0;
    state.counters["bytes"] = (double)QFileInfo(path).size();
}
BENCHMARK(layout_write)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The composer printing a layout of four sheets of the bundled photo (A4, image-file printer)
// into a file, from Print to the print path's final report (composer_ms), against the print
// job engine printing the same layout file without a window (engine_ms: the job's output set
// up and the layout printed, as the window's print does it). print_overhead is their ratio.
void print_overhead(benchmark::State &state)
{
    if (!start_data_layer(build_path("/runtime/share"))) {
        state.SkipWithError("no system layer");
        return;
    }
    offscreen_composer_app("qf-bench-composer_print");
    QTemporaryDir dir;
    photo_job job(dir, QStringLiteral("composer.tif"));
    const std::string engine_out = dir.filePath(QStringLiteral("engine.tif")).toStdString();
    const std::string layout_copy = dir.filePath(QStringLiteral("layout.xml")).toStdString();
    std::snprintf(qffilter_layout_xml_path, sizeof qffilter_layout_xml_path, "%s",
                  dir.filePath(QStringLiteral("qf_bench.tmp.xml")).toLocal8Bit().constData());
    qffilter_args &args = job.args;

    myCanvas scene;
    Main *m = new Main(&scene, &args);
    document &doc = m->composed();
    if (m->initPrintjobClass(false, true) != QF_OK || m->initMainClass() != QF_OK ||
        !run_until([&] { return !doc.pages.isEmpty() && m->form().actionPrint->isEnabled(); }, 300)) {
        state.SkipWithError("the composer did not open the photo");
        delete m;
        return;
    }
    // The readers' first refinement ends before anything is timed.
    run_until([] { return false; }, 2);

    // Four sheets, each with the photo's page on the whole sheet.
    const page *first = doc.pages.first();
    std::vector<qf_test::sheet_spec> sheets(4);
    for (qf_test::sheet_spec &s : sheets) {
        s.width = first->width, s.height = first->height;
        s.objects = {qf_test::whole(image_kind_job, first->width, first->height, 0, 0, first->width, first->height)};
    }
    qf_test::layout_document four(sheets);
    const QList<page *> own = doc.pages;
    doc.pages = four.doc.pages;

    // One print from the window: its milliseconds, or -1 when it failed.
    auto composer_print = [&]() -> double {
        const auto start = std::chrono::steady_clock::now();
        m->on_but_print_clicked(14);
        printmonitor *monitor = m->printMonitor_();
        if (!monitor || !run_until([&] { return monitor->done_percent() == 100 || monitor->error_code() != 0; }, 300))
            return -1;
        const double ms = ms_since(start);
        const bool ok = monitor->error_code() == 0;
        m->slot_printdialog_finished(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ok ? ms : -1;
    };
    // The same layout file for the engine, written as the window's print writes it (the print
    // path removes the file it has printed: each print gets a fresh copy).
    const QString master = dir.filePath(QStringLiteral("layout-master.xml"));
    LayoutXmlWriter writer(doc);
    bool ok = writer.openFile(master) && writer.writeLayout(nullptr, false) && writer.closeFile();
    // A warm-up print from the window.
    ok = ok && composer_print() >= 0;
    qffilter_args engine_args = args;
    engine_args.output_file = engine_out.c_str();
    printjob engine;
    ok = ok && engine.init_from_job(&engine_args) == QF_OK;
    double composer_ms = 0, engine_ms = 0;
    for (auto _ : state) {
        if (!ok)
            break;
        const double c = composer_print();
        QFile::remove(QString::fromStdString(layout_copy));
        if (!QFile::copy(master, QString::fromStdString(layout_copy))) {
            ok = false;
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        int jobid = -1;
        int r = engine.print_setup_job(&engine_args, &jobid);
        if (r == QF_OK)
            r = engine.print_layout(layout_copy.c_str(), nullptr, nullptr);
        const double e = ms_since(start);
        if (c < 0 || (r != QF_OK && r != QF_NO_MORE_PAGES)) {
            ok = false;
            break;
        }
        composer_ms += c;
        engine_ms += e;
    }
    doc.pages = own;
    delete m;
    if (!ok) {
        state.SkipWithError("a print failed");
        return;
    }
    const double n = (double)state.iterations();
    state.counters["composer_ms"] = composer_ms / n;
    state.counters["engine_ms"] = engine_ms / n;
    state.counters["print_overhead"] = engine_ms > 0 ? composer_ms / engine_ms : 0;
}
BENCHMARK(print_overhead)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
