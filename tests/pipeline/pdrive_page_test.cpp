// Pages end to end: synthetic scanlines in every input format printed through the image
// family to TIFF and PPM and read back; request edge cases; page results; copies.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"

namespace {

int collect(const void *d, uint32_t n, void *u, int)
{
    static_cast<std::string *>(u)->append(static_cast<const char *>(d), n);
    return 0;
}

int refuse(const void *, uint32_t, void *, int)
{
    return -9;
}

// 0.2 x 0.1 inch at 150 dpi: 30 x 15 pixels, no margins.
const int page_w = 30, page_h = 15;

class PageTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
    }
    void TearDown() override
    {
        delete p_;
        qf_test::env_test::TearDown();
    }
    // A job on the named description writing into out_.
    int start(const char *driver, int copies = 1, port_write_callback cb = collect)
    {
        p_ = new pdrive_class();
        p_->init();
        support::safe_strncpy(p_->docinfo_rec.driver, driver, sizeof(p_->docinfo_rec.driver));
        p_->docinfo_rec.copies = copies;
        p_->docinfo_rec.pages = 1;
        int r = p_->begin_access_callback(cb, &out_);
        return r == QF_OK ? p_->begin_document() : r;
    }
    int open_page(int page = 1)
    {
        pageinfo &pg = p_->pageinfo_rec;
        pg.page = page;
        pg.color_mode = 2;
        pg.quality_id = 0;
        pg.keep_size = 1;
        pg.width = 200;
        pg.height = 100;
        pg.margin_left = pg.margin_right = pg.margin_top = pg.margin_bottom = 0;
        pg.min_margin_left = pg.min_margin_right = pg.min_margin_top = pg.min_margin_bottom = 0;
        // Neutral adjustments with colour matching off: the channels follow the curves.
        color_adjustments a;
        std::memset(&a, 0, sizeof(a));
        table_class::default_adjustments(&a);
        a.correction = 0;
        a.settings.intent = 1;
        p_->set_color_adjustments(&a);
        return p_->begin_page();
    }
    // One request.
    int send(uint32_t command, const void *data, uint32_t width, uint32_t out_width, uint32_t repeat = 1,
             uint32_t x = 0)
    {
        p_->command = command;
        p_->data = static_cast<const uint8_t *>(data);
        p_->width = width;
        p_->out_width = out_width;
        p_->repeat = repeat;
        p_->x = x;
        return p_->send_data();
    }
    int finish()
    {
        int r = p_->end_document();
        int a = p_->end_access();
        delete p_;
        p_ = nullptr;
        return r != QF_OK ? r : a;
    }
    // The TIFF pages of the output: per page its RGB bytes.
    std::vector<std::string> tiff_pages()
    {
        std::string path = env_->path("out.tif");
        qf_test::write_file(path, out_);
        std::vector<std::string> pages;
        TIFF *t = TIFFOpen(path.c_str(), "r");
        if (!t)
            return pages;
        do {
            uint32_t w = 0, h = 0;
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
            std::string page;
            std::vector<char> line(size_t(TIFFScanlineSize(t)));
            for (uint32_t y = 0; y < h; y++)
                if (TIFFReadScanline(t, line.data(), y, 0) == 1)
                    page.append(line.data(), line.size());
            pages.push_back(page);
        } while (TIFFReadDirectory(t));
        TIFFClose(t);
        return pages;
    }
    pdrive_class *p_ = nullptr;
    std::string out_;
};

// A line of page_w pixels of one colour in a format's layout.
std::string solid(uint32_t format, int r, int g, int b)
{
    std::string s;
    for (int i = 0; i < page_w; i++) {
        switch (format) {
        case 0: s += char(r); s += char(g); s += char(b); break;
        case 10: s += char(b); s += char(g); s += char(r); break;
        case 1: case 6: case 11: case 12: s += char(0); s += char(r); s += char(g); s += char(b); break;
        case 3: s += char(r); break;
        case 13: { uint16_t v = uint16_t(r * 257); s.append(reinterpret_cast<char *>(&v), 2); break; }
        case 14: for (int c : {r, g, b}) { uint16_t v = uint16_t(c * 257); s.append(reinterpret_cast<char *>(&v), 2); } break;
        default: for (int c : {0, r, g, b}) { uint16_t v = uint16_t(c * 257); s.append(reinterpret_cast<char *>(&v), 2); } break;
        }
    }
    return s;
}

TEST_F(PageTest, EveryInputFormatPrintsToTiff)
{
    struct c {
        uint32_t format;
        int r, g, b;
    } cases[] = {{0, 200, 100, 50}, {10, 200, 100, 50}, {1, 30, 140, 250}, {11, 30, 140, 250},
                 {12, 10, 20, 30}, {3, 128, 128, 128}, {13, 64, 64, 64}, {14, 240, 16, 128},
                 {15, 90, 180, 45}, {16, 90, 180, 45}, {17, 0, 0, 0}};
    ASSERT_EQ(start("Image_TIFF"), QF_OK) << env_->log();
    ASSERT_EQ(open_page(), QF_OK) << env_->log();
    for (const c &k : cases) {
        std::string line = solid(k.format, k.r, k.g, k.b);
        ASSERT_EQ(send(k.format, line.data(), page_w, page_w), QF_OK) << k.format;
    }
    // A palette line, a repeat, an empty line, the previous line again.
    uint8_t palette[8] = {0, 255, 0, 0, 0, 0, 0, 255};
    std::string idx(page_w, '\1');
    p_->palette = palette;
    ASSERT_EQ(send(2, idx.data(), page_w, page_w, 2), QF_OK);
    ASSERT_EQ(send(5, nullptr, 0, 0, 1), QF_OK);
    ASSERT_EQ(send(7, nullptr, page_w, page_w, 1), QF_OK);
    EXPECT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);

    auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 1u);
    const std::string &pg = pages[0];
    ASSERT_EQ(pg.size(), size_t(page_w * page_h * 3));
    auto px = [&](int y, int x, int s) { return int(uint8_t(pg[size_t((y * page_w + x) * 3 + s)])); };
    int y = 0;
    for (const c &k : cases) {
        SCOPED_TRACE(k.format);
        for (int x : {0, page_w / 2, page_w - 1}) {
            EXPECT_NEAR(px(y, x, 0), k.r, 6);
            EXPECT_NEAR(px(y, x, 1), k.g, 6);
            EXPECT_NEAR(px(y, x, 2), k.b, 6);
        }
        y++;
    }
    for (int rep = 0; rep < 2; rep++, y++) {
        EXPECT_NEAR(px(y, 3, 0), 0, 6);
        EXPECT_NEAR(px(y, 3, 2), 255, 6);
    }
    EXPECT_EQ(px(y, 3, 0), 255);   // the empty line is white
    y++;
    EXPECT_NEAR(px(y, 3, 2), 255, 6);   // the previous converted line again
    EXPECT_EQ(y, page_h - 1);
}

TEST_F(PageTest, RequestsAreClippedScaledAndStretched)
{
    ASSERT_EQ(start("Image_TIFF"), QF_OK);
    p_->pageinfo_rec.y_stretch = 2000;   // every line twice
    ASSERT_EQ(open_page(), QF_OK) << env_->log();
    std::string half = solid(0, 0, 0, 0).substr(0, 15 * 3);
    // 15 pixels scaled to 20 from x 20: cut to the 10 that fit, from the first 7 input pixels.
    ASSERT_EQ(send(0, half.data(), 15, 20, 1, 20), QF_OK);
    EXPECT_EQ(send(0, half.data(), 15, 20, 1, 31), QF_FAILED);
    for (uint32_t bad : {9u, 18u, 255u})
        EXPECT_EQ(send(bad, half.data(), 15, 15), QF_FAILED);
    EXPECT_NE(env_->log().find("pdrive_class::send_data: unknown command"), std::string::npos);
    EXPECT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 1u);
    const std::string &pg = pages[0];
    auto px = [&](int y, int x) { return int(uint8_t(pg[size_t((y * page_w + x) * 3)])); };
    for (int y : {0, 1}) {
        EXPECT_EQ(px(y, 19), 255);
        EXPECT_NEAR(px(y, 20), 0, 6);
        EXPECT_NEAR(px(y, 29), 0, 6);
    }
    EXPECT_EQ(px(2, 25), 255);
}

TEST_F(PageTest, CopiesComeFromTheSpool)
{
    ASSERT_EQ(start("Image_TIFF", 2), QF_OK);
    std::string line = solid(0, 10, 20, 30);
    for (int page = 1; page <= 2; page++) {
        ASSERT_EQ(open_page(page), QF_OK);
        ASSERT_EQ(send(0, line.data(), page_w, page_w, uint32_t(page)), QF_OK);
        ASSERT_EQ(p_->end_page(), QF_OK);
    }
    ASSERT_EQ(finish(), QF_OK);
    auto pages = tiff_pages();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_EQ(pages[2], pages[3]);
    EXPECT_NE(pages[0], pages[2]);
}

TEST_F(PageTest, PpmPageAndFailedWrites)
{
    ASSERT_EQ(start("Image_File"), QF_OK);
    ASSERT_EQ(open_page(), QF_OK);
    std::string line = solid(0, 255, 0, 0);
    ASSERT_EQ(send(0, line.data(), page_w, page_w), QF_OK);
    EXPECT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    ASSERT_EQ(out_.compare(0, 12, "P6\n30 15\n255"), 0) << out_.substr(0, 20);
    std::string path = env_->path("page.ppm");
    qf_test::write_file(path, out_);
    std::string cmd = "pamfile " + path + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    // The port refuses every byte: the page start reports the port's code, and the job
    // still ends and releases everything.
    out_.clear();
    ASSERT_EQ(start("Image_File", 1, refuse), QF_OK);
    EXPECT_EQ(open_page(), QF_WRITE_FAILED);
    p_->end_page();
    finish();
}

} // namespace
