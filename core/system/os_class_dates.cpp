// Time services of the system layer: sleeping, the local time, processor time and the date
// texts "07-Mar-2026 09:05" with their reader.
#include "system/os_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

// English month abbreviations of the date texts.
static const char *const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Size the date writers assume for the caller's buffer.
static const int date_buffer_size = 32;

void os_class::sleep_ms(int ms)
{
    // Zero and negative waits return at once, so the timespec built below never holds a negative
    // field.
    if (ms <= 0)
        return;
    struct timespec left;
    left.tv_sec = ms / 1000;
    // The remainder keeps tv_nsec below one second, as nanosleep requires: 1500 ms becomes 1 s and
    // 500000000 ns.
    left.tv_nsec = (long)(ms % 1000) * 1000000L;
    // nanosleep writes the unslept time back into left, so a wait cut short by a signal resumes
    // with the rest instead of starting over. Any other error ends the wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void os_class::get_local_time(int *day, int *month, int *year, int *hour, int *minute,
                              int *second)
{
    time_t now = time(nullptr);
    struct tm tm;
    std::memset(&tm, 0, sizeof(tm));
    localtime_r(&now, &tm);
    *day = tm.tm_mday;
    *month = tm.tm_mon + 1;
    *year = tm.tm_year + 1900;
    *hour = tm.tm_hour;
    *minute = tm.tm_min;
    *second = tm.tm_sec;
}

// A clock's time in seconds and milliseconds; 0 when it cannot be read.
static void read_clock(clockid_t clock, int *seconds, int *milliseconds)
{
    struct timespec ts;
    if (clock_gettime(clock, &ts) != 0) {
        ts.tv_sec = 0;
        ts.tv_nsec = 0;
    }
    *seconds = (int)ts.tv_sec;
    *milliseconds = (int)(ts.tv_nsec / 1000000L);
}

// Counts the processor time of all threads of the process together, while get_thread_cpu_time
// counts the calling thread alone.
void os_class::get_cpu_time(int *seconds, int *milliseconds)
{
    read_clock(CLOCK_PROCESS_CPUTIME_ID, seconds, milliseconds);
}

void os_class::get_thread_cpu_time(int *seconds, int *milliseconds)
{
    read_clock(CLOCK_THREAD_CPUTIME_ID, seconds, milliseconds);
}

// Setting the system clock does not move this one, so it suits measuring intervals; its value is
// no calendar date.
void os_class::get_monotonic_time(int *seconds, int *milliseconds)
{
    read_clock(CLOCK_MONOTONIC, seconds, milliseconds);
}

int64_t os_class::monotonic_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before multiplying so that the product is computed in 64 bits; 12 s and 345678901 ns
    // give 12345.
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void os_class::format_date_fields(int year, int month, int day, int hour, int minute, char *buf)
{
    const char *name = (month >= 1 && month <= 12) ? month_names[month - 1] : "???";
    std::snprintf(buf, date_buffer_size, "%02d-%3.3s-%d %02d:%02d", day, name, year, hour,
                  minute);
}

void os_class::format_date(int64_t time_value, char *buf)
{
    time_t t = (time_t)time_value;
    struct tm tm;
    // A time whose year does not fit struct tm yields an empty text.
    if (!localtime_r(&t, &tm)) {
        buf[0] = 0;
        return;
    }
    format_date_fields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, buf);
}

void os_class::format_current_date(char *buf)
{
    format_date((int64_t)time(nullptr), buf);
}

// Packs the date as year * 10000 + month * 100 + day, so "07-Mar-2026 09:05" gives 20260307 and
// results compare in date order for four-digit years. The time of day is ignored; 0 means no
// match.
int os_class::parse_date(const char *text)
{
    int day = 0, year = 0;
    char name[4] = {0, 0, 0, 0};
    if (!text || std::sscanf(text, "%d-%3s-%d", &day, name, &year) != 3 || day == 0)
        return 0;
    int month = 0;
    for (int i = 0; i < 12; i++) {
        if (std::strcmp(name, month_names[i]) == 0) {
            month = i + 1;
            break;
        }
    }
    // A result outside the 32-bit range counts as no match.
    long long value = (long long)year * 10000 + month * 100 + day;
    // Checked in 64 bits before narrowing: year 214748 still fits, 214749 gives at least
    // 2147490000 and is refused.
    if (value < -2147483647LL || value > 2147483647LL)
        return 0;
    return (int)value;
}
