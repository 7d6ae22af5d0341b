// The composer's start and its undo: window_up_ms, from the start of quillforge-composer
// --jobid=-1 to the first expose of its bare window (offscreen), and undo_push_ms, one undo
// snapshot of 1000 sheets with 4 objects each.
#include <benchmark/benchmark.h>

#include "bench_composer.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/Main.h"

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

QApplication &app() { return offscreen_composer_app("qf-bench-composer_start"); }

// Starts the window-up program once: the milliseconds it reports, or -1.
double window_up_once(const std::string &home)
{
    (void)home;
    return reported_start_ms({QF_BENCH_WINDOW_UP, "--jobid=-1"});
}

void window_up(benchmark::State &state)
{
    char dir[] = "/tmp/qf-bench-composerXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string home = dir;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLFORGE_SYSTEM_CONFIG", QF_BENCH_BUILD_DIR "/data/system.cfg", 1);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double ms = window_up_once(home);
        if (ms < 0) {
            state.SkipWithError("the composer did not show its window");
            break;
        }
        total += ms;
        runs++;
    }
    if (runs)
        state.counters["window_up_ms"] = total / runs;
    std::string clean = "rm -rf '" + home + "'";
    if (std::system(clean.c_str()) != 0)
        state.counters["cleanup_failed"] = 1;
}
BENCHMARK(window_up)->Iterations(5)->Unit(benchmark::kMillisecond);

void undo_push(benchmark::State &state)
{
    app();
    myCanvas scene;
    Main m(&scene, nullptr);
    document &doc = m.composed();
    for (int s = 0; s < 1000; s++) {
        auto *sheet = new page();
        sheet->width = 850;
        sheet->height = 1100;
        sheet->doc = &doc;
        for (int e = 0; e < 4; e++) {
            auto *element = new page_element();
            element->pg = sheet;
            element->width = 100 + e;
            sheet->elements.append(element);
        }
        doc.pages.append(sheet);
    }
    // A full stack, so that every push also frees the oldest snapshot.
    for (int n = 0; n < 25; n++)
        m.pushUndoCurrent(doc);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        m.pushUndoCurrent(doc);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        runs++;
    }
    state.counters["undo_push_ms"] = runs ? total / runs : 0;
}
BENCHMARK(undo_push)->Unit(benchmark::kMillisecond);

} // namespace
