// image_levels: the resolution levels and horizontal tiles at which a file source shows one
// picture, computed once when the picture is added.
#ifndef QF_SOURCES_IMAGE_LEVELS_H
#define QF_SOURCES_IMAGE_LEVELS_H

#include <cstdint>

struct source_image;

// The most pixels one tile of a picture holds, as read at its highest level.
constexpr int64_t image_tile_pixels = 20000000;

// Fills the levels, tiles and sizes of a picture of width x height pixels (its physical size
// and type are read from the picture, a working size may be halved or derived).
void compute_levels(source_image *image, int32_t width, int32_t height);

#endif
