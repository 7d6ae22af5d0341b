// stopwatch_class: totals of the phases of a job in the processor time of the thread that runs
// them (or in wall time), taken from the system layer and printed into the log in one line.
#include "support/stopwatch_class.h"

#include "system/os_class.h"

stopwatch_class::stopwatch_class()
    : start_s_(0), start_ms_(0), stop_s_(0), stop_ms_(0), total_ms_(0), clock_(thread_time)
{
}

namespace {

// The current time of a stopwatch's clock.
void read_time(stopwatch_class::clock_kind clock, int *s, int *ms)
{
    if (clock == stopwatch_class::wall_time)
        g_os->get_monotonic_time(s, ms);
    else
        g_os->get_thread_cpu_time(s, ms);
}

} // namespace

void stopwatch_class::reset()
{
    total_ms_ = 0;
}

void stopwatch_class::start()
{
    int s = 0, ms = 0;
    read_time(clock_, &s, &ms);
    start_at(s, ms);
}

int64_t stopwatch_class::stop()
{
    int s = 0, ms = 0;
    read_time(clock_, &s, &ms);
    return stop_at(s, ms);
}

void stopwatch_class::start_at(int64_t seconds, int64_t milliseconds)
{
    start_s_ = seconds;
    start_ms_ = milliseconds;
}

int64_t stopwatch_class::stop_at(int64_t seconds, int64_t milliseconds)
{
    stop_s_ = seconds;
    stop_ms_ = milliseconds;
    int64_t diff = (stop_s_ - start_s_) * 1000 + stop_ms_ - start_ms_;
    total_ms_ += diff;
    return diff;
}

void stopwatch_class::print(const char *name) const
{
    // The name is the caller's text: written as it stands, never used as a format.
    g_os->printlog_nolf("Time for <");
    g_os->writelogfile(name ? name : "");
    g_os->printlog("> = %d", (int)total_ms_);
}
