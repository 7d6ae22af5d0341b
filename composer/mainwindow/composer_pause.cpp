// The composer's waits, through one replaceable routine.
#include "mainwindow/composer_pause.h"

#include <chrono>
#include <thread>

namespace {

// Each pause is a call through one static function pointer, which is never null because installing
// null puts sleep_ms back.
void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void (*pause_routine)(int) = sleep_ms;

} // namespace

void composer_pause_ms(int ms)
{
    pause_routine(ms);
}

void set_composer_pause(void (*routine)(int ms))
{
    pause_routine = routine ? routine : sleep_ms;
}
