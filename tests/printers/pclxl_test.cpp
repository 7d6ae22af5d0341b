// PCL XL printers: the stream header, session and page attributes as golden bytes, ReadImage
// blocks of at most 32 rows, and pages rebuilt by the PCL XL test decoder, which is first
// checked on Ghostscript's own PCL XL writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "printers/hp_fixture.h"
#include "printers/pclxl/pclxl_class.h"
#include "printers/pclxl_decoder.h"

namespace qf_test {
namespace {

// Builds the string byte by byte, so zero bytes stay in it; a plain character literal would end at
// the first one.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(char(v));
    return s;
}

bool has(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// A PCL XL printer on a 40 x 100 pixel page at 100 dpi.
class pclxl_test : public hp_test {
public:
    void SetUp() override
    {
        hp_test::SetUp();
        xl_reset();
    }
    // Restores a page the driver accepts. Tests that loop over cases call it before each one, so
    // that changes to doc, page or channels do not carry over.
    void xl_reset()
    {
        reset();
        support::safe_strncpy(doc.module, "PCLXL", sizeof(doc.module));
        support::safe_strncpy(doc.id, "CL1", sizeof(doc.id));
        page.width = 8500;
        page.height = 11000;
        page.printer_dpi_x = page.printer_dpi_y = page.dither_dpi_x = page.dither_dpi_y = 100;
        page.printer_width = 40;
        page.printer_height = 100;
        page.size_param[0] = 2;
        page.color_mode = 2;
        page.cartridge_param[1] = 1;
        channels_of(3, 8);
    }
    void channels_of(int n, int bits)
    {
        // Clears the whole struct, so channels from n on have no bits and no planes left from an
        // earlier setup.
        std::memset(&channels, 0, sizeof(channels));
        channels.numchannels = uint16_t(n);
        for (int c = 0; c < n; c++) {
            channels.channel[c].bits = uint8_t(bits);
            channels.channel[c].planes = 1;
        }
    }
    // A job of pages with rows lines each (of row bytes per channel from v).
    int xl_job(int pages, int rows, int row_bytes, std::function<uint8_t(int, int, int, int)> v)
    {
        // The fixture's own printer makes way for a pclxl_class. Setting the member to null keeps
        // a later delete of it harmless.
        delete printer;
        printer = nullptr;
        pclxl_class *p = new pclxl_class();
        // Each step runs only while r is 0, so the first failing call ends the job and its code is
        // returned.
        int r = p->begin_document(port, &doc);
        for (int pg = 0; pg < pages && r == 0; pg++) {
            r = p->begin_page(&page, &channels);
            for (int y = 0; y < rows && r == 0; y++) {
                // One entry per channel, each with a single plane, to match the planes value set
                // by channels_of.
                std::vector<std::vector<std::string>> ch;
                for (int c = 0; c < channels.numchannels; c++) {
                    std::string row(size_t(row_bytes), '\0');
                    for (int x = 0; x < row_bytes; x++)
                        row[size_t(x)] = char(v(pg, y, x, c));
                    ch.push_back({row});
                }
                held_line l(ch);
                r = p->print_line(&l.line);
            }
            if (r == 0)
                r = p->end_page();
        }
        if (r == 0)
            r = p->end_document();
        // Runs after a failed job too, and before the callers look at out.
        port->flush_pass(0);
        delete p;
        return r;
    }
};

// Neighbouring columns differ by 7, rows by 3, channels by 50 and pages by 9, so a shifted row or
// swapped channel shows up. Sums wrap at 256: column 39, row 99, channel 2 of page 0 is 670, which
// becomes 158.
uint8_t pattern(int page, int y, int x, int c)
{
    return uint8_t((x * 7 + y * 3 + c * 50 + page * 9) & 0xFF);
}

TEST_F(pclxl_test, StreamHeaderPageAttributesAndJobEnd)
{
    // 999 selects a custom size, so the page's width and height are written out: 8500 and 11000
    // appear below as the pair 2159 and 2794 (D1 6F 08 EA 0A), a factor of 0.254.
    page.size_param[0] = 999;
    // The margins 250 and 500 come out as the pair 300 and 600 (D1 2C 01 58 02), scaled to the
    // 1200 units that the session declares (B0 04).
    page.min_margin_left = 250;
    page.min_margin_top = 500;
    support::safe_strncpy(page.media_id, "Plain", sizeof(page.media_id));
    page.feed_param[0] = 3;
    ASSERT_EQ(xl_job(1, 100, 40, pattern), 0);
    const char *pjl = "@PJL SET BITSPERPIXEL=8\n@PJL ENTER LANGUAGE = PCLXL\n) HP-PCL XL;3;0\n";
    ASSERT_TRUE(has(out, pjl));
    std::string session = bytes({0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x00, 0xF8, 0x8F, 0xD1, 0xB0, 0x04,
                                 0xB0, 0x04, 0xF8, 0x89, 0x41, 0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01,
                                 0xF8, 0x82, 0x48});
    std::string page_attrs =
        bytes({0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x30, 0xD1, 0x6F, 0x08, 0xEA, 0x0A, 0xF8,
               0x2F, 0xC0, 0x03, 0xF8, 0x26, 0xC0, 0x00, 0xF8, 0x24, 0xC8, 0xC1, 0x05, 0x00}) +
        "Plain" + bytes({0xF8, 0x27, 0xC0, 0x00, 0xF8, 0x34, 0x43, 0xD1, 0x2C, 0x01, 0x58, 0x02,
                         0xF8, 0x4C, 0x6B, 0xC0, 0x02, 0xF8, 0x03, 0x6A});
    // The source is 40 by 100 pixels (28 00 and 64 00). Its printed size is the pair 480 and 1200,
    // since a pixel at 100 dpi is 12 of the session's 1200 units.
    std::string image = bytes({0xC0, 0x00, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 0x28, 0x00,
                               0xF8, 0x6C, 0xC1, 0x64, 0x00, 0xF8, 0x6B, 0xD1, 0xE0, 0x01, 0xB0,
                               0x04, 0xF8, 0x67, 0xB0});
    size_t s = out.find(session);
    ASSERT_NE(s, std::string::npos);
    // The page attributes must start right behind the session bytes; merely being somewhere in the
    // output is not enough.
    EXPECT_EQ(out.find(page_attrs), s + session.size());
    EXPECT_TRUE(has(out, image));
    // The tail is 31 bytes: four operators, then 9 bytes each for the first UEL, the EOJ line and
    // the last UEL. Comparing the end of out also proves that nothing follows them.
    EXPECT_EQ(out.substr(out.size() - 31),
              bytes({0xB2, 0x44, 0x49, 0x42}) + "\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
}

TEST_F(pclxl_test, BlocksOfThirtyTwoRowsAndDuplexSides)
{
    doc.duplex_param[0] = 2;
    ASSERT_EQ(xl_job(2, 100, 40, pattern), 0);
    pclxl_stream s = decode_pclxl(out);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.pages.size(), 2u);
    // 100 rows make three full blocks of 32 and a last one of 4, each starting where the one
    // before ended.
    const std::vector<std::pair<int, int>> expect = {{0, 32}, {32, 32}, {64, 32}, {96, 4}};
    EXPECT_EQ(s.pages[0].images[0].blocks, expect);
    // The second page of a short-edge duplex job: horizontal binding, back side.
    EXPECT_EQ(s.pages[1].attributes[0x35], std::vector<uint32_t>{0});
    // Attribute 0x36 tells the sides apart: 1 on the second page, 0 on the first.
    EXPECT_EQ(s.pages[1].attributes[0x36], std::vector<uint32_t>{1});
    EXPECT_EQ(s.pages[0].attributes[0x36], std::vector<uint32_t>{0});
}

TEST_F(pclxl_test, PagesComeBackThroughTheDecoder)
{
    // row_bytes is the input per channel and pixel_bytes the decoded output per pixel. In the
    // one-bit case 40 pixels fit in 5 bytes, and pixel_bytes 0 makes the loops below compare whole
    // bytes.
    struct page_case {
        const char *name;
        int channels, bits, cartridge, color_mode, row_bytes, rows;
        int pixel_bytes;    // bytes of a decoded pixel row per pixel, 0 for one bit
    } cases[] = {
        {"RGB", 3, 8, 1, 2, 40, 100, 3},
        {"grey", 1, 8, 1, 1, 40, 100, 1},
        {"one bit", 1, 1, 0, 0, 5, 100, 0},
        {"missing rows are white", 3, 8, 1, 2, 40, 37, 3},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.name);
        xl_reset();
        channels_of(c.channels, c.bits);
        page.cartridge_param[1] = c.cartridge;
        page.color_mode = c.color_mode;
        ASSERT_EQ(xl_job(1, c.rows, c.row_bytes, pattern), 0);
        pclxl_stream s = decode_pclxl(out);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.pages.size(), 1u);
        const pclxl_image &img = s.pages[0].images[0];
        EXPECT_EQ(img.width, 40);
        EXPECT_EQ(img.depth, c.bits == 8 ? 2 : 0);
        // The image has its full 100 rows even when only 37 were printed; the driver has to supply
        // the rest.
        ASSERT_EQ(img.rows.size(), 100u);
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < (c.pixel_bytes ? 40 : 5); x++)
                for (int k = 0; k < (c.pixel_bytes ? c.pixel_bytes : 1); k++) {
                    // Channels are interleaved in the decoded row: in RGB, pixel 2 of channel 1 is
                    // byte 7. The cast keeps values above 127 from turning negative.
                    int got = (unsigned char)img.rows[size_t(y)][size_t(x * (c.pixel_bytes ? c.pixel_bytes : 1) + k)];
                    // The driver inverts its input, so a sent 0 comes back as 255. For one-bit
                    // rows the same subtraction flips all eight pixels of a byte. Rows that were
                    // not sent read as white, 255.
                    int expect = y < c.rows ? 255 - pattern(0, y, x, k) : 255;
                    ASSERT_EQ(got, expect) << "row " << y << " x " << x;
                }
    }
}

// Each case spoils one aspect of an accepted page. begin_page must then return -999 and log the
// place, while the document around it still opens and ends with 0.
TEST_F(pclxl_test, RefusedPagesAndEmptyJobs)
{
    struct refusal {
        const char *name;
        std::function<void(pclxl_test *)> prepare;
    } cases[] = {
        {"source width above 16 bits", [](pclxl_test *t) { t->page.printer_width = 70000; }},
        {"custom size above 16 bits", [](pclxl_test *t) {
             t->page.size_param[0] = 999;
             // With the factor that turns 8500 into 2159, this width gives 76200, more than the
             // 65535 a 2-byte value holds.
             t->page.width = 300000;
         }},
        {"1-bit data for an 8-bit image", [](pclxl_test *t) { t->channels.channel[1].bits = 1; }},
        {"8-bit data for a 1-bit image", [](pclxl_test *t) {
             // These two settings ask for a one-bit image, while the channels keep the 8 bits from
             // xl_reset.
             t->page.cartridge_param[1] = 0;
             t->page.color_mode = 0;
         }},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        xl_reset();
        c.prepare(this);
        pclxl_class *p = new pclxl_class();
        ASSERT_EQ(p->begin_document(port, &doc), 0);
        // Cleared just before begin_page, so the message found below comes from this call and not
        // from begin_document or an earlier case.
        env_->clear_log();
        EXPECT_EQ(p->begin_page(&page, &channels), -999);
        EXPECT_TRUE(has(env_->log(), "pclxl::driver_page_start"));
        EXPECT_EQ(p->end_document(), 0);
        delete p;
    }
    // No page: no session, so nothing to close.
    port->flush_pass(0);
    EXPECT_EQ(out, "");
}

// 80 by 60 pixels at 100 dpi are 57.6 by 43.2 points, hence the scale; the page size is rounded up
// to whole points. The image matrix has a negative height, so the first row of data lands at the
// top.
TEST_F(pclxl_test, DecoderReadsGhostscriptsWriters)
{
    // A PostScript page holding one grey image, drawn 1:1 at 100 dpi.
    std::string ps = "%!PS\n<< /PageSize [58 43] >> setpagedevice\n0 0 translate 57.6 43.2 scale\n"
                     "80 60 8 [80 0 0 -60 0 60] {<";
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 80; x++) {
            // Two hex digits and the closing zero; the mask keeps the value at two digits.
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", (x * 3 + y * 4) & 0xFF);
            ps += hex;
        }
    ps += ">} image\nshowpage\n";
    std::string in = env_->path("img.ps");
    ASSERT_TRUE(write_file(in, ps));
    for (const char *device : {"pxlmono", "pxlcolor"}) {
        SCOPED_TRACE(device);
        std::string pxl = env_->path("out.pxl");
        std::string log;
        int status = run_program({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH",
                                  std::string("-sDEVICE=") + device, "-r100",
                                  "-sOutputFile=" + pxl, in},
                                 &log);
        // A negative status counts as a missing program and skips the test; another status than 0
        // fails it and shows the log.
        if (status < 0)
            GTEST_SKIP() << "no Ghostscript";
        ASSERT_EQ(status, 0) << log;
        pclxl_stream s = decode_pclxl(read_file(pxl));
        ASSERT_EQ(s.error, "") << device;
        ASSERT_GE(s.pages.size(), 1u);
        // The page holds the image: its rows, 1:1, in grey or colour samples.
        const pclxl_image *img = nullptr;
        // Entries without rows come from colour spaces set for other drawing. If several images
        // have rows, the last one is taken.
        for (const pclxl_image &i : s.pages[0].images)
            if (!i.rows.empty())
                img = &i;
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->width, 80) << device;
        ASSERT_EQ(img->rows.size(), 60u);
        int comps = img->color_space == 2 && !img->indexed ? 3 : 1;
        int worst = 0;
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 80; x++) {
                // Comparing the first component is enough, because the source is grey. In RGB rows
                // x * comps is the red byte of pixel x.
                int got = (unsigned char)img->rows[size_t(y)][size_t(x * comps)];
                worst = std::max(worst, std::abs(got - ((x * 3 + y * 4) & 0xFF)));
            }
        // A difference of one level is allowed for rounding on the way through the writer.
        EXPECT_LE(worst, 1) << device;
    }
}

TEST_F(pclxl_test, DecoderReadsPnmtopclxl)
{
    // Grey, colour and 1-bit pages with runs and gradients, so its run-length rows vary.
    const int width = 83, height = 40;
    // Left of column 24 the value does not depend on x, which gives a run in each component; from
    // there on it rises by 3 per column. Row 1 of component 0 holds 9 up to column 23, then 76, 79
    // and so on.
    auto sample = [](int x, int y, int k) {
        return x < 24 ? (y * 9 + k * 40) & 0xFF : (x * 3 + y * 4 + k * 70) & 0xFF;
    };
    struct pnm_case {
        const char *magic;
        int components; // 0: one bit a pixel
    } cases[] = {{"P5", 1}, {"P6", 3}, {"P4", 0}};
    for (const pnm_case &c : cases) {
        SCOPED_TRACE(c.magic);
        // A P4 header has no maximum value line, so adding one would put text into the pixel data.
        std::string pnm = std::string(c.magic) + "\n" + std::to_string(width) + " " +
                          std::to_string(height) + "\n" + (c.components ? "255\n" : "");
        // What the page must come back as: PCL XL's 1-bit grey has 1 for white, PBM for black.
        std::vector<std::string> expected;
        for (int y = 0; y < height; y++) {
            std::string row;
            if (c.components) {
                for (int x = 0; x < width; x++)
                    for (int k = 0; k < c.components; k++)
                        row += (char)sample(x, y, k);
                pnm += row;
            } else {
                // 83 pixels need 11 bytes. Samples below 128 become set bits, black in PBM, with
                // the leftmost pixel in the highest bit.
                std::string bits((size_t)(width + 7) / 8, '\0');
                for (int x = 0; x < width; x++)
                    if (sample(x, y, 0) < 128)
                        bits[(size_t)x / 8] = (char)(bits[(size_t)x / 8] | (0x80 >> (x % 8)));
                pnm += bits;
                for (char &b : bits)
                    b = (char)~b;
                // Inverting also sets the unused bits of the last byte. With 83 % 8 = 3 the mask
                // keeps the top three bits (0xE0). The width must not be a multiple of 8, as the
                // shift would then clear a byte full of pixels.
                bits.back() = (char)(bits.back() & (0xFF << (8 - width % 8)));
                row = bits;
            }
            expected.push_back(row);
        }
        std::string in = env_->path("page.pnm");
        ASSERT_TRUE(write_file(in, pnm));
        std::string pxl;
        int status = run_program({"pnmtopclxl", "-colorok", in}, &pxl);
        // 127 is the shell's usual status for a command it cannot find, so it skips the test like
        // a negative one.
        if (status < 0 || status == 127)
            GTEST_SKIP() << "pnmtopclxl (netpbm) is not installed";
        ASSERT_EQ(status, 0);
        pclxl_stream s = decode_pclxl(pxl);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.pages.size(), 1u);
        const pclxl_image *img = nullptr;
        for (const pclxl_image &i : s.pages[0].images)
            if (!i.rows.empty())
                img = &i;
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->width, width);
        EXPECT_EQ(img->color_space, c.components == 3 ? 2 : 1);
        ASSERT_EQ(img->rows.size(), (size_t)height);
        for (int y = 0; y < height; y++) {
            // A copy, so the last byte can be masked like the expected row; what the writer puts
            // into the unused bits does not matter.
            std::string got = img->rows[(size_t)y];
            if (!c.components && !got.empty())
                got.back() = (char)(got.back() & (0xFF << (8 - width % 8)));
            EXPECT_EQ(got, expected[(size_t)y]) << "row " << y;
        }
    }
}

} // namespace
} // namespace qf_test
