// The stochastic screens and matrices of a job, kept from one page to the next: a page whose
// inputs equal an earlier page's reuses that build instead of drawing new random numbers.
#ifndef QF_PIPELINE_HALFTONE_STORE_H
#define QF_PIPELINE_HALFTONE_STORE_H

#include <cstdint>

#include "pipeline/halftone.h"

class halftone_store {
public:
    // Builds kept at most; the oldest gives way to a new one.
    static const int max_builds = 8;

    halftone_store();
    ~halftone_store();
    halftone_store(const halftone_store &) = delete;
    halftone_store &operator=(const halftone_store &) = delete;

    // Gives screen the stochastic screen (shape 7) of these inputs, kept or built now and
    // kept; 0, or the failure of the build or the copy (-4, -999).
    int stochastic_screen(int xres, int yres, int frequency, int max_in, int max_out,
                          halftone *screen);
    // The stochastic matrix of tile_w x tile_h thresholds of 0..maximum, kept or built now
    // and kept (valid until clear); 0, -4 or -999.
    int stochastic_matrix(int xres, int yres, int frequency, int maximum, int tile_w,
                          int tile_h, const uint16_t **matrix);
    // Frees every kept build (end of access).
    void clear();
    // Number of builds kept.
    int count() const { return count_; }

private:
    struct key {
        int kind;  // 0 screen, 1 matrix
        int xres, yres, frequency, max_in, max_out, tile_w, tile_h;
        bool operator==(const key &o) const;
    };
    struct entry {
        key k;
        halftone *build;
    };
    const halftone *find(const key &k) const;
    int keep(const key &k, halftone *build);

    entry entries_[max_builds];
    int count_;
};

#endif
