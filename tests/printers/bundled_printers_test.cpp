// The bundled descriptions of the HP, PCL XL and PostScript families: found, scanned and
// completed into the values their generators read; the two page printers print a page of
// each cartridge through the page loop with their own colour data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "driverdata/qffile_class.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "printers/pclxl_decoder.h"
#include "printers/postscript_render.h"
#include "support/malloc_ff.h"
#include "support/support.h"

namespace qf_test {
namespace {

TEST(bundled_printers, DescriptionsGiveTheirGeneratorsTheirCodes)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    struct printer_case {
        const char *name, *module, *id;
        int protocol, level;      // Driver Param 0 and 1
        int roll;
        int size_code;            // size parameter 0 of size 1
        int feed_code[2];         // feed parameters 0 and 1 of feed 0
        int cartridge_bits;       // cartridge parameter 1 of cartridge 0
    } cases[] = {
        {"HP_InkDesk_D500", "HP", "D500", 0, 50, 0, 26, {7, 0}, 0},
        {"HP_DesignRoll_R44", "HP", "R44", 2, 0, 1, 101, {11, 1}, 1},
        {"Quill_ColorLaser_CL600", "PCLXL", "CL600", 0, 0, 0, 2, {1, 0}, 1},
        {"Quill_PageStudio_PS800", "Postscript", "PS800", 0, 0, 0, 2, {1, 0}, 1},
    };
    for (const printer_case &c : cases) {
        SCOPED_TRACE(c.name);
        qffile_class *reader = new qffile_class();
        printer_description *d = new (malloc_ff(sizeof(printer_description))) printer_description();
        ASSERT_EQ(reader->open_description_file(c.name, 0), 0);
        EXPECT_EQ(reader->scan_description(d), 0);
        EXPECT_EQ(d->roll_feed, c.roll);
        docinfo doc{};
        ASSERT_EQ(reader->complete_docinfo(&doc), 0);
        EXPECT_STREQ(doc.module, c.module);
        EXPECT_STREQ(doc.id, c.id);
        EXPECT_EQ(doc.driver_param[0], c.protocol);
        EXPECT_EQ(doc.driver_param[1], c.level);
        pageinfo page{};
        page.size_number = 1;
        page.color_mode = 2;
        ASSERT_EQ(reader->complete_pageinfo(&page), 0) << e.log();
        EXPECT_EQ(page.size_param[0], c.size_code);
        EXPECT_EQ(page.feed_param[0], c.feed_code[0]);
        EXPECT_EQ(page.feed_param[1], c.feed_code[1]);
        EXPECT_EQ(page.cartridge_param[1], c.cartridge_bits);
        reader->close();
        delete reader;
        std::free(d);
    }
}

int collect(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

// The samples of a printed page, components per pixel in a row.
struct printed_image {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> samples;
    int at(int x, int y, int k) const
    {
        return samples[((size_t)y * width + x) * components + k];
    }
};

// Ghostscript's rendering of the PostScript inside a PJL job at 600 dpi by a PNM device.
printed_image render_job(env *e, const std::string &job, const char *device, int components)
{
    printed_image img;
    std::string pnm = render_postscript(e, postscript_document(job), device, 600);
    size_t at = pnm.empty() ? 0 : pnm_header(pnm, &img.width, &img.height);
    size_t n = (size_t)img.width * img.height * components;
    if (at == 0 || pnm.size() < at + n)
        return printed_image();
    img.components = components;
    img.samples.assign(pnm.begin() + (long)at, pnm.begin() + (long)(at + n));
    return img;
}

// The decoded PCL XL image: RGB, grey, or 1-bit as grey 0 and 255.
printed_image pclxl_samples(const pclxl_image &xl)
{
    printed_image img;
    img.width = xl.width;
    img.height = (int)xl.rows.size();
    img.components = xl.color_space == 2 ? 3 : 1;
    for (const std::string &row : xl.rows)
        for (int x = 0; x < xl.width; x++) {
            if (xl.depth == 0)
                img.samples.push_back(((uint8_t)row[(size_t)x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
            else
                for (int k = 0; k < img.components; k++)
                    img.samples.push_back((uint8_t)row[(size_t)x * img.components + k]);
        }
    return img;
}

TEST(bundled_printers, PagePrintersPrintEachCartridgeWithTheirColourData)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    // A 1 x 0.3 inch page, the left half red, the right half white, in colour with the colour
    // toner and in grey with the black one. PostScript pages are rendered in the document's
    // own colour space (CMYK or grey).
    struct cartridge_case {
        const char *driver;
        int cartridge, color_mode;
        const char *device; // Ghostscript's device for PostScript; nullptr: PCL XL
        int components;
        int red[4], white[4]; // what the two halves come out as
        int tolerance;        // per sample; -1: 1-bit dots, only their share is checked
    } cases[] = {
        {"Quill_ColorLaser_CL600", 0, 2, nullptr, 3, {255, 0, 0}, {255, 255, 255}, 2},
        {"Quill_ColorLaser_CL600", 1, 1, nullptr, 1, {0}, {255}, -1},
        {"Quill_PageStudio_PS800", 0, 2, "pamcmyk32", 4, {0, 255, 255, 0}, {0, 0, 0, 0}, 2},
        {"Quill_PageStudio_PS800", 1, 1, "pgmraw", 1, {76}, {255}, 3},
        // A colour job on the black toner prints its one channel in grey.
        {"Quill_PageStudio_PS800", 1, 2, "pgmraw", 1, {76}, {255}, 3},
    };
    for (const cartridge_case &c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " cartridge " + std::to_string(c.cartridge));
        std::string job;
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, c.driver, sizeof(p->docinfo_rec.driver));
        p->docinfo_rec.pages = 1;
        ASSERT_EQ(p->begin_access_callback(collect, &job), 0) << e.log();
        ASSERT_EQ(p->begin_document(), 0) << e.log();
        pageinfo &pg = p->pageinfo_rec;
        pg.page = 1;
        pg.cartridge_id = c.cartridge;
        pg.color_mode = c.color_mode;
        pg.keep_size = 1;
        pg.width = 1000;
        pg.height = 300;
        color_adjustments adjust = table_class::unmatched_adjustments();
        ASSERT_EQ(p->set_color_adjustments(&adjust), 0);
        ASSERT_EQ(p->begin_page(), 0) << e.log();
        const int width = pg.raster_width, height = pg.raster_height;
        ASSERT_GT(width, 100);
        ASSERT_GT(height, 100);
        std::string line;
        for (int x = 0; x < width; x++)
            line += x < width / 2 ? std::string("\xff\0\0", 3) : std::string("\xff\xff\xff", 3);
        p->command = 0;
        p->data = (const uint8_t *)line.data();
        p->width = p->out_width = (uint32_t)width;
        p->repeat = (uint32_t)height;
        p->x = 0;
        ASSERT_EQ(p->send_data(), 0) << e.log();
        EXPECT_EQ(p->end_page(), 0) << e.log();
        EXPECT_EQ(p->end_document(), 0);
        EXPECT_EQ(p->end_access(), 0);
        delete p;

        printed_image img;
        if (c.device) {
            img = render_job(&e, job, c.device, c.components);
        } else {
            pclxl_stream s = decode_pclxl(job);
            ASSERT_EQ(s.error, "");
            ASSERT_EQ(s.pages.size(), 1u);
            ASSERT_EQ(s.pages[0].images.size(), 1u);
            img = pclxl_samples(s.pages[0].images[0]);
        }
        ASSERT_EQ(img.components, c.components);
        // The image starts at the first row and column that are not white: the top left of
        // the page, or up to half a point below it where the page size is rounded to points.
        int top = img.height, left = img.width;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++)
                for (int k = 0; k < c.components; k++)
                    if (std::abs(img.at(x, y, k) - c.white[k]) > 64) {
                        top = std::min(top, y);
                        left = std::min(left, x);
                    }
        EXPECT_EQ(left, 0);
        EXPECT_LE(top, 4);
        ASSERT_GE(img.width - left, width - 1);
        ASSERT_GE(img.height - top, height - 1);
        // The halves of the image, seams of a pixel or two left out at the edges; what lies
        // beyond the image is white as well.
        long red_dots = 0, red_pixels = 0, worst = 0;
        for (int y = 0; y < img.height; y++)
            for (int x = 0; x < img.width; x++) {
                int ix = x - left, iy = y - top;
                bool in_image = iy >= 0 && iy < height && ix < width;
                if ((in_image && std::abs(ix - width / 2) <= 2) || std::abs(ix - width) <= 1 ||
                    std::abs(iy - height) <= 1 || std::abs(iy) <= 1)
                    continue;
                bool red_half = in_image && ix < width / 2;
                if (red_half && c.tolerance < 0) {
                    red_pixels++;
                    red_dots += img.at(x, y, 0) == 0;
                    continue;
                }
                const int *want = red_half ? c.red : c.white;
                for (int k = 0; k < c.components; k++)
                    worst = std::max(worst, (long)std::abs(img.at(x, y, k) - want[k]));
            }
        if (c.tolerance >= 0) {
            EXPECT_LE(worst, c.tolerance);
        } else {
            // Red's luminance is 0.299: seven dots of ten black.
            EXPECT_EQ(worst, 0);
            EXPECT_NEAR((double)red_dots / red_pixels, 0.70, 0.05);
        }
    }
}

} // namespace
} // namespace qf_test
