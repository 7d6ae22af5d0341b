// pbm_class: reads binary PNM images (PBM, PGM, PPM) and PAM images line by line, with the
// comments that report a page's copies and pixel counts.
#ifndef QF_JOB_PBM_CLASS_H
#define QF_JOB_PBM_CLASS_H

#include "job/internal_pixmap_class.h"

class pbm_class : public internal_pixmap_class {
public:
    pbm_class();
    ~pbm_class() override {}
    int open(internal_pixmap *input) override;
    void close() override;
    pixmap_header *get_info() override { return &header_; }
    int get_scanline(int unused, unsigned char *dst) override;
    int get_palette(unsigned char **palette) override { return own_palette(palette); }

    // Tuple kinds of a PAM header.
    enum { tuple_none = 0, tuple_grey = 1, tuple_rgb = 2, tuple_cmyk = 3 };

private:
    int read_header();
    void read_comment(const char *line);
    int read_pam_line(const char *line, int *seen);
    int read_pnm_numbers(const char *line);

    char magic_[2];
    int64_t width_, height_, depth_, maxval_;
    int tuple_kind_;
    int file_bits_;
    int file_line_;
    unsigned char *line_buffer_;
};

#endif
