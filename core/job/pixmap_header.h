// pixmap_header: the header of one raster image as a reader delivers it (size, resolution,
// delivered pixel layout, palette and the counts an image may report).
#ifndef QF_JOB_PIXMAP_HEADER_H
#define QF_JOB_PIXMAP_HEADER_H

#include <cstdint>

struct pixmap_header {
    char format_name[20];    // "TIFF", "PCX", "BMP Windows", "PBM Plus" or "CupsRaster"
    int32_t valid;           // 1 when a reader has filled the header
    int32_t width;           // pixels
    int32_t height;          // lines
    int32_t bytes_per_line;  // bytes of one delivered line
    int32_t x_resolution;    // dpi
    int32_t y_resolution;    // dpi
    int32_t bits_per_pixel;  // of the delivered line: 1, 8, 16, 32 or 64
    // Every field from here on is cleared by the reader base.
    int32_t planes;          // 1 for TIFF and PCX images, else 0
    int32_t color;           // the image is in colour
    int32_t palette_size;    // entries of a PCX palette
    int32_t cmyk;            // 32- or 64-bit pixels are black, cyan, magenta, yellow
    int32_t sixteen_bit;     // samples are 16-bit words in host order
    int32_t bottom_up;       // lines are stored bottom-up
    int32_t copies;          // copies asked for by the image, else 0
    int32_t grey_count;      // pixel counts reported by the image, else 0
    int32_t rgb_count;
    int32_t cmyk_count;
};

#endif
