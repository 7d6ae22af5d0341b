// source_image: one picture of a file source (an added image file or a PDF page) with its
// header, resolution levels and open decoders, and the records handed to page callbacks.
#ifndef QF_SOURCES_SOURCE_IMAGE_H
#define QF_SOURCES_SOURCE_IMAGE_H

#include <QString>
#include <cstdint>
#include <lcms2.h>
#include <mutex>

#include "sources/preview_records.h"

class QImage;
class QImageReader;
struct tiff;
struct jpeg_decompress_struct;
struct tiff_error_sink;
struct pdf_document;

// Progress of a conversion: (file, percent 0..100, 101 at the end, user data).
typedef void (*loadimage_callback)(QString text, int value, void *user);
// Error texts of the image libraries: (module, text, user data).
typedef void (*errormessage_callback)(const char *module, const char *text, void *user);

// How a picture is read.
constexpr int32_t source_type_qt = 0;     // Qt's image reader
constexpr int32_t source_type_tiff = 1;   // libtiff, also every converted image
constexpr int32_t source_type_jpeg = 2;   // libjpeg
constexpr int32_t source_type_pdf = 4;    // a PDF page

struct source_image {
    QString path;                 // file read; after conversion the cache TIFF
    QString name;                 // display name
    int32_t page_number = 1;      // 1 for image files, the page index of a PDF page
    int32_t width = 0, height = 0;            // current representation
    int32_t full_width = 0, full_height = 0;  // highest-resolution image
    int32_t native_width = 0, native_height = 0;
    double top_margin = 0, left_margin = 0, bottom_margin = 0, right_margin = 0;
    int32_t orientation = 1;      // TIFF orientation, 1 = top-left
    int32_t extra_samples = 0;
    bool alpha = false;
    bool premultiplied = false;
    int32_t rows_per_strip = 0;
    int32_t samples = 4;
    int32_t bytes_per_sample = 1;
    int32_t tile_width = 0, tile_length = 0;
    int32_t width_at_highest = 0, height_at_highest = 0;
    double working_width = 0, working_height = 0;   // 1/100 inch, 0 = none given
    double native_physical_width = 0, native_physical_height = 0;
    QImageReader *reader = nullptr;
    double top_resolution = 0;    // dots per inch of the full image
    int64_t tile_start[preview_max_tiles] = {};
    int64_t tile_height[preview_max_tiles] = {};
    preview_geometry geometry = {};
    tiff *tif = nullptr;          // open TIFF handle
    bool cmyk = false;
    jpeg_decompress_struct *jpeg = nullptr;
    FILE *jpeg_file = nullptr;
    QImage *thumbnail = nullptr;
    int32_t type = source_type_qt;
    unsigned char *icc_data = nullptr;
    int32_t icc_size = 0;
    QString profile_description;
    cmsHTRANSFORM transform = nullptr;
    bool default_profile = false;
    pdf_document *document = nullptr;
    // The file's samples are read through libtiff's RGBA interface (bit depths other than 8
    // or 16, palettes, planes stored apart, other colour models).
    bool rgba_only = false;
    // Where libtiff's messages about the open handle go, one text per request.
    tiff_error_sink *errors = nullptr;
    // Held while the picture's open decoders are used (reads from several reader threads).
    std::mutex access;
};

// A picture or tile handed to the page callback; the source frees it and its image.
struct source_bitmap {
    QImage *image = nullptr;
    int32_t tile = 0;
    int32_t image_index = 0;
    int32_t resolution = 0;
    int32_t level = 0;
    int32_t mode_flags = 0;
    int32_t reserved = 0;
};

// Colour flags of a source preview.
constexpr int32_t source_colour_cmyk = 2;
constexpr int32_t source_colour_premultiplied = 4;
constexpr int32_t source_colour_alpha = 8;

// What get_preview gives: a preview bitmap header over the bitmap's pixels, then the source
// picture's description.
struct source_preview {
    preview_bitmap header;
    source_bitmap *bitmap;
    source_image *image;
    pdf_document *document;
    QString name;
    QString profile_description;
    int32_t bits_per_sample;
    int32_t native_width, native_height;
    double working_width, working_height;
    double native_physical_width, native_physical_height;
    double top_margin, left_margin, bottom_margin, right_margin;
    int32_t colour_flags;
    int32_t mode_flags;
    bool premultiplied;
    bool default_profile;
    int32_t page_number;
    int32_t document_id;
};

#endif
