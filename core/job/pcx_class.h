// pcx_class: reads PCX images (one plane of 1 to 8 bits, or three 8-bit planes) line by line,
// uncompressed or run-length coded, and leaves the stream after the image's palette.
#ifndef QF_JOB_PCX_CLASS_H
#define QF_JOB_PCX_CLASS_H

#include "job/internal_pixmap_class.h"

class pcx_class : public internal_pixmap_class {
public:
    pcx_class();
    ~pcx_class() override {}
    int open(internal_pixmap *input) override;
    void close() override;
    pixmap_header *get_info() override { return &header_; }
    int get_scanline(int unused, unsigned char *dst) override;
    int get_palette(unsigned char **palette) override { return own_palette(palette); }

    // The palettes an image gets: the first two colours of the header, a grey ramp, and the
    // fixed colour cube of 8-bit images; each writes 4-byte entries (0, red, green, blue).
    static void ega_palette(const unsigned char *header_palette, unsigned char *out);
    static void grey_palette(unsigned char *out);
    static void cube_palette(unsigned char *out);

private:
    int uncompress_line();

    int encoding_;
    int bits_;
    int planes_;
    int plane_bytes_;
    int file_line_;
    unsigned char *line_buffer_;
    raster_input_buffer in_;
};

#endif
