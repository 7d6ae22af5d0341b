// Tests of the stopwatch: the arithmetic of phases across second boundaries, totals that add
// up, the processor-time source and the exact log line.
#include <ctime>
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
