// Tests of the stopwatch: the arithmetic of phases across second boundaries, totals that add
// up, the processor-time source and the exact log line.
#include <chrono>
#include <ctime>
#include <thread>
#include <string>

#include "common/test_env.h"
#include "support/stopwatch_class.h"

using qf_test::env_test;

// Each row is one phase: start and stop time (seconds, milliseconds) and its length.
struct phase_case {
    int64_t start_s, start_ms, stop_s, stop_ms, length;
};

TEST_F(env_test, StopwatchAddsPhases)
{
    const phase_case phases[] = {
        {2, 900, 3, 100, 200},   // across a second boundary
        {10, 0, 10, 0, 0},       // empty phase
        {0, 999, 5, 1, 4002},
    };
    stopwatch_class sw;
    int64_t total = 0;
    for (const phase_case &p : phases) {
        sw.start_at(p.start_s, p.start_ms);
        EXPECT_EQ(sw.stop_at(p.stop_s, p.stop_ms), p.length);
        total += p.length;
        EXPECT_EQ(sw.get_total(), total);
    }
    sw.reset();
    EXPECT_EQ(sw.get_total(), 0);
}

// Work of a known processor time (100 ms by the C library's clock) shows in the phase: at
// least that long, less the millisecond each reading may lose.
TEST_F(env_test, StopwatchMeasuresProcessorTime)
{
    stopwatch_class sw;
    sw.start();
    std::clock_t begin = std::clock();
    volatile unsigned long spin = 0;
    while (std::clock() - begin < CLOCKS_PER_SEC / 10)
        spin = spin + 1;
    int64_t d = sw.stop();
    EXPECT_GE(d, 98);
    EXPECT_EQ(sw.get_total(), d);
}

// Work of another thread meanwhile (150 ms of its own processor time) is not the phase's: a
// stage's time is that of the thread it runs on, not the process's.
TEST_F(env_test, StopwatchCountsItsOwnThreadOnly)
{
    stopwatch_class sw;
    sw.start();
    std::thread other([] {
        timespec begin = {}, now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
        volatile unsigned long spin = 0;
        do {
            spin = spin + 1;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        } while ((now.tv_sec - begin.tv_sec) * 1000 + (now.tv_nsec - begin.tv_nsec) / 1000000 < 150);
    });
    other.join();
    EXPECT_LT(sw.stop(), 50);
}

// A wall-time stopwatch counts the time that passes, also while its thread waits.
TEST_F(env_test, StopwatchOfWallTime)
{
    stopwatch_class sw;
    sw.set_clock(stopwatch_class::wall_time);
    sw.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(sw.stop(), 59);
    stopwatch_class other;
    other.start_at(0, 0);
    other.stop_at(0, 25);
    sw.add(other);
    EXPECT_GE(sw.get_total(), 84);
}

TEST_F(env_test, StopwatchPrintsOneLine)
{
    stopwatch_class sw;
    sw.start_at(1, 0);
    sw.stop_at(2, 500);
    sw.print("page");
    // A name holding a conversion is written as it stands.
    sw.reset();
    sw.print("50%d <x>");
    EXPECT_EQ(env_->log(), "Time for <page> = 1500\nTime for <50%d <x>> = 0\n");
}
