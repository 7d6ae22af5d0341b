// The page loop fixture of the pipeline tests: a job on a bundled description printing into
// a string, pages of synthetic lines in every input format, and the TIFF pages read back.
#ifndef QF_TESTS_PIPELINE_PAGE_FIXTURE_H
#define QF_TESTS_PIPELINE_PAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"

namespace page_test {

inline int collect(const void *d, uint32_t n, void *u, int)
{
    static_cast<std::string *>(u)->append(static_cast<const char *>(d), n);
    return 0;
}

inline int refuse(const void *, uint32_t, void *, int)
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
    // Sets a page of width x height (1/1000 inch) at 150 dpi without margins, with neutral
    // adjustments and colour matching off (the channels follow the curves).
    void setup_page(int page = 1, int width = 200, int height = 100)
    {
        pageinfo &pg = p_->pageinfo_rec;
        pg.page = page;
        pg.color_mode = 2;
        pg.quality_id = 0;
        pg.keep_size = 1;
        pg.width = width;
        pg.height = height;
        pg.margin_left = pg.margin_right = pg.margin_top = pg.margin_bottom = 0;
        pg.min_margin_left = pg.min_margin_right = pg.min_margin_top = pg.min_margin_bottom = 0;
        color_adjustments a = table_class::unmatched_adjustments();
        p_->set_color_adjustments(&a);
    }
    int open_page(int page = 1, int width = 200, int height = 100)
    {
        setup_page(page, width, height);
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
            widths_.push_back(int(w));
        } while (TIFFReadDirectory(t));
        TIFFClose(t);
        return pages;
    }
    pdrive_class *p_ = nullptr;
    std::string out_;
    std::vector<int> widths_;   // pixels across each page tiff_pages read
};

// A line of count pixels of one colour in a format's layout.
inline std::string solid(uint32_t format, int r, int g, int b, int count = page_w)
{
    std::string s;
    for (int i = 0; i < count; i++) {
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

} // namespace page_test

#endif
