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
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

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

// Starts the program of words[0] with the arguments after it and QF_BENCH_T0 set to the
// monotonic clock's nanoseconds at the start, and reads the milliseconds it reports on its
// standard output: those, or -1 when it could not be started or reported nothing.
inline double reported_start_ms(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    setenv("QF_BENCH_T0", std::to_string((long long)now.tv_sec * 1000000000LL + now.tv_nsec).c_str(), 1);
    pid_t pid;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out.empty() ? -1 : std::atof(out.c_str());
}

#endif
