// Tests of the resolution levels of file-source pictures: the levels, tiles and sizes of
// photos with and without a resolution, a huge scan, an A4 PDF page and tiny pictures.
#include <gtest/gtest.h>

#include <vector>

#include "sources/image_levels.h"
#include "sources/source_image.h"

namespace {

struct level_case {
    const char *what;
    int32_t width, height;
    int32_t type;
    double working_width, working_height;      // given physical size, 1/100 inch
    std::vector<int32_t> levels;
    int32_t top;
    int32_t tiles, tile_rows, last_tile_rows;
    int32_t highest_width, highest_height;
    double working_width_after, working_height_after;
};

TEST(image_levels, LevelsTilesAndSizesOfTheKnownPictures)
{
    const level_case cases[] = {
        {"4000x3000 at 300 dpi", 4000, 3000, source_type_tiff, 4000 * 100.0 / 300,
         3000 * 100.0 / 300, {37, 74, 148, 296}, 300, 5, 600, 600, 3946, 2960, 1333.33, 1000},
        {"1000x800 without resolution", 1000, 800, source_type_qt, 0, 0, {30, 60, 120}, 120, 5,
         160, 160, 1000, 800, 833.33, 666.67},
        {"1000x800 at 72 dpi", 1000, 800, source_type_jpeg, 1000 * 100.0 / 72,
         800 * 100.0 / 72, {36, 72, 144}, 144, 5, 160, 160, 1000, 800, 694.44, 555.56},
        {"20000x15000 at 300 dpi", 20000, 15000, source_type_tiff, 20000 * 100.0 / 300,
         15000 * 100.0 / 300, {37, 74, 148, 296}, 300, 15, 1000, 1000, 19733, 14800, 6666.67,
         5000},
        // The highest level delivers all 4960 pixels although it is labelled 296 dpi.
        {"A4 PDF page", 4960, 7014, source_type_pdf, 826.78, 1169.29, {37, 74, 148, 296}, 599,
         5, 1392, 1446, 2451, 3466, 826.78, 1169.29},
        {"2 x 2 pixels", 2, 2, source_type_qt, 0, 0, {1}, 1, 5, 0, 2, 2, 2, 200, 200},
        {"2 x 1000 pixels", 2, 1000, source_type_qt, 0, 0, {120}, 120, 5, 200, 200, 2, 1000,
         1.67, 833.33},
        {"1000 x 2 pixels", 1000, 2, source_type_qt, 0, 0, {120}, 120, 5, 0, 2, 1000, 2,
         833.33, 1.67},
    };
    for (const level_case &c : cases) {
        SCOPED_TRACE(c.what);
        source_image image;
        image.type = c.type;
        image.working_width = c.working_width;
        image.working_height = c.working_height;
        compute_levels(&image, c.width, c.height);
        const preview_geometry &g = image.geometry;
        ASSERT_EQ((int)c.levels.size(), g.level_count);
        for (int l = 0; l < g.level_count; ++l)
            EXPECT_EQ(c.levels[l], g.resolutions[l]) << "level " << l;
        EXPECT_EQ(c.top, (int32_t)image.top_resolution);
        EXPECT_EQ(c.tiles, g.tile_count);
        EXPECT_EQ(c.tile_rows, g.tile_height[0]);
        EXPECT_EQ(c.last_tile_rows, g.tile_height[g.tile_count - 1]);
        EXPECT_EQ(c.highest_width, image.width_at_highest);
        EXPECT_EQ(c.highest_height, image.height_at_highest);
        EXPECT_NEAR(c.working_width_after, image.working_width, 0.01);
        EXPECT_NEAR(c.working_height_after, image.working_height, 0.01);
        EXPECT_EQ(c.width, g.width);
        EXPECT_EQ(c.height, g.height);
        EXPECT_EQ(c.width, image.full_width);
        // Tiles follow each other without gap over every row, and the image keeps a copy.
        int64_t next = 0;
        for (int k = 0; k < g.tile_count; ++k) {
            EXPECT_EQ(next, g.tile_start[k]) << "tile " << k;
            EXPECT_EQ(g.tile_start[k], image.tile_start[k]);
            EXPECT_EQ(g.tile_height[k], image.tile_height[k]);
            next += g.tile_height[k];
        }
        EXPECT_EQ(c.height, next);
    }
}

TEST(image_levels, TileCountFollowsThePixelsReadAtTheHighestLevel)
{
    // An A4 PDF page at 1200 dpi: the highest level reads all 9920 x 14028 pixels, about 139
    // million, so each of 7 tiles holds about 20 million, not 4 times that.
    source_image image;
    image.type = source_type_pdf;
    image.working_width = 826.78;
    image.working_height = 1169.29;
    compute_levels(&image, 9920, 14028);
    EXPECT_EQ(7, image.geometry.tile_count);
    for (int k = 0; k < image.geometry.tile_count; ++k)
        EXPECT_LE(image.geometry.tile_height[k] * 9920, 2 * image_tile_pixels) << "tile " << k;
    // The rows of every tile but the last divide by 2 to the power of the halvings.
    EXPECT_EQ(0, image.geometry.tile_height[0] % 16);
}

} // namespace
