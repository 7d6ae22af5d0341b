// cupsraster_class: reads CUPS raster streams of versions 1, 2 (compressed) and 3 page after
// page, in either byte order, and delivers each page's lines in the readers' pixel layouts.
#ifndef QF_JOB_CUPSRASTER_CLASS_H
#define QF_JOB_CUPSRASTER_CLASS_H

#include <cstdint>

#include "job/internal_pixmap_class.h"

// A page header as read: the 420-byte version 1 part (four 64-byte texts and 41 32-bit
// fields, in host order once read) and, for versions 2 and 3, 1376 further bytes.
struct cupsraster_page_header {
    static const int v1_bytes = 420;
    static const int v2_bytes = 1796;
    static const int text_bytes = 256;
    static const int field_count = 41;
    // Indexes of the fields the reader uses.
    enum {
        hw_resolution_x = 5,
        hw_resolution_y = 6,
        num_copies = 21,
        cups_width = 29,
        cups_height = 30,
        cups_bits_per_color = 32,
        cups_bits_per_pixel = 33,
        cups_bytes_per_line = 34,
        cups_color_order = 35,
        cups_color_space = 36
    };
    unsigned char bytes[v2_bytes];
    // Field i of the version 1 part.
    uint32_t field(int i) const;
};

class cupsraster_class : public internal_pixmap_class {
public:
    // Opens pages of a stream of the given version (the one its synchronisation word names).
    explicit cupsraster_class(int version);
    ~cupsraster_class() override {}
    int open(internal_pixmap *input) override;
    void close() override;
    pixmap_header *get_info() override { return &header_; }
    int get_scanline(int unused, unsigned char *dst) override;
    int get_palette(unsigned char **palette) override { return own_palette(palette); }
    void *get_extra() override { return &page_; }

    // Colour spaces the reader takes.
    enum { space_white = 0, space_rgb = 1, space_black = 3, space_cmy = 4, space_cmyk = 6 };

private:
    int read_sync();
    int check_layout();
    int make_palette(unsigned char *out) const;
    int uncompress_line(unsigned char *dst);

    int version_;
    int reversed_;
    cupsraster_page_header page_;
    int raster_line_;        // cupsBytesPerLine
    int pixel_bytes_;        // bytes of one pixel in a compressed line
    int bits_per_pixel_;     // of the file
    int bits_per_color_;
    int color_space_;
    int repeat_left_;        // further lines equal to the saved one
    raster_input_buffer in_;
    unsigned char *copy_buffer_;
    unsigned char *temp_buffer_;
};

#endif
