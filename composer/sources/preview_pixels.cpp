// Pixel work of the preview cache: line order, tile reduction and the plain display rule.
#include "sources/preview_pixels.h"

#include <cstring>

#include "sources/preview_renderer.h"

// Turns renderer lines into the cache's byte order, shrinks cached tiles and converts cached
// pixels for display, with no state between calls. The zero written as fourth byte while swapping,
// (9, 10, 20, 30) with the pad first becoming (30, 20, 10, 0), is what marks a pixel as RGB for
// the two later steps.
void preview_take_line(unsigned char *dst, const unsigned char *src, int count, int order)
{
    switch (order) {
    case preview_order_pad_rgb:
        for (int i = 0; i < count; i++, src += 4, dst += 4) {
            unsigned char r = src[1], g = src[2], b = src[3];
            dst[0] = b;
            dst[1] = g;
            dst[2] = r;
            dst[3] = 0;
        }
        break;
    case preview_order_rgb_pad:
        for (int i = 0; i < count; i++, src += 4, dst += 4) {
            unsigned char r = src[0], g = src[1], b = src[2];
            dst[0] = b;
            dst[1] = g;
            dst[2] = r;
            dst[3] = 0;
        }
        break;
    default:
        std::memcpy(dst, src, (size_t)count * 4);
        break;
    }
}

void preview_reduce(const unsigned char *src, int64_t src_bpl, int rows, int columns, int f,
                    unsigned char *dst, int64_t dst_bpl)
{
    for (int y0 = 0, dy = 0; y0 < rows; y0 += f, dy++) {
        // Blocks at the edge are cut short: 5 rows with f = 2 give blocks of 2, 2 and 1 rows.
        int y1 = y0 + f < rows ? y0 + f : rows;
        unsigned char *out = dst + dy * dst_bpl;
        for (int x0 = 0; x0 < columns; x0 += f, out += 4) {
            int x1 = x0 + f < columns ? x0 + f : columns;
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned count = 0;
            bool ended = false;
            for (int y = y0; y < y1 && !ended; y++) {
                const unsigned char *p = src + y * src_bpl + (int64_t)x0 * 4;
                // The sum of fourth bytes stays 0 only while the block is RGB, so it tells the
                // kind so far; averaging both kinds would mix light values with inks.
                for (int x = x0; x < x1; x++, p += 4) {
                    // A pixel of the other kind than the block so far ends the block.
                    if (count > 0 && (p[3] == 0) != (sum[3] == 0)) {
                        ended = true;
                        break;
                    }
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                    count++;
                }
            }
            for (int k = 0; k < 4; k++)
                out[k] = (unsigned char)((sum[k] + count / 2) / count);
        }
    }
}

void preview_plain_display(const unsigned char *src, unsigned char *dst, int64_t count, int grey)
{
    for (int64_t i = 0; i < count; i++, src += 4, dst += 4) {
        // All four bytes are read before any is written, as dst may be src itself.
        unsigned char b0 = src[0], b1 = src[1], b2 = src[2], b3 = src[3];
        int blue, green, red;
        if (b3 == 0) {
            blue = b0;
            green = b1;
            red = b2;
        } else {
            // Black adds to each ink and the sum stops at 255: K 100 with C 200 gives red 0, with
            // M 50 green 105.
            int k = b0;
            blue = 255 - (b3 + k > 255 ? 255 : b3 + k);
            green = 255 - (b2 + k > 255 ? 255 : b2 + k);
            red = 255 - (b1 + k > 255 ? 255 : b1 + k);
        }
        if (grey) {
            // The weights 5, 2 and 1 add up to 8, so v stays within 0 to 255; green 0 with full
            // red and blue gives 255 - 1275 / 8 = 96.
            int v = 255 - (5 * (255 - green) + 2 * (255 - red) + (255 - blue)) / 8;
            blue = green = red = v;
        }
        dst[0] = (unsigned char)blue;
        dst[1] = (unsigned char)green;
        dst[2] = (unsigned char)red;
        dst[3] = 255;
    }
}
