// TIFF layouts the image loader copies as they are, and RGBA chunks for all others: palettes,
// 1, 2 and 4-bit samples (fax codings among them), separate planes, YCbCr and JPEG YCbCr.
#include "job/tiff_rgba.h"

#include <cstring>
#include <tiffio.h>

namespace tiff_rgba {

bool native_layout(int bits, int format, int planar, int spp, int photometric)
{
    if ((bits != 8 && bits != 12 && bits != 16) || format != SAMPLEFORMAT_UINT)
        return false;
    if (planar != PLANARCONFIG_CONTIG && spp > 1)
        return false;
    bool grey = photometric == photo_min_is_white || photometric == photo_min_is_black;
    return (grey && spp >= 1) || (photometric == photo_rgb && spp >= 3) ||
           (photometric == photo_separated && spp > 3);
}

bool readable(void *tif)
{
    char message[1024];
    return TIFFRGBAImageOK((TIFF *)tif, message) != 0;
}

int64_t read_chunk(void *tif, bool tiled, uint32_t x, uint32_t y, int width, int height,
                   uint32_t image_height, unsigned char *out)
{
    if (width < 1 || height < 1 || (!tiled && y >= image_height))
        return -1;
    // The buffer comes from the allocator and so suits 32-bit words.
    uint32_t *raster = reinterpret_cast<uint32_t *>(out);
    int ok = tiled ? TIFFReadRGBATile((TIFF *)tif, x, y, raster)
                   : TIFFReadRGBAStrip((TIFF *)tif, y, raster);
    if (!ok)
        return -1;
    // A tile comes whole (libtiff moves the rows of an edge tile into place); the last strip
    // holds the rows left.
    int64_t rows = height;
    if (!tiled && (int64_t)y + height > image_height)
        rows = image_height - y;
    const size_t row_bytes = (size_t)width * 4;
    for (int64_t top = 0, bottom = rows - 1; top < bottom; top++, bottom--) {
        unsigned char *a = out + (size_t)top * row_bytes, *b = out + (size_t)bottom * row_bytes;
        for (size_t i = 0; i < row_bytes; i++) {
            unsigned char t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
    for (size_t i = 0, n = (size_t)rows * (size_t)width; i < n; i++) {
        uint32_t word;
        std::memcpy(&word, out + 4 * i, 4);
        out[4 * i] = (unsigned char)TIFFGetR(word);
        out[4 * i + 1] = (unsigned char)TIFFGetG(word);
        out[4 * i + 2] = (unsigned char)TIFFGetB(word);
        out[4 * i + 3] = (unsigned char)TIFFGetA(word);
    }
    return rows;
}

} // namespace tiff_rgba
