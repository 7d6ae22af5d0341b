// image_decoder: reads the header of an added image file (libtiff, libjpeg or Qt's image
// reader) and decodes it once into the source's tiled cache TIFF, drawing its thumbnail on
// the way.
#ifndef QF_SOURCES_IMAGE_DECODER_H
#define QF_SOURCES_IMAGE_DECODER_H

#include <QString>
#include <cstdint>

#include "sources/source_image.h"

struct jpeg_marker_struct;
struct image_colour;

// Results of the decoder beyond those of the row reader.
constexpr int32_t image_not_opened = -1;         // a TIFF that libtiff cannot open
constexpr int32_t image_not_supported = -1233;   // no reader can read the file
constexpr int32_t image_refused = -999;          // a header no real image has (too large)
constexpr int32_t cache_not_created = -1;
constexpr int32_t cache_no_memory = -2;
constexpr int32_t cache_qt_failed = 1;
constexpr int32_t cache_jpeg_failed = 2;
constexpr int32_t cache_names_taken = -6;        // every cache name of the file is taken

// The side of the square tiles of a cache file, and the rows decoded per band.
constexpr int32_t cache_tile_size = 128;
constexpr int32_t cache_band_rows = 2560;
// No image encoding expands its data more than this: a header that claims more pixels than
// its file can hold by this factor is refused.
constexpr int64_t image_expansion_limit = 65536;

// What a decoding request works with: the cache directory, where progress and error texts
// go, and the colour transforms for display.
struct image_request {
    QString cache_directory;
    loadimage_callback counter = nullptr;
    errormessage_callback error = nullptr;
    void *user = nullptr;
    image_colour *colour = nullptr;
};

// Opens the image's file, chooses its decoder and fills its header fields: 0, -1 (a TIFF that
// cannot be opened), -1233 (no reader reads it) or -999 (refused, with a text).
int32_t read_image_info(source_image *image, const image_request &request);

// Decodes the image into a new cache TIFF and its thumbnail: 0; -1 the cache file cannot be
// created; -6 every name is taken; -2 no memory; 1 Qt's reader failed; 2 libjpeg failed.
// With report set, progress goes to the request's counter.
int32_t convert_to_cache(source_image *image, const image_request &request, bool report);

// Writes rows of pixels (4 or 5 samples, stride samples apart) as the cache's 128 x 128 tiles
// of samples samples, reordered into the file's order: 0, or -1 when a tile cannot be written.
int32_t write_cache_tiles(tiff *tif, const unsigned char *source, int32_t width, int32_t rows,
                          int32_t first_row, int32_t samples, int32_t bytes, bool cmyk,
                          bool rgb_order, int32_t stride, int64_t source_bpl);

// The ICC profile carried in a JPEG's APP2 markers, reassembled in sequence order; null when
// there is none or the set is inconsistent. The result comes from malloc.
unsigned char *read_jpeg_icc_profile(const jpeg_marker_struct *markers, int32_t *size);

// 16-bit pixels of n samples reduced to 8-bit pixels of max(n, 4) samples (blue, green, red
// and alpha 255 when n is below 4); null when the allocation fails. Free with memfree.
unsigned char *reduce_to_8bit(const unsigned char *buffer, int32_t n, int32_t width,
                              int32_t rows);

// The absolute path of the first free cache name for path with extension in the directory:
// the base name (without a "_NNN" counter) + "_000" .. "_999"; empty when all are taken.
QString unique_cache_path(const QString &directory, const QString &path,
                          const QString &extension);

// Frees the decoders an image still holds open (TIFF handle, JPEG decompressor and file,
// Qt reader); the image itself stays.
void close_image_decoders(source_image *image);

// Frees everything an image holds (decoders, thumbnail, profile, transform, message sink);
// the record itself stays.
void release_source_image(source_image *image);

#endif
