// Pixel rearrangements shared by the TIFF, PCX, BMP, PNM and CUPS raster readers.
#include "job/raster_pixels.h"

namespace raster_pixels {

void rgb_to_pad_rgb(const unsigned char *src, unsigned char *dst, int count)
{
    // Source advances 3 bytes and destination 4, so dst needs count * 4 bytes; a count of 0 writes
    // nothing.
    for (int i = 0; i < count; i++, src += 3, dst += 4) {
        dst[0] = 0;
        dst[1] = src[0];
        dst[2] = src[1];
        dst[3] = src[2];
    }
}

void bgr_to_pad_rgb(const unsigned char *src, int step, unsigned char *dst, int count)
{
    // With step 4 the fourth source byte is skipped unread.
    for (int i = 0; i < count; i++, src += step, dst += 4) {
        dst[0] = 0;
        dst[1] = src[2];
        dst[2] = src[1];
        dst[3] = src[0];
    }
}

void last_to_front(const unsigned char *src, unsigned char *dst, int count)
{
    for (int i = 0; i < count; i++, src += 4, dst += 4) {
        // dst[0] is written before src[0] is read, so converting in place would lose the first
        // byte.
        dst[0] = src[3];
        dst[1] = src[0];
        dst[2] = src[1];
        dst[3] = src[2];
    }
}

} // namespace raster_pixels
