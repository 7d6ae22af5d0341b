// Tests of reading pages and tiles back from the preview cache: bad records and damaged files
// refused with their codes and log lines, inflate bounded by the tile, level files past 2 GiB,
// and the display pixels of a record.
#include <unistd.h>

#include "composer/sources/preview_fixture.h"

using qf_test::preview_test;

namespace {

// 2 x 3 inches: 480 x 720 pixels at 240 dpi; with 100,000 pixels a tile, four tiles.
const int32_t small_w = 2000, small_h = 3000;

} // namespace

// Each case starts from a freshly written page and damages either the level file or a copy of its
// record. The read must then return the case's code, leave the bitmap pointer null and log the
// reason. A tile of -1 asks for the whole page.
TEST_F(preview_test, DamagedFilesAndRecordsAreRefused)
{
    struct damage_case {
        const char *what;
        int tile;
        std::function<void(preview_thumbnail &t, const std::string &path)> damage;
        int result;
        const char *log;
    };
    const damage_case cases[] = {
        {"file cut short", -1, [](preview_thumbnail &, const std::string &p) { truncate(p.c_str(), 100); },
         -10, "could not read from temp preview file"},
        {"file deleted", 1, [](preview_thumbnail &, const std::string &p) { unlink(p.c_str()); }, -5,
         "temp preview file not found"},
        {"tile = num_tiles", 4, [](preview_thumbnail &, const std::string &) {}, -999,
         "requested tile 4 doesn't exist (only 4 tiles)"},
        {"negative width", -1, [](preview_thumbnail &t, const std::string &) { t.width = -60; }, -999,
         "page record out of range"},
        {"negative tile size", 2, [](preview_thumbnail &t, const std::string &) { t.compressed_sizes[2] = -5; },
         -999, "page record out of range"},
        {"rendered height above height", -1,
         [](preview_thumbnail &t, const std::string &) { t.rendered_height = t.height + 1; }, -999,
         "page record out of range"},
        {"tiles past the end of the file", 3,
         [](preview_thumbnail &t, const std::string &) {
             // Moves every tile 1 MiB further on. The whole page at 30 dpi is only 60 x 90 pixels
             // of 4 bytes, 21,600 bytes before compression, so the new offsets lie beyond the end
             // of the file.
             for (int i = 0; i < t.num_tiles; i++)
                 t.tile_offsets[i] += 1 << 20;
         },
         -10, "could not read from temp preview file"},
        // The record claims one row less than the tile holds: inflate stops at the tile's end.
        {"tile larger than its record", 3,
         [](preview_thumbnail &t, const std::string &) {
             // Tile height, tile size and page height shrink together, so the record still agrees
             // with itself and passes the range checks. Only inflating the tile reveals that it
             // holds one row more.
             t.tile_heights[3]--;
             t.tile_sizes[3] -= t.bpl;
             t.height--;
             t.rendered_height = t.height;
         },
         -10, "could not read from temp preview file"},
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.what);
        doc_.pages = 1;
        qfpreview_class &q = make_cache(small_w, small_h, 100000);
        ASSERT_EQ(q.create_all_previews(30, nullptr, nullptr), 0);
        preview_thumbnail t = thumbnail(0, 30);
        ASSERT_EQ(t.num_tiles, 4);
        std::string path = level_path(30);
        c.damage(t, path);
        // Drops what creating the previews logged, so that a matching line can only come from the
        // read.
        env_->clear_log();
        preview_bitmap *b = nullptr;
        EXPECT_EQ(q.read_thumbnail_from_file(path.c_str(), c.tile, 30, &t, &b), c.result);
        EXPECT_EQ(b, nullptr);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
    }
}

TEST_F(preview_test, RecordsWithoutASizeGiveNoBitmap)
{
    doc_.pages = 1;
    qfpreview_class &q = make_cache(small_w, small_h);
    EXPECT_EQ(q.preview_from_page_record(nullptr), nullptr);
    const struct {
        const char *what;
        std::function<void(preview_page_record &)> damage;
        const char *log;
    } cases[] = {
        {"no bpp", [](preview_page_record &r) { r.thumbnail.bpp = 0; }, "error bpp=0"},
        {"negative height", [](preview_page_record &r) { r.thumbnail.height = -3; }, "height=-3"},
        {"rendered height above height", [](preview_page_record &r) { r.rendered_height = 1000; },
         "rendered_height=1000"},
        {"path of no level", [](preview_page_record &r) { std::strcpy(r.path, "/etc/passwd"); },
         "not the cache's own"},
    };
    // One cache serves all cases, as the damage touches only the record built for each case and
    // not the level file.
    ASSERT_EQ(q.create_all_previews(30, nullptr, nullptr), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Records come from the cache's own allocator, as a callback would get them.
        preview_page_record *r =
            (preview_page_record *)g_support->memalloc(sizeof(preview_page_record), "test record");
        std::memset(r, 0, sizeof *r);
        std::strcpy(r->path, level_path(30).c_str());
        r->page = 0;
        r->tile = -1;
        r->resolution = 30;
        // The record is made complete and valid first; the damage then changes a single value, so
        // the logged reason belongs to that value.
        r->thumbnail = thumbnail(0, 30);
        r->rendered_height = r->thumbnail.height;
        c.damage(*r);
        env_->clear_log();
        EXPECT_EQ(q.preview_from_page_record(r), nullptr);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
    }
}

// Starts the pages 1000 bytes below 2^31, so that offsets no longer fit a signed 32-bit number
// from the second tile on. Reading back the second page, whole and one tile alone, shows that
// writing and seeking both keep the full offset.
TEST_F(preview_test, LevelFilesPastTwoGibibytesReadBack)
{
    doc_.pages = 2;
    qfpreview_class &q = make_cache(small_w, small_h, 100000);
    // Pages start just below 2^31: the second tile of the first page lies past it.
    const int64_t start = (1LL << 31) - 1000;
    q.set_level_write_start(start);
    ASSERT_EQ(q.create_all_previews(240, nullptr, nullptr), 0);
    for (int32_t d : {60, 120, 240}) {
        SCOPED_TRACE(d);
        preview_thumbnail t0 = thumbnail(0, d), t1 = thumbnail(1, d);
        EXPECT_EQ(t0.tile_offsets[0], start);
        EXPECT_GT(t0.tile_offsets[1], 1LL << 31);
        // The second page follows the first without a gap: its first tile begins where the last
        // compressed tile of page 0 ends.
        EXPECT_EQ(t1.tile_offsets[0], t0.tile_offsets[3] + t0.compressed_sizes[3]);
        // The factor from the top level down to this one: 4 at 60 dpi, 2 at 120 and 1 at 240,
        // where the page is compared without reducing it.
        int f = 240 / d;
        std::vector<unsigned char> top = qf_test::synthetic_page(doc_, 1, 480, 720, 240);
        std::vector<unsigned char> want = f == 1 ? top : qf_test::reduced_page(top, 480, 720, f);
        EXPECT_EQ(qf_test::first_difference(read_page(1, d), want), -1);
        // One tile alone: the third, at its rows of the page.
        std::vector<unsigned char> tile = read_page(1, d, 2);
        // The third tile begins after the rows of the first two, so their heights times the bytes
        // per line give its first byte in the uncompressed page.
        int64_t from = (int64_t)(t1.tile_heights[0] + t1.tile_heights[1]) * t1.bpl;
        EXPECT_EQ(qf_test::first_difference(
                      tile, std::vector<unsigned char>(want.begin() + from,
                                                       want.begin() + from + (int64_t)t1.tile_sizes[2])),
                  -1);
    }
}

TEST_F(preview_test, BitmapsOfRecordsShowDisplayPixels)
{
    doc_.pages = 1;
    qfpreview_class &q = make_cache(small_w, small_h, 100000);
    preview_page_record *kept = nullptr;
    qf_test::callback_log log;
    // Answering 1 at progress 100 keeps that record for use after the call returns; all other
    // calls are answered with 0.
    log.answer = [&](int, int progress, preview_page_record *r) {
        if (progress == 100)
            kept = r;
        return progress == 100 ? 1 : 0;
    };
    ASSERT_EQ(q.create_all_previews(30, qf_test::callback_log::call, &log), 0);
    ASSERT_NE(kept, nullptr);
    // Turns the record into one for the last tile alone. That tile starts at row 69 and has 21
    // rows, which together make the full height of 90.
    kept->tile = 3;
    preview_bitmap *b = q.preview_from_page_record(kept);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->is_tile, 1);
    EXPECT_EQ(b->tile_index, 3);
    EXPECT_EQ(b->num_tiles, 4);
    EXPECT_EQ(b->tile_start, 69);
    EXPECT_EQ(b->tile_height, 21);
    EXPECT_EQ(b->full_height, 90);
    // The display pixels begin one line before the raw ones in the same buffer, so writing them
    // may overwrite raw data. The expected colours below are therefore taken from the synthetic
    // page and not from b->raw.
    EXPECT_EQ(b->display + b->bpl, b->raw);
    std::vector<unsigned char> page = qf_test::synthetic_page(doc_, 0, 60, 90, 30);
    // The display rule: RGB as it is; CMYK (K, C, M, Y) as the complement of ink plus black.
    int checked_cmyk = 0;
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++) {
            // Row y of the bitmap is row y + 69 of the page, which is 60 pixels wide with 4 bytes
            // each.
            const unsigned char *p = &page[((size_t)(y + 69) * 60 + x) * 4];
            const unsigned char *d = b->display + (size_t)y * b->bpl + 4 * x;
            int k = p[0];
            unsigned char want[4] = {p[0], p[1], p[2], 255};
            // A last byte other than 0 marks a CMYK pixel. The sum of ink and black is capped at
            // 255: 100 with black 30 gives 255 - 130 = 125, while 250 with black 30 gives 0
            // instead of wrapping round.
            if (p[3]) {
                want[0] = (unsigned char)(255 - std::min(p[3] + k, 255));
                want[1] = (unsigned char)(255 - std::min(p[2] + k, 255));
                want[2] = (unsigned char)(255 - std::min(p[1] + k, 255));
                checked_cmyk++;
            }
            // The explicit length of 4 makes the strings include zero bytes, which would otherwise
            // end the comparison early.
            ASSERT_EQ(std::string((const char *)d, 4), std::string((const char *)want, 4)) << x << "," << y;
        }
    // Without this check a page that had no CMYK pixels in the tile would pass with half of the
    // rule untested.
    EXPECT_GT(checked_cmyk, 0);
    q.free_preview(b);
}
