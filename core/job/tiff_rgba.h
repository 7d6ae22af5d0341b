// TIFF layouts the image loader copies from decoded strips and tiles as they are, and the
// reading of every other layout libtiff knows through its RGBA interface as 8-bit RGBA chunks.
#ifndef QF_JOB_TIFF_RGBA_H
#define QF_JOB_TIFF_RGBA_H

#include <cstdint>

namespace tiff_rgba {

// Photometric interpretations the loader copies as they are.
enum { photo_min_is_white = 0, photo_min_is_black = 1, photo_rgb = 2, photo_separated = 5 };

// True when the samples (8, 12 or 16-bit unsigned, interleaved, grey, RGB or CMYK) can be
// copied from the decoded strips or tiles as they are (12-bit ones widened to 16 bits).
bool native_layout(int bits, int format, int planar, int spp, int photometric);

// True when libtiff's RGBA interface reads the current directory of the open TIFF handle.
bool readable(void *tif);

// Reads the strip whose first row is `y` (strips) or the tile at `x`, `y` into `out`, which
// holds `width` x `height` pixels: R, G, B and A bytes each, the chunk's top row first (the
// RGBA interface itself delivers rows bottom up). Returns the rows read, or -1.
int64_t read_chunk(void *tif, bool tiled, uint32_t x, uint32_t y, int width, int height,
                   uint32_t image_height, unsigned char *out);

} // namespace tiff_rgba

#endif
