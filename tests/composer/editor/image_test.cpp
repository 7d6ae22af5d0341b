// A source picture's pixel size bookkeeping and the freeing and shrinking of its tile bands.
#include "../sources/qt_app.h"
#include "editor/image.h"

#include <QPixmap>
#include <gtest/gtest.h>

namespace {

QPixmap *pixmap(int w, int h)
{
    // A QPixmap can only be made once the application object exists. The pixmap is allocated here
    // and handed over to the image or tile it is assigned to.
    qf_test::qt_app();
    auto *p = new QPixmap(w, h);
    p->fill(Qt::red);
    return p;
}

TEST(ImageSize, WidestTileGivesPixelSizeAndResolution)
{
    image img;
    img.pixmap = pixmap(100, 80);
    img.initialWidth = img.initialHeight = 72.9;
    img.update_base_size();   // no tile pixmap: the base resolution, truncated
    EXPECT_EQ(img.dpiX, 72);
    EXPECT_EQ(img.dpiY, 72);

    img.tiles[0].pixmap = pixmap(300, 10);
    img.tiles[0].dpi = 216;
    img.tiles[1].pixmap = pixmap(200, 10);
    img.tiles[1].dpi = 144;
    img.tiles[2].pixmap = pixmap(999, 10);   // beyond the tile count: not looked at
    img.tiles[2].dpi = 720;
    img.set_tile_count(2);
    // The widest of the two counted tiles gives the width of 300. The height follows the base
    // pixmap's proportions, 300 x 80 / 100 = 240, and not the tile's own height of 10.
    EXPECT_EQ(img.pixWidth, 300);
    EXPECT_EQ(img.pixHeight, 240);
    // With tile pixmaps counted, the same call that truncated 72.9 to 72 above now takes the
    // widest tile's 216.
    img.update_base_size();
    EXPECT_EQ(img.pixWidth, 300);
    EXPECT_EQ(img.pixHeight, 240);
    EXPECT_EQ(img.dpiX, 216);
    EXPECT_EQ(img.dpiY, 216);
}

TEST(ImageLevels, ScaleAndReleaseFreeTheRightBytes)
{
    // At four bytes per pixel the band holds 4 x 100 x 40 = 16000 bytes. A release frees them all,
    // while shrinking keeps 4 x 25 x 10 = 1000 and frees 15000.
    struct {
        const char *name;
        bool proofed, force, no_pixmap;
        int32_t freed;
        int kept_width;   // 0: the pixmap is gone
        int32_t dpi, stamp;
    } const cases[] = {
        {"no pixmap", false, false, true, 0, 0, 200, 7},
        {"plain release", false, false, false, 4 * 100 * 40, 0, 0, -1},
        {"soft-proofed band shrinks", true, false, false, 4 * 100 * 40 - 4 * 25 * 10, 25, 50, 7},
        {"forced release", true, true, false, 4 * 100 * 40, 0, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        image img;
        // The base resolution of 50 is what a soft-proofed band shrinks to: from 200 dpi that is a
        // quarter, so 100 x 40 becomes 25 x 10.
        img.initialWidth = 50;
        imageTile &t = img.tiles[3];
        t.pixmap = c.no_pixmap ? nullptr : pixmap(100, 40);
        t.dpi = 200;
        t.requestedDpi = 400;
        t.requestStamp = 7;
        t.proofStamp = c.proofed ? (tile_proofed_bit | 5) : 5;
        EXPECT_EQ(img.release_level(3, c.force), c.freed);
        EXPECT_EQ(t.pixmap ? t.pixmap->width() : 0, c.kept_width);
        if (t.pixmap) {
            EXPECT_EQ(t.pixmap->height(), 10);
        }
        EXPECT_EQ(t.dpi, c.dpi);
        EXPECT_EQ(t.requestStamp, c.stamp);
        // The pending request is cleared by a release and by a shrink alike, but left alone when
        // there was no pixmap to free.
        EXPECT_EQ(t.requestedDpi, c.no_pixmap ? 400 : 0);
    }
}

TEST(ImageLevels, ScaleLevelRescalesOrDoesNothing)
{
    image img;
    EXPECT_EQ(img.scale_level(0, 100), 0);   // no pixmap
    EXPECT_EQ(img.scale_level(-1, 100), 0);
    // The valid indices end one below preview_max_tiles, so this one and -1 lie just outside and
    // must free nothing.
    EXPECT_EQ(img.scale_level(preview_max_tiles, 100), 0);
    imageTile &t = img.tiles[0];
    t.pixmap = pixmap(100, 50);
    t.dpi = 0;   // unknown resolution: left alone
    EXPECT_EQ(img.scale_level(0, 100), 0);
    EXPECT_EQ(t.pixmap->width(), 100);
    t.dpi = 200;
    t.requestedDpi = 300;
    // Going from 200 to 100 dpi halves both sides, so 20000 bytes become 5000 and 15000 are
    // reported as freed.
    EXPECT_EQ(img.scale_level(0, 100), 4 * 100 * 50 - 4 * 50 * 25);
    EXPECT_EQ(t.pixmap->width(), 50);
    EXPECT_EQ(t.pixmap->height(), 25);
    EXPECT_EQ(t.dpi, 100);
    EXPECT_EQ(t.requestedDpi, 0);
}

} // namespace
