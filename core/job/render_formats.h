// The render formats of the print path: bits a pixel, the value of a cleared line and the fill
// that marks a document that failed, in one table.
#ifndef QF_JOB_RENDER_FORMATS_H
#define QF_JOB_RENDER_FORMATS_H

#include <cstdint>

enum render_format {
    RENDER_FORMAT_BW = 0,
    RENDER_FORMAT_GREY8 = 1,
    RENDER_FORMAT_GREY16 = 2,
    RENDER_FORMAT_RGB8 = 3,
    RENDER_FORMAT_RGB16 = 4,
    RENDER_FORMAT_CMYK8 = 5,
    RENDER_FORMAT_CMYK16 = 6,
    RENDER_FORMAT_RGBCMYK8 = 7,
    RENDER_FORMAT_RGBCMYK16 = 8
};

struct render_format_row {
    int bits;           // bits a pixel
    int clear;          // byte value of a cleared line
    int pad_clear;      // the first sample of each pixel is cleared to 0 (RGB pad)
    int fill;           // byte value of a failed document's pixels, -1 for none
    int cmyk, sixteen_bit;
};

// The row of a format; values outside the table count as 32 bits, cleared white, no fill.
const render_format_row &render_format_info(int format);

// Sets bytes of a line (whole pixels from a pixel's start) to the format's cleared pixels: the
// clear value, the pad sample of each pixel 0.
void clear_render_pixels(unsigned char *line, int64_t bytes, const render_format_row &f);

#endif
