// Every bundled printer prints a frame page through quillforge-nogui as users do, from
// PostScript and from PDF, on A4 (or its own large sheet) and on a custom size: each family's
// stream, read back by Ghostscript, libtiff, libcups or the test decoders, puts the frame where
// the paper has it, in the size the stream declares and with the copies asked for.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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
#include "printers/canon_decoder.h"
#include "printers/epson_decoder.h"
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

// Binary PGM or PPM images one after the other, each the whole sheet at the given
// resolution.
std::vector<printed_page> pnm_pages(const std::string &job, double dpi)
{
    std::vector<printed_page> pages;
    size_t at = 0;
    while (at < job.size()) {
        int w = 0, h = 0;
        const size_t data = pnm_header(job.substr(at, 256), &w, &h);
        const int samples = job.compare(at, 2, "P6") == 0 ? 3 : 1;
        const size_t n = (size_t)w * h * samples;
        if (data == 0 || at + data + n > job.size()) {
            ADD_FAILURE() << "no whole PGM or PPM image at byte " << at;
            break;
        }
        printed_page p;
        p.dpi_x = p.dpi_y = dpi;
        const char *px = job.data() + at + data;
        for (int y = 0; y < h; y++)
            mark_row(&p, y, w, [&](int x) {
                const char *v = px + ((size_t)y * w + x) * samples;
                for (int k = 0; k < samples; k++)
                    if ((uint8_t)v[k] >= 128)
                        return false;
                return true;
            });
        pages.push_back(p);
        at += data + n;
    }
    return pages;
}

// Raw RGB pages of the whole sheet at the given resolution, without header; none when the
// bytes are no whole number of such pages or begin with a TIFF or PNM header.
std::vector<printed_page> raw_pages(const std::string &job, double w_mm, double h_mm, double dpi)
{
    std::vector<printed_page> pages;
    const int w = (int)std::lround(w_mm * dpi / 25.4), h = (int)std::lround(h_mm * dpi / 25.4);
    const size_t page = (size_t)w * h * 3;
    if (page == 0 || job.size() % page != 0 || job.compare(0, 2, "II") == 0 ||
        job.compare(0, 2, "MM") == 0 || job.compare(0, 1, "P") == 0)
        return pages;
    for (size_t at = 0; at < job.size(); at += page) {
        printed_page p;
        p.dpi_x = p.dpi_y = dpi;
        const char *px = job.data() + at;
        for (int y = 0; y < h; y++)
            mark_row(&p, y, w, [&](int x) {
                const char *v = px + ((size_t)y * w + x) * 3;
                return (uint8_t)v[0] < 128 && (uint8_t)v[1] < 128 && (uint8_t)v[2] < 128;
            });
        pages.push_back(p);
    }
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

// The PCL raster rows from the printer's margins at its resolution: the black planes of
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
        // Black comes first; of more than two levels (format 2 configuration) in two planes.
        size_t black_planes = 1;
        if (!pg.configs.empty() && pg.configs[0].size() >= 8 && pg.configs[0][0] == 2)
            black_planes = ((uint8_t)pg.configs[0][6] << 8 | (uint8_t)pg.configs[0][7]) > 2 ? 2 : 1;
        for (size_t y = 0; y < pg.rows.size(); y++) {
            if (pg.rows[y].empty())
                continue;
            const std::string &plane = pg.rows[y][0];
            if (!contone) {
                std::string dots = plane;
                for (size_t k = 1; k < black_planes && k < pg.rows[y].size(); k++) {
                    const std::string &more = pg.rows[y][k];
                    if (dots.size() < more.size())
                        dots.resize(more.size(), '\0');
                    for (size_t i = 0; i < more.size(); i++)
                        dots[i] = (char)(dots[i] | more[i]);
                }
                mark_bit_row(&p, (int)y, dots, pg.width, true);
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

// SELPHY pages: a 32-byte header with the bitmap's width and height, then its three planes
// of a byte a pixel (ink: 255 is a full dot). The bitmap is the whole sheet.
std::vector<printed_page> selphy_pages(const std::string &job, double dpi)
{
    std::vector<printed_page> pages;
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; i--)
            v = v << 8 | (uint8_t)job[at + i];
        return v;
    };
    size_t at = 0;
    while (at + 32 <= job.size()) {
        EXPECT_EQ(job.substr(at, 4), std::string("\x0f\x00\x00\x40", 4)) << "page header";
        const uint32_t w = le32(at + 24), h = le32(at + 28);
        const size_t n = (size_t)w * h;
        if (at + 32 + 3 * n > job.size()) {
            ADD_FAILURE() << "planes of " << w << " x " << h << " cut short";
            break;
        }
        const char *plane = job.data() + at + 32;
        printed_page p;
        p.dpi_x = p.dpi_y = dpi;
        for (uint32_t y = 0; y < h; y++)
            mark_row(&p, (int)y, (int)w, [&](int x) {
                size_t i = (size_t)y * w + x;
                return (uint8_t)plane[i] >= 128 && (uint8_t)plane[n + i] >= 128 &&
                       (uint8_t)plane[2 * n + i] >= 128;
            });
        pages.push_back(p);
        at += 32 + 3 * n;
    }
    EXPECT_EQ(at, job.size()) << "bytes after the last page";
    return pages;
}

// One PWG raster file a page, read by libcups: the page is the whole sheet at the header's
// resolution.
printed_page pwg_page(env *e, const std::string &raster)
{
    printed_page p;
    std::string path = e->path("frame.pwg");
    write_file(path, raster);
    int fd = open(path.c_str(), O_RDONLY);
    cups_raster_t *ras = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_READ) : nullptr;
    cups_page_header2_t h;
    if (!ras || !cupsRasterReadHeader2(ras, &h)) {
        ADD_FAILURE() << "libcups reads no PWG page";
    } else {
        EXPECT_TRUE(h.cupsBitsPerPixel == 24 || h.cupsBitsPerPixel == 48);
        const int bytes = (int)h.cupsBitsPerPixel / 8;   // a pixel; samples high byte first
        const int step = bytes / 3;
        p.dpi_x = h.HWResolution[0];
        p.dpi_y = h.HWResolution[1];
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; y++) {
            if (cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
                ADD_FAILURE() << "line " << y << " of " << h.cupsHeight << " missing";
                break;
            }
            mark_row(&p, (int)y, (int)h.cupsWidth, [&](int x) {
                const unsigned char *px = line.data() + (size_t)x * bytes;
                return px[0] < 128 && px[step] < 128 && px[2 * step] < 128;
            });
        }
        EXPECT_FALSE(cupsRasterReadHeader2(ras, &h)) << "a second page in one page's raster";
    }
    if (ras)
        cupsRasterClose(ras);
    if (fd >= 0)
        close(fd);
    return p;
}

// The pages of a large-format Canon job: each page's PWG raster is the data of its SendData
// documents, the last of them without "continue".
std::vector<printed_page> canon_large_pages(env *e, const std::string &job)
{
    std::vector<printed_page> pages;
    std::string raster;
    for (size_t p = 0; p < job.size();) {
        size_t end = job.find("</cmd>", p);
        if (job[p] != '<' || end == std::string::npos) {
            ADD_FAILURE() << "no XML document at " << p;
            return pages;
        }
        std::string doc = job.substr(p, end + 6 - p);
        p = end + 6;
        size_t a = doc.find("<ivec:datasize>");
        if (doc.find("<ivec:operation>SendData</ivec:operation>") == std::string::npos ||
            a == std::string::npos)
            continue;
        size_t n = (size_t)std::atol(doc.c_str() + a + 15);
        raster += job.substr(p, n);
        p += n;
        if (doc.find("<ivec:continue>OFF</ivec:continue>") != std::string::npos) {
            pages.push_back(pwg_page(e, raster));
            raster.clear();
        }
    }
    EXPECT_EQ(raster, "") << "page data without its last SendData";
    return pages;
}

// Epson ESC/P2 pages: the black ink's nozzle rows where the head put them. A row lies at the
// top margin (ESC ( c) plus the page's feeds plus its nozzle's place in the head (ESC ( D), a
// dot at the block's start plus the dot spacing from the printer's left edge (left_mm).
// Positions are kept in 1/2880 inch.
std::vector<printed_page> epson_pages(const epson_stream &s, double left_mm)
{
    std::vector<printed_page> pages;
    EXPECT_EQ(s.error, "");
    int64_t unit_y = 0, unit_x = 0, base_d = 0, v_d = 0, h_d = 0, top = 0;
    for (const epson_command &c : s.commands) {
        const std::string &d = c.data;
        auto le = [&](size_t at, int n) {
            uint32_t v = 0;
            for (int i = n - 1; i >= 0; i--)
                v = v << 8 | (uint8_t)d[at + i];
            return n == 2 ? (int64_t)(int16_t)v : (int64_t)(int32_t)v;
        };
        if (c.letter == 'U' && d.size() == 5) {
            const int64_t m = le(3, 2) & 0xFFFF;
            unit_y = m / std::max(1, (int)(uint8_t)d[1]);
            unit_x = m / std::max(1, (int)(uint8_t)d[2]);
        } else if (c.letter == 'U' && d.size() == 1) {
            unit_y = unit_x = 3600 / std::max(1, (int)(uint8_t)d[0]);
        } else if (c.letter == 'D' && d.size() == 4) {
            base_d = le(0, 2) & 0xFFFF;
            v_d = (uint8_t)d[2];
            h_d = (uint8_t)d[3];
        } else if (c.letter == 'c' && (d.size() == 4 || d.size() == 8)) {
            top = le(0, (int)d.size() / 2);
        }
    }
    if (unit_y < 1 || unit_x < 1 || base_d < 1 || v_d < 1 || h_d < 1) {
        ADD_FAILURE() << "no units (ESC ( U) or nozzle spacing (ESC ( D)";
        return pages;
    }
    const double grid = 2880;
    pages.resize((size_t)std::max(s.pages, 0));
    for (printed_page &p : pages) {
        p.dpi_x = p.dpi_y = grid;
        p.origin_x = left_mm;
    }
    for (const epson_block &b : s.blocks) {
        if (b.colour != 0 || b.page < 0 || b.page >= (int)pages.size())
            continue;
        printed_page &p = pages[(size_t)b.page];
        const double x0 = (double)b.x * grid / (b.x_unit ? b.x_unit : unit_x);
        const double dot = grid * h_d / base_d;
        for (int r = 0; r < b.rows && r < (int)b.data.size(); r++) {
            const std::string &row = b.data[(size_t)r];
            const int dots = b.width * 8 / b.bits;
            int first = 0, last = dots - 1;
            while (first < dots && !epson_pixel(row, b.bits, first))
                first++;
            if (first == dots)
                continue;
            while (!epson_pixel(row, b.bits, last))
                last--;
            const double y = (double)(top + b.y) * grid / unit_y + r * grid * v_d / base_d;
            p.mark((int)std::lround(x0 + first * dot), (int)std::lround(x0 + last * dot),
                   (int)std::lround(y));
        }
    }
    return pages;
}

// ESC/P-R pages: the RGB lines of each page from the print area's corner, which the job
// set-up (setj) gives from the paper's corner in dots of the page's resolution.
std::vector<printed_page> escpr_pages(const epson_stream &s)
{
    std::vector<printed_page> pages;
    EXPECT_EQ(s.error, "");
    double dpi = 0, left = 0, top = 0;
    for (const escpr_command &c : s.escpr_commands)
        if (c.name == "setj" && c.data.size() >= 21) {
            auto be16 = [&](size_t at) {
                return (int16_t)((uint8_t)c.data[at] << 8 | (uint8_t)c.data[at + 1]);
            };
            static const int dpis[] = {360, 720, 300, 600};
            const int code = (uint8_t)c.data[20];
            dpi = code < 4 ? dpis[code] : 0;
            top = be16(8);
            left = be16(10);
        }
    if (dpi == 0) {
        ADD_FAILURE() << "no job set-up (setj) with a resolution";
        return pages;
    }
    for (const auto &lines : s.rgb_pages) {
        printed_page p;
        p.dpi_x = p.dpi_y = dpi;
        p.origin_x = left * 25.4 / dpi;
        p.origin_y = top * 25.4 / dpi;
        for (const auto &line : lines) {
            const std::string &rgb = line.second;
            mark_row(&p, line.first, (int)(rgb.size() / 3), [&](int x) {
                const size_t at = (size_t)x * 3;
                return (uint8_t)rgb[at] < 128 && (uint8_t)rgb[at + 1] < 128 &&
                       (uint8_t)rgb[at + 2] < 128;
            });
        }
        pages.push_back(p);
    }
    return pages;
}

// Canon inkjet pages: the black head's rows from the print area's corner, which the page
// format (the long ESC ( p) gives in its own unit, at the resolution of ESC ( d, with the
// black entry's bits a pixel from the raster format (ESC ( t: cyan, magenta, yellow, black).
std::vector<printed_page> canon_pages(const std::string &job)
{
    std::vector<printed_page> pages;
    canon_stream s = decode_canon(job);
    EXPECT_EQ(s.error, "");
    auto be = [](const std::string &d, size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | (uint8_t)d[at + i];
        return (int32_t)v;
    };
    double xres = 0, yres = 0, left = 0, top = 0;
    int bits = 0;
    for (const canon_command &c : s.commands) {
        if (c.letter == 'd' && c.data.size() == 4) {
            yres = be(c.data, 0, 2);
            xres = be(c.data, 2, 2);
        } else if (c.letter == 'p' && c.data.size() == 46) {
            const double unit = be(c.data, 12, 2);
            left = be(c.data, 14, 4) * 25.4 / unit;
            top = be(c.data, 18, 4) * 25.4 / unit;
        } else if (c.letter == 't' && c.data.size() >= 15) {
            const int format = (uint8_t)c.data[3 + 3 * 3];
            EXPECT_EQ(format & 0x20, 0) << "packed levels";
            bits = format & 0x1F;
        }
    }
    if (xres == 0 || yres == 0 || bits < 1 || bits > 8) {
        ADD_FAILURE() << "no resolution (ESC ( d) or black raster format (ESC ( t)";
        return pages;
    }
    for (const auto &heads : s.page_rows) {
        printed_page p;
        p.dpi_x = xres;
        p.dpi_y = yres;
        p.origin_x = left;
        p.origin_y = top;
        auto black = heads.find('K');
        if (black != heads.end())
            for (const auto &row : black->second) {
                const std::string &data = row.second;
                mark_row(&p, row.first, (int)data.size() * 8 / bits, [&](int x) {
                    const int bit = x * bits;
                    return ((uint8_t)data[(size_t)bit / 8] >> (8 - bits - bit % 8) &
                            ((1 << bits) - 1)) != 0;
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

// The collated copies a job asks the printer itself to make: the PJL job quantity.
int printer_quantity(const std::string &job)
{
    size_t at = job.find("@PJL SET QTY=");
    return at == std::string::npos ? 1 : std::atoi(job.c_str() + at + 13);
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
    const char *more = nullptr; // further options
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
    // The job options of a case: its page size, resolution and further options, then extra.
    static std::string job_options(const frame_case &c, const std::string &extra = "")
    {
        std::string options = std::string("PageSize=") + c.size + extra;
        if (c.resolution)
            options += std::string(" Resolution=") + c.resolution;
        if (c.more)
            options += std::string(" ") + c.more;
        return options;
    }
    // Prints the document with the case's printer, through the PPD its description makes, and
    // copies into out: the exit status, the program's messages in log.
    int run_job(const frame_case &c, const std::string &doc, const std::string &options,
                const std::string &out, std::string *log)
    {
        ppdfile_class writer;
        std::string ppd = env_->path(std::string(c.driver) + ".ppd");
        if (writer.write_driver_ppd(c.driver, ppd.c_str(), 0) != 0) {
            *log = env_->log();
            return -1;
        }
        return run_program(
            {"env", std::string(QF_SYSTEM_CONFIG_ENV) + "=" + env_->path("system.cfg"),
             "PATH=" + std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + std::getenv("PATH"),
             nogui, "--nogui", "--ppdfile=" + ppd, "--psfile=" + doc, "--options=" + options,
             "--copies=" + std::to_string(c.copies), "--output=" + out},
            log);
    }
    // The job's pages as its family's reader finds them.
    std::vector<printed_page> read_pages(const std::string &job, const frame_case &c)
    {
        const std::string reader = c.reader;
        if (reader == "postscript")
            return postscript_pages(env_, job);
        if (reader == "tiff")
            return tiff_pages(env_, job);
        if (reader == "image")   // the file's own format: TIFF or PGM/PPM
            return job.compare(0, 1, "P") == 0 ? pnm_pages(job, c.dpi) : tiff_pages(env_, job);
        if (reader == "ppm")
            return job.compare(0, 2, "P6") == 0 ? pnm_pages(job, c.dpi)
                                                 : std::vector<printed_page>();
        if (reader == "raw")
            return raw_pages(job, c.w, c.h, c.dpi);
        if (reader == "epson")
            return epson_pages(decode_epson(job), c.left);
        if (reader == "escpr")
            return escpr_pages(decode_epson(job));
        if (reader == "canon")
            return canon_pages(job);
        if (reader == "selphy")
            return selphy_pages(job, c.dpi);
        if (reader == "canon-large")
            return canon_large_pages(env_, job);
        if (reader == "pclxl")
            return pclxl_pages(job, c.dpi, c.left, c.top);
        return pcl_pages(job, reader == "pcl-rgb", c.dpi, c.left, c.top);
    }
};

TEST_P(nogui_frame_test, FramePagePrintsWhereThePaperHasIt)
{
    const frame_case &c = GetParam();
    std::string doc = frame_document(c.w, c.h, std::string(c.document) == "pdf");
    std::string out = env_->path("frame.out");
    std::string log;
    ASSERT_EQ(run_job(c, doc, job_options(c), out, &log), 0) << log;
    std::string job = read_file(out);
    std::vector<printed_page> pages = read_pages(job, c);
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

// Every bundled printer through its own PPD's defaults, on A4 or its own large sheet and on a
// custom size; A4 pages of the photo printers at their draft resolution, so that the table
// stays quick under the sanitizers.
const frame_case frame_cases[] = {
    {"Quill_PageStudio_PS800", "postscript", "Custom.4x6in", 101.6, 152.4, "ps", 1, nullptr, 0,
     0, 0},
    {"Quill_PageStudio_PS800", "postscript", "Custom.4x6in", 101.6, 152.4, "pdf", 2, nullptr, 0,
     0, 0},
    {"Quill_PageStudio_PS800", "postscript", "A4", 210, 297, "pdf", 1, nullptr, 0, 0, 0},
    {"Quill_ColorLaser_CL600", "pclxl", "A4", 210, 297, "ps", 1, nullptr, 600, 4.24, 4.24},
    {"Quill_ColorLaser_CL600", "pclxl", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 600,
     4.24, 4.24},
    {"Quill_ColorLaser_CL600", "pclxl", "Custom.4x6in", 101.6, 152.4, "pdf", 1, nullptr, 600,
     4.24, 4.24},
    {"HP_InkDesk_D500", "pcl", "A4", 210, 297, "ps", 1, "300x300dpi", 300, 3.175, 3.175},
    {"HP_InkDesk_D500", "pcl", "Custom.4x6in", 101.6, 152.4, "pdf", 2, "300x300dpi", 300, 3.175,
     3.175},
    {"HP_InkDesk_D500", "pcl", "Custom.4x6in", 101.6, 152.4, "ps", 1, "600x600dpi", 1200,
     3.175, 3.175, 1, "MediaType=HPAdvancedPhotoPaper_0"},
    {"HP_InkDesk_D510", "pcl", "Custom.4x6in", 101.6, 152.4, "pdf", 2, nullptr, 600, 3.175,
     3.175},
    // The laser prints on both sides by default.
    {"HP_LaserDesk_M100", "pcl", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 600, 4.24,
     4.24, 2},
    {"HP_LaserDesk_M100", "pcl", "A4", 210, 297, "pdf", 1, nullptr, 600, 4.24, 4.24, 2},
    // The roll printer's sizes start at 5 inches; its contone data is 600 dpi in either mode.
    {"HP_DesignRoll_R44", "pcl-rgb", "Custom.6x8in", 152.4, 203.2, "pdf", 2, nullptr, 600, 5.08,
     5.08},
    {"HP_DesignRoll_R44", "pcl-rgb", "Custom.6x8in", 152.4, 203.2, "ps", 1, "300x300dpi", 600,
     5.08, 5.08},
    {"Epson_PhotoStudio_6C", "epson", "A4", 210, 297, "pdf", 2, "360x360dpi", 0, 3.048, 0},
    {"Epson_PhotoStudio_6C", "epson", "Custom.4x6in", 101.6, 152.4, "ps", 1, nullptr, 0, 3.048, 0},
    {"Epson_PhotoStudio_8R", "epson", "A4", 210, 297, "ps", 1, "360x360dpi", 0, 3.048, 0},
    {"Epson_PhotoStudio_8R", "epson", "Custom.4x6in", 101.6, 152.4, "pdf", 2, nullptr, 0, 3.048, 0},
    {"Epson_EcoTank_ET22", "escpr", "A4", 210, 297, "ps", 2, "360x360dpi", 0, 0, 0},
    {"Epson_EcoTank_ET22", "escpr", "Custom.4x6in", 101.6, 152.4, "pdf", 1, nullptr, 0, 0, 0},
    {"Canon_PixelJet_P9", "canon", "A4", 210, 297, "pdf", 2, "600x600dpi", 0, 0, 0},
    {"Canon_PixelJet_P9", "canon", "Custom.4x6in", 101.6, 152.4, "ps", 1, nullptr, 0, 0, 0},
    {"Epson_PhotoStudio_6C", "epson", "Custom.4x6in", 101.6, 152.4, "pdf", 1, "1440x720dpi", 0,
     3.048, 0, 1, "MediaType=PlainPaper_0"},
    // The finest mode on the smallest page the printer takes.
    {"Epson_PhotoStudio_8R", "epson", "Custom.3.5x5in", 88.9, 127, "ps", 1, "1440x1440dpi", 0,
     3.048, 0},
    {"Epson_PhotoStudio_6C_Plus", "epson", "Custom.4x6in", 101.6, 152.4, "pdf", 1, nullptr, 0,
     3.048, 0},
    // A label printer of an OEM's data, of the HP family.
    {"Acme_LabJet_L2", "pcl", "Custom.4x6in", 101.6, 152.4, "pdf", 2, nullptr, 300, 1.524,
     1.524},
    // Photo printers without margins: the sheet is the page, nothing enlarged.
    {"Canon_PhotoCard_1", "selphy", "Postcard", 100, 148, "pdf", 2, nullptr, 300, 0, 0},
    {"Canon_PhotoCard_1", "selphy", "Custom.4x6in", 101.6, 152.4, "ps", 1, nullptr, 300, 0, 0},
    {"Canon_PhotoCard_1", "selphy", "Custom.4x6in", 101.6, 152.4, "pdf", 1, "600x600dpi", 300, 0,
     0},
    {"Canon_PosterJet_L2", "canon-large", "A4", 210, 297, "pdf", 2, nullptr, 0, 0, 0},
    {"Canon_PosterJet_L2", "canon-large", "Custom.8x10in", 203.2, 254, "ps", 1, nullptr, 0, 0,
     0},
    {"Image_File", "image", "A4", 210, 297, "ps", 1, "150x150dpi", 150, 0, 0},
    {"Image_File", "image", "Custom.4x6in", 101.6, 152.4, "pdf", 2, nullptr, 300, 0, 0, 1,
     "morvSettingA=1"},
    {"Image_TIFF", "tiff", "A4", 210, 297, "pdf", 2, "150x150dpi", 0, 0, 0},
    {"Image_TIFF", "tiff", "Custom.4x6in", 101.6, 152.4, "ps", 1, "150x150dpi", 0, 0, 0},
    // The image file printer writes the output format its PPD's setting chooses.
    {"Image_TIFF", "ppm", "Custom.4x6in", 101.6, 152.4, "pdf", 2, "150x150dpi", 150, 0, 0, 1,
     "morvSettingA=1"},
    {"Image_TIFF", "raw", "Custom.4x6in", 101.6, 152.4, "ps", 2, "150x150dpi", 150, 0, 0, 1,
     "morvSettingA=2"},
    // The custom size by its width and height in thousandths of an inch, as the composer and
    // the queue's saved options give it: 5 x 7 in, and 3.5 x 5 in within the photo printer's
    // range of 2 x 3 to 4 x 6 in.
    {"Image_TIFF", "tiff", "Custom", 127, 177.8, "ps", 1, "150x150dpi", 0, 0, 0, 1,
     "CustomPageSize=5000x7000"},
    {"Canon_PhotoCard_1", "selphy", "Custom", 88.9, 127, "pdf", 1, nullptr, 300, 0, 0, 1,
     "CustomPageSize=3500x5000"},
};

std::string frame_case_name(const ::testing::TestParamInfo<frame_case> &info)
{
    const frame_case &c = info.param;
    std::string name = std::string(c.driver) + "_" + c.size + "_" + c.document + "_" +
                       std::to_string(c.copies);
    if (c.resolution)
        name += std::string("_") + c.resolution;
    for (char &ch : name)
        if (!std::isalnum((unsigned char)ch))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bundled, nogui_frame_test, ::testing::ValuesIn(frame_cases),
                         frame_case_name);

// Copies of a two-page document (a frame 15 mm inside the sheet, then one 25 mm inside) come
// out in document order with Collate=True, page by page without it, on every family: the
// sheets as printed, or as the printer makes them from the copies and the job quantity its
// language carries.
class nogui_collate_test : public nogui_frame_test {};

TEST_P(nogui_collate_test, CopiesComeOutInTheirOrder)
{
    const frame_case &c = GetParam();
    char text[512];
    std::snprintf(text, sizeof text,
                  "%%!PS\n/mm { 72 mul 25.4 div } def\n"
                  "<< /PageSize [%.2f mm %.2f mm] >> setpagedevice\n"
                  "0 setgray 1 mm setlinewidth\n"
                  "15.5 mm 15.5 mm %.2f mm %.2f mm rectstroke showpage\n"
                  "25.5 mm 25.5 mm %.2f mm %.2f mm rectstroke showpage\n",
                  c.w, c.h, c.w - 31, c.h - 31, c.w - 51, c.h - 51);
    std::string doc = env_->path("two.ps");
    write_file(doc, text);
    for (bool collate : {true, false}) {
        SCOPED_TRACE(collate ? "Collate=True" : "Collate=False");
        std::string out = env_->path("two.out"), log;
        ASSERT_EQ(run_job(c, doc, job_options(c, collate ? " Collate=True" : " Collate=False"), out,
                          &log),
                  0)
            << log;
        std::string job = read_file(out);
        std::vector<printed_page> pages = read_pages(job, c);
        // The frames' insets in the order the sheets leave the printer.
        std::vector<int> order;
        for (int q = 0; q < printer_quantity(job); q++)
            for (const printed_page &pg : pages)
                for (int k = 0; k < printer_copies(job); k++)
                    order.push_back((int)std::lround(frame_edges(pg, c.w, c.h).left));
        const std::vector<int> want = collate ? std::vector<int>{15, 25, 15, 25}
                                              : std::vector<int>{15, 15, 25, 25};
        EXPECT_EQ(order, want);
    }
}

// A printer of each family, two copies.
const frame_case collate_cases[] = {
    {"Quill_PageStudio_PS800", "postscript", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 0,
     0, 0},
    {"Quill_ColorLaser_CL600", "pclxl", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 600,
     4.24, 4.24},
    {"HP_InkDesk_D500", "pcl", "Custom.4x6in", 101.6, 152.4, "ps", 2, "300x300dpi", 300, 3.175,
     3.175},
    {"HP_LaserDesk_M100", "pcl", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 600, 4.24,
     4.24, 1, "Duplex=None"},
    {"HP_DesignRoll_R44", "pcl-rgb", "Custom.6x8in", 152.4, 203.2, "ps", 2, "300x300dpi", 600,
     5.08, 5.08},
    {"Epson_PhotoStudio_6C", "epson", "Custom.4x6in", 101.6, 152.4, "ps", 2, "360x360dpi", 0,
     3.048, 0},
    {"Epson_EcoTank_ET22", "escpr", "Custom.4x6in", 101.6, 152.4, "ps", 2, "360x360dpi", 0, 0, 0},
    {"Canon_PixelJet_P9", "canon", "Custom.4x6in", 101.6, 152.4, "ps", 2, "600x600dpi", 0, 0, 0},
    {"Canon_PhotoCard_1", "selphy", "Custom.4x6in", 101.6, 152.4, "ps", 2, nullptr, 300, 0, 0},
    {"Canon_PosterJet_L2", "canon-large", "Custom.8x10in", 203.2, 254, "ps", 2, nullptr, 0, 0,
     0},
    {"Image_File", "image", "Custom.4x6in", 101.6, 152.4, "ps", 2, "150x150dpi", 150, 0, 0},
    {"Image_TIFF", "tiff", "Custom.4x6in", 101.6, 152.4, "ps", 2, "150x150dpi", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Bundled, nogui_collate_test, ::testing::ValuesIn(collate_cases),
                         frame_case_name);

// Borderless pages leave no white edge: a page of ink reaches every edge of the sheet from its
// first line on, and runs no further past the edges than the printer's overspray.
class nogui_borderless_test : public nogui_frame_test {};

TEST_P(nogui_borderless_test, InkReachesEveryEdge)
{
    const frame_case &c = GetParam();
    std::string doc = env_->path("ink.ps");
    write_file(doc, "%!PS\n0 setgray clippath fill showpage\n");
    std::string out = env_->path("ink.out"), log;
    ASSERT_EQ(run_job(c, doc, job_options(c), out, &log), 0) << log;
    std::vector<printed_page> pages = read_pages(read_file(out), c);
    ASSERT_EQ(pages.size(), 1u);
    edges e = frame_edges(pages[0], c.w, c.h);
    // Negative: the ink reaches past the edge, by no more than the top overprint of the
    // family (0.1 inch) above and the bottom one (0.2 inch) below.
    EXPECT_LE(e.top, 0);
    EXPECT_GE(e.top, -2.6);
    EXPECT_LE(e.bottom, 0);
    EXPECT_GE(e.bottom, -5.1);
}

// The borderless sizes of the Epson photo printers.
const frame_case borderless_cases[] = {
    {"Epson_PhotoStudio_8R", "epson", "A4borderless", 210, 297, "ps", 1, "360x360dpi", 0, 0, 0},
    {"Epson_PhotoStudio_8R", "epson", "Letterborderless", 215.9, 279.4, "ps", 1, "1440x720dpi",
     0, 0, 0},
    {"Epson_PhotoStudio_8R", "epson", "4x6inborderless", 101.6, 152.4, "ps", 1, nullptr, 0, 0,
     0},
    {"Epson_PhotoStudio_6C", "epson", "A4borderless", 210, 297, "ps", 1, "360x360dpi", 0, 0, 0},
    {"Epson_PhotoStudio_6C", "epson", "4x6inborderless", 101.6, 152.4, "ps", 1, nullptr, 0, 0,
     0},
    {"Epson_PhotoStudio_6C_Plus", "epson", "Letterborderless", 215.9, 279.4, "ps", 1,
     "360x360dpi", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Bundled, nogui_borderless_test, ::testing::ValuesIn(borderless_cases),
                         frame_case_name);

// On printers whose top and bottom margins differ, a page lands where Ghostscript draws it on
// the sheet, in whichever format it comes: PostScript, EPS, PDF and TIFF of the sheet's size,
// PostScript that turns its page with /Orientation, and a landscape page, which is turned a
// quarter clockwise onto the portrait sheet as PDF pages are.
struct placement_doc {
    const char *name;
    const char *format;   // "ps", "eps", "pdf" or "tiff"
    bool landscape;       // the page's PageSize is the sheet's turned
    int orientation;      // its /Orientation, -1 for none
    edges want;           // the frame's edges on the sheet, mm
};

const placement_doc placement_docs[] = {
    {"PostScript", "ps", false, -1, {15, 20, 25, 30}},
    {"EPS", "eps", false, -1, {15, 20, 25, 30}},
    {"PDF", "pdf", false, -1, {15, 20, 25, 30}},
    {"TIFF", "tiff", false, -1, {15, 20, 25, 30}},
    // Ghostscript turns the content a quarter counter-clockwise for each step; 1 and 3 make
    // a landscape page that comes back onto the sheet turned clockwise.
    {"Orientation 1", "ps", false, 1, {15, 20, 25, 30}},
    {"Orientation 2", "ps", false, 2, {25, 30, 15, 20}},
    {"Orientation 3", "ps", false, 3, {25, 30, 15, 20}},
    {"landscape page", "ps", true, -1, {30, 15, 20, 25}},
};

class nogui_placement_test : public nogui_frame_test {
protected:
    // A 1 mm frame whose outer edges lie 15, 20, 25 and 30 mm inside the left, top, right and
    // bottom edges of a page of w x h mm, in the document's format.
    std::string placement_document(const placement_doc &d, double w, double h)
    {
        const double pw = d.landscape ? h : w, ph = d.landscape ? w : h;
        char orientation[32] = "";
        if (d.orientation >= 0)
            std::snprintf(orientation, sizeof orientation, " /Orientation %d", d.orientation);
        const bool eps = std::string(d.format) == "eps";
        char text[640];
        if (eps)
            std::snprintf(text, sizeof text,
                          "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 %d %d\n%%%%EndComments\n"
                          "/mm { 72 mul 25.4 div } def\n",
                          (int)std::lround(pw * 72 / 25.4), (int)std::lround(ph * 72 / 25.4));
        else
            std::snprintf(text, sizeof text,
                          "%%!PS\n/mm { 72 mul 25.4 div } def\n"
                          "<< /PageSize [%.2f mm %.2f mm]%s >> setpagedevice\n",
                          pw, ph, orientation);
        std::string body = text;
        std::snprintf(text, sizeof text,
                      "0 setgray 1 mm setlinewidth\n"
                      "15.5 mm 30.5 mm %.2f mm %.2f mm rectstroke showpage\n",
                      pw - 41, ph - 51);
        body += text;
        std::string ps = env_->path(eps ? "place.eps" : "place.ps");
        write_file(ps, body);
        const std::string format = d.format;
        if (format == "ps" || format == "eps")
            return ps;
        std::string out = env_->path(format == "pdf" ? "place.pdf" : "place.tif");
        EXPECT_EQ(run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r100",
                               format == "pdf" ? "-sDEVICE=pdfwrite" : "-sDEVICE=tiffgray",
                               "-sOutputFile=" + out, ps}),
                  0);
        return out;
    }
};

TEST_P(nogui_placement_test, EveryFormatLandsWhereGhostscriptDrawsIt)
{
    const frame_case &c = GetParam();
    for (const placement_doc &d : placement_docs) {
        SCOPED_TRACE(d.name);
        std::string doc = placement_document(d, c.w, c.h);
        std::string out = env_->path("place.out"), log;
        ASSERT_EQ(run_job(c, doc, job_options(c), out, &log), 0) << log;
        std::vector<printed_page> pages = read_pages(read_file(out), c);
        ASSERT_EQ(pages.size(), 1u);
        edges e = frame_edges(pages[0], c.w, c.h);
        EXPECT_NEAR(e.left, d.want.left, 0.5);
        EXPECT_NEAR(e.top, d.want.top, 0.5);
        EXPECT_NEAR(e.right, d.want.right, 0.5);
        EXPECT_NEAR(e.bottom, d.want.bottom, 0.5);
    }
}

// The bundled printers whose top and bottom margins differ, on a 5 x 7 in page at their
// draft resolution (the 6C Plus and the D510 print through the descriptions of the 6C and
// the D500).
const frame_case placement_cases[] = {
    {"Epson_PhotoStudio_6C", "epson", "Custom.5x7in", 127, 177.8, "ps", 1, "360x360dpi", 0,
     3.048, 0},
    {"Epson_PhotoStudio_8R", "epson", "Custom.5x7in", 127, 177.8, "ps", 1, "360x360dpi", 0,
     3.048, 0},
    {"HP_InkDesk_D500", "pcl", "Custom.5x7in", 127, 177.8, "ps", 1, "300x300dpi", 300, 3.175,
     3.175},
    {"Canon_PixelJet_P9", "canon", "Custom.5x7in", 127, 177.8, "ps", 1, "600x600dpi", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Bundled, nogui_placement_test, ::testing::ValuesIn(placement_cases),
                         frame_case_name);

} // namespace
} // namespace qf_test
