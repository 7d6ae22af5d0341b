// Tests of the preview cache over the job engine's real renderer: the bundled photo PDF (MuPDF)
// and our PostScript photo (Ghostscript through gsmorv) at 240 dpi, each tile cut from its level
// file at its recorded offset and inflated by zlib-flate, against the cache's read-back, mutool
// and Ghostscript's own devices; the lower levels against netpbm's pamscale; and one page
// through both routes in both render formats.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "composer/sources/preview_fixture.h"
#include "job/raster_fixture.h"
#include "job/render_class.h"

namespace {

// A4 as the photo's 595 x 842 points.
const int32_t a4_w = 8264, a4_h = 11694;

class preview_real_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        path_.set(qf_test::gsmorv_search_path().c_str());
        ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    }
    void TearDown() override
    {
        cache_.reset();
        raster_test::TearDown();
    }

    qfpreview_class &make_cache(const std::string &document, int32_t w, int32_t h,
                                const color_table_export *table = nullptr)
    {
        cache_.reset(new qfpreview_class());
        EXPECT_EQ(cache_->init(), 0);
        cache_->set_document_path(document.c_str());
        cache_->set_preview_table(table);
        EXPECT_EQ(cache_->set_page_size(w, h), 0);
        return *cache_;
    }

    // Tile t of page p at level d as zlib-flate inflates it from its bytes in the level file.
    std::string inflated_tile(int32_t p, int32_t d, int t)
    {
        preview_thumbnail th;
        preview_file f;
        if (cache_->get_preview_thumbnail_critical(p, d, &th) != 0 || cache_->get_preview_file_critical(d, &f) != 0)
            return "";
        std::string file = qf_test::read_file(f.path);
        if ((int64_t)file.size() < th.tile_offsets[t] + th.compressed_sizes[t])
            return "";
        qf_test::write_file(work("tile.z"), file.substr((size_t)th.tile_offsets[t], (size_t)th.compressed_sizes[t]));
        if (sh("zlib-flate -uncompress < tile.z > tile.raw") != 0)
            return "";
        return qf_test::read_file(work("tile.raw"));
    }

    // The page at level d as the cache reads it back (raw cache pixels).
    std::string read_back(int32_t p, int32_t d, int tile = -1)
    {
        preview_thumbnail th;
        preview_file f;
        std::string out;
        preview_bitmap *b = nullptr;
        if (cache_->get_preview_thumbnail_critical(p, d, &th) == 0 && cache_->get_preview_file_critical(d, &f) == 0 &&
            cache_->read_thumbnail_from_file(f.path, tile, d, &th, &b) == 0)
            out.assign((const char *)b->raw, (size_t)b->bpl * b->height);
        cache_->free_preview(b);
        return out;
    }

    // Every tile at level d: cut and inflated by zlib-flate, it equals the cache's own read-back.
    void check_tiles(int32_t d)
    {
        preview_thumbnail th;
        ASSERT_EQ(cache_->get_preview_thumbnail_critical(0, d, &th), 0);
        std::string whole;
        for (int t = 0; t < th.num_tiles; t++) {
            std::string z = inflated_tile(0, d, t);
            ASSERT_EQ(z.size(), (size_t)th.tile_sizes[t]) << "tile " << t;
            EXPECT_TRUE(z == read_back(0, d, t)) << "tile " << t;
            whole += z;
        }
        EXPECT_TRUE(whole == read_back(0, d));
    }

    std::unique_ptr<qfpreview_class> cache_;
    qf_test::scoped_env path_{"PATH"};
};

// An image file's pixels as rows of (r, g, b): a binary PPM (P6) or a 24-bit BMP.
struct rgb_image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

bool read_ppm(const std::string &path, rgb_image &img)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0)
        return false;
    img.rgb.resize((size_t)img.width * img.height * 3);
    in.read((char *)img.rgb.data(), (std::streamsize)img.rgb.size());
    return (bool)in;
}

bool read_bmp(const std::string &path, rgb_image &img)
{
    std::string d = qf_test::read_file(path);
    auto u32 = [&](size_t o) { return (uint32_t)(unsigned char)d[o] | (uint32_t)(unsigned char)d[o + 1] << 8 |
                                      (uint32_t)(unsigned char)d[o + 2] << 16 | (uint32_t)(unsigned char)d[o + 3] << 24; };
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M' || (unsigned char)d[28] != 24)
        return false;
    uint32_t offset = u32(10);
    img.width = (int)u32(18);
    img.height = (int)u32(22);
    size_t stride = ((size_t)img.width * 3 + 3) & ~(size_t)3;
    if (d.size() < offset + stride * img.height)
        return false;
    img.rgb.resize((size_t)img.width * img.height * 3);
    for (int y = 0; y < img.height; y++) {
        const char *row = d.data() + offset + stride * (img.height - 1 - y);
        for (int x = 0; x < img.width; x++)
            for (int k = 0; k < 3; k++)
                img.rgb[((size_t)y * img.width + x) * 3 + k] = (unsigned char)row[3 * x + 2 - k];
    }
    return true;
}

// Writes the top left w x h of cache pixels (b, g, r, 0), stride pixels a row, as a PPM file.
void write_ppm(const std::string &path, const std::string &pixels, int stride, int w, int h)
{
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    out.reserve(out.size() + (size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = ((size_t)y * stride + x) * 4;
            out += pixels[i + 2];
            out += pixels[i + 1];
            out += pixels[i];
        }
    qf_test::write_file(path, out);
}

// Largest difference of red, green and blue between cache pixels and an image over the part
// both cover; 999 when nothing is compared or a pixel is not RGB.
int worst_difference(const std::string &pixels, int w, int h, const rgb_image &img)
{
    int cw = std::min(w, img.width), ch = std::min(h, img.height), worst = 0;
    if (cw <= 0 || ch <= 0 || pixels.size() < (size_t)w * h * 4)
        return 999;
    for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++) {
            const unsigned char *p = (const unsigned char *)pixels.data() + ((size_t)y * w + x) * 4;
            const unsigned char *q = img.at(x, y);
            if (p[3] != 0)
                return 999;
            worst = std::max({worst, std::abs(p[2] - q[0]), std::abs(p[1] - q[1]), std::abs(p[0] - q[2])});
        }
    return worst;
}

// Share of the pixels whose red, green and blue all lie within limit of the image's.
double share_within(const std::string &pixels, int w, int h, const rgb_image &img, int limit)
{
    if (w != img.width || h != img.height || pixels.size() < (size_t)w * h * 4)
        return 0;
    long within = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned char *p = (const unsigned char *)pixels.data() + ((size_t)y * w + x) * 4;
            const unsigned char *q = img.at(x, y);
            within += p[3] == 0 && std::abs(p[2] - q[0]) <= limit && std::abs(p[1] - q[1]) <= limit &&
                      std::abs(p[0] - q[2]) <= limit;
        }
    return (double)within / ((double)w * h);
}

} // namespace

TEST_F(preview_real_test, PhotoPdfMatchesMutool)
{
    std::string pdf = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
    qfpreview_class &q = make_cache(pdf, a4_w, a4_h);
    ASSERT_EQ(q.create_all_previews(240, nullptr, nullptr), 0);
    EXPECT_EQ(q.get_page_count(), 1);
    for (int32_t d : {60, 120, 240})
        check_tiles(d);
    preview_thumbnail t;
    ASSERT_EQ(q.get_preview_thumbnail_critical(0, 240, &t), 0);
    EXPECT_EQ(t.width, 1983);
    EXPECT_EQ(t.height, 2807);
    // The page fills the cache's raster (1983 pixels for its 1983.3 at 240 dpi), as mutool's
    // page when it is given the same width and height.
    ASSERT_EQ(sh("mutool draw -q -c rgb -F pnm -o m.pnm -r 240 -f -w " + std::to_string(t.width) + " -h " +
                 std::to_string(t.height) + " '" + pdf + "' 1 2>/dev/null"),
              0);
    rgb_image ref;
    ASSERT_TRUE(read_ppm(work("m.pnm"), ref));
    // MuPDF draws the page in bands for the renderer, so an image's source rows may start a
    // line off and edges fall a fraction of a pixel apart (under 1 % of this page's pixels,
    // rows across the photo's picture and its frame); every other pixel is within 2.
    EXPECT_GE(share_within(read_back(0, 240), t.width, t.height, ref, 2), 0.98);
    // Exactly, the cache holds the renderer's own lines, in its own pixel order.
    {
        render_class bare;
        bare.set_filename(pdf.c_str());
        bare.options.source_format = bare.options.output_format = 3;
        bare.options.first_page = 0;
        bare.options.last_page = -1;
        bare.options.x_resolution = bare.options.y_resolution = 240;
        bare.options.raster_width = t.width;
        bare.options.raster_height = t.height;
        bare.options.source_width = a4_w;
        bare.options.source_height = a4_h;
        ASSERT_EQ(bare.open_doc(), 0);
        ASSERT_EQ(bare.open_page(), 0);
        std::string cached = read_back(0, 240);
        long differing = 0;
        for (int y = 0; y < t.height; y++) {
            const unsigned char *line = bare.get_scanline();
            ASSERT_NE(line, nullptr) << y;
            const unsigned char *c = (const unsigned char *)cached.data() + (size_t)y * t.bpl;
            // (pad, R, G, B) against (B, G, R, 0).
            for (int x = 0; x < t.width; x++)
                differing += line[4 * x + 1] != c[4 * x + 2] || line[4 * x + 2] != c[4 * x + 1] ||
                             line[4 * x + 3] != c[4 * x] || c[4 * x + 3] != 0;
        }
        EXPECT_EQ(differing, 0);
        bare.close_pixmap();
        bare.close();
    }

    // The lower levels of this all-RGB page are pamscale's box reductions of the top level.
    std::string top = read_back(0, 240);
    for (int f : {2, 4}) {
        SCOPED_TRACE(f);
        // pamscale is given whole blocks only, so that its factor is exactly 1/f.
        write_ppm(work("top.ppm"), top, t.width, t.width / f * f, t.height / f * f);
        // -linear: the samples are averaged as they stand, without a gamma round trip.
        ASSERT_EQ(sh("pamscale -linear -reduce " + std::to_string(f) + " top.ppm > small.ppm 2>/dev/null"), 0);
        rgb_image small;
        ASSERT_TRUE(read_ppm(work("small.ppm"), small));
        preview_thumbnail s;
        ASSERT_EQ(q.get_preview_thumbnail_critical(0, 240 / f, &s), 0);
        EXPECT_EQ(s.width, t.width / f);
        // A mean of 16 pixels may round one apart from pamscale's.
        EXPECT_LE(worst_difference(read_back(0, 240 / f), s.width, s.height, small), f == 2 ? 0 : 1);
    }
}

TEST_F(preview_real_test, PostScriptPhotoMatchesGhostscript)
{
    std::string ps = std::string(QF_TEST_DATA_DIR) + "/share/samples/photo.ps";
    qfpreview_class &q = make_cache(ps, a4_w, a4_h);
    ASSERT_EQ(q.create_all_previews(240, nullptr, nullptr), 0);
    EXPECT_EQ(q.get_page_count(), 1);
    check_tiles(240);
    preview_thumbnail t;
    ASSERT_EQ(q.get_preview_thumbnail_critical(0, 240, &t), 0);
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bmp16m -r240 -g" + std::to_string(t.width) + "x" +
                 std::to_string(t.height) + " -sOutputFile=g.bmp '" + ps + "'"),
              0);
    rgb_image ref;
    ASSERT_TRUE(read_bmp(work("g.bmp"), ref));
    EXPECT_EQ(ref.width, t.width);
    EXPECT_LE(worst_difference(read_back(0, 240), t.width, t.height, ref), 2);
}

TEST_F(preview_real_test, BothRoutesGiveEqualTiles)
{
    // Flat colours on whole pixels at 30 dpi, as PostScript (Ghostscript) and as the PDF that
    // Ghostscript makes of it (MuPDF): both routes, in the RGB and the mixed render format.
    std::string ps = "%!PS\n<< /PageSize [144 96] >> setpagedevice\n"
                     "1 0 0 setrgbcolor 0 0 48 48 rectfill\n"
                     "0 0.2 1 setrgbcolor 48 0 48 96 rectfill\n"
                     "0.6 0.4 0.2 setrgbcolor 96 48 48 48 rectfill\nshowpage\n";
    ASSERT_TRUE(qf_test::write_file(work("flat.ps"), ps));
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=flat.pdf flat.ps"), 0);
    std::vector<std::string> pages;
    for (int negative : {0, 1}) {
        for (const char *doc : {"flat.ps", "flat.pdf"}) {
            SCOPED_TRACE(testing::Message() << doc << (negative ? " RGB" : " mixed"));
            color_table_export table = {};
            table.negative = (int16_t)negative;
            qfpreview_class &q = make_cache(work(doc), 2000, 1333, &table);
            ASSERT_EQ(q.create_all_previews(30, nullptr, nullptr), 0);
            pages.push_back(read_back(0, 30));
            ASSERT_EQ(pages.back().size(), (size_t)60 * 40 * 4);
            cache_.reset();
        }
    }
    const unsigned char *p = (const unsigned char *)pages[0].data();
    // Bottom left red, (B, G, R, 0).
    EXPECT_EQ(std::string((const char *)p + (39 * 60 + 0) * 4, 4), std::string("\x00\x00\xFF\x00", 4));
    auto bytes = [&](size_t i) { return std::vector<unsigned char>(pages[i].begin(), pages[i].end()); };
    // One route gives the same tiles in both render formats.
    EXPECT_EQ(qf_test::first_difference(bytes(2), bytes(0)), -1) << "Ghostscript";
    EXPECT_EQ(qf_test::first_difference(bytes(3), bytes(1)), -1) << "MuPDF";
    // The two rasterisers place the edges of a fill differently (Ghostscript colours every
    // pixel a fill touches) and round colours apart by one: away from the edges, the pixels of
    // both routes agree in every byte within 2, fourth byte exactly.
    int compared = 0;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 60; x++) {
            bool edge = false;
            for (int dy = -2; dy <= 2; dy++)
                for (int dx = -2; dx <= 2; dx++) {
                    int u = std::min(59, std::max(0, x + dx)), v = std::min(39, std::max(0, y + dy));
                    edge = edge || std::memcmp(&pages[0][(size_t)(v * 60 + u) * 4], &pages[0][(size_t)(y * 60 + x) * 4], 4) ||
                           std::memcmp(&pages[1][(size_t)(v * 60 + u) * 4], &pages[1][(size_t)(y * 60 + x) * 4], 4);
                }
            if (edge)
                continue;
            compared++;
            const unsigned char *g = (const unsigned char *)pages[0].data() + (y * 60 + x) * 4;
            const unsigned char *m = (const unsigned char *)pages[1].data() + (y * 60 + x) * 4;
            for (int k = 0; k < 3; k++)
                ASSERT_LE(std::abs(g[k] - m[k]), 2) << x << "," << y << " byte " << k;
            ASSERT_EQ(g[3], m[3]) << x << "," << y;
        }
    EXPECT_GT(compared, 60 * 40 / 3);
}
