// Checks that every raster reader applies to the sizes and counts of an image header before it
// allocates anything: sizes in 64-bit arithmetic, line lengths and bounded decimal numbers.
#ifndef QF_JOB_RASTER_LIMITS_H
#define QF_JOB_RASTER_LIMITS_H

#include <cstdint>

namespace raster_limits {

// Widest image a reader accepts, in pixels.
const int64_t max_width = 1 << 20;
// Tallest image a reader accepts, in lines: the readers count lines in signed 32 bits.
const int64_t max_height = 0x7FFFFFFF;
// Longest line (file or delivered) a reader buffers, in bytes.
const int64_t max_line_bytes = max_width * 8 + 64;

// 1 when width lies in 1..max_width and height in 1..max_height, else 0.
int size_ok(int64_t width, int64_t height);
// Bytes of a line of width pixels of bits each: (width x bits + 7) / 8, in 64 bits.
int64_t line_bytes(int64_t width, int64_t bits);
// The line buffer size that holds both the delivered line and the line the file declares,
// rounded up to a multiple of 4.
int64_t buffer_bytes(int64_t delivered, int64_t declared);

// Reads an unsigned decimal number from text (leading blanks skipped); *end (may be null)
// gets the first character after the digits. 0 with the value, 1 when there is no digit,
// -999 when the digit run exceeds limit.
int parse_decimal(const char *text, int64_t limit, int64_t *value, const char **end);

} // namespace raster_limits

#endif
