// text_out: appends formatted text to a caller's buffer, always terminated, and remembers
// whether anything was cut; used by the readable summaries of records.
#ifndef QF_SUPPORT_TEXT_OUT_H
#define QF_SUPPORT_TEXT_OUT_H

#include <cstddef>

struct text_out {
    char *buf;
    size_t size;
    size_t used;
    int cut;

    // Appends the formatted text; what does not fit is cut and cut becomes 1.
    void add(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

#endif
