// qfpreview_class: the resolution levels and tiles of the job's pages, worked out once from the
// page size in 64-bit arithmetic, and the tile heights of a page at one level.
#include "sources/qfpreview_class.h"

#include <climits>
#include <cstring>

#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Pixels of a page above which the base level starts lower, and the highest level's limit.
const int64_t base_pixels = 20000000;
const int64_t page_pixels = 320000015;

} // namespace

int64_t qfpreview_class::pixels(int64_t size, int32_t dpi) const
{
    return (int64_t)((double)size * dpi / 1000.0 + 0.5);
}

int qfpreview_class::initialize_dpi_and_tiles()
{
    tile_count_ = 1;
    base_resolution_ = 30;
    highest_resolution_ = 240;
    std::memset(&geometry_, 0, sizeof geometry_);
    int64_t w = page_width_, h = page_height_;
    if (w <= 0 || h <= 0) {
        g_os->printerror("qfpreview_class::initialize_dpi_and_tiles: page size %d x %d is not positive",
                         page_width_, page_height_);
        return QF_FAILED;
    }
    int64_t p30 = pixels(w, 30) * pixels(h, 30);
    if (p30 > base_pixels) {
        // Very large pages start lower; a page too large for even that keeps 1 dpi.
        int64_t base = 3000 / (p30 / 200000);
        base_resolution_ = base < 1 ? 1 : (int32_t)base;
        highest_resolution_ = 8 * base_resolution_;
        g_os->printlog("qfpreview_class::initialize_dpi_and_tiles: setting preview base dpi to %d",
                       base_resolution_);
    }
    int64_t pmax = pixels(w, highest_resolution_) * pixels(h, highest_resolution_);
    if (pmax > page_pixels) {
        int64_t m = ((int64_t)highest_resolution_ * 100) / (pmax / 3200000);
        int32_t b = base_resolution_;
        highest_resolution_ = m >= 8 * b ? 8 * b : m >= 4 * b ? 4 * b : m >= 2 * b ? 2 * b : b;
        g_os->printlog("qfpreview_class::initialize_dpi_and_tiles: setting max preview dpi to %d",
                       highest_resolution_);
        pmax = pixels(w, highest_resolution_) * pixels(h, highest_resolution_);
    }
    if (pmax > tile_pixels_) {
        int64_t n = (pmax + tile_pixels_ - 1) / tile_pixels_;
        tile_count_ = n > preview_max_tiles ? preview_max_tiles : (int32_t)n;
        g_os->printlog("qfpreview_class::initialize_dpi_and_tiles: setting number of tiles to %d",
                       tile_count_);
    }
    geometry_.tile_count = tile_count_;
    for (int32_t d = base_resolution_; d <= highest_resolution_ && geometry_.level_count < preview_max_levels;
         d *= 2)
        geometry_.resolutions[geometry_.level_count++] = d;
    geometry_.width = pixels(w, highest_resolution_);
    geometry_.height = pixels(h, highest_resolution_);
    int32_t count = 0, heights[preview_max_tiles], largest = 0;
    int r = calculate_tile_height(highest_resolution_, geometry_.height, &count, heights, &largest);
    if (r != 0)
        return r;
    int64_t sum = 0;
    for (int t = 0; t < count; t++) {
        geometry_.tile_start[t] = sum;
        geometry_.tile_height[t] = heights[t];
        sum += heights[t];
    }
    if (sum != geometry_.height) {
        g_os->printerror("qfpreview_class::initialize_dpi_and_tiles: wrong tile size sum=%d total=%d",
                         (int)sum, (int)geometry_.height);
        return QF_FAILED;
    }
    // A tile's bytes are counted in 32 bits: pages whose tiles would not fit are refused.
    if (geometry_.width * 4 * (int64_t)largest > INT32_MAX) {
        g_os->printerror("qfpreview_class::initialize_dpi_and_tiles: page of %d x %d pixels is too large",
                         (int)(geometry_.width > INT32_MAX ? INT32_MAX : geometry_.width),
                         (int)(geometry_.height > INT32_MAX ? INT32_MAX : geometry_.height));
        return QF_FAILED;
    }
    return QF_OK;
}

int qfpreview_class::calculate_tile_height(int32_t resolution, int64_t height, int32_t *count,
                                           int32_t heights[preview_max_tiles], int32_t *largest)
{
    int64_t n = tile_count_ < 1 ? 1 : tile_count_;
    int64_t b = base_resolution_ < 1 ? 1 : base_resolution_;
    // The level's factor over the base, to the nearest whole number (at least 1).
    int64_t r = (b / 2 + resolution) / b;
    if (r < 1)
        r = 1;
    int64_t t = (n - 1 + (r / 2 + height) / r) / n;
    int64_t last = height - (n - 1) * t * r;
    if (last <= 0 || height > INT32_MAX) {
        g_os->printerror("qfpreview_class::calculate_tile_height: last tile has negative height");
        return QF_FAILED;
    }
    int64_t most = last;
    for (int64_t i = 0; i < n - 1; i++)
        heights[i] = (int32_t)(t * r);
    heights[n - 1] = (int32_t)last;
    if (n > 1 && t * r > most)
        most = t * r;
    *count = (int32_t)n;
    if (largest)
        *largest = (int32_t)most;
    return QF_OK;
}
