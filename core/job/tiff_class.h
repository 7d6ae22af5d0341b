// tiff_class: a forward-only TIFF reader for images written in one strip (RGB or CMYK,
// uncompressed or PackBits), as they arrive on a stream that cannot seek.
#ifndef QF_JOB_TIFF_CLASS_H
#define QF_JOB_TIFF_CLASS_H

#include "job/internal_pixmap_class.h"
#include "support/result_codes.h"

class tiff_class : public internal_pixmap_class {
public:
    tiff_class();
    ~tiff_class() override {}
    int open(internal_pixmap *input) override;
    void close() override;
    pixmap_header *get_info() override { return &header_; }
    int get_scanline(int unused, unsigned char *dst) override;
    int get_palette(unsigned char **palette) override { return QF_FAILED; }

private:
    int read_bytes(unsigned char *dst, int n);
    int skip_to(int64_t position);
    uint32_t get16(const unsigned char *p) const;
    uint32_t get32(const unsigned char *p) const;
    int uncompress_line();

    int big_endian_;
    int64_t position_;       // bytes consumed from the input
    uint32_t compression_;
    int samples_;
    int file_line_;          // bytes of one line in the file
    unsigned char *line_buffer_;
    raster_input_buffer packed_;
};

#endif
