// Pixel rearrangements of the raster readers: file pixels of 3 or 4 bytes turned into the
// delivered 4-byte layouts.
#ifndef QF_JOB_RASTER_PIXELS_H
#define QF_JOB_RASTER_PIXELS_H

namespace raster_pixels {

// (R, G, B) becomes (0, R, G, B).
void rgb_to_pad_rgb(const unsigned char *src, unsigned char *dst, int count);
// (B, G, R) or (B, G, R, X) (step 3 or 4 bytes) becomes (0, R, G, B).
void bgr_to_pad_rgb(const unsigned char *src, int step, unsigned char *dst, int count);
// (b0, b1, b2, b3) becomes (b3, b0, b1, b2): a (C, M, Y, K) pixel becomes (K, C, M, Y).
void last_to_front(const unsigned char *src, unsigned char *dst, int count);

} // namespace raster_pixels

#endif
