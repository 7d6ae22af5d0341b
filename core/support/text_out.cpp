// text_out: bounded appending of formatted text for the readable summaries of records.
// The buffer stays terminated; a cut is remembered instead of overrunning.
#include "support/text_out.h"

#include <cstdarg>
#include <cstdio>

void text_out::add(const char *format, ...)
{
    if (used + 1 >= size) {
        cut = 1;
        return;
    }
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf + used, size - used, format, ap);
    va_end(ap);
    if (n < 0 || (size_t)n >= size - used) {
        cut = 1;
        used = size - 1;
    } else {
        used += (size_t)n;
    }
}
