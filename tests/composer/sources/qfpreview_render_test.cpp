// Tests of the preview renders on a synthetic renderer: the base pass and the pass over the
// higher levels, tiles of every level, what the callback's answers do, renders that end early
// (a failed line, a cancel, a full disk), the pixel orders of the routes, and the reduction.
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "composer/sources/preview_fixture.h"
#include "sources/preview_compress.h"
#include "sources/preview_pixels.h"

using qf_test::preview_test;
using qf_test::synthetic_page;
using qf_test::reduced_page;
using qf_test::first_difference;

namespace {

// 2 x 3 inches: 60 x 90 pixels at the base, 480 x 720 at 240 dpi.
const int32_t small_w = 2000, small_h = 3000;

} // namespace

// The two passes run on one cache, base first. The expected pixels of 60 and 120 dpi are
// reductions of the 240 dpi page, not pages drawn at those resolutions, so the test pins down that
// the lower levels derive from the top one.
TEST_F(preview_test, BasePassAndHigherLevelsHoldEveryPage)
{
    // With 0 every level above the base is a single tile; with 100000 each of them has four, so
    // the second round also covers the joins between tiles.
    for (int64_t tile_pixels : {0, 100000}) {
        SCOPED_TRACE(tile_pixels);
        doc_.pages = 3;
        qfpreview_class &q = make_cache(small_w, small_h, tile_pixels);
        qf_test::callback_log base;
        ASSERT_EQ(q.create_all_previews(30, qf_test::callback_log::call, &base), 0);
        EXPECT_EQ(q.get_page_count(), 3);
        EXPECT_EQ(base.reports(), 3);
        preview_file f;
        ASSERT_EQ(q.get_preview_file_critical(30, &f), 0);
        EXPECT_EQ(f.complete, 1);
        // The base pass makes no file for a higher level; a lookup of a level without one gives
        // -1.
        EXPECT_EQ(q.find_preview_file(60), -1);
        for (int p = 0; p < 3; p++)
            EXPECT_EQ(first_difference(read_page(p, 30), synthetic_page(doc_, p, 60, 90, 30)), -1) << p;

        qf_test::callback_log high;
        ASSERT_EQ(q.create_all_previews(240, qf_test::callback_log::call, &high), 0);
        EXPECT_EQ(high.reports(), 3);
        // One render at 240 dpi fed the three levels above the base.
        EXPECT_EQ(doc_.resolutions, (std::vector<int>{30, 240}));
        for (int p = 0; p < 3; p++) {
            std::vector<unsigned char> top = synthetic_page(doc_, p, 480, 720, 240);
            for (int32_t d : {60, 120, 240}) {
                SCOPED_TRACE(testing::Message() << "page " << p << " at " << d);
                // For 60 dpi the factor is 4, which makes the page 480 / 4 = 120 pixels wide and
                // 720 / 4 = 180 high.
                int f = 240 / d;
                preview_thumbnail t = thumbnail(p, d);
                EXPECT_EQ(t.width, 480 / f);
                EXPECT_EQ(t.height, 720 / f);
                EXPECT_EQ(t.rendered_height, t.height);
                EXPECT_EQ(t.num_tiles, tile_pixels ? 4 : 1);
                std::vector<unsigned char> want = f == 1 ? top : reduced_page(top, 480, 720, f);
                EXPECT_EQ(first_difference(read_page(p, d), want), -1);
                // Each tile alone is its rows of the page.
                int64_t from = 0;
                // The tiles follow one another from the top of the page, so the running sum of
                // their uncompressed sizes is the byte offset of the next one in the expected
                // pixels.
                for (int k = 0; k < t.num_tiles; k++) {
                    std::vector<unsigned char> part(want.begin() + from, want.begin() + from + t.tile_sizes[k]);
                    EXPECT_EQ(first_difference(read_page(p, d, k), part), -1) << "tile " << k;
                    from += t.tile_sizes[k];
                }
            }
        }
        // The base level is checked again here: the pass over the higher levels must leave it
        // complete.
        for (int32_t d : {30, 60, 120, 240}) {
            ASSERT_EQ(q.get_preview_file_critical(d, &f), 0);
            EXPECT_EQ(f.complete, 1) << d;
        }
        // The list still holds this round's 30 and 240, and the second round compares it with
        // exactly those two again.
        doc_.resolutions.clear();
    }
}

// An answer of 0 leaves the record with the render, and 1 hands it to the callback's owner, who
// may still use it after the render has returned. Page 0 takes the first way, pages 1 and 2 the
// second.
TEST_F(preview_test, CallbackAnswersDecideWhoFreesTheRecord)
{
    doc_.pages = 3;
    qfpreview_class &q = make_cache(small_w, small_h);
    std::vector<preview_page_record *> kept;
    std::vector<unsigned char> inside;
    qf_test::callback_log log;
    // Only the report with progress 100 comes with a finished page; any other is answered with 0
    // so that the render goes on.
    log.answer = [&](int page, int progress, preview_page_record *r) {
        if (progress != 100)
            return 0;
        if (page == 0) {
            // Inside the callback the render's own pixels serve, without the file.
            preview_page_record *copy =
                (preview_page_record *)g_support->memalloc(sizeof *copy, "test record copy");
            *copy = *r;
            // The cache is given a copy because the answer for this page is 0 and the original
            // stays with the render.
            preview_bitmap *b = q.preview_from_page_record(copy);
            if (b)
                inside.assign(b->display, b->display + (size_t)b->bpl * b->height);
            q.free_preview(b);
            return 0;
        }
        kept.push_back(r);
        return 1;
    };
    ASSERT_EQ(q.create_all_previews(30, qf_test::callback_log::call, &log), 0);
    // Equal pixels alone would not show where they came from, so the log line proves that the
    // bitmap in memory served. The log is cleared further down, and the same text must then be
    // absent for the kept records.
    EXPECT_NE(env_->log().find("using thumbnail->bitmap_during_callback"), std::string::npos);
    // The display rule itself is checked with the read-back; here the pixels must be the page's.
    std::vector<unsigned char> shown = synthetic_page(doc_, 0, 60, 90, 30);
    // The callback saved the display pixels, not the raw ones, so the expected page goes through
    // the same conversion, in place, before the two are compared.
    preview_plain_display(shown.data(), shown.data(), 60 * 90, 0);
    EXPECT_EQ(first_difference(inside, shown), -1);
    ASSERT_EQ(kept.size(), 2u);
    // Kept records no longer point at the render's pixels: they are read from the file.
    env_->clear_log();
    // Page 0 was not kept, so entry i holds page i + 1. The fields are read before the record is
    // passed on and not touched afterwards.
    for (size_t i = 0; i < kept.size(); i++) {
        EXPECT_EQ(kept[i]->thumbnail.bitmap_during_callback, nullptr);
        EXPECT_EQ(kept[i]->page, (int)i + 1);
        preview_bitmap *b = q.preview_from_page_record(kept[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->rendered_height, 90);
        q.free_preview(b);
    }
    EXPECT_EQ(env_->log().find("bitmap_during_callback"), std::string::npos);
}

// A cancel must leave nothing behind that blocks a later pass: no page marked as rendering and no
// level marked as complete or in progress.
TEST_F(preview_test, NegativeAnswerCancelsAndTheLevelRendersAgain)
{
    doc_.pages = 3;
    qfpreview_class &q = make_cache(small_w, small_h);
    ASSERT_EQ(q.create_all_previews(30, nullptr, nullptr), 0);
    // Page 1 is marked rendering at every level; the cancel at its report clears them all.
    int32_t one = 1;
    for (int32_t d : {30, 60, 120, 240}) {
        // The status is passed by address, so it is set afresh before each call and does not
        // depend on what the previous call left in it.
        one = 1;
        ASSERT_EQ(q.set_render_status_critical(1, d, &one), 0);
    }
    qf_test::callback_log log;
    log.answer = [](int page, int progress, preview_page_record *) { return page == 1 && progress == 100 ? -1 : 0; };
    EXPECT_EQ(q.create_all_previews(240, qf_test::callback_log::call, &log), -1);
    // Pages 0 and 1 were reported, the second being the one that cancelled; page 2 was never
    // begun, hence its height of -1 below. The page count of 3 still stands from the base pass.
    EXPECT_EQ(log.reports(), 2);
    for (int32_t d : {30, 60, 120, 240})
        EXPECT_EQ(thumbnail(1, d).rendering_page, 0) << d;
    EXPECT_EQ(thumbnail(2, 240).rendered_height, -1);
    EXPECT_EQ(q.get_page_count(), 3);
    // The cancelled levels are neither complete nor taken: the next pass renders them.
    preview_file f;
    ASSERT_EQ(q.get_preview_file_critical(240, &f), 0);
    EXPECT_EQ(f.complete, 0);
    EXPECT_EQ(f.rendering, 0);
    EXPECT_EQ(q.create_all_previews(240, nullptr, nullptr), 0);
    // Three passes have run by now: the base, the cancelled one and this one. A pass that took the
    // cancelled levels as done would leave the count at 2.
    EXPECT_EQ(doc_.made.load(), 3);
    EXPECT_EQ(thumbnail(2, 60).rendered_height, 180);

    // A negative answer to progress cancels as well, in the middle of a page.
    doc_.progress_page = 1;
    doc_.progress_line = 5;
    doc_.made = 0;
    qf_test::callback_log stop;
    stop.answer = [](int page, int progress, preview_page_record *) { return page == 1 && progress == -1 ? -1 : 0; };
    qfpreview_class &p = make_cache(small_w, small_h);
    EXPECT_EQ(p.create_all_previews(30, qf_test::callback_log::call, &stop), -1);
    EXPECT_EQ(stop.reports(), 1);
    // Here the base pass itself was cancelled, so even page 0, which was finished and reported,
    // does not give the document a page count.
    EXPECT_EQ(p.get_page_count(), 0);
}

TEST_F(preview_test, RenderThatEndsEarlyLeavesThePageIncomplete)
{
    doc_.pages = 3;
    doc_.fail_page = 1;
    doc_.fail_line = 40;
    qfpreview_class &q = make_cache(small_w, small_h);
    qf_test::callback_log log;
    EXPECT_EQ(q.create_all_previews(30, qf_test::callback_log::call, &log), -10);
    EXPECT_NE(env_->log().find("pixmap.get_scanline() failed"), std::string::npos);
    {
        // The calls are pairs of page and progress. No page but the first may have been reported
        // as finished.
        std::lock_guard<std::mutex> g(log.lock);
        for (auto &c : log.calls)
            EXPECT_FALSE(c.second == 100 && c.first != 0) << c.first;
    }
    EXPECT_EQ(log.reports(), 1);
    EXPECT_EQ(thumbnail(1, 30).rendered_height, -1);
    EXPECT_EQ(thumbnail(2, 30).rendered_height, -1);
    preview_file f;
    ASSERT_EQ(q.get_preview_file_critical(30, &f), 0);
    EXPECT_EQ(f.complete, 0);
    EXPECT_EQ(f.rendering, 0);

    // A single level render goes on with the next page and fails as well.
    qf_test::callback_log single;
    EXPECT_EQ(q.create_preview(2, -1, 60, qf_test::callback_log::call, &single), -10);
    // The failing line lies inside the 180 rows of this level, so the page may hold some rows but
    // not all of them; the check therefore asks for less than the full height instead of -1.
    EXPECT_LT(thumbnail(1, 60).rendered_height, thumbnail(1, 60).height);
    EXPECT_EQ(thumbnail(2, 60).rendered_height, 180);
    EXPECT_EQ(single.reports(), 1);

    // The next request renders the level again and gets the page.
    doc_.fail_page = -1;
    qf_test::callback_log again;
    EXPECT_EQ(q.create_preview(1, -1, 30, qf_test::callback_log::call, &again), 0);
    EXPECT_EQ(again.reports(), 1);
    EXPECT_EQ(first_difference(read_page(1, 30), synthetic_page(doc_, 1, 60, 90, 30)), -1);
}

// The limit on file size holds for a whole process and could not be raised again by an ordinary
// user, so the render runs in a forked child and the parent reads the outcome from its exit code.
TEST_F(preview_test, FullDiskFailsTheRender)
{
    doc_.pages = 1;
    qfpreview_class &q = make_cache(small_w, small_h);
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files of the child may not grow past 4 KiB: the first tile at 240 dpi does not fit.
        signal(SIGXFSZ, SIG_IGN);
        // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with an error instead, much as it does on a full disk.
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        int r = q.create_all_previews(240, nullptr, nullptr);
        preview_thumbnail t = thumbnail(0, 240);
        preview_file f;
        q.get_preview_file_critical(240, &f);
        // A failed expectation in the child would not reach the parent's test result, so each
        // condition has its own bit. An exit code of 5, for instance, means a wrong return value
        // (1) and a level marked complete (4).
        int code = r == -9 ? 0 : 1;
        code |= t.rendered_height == t.height ? 2 : 0;
        code |= f.complete ? 4 : 0;
        code |= q.get_page_count() != 0 ? 8 : 0;
        // Leaving with _exit skips the exit handlers and the flushing of buffers that belong to
        // the parent's copy of the test program.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before the code is looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(preview_test, EveryPixelOrderGivesTheSameTiles)
{
    // The orders the routes deliver (pad first, pad last, the cache's own) store equal tiles.
    std::vector<std::vector<unsigned char>> files;
    for (int order : {preview_order_cache, preview_order_pad_rgb, preview_order_rgb_pad}) {
        SCOPED_TRACE(order);
        doc_.pages = 2;
        doc_.cmyk = false;
        doc_.order = order;
        qfpreview_class &q = make_cache(small_w, small_h, 100000);
        ASSERT_EQ(q.create_all_previews(240, nullptr, nullptr), 0);
        // The level file at 120 dpi is compared byte for byte between the runs, which covers the
        // reduction and the compression after the pixel order was converted. The top level is
        // compared with the page itself, so three equally wrong files would not pass.
        std::string data = qf_test::read_file(level_path(120));
        ASSERT_FALSE(data.empty());
        files.emplace_back(data.begin(), data.end());
        EXPECT_EQ(first_difference(read_page(1, 240), synthetic_page(doc_, 1, 480, 720, 240)), -1);
    }
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
}

// The first pixel of a block decides its kind. Pixels are averaged row by row until one of the
// other kind turns up, and the rest of the block is then left out, even later pixels of the first
// kind.
TEST_F(preview_test, ReductionOfBlocksKeepsRgbAndCmykApart)
{
    // Source pixels of one kind or the other: RGB (b, g, r, 0) and CMYK (k, c, m, y != 0).
    auto rgb = [](int b, int g, int r) { return std::vector<int>{b, g, r, 0}; };
    auto cmyk = [](int k, int c, int m, int y) { return std::vector<int>{k, c, m, y}; };
    struct reduction_case {
        const char *what;
        int factor, src_w, src_h, dst_w, dst_h;
        std::function<std::vector<int>(int x, int y)> pixel;
        std::vector<std::vector<int>> want;   // destination pixels, row by row
    };
    // In the first case blue is 0, 1, 2 and 3, whose mean of 1.5 becomes 2. In the second only the
    // first pixel counts: with the two RGB pixels of the lower row, red would be 95 / 3, rounded
    // to 32 instead of 31. In the last case a 3 x 3 source leaves narrower blocks at the edges,
    // averaged over the pixels they have: the top right one is (20 + 120) / 2 = 70.
    const reduction_case cases[] = {
        {"all RGB, factor 2, halves go up", 2, 2, 2, 1, 1,
         [&](int x, int y) { return rgb(x + 2 * y, 1, 10 * x); }, {{2, 1, 5, 0}}},
        {"RGB first stops at the first CMYK pixel", 2, 2, 2, 1, 1,
         [&](int x, int y) { return x == 1 && y == 0 ? cmyk(200, 200, 200, 200) : rgb(10, 20, 31 + y); },
         {{10, 20, 31, 0}}},
        {"CMYK first stops at the first RGB pixel", 2, 2, 2, 1, 1,
         [&](int x, int y) { return y == 1 ? rgb(0, 0, 0) : cmyk(10 + x, 20, 30, 1 + x); }, {{11, 20, 30, 2}}},
        {"factor 4 over mixed rows", 4, 4, 4, 1, 1,
         [&](int x, int y) { return y < 3 ? rgb(4 * y, x, 0) : cmyk(9, 9, 9, 9); }, {{4, 2, 0, 0}}},
        {"factor 8, all CMYK", 8, 8, 8, 1, 1, [&](int x, int y) { return cmyk(x, y, 100, 255); },
         {{4, 4, 100, 255}}},
        {"cut edge blocks", 2, 3, 3, 2, 2, [&](int x, int y) { return rgb(10 * x + 100 * y, 0, 0); },
         {{55, 0, 0, 0}, {70, 0, 0, 0}, {205, 0, 0, 0}, {220, 0, 0, 0}}},
    };
    qfpreview_class &q = make_cache(small_w, small_h);
    int fd = open(env_->path("tiles").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    for (const reduction_case &c : cases) {
        SCOPED_TRACE(c.what);
        preview_thumbnail src = {}, dst = {};
        src.width = c.src_w;
        src.height = src.largest_tile_height = src.tile_heights[0] = c.src_h;
        src.bpl = 4 * c.src_w;
        src.num_tiles = 1;
        src.bpp = dst.bpp = 32;
        dst.width = c.dst_w;
        dst.height = dst.largest_tile_height = dst.tile_heights[0] = c.dst_h;
        dst.bpl = 4 * c.dst_w;
        dst.num_tiles = 1;
        // The destination level is entered as 1 dpi and the source resolution passed below is the
        // factor itself, so their quotient is the factor under test.
        ASSERT_EQ(q.alloc_page_struct(0, q.alloc_preview_file_critical(1)), 0);
        // The output starts as 0xEE, a value no case expects, so a byte that was not written shows
        // up in the comparison.
        std::vector<unsigned char> in((size_t)src.bpl * c.src_h), out((size_t)dst.bpl * c.dst_h, 0xEE);
        for (int y = 0; y < c.src_h; y++)
            for (int x = 0; x < c.src_w; x++) {
                std::vector<int> p = c.pixel(x, y);
                for (int k = 0; k < 4; k++)
                    in[(size_t)y * src.bpl + 4 * x + k] = (unsigned char)p[k];
            }
        std::vector<unsigned char> packed(256);
        int64_t pos = 0;
        ASSERT_EQ(q.write_tile(0, 0, c.factor, 1, fd, &pos, &src, &dst, in.data(), out.data(), packed.data(),
                               (int64_t)packed.size()),
                  0);
        // The position started at 0, so after one tile it equals that tile's compressed size. The
        // packed buffer still holds the tile, and inflating it must give the reduced pixels back.
        EXPECT_EQ(dst.compressed_sizes[0], pos);
        std::vector<unsigned char> back(out.size());
        EXPECT_EQ(buffer_decompress(packed.data(), pos, back.data(), (int64_t)back.size()), (int64_t)back.size());
        EXPECT_EQ(back, out);
        ASSERT_EQ(out.size(), c.want.size() * 4);
        for (size_t i = 0; i < c.want.size(); i++)
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(out[4 * i + k], c.want[i][k]) << "pixel " << i << " byte " << k;
    }
    // A factor that is not whole, a tile past the last and a buffer too small are refused.
    preview_thumbnail src = {}, dst = {};
    src.width = src.height = src.largest_tile_height = src.tile_heights[0] = 4;
    src.bpl = 16;
    src.num_tiles = dst.num_tiles = 1;
    dst.width = dst.height = dst.tile_heights[0] = 2;
    // The destination tile has 2 rows but the largest tile height allows for 1, which is what the
    // third call trips over. The first call fails earlier, since 1 / 2 is 0 in whole numbers, and
    // the second asks for tile 1 where only tile 0 exists.
    dst.largest_tile_height = 1;
    dst.bpl = 8;
    std::vector<unsigned char> buf(64), packed(256);
    int64_t pos = 0;
    EXPECT_EQ(q.write_tile(0, 0, 1, 2, fd, &pos, &src, &dst, buf.data(), buf.data(), packed.data(), 256), -999);
    EXPECT_EQ(q.write_tile(0, 1, 2, 1, fd, &pos, &src, &dst, buf.data(), buf.data(), packed.data(), 256), -999);
    EXPECT_EQ(q.write_tile(0, 0, 2, 1, fd, &pos, &src, &dst, buf.data(), buf.data(), packed.data(), 256), -999);
    std::string log = env_->log();
    EXPECT_NE(log.find("scaling factor is zero (source_dpi=1 dest_dpi=2)"), std::string::npos);
    EXPECT_NE(log.find("tile out of bounds (tile=1 num_tiles=1)"), std::string::npos);
    EXPECT_NE(log.find("dst buffer overrun"), std::string::npos);
    close(fd);
}

// The flags are a bit set, 1 for RGB and 2 for CMYK, while the warning is a single number that
// also depends on the table. Two CMYK objects give warning 2 on a plain table but 1 on a grey one,
// with flag 2 both times.
TEST_F(preview_test, ColourWarningsOfPages)
{
    struct warning_case {
        const char *what;
        int kcmy, grey, rgb, cmyk;
        int page, job;
        int flags;
    };
    const warning_case cases[] = {
        {"nothing counted", 0, 0, 0, 0, 1, 1, 0},
        {"RGB on a four-colour table", 1, 0, 2, 0, 3, 3, 1},
        {"RGB and CMYK on a four-colour table", 1, 0, 2, 2, 5, 5, 3},
        {"CMYK alone", 0, 0, 0, 2, 2, 2, 2},
        {"CMYK and RGB", 0, 0, 2, 2, 4, 4, 3},
        {"CMYK on a grey printer", 0, 1, 0, 2, 1, 1, 2},
        {"one object is not counted", 1, 0, 1, 1, 1, 1, 0},
    };
    for (const warning_case &c : cases) {
        SCOPED_TRACE(c.what);
        color_table_export table = {};
        table.cmyk_input = c.kcmy;
        table.grey = (int16_t)c.grey;
        doc_.pages = 1;
        doc_.rgb_count = c.rgb;
        doc_.cmyk_count = c.cmyk;
        qfpreview_class &q = make_cache(small_w, small_h);
        // The cache is given the table's address before the render, and the table lives until the
        // end of this turn, past the last use of the cache.
        q.set_preview_table(&table);
        ASSERT_EQ(q.create_all_previews(30, nullptr, nullptr), 0);
        preview_thumbnail t = thumbnail(0, 30);
        EXPECT_EQ(t.colour_warning, c.page);
        EXPECT_EQ(t.colour_flags, c.flags);
        // The document has a single page, so the job's warning must equal that page's.
        EXPECT_EQ(q.get_colour_warning(), c.job);
    }
}
