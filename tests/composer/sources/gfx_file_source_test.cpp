// Tests of the image file source: images added and delivered with the source's page words,
// thumbnails handed out once and then read from the cache, tiles at every level, the CMYK
// profile that the composer names, files of the cache directory, full name ranges, and images
// added and looked up from several threads.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <atomic>
#include <lcms2.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "composer/sources/image_fixture.h"
#include "composer/sources/qt_app.h"
#include "sources/gfxFileSource.h"
#include "sources/image_decoder.h"

namespace {

using qf_test::tiff_layout;

// What the page callback received: page word, image size, level, resolution, mode flags.
struct delivery {
    int32_t word, width, height, level, resolution, mode, tile;
    QImage image;
};

// Passed to the source as the callback's user pointer, so the static call() can reach it. Each
// delivery is appended in order, and answer is what the source gets back, which lets a test check
// where that value ends up.
struct receiver {
    std::vector<delivery> got;
    int32_t answer = 0;
    static int32_t call(int32_t word, int32_t percent, void *user, void *record)
    {
        receiver *r = (receiver *)user;
        source_bitmap *b = (source_bitmap *)record;
        EXPECT_EQ(100, percent);
        // copy() duplicates the pixels, so a recorded image stays valid whatever becomes of the
        // bitmap it came from.
        r->got.push_back({word, b->image->width(), b->image->height(), b->level, b->resolution,
                          b->mode_flags, b->tile, b->image->copy()});
        return r->answer;
    }
};

// Collects the error texts of failed adds as "module: text", so tests can check both that a
// failure was reported and that a success was silent.
struct errors {
    std::vector<std::string> texts;
    static void call(const char *module, const char *text, void *user)
    {
        ((errors *)user)->texts.push_back(std::string(module) + ": " + text);
    }
};

void no_progress(QString, int, void *) {}

class gfx_file_source : public ::testing::Test {
protected:
    // Every test gets a fresh source with an empty list and an empty cache directory, so image
    // indexes start at 0 and cache names at _000.
    void SetUp() override
    {
        qf_test::qt_app();
        env_ = new qf_test::env();
        cache_ = env_->path("preview_pid1");
        ASSERT_EQ(0, mkdir(cache_.c_str(), 0700));
        source_ = new gfxFileSource(cache_.c_str());
    }
    // The source goes first, because its cache directory was made under a path of env_.
    void TearDown() override
    {
        delete source_;
        delete env_;
    }
    std::string tiff(const std::string &name, const tiff_layout &s)
    {
        const std::string p = env_->path(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns a string.
        EXPECT_TRUE(qf_test::write_tiff(p, s));
        return p;
    }
    // Adds through the slot and returns the slot's own result: 0, an error code, or the callback's
    // answer once a callback is known. Error texts gather in errors_ over the whole test.
    int add(const std::string &path, int mode = 0)
    {
        return source_->slot_addExternalImage(QString::fromStdString(path), no_progress,
                                              errors::call, mode, &errors_);
    }
    qf_test::env *env_ = nullptr;
    std::string cache_;
    gfxFileSource *source_ = nullptr;
    errors errors_;
};

// Follows two images through three states: added while no callback is known, delivered by
// render_all_pages, and delivered again from the cache. A third add then shows that a known
// callback is called straight from the slot.
TEST_F(gfx_file_source, ThumbnailsAreDeliveredOnceThenReadFromTheCache)
{
    tiff_layout s;
    s.width = 800;
    s.height = 600;
    s.rows_per_strip = 64;
    const std::string a = tiff("a.tif", s);
    s.width = 300;
    s.height = 200;
    const std::string b = tiff("b.tif", s);
    receiver r;
    // Added before any callback is known: kept, not delivered.
    EXPECT_EQ(0, add(a));
    EXPECT_EQ(0, add(b));
    EXPECT_EQ(2, source_->page_count());
    // With true nothing is delivered, although two images are waiting; the same call with false
    // hands out both.
    EXPECT_EQ(0, source_->render_all_pages(true, receiver::call, &r));
    EXPECT_TRUE(r.got.empty());
    EXPECT_EQ(0, source_->render_all_pages(false, receiver::call, &r));
    ASSERT_EQ(2u, r.got.size());
    // A page word is 0x8000 with the image's index in the low bits, so the second image has
    // 0x8001.
    EXPECT_EQ(0x8000, r.got[0].word);
    EXPECT_EQ(0x8001, r.got[1].word);
    const preview_geometry *g = source_->get_geometry(0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->resolutions[0], r.got[0].resolution);
    EXPECT_EQ(0, r.got[0].level);
    // The thumbnail is the full picture divided by the ratio of highest to lowest resolution. If
    // that ratio is 4, 800 x 600 becomes 200 x 150.
    const int32_t ratio = g->resolutions[g->level_count - 1] / g->resolutions[0];
    EXPECT_EQ(800 / ratio, r.got[0].width);
    EXPECT_EQ(600 / ratio, r.got[0].height);
    // The second time the thumbnail is read from the cache file at level 0: same size, and
    // the same picture within the scaling's rounding.
    EXPECT_EQ(0, source_->render_all_pages(false, receiver::call, &r));
    ASSERT_EQ(4u, r.got.size());
    EXPECT_EQ(0x8000, r.got[2].word);
    ASSERT_EQ(r.got[0].image.size(), r.got[2].image.size());
    // Mean difference of the green channel per pixel. It must stay below 3 of 255 steps, which
    // allows for rounding but not for a different or shifted picture.
    double sum = 0;
    for (int y = 0; y < r.got[0].height; ++y)
        for (int x = 0; x < r.got[0].width; ++x)
            sum += std::abs(qGreen(r.got[0].image.pixel(x, y)) - qGreen(r.got[2].image.pixel(x, y)));
    EXPECT_LT(sum / (r.got[0].width * r.got[0].height), 3.0);
    EXPECT_TRUE(errors_.texts.empty());

    // Added with a callback known: delivered at once with the request's mode flags, and the
    // callback's answer is the slot's result.
    r.answer = 1;
    // The file of image 1 is added a second time and still gets an entry of its own, index 2,
    // hence the page word 0x8002.
    EXPECT_EQ(1, add(b, 0x20));
    ASSERT_EQ(5u, r.got.size());
    EXPECT_EQ(0x8002, r.got[4].word);
    EXPECT_EQ(0x20, r.got[4].mode);
}

// Runs a table of render_tile requests against one picture with three levels, checking which level
// is chosen, how large the tile is, and which code a bad request returns.
TEST_F(gfx_file_source, TilesAtEveryLevelAndTheirBounds)
{
    tiff_layout s;
    s.width = 1000;
    s.height = 800;
    s.rows_per_strip = 32;
    ASSERT_EQ(0, add(tiff("levels.tif", s)));
    const preview_geometry *g = source_->get_geometry(0);
    ASSERT_TRUE(g);
    ASSERT_EQ(3, g->level_count);   // 30, 60, 120 dpi
    struct tile_case {
        int32_t index, tile, resolution;
        int32_t result, level, width, height;
    };
    // Height of tile 1 in rows of the full-size picture; level 1 shows half of it and level 0 a
    // quarter.
    const int32_t th = (int32_t)g->tile_height[1];
    // A resolution between two levels takes the next higher one: 100 is served from 120 (level 2)
    // and 31 from 60 (level 1). Above the highest level, 121 gives -2; an image or tile index out
    // of range gives -1. Resolution 0 yields the whole picture, 1000 / 4 by 800 / 4, even though
    // tile 3 is asked for.
    const tile_case cases[] = {
        {0, 1, 120, 0, 2, 1000, th},
        {0, 1, 100, 0, 2, 1000, th},
        {0, 1, 60, 0, 1, 500, th / 2},
        {0, 1, 31, 0, 1, 500, th / 2},
        {0, 1, 30, 0, 0, 250, th / 4},
        {0, 3, 0, 0, 0, 250, 200},          // the whole picture at the first level
        {0, 0, 121, -2, 0, 0, 0},
        {0, 16, 60, -1, 0, 0, 0},
        {0, g->tile_count, 60, -1, 0, 0, 0},
        {1, 0, 60, -1, 0, 0, 0},
        {-1, 0, 60, -1, 0, 0, 0},
    };
    for (const tile_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.tile) + "@"
                     + std::to_string(c.resolution));
        receiver r;
        EXPECT_EQ(c.result, source_->render_tile(c.index, c.tile, c.resolution, receiver::call, &r));
        // A refused request must not reach the callback at all, so an error code never comes with
        // a picture.
        if (c.result != 0) {
            EXPECT_TRUE(r.got.empty());
            continue;
        }
        ASSERT_EQ(1u, r.got.size());
        EXPECT_EQ(c.level, r.got[0].level);
        EXPECT_EQ(c.width, r.got[0].width);
        EXPECT_EQ(c.height, r.got[0].height);
        // The delivery carries the resolution that was asked for, not that of the level used: a
        // request for 100 reports 100 though level 2 has 120. Only a request for 0 is reported as
        // the first level's 30.
        EXPECT_EQ(c.resolution ? c.resolution : 30, r.got[0].resolution);
        EXPECT_EQ(0x8000 | c.index, r.got[0].word);
        // Only the highest level can be compared exactly, since the lower ones are scaled. The
        // pattern is computed in picture coordinates, so row 3 of the tile is row tile_start[1] +
        // 3 of the picture.
        if (c.level == 2) {
            // Full size, read as stored: tile 1 starts at its start row.
            const QRgb p = r.got[0].image.pixel(17, 3);
            const int32_t y = (int32_t)g->tile_start[1] + 3;
            EXPECT_EQ((int)qf_test::pattern(17, y, 0, 8), qRed(p));
            EXPECT_EQ((int)qf_test::pattern(17, y, 2, 8), qBlue(p));
        }
    }
}

// Checks that a preview describes two things at once: the 32-bit bitmap it shows, through header,
// and the 16-bit file it came from, through the native fields.
TEST_F(gfx_file_source, PreviewDescribesTheSourcePicture)
{
    tiff_layout s;
    s.samples = 4;
    s.bits = 16;
    s.extra = 2;
    s.resolution = 150;
    ASSERT_EQ(0, add(tiff("deep.tif", s)));
    source_bitmap *b = nullptr;
    ASSERT_EQ(0, source_->read_tile(0, 0, 0, &b));
    source_preview *p = (source_preview *)source_->get_preview(b);
    ASSERT_TRUE(p);
    EXPECT_EQ(b, p->bitmap);
    EXPECT_EQ(b->image->width(), p->header.width);
    EXPECT_EQ(32, p->header.bpp);
    // The header points into the bitmap's own pixels and holds no copy, so the bitmap has to
    // outlive the preview; hence the order of the two frees at the end.
    EXPECT_EQ(b->image->bits(), p->header.display);
    EXPECT_EQ(0, p->header.is_tile);
    EXPECT_EQ("deep.tif", p->name.toStdString());
    EXPECT_EQ("default", p->profile_description.toStdString());
    EXPECT_EQ(16, p->bits_per_sample);
    EXPECT_EQ(37, p->native_width);
    // Physical width is in hundredths of an inch: 37 pixels at 150 dpi give 37 * 100 / 150 =
    // 24.67.
    EXPECT_NEAR(37 * 100.0 / 150, p->native_physical_width, 0.01);
    EXPECT_EQ(source_colour_alpha, p->colour_flags);
    EXPECT_EQ(1, p->page_number);
    source_->free_preview(p);
    gfxFileSource::free_bitmap(b);
}

// Pixel (x, y) of a CMYK picture shown through a profile file, as Little CMS gives it.
QRgb through_profile(const std::string &profile, const unsigned char cmyk[4])
{
    std::string data = qf_test::read_file(profile);
    cmsHPROFILE in = cmsOpenProfileFromMem(data.data(), (cmsUInt32Number)data.size());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    // Little CMS writes blue, green and red and leaves the fourth byte as it was, so it is preset
    // to opaque. The return statement reads the bytes back to front for that reason.
    unsigned char out[4] = {0, 0, 0, 255};
    cmsDoTransform(t, cmyk, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(in);
    return qRgb(out[2], out[1], out[0]);
}

// Computes the expected colour of one pixel independently with Little CMS, first through the
// built-in profile and then through the one named by path, and compares each with what the source
// shows.
TEST_F(gfx_file_source, CmykWithoutProfileFollowsTheProfileTheComposerNames)
{
    tiff_layout s;
    s.samples = 4;
    s.photometric = 5;
    ASSERT_EQ(0, add(tiff("cmyk.tif", s)));
    const std::string builtin = std::string(QF_BUILD_DIR)
                                + "/runtime/share/profiles/ISOcoated_v2_eci.icc";
    const std::string other = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
    const unsigned char px[4] = {(unsigned char)qf_test::pattern(5, 7, 0, 8),
                                 (unsigned char)qf_test::pattern(5, 7, 1, 8),
                                 (unsigned char)qf_test::pattern(5, 7, 2, 8),
                                 (unsigned char)qf_test::pattern(5, 7, 3, 8)};
    const preview_geometry *g = source_->get_geometry(0);
    const int32_t top = g->resolutions[g->level_count - 1];
    // Reads tile 0 at the highest resolution, where the picture is not scaled, so pixel (5, 7) is
    // exactly the sample set in px. The bitmap is freed here and only the colour leaves the
    // lambda.
    auto shown = [&]() {
        source_bitmap *b = nullptr;
        EXPECT_EQ(0, source_->read_tile(0, 0, top, &b));
        QRgb p = b && b->image ? b->image->pixel(5, 7) : 0;
        gfxFileSource::free_bitmap(b);
        return p;
    };
    // Each channel may differ by up to 2 steps, so 100 against 102 passes and 100 against 103 does
    // not.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2
               && std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    const QRgb before = shown();
    EXPECT_TRUE(near(through_profile(builtin, px), before));
    EXPECT_EQ(255, qAlpha(before));
    // The image is not added again, so the new profile has to take effect on tiles read from an
    // image already in the list.
    source_->set_cmyk_profile_path(QString::fromStdString(other));
    const QRgb after = shown();
    EXPECT_TRUE(near(through_profile(other, px), after));
    // Guards the test itself: if both profiles gave the same colour here, the check above would
    // pass even with the path ignored.
    EXPECT_FALSE(near(before, after));
}

// Covers which files are converted into the cache, and what a failed add leaves behind: its code,
// an unchanged list and untouched cache files.
TEST_F(gfx_file_source, FilesOfTheCacheDirectoryAndUnreadableFiles)
{
    tiff_layout s;
    // A tiled TIFF in the cache directory is one of ours: not converted again.
    const std::string striped = cache_ + "/striped.tif";
    ASSERT_TRUE(qf_test::write_tiff(striped, s));
    const std::string tiled = cache_ + "/tiled_000.tif";
    ASSERT_EQ(0, qf_test::run({"tiffcp", "-t", "-w", "128", "-l", "128", striped, tiled}));
    ASSERT_EQ(0, add(tiled));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(cache_ + "/tiled_001.tif")));
    // Lying in the cache directory is not enough to be taken as it is: this file is stored in
    // strips, so it is converted and gets a cache name of its own.
    ASSERT_EQ(0, add(striped));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(cache_ + "/striped_000.tif")));
    EXPECT_EQ(2, source_->page_count());

    // Files that cannot be added leave nothing in the list.
    const std::string junk = env_->path("junk.dat"), broken = env_->path("broken.tif");
    ASSERT_TRUE(qf_test::write_file(junk, "no picture"));
    ASSERT_TRUE(qf_test::write_file(broken, "no picture"));
    // Both files hold the same text, so the name makes the difference: the .dat file is refused as
    // unsupported, while the .tif file is taken as a TIFF and fails on opening.
    EXPECT_EQ(image_not_supported, add(junk));
    EXPECT_EQ(image_not_opened, add(broken));
    EXPECT_EQ(2, source_->page_count());
    EXPECT_EQ(nullptr, source_->get_geometry(2));

    // Every cache name of a file taken: the add fails with its code and a text.
    const std::string full = env_->path("full.tif");
    ASSERT_TRUE(qf_test::write_tiff(full, s));
    // Cache names have three digits, so 000 to 999 uses up every name for "full".
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/full_%03d.tif", n);
        ASSERT_TRUE(qf_test::write_file(cache_ + name, "another image"));
    }
    // The failed adds above may have left texts; clearing them makes the count below belong to
    // this add alone.
    errors_.texts.clear();
    EXPECT_EQ(cache_names_taken, add(full));
    EXPECT_EQ(2, source_->page_count());
    ASSERT_EQ(1u, errors_.texts.size());
    // The first taken name still holds its old content, so the add did not overwrite it while
    // looking for a free one.
    EXPECT_EQ("another image", qf_test::read_file(cache_ + "/full_000.tif"));
}

// Compares whole pictures with the output of the command-line decoders, pixel for pixel and with
// no tolerance, so any loss on the way through the cache shows up.
TEST_F(gfx_file_source, PicturesThatCupsShipsAreCachedAsTheirDecodersShowThem)
{
    struct shipped_case {
        const char *file;
        std::vector<std::string> decoder;   // writes the reference PNM to standard output
        int32_t type_before, width, height;
    };
    const std::string dir = "/usr/share/cups/doc-root/images/";
    const shipped_case cases[] = {
        {"smiley.jpg", {"djpeg", "-pnm", dir + "smiley.jpg"}, source_type_jpeg, 445, 570},
        {"sample-image.png", {"pngtopnm", dir + "sample-image.png"}, source_type_qt, 257, 257},
    };
    for (const shipped_case &c : cases) {
        SCOPED_TRACE(c.file);
        // GTEST_SKIP returns from the whole test, so one missing file also leaves out the cases
        // after it.
        if (!QFileInfo::exists(QString::fromStdString(dir + c.file)))
            GTEST_SKIP() << "cups-server-common is not installed";
        // New images go to the end of the list, so the count before the add is the index of the
        // image about to be added.
        const int32_t index = source_->page_count();
        ASSERT_EQ(0, add(dir + c.file));
        source_image *image = source_->image_at(index);
        ASSERT_TRUE(image);
        EXPECT_EQ(c.width, image->full_width);
        EXPECT_EQ(c.height, image->full_height);
        // After the add the entry stands for the tiled TIFF in the cache, so its type is no longer
        // that of the file given.
        EXPECT_EQ(source_type_tiff, image->type);
        std::string pnm;
        ASSERT_EQ(0, qf_test::run(c.decoder, &pnm));
        ASSERT_TRUE(qf_test::write_file(env_->path("ref.pnm"), pnm));
        qf_test::pnm_image want;
        ASSERT_TRUE(qf_test::read_pnm(env_->path("ref.pnm"), &want));
        ASSERT_EQ(c.width, want.width);
        // The highest level's tiles hold the decoder's pixels.
        const preview_geometry *g = source_->get_geometry(index);
        // Mismatches are counted and checked once; an EXPECT per pixel could print over 250,000
        // failures for the 445 x 570 picture.
        int differ = 0;
        for (int t = 0; t < g->tile_count; ++t) {
            source_bitmap *b = nullptr;
            ASSERT_EQ(0, source_->read_tile(index, t, g->resolutions[g->level_count - 1], &b));
            for (int y = 0; y < b->image->height(); ++y)
                for (int x = 0; x < b->image->width(); ++x) {
                    const QRgb p = b->image->pixel(x, y);
                    // Tiles start at row tile_start[t] of the picture, while the reference is one
                    // block of samples. For 445 pixels of 3 channels, the offset is
                    // ((tile_start[t] + y) * 445 + x) * 3.
                    const uint16_t *q = &want.samples[((size_t)(g->tile_start[t] + y) * want.width + x)
                                                      * want.channels];
                    // 1 for a colour reference and 0 for a grey one, so q[0], q[k], q[2 * k] are
                    // either the three channels or the single grey value three times.
                    const int k = want.channels == 3;
                    differ += qRed(p) != q[0] || qGreen(p) != q[k] || qBlue(p) != q[2 * k];
                }
            gfxFileSource::free_bitmap(b);
        }
        EXPECT_EQ(0, differ);
    }
}

// Three threads add the same file four times each while a fourth keeps looking images up. Indexes
// and cache names must come out distinct, and a lookup must never meet a half-added image.
TEST_F(gfx_file_source, ImagesAddedAndLookedUpFromSeveralThreads)
{
    tiff_layout s;
    s.width = 64;
    s.height = 48;
    const std::string path = tiff("shared.tif", s);
    receiver r;
    // The list is still empty, so there is no picture to deliver; the call only makes a callback
    // known before the threads start.
    source_->render_all_pages(false, receiver::call, &r);
    std::atomic<bool> done{false};
    std::atomic<int> lookups{0};
    std::thread reader([&] {
        while (!done) {
            // Each index below a count already read must have its geometry, so an image may be
            // counted only once it can be looked up.
            const int n = source_->page_count();
            for (int i = 0; i < n; ++i) {
                const preview_geometry *g = source_->get_geometry(i);
                EXPECT_TRUE(g && g->width == 64);
                ++lookups;
            }
        }
    });
    std::vector<std::thread> adders;
    // Sized in advance so that each add writes its own element, t * 4 + k, from 0 to 11 (t = 2, k
    // = 3), and the threads need no lock. The -1 marks an add that stored no index.
    std::vector<int32_t> indexes(12, -1);
    for (int t = 0; t < 3; ++t)
        adders.emplace_back([&, t] {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(0, source_->add_image(QString::fromStdString(path), nullptr, false, 1, 0,
                                                &indexes[(size_t)(t * 4 + k)]));
        });
    for (std::thread &a : adders)
        a.join();
    // Set only after all adders have been joined, so the reader keeps looking up until the last
    // image is in.
    done = true;
    reader.join();
    EXPECT_EQ(12, source_->page_count());
    // Which thread gets which index is left to chance, so the values are sorted first. They must
    // then be exactly 0 to 11; a duplicate, a gap or a leftover -1 breaks the match.
    std::sort(indexes.begin(), indexes.end());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(i, indexes[(size_t)i]);
    // Twelve distinct cache files.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(cache_ + "/shared_011.tif")));
}

} // namespace
