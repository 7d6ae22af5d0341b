// The render format table. The mixed formats 7 and 8 have 4-byte (8-byte) pixels like every
// producer and consumer of them, and are no page formats.
#include "job/render_formats.h"

#include <cstring>

static const render_format_row format_rows[9] = {
    {1, 0, 0, -1, 0, 0},     {8, 255, 0, 224, 0, 0},  {16, 255, 0, 224, 0, 1},
    {32, 255, 1, 224, 0, 0}, {64, 255, 1, 224, 0, 1}, {32, 0, 0, 32, 1, 0},
    {64, 0, 0, 32, 1, 1},    {32, 255, 0, -1, 0, 0},  {64, 255, 0, -1, 0, 1},
};
static const render_format_row other_row = {32, 255, 0, -1, 0, 0};

const render_format_row &render_format_info(int format)
{
    return format >= 0 && format < 9 ? format_rows[format] : other_row;
}

void clear_render_pixels(unsigned char *line, int64_t bytes, const render_format_row &f)
{
    if (bytes <= 0)
        return;
    const int pixel = f.bits / 8;
    if (!f.pad_clear || pixel <= 0 || pixel > 8) {
        std::memset(line, f.clear, (size_t)bytes);
        return;
    }
    // one cleared pixel, then the line doubled from it in whole pixels (this runs for every
    // line of a page), then the part of a pixel at the end
    unsigned char cleared[8];
    std::memset(cleared, f.clear, sizeof cleared);
    cleared[0] = 0;
    if (f.sixteen_bit)
        cleared[1] = 0;
    const int64_t whole = bytes / pixel * pixel;
    if (whole > 0) {
        std::memcpy(line, cleared, (size_t)pixel);
        for (int64_t n = pixel; n < whole; n *= 2)
            std::memcpy(line + n, line, (size_t)(n < whole - n ? n : whole - n));
    }
    if (whole < bytes)
        std::memset(line + whole, f.clear, (size_t)(bytes - whole));
}
