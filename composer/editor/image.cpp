// A decoded source picture: pixel size bookkeeping and the freeing of sharper tile bands.
#include "editor/image.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>

// Keeps the pixel size of a picture in step with the pixmaps it owns and gives memory back band by
// band. The destructor walks the whole tile array, so bands beyond tileCount are freed too.
// scale_level and release_level leave pixWidth, pixHeight and dpiX alone; update_base_size has to
// follow when these must match the remaining bands.
image::~image()
{
    delete pixmap;
    for (imageTile &t : tiles)
        delete t.pixmap;
}

void image::set_tile_count(int32_t count)
{
    tileCount = std::clamp(count, 0, preview_max_tiles);
    double widest = pixmap ? pixmap->width() : 0;
    for (int i = 0; i < tileCount; ++i)
        if (tiles[i].pixmap && tiles[i].pixmap->width() > widest)
            widest = tiles[i].pixmap->width();
    pixWidth = widest;
    // A band covers only part of the page height, so the height comes from the whole-page pixmap's
    // proportions: 850 x 1100 with a band 1700 wide gives 2200.
    if (pixmap && pixmap->width() > 0)
        pixHeight = static_cast<int64_t>(pixmap->height() * widest / pixmap->width());
}

void image::update_base_size()
{
    const imageTile *widest = nullptr;
    for (int i = 0; i < std::clamp(tileCount, 0, preview_max_tiles); ++i)
        if (tiles[i].pixmap && (!widest || tiles[i].pixmap->width() > widest->pixmap->width()))
            widest = &tiles[i];
    if (widest) {
        pixWidth = widest->pixmap->width();
        if (pixmap && pixmap->width() > 0)
            pixHeight = static_cast<int64_t>(pixmap->height() * pixWidth / pixmap->width());
        dpiX = dpiY = widest->dpi;
    } else {
        dpiX = dpiY = static_cast<int32_t>(initialWidth);
    }
}

int32_t image::scale_level(int tile, int32_t resolution)
{
    if (tile < 0 || tile >= preview_max_tiles)
        return 0;
    imageTile &t = tiles[tile];
    // A band of unknown resolution cannot be rescaled.
    if (!t.pixmap || t.dpi <= 0 || resolution <= 0)
        return 0;
    // Taking a 2400 x 600 band from 300 to 150 gives f 0.5 and 1200 x 300, and 5760000 - 1440000 =
    // 4320000 bytes are reported.
    const double f = static_cast<double>(resolution) / t.dpi;
    const double w = t.pixmap->width(), h = t.pixmap->height();
    const int nw = static_cast<int>(w * f), nh = static_cast<int>(h * f);
    // A band that would shrink to nothing stays as it is.
    if (nw < 1 || nh < 1)
        return 0;
    QPixmap *scaled = new QPixmap(QPixmap::fromImage(
        t.pixmap->toImage().scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    delete t.pixmap;
    t.pixmap = scaled;
    t.dpi = resolution;
    t.requestedDpi = 0;
    return static_cast<int32_t>(4 * w * h - 4 * w * h * f * f);
}

int32_t image::release_level(int tile, bool force)
{
    if (tile < 0 || tile >= preview_max_tiles)
        return 0;
    imageTile &t = tiles[tile];
    if (!t.pixmap)
        return 0;
    if (!force && (t.proofStamp & tile_proofed_bit))
        return scale_level(tile, static_cast<int32_t>(initialWidth));
    // Read before the delete, at 4 bytes a pixel.
    const int32_t freed = 4 * t.pixmap->width() * t.pixmap->height();
    delete t.pixmap;
    t.pixmap = nullptr;
    t.dpi = 0;
    t.requestedDpi = 0;
    t.requestStamp = -1;
    return freed;
}
