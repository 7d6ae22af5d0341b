// The composer's timers and clock, through one replaceable pair of routines.
#include "mainwindow/composer_timer.h"

#include <QTimer>
#include <chrono>

namespace {

// Clock reads and one-shot timers are called through a static pair of pointers that begins with
// the steady clock and QTimer. Each pointer is replaced on its own, and a null one falls back to
// its default, so neither is null when called.
int64_t steady_now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void qt_single_shot(int ms, QObject *context, std::function<void()> fire)
{
    QTimer::singleShot(ms, context, std::move(fire));
}

composer_timer_routines routines = {steady_now_ms, qt_single_shot};

} // namespace

int64_t composer_now_ms()
{
    return routines.now_ms();
}

void composer_start_timer(int ms, QObject *context, std::function<void()> fire)
{
    routines.start(ms, context, std::move(fire));
}

void set_composer_timer(const composer_timer_routines &r)
{
    routines.now_ms = r.now_ms ? r.now_ms : steady_now_ms;
    routines.start = r.start ? r.start : qt_single_shot;
}
