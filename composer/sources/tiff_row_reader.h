// tiff_row_reader: reads runs of rows of a TIFF file (stripped or tiled, 8 or 16 bits, grey,
// RGB or CMYK, with or without alpha) into pixels of 4 or 5 samples, keeping one strip or one
// row of tiles in memory between calls.
#ifndef QF_SOURCES_TIFF_ROW_READER_H
#define QF_SOURCES_TIFF_ROW_READER_H

#include <cstdint>

struct source_image;
struct tiff_row_reader;

// Results of read_tiff_rows.
constexpr int32_t rows_ok = 0;
constexpr int32_t rows_not_opened = -1;
constexpr int32_t rows_no_buffer = -2;
constexpr int32_t rows_read_failed = -3;

// Samples per output pixel for a picture: 5 when it has more than 4 samples, else 4.
int32_t output_pixel_samples(const source_image *image);

// Reads rows first_row .. first_row + rows - 1 into buffer: rows x width pixels of 4 or 5
// samples of out_bytes (1 or 2) each; non-CMYK pixels blue, green, red, alpha; CMYK pixels
// C, M, Y, K and the extra sample. Orientations 2 to 4 are applied. With state given, an
// existing reader is reused and the one in use is handed back (null once freed); close (or a
// failure) frees it and closes the image's TIFF handle. 0, -1 not opened, -2 no buffer, -3 a
// row could not be read (earlier rows are in the buffer).
int32_t read_tiff_rows(source_image *image, unsigned char *buffer, int32_t out_bytes,
                       int32_t first_row, int32_t rows, tiff_row_reader **state, bool close);

// Frees a reader (null is allowed) and closes the image's TIFF handle.
void free_tiff_row_reader(source_image *image, tiff_row_reader *state);

// Closes the image's TIFF handle and hands its messages to the error callback.
void close_image_tiff(source_image *image);

// The image's TIFF handle, opened from its path when it is not open; null when it fails.
struct tiff *open_image_tiff(source_image *image);

#endif
