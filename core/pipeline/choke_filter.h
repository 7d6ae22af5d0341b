// The choke filter of DTF printing: the white underbase of a page shrunk or spread by an
// elliptic radius, line by line, with the lines it needs above and below held in a ring.
#ifndef QF_PIPELINE_CHOKE_FILTER_H
#define QF_PIPELINE_CHOKE_FILTER_H

#include <cstdint>

#include "pipeline/job_records.h"

class choke_filter {
public:
    // Points on the ellipse that decide a pixel.
    static const int samples = 32;

    choke_filter();
    ~choke_filter() { release(); }
    choke_filter(const choke_filter &) = delete;
    choke_filter &operator=(const choke_filter &) = delete;

    // Sets up for lines of width pixels with channels interleaved values: choke below 1
    // shrinks, above 0 spreads the channels marked in dtf by the radii rx and ry (pixels);
    // black holds each channel's value for black (a spread stops there). 0 or -4.
    int init(int width, int channels, int choke, int rx, int ry, const uint8_t *dtf,
             const uint16_t *black);
    // Takes one line of the page: its pixels from start to start + count (line holds pixel
    // x at line[x * channels]); nullptr is an empty line. Returns the released line (pixel 0
    // of the width first), or nullptr while the filter still gathers the lines below its
    // centre; *white tells whether every value of the released line is 0.
    const uint16_t *push(const uint16_t *line, int start, int count, int *white);
    // At the page end: the next held line, released by an empty line below it; nullptr when
    // every line taken has been released.
    const uint16_t *flush(int *white);
    // Lines taken and not released yet.
    int held() const { return held_; }
    bool active() const { return ring_ != nullptr; }
    // Frees the buffers; the filter is inactive until the next init.
    void release();

private:
    const uint16_t *take(const uint16_t *line, int start, int count, bool page_line, int *white);

    int width_, channels_, choke_, rx_, ry_, rows_, stride_;
    int filled_;   // lines taken, counted up to ry + 1
    int held_;
    int newest_;   // ring row of the newest line
    uint8_t dtf_[QF_MAX_INK_CHANNELS];
    uint16_t black_[QF_MAX_INK_CHANNELS];
    int row_offset_[samples];
    int column_offset_[samples];
    uint16_t *ring_;
    uint16_t *target_;
};

#endif
