// Tests of the time services of the system layer: date texts and their reader, the local
// time, processor time and sleeping.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/test_env.h"

namespace {

using os_dates = qf_test::env_test;

} // namespace

TEST_F(os_dates, FormatDateFields)
{
    struct {
        int year, month, day, hour, minute;
        const char *text;
    } cases[] = {
        {2026, 3, 7, 9, 5, "07-Mar-2026 09:05"},  {2026, 12, 1, 0, 7, "01-Dec-2026 00:07"},
        {1999, 1, 31, 23, 59, "31-Jan-1999 23:59"}, {2026, 0, 1, 0, 0, "01-\?\?\?-2026 00:00"},
        {2026, 13, 1, 0, 0, "01-\?\?\?-2026 00:00"},
    };
    for (const auto &c : cases) {
        char buf[32];
        g_os->format_date_fields(c.year, c.month, c.day, c.hour, c.minute, buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST_F(os_dates, FormatDateUsesLocalTime)
{
    time_t t = 1700000000;
    struct tm tm;
    ASSERT_NE(localtime_r(&t, &tm), nullptr);
    char expect[64];
    strftime(expect, sizeof(expect), "%d-%b-%Y %H:%M", &tm); // the C locale's month names
    char buf[32];
    g_os->format_date((int64_t)t, buf);
    EXPECT_STREQ(buf, expect);

    // Now: the text of the time just before or just after the call.
    time_t before = time(nullptr);
    g_os->format_current_date(buf);
    time_t after = time(nullptr);
    char a[32], b[32];
    g_os->format_date((int64_t)before, a);
    g_os->format_date((int64_t)after, b);
    EXPECT_TRUE(std::strcmp(buf, a) == 0 || std::strcmp(buf, b) == 0) << buf;
}

TEST_F(os_dates, ParseDate)
{
    struct {
        const char *text;
        int value;
    } cases[] = {
        {"15-Mar-2026", 2026 * 10000 + 3 * 100 + 15},
        {"15-mar-2026", 2026 * 10000 + 15}, // month names are compared case-sensitively
        {"01-Dec-1999 10:00", 1999 * 10000 + 12 * 100 + 1},
        {"0-Mar-2026", 0},
        {"Mar-2026", 0},
        {"", 0},
        {"15-Mar-999999999", 0}, // out of range
    };
    for (const auto &c : cases)
        EXPECT_EQ(g_os->parse_date(c.text), c.value) << c.text;
    EXPECT_EQ(g_os->parse_date(nullptr), 0);
}

TEST_F(os_dates, LocalTimeMatchesTheClock)
{
    time_t before = time(nullptr);
    int day, month, year, hour, minute, second;
    g_os->get_local_time(&day, &month, &year, &hour, &minute, &second);
    time_t after = time(nullptr);
    struct tm lt;
    lt.tm_mday = day;
    lt.tm_mon = month - 1;
    lt.tm_year = year - 1900;
    lt.tm_hour = hour;
    lt.tm_min = minute;
    lt.tm_sec = second;
    lt.tm_isdst = -1;
    time_t t = mktime(&lt);
    EXPECT_GE(t, before - 3600); // a daylight-saving change may shift by an hour
    EXPECT_LE(t, after + 3600);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}

TEST_F(os_dates, CpuTimeGrowsAndSleepWaitsAtLeastAsLong)
{
    // Work of 50 ms processor time by the C library's clock shows at least that long, less
    // the millisecond each reading may lose.
    int s0, ms0, s1, ms1;
    g_os->get_cpu_time(&s0, &ms0);
    std::clock_t begin = std::clock();
    volatile double x = 0;
    while (std::clock() - begin < CLOCKS_PER_SEC / 20)
        x = x + 0.5;
    g_os->get_cpu_time(&s1, &ms1);
    EXPECT_GE(ms0, 0);
    EXPECT_LT(ms0, 1000);
    EXPECT_LT(ms1, 1000);
    EXPECT_GE(s1 * 1000 + ms1 - (s0 * 1000 + ms0), 48);

    auto start = std::chrono::steady_clock::now();
    g_os->sleep_ms(30);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_GE(ms, 29);
}
