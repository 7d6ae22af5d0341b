// Pixel work of the preview cache on 4-byte pixels: lines taken from a renderer into the
// cache's order, box reduction of a tile by a whole factor, and the plain display conversion.
#ifndef QF_SOURCES_PREVIEW_PIXELS_H
#define QF_SOURCES_PREVIEW_PIXELS_H

#include <cstdint>

// Copies count pixels of a renderer's line in the given order (preview_line_order) into dst
// in the cache's order: (B, G, R, 0) for RGB, (K, C, M, Y not 0) for CMYK.
void preview_take_line(unsigned char *dst, const unsigned char *src, int count, int order);

// Reduces rows x columns source pixels (src_bpl bytes a row) by f in both directions into dst
// (dst_bpl bytes a row), each destination pixel the rounded mean of its block of f x f pixels
// (cut short at the right and bottom edges). A block takes its pixels row by row until the
// first whose kind (RGB: fourth byte 0, else CMYK) differs from the kind of those before it.
void preview_reduce(const unsigned char *src, int64_t src_bpl, int rows, int columns, int f,
                    unsigned char *dst, int64_t dst_bpl);

// The plain display conversion of count cached pixels into (B, G, R, 255): RGB as it is, CMYK
// as the inks' complement; grey shows every pixel as the weighted mean of its inks. dst may lie
// up to one line ahead of src (the conversion runs forward, in place).
void preview_plain_display(const unsigned char *src, unsigned char *dst, int64_t count, int grey);

#endif
