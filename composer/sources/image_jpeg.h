// image_jpeg: the libjpeg side of the image decoder: header, band-wise decoding into blue,
// green, red, alpha (or inverted CMYK) rows, and errors that end at a recovery point.
#ifndef QF_SOURCES_IMAGE_JPEG_H
#define QF_SOURCES_IMAGE_JPEG_H

#include <cstdint>

struct source_image;
struct image_request;

// Reads a JPEG header into the image and keeps the decoder open: 0, -1233 when libjpeg cannot
// read it (Qt's reader may), -999 refused.
int32_t jpeg_header(source_image *image, const image_request &request);

// Decodes the next rows of the open decoder into rows of width x 4 bytes, bpl apart:
// blue, green, red, 255, or for CMYK every byte inverted. 0, or 2 after a libjpeg error.
int32_t jpeg_read_rows(source_image *image, unsigned char *rows_out, int64_t bpl, int32_t rows);

// Finishes (unless it failed) and destroys the image's decoder and closes its file.
void close_image_jpeg(source_image *image);

#endif
