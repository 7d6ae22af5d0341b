// Bundled printers print a frame page through quillforge-nogui as users do, from PostScript
// and from PDF, on A4 and on a custom 4 x 6 inch sheet: each family's stream, read back by
// Ghostscript, libtiff or the test decoders, puts the frame where the paper has it, in the
// size the stream declares and with the copies asked for.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"
#include "ppd/ppdfile_class.h"
#include "printers/pcl_decoder.h"
#include "printers/pclxl_decoder.h"
#include "printers/postscript_render.h"
#include "system/os_class.h"

namespace qf_test {
namespace {

const std::string nogui = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";

// A page as printed: where its raster's corner lies on the paper and the box of its inked
// pixels.
struct printed_page {
    double dpi_x = 0, dpi_y = 0;
    double origin_x = 0, origin_y = 0;   // mm from the paper's left and top edges
    int left = -1, top = -1, right = -1, bottom = -1;
    // Pixels x0 .. x1 of raster row y hold ink.
    void mark(int x0, int x1, int y)
    {
        if (right < 0) {
            left = x0, right = x1, top = bottom = y;
            return;
        }
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The frame's outer edges on the paper: mm from the left, top, right and bottom edges.
struct edges {
    double left = -1, top = -1, right = -1, bottom = -1;
};

edges frame_edges(const printed_page &p, double paper_w, double paper_h)
{
    edges e;
    if (p.right < 0)
        return e;
    e.left = p.origin_x + p.left * 25.4 / p.dpi_x;
    e.top = p.origin_y + p.top * 25.4 / p.dpi_y;
    e.right = paper_w - (p.origin_x + (p.right + 1) * 25.4 / p.dpi_x);
    e.bottom = paper_h - (p.origin_y + (p.bottom + 1) * 25.4 / p.dpi_y);
    return e;
}

// Marks the first and last pixel of row y for which inked(x) holds.
template <typename inked_fn>
void mark_row(printed_page *p, int y, int width, inked_fn inked)
{
    int first = 0, last = width - 1;
    while (first < width && !inked(first))
        first++;
    if (first == width)
        return;
    while (!inked(last))
        last--;
    p->mark(first, last, y);
}

// Marks the inked pixels of a row of one bit a pixel (1 = ink), first pixel in the top bit.
void mark_bit_row(printed_page *p, int y, const std::string &row, int width, bool one_is_ink)
{
    mark_row(p, y, width, [&](int x) {
        size_t b = (size_t)x / 8;
        bool bit = b < row.size() && (((uint8_t)row[b] >> (7 - x % 8)) & 1);
        return bit == one_is_ink;
    });
}

// Ghostscript's rendering of the PostScript inside the job at 100 dpi, one page an image.
std::vector<printed_page> postscript_pages(env *e, const std::string &job)
{
    std::vector<printed_page> pages;
    std::string pnm = render_postscript(e, postscript_document(job), "pgmraw", 100);
    size_t at = 0;
    while (at < pnm.size()) {
        printed_page p;
        int w = 0, h = 0;
        size_t data = pnm_header(pnm.substr(at, 256), &w, &h);
        size_t n = (size_t)w * h;
        if (data == 0 || at + data + n > pnm.size())
            break;
        p.dpi_x = p.dpi_y = 100;
        const char *px = pnm.data() + at + data;
        for (int y = 0; y < h; y++)
            mark_row(&p, y, w, [&](int x) { return (uint8_t)px[(size_t)y * w + x] < 128; });
        pages.push_back(p);
        at += data + n;
    }
    return pages;
}

// The images of a TIFF file at their own resolution; the file shows the whole sheet.
std::vector<printed_page> tiff_pages(env *e, const std::string &job)
{
    std::vector<printed_page> pages;
    std::string path = e->path("frame.tif");
    write_file(path, job);
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return pages;
    do {
        printed_page p;
        uint32_t w = 0, h = 0;
        float xres = 0, yres = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
        p.dpi_x = xres;
        p.dpi_y = yres;
        std::vector<uint32_t> abgr((size_t)w * h);
        if (!abgr.empty())
            TIFFReadRGBAImageOriented(t, w, h, abgr.data(), ORIENTATION_TOPLEFT, 0);
        for (uint32_t y = 0; y < h; y++)
            mark_row(&p, (int)y, (int)w, [&](int x) {
                uint32_t v = abgr[(size_t)y * w + x];
                return (v & 0xFF) < 128 && ((v >> 8) & 0xFF) < 128 && ((v >> 16) & 0xFF) < 128;
            });
        pages.push_back(p);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return pages;
}

// The PCL XL images, placed at the printer's cursor (its margins) at their resolution.
std::vector<printed_page> pclxl_pages(const std::string &job, double dpi, double left_mm,
                                      double top_mm)
{
    std::vector<printed_page> pages;
    pclxl_stream s = decode_pclxl(job);
    EXPECT_EQ(s.error, "");
    for (const pclxl_page &pg : s.pages) {
        if (pg.images.size() != 1)
            continue;
        const pclxl_image &im = pg.images[0];
        printed_page p;
        EXPECT_EQ((int)im.rows.size(), im.height);
        p.dpi_x = p.dpi_y = dpi;
        p.origin_x = left_mm;
        p.origin_y = top_mm;
        const int components = im.color_space == 2 ? 3 : 1;
        for (size_t y = 0; y < im.rows.size(); y++) {
            const std::string &row = im.rows[y];
            if (im.depth == 0)
                mark_bit_row(&p, (int)y, row, im.width, false);
            else
                mark_row(&p, (int)y, im.width,
                         [&](int x) { return (uint8_t)row[(size_t)x * components] < 128; });
        }
        pages.push_back(p);
    }
    return pages;
}

// The PCL raster rows from the printer's margins at its resolution: the black plane of
// screened rows, or the dark pixels of RGB contone rows (method 10).
std::vector<printed_page> pcl_pages(const std::string &job, bool contone, double dpi,
                                    double left_mm, double top_mm)
{
    std::vector<printed_page> pages;
    pcl_stream s = contone ? decode_pcl(job, 3, 10) : decode_pcl(job);
    EXPECT_EQ(s.error, "");
    for (const pcl_page &pg : s.pages) {
        printed_page p;
        p.dpi_x = p.dpi_y = dpi;
        p.origin_x = left_mm;
        p.origin_y = top_mm;
        for (size_t y = 0; y < pg.rows.size(); y++) {
            if (pg.rows[y].empty())
                continue;
            const std::string &plane = pg.rows[y][0];
            if (!contone) {
                mark_bit_row(&p, (int)y, plane, pg.width, true);
                continue;
            }
            mark_row(&p, (int)y, pg.width, [&](int x) {
                size_t at = (size_t)x * 3;
                return at + 2 < plane.size() && (uint8_t)plane[at] < 128 &&
                       (uint8_t)plane[at + 1] < 128 && (uint8_t)plane[at + 2] < 128;
            });
        }
        pages.push_back(p);
    }
    return pages;
}

// The copies a job asks the printer itself to make: PJL COPIES or the PCL copies command.
int printer_copies(const std::string &job)
{
    size_t at = job.find("@PJL SET COPIES=");
    if (at != std::string::npos)
        return std::atoi(job.c_str() + at + 16);
    at = job.find("\x1b&l");
    while (at != std::string::npos) {
        size_t end = job.find_first_not_of("0123456789", at + 3);
        if (end != std::string::npos && end > at + 3 && job[end] == 'X')
            return std::atoi(job.c_str() + at + 3);
        at = job.find("\x1b&l", at + 3);
    }
    return 1;
}

// One printer, sheet, document and copy count, and how its stream is read back.
struct frame_case {
    const char *driver;
    const char *reader;   // how the stream is read back
    const char *size;     // PageSize option
    double w, h;          // the sheet in mm
    const char *document; // "ps" or "pdf"
    int copies;
    const char *resolution;
    double dpi;           // the raster's, for the decoders that need it
    double left, top;     // the raster's corner on the paper, mm
    int sides = 1;        // 2: printed on both sides, each copy its own sheet
};

std::ostream &operator<<(std::ostream &os, const frame_case &c)
{
    return os << c.driver << " " << c.size << " " << c.document << " x" << c.copies;
}

class nogui_frame_test : public env_test, public ::testing::WithParamInterface<frame_case> {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_TRUE(copy_bundled_share(env_).empty());
        ASSERT_TRUE(install_test_profiles(env_->path("share/profiles")));
    }
    // A 1 mm black frame whose outer edges lie 15 mm inside each edge of a w x h mm page.
    std::string frame_document(double w, double h, bool pdf)
    {
        char text[512];
        std::snprintf(text, sizeof text,
                      "%%!PS\n/mm { 72 mul 25.4 div } def\n"
                      "<< /PageSize [%.2f mm %.2f mm] >> setpagedevice\n"
                      "0 setgray 1 mm setlinewidth\n"
                      "15.5 mm 15.5 mm %.2f mm %.2f mm rectstroke showpage\n",
                      w, h, w - 31, h - 31);
        std::string ps = env_->path("frame.ps");
        write_file(ps, text);
        if (!pdf)
            return ps;
        std::string out = env_->path("frame.pdf");
        EXPECT_EQ(run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                               "-sDEVICE=pdfwrite", "-sOutputFile=" + out, ps}),
                  0);
        return out;
    }
};

TEST_P(nogui_frame_test, FramePagePrintsWhereThePaperHasIt)
{
    const frame_case &c = GetParam();
    ppdfile_class writer;
    std::string ppd = env_->path(std::string(c.driver) + ".ppd");
    ASSERT_EQ(writer.write_driver_ppd(c.driver, ppd.c_str(), 0), 0) << env_->log();
    std::string options = std::string("PageSize=") + c.size;
    if (c.resolution)
        options += std::string(" Resolution=") + c.resolution;
    std::string doc = frame_document(c.w, c.h, std::string(c.document) == "pdf");
    std::string out = env_->path("frame.out");
    std::string log;
    int status = run_program(
        {"env", std::string(QF_SYSTEM_CONFIG_ENV) + "=" + env_->path("system.cfg"),
         "PATH=" + std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + std::getenv("PATH"), nogui,
         "--nogui", "--ppdfile=" + ppd, "--psfile=" + doc, "--options=" + options,
         "--copies=" + std::to_string(c.copies), "--output=" + out},
        &log);
    ASSERT_EQ(status, 0) << log;
    std::string job = read_file(out);
    std::vector<printed_page> pages;
    const std::string reader = c.reader;
    if (reader == "postscript")
        pages = postscript_pages(env_, job);
    else if (reader == "tiff")
        pages = tiff_pages(env_, job);
    else if (reader == "pclxl")
        pages = pclxl_pages(job, c.dpi, c.left, c.top);
    else
        pages = pcl_pages(job, reader == "pcl-rgb", c.dpi, c.left, c.top);
    ASSERT_FALSE(pages.empty());
    // A one-page document printed on both sides: each copy a sheet with a blank back.
    EXPECT_EQ((int)pages.size() * printer_copies(job), c.copies * c.sides);
    for (size_t i = 0; i < pages.size(); i++) {
        SCOPED_TRACE(i);
        edges e = frame_edges(pages[i], c.w, c.h);
        if (i % c.sides != 0) {
            EXPECT_EQ(e.left, -1) << "a back side printed";
            continue;
        }
        EXPECT_NEAR(e.left, 15, 0.5);
        EXPECT_NEAR(e.top, 15, 0.5);
        EXPECT_NEAR(e.right, 15, 0.5);
        EXPECT_NEAR(e.bottom, 15, 0.5);
    }
}

// Every bundled printer of a family the readers place on the paper, through its own PPD's
// defaults (or the resolution named), on A4 or its largest sheet and on a custom size.
const frame_case frame_cases[] = {
    {"Quill_PageStudio_PS800", "postscript", "Custom.4x6in", 101.6, 152.4, "ps", 1, nullptr, 0,
     0, 0},
    {"Quill_PageStudio_PS800", "postscript", "Custom.4x6in", 101.6, 152.4, "pdf", 2, nullptr, 0,
     0, 0},
    {"Quill_ColorLaser_CL600", "pclxl", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 600,
     4.24, 4.24},
    {"Quill_ColorLaser_CL600", "pclxl", "Custom.4x6in", 101.6, 152.4, "pdf", 1, nullptr, 600,
     4.24, 4.24},
    {"HP_InkDesk_D500", "pcl", "A4", 210, 297, "ps", 1, "300x300dpi", 300, 3.175, 3.175},
    {"HP_InkDesk_D500", "pcl", "Custom.4x6in", 101.6, 152.4, "pdf", 2, "300x300dpi", 300, 3.175,
     3.175},
    {"HP_InkDesk_D510", "pcl", "A4", 210, 297, "pdf", 2, nullptr, 600, 3.175, 3.175},
    // The laser prints on both sides by default.
    {"HP_LaserDesk_M100", "pcl", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 600, 4.24,
     4.24, 2},
    {"HP_LaserDesk_M100", "pcl", "A4", 210, 297, "pdf", 1, nullptr, 600, 4.24, 4.24, 2},
    // The roll printer's sizes start at 5 inches; its contone data is 600 dpi in either mode.
    {"HP_DesignRoll_R44", "pcl-rgb", "Custom.6x8in", 152.4, 203.2, "pdf", 2, nullptr, 600, 5.08,
     5.08},
    {"HP_DesignRoll_R44", "pcl-rgb", "Custom.6x8in", 152.4, 203.2, "ps", 1, "300x300dpi", 600,
     5.08, 5.08},
    {"Image_TIFF", "tiff", "A4", 210, 297, "pdf", 2, "150x150dpi", 0, 0, 0},
    {"Image_TIFF", "tiff", "Custom.4x6in", 101.6, 152.4, "ps", 1, "150x150dpi", 0, 0, 0},
};

std::string frame_case_name(const ::testing::TestParamInfo<frame_case> &info)
{
    const frame_case &c = info.param;
    std::string name = std::string(c.driver) + "_" + c.size + "_" + c.document + "_" +
                       std::to_string(c.copies);
    for (char &ch : name)
        if (!std::isalnum((unsigned char)ch))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bundled, nogui_frame_test, ::testing::ValuesIn(frame_cases),
                         frame_case_name);

} // namespace
} // namespace qf_test
