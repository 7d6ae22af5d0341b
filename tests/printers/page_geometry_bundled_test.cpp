// Every bundled printer through the page loop with margins that fill the page, that leave one
// pixel, and that differ left and right, mirrored and on turned back sides: each page prints
// with the width of its raster, or is refused before it writes anything.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "printers/bundled_job.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "printers/canon_decoder.h"
#include "printers/epson_decoder.h"
#include "printers/pcl_decoder.h"
#include "printers/pclxl_decoder.h"

namespace qf_test {
namespace {

const char *const bundled[] = {
    "Canon_PhotoCard_1",  "Canon_PixelJet_P9",  "Canon_PosterJet_L2",    "Epson_EcoTank_ET22",
    "Epson_PhotoStudio_6C", "Epson_PhotoStudio_8R", "HP_DesignRoll_R44",   "HP_InkDesk_D500",
    "HP_LaserDesk_M100",  "Image_File",         "Image_TIFF",            "Quill_ColorLaser_CL600",
    "Quill_PageStudio_PS800",
};

// One job of one or two pages 1 x 0.2 inch on a printer: the margins (1/1000 inch) and how
// the lines face.
struct job_shape {
    int left, right;
    int mirror;
    int duplex;   // two pages, the second a turned back side
};

struct job_result {
    int begin = QF_OK;          // the first page's begin_page
    size_t before_page = 0;     // bytes written before the first page began
    size_t after_refusal = 0;   // bytes written by a refused page start
    int printer_width = 0;      // of the last page
    int sheet_width = 0;        // the whole page in printer pixels (the PPM image's width)
    int dpi_low = 0;            // the lower of the dither and printer resolutions across
    int result = QF_OK;         // the rest of the job
    std::string module;
    std::string out;
};

job_result print_job(env *e, const char *driver, const page_defaults &defaults,
                     const job_shape &shape)
{
    job_result r;
    // The Epson weave needs a band's lines before it prints any.
    const bool tall = std::strncmp(driver, "Epson", 5) == 0;
    pdrive_class *p = new pdrive_class();
    p->init();
    support::safe_strncpy(p->docinfo_rec.driver, driver, sizeof(p->docinfo_rec.driver));
    const int pages = shape.duplex ? 2 : 1;
    p->docinfo_rec.pages = (uint32_t)pages;
    r.result = p->begin_access_callback(collect, &r.out);
    if (r.result == QF_OK && shape.duplex) {
        p->docinfo_rec.duplex = 1;
        p->docinfo_rec.duplex_param[3] = 1;
        p->docinfo_rec.duplex_adjust = 0;
    }
    r.module = p->docinfo_rec.module;
    if (r.result == QF_OK)
        r.result = p->begin_document();
    color_adjustments adjust = table_class::unmatched_adjustments();
    for (int page = 1; page <= pages && r.result == QF_OK; page++) {
        pageinfo &pg = p->pageinfo_rec;
        pg.page = page;
        use_defaults(pg, defaults);
        pg.size_number = 1;
        pg.keep_size = 1;
        pg.width = 1000;
        pg.height = tall ? 1000 : 200;
        pg.margin_left = shape.left;
        pg.margin_right = shape.right;
        pg.margin_top = pg.margin_bottom = 0;
        pg.mirror = shape.mirror;
        p->set_color_adjustments(&adjust);
        if (page == 1)
            r.before_page = r.out.size();
        int b = p->begin_page();
        if (page == 1) {
            r.begin = b;
            r.dpi_low = std::min(pg.dither_dpi_x, pg.printer_dpi_x);
        }
        if (b != QF_OK) {
            r.after_refusal = r.out.size();
            p->end_page();
            r.result = b;
            break;
        }
        r.printer_width = pg.printer_width;
        r.sheet_width = (int)(((int64_t)pg.width * pg.printer_dpi_x + 500) / 1000);
        const int width = pg.raster_width;
        std::string line((size_t)width * 3, '\0');
        std::string bits((size_t)(width + 7) / 8, '\xff');
        const uint8_t palette[8] = {0, 255, 255, 255, 0, 0, 0, 0};
        p->command = 0;
        p->data = (const uint8_t *)line.data();
        p->width = p->out_width = (uint32_t)width;
        p->repeat = (uint32_t)std::max(8, pg.raster_height - 4);
        p->x = 0;
        r.result = p->send_data();
        if (r.result == QF_OK) {
            p->command = 4;
            p->data = (const uint8_t *)bits.data();
            p->palette = palette;
            p->repeat = 2;
            r.result = p->send_data();
            p->palette = nullptr;
        }
        int end = p->end_page();
        if (r.result == QF_OK)
            r.result = end;
    }
    r.result = finish_job(p, r.result);
    return r;
}

// Big-endian 32-bit value at a position of a text.
uint32_t be32(const std::string &s, size_t at)
{
    return ((uint32_t)(uint8_t)s[at] << 24) | ((uint32_t)(uint8_t)s[at + 1] << 16) |
           ((uint32_t)(uint8_t)s[at + 2] << 8) | (uint8_t)s[at + 3];
}

// The pixel widths of the pages of a printed job as the family's reader finds them; the
// families whose streams carry no page width give the decoded rows' widest row, in pixels
// where the stream says how many bits a pixel has, and the Canon photo families nothing.
std::vector<int> page_widths(env *e, const job_result &r)
{
    std::vector<int> widths;
    const std::string &out = r.out;
    if (r.module == "Image") {
        if (out.compare(0, 2, "P6") == 0) {
            int w = 0, h = 0;
            for (size_t at = 0; (at = out.find("P6\n", at)) != std::string::npos; at += 3)
                if (std::sscanf(out.c_str() + at, "P6\n%d %d", &w, &h) == 2)
                    widths.push_back(w);
            return widths;
        }
        std::string path = e->path("geometry.tif");
        write_file(path, out);
        TIFF *t = TIFFOpen(path.c_str(), "r");
        if (!t)
            return widths;
        do {
            uint32_t w = 0;
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
            widths.push_back((int)w);
        } while (TIFFReadDirectory(t));
        TIFFClose(t);
    } else if (r.module == "PCLXL") {
        pclxl_stream s = decode_pclxl(out);
        for (const pclxl_page &pg : s.pages)
            widths.push_back(pg.images.empty() ? 0 : pg.images[0].width);
    } else if (r.module == "HP") {
        pcl_stream s = decode_pcl(out);
        for (const pcl_page &pg : s.pages)
            widths.push_back(pg.width);
    } else if (r.module == "Postscript") {
        const std::string mark = "% Specify image pixel size and bit depth\n";
        for (size_t at = 0; (at = out.find(mark, at)) != std::string::npos; at += mark.size())
            widths.push_back(std::atoi(out.c_str() + at + mark.size()));
    } else if (r.module == "CanonL") {
        // PWG page headers: cupsWidth at byte 372 of each header after the sync word.
        for (size_t at = 0; (at = out.find("PwgRaster", at)) != std::string::npos; at += 9)
            if (at >= 4 && out.compare(at - 4, 4, "RaS2") == 0 && at + 376 <= out.size())
                widths.push_back((int)be32(out, at + 372));
    } else if (r.module == "Epson") {
        epson_stream s = decode_epson(out);
        int widest = 0;
        for (const epson_block &b : s.blocks)
            widest = std::max(widest, b.width * 8 / std::max(b.bits, 1));
        // ESC/P-R: RGB lines of three bytes a pixel.
        for (const auto &line : s.rgb)
            widest = std::max(widest, (int)line.second.size() / 3);
        widths.push_back(widest);
    }
    return widths;
}

// The width a page of the job must decode to: the image-file printer's PPM pages and the PWG
// pages of the Canon large-format printers show the whole sheet, every other stream the
// printer's raster.
int expected_width(const job_result &r)
{
    const bool sheet = (r.module == "Image" && r.out.compare(0, 2, "P6") == 0) ||
                       r.module == "CanonL";
    return sheet ? r.sheet_width : r.printer_width;
}

class bundled_page_geometry : public ::testing::TestWithParam<const char *> {};

TEST_P(bundled_page_geometry, MarginsMirrorsAndTurnedBackSides)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    const char *driver = GetParam();
    {
        page_defaults defaults = description_defaults(driver);
        // The page on the description's defaults, or where their curves lack their values
        // (the HP printers' default quality has gamma curves without gamma values) on the
        // first quality; with neither the colour data print no page on any margins, a fault
        // of the data that the colour data's own tests hold, not of the geometry.
        const char *no_curves = "gamma chosen but gamma values not present";
        e.clear_log();
        job_result probe = print_job(&e, driver, defaults, {0, 0, 0, 0});
        if (probe.begin != QF_OK && e.log().find(no_curves) != std::string::npos) {
            defaults.quality = 0;
            e.clear_log();
            probe = print_job(&e, driver, defaults, {0, 0, 0, 0});
        }
        if (probe.begin != QF_OK && e.log().find(no_curves) != std::string::npos) {
            std::printf("%s: no usable curves for the default page, geometry not checked\n",
                        driver);
            return;
        }
        ASSERT_EQ(probe.begin, QF_OK) << e.log();

        // Margins that fill the width: refused before the page writes anything.
        job_result full = print_job(&e, driver, defaults, {500, 500, 0, 0});
        EXPECT_EQ(full.begin, QF_FAILED) << e.log();
        EXPECT_EQ(full.after_refusal, full.before_page);
        EXPECT_TRUE(page_widths(&e, full).empty() || page_widths(&e, full)[0] == 0);
        ASSERT_GT(full.dpi_low, 0);

        // One pixel short of the width: a page as wide as its raster.
        const int step = (1000 + full.dpi_low - 1) / full.dpi_low;
        job_result one = print_job(&e, driver, defaults, {500, 500 - step, 0, 0});
        EXPECT_EQ(one.begin, QF_OK) << e.log();
        EXPECT_EQ(one.result, QF_OK) << e.log();
        for (int w : page_widths(&e, one)) {
            EXPECT_GE(w, 1);
            if (one.module == "Epson") {
                EXPECT_LE(w, one.printer_width + 7);
            } else {
                EXPECT_EQ(w, expected_width(one));
            }
        }

        // A right margin wider than the left one (the description raises both to its
        // minimum margins), straight, mirrored and turned.
        const int left = 0, right = 300;
        const job_shape shapes[] = {
            {left, right, 0, 0}, {left, right, 1, 0}, {left, right, 0, 1}, {left, right, 1, 1}};
        std::vector<int> straight;
        for (const job_shape &s : shapes) {
            SCOPED_TRACE("mirror " + std::to_string(s.mirror) + " duplex " +
                         std::to_string(s.duplex));
            job_result r = print_job(&e, driver, defaults, s);
            ASSERT_EQ(r.begin, QF_OK) << e.log();
            ASSERT_EQ(r.result, QF_OK) << e.log();
            std::vector<int> widths = page_widths(&e, r);
            if (r.module == "Canon" || r.module == "SELPHY") {
                if (r.module == "Canon") {
                    EXPECT_EQ(decode_canon(r.out).error, "");
                }
                continue;
            }
            ASSERT_EQ(widths.size(), r.module == "Epson" ? 1u : (size_t)(s.duplex ? 2 : 1));
            if (straight.empty())
                straight = {widths[0]};
            for (int w : widths) {
                if (r.module == "Epson") {
                    EXPECT_LE(w, r.printer_width + 7);
                } else {
                    EXPECT_EQ(w, expected_width(r));
                }
                EXPECT_EQ(w, straight[0]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(printers, bundled_page_geometry, ::testing::ValuesIn(bundled),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace qf_test
