// The composer's soft proof and screen transform on the bundled photo opened as a job,
// offscreen: a colour-mode change with the soft proof on until the shown page is painted with
// the new tables, and the cost per pixel of painting through the screen transform, with the
// transformed patches taken from the cache and made anew.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_composer.h"
#include "bench_layer.h"
#include "bench_photo_job.h"
#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/myCanvas.h"
#include "job/qffilter_args.h"
#include "mainwindow/Main.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"

namespace {

// The composer with the bundled photo as its job, kept for the program.
struct photo_window {
    QTemporaryDir dir;
    myCanvas *scene = nullptr;
    Main *main = nullptr;
    // Main receives the address of this job's args, so the job has to stay alive as long as the
    // window does.
    std::unique_ptr<photo_job> job;
    bool ok = false;

    photo_window()
    {
        if (!start_data_layer(build_path("/runtime/share")))
            return;
        offscreen_composer_app("qf-bench-composer_softproof");
        job = std::make_unique<photo_job>(dir, QStringLiteral("out.tif"));
        scene = new myCanvas();
        main = new Main(scene, &job->args);
        main->mainWindow().resize(1200, 900);
        document &doc = main->composed();
        // The chain stops at the first step that fails: the wait for a page and an enabled Print
        // action starts only after both init calls returned QF_OK, and a wait that runs out leaves
        // ok false.
        ok = main->initPrintjobClass(false, true) == QF_OK && main->initMainClass() == QF_OK &&
             run_until([&] { return !doc.pages.isEmpty() && main->form().actionPrint->isEnabled(); }, 300, 50);
        // The condition is never true, so the event loop runs for the whole limit and work still
        // pending from the opening can settle before a benchmark starts its clock.
        if (ok)
            run_until([] { return false; }, 2, 50);
    }
};

photo_window &window()
{
    // Built on the first call and never deleted. Both benchmarks share this one window, so
    // settings changed by one are still there for the other, and an opening that failed is not
    // tried again.
    static photo_window *w = new photo_window();
    return *w;
}

// Two colour modes of the printer that are not grey, or -1.
std::pair<int, int> colour_modes(prefs_class *p)
{
    // Holds the first usable id until a second turns up. With one grey mode followed by ids 5 and
    // 7 the result is {5, 7}; with a single usable mode, or a null p, the loop ends and the pair
    // is {-1, -1}.
    int first = -1;
    for (int n = 0; p && n < p->get_item_count(QFI_COLORMODE); n++) {
        const int id = p->get_itemval_id(QFI_COLORMODE, n);
        if (Main::isGreyColourMode(id))
            continue;
        if (first < 0)
            first = id;
        else
            return {first, id};
    }
    return {-1, -1};
}

void softproof_change(benchmark::State &state)
{
    photo_window &w = window();
    if (!w.ok) {
        state.SkipWithError("the composer did not open the photo");
        return;
    }
    Main &m = *w.main;
    document &doc = m.composed();
    prefs_class *p = g_composer_prefs;
    const auto modes = colour_modes(p);
    // Testing one half is enough, as the two are set to -1 together.
    if (modes.first < 0) {
        state.SkipWithError("the printer has no two colour modes");
        return;
    }
    m.form().but_preview->setChecked(true);
    m.on_button_preview_clicked();
    // Needs both an idle state and a finished id that has caught up with the requested one, so the
    // first proof does not run on into the timed loop.
    if (!run_until([&] { return m.softproofState() == 0 && doc.softproofDoneId >= doc.softproofRequestId; }, 120, 50)) {
        state.SkipWithError("the first soft proof did not end");
        return;
    }
    double total = 0;
    int flip = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // flip 0 takes modes.second, flip 1 modes.first, flip 2 modes.second again, so two
        // iterations in a row never set the same mode.
        p->set_item_id(QFI_COLORMODE, (flip++ & 1) ? modes.first : modes.second);
        m.printSettingsChanged(QFI_COLORMODE);
        // Read once, after the change was announced. A finished id at or above it ends the wait,
        // even if further requests raise softproofRequestId meanwhile.
        const int32_t wanted = doc.softproofRequestId;
        if (!run_until([&] { return m.softproofState() == 0 && doc.softproofDoneId >= wanted; }, 120, 50)) {
            state.SkipWithError("a rebuild did not end");
            break;
        }
        // repaint() paints at once, where update() would only queue it, so the painting falls
        // inside the measured time.
        m.pageEditor()->viewport()->repaint();
        total += ms_since(start);
    }
    m.form().but_preview->setChecked(false);
    m.on_button_preview_clicked();
    state.counters["softproof_change_ms"] = state.iterations() ? total / (double)state.iterations() : 0;
}
BENCHMARK(softproof_change)->Iterations(5)->Unit(benchmark::kMillisecond);

void screen_transform(benchmark::State &state, bool cached)
{
    photo_window &w = window();
    if (!w.ok || w.main->canvasItems().isEmpty()) {
        state.SkipWithError("the composer did not open the photo");
        return;
    }
    Main &m = *w.main;
    m.setScreenProfiles({QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc"), QString(), QString()},
                        0, QString());
    m.on_ICCradio_selected(0);
    // Without a transform the loop would time plain drawing.
    if (!m.screenTransform()) {
        state.SkipWithError("no screen profile (libgs-common)");
        return;
    }
    ImageItem *item = m.canvasItems().first();
    const QRectF area = item->sceneBoundingRect();
    // One pixel for each scene unit, with fractions cut off: an area of 826.8 by 1169.3 gives an
    // image of 826 by 1169.
    QImage out(static_cast<int>(area.width()), static_cast<int>(area.height()), QImage::Format_ARGB32);
    double total_ns = 0;
    for (auto _ : state) {
        // Empties the pixmap cache of the whole application, before the clock starts so that the
        // clearing is not counted.
        if (!cached)
            QPixmapCache::clear();
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&out);
        m.pageScene()->render(&painter, QRectF(0, 0, out.width(), out.height()), area);
        painter.end();
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    // Pixels over all iterations: 800 by 1000 painted 10 times is 8,000,000, so 40 ms in total
    // gives 5 ns per pixel. An empty image reports 0 instead of dividing by zero.
    const double pixels = (double)out.width() * out.height() * (double)state.iterations();
    state.counters["screen_transform_ns_px"] = pixels > 0 ? total_ns / pixels : 0;
    // The shared window should not keep choice 0 for whatever runs next.
    m.on_ICCradio_selected(3);
}
BENCHMARK_CAPTURE(screen_transform, uncached, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screen_transform, cached, true)->Unit(benchmark::kMillisecond);

} // namespace
