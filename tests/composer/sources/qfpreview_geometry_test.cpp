// Tests of the preview cache's levels and tiles (page sizes from A4 to very large, sizes that
// are not positive), its level table (growth past ten levels, a table that cannot grow) and its
// level files (mode, names taken by someone else, a file replaced behind its back, release).
#include <sys/stat.h>
#include <unistd.h>

#include "composer/sources/preview_fixture.h"

using qf_test::preview_test;

namespace {

struct geometry_case {
    const char *what;
    int32_t width, height;            // 1/1000 inch
    int32_t base, highest;
    std::vector<int32_t> levels;
    int64_t pixel_width, pixel_height;
    std::vector<int64_t> tiles;       // heights at the highest level
};

} // namespace

TEST_F(preview_test, LevelsAndTilesOfPageSizes)
{
    const geometry_case cases[] = {
        {"A4", 8268, 11693, 30, 240, {30, 60, 120, 240}, 1984, 2806, {2806}},
        {"100 x 100 in", 100000, 100000, 30, 120, {30, 60, 120}, 12000, 12000,
         {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}},
        {"400 x 400 in", 400000, 400000, 4, 32, {4, 8, 16, 32}, 12800, 12800,
         {1424, 1424, 1424, 1424, 1424, 1424, 1424, 1424, 1408}},
        {"44 x 60 in", 44000, 60000, 30, 240, {30, 60, 120, 240}, 10560, 14400,
         {1800, 1800, 1800, 1800, 1800, 1800, 1800, 1800}},
        // A page whose base would be 0 keeps 1 dpi.
        {"1000 x 700 in", 1000000, 700000, 1, 8, {1, 2, 4, 8}, 8000, 5600, {1872, 1872, 1856}},
    };
    for (const geometry_case &c : cases) {
        SCOPED_TRACE(c.what);
        qfpreview_class &q = make_cache(c.width, c.height);
        const preview_geometry &g = q.get_geometry();
        EXPECT_EQ(q.get_base_resolution(), c.base);
        EXPECT_EQ(q.get_highest_resolution(), c.highest);
        ASSERT_EQ(g.level_count, (int)c.levels.size());
        for (int i = 0; i < g.level_count; i++)
            EXPECT_EQ(g.resolutions[i], c.levels[i]);
        EXPECT_EQ(g.width, c.pixel_width);
        EXPECT_EQ(g.height, c.pixel_height);
        ASSERT_EQ(g.tile_count, (int)c.tiles.size());
        int64_t start = 0;
        for (int t = 0; t < g.tile_count; t++) {
            EXPECT_EQ(g.tile_height[t], c.tiles[t]) << t;
            EXPECT_EQ(g.tile_start[t], start) << t;
            start += c.tiles[t];
        }
    }
}

TEST_F(preview_test, PageSizesThatCannotBeShownAreRefused)
{
    const struct {
        int32_t width, height;
    } sizes[] = {{0, 11693}, {8268, 0}, {-8268, 11693}, {8268, -1},
                 // so large that even at 1 dpi a tile would pass 2 GiB
                 {2000000000, 2000000000}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        qfpreview_class q;
        ASSERT_EQ(q.init(), 0);
        EXPECT_EQ(q.set_page_size(s.width, s.height), -999);
    }
}

TEST_F(preview_test, TileHeightsFallOnRowsOfTheBaseLevel)
{
    qfpreview_class &q = make_cache(44000, 60000);
    int32_t count = 0, heights[preview_max_tiles], largest = 0;
    // 60 dpi: factor 2 over the base, 3600 rows of 8 tiles.
    ASSERT_EQ(q.calculate_tile_height(60, 3600, &count, heights, &largest), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(heights[0], 450);
    EXPECT_EQ(heights[7], 450);
    EXPECT_EQ(largest, 450);
    // Too few rows for the tiles: the last one would have none.
    EXPECT_EQ(q.calculate_tile_height(240, 7, &count, heights, &largest), -999);
    EXPECT_NE(env_->log().find("last tile has negative height"), std::string::npos);
    // A resolution below half the base still has a factor of 1.
    ASSERT_EQ(q.calculate_tile_height(10, 800, &count, heights, &largest), 0);
    EXPECT_EQ(heights[0] * 7 + heights[7], 800);
}

TEST_F(preview_test, LevelTableGrowsAndKeepsItsLevels)
{
    qfpreview_class &q = make_cache(8268, 11693);
    std::vector<std::string> paths;
    for (int i = 0; i < 11; i++) {
        ASSERT_EQ(q.alloc_preview_file_critical(10 + i), i);
        paths.push_back(level_path(10 + i));
        struct stat st;
        ASSERT_EQ(lstat(paths.back().c_str(), &st), 0) << paths.back();
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The eleventh level grew the table; the first ten keep their entries and files.
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(q.find_preview_file(10 + i), i);
        EXPECT_EQ(level_path(10 + i), paths[i]);
        EXPECT_TRUE(qf_test::exists(paths[i]));
    }
    EXPECT_EQ(q.alloc_preview_file_critical(12), 2);
    // A table that cannot grow stays as it was: every level and file is still there, and
    // release deletes them all.
    for (int i = 11; i < 20; i++)
        ASSERT_EQ(q.alloc_preview_file_critical(10 + i), i);
    g_support->set_alloc_refusal([](uint32_t, const char *owner) {
        return std::string(owner) == "qfpreview: level table";
    });
    EXPECT_EQ(q.alloc_preview_file_critical(99), -1);
    g_support->set_alloc_refusal(nullptr);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(q.find_preview_file(10 + i), i);
    EXPECT_EQ(q.find_preview_file(99), -1);
    q.release();
    for (const std::string &p : paths)
        EXPECT_FALSE(qf_test::exists(p)) << p;
}

TEST_F(preview_test, LevelFilesAreTheCachesOwn)
{
    // The next temporary name the cache will take, and files planted under its level names.
    char next[QF_PATH_MAX];
    g_os->make_temp_name(next);
    std::string base(next);
    int n = std::stoi(base.substr(base.rfind('_') + 1));
    std::string stem = base.substr(0, base.rfind('_') + 1) + std::to_string(n + 1);
    std::string planted = stem + "_30.tmp", victim = env_->path("victim"), linked = stem + "_60.tmp";
    ASSERT_TRUE(qf_test::write_file(planted, "someone else's"));
    ASSERT_TRUE(qf_test::write_file(victim, "keep me"));
    ASSERT_EQ(symlink(victim.c_str(), linked.c_str()), 0);

    qfpreview_class &q = make_cache(8268, 11693);
    ASSERT_GE(q.alloc_preview_file_critical(30), 0);
    ASSERT_GE(q.alloc_preview_file_critical(60), 0);
    std::string p30 = level_path(30), p60 = level_path(60);
    EXPECT_NE(p30, planted);
    EXPECT_NE(p60, linked);
    EXPECT_NE(p30.find("_30.tmp"), std::string::npos);

    doc_.pages = 1;
    ASSERT_EQ(q.create_all_previews(30, nullptr, nullptr), 0);
    EXPECT_EQ(qf_test::read_file(planted), "someone else's");
    EXPECT_EQ(qf_test::read_file(victim), "keep me");
    EXPECT_FALSE(read_page(0, 30).empty());

    // A file put in the level file's place is neither read nor written, nor deleted.
    std::string other = env_->path("other");
    ASSERT_TRUE(qf_test::write_file(other, "not a preview"));
    ASSERT_EQ(rename(other.c_str(), p30.c_str()), 0);
    int r = 0;
    EXPECT_TRUE(read_page(0, 30, -1, &r).empty());
    EXPECT_EQ(r, -5);
    EXPECT_NE(env_->log().find("has been replaced"), std::string::npos);
    preview_file f;
    ASSERT_EQ(q.get_preview_file_critical(30, &f), 0);
    f.rendering = 0;
    ASSERT_EQ(q.set_preview_file_critical(30, &f), 0);
    EXPECT_EQ(q.create_all_previews(30, nullptr, nullptr), -5);
    EXPECT_EQ(qf_test::read_file(p30), "not a preview");
    q.release();
    EXPECT_EQ(qf_test::read_file(p30), "not a preview");
    EXPECT_FALSE(qf_test::exists(p60));
    unlink(p30.c_str());
    unlink(planted.c_str());
    unlink(linked.c_str());
}
