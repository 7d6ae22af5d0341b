// stopwatch_class: adds up the processor time of measured phases of a job (pages, rendering,
// colour tables) and prints the total into the log.
#ifndef QF_SUPPORT_STOPWATCH_CLASS_H
#define QF_SUPPORT_STOPWATCH_CLASS_H

#include <cstdint>

class stopwatch_class {
public:
    // A stopwatch with every time and the total at 0.
    stopwatch_class();

    // Sets the total back to 0.
    void reset();
    // Records the current processor time of the process as the start of a phase.
    void start();
    // Records the current processor time as the end of the phase, adds the phase to the total
    // and returns its length in milliseconds.
    int64_t stop();
    // start and stop with a processor time given by the caller (seconds and milliseconds).
    void start_at(int64_t seconds, int64_t milliseconds);
    int64_t stop_at(int64_t seconds, int64_t milliseconds);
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
};

#endif
