// bmp_class: reads uncompressed Windows bitmaps of 1, 8, 24 and 32 bits a pixel line by line,
// with the colour table of 1- and 8-bit images as palette.
#ifndef QF_JOB_BMP_CLASS_H
#define QF_JOB_BMP_CLASS_H

#include "job/internal_pixmap_class.h"

class bmp_class : public internal_pixmap_class {
public:
    bmp_class();
    ~bmp_class() override {}
    int open(internal_pixmap *input) override;
    void close() override;
    pixmap_header *get_info() override { return &header_; }
    int get_scanline(int unused, unsigned char *dst) override;
    int get_palette(unsigned char **palette) override { return own_palette(palette); }

private:
    int file_bits_;
    int file_line_;
    unsigned char *line_buffer_;
};

#endif
