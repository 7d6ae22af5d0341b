// Pages end to end: synthetic scanlines in every input format printed through the image
// family to TIFF and PPM and read back; request edge cases; page results; copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pipeline/page_fixture.h"

namespace {

using page_test::PageTest;
using page_test::page_w;
using page_test::page_h;
using page_test::refuse;
using page_test::solid;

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
    p_->pageinfo_rec.setting_choice[0] = 1;     // Output format: PPM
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
    p_->pageinfo_rec.setting_choice[0] = 1;
    EXPECT_EQ(open_page(), QF_WRITE_FAILED);
    p_->end_page();
    finish();
}

} // namespace
