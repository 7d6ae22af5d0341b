// image_levels: up to four levels, each twice the one below, the smallest near 160000 pixels
// or 32 to 64 dots per inch, and 5 to 16 tiles whose rows divide evenly at every level.
#include "sources/image_levels.h"

#include <algorithm>

#include "sources/source_image.h"

namespace {

// A page without a physical size is taken as wide as A4, in 1/1000 inch, both ways.
constexpr int64_t unsized_extent = 8268;

} // namespace

void compute_levels(source_image *image, int32_t width, int32_t height)
{
    const int64_t a = width, b = height;
    int64_t w_milli = unsized_extent, h_milli = unsized_extent;
    const bool pdf = image->type == source_type_pdf;
    if (pdf || image->working_width > 0) {
        float resolution = image->working_width > 0
                               ? (float)(a * 1000) / (float)(image->working_width * 10.0)
                               : 0.0f;
        if (resolution < 288.0f) {
            image->working_width /= 2;
            image->working_height /= 2;
        }
        // A size below 1/1000 inch would divide by zero.
        w_milli = std::max<int64_t>(1, (int64_t)(image->working_width * 10.0));
        h_milli = std::max<int64_t>(1, (int64_t)(image->working_height * 10.0));
    }
    // A picture of a few pixels without a size still has a resolution to divide by.
    const int64_t top = std::max<int64_t>(1, std::max(a * 1000 / w_milli, b * 1000 / h_milli));
    image->top_resolution = (double)top;

    int64_t t = a, u = b;
    int i = 0;
    int32_t d;
    for (;;) {
        d = (int32_t)((double)t / (double)a * (double)top);
        if (t < 3 || u < 3 || t * u <= 160000 || (d < 65 && (i > 1 || d < 33)))
            break;
        t >>= 1;
        u >>= 1;
        ++i;
    }
    d = std::max<int32_t>(1, d);
    preview_geometry &g = image->geometry;
    g.level_count = std::min(i + 1, preview_max_levels);
    for (int l = 0; l < g.level_count; ++l)
        g.resolutions[l] = d << l;
    const int32_t highest = g.resolutions[g.level_count - 1];
    const double f = (double)highest / (double)top;

    // The highest level delivers the full pixel size, so the tiles are cut by the pixels
    // actually read, whatever resolution the level is labelled with.
    int64_t tiles = (a * b + image_tile_pixels - 1) / image_tile_pixels;
    g.tile_count = (int32_t)std::max<int64_t>(5, std::min<int64_t>(preview_max_tiles, tiles));

    if (!pdf && image->working_width <= 0) {
        image->working_width = (double)a * 100.0 / highest;
        image->working_height = (double)b * 100.0 / highest;
    }
    image->full_width = width;
    image->full_height = height;
    g.width = a;
    g.height = b;
    image->width_at_highest = (int32_t)((double)a * f);
    image->height_at_highest = (int32_t)((double)b * f);

    const int64_t th = (b / g.tile_count) & ~(((int64_t)1 << i) - 1);
    for (int k = 0; k < preview_max_tiles; ++k) {
        int64_t start = 0, rows = 0;
        if (k < g.tile_count - 1) {
            start = k * th;
            rows = th;
        } else if (k == g.tile_count - 1) {
            start = k * th;
            rows = b - start;
        }
        g.tile_start[k] = image->tile_start[k] = start;
        g.tile_height[k] = image->tile_height[k] = rows;
    }
}
