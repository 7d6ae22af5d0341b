// Size checks and the bounded decimal reader shared by the raster readers.
#include "job/raster_limits.h"
#include "support/result_codes.h"

namespace raster_limits {

int size_ok(int64_t width, int64_t height)
{
    return width >= 1 && width <= max_width && height >= 1 && height <= max_height;
}

int64_t line_bytes(int64_t width, int64_t bits)
{
    // Adding 7 rounds a partial byte up: 10 pixels of 1 bit give 17 / 8 = 2 bytes.
    return (width * bits + 7) / 8;
}

int64_t buffer_bytes(int64_t delivered, int64_t declared)
{
    int64_t n = delivered > declared ? delivered : declared;
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, 8 stays 8.
    return (n + 3) & ~(int64_t)3;
}

int parse_decimal(const char *text, int64_t limit, int64_t *value, const char **end)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
    if (*p < '0' || *p > '9') {
        if (end)
            *end = p;
        return 1;
    }
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Checking after each digit stops a long run before v can overflow, provided limit * 10 +
        // 9 fits 64 bits; *value and *end stay unwritten.
        if (v > limit)
            return QF_FAILED;
    }
    *value = v;
    if (end)
        *end = p;
    return 0;
}

} // namespace raster_limits
