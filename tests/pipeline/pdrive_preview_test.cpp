// The page preview of the information stream: its size, the VIEW rows sampled from printed
// lines, the progress, the PPM dump per page, and a finished source image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pipeline/info_reader.h"
#include "pipeline/page_fixture.h"

namespace {

using info_reader::be32;
using info_reader::record;
using page_test::solid;

class PreviewTest : public page_test::PageTest {
protected:
    // A job with its stream on and the header written for a page of width x height.
    int start_stream(int width, int height, int doc_flags = 0)
    {
        int r = start("Image_TIFF");
        if (r != QF_OK)
            return r;
        p_->docinfo_rec.doc_flags = doc_flags;
        stream_ = env_->path("job.mmf");
        p_->set_info_strings("Title", "anna", "photo");
        r = p_->open_info_file(stream_.c_str());
        if (r != QF_OK)
            return r;
        setup_page(1, width, height);
        return p_->write_info_header();
    }
    // The records from PREV on.
    std::vector<record> preview_records()
    {
        std::vector<record> all, out;
        EXPECT_TRUE(info_reader::read_stream(qf_test::read_file(stream_), &all));
        bool on = false;
        for (const record &r : all) {
            on = on || r.tag == "PREV";
            if (on)
                out.push_back(r);
        }
        return out;
    }
    // The VIEW rows put together: w x h words, each row checked to come exactly once.
    std::vector<uint32_t> picture(const std::vector<record> &recs, int w, int h)
    {
        std::vector<uint32_t> px(size_t(w * h), 0);
        uint32_t next = 0;
        for (const record &r : recs) {
            if (r.tag != "VIEW")
                continue;
            const uint32_t first = be32(r.payload, 0), width = be32(r.payload, 4), rows = be32(r.payload, 8);
            EXPECT_EQ(first, next);
            EXPECT_EQ(width, uint32_t(w));
            EXPECT_EQ(r.payload.size(), 12 + 4 * size_t(width) * rows);
            for (uint32_t i = 0; i < width * rows && first * width + i < px.size(); i++)
                px[first * width + i] = be32(r.payload, 12 + 4 * i);
            next = first + rows;
        }
        EXPECT_EQ(next, uint32_t(h));
        return px;
    }
    std::string stream_;
};

TEST_F(PreviewTest, PreviewSizeFollowsThePage)
{
    struct c {
        int width, height, pw, ph;
    } cases[] = {{200, 100, 300, 150}, {100, 200, 150, 300}, {150, 150, 300, 300}};
    for (const c &k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
        out_.clear();
        ASSERT_EQ(start_stream(k.width, k.height), QF_OK);
        ASSERT_EQ(p_->begin_page(), QF_OK);
        EXPECT_EQ(p_->preview_width(), k.pw);
        EXPECT_EQ(p_->preview_height(), k.ph);
        ASSERT_EQ(p_->end_page(), QF_OK);
        EXPECT_EQ(p_->preview_width(), 0);
        ASSERT_EQ(finish(), QF_OK);
        std::vector<record> recs = preview_records();
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(be32(recs[0].payload, 0), uint32_t(k.pw));
        EXPECT_EQ(be32(recs[0].payload, 4), uint32_t(k.ph));
    }
}

TEST_F(PreviewTest, PrintedLinesFillTheRowsAndTheDump)
{
    // 30 x 15 pixels, a preview of 300 x 150: each line stands for ten preview rows. The
    // right half of the first five lines is red; the rest is never printed.
    ASSERT_EQ(start_stream(200, 100), QF_OK);
    const std::string dump = env_->path("prev");
    p_->set_preview_dump_name(dump.c_str());
    ASSERT_EQ(p_->begin_page(), QF_OK);
    std::string red = solid(0, 255, 0, 0, 15);
    for (int y = 0; y < 5; y++)
        ASSERT_EQ(send(0, red.data(), 15, 15, 1, 15), QF_OK);
    ASSERT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);

    std::vector<record> recs = preview_records();
    std::vector<std::string> tags;
    for (const record &r : recs)
        tags.push_back(r.tag);
    // Five new rows at a time (two records a line), the rest at the page end.
    std::vector<std::string> expected = {"PREV"};
    for (int i = 0; i < 10; i++) {
        expected.push_back("VIEW");
        expected.push_back("OFFS");
    }
    for (const char *t : {"OFFS", "VIEW", "OFFS", "OFFS", "END "})
        expected.push_back(t);
    EXPECT_EQ(tags, expected);
    std::vector<uint32_t> px = picture(recs, 300, 150);
    for (int y : {0, 25, 49, 50, 149})
        for (int x : {0, 149, 150, 299}) {
            const bool red_area = y < 50 && x >= 150;
            EXPECT_EQ(px[size_t(y * 300 + x)], red_area ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
        }
    // Progress per line printed, full at the page end, the final flag only at the end.
    std::vector<uint32_t> progress, final_flags;
    for (const record &r : recs)
        if (r.tag == "OFFS") {
            progress.push_back(be32(r.payload, 0));
            final_flags.push_back(be32(r.payload, 4));
        }
    EXPECT_EQ(progress, (std::vector<uint32_t>{66, 66, 133, 133, 200, 200, 266, 266, 333, 333, 333, 1000, 1000}));
    EXPECT_EQ(final_flags, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    // The dump of page 1 is numbered 101 and holds the same picture.
    const std::string ppm = qf_test::read_file(dump + "-101.ppm");
    const std::string header = "P6\n300 150\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 300 * 150 * 3);
    EXPECT_EQ(ppm.compare(0, header.size(), header), 0);
    for (size_t i = 0; i < px.size(); i++)
        for (int s = 0; s < 3; s++)
            ASSERT_EQ(uint8_t(ppm[header.size() + 3 * i + size_t(s)]), uint8_t(px[i] >> (16 - 8 * s))) << i;
    const std::string cmd = "pamfile " + dump + "-101.ppm >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(PreviewTest, RowsOfATallPageComeEveryFiveRows)
{
    // 150 x 750 pixels: a preview of 60 x 300, one preview sub-row for most lines.
    ASSERT_EQ(start_stream(1000, 5000), QF_OK);
    ASSERT_EQ(p_->begin_page(), QF_OK);
    ASSERT_EQ(p_->preview_height(), 300);
    std::string grey = solid(3, 64, 64, 64, 150);
    for (int y = 0; y < 750; y++)
        ASSERT_EQ(send(3, grey.data(), 150, 150), QF_OK);
    ASSERT_EQ(p_->end_page(), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    std::vector<record> recs = preview_records();
    int views = 0;
    uint32_t last_progress = 0;
    for (const record &r : recs) {
        if (r.tag == "VIEW") {
            views++;
            EXPECT_LE(be32(r.payload, 8), 5u);
        }
        if (r.tag == "OFFS") {
            EXPECT_GE(be32(r.payload, 0), last_progress);
            last_progress = be32(r.payload, 0);
        }
    }
    EXPECT_EQ(views, 60);
    EXPECT_EQ(last_progress, 1000u);
    std::vector<uint32_t> px = picture(recs, 60, 300);
    for (uint32_t v : px)
        ASSERT_EQ(v, 0xFF404040u);   // grey 64 in every pixel
}

TEST_F(PreviewTest, DumpNumbersAndSourceImage)
{
    // Without bit 0 of the document flags the dump's page number is 100 higher.
    for (int flags : {0, 1}) {
        out_.clear();
        ASSERT_EQ(start_stream(200, 100, flags), QF_OK);
        const std::string dump = env_->path("d" + std::to_string(flags));
        p_->set_preview_dump_name(dump.c_str());
        // A finished picture of two pixels, red and blue, stands for the page.
        const uint8_t source[8] = {0, 255, 0, 0, 0, 0, 0, 255};
        EXPECT_EQ(p_->set_preview_source(0, 1, 8, QF_PREVIEW_RGB, source), QF_FAILED);
        EXPECT_EQ(p_->set_preview_source(2, 0, 8, QF_PREVIEW_RGB, source), QF_FAILED);
        ASSERT_EQ(p_->set_preview_source(2, 1, 8, QF_PREVIEW_RGB, source), QF_OK);
        ASSERT_EQ(p_->begin_page(), QF_OK);
        EXPECT_EQ(p_->preview_width(), 300);
        EXPECT_EQ(p_->preview_height(), 150);
        std::string black = solid(0, 0, 0, 0);
        ASSERT_EQ(send(0, black.data(), 30, 30, 15), QF_OK);
        ASSERT_EQ(p_->end_page(), QF_OK);
        ASSERT_EQ(finish(), QF_OK);
        EXPECT_FALSE(qf_test::read_file(dump + (flags ? "-1.ppm" : "-101.ppm")).empty());
        EXPECT_TRUE(qf_test::read_file(dump + (flags ? "-101.ppm" : "-1.ppm")).empty());
        std::vector<record> recs = preview_records();
        ASSERT_GE(recs.size(), 2u);
        EXPECT_EQ(recs[1].tag, "VIEW");   // the whole picture at once, before any line
        EXPECT_EQ(be32(recs[1].payload, 8), 150u);
        std::vector<uint32_t> px = picture(recs, 300, 150);
        EXPECT_EQ(px[0], 0xFFFF0000u);
        EXPECT_EQ(px[299], 0xFF0000FFu);
        EXPECT_EQ(px[149 * 300 + 150], 0xFF0000FFu);
    }
}

} // namespace
