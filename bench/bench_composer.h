// The composer's window in a benchmark program: the offscreen application with the forms'
// resources, and the event loop run until a condition holds.
#ifndef QF_BENCH_BENCH_COMPOSER_H
#define QF_BENCH_BENCH_COMPOSER_H

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "forms/forms_resources.h"

// The program's offscreen application named name, with the forms' resources: made at the first
// call and kept for the program.
inline QApplication &offscreen_composer_app(const char *name)
{
    static char program[64];
    static int argc = 1;
    static char *argv[] = {program, nullptr};
    static QApplication *app = nullptr;
    if (!app) {
        std::snprintf(program, sizeof program, "%s", name);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = new QApplication(argc, argv);
        qf_forms_init_resources();
    }
    return *app;
}

// Milliseconds since start.
inline double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the event loop until done() holds or seconds pass, waiting for events at most slice_ms
// at a time (0: until one comes); false on the timeout.
template <class F> bool run_until(F done, int seconds, int slice_ms = 0)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (ms_since(start) > seconds * 1000.0)
            return false;
        if (slice_ms > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, slice_ms);
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

#endif
