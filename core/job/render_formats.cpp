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
    std::memset(line, f.clear, (size_t)bytes);
    const int pixel = f.bits / 8;
    if (!f.pad_clear || pixel <= 0)
        return;
    // a store or two a pixel, no call: this runs for every line of a page
    for (int64_t i = 0; i + pixel <= bytes; i += pixel) {
        line[i] = 0;
        if (f.sixteen_bit)
            line[i + 1] = 0;
    }
}
