// Reading helpers over the settings-file cursor shared by the description scanners: numbered
// section names, optional items that are read without a log line, number lists, logged texts.
#ifndef QF_DRIVERDATA_QFFILE_READING_H
#define QF_DRIVERDATA_QFFILE_READING_H

#include <cstdint>

class ini_class;

namespace qffile_reading {

// 0 when name is prefix (compared ignoring case over the prefix's length) followed by a
// decimal number and nothing else, with the number in *number; 1 otherwise (also for a
// number that does not fit 32 bits).
int section_number(const char *name, const char *prefix, int32_t *number);

// The first value of an optional item of the current section, or nullptr; nothing is logged.
const char *opt_text(ini_class *cursor, const char *item);

// The first value of an optional item as a number: 0 with *number set, 1 when the item is
// missing (*number unchanged); nothing is logged.
int opt_number(ini_class *cursor, const char *item, int32_t *number);

// Reads up to max values of an item as numbers into values, in order: the number of values
// read, or -1 when the item is missing; nothing is logged.
int opt_numbers(ini_class *cursor, const char *item, int32_t *values, int max);

// Largest size, margin, offset or mask (thousandths of an inch: 10000 inches) and largest
// scale (hundredths of a percent: 1000 %) that driver data may give; sums and differences of
// such values never overflow.
const int32_t max_length = 10000000;
const int32_t max_scale = 100000;

// value limited to lo..hi; a value outside is logged with the item's name and clamped.
int32_t clamp_value(int32_t value, int32_t lo, int32_t hi, const char *item);

// opt_numbers for lengths: every value read is limited to -max_length..max_length.
int opt_lengths(ini_class *cursor, const char *item, int32_t *values, int max);

// The last value of the current item, or nullptr when it has none.
const char *last_param(ini_class *cursor);

// Logs that a list of the description is full (a format naming the list and its
// capacity); the entries past it are ignored, never a failure of the scan.
void list_full(const char *message, int capacity);

// Writes "<message><text>" as one error entry, the text taken as it is (never as a format).
void error_with_text(const char *message, const char *text);

// Writes "<message><text>" as one fatal error entry, only when the fatal switch allows it.
void fatal_with_text(const char *message, const char *text);

// Writes "<message><text>" as one plain log line.
void log_with_text(const char *message, const char *text);

} // namespace qffile_reading

#endif
