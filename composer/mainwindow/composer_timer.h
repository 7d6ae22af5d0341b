// The composer's timers and its clock: every delayed call and every "how long since" of the
// window code goes through one replaceable pair of routines, so that tests move time on
// themselves and never wait for a clock.
#ifndef QF_COMPOSER_MAINWINDOW_COMPOSER_TIMER_H
#define QF_COMPOSER_MAINWINDOW_COMPOSER_TIMER_H

#include <QObject>
#include <cstdint>
#include <functional>

// A monotonic time in milliseconds (through the installed clock).
int64_t composer_now_ms();
// Runs fire once, ms milliseconds from now, in context's thread; nothing when context is gone
// by then (through the installed timer).
void composer_start_timer(int ms, QObject *context, std::function<void()> fire);

// The routines of the timer seam.
struct composer_timer_routines {
    int64_t (*now_ms)();
    void (*start)(int ms, QObject *context, std::function<void()> fire);
};
// Installs the routines (either may be null: the real clock or the Qt timer again).
void set_composer_timer(const composer_timer_routines &routines);

#endif
