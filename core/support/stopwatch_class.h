// stopwatch_class: adds up the processor time of measured phases of a job (pages, rendering,
// colour tables) on the thread that runs them, or their wall time, and prints the total into
// the log.
#ifndef QF_SUPPORT_STOPWATCH_CLASS_H
#define QF_SUPPORT_STOPWATCH_CLASS_H

#include <cstdint>

class stopwatch_class {
public:
    // What a stopwatch measures: the processor time of the thread that starts and stops it
    // (other threads' work meanwhile does not count), or the time that passes.
    enum clock_kind { thread_time, wall_time };

    // A stopwatch with every time and the total at 0, measuring thread time.
    stopwatch_class();

    // Sets the total back to 0.
    void reset();
    // Measures with the clock given from the next start on.
    void set_clock(clock_kind clock) { clock_ = clock; }
    // Records the current time of the stopwatch's clock as the start of a phase (the same
    // thread stops it).
    void start();
    // Records the current time as the end of the phase, adds the phase to the total and
    // returns its length in milliseconds.
    int64_t stop();
    // start and stop with a processor time given by the caller (seconds and milliseconds).
    void start_at(int64_t seconds, int64_t milliseconds);
    int64_t stop_at(int64_t seconds, int64_t milliseconds);
    // Adds the total of another stopwatch (the same phase measured on another thread).
    void add(const stopwatch_class &other) { total_ms_ += other.total_ms_; }
    // The total in milliseconds.
    int64_t get_total() const { return total_ms_; }
    // Logs the line "Time for <name> = <total>".
    void print(const char *name) const;

private:
    int64_t start_s_;
    int64_t start_ms_;
    int64_t stop_s_;
    int64_t stop_ms_;
    int64_t total_ms_;
    clock_kind clock_;
};

#endif
