// Tests of the raster reader front end on real multi-page streams: Ghostscript's PNM, PAM and
// CUPS raster devices read page by page from a file and through a callback, format detection,
// the end of a stream and the close of a half-read page.
#include <cstdlib>
#include <string>
#include <vector>

#include "job/raster_fixture.h"

using qf_test::raster_page;
using qf_test::raster_test;

namespace {

// Renders a PostScript file with one Ghostscript device into out; the exit status.
std::string gs_line(const std::string &device, const std::string &ps, const std::string &out)
{
    // Only the command line is built here; the tests hand it to sh and check what that returns.
    // The device string goes in unquoted, so it can carry options of its own, as the cups cases
    // do. At 72 dpi a point is one pixel, which makes each page 40 x 30 pixels.
    return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device +
           " -g40x30 -r72 -sOutputFile=" + out + " " + ps + " 2>/dev/null";
}

// One device and what the reader must report for its pages. bits and cmyk are compared with the
// page header, while kind only selects the colours of the generated PostScript.
struct gs_case {
    const char *device;
    int kind;          // colours of the pages: 0 grey, 1 RGB, 2 CMYK
    int bits;          // delivered bits a pixel
    int cmyk;
};

} // namespace

TEST_F(raster_test, GhostscriptStreamsReadPageByPageLikeSinglePages)
{
    // bits is the depth after reading, not that of the file: ppmraw stores 24 bits a pixel and is
    // expected as 32.
    const gs_case cases[] = {
        {"pbmraw", 0, 1, 0},
        {"pgmraw", 0, 8, 0},
        {"ppmraw", 1, 32, 0},
        {"pam", 2, 32, 1},
        {"cups -dcupsColorSpace=1 -dcupsBitsPerColor=8", 1, 32, 0},
        {"cups -dcupsColorSpace=6 -dcupsBitsPerColor=8", 2, 32, 1},
        {"cups -dcupsColorSpace=3 -dcupsBitsPerColor=1", 0, 1, 0},
    };
    const int pages = 3;
    for (const gs_case &c : cases) {
        SCOPED_TRACE(c.device);
        qf_test::write_file(work("all.ps"), qf_test::test_pages_ps(0, pages, c.kind));
        ASSERT_EQ(sh(gs_line(c.device, "all.ps", "all.out")), 0);
        std::string all = qf_test::read_file(work("all.out"));
        std::vector<raster_page> from_file, from_pipe;
        // -10 is the result at the end of the stream, so getting it shows that reading stopped
        // after the last page and not at an error.
        EXPECT_EQ(read_file_pages(work("all.out"), from_file), -10);
        EXPECT_EQ(read_callback_pages(all, from_pipe, 5), -10);
        // These sizes are asserted because the loop below indexes both vectors by page.
        ASSERT_EQ(from_file.size(), (size_t)pages);
        ASSERT_EQ(from_pipe.size(), (size_t)pages);
        for (int k = 0; k < pages; k++) {
            // Page k is rendered again as a file of its own. A reader that lost its place between
            // pages of the long stream would give lines differing from these.
            qf_test::write_file(work("one.ps"), qf_test::test_pages_ps(k, 1, c.kind));
            ASSERT_EQ(sh(gs_line(c.device, "one.ps", "one.out")), 0);
            std::vector<raster_page> alone;
            EXPECT_EQ(read_file_pages(work("one.out"), alone), -10);
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_EQ(from_file[k].header.width, 40);
            EXPECT_EQ(from_file[k].header.height, 30);
            EXPECT_EQ(from_file[k].header.bits_per_pixel, c.bits);
            EXPECT_EQ(from_file[k].header.cmyk, c.cmyk);
            EXPECT_EQ(from_file[k].lines, alone[0].lines) << "page " << k;
            EXPECT_EQ(from_pipe[k].lines, alone[0].lines) << "page " << k;
        }
    }
    // The end of a stream is a log line, not an error.
    EXPECT_EQ(env_->log().find("ERROR"), std::string::npos);
}

TEST_F(raster_test, PpmAndCupsRasterOfOnePageAgree)
{
    qf_test::write_file(work("p.ps"), qf_test::test_pages_ps(2, 1, 1));
    ASSERT_EQ(sh(gs_line("ppmraw", "p.ps", "p.ppm")), 0);
    ASSERT_EQ(sh(gs_line("cups -dcupsColorSpace=1 -dcupsBitsPerColor=8", "p.ps", "p.ras")), 0);
    std::vector<raster_page> ppm, ras;
    read_file_pages(work("p.ppm"), ppm);
    read_file_pages(work("p.ras"), ras);
    ASSERT_EQ(ppm.size(), 1u);
    ASSERT_EQ(ras.size(), 1u);
    EXPECT_STREQ(ppm[0].header.format_name, "PBM Plus");
    EXPECT_STREQ(ras[0].header.format_name, "CupsRaster");
    ASSERT_EQ(ppm[0].lines.size(), ras[0].lines.size());
    // Bytes are compared as unsigned values: with a signed char, 127 and 128 would seem 255 apart
    // instead of 1.
    int worst = 0;
    for (size_t y = 0; y < ppm[0].lines.size(); y++)
        for (size_t i = 0; i < ppm[0].lines[y].size(); i++)
            worst = std::max(worst, std::abs((unsigned char)ppm[0].lines[y][i] -
                                             (unsigned char)ras[0].lines[y][i]));
    EXPECT_LE(worst, 1);
}

TEST_F(raster_test, ClosingAHalfReadPageLeavesTheNextPageReadable)
{
    qf_test::write_file(work("all.ps"), qf_test::test_pages_ps(0, 3, 1));
    for (const char *device : {"ppmraw", "cups -dcupsColorSpace=1 -dcupsBitsPerColor=8"}) {
        SCOPED_TRACE(device);
        ASSERT_EQ(sh(gs_line(device, "all.ps", "all.out")), 0);
        std::vector<raster_page> whole;
        read_file_pages(work("all.out"), whole);
        ASSERT_EQ(whole.size(), 3u);

        qf_test::memory_source src;
        src.data = qf_test::read_file(work("all.out"));
        src.chunk = 11;
        pixmap_class pm;
        // The input is opened once for the whole stream, then open and close run once a page. src
        // is declared before pm and so outlives it.
        ASSERT_EQ(pm.open_input_callback(qf_test::memory_source::read, &src), 0);
        for (int k = 0; k < 3; k++) {
            ASSERT_EQ(pm.open(), 0);
            // Page 1 is read only up to line 4, page 2 through a window of lines 10..19.
            if (k == 2)
                pm.set_window(8, 10, 20, 10);
            // Page 0 is read whole, page 1 is closed with 26 of its 30 lines unread, and page 2
            // gives the 10 lines of its window.
            int lines = k == 0 ? 30 : k == 1 ? 4 : 10;
            for (int y = 0; y < lines; y++) {
                unsigned char *line = pm.get_scanline(0);
                ASSERT_NE(line, nullptr);
                int from = k == 2 ? y + 10 : y;
                std::string expect = k == 2 ? whole[k].lines[from].substr(8 * 4, 20 * 4)
                                            : whole[k].lines[from];
                // The length is passed explicitly because pixel bytes may be zero, which would end
                // a C string early.
                EXPECT_EQ(std::string((char *)line, expect.size()), expect);
            }
            if (k == 2) {
                EXPECT_EQ(pm.get_scanline(0), nullptr);
            }
            // After page 1 the close has to leave the input at the start of page 2, or the next
            // open would meet pixel data where it needs a header.
            pm.close();
        }
        EXPECT_EQ(pm.open(), -10);
        pm.close();
        pm.release_input();
    }
}

TEST_F(raster_test, DetectionByTheFirstBytes)
{
    struct detect_case {
        std::string data;
        int result;
        const char *log;
    };
    // The padding makes these inputs long enough to be told apart by their first bytes; the five
    // bytes of "short" already count as the end of the file.
    std::string pad(16, '\0');
    // The unknown format is logged as a hexadecimal number with the first byte lowest: X, Y, Z, W
    // are 58, 59, 5a, 57 and give 575a5958, while P, A and two zero bytes give 4150.
    const detect_case cases[] = {
        // "PA" is no PNM magic: it falls through to the raster check and is unknown.
        {"PA" + pad, 1, "pixmap_class::open: unknown file format 4150"},
        {"P6\n# only a comment\n", 1, "pbm_class::open: can't read header"},
        {"P6\n2 1\n255\n" + std::string(6, 'x') + pad, 0, nullptr},
        {"XYZW" + pad, 1, "unknown file format 575a5958"},
        {"", -10, "end of file reached"},
        {"short", -10, "end of file reached"},
    };
    for (const detect_case &c : cases) {
        SCOPED_TRACE(c.data.substr(0, 4));
        // Without this, an ERROR logged by an earlier case would fail the check of the end-of-file
        // cases.
        env_->clear_log();
        EXPECT_EQ(open_result(c.data), c.result);
        if (c.log) {
            EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        }
        if (c.result == -10) {
            EXPECT_EQ(env_->log().find("ERROR"), std::string::npos);
        }
    }
}
