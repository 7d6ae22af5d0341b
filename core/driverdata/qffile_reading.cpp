// Reading helpers over the settings-file cursor shared by the description scanners: numbered
// section names, optional items that are read without a log line, number lists, logged texts.
#include "driverdata/qffile_reading.h"

#include <cstring>

#include "settings/ini_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace qffile_reading {

// With the prefix "Profile", "Profile12" gives 12 and "profile007" gives 7, while "Profile" and
// "Profile1a" are refused.
int section_number(const char *name, const char *prefix, int32_t *number)
{
    if (!name || !prefix)
        return 1;
    int len = (int)std::strlen(prefix);
    // A name no longer than the prefix has no digits left, so it is refused before the comparison.
    if ((int)std::strlen(name) <= len || support::strnicmp(name, prefix, len) != 0)
        return 1;
    int64_t value = 0;
    for (const char *p = name + len; *p; p++) {
        if (*p < '0' || *p > '9')
            return 1;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the digit
        // string is.
        if (value > INT32_MAX)
            return 1;
    }
    if (number)
        *number = (int32_t)value;
    return 0;
}

const char *opt_text(ini_class *cursor, const char *item)
{
    if (cursor->select_item(item) != 0)
        return nullptr;
    return cursor->first_param();
}

int opt_number(ini_class *cursor, const char *item, int32_t *number)
{
    if (cursor->select_item(item) != 0)
        return 1;
    // Read into a local first, so the caller's default survives an item whose value cannot be read
    // as a number.
    int32_t value;
    if (cursor->first_number(&value) != 0)
        return 1;
    *number = value;
    return 0;
}

int opt_numbers(ini_class *cursor, const char *item, int32_t *values, int max)
{
    if (cursor->select_item(item) != 0)
        return -1;
    int count = 0;
    int32_t value;
    // An item that exists but has no readable first number counts as 0 values, distinct from the
    // -1 of a missing item.
    if (max <= 0 || cursor->first_number(&value) != 0)
        return 0;
    values[count++] = value;
    // Ends at the first value that next_number does not deliver; elements of values past the count
    // stay unwritten.
    while (count < max && cursor->next_number(&value) == 0)
        values[count++] = value;
    return count;
}

int32_t clamp_value(int32_t value, int32_t lo, int32_t hi, const char *item)
{
    if (value >= lo && value <= hi)
        return value;
    int32_t clamped = value < lo ? lo : hi;
    g_os->printlog_nolf("qffile_class: value %d out of range, clamped to %d: ", value, clamped);
    g_os->printlog_text(item);
    return clamped;
}

int opt_lengths(ini_class *cursor, const char *item, int32_t *values, int max)
{
    int n = opt_numbers(cursor, item, values, max);
    // For a missing item n is -1, so the loop is skipped and the -1 is passed on. A value of
    // 12000000 is logged and becomes 10000000.
    for (int i = 0; i < n; i++)
        values[i] = clamp_value(values[i], -max_length, max_length, item);
    return n;
}

// Walks through all values of the item, so a caller that also wants the earlier ones must start
// again with first_param.
const char *last_param(ini_class *cursor)
{
    const char *last = cursor->first_param();
    for (const char *p = last; p; p = cursor->next_param())
        last = p;
    return last;
}

void list_full(const char *message, int capacity)
{
    g_os->printlog(message, capacity);
}

// Joins a fixed message and an outside text into one line, cut to the log buffer.
static void join(char *buf, const char *message, const char *text)
{
    support::safe_strncpy(buf, message, os_class::log_buffer_size - 2);
    // A null text adds nothing, which leaves the message alone on the line.
    support::safe_strncat(buf, text ? text : "", os_class::log_buffer_size - 2);
}

void error_with_text(const char *message, const char *text)
{
    char buf[os_class::log_buffer_size];
    join(buf, message, text);
    g_os->printerror_text(buf);
}

void fatal_with_text(const char *message, const char *text)
{
    char buf[os_class::log_buffer_size];
    join(buf, message, text);
    g_os->printfatal_text(buf);
}

void log_with_text(const char *message, const char *text)
{
    char buf[os_class::log_buffer_size];
    join(buf, message, text);
    g_os->printlog_text(buf);
}

} // namespace qffile_reading
