// A paper as the window code hands it to a relayout and keeps it in the source set: integer
// sizes and margins (hundredths of an inch, or 1/1000 inch in the source set's own copy).
#ifndef QF_EDITOR_PAPER_DIMENSIONS_H
#define QF_EDITOR_PAPER_DIMENSIONS_H

#include <cstdint>

struct paperDimensions {
    int64_t width = 0, height = 0;
    int64_t left = 0, top = 0, right = 0, bottom = 0;   // non-printable margins
    int64_t extra[4] = {0, 0, 0, 0};   // the job's other page values in the source set's copy
    bool borderless = false;
};

#endif
