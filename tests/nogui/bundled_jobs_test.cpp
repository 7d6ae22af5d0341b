// Every bundled printer prints a small page through its own generated PPD: the PPD's defaults
// and each paper at the best resolution the PPD allows for it (libcups marks the choices and
// checks the constraints), one test a job; the family's reader finds raster data over the
// page, and the job logs no error.
// libcups's PPD functions are deprecated but are the reader of the PPD's own constraints.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"
#include "printers/canon_decoder.h"
#include "printers/epson_decoder.h"
#include "printers/pcl_decoder.h"
#include "printers/pclxl_decoder.h"
#include "printers/postscript_render.h"
#include "system/os_class.h"

namespace qf_test {
namespace {

const std::string nogui = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";
const std::string ppd_dir = std::string(QF_BUILD_DIR) + "/data/ppd";

// A page with ink along the edges of the printable area, each in its own colour (red and blue
// side by side down the left edge, green along the foot, black along the head: every ink of
// the printer), and a grey ramp across its middle: every line of the raster holds ink and its
// widest line spans the area, at a fraction of the stream a page full of ink would make. Most
// lines hold ink at their left end only, so the screening walks a short stretch of them: the
// finest resolutions print in seconds on the smallest page the printers take.
const char *const framed_page =
    "%!PS\n"
    "clippath pathbbox /ury exch def /urx exch def /lly exch def /llx exch def\n"
    "/w urx llx sub def /h ury lly sub def\n"
    "1 0 0 setrgbcolor llx lly 3 h rectfill\n"
    "0 0 1 setrgbcolor llx 3 add lly 3 h rectfill\n"
    "0 1 0 setrgbcolor llx lly w 3 rectfill\n"
    "0 setgray llx ury 3 sub w 3 rectfill\n"
    "0 1 15 { /i exch def i 15 div 0.9 mul setgray llx w i mul 16 div add lly h 2 div add "
    "w 16 div h 20 div rectfill } for\n"
    "showpage\n";

// How much of the page the printed raster covers: lines with ink and the width of the raster,
// as parts of the page; why, when the stream could not be read.
struct coverage {
    double down = 0, across = 0;
    std::string why;
};

// The families by the description's module and the reader of each.
enum family { image_file, epson, pcl, pclxl, postscript, canon, canon_large, selphy };

struct printer_case {
    const char *name;
    family kind;
};

const printer_case printers[] = {
    {"Acme_LabJet_L2", pcl},
    {"Canon_PhotoCard_1", selphy},
    {"Canon_PixelJet_P9", canon},
    {"Canon_PosterJet_L2", canon_large},
    {"Epson_EcoTank_ET22", epson},
    {"Epson_PhotoStudio_6C", epson},
    {"Epson_PhotoStudio_6C_Plus", epson},
    {"Epson_PhotoStudio_8R", epson},
    {"HP_DesignRoll_R44", pcl},
    {"HP_InkDesk_D500", pcl},
    {"HP_InkDesk_D510", pcl},
    {"HP_LaserDesk_M100", pcl},
    {"Image_File", image_file},
    {"Image_TIFF", image_file},
    {"Quill_ColorLaser_CL600", pclxl},
    {"Quill_PageStudio_PS800", postscript},
};

// One job of a printer: its options (the page size first), the resolution it prints at and the
// printable area of the page in inches; why, when the PPD could not be planned.
struct job {
    printer_case printer;
    std::string label, options;
    int xdpi = 0, ydpi = 0;
    double width_in = 0, height_in = 0;
    std::string why;
};

bool parse_resolution(const char *choice, int *x, int *y)
{
    int a = 0, b = 0;
    int n = std::sscanf(choice, "%dx%d", &a, &b);
    if (n < 1)
        return false;
    *x = a;
    *y = n == 2 ? b : a;
    return true;
}

// A small page the printer takes: two inches square, or its smallest custom size; a printer
// without custom sizes prints its smallest named size. The option and the printable inches.
void choose_page(ppd_file_t *ppd, std::string *option, double *width_in, double *height_in)
{
    if (ppd->variable_sizes) {
        const double w = std::max(144.0, (double)ppd->custom_min[0]);
        const double h = std::max(144.0, (double)ppd->custom_min[1]);
        char text[64];
        std::snprintf(text, sizeof text, "PageSize=Custom.%.0fx%.0f", w, h);
        *option = text;
        *width_in = (w - ppd->custom_margins[0] - ppd->custom_margins[2]) / 72.0;
        *height_in = (h - ppd->custom_margins[1] - ppd->custom_margins[3]) / 72.0;
        return;
    }
    const ppd_size_t *small = nullptr;
    for (int i = 0; i < ppd->num_sizes; i++)
        if (!small || ppd->sizes[i].width * ppd->sizes[i].length < small->width * small->length)
            small = &ppd->sizes[i];
    if (!small)
        return;
    *option = std::string("PageSize=") + small->name;
    *width_in = (small->right - small->left) / 72.0;
    *height_in = (small->top - small->bottom) / 72.0;
}

// The jobs of a PPD: its defaults, then each paper with the finest resolution that no
// constraint of the PPD forbids with it (and with the other defaults).
void plan_jobs(const printer_case &p, std::vector<job> *jobs)
{
    const std::string path = ppd_dir + "/" + p.name + ".ppd";
    job failed;
    failed.printer = p;
    failed.label = "unplanned";
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    if (!ppd) {
        failed.why = "libcups cannot read " + path;
        jobs->push_back(failed);
        return;
    }
    ppdMarkDefaults(ppd);
    ppd_option_t *media = ppdFindOption(ppd, "MediaType");
    ppd_option_t *resolution = ppdFindOption(ppd, "Resolution");
    job defaults = failed;
    defaults.label = "defaults";
    choose_page(ppd, &defaults.options, &defaults.width_in, &defaults.height_in);
    if (!resolution || defaults.options.empty() ||
        !parse_resolution(resolution->defchoice, &defaults.xdpi, &defaults.ydpi)) {
        ppdClose(ppd);
        failed.why = "no page size or no default resolution";
        jobs->push_back(failed);
        return;
    }
    jobs->push_back(defaults);
    for (int m = 0; media && m < media->num_choices; m++) {
        const char *paper = media->choices[m].choice;
        job best = defaults;
        best.xdpi = best.ydpi = 0;
        for (int r = 0; r < resolution->num_choices; r++) {
            ppdMarkDefaults(ppd);
            ppdMarkOption(ppd, "MediaType", paper);
            ppdMarkOption(ppd, "Resolution", resolution->choices[r].choice);
            int x = 0, y = 0;
            if (ppdConflicts(ppd) != 0 || !parse_resolution(resolution->choices[r].choice, &x, &y))
                continue;
            if ((long)x * y > (long)best.xdpi * best.ydpi) {
                best.xdpi = x;
                best.ydpi = y;
                best.label = std::string(paper) + "_" + resolution->choices[r].choice;
                best.options = defaults.options + " MediaType=" + paper +
                               " Resolution=" + resolution->choices[r].choice;
            }
        }
        if (best.xdpi > 0)
            jobs->push_back(best);
    }
    ppdClose(ppd);
}

// A job's name in messages: its printer and options.
void PrintTo(const job &j, std::ostream *os)
{
    *os << j.printer.name << " " << j.options;
}

std::vector<job> all_jobs()
{
    std::vector<job> jobs;
    for (const printer_case &p : printers)
        plan_jobs(p, &jobs);
    return jobs;
}

// Lines (rows) that hold ink, and the widest of them, from row-major 8-bit RGB pixels.
coverage rgb_coverage(const unsigned char *px, int w, int h, int page_w, int page_h,
                      int stride = 3)
{
    coverage c;
    int lines = 0, left = w, right = -1;
    for (int y = 0; y < h; y++) {
        bool ink = false;
        for (int x = 0; x < w; x++) {
            const unsigned char *p = px + ((size_t)y * w + x) * stride;
            if (p[0] < 250 || p[1] < 250 || p[2] < 250) {
                ink = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        lines += ink;
    }
    c.down = (double)lines / page_h;
    c.across = right < left ? 0 : (double)(right - left + 1) / page_w;
    return c;
}

coverage read_tiff_page(const std::string &path, int page_w, int page_h)
{
    coverage c;
    TIFFSetWarningHandler(nullptr);
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        c.why = "libtiff cannot open the output";
        return c;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> abgr((size_t)w * h);
    if (w == 0 || h == 0 ||
        !TIFFReadRGBAImageOriented(t, w, h, abgr.data(), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(t);
        c.why = "libtiff cannot read the page";
        return c;
    }
    TIFFClose(t);
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < abgr.size(); i++) {
        rgb[3 * i] = (unsigned char)TIFFGetR(abgr[i]);
        rgb[3 * i + 1] = (unsigned char)TIFFGetG(abgr[i]);
        rgb[3 * i + 2] = (unsigned char)TIFFGetB(abgr[i]);
    }
    return rgb_coverage(rgb.data(), (int)w, (int)h, page_w, page_h);
}

// An image file: TIFF through libtiff, binary PGM or PPM of 8-bit samples directly.
coverage read_image_page(const std::string &path, const std::string &img, int page_w, int page_h)
{
    coverage c;
    if (img.compare(0, 4, std::string("II*\0", 4)) == 0 ||
        img.compare(0, 4, std::string("MM\0*", 4)) == 0)
        return read_tiff_page(path, page_w, page_h);
    int w = 0, h = 0;
    size_t at = pnm_header(img, &w, &h);
    const bool grey = img.compare(0, 2, "P5") == 0, rgb = img.compare(0, 2, "P6") == 0;
    const size_t bytes = (size_t)w * h * (grey ? 1 : 3);
    if (at == 0 || !(grey || rgb) || img.size() < at + bytes || img.size() > at + bytes + 1) {
        c.why = "no TIFF, nor PGM or PPM of 8-bit samples";
        return c;
    }
    std::vector<unsigned char> px((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++)
        for (int k = 0; k < 3; k++)
            px[3 * i + k] = (unsigned char)img[at + (grey ? i : 3 * i + k)];
    return rgb_coverage(px.data(), w, h, page_w, page_h);
}

// Where the nozzle rows with data fall on the paper: lines by their feed positions (the most
// common step between two positions is the line spacing), width by the first and last dot
// of each row at the head's dot spacing. ESC/P-R pages by their RGB lines.
coverage read_epson(const std::string &data, const job &j)
{
    coverage c;
    epson_stream s = decode_epson(data);
    if (!s.error.empty() || s.pages < 1) {
        c.why = "Epson stream: " + s.error + ", pages " + std::to_string(s.pages);
        return c;
    }
    if (s.escpr) {
        int lines = 0;
        size_t widest = 0;
        for (const auto &line : s.rgb)
            if (line.second.find_first_not_of('\xff') != std::string::npos) {
                lines++;
                widest = std::max(widest, line.second.find_last_not_of('\xff') / 3 + 1);
            }
        c.down = (double)lines / (j.height_in * j.ydpi);
        c.across = (double)widest / (j.width_in * j.xdpi);
        return c;
    }
    int64_t unit_y = 0, unit_x = 0, base_d = 0, v_d = 0, h_d = 0;
    for (const epson_command &cmd : s.commands) {
        if (cmd.letter == 'U' && cmd.data.size() == 5) {
            const int64_t m = (uint8_t)cmd.data[3] | (uint8_t)cmd.data[4] << 8;
            unit_y = m / std::max(1, (int)(uint8_t)cmd.data[1]);
            unit_x = m / std::max(1, (int)(uint8_t)cmd.data[2]);
        } else if (cmd.letter == 'U' && cmd.data.size() == 1) {
            unit_y = unit_x = 3600 / std::max(1, (int)(uint8_t)cmd.data[0]);
        } else if (cmd.letter == 'D' && cmd.data.size() == 4) {
            base_d = (uint8_t)cmd.data[0] | (uint8_t)cmd.data[1] << 8;
            v_d = (uint8_t)cmd.data[2];
            h_d = (uint8_t)cmd.data[3];
        }
    }
    if (unit_y < 1 || unit_x < 1 || base_d < 1 || v_d < 1 || h_d < 1) {
        c.why = "no units (ESC ( U) or nozzle spacing (ESC ( D)";
        return c;
    }
    std::vector<int64_t> rows;
    double left = 1e9, right = -1e9;
    for (const epson_block &b : s.blocks) {
        if (b.page != 0)
            continue;
        const double start = (double)b.x / (b.x_unit ? b.x_unit : unit_x);
        for (int r = 0; r < b.rows && r < (int)b.data.size(); r++) {
            const std::string &row = b.data[(size_t)r];
            const size_t first = row.find_first_not_of('\0');
            if (first == std::string::npos)
                continue;
            const size_t last = row.find_last_not_of('\0');
            rows.push_back(b.y + (int64_t)r * unit_y * v_d / base_d);
            left = std::min(left, start + (double)(first * 8 / b.bits) * h_d / base_d);
            right = std::max(right, start + (double)((last + 1) * 8 / b.bits) * h_d / base_d);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::map<int64_t, int> steps;
    for (size_t i = 1; i < rows.size(); i++)
        steps[rows[i] - rows[i - 1]]++;
    if (steps.empty()) {
        c.why = "fewer than two rows with data";
        return c;
    }
    const auto step = std::max_element(steps.begin(), steps.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    c.down = (double)rows.size() * step->first / (j.height_in * unit_y);
    c.across = (right - left) / j.width_in;
    return c;
}

coverage read_pcl(const std::string &data, int page_w, int page_h)
{
    coverage c;
    // A duplex printer may add the blank back of the sheet: the first page is checked.
    pcl_stream s = decode_pcl(data);
    if (!s.error.empty() || s.pages.empty()) {
        c.why = "PCL stream: " + s.error + ", pages " + std::to_string(s.pages.size());
        return c;
    }
    const pcl_page &p = s.pages[0];
    int lines = 0;
    size_t widest = 0;
    for (const auto &row : p.rows) {
        bool ink = false;
        for (const std::string &plane : row)
            if (plane.find_first_not_of('\0') != std::string::npos)
                ink = true;
        lines += ink;
        for (const std::string &plane : row)
            widest = std::max(widest, plane.size());
    }
    c.down = (double)lines / page_h;
    // The width the raster declares, else the bytes of its widest plane row (one bit a pixel
    // at least: a plane of 2-bit or contone rows is as wide or wider).
    int width = p.width > 0 ? p.width : (int)widest * 8;
    c.across = std::min(1.0, (double)width / page_w);
    return c;
}

coverage read_pclxl(const std::string &data, int page_w, int page_h)
{
    coverage c;
    pclxl_stream s = decode_pclxl(data);
    if (!s.error.empty() || s.pages.empty()) {
        c.why = "PCL XL stream: " + s.error + ", pages " + std::to_string(s.pages.size());
        return c;
    }
    int lines = 0, widest = 0;
    for (const pclxl_image &im : s.pages[0].images) {
        // A row with ink is neither all white (8-bit) nor all one bit value.
        for (const std::string &row : im.rows)
            lines += row.find_first_not_of('\xff') != std::string::npos &&
                     row.find_first_not_of('\0') != std::string::npos;
        widest = std::max(widest, im.width);
    }
    c.down = (double)lines / page_h;
    c.across = (double)widest / page_w;
    return c;
}

coverage read_postscript(env *e, const std::string &data)
{
    coverage c;
    std::string doc = postscript_document(data);
    std::string img = doc.empty() ? "" : render_postscript(e, doc, "ppmraw", 72);
    int w = 0, h = 0;
    if (img.empty() || pnm_header(img, &w, &h) == 0) {
        c.why = "Ghostscript rendered no page";
        return c;
    }
    return read_image_page("", img, w, h);
}

coverage read_canon(const std::string &data, int page_w, int page_h)
{
    coverage c;
    canon_stream s = decode_canon(data);
    if (!s.error.empty() || s.pages < 1) {
        c.why = "Canon stream: " + s.error + ", pages " + std::to_string(s.pages);
        return c;
    }
    std::map<int, bool> lines;
    for (const auto &head : s.rows)
        for (const auto &row : head.second)
            if (row.second.find_first_not_of('\0') != std::string::npos)
                lines[row.first] = true;
    // The rows carry no width of their own: their last byte with data at one bit a pixel (a
    // row of more bits a pixel reaches as far or farther).
    size_t last = 0;
    for (const auto &head : s.rows)
        for (const auto &row : head.second) {
            const size_t end = row.second.find_last_not_of('\0');
            if (end != std::string::npos)
                last = std::max(last, end + 1);
        }
    c.down = (double)lines.size() / page_h;
    c.across = std::min(1.0, (double)last * 8 / page_w);
    return c;
}

// The PWG raster a large-format Canon job sends in its SendData documents, read by libcups.
coverage read_canon_large(env *e, const std::string &data, int page_w, int page_h)
{
    coverage c;
    std::string raster;
    for (size_t p = 0; p < data.size();) {
        size_t end = data.find("</cmd>", p);
        if (data[p] != '<' || end == std::string::npos) {
            c.why = "no XML document at " + std::to_string(p);
            return c;
        }
        std::string doc = data.substr(p, end + 6 - p);
        p = end + 6;
        size_t a = doc.find("<ivec:datasize>");
        if (doc.find("<ivec:operation>SendData</ivec:operation>") != std::string::npos &&
            a != std::string::npos) {
            size_t n = (size_t)std::atol(doc.c_str() + a + 15);
            raster += data.substr(p, n);
            p += n;
        }
    }
    std::string path = e->path("page.pwg");
    write_file(path, raster);
    int fd = open(path.c_str(), O_RDONLY);
    cups_raster_t *ras = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_READ) : nullptr;
    cups_page_header2_t header;
    if (!ras || !cupsRasterReadHeader2(ras, &header) ||
        (header.cupsBitsPerPixel != 24 && header.cupsBitsPerPixel != 48)) {
        if (ras)
            cupsRasterClose(ras);
        if (fd >= 0)
            close(fd);
        c.why = "libcups reads no RGB page of 8 or 16-bit samples";
        return c;
    }
    // 16-bit samples (most significant byte first) by their high bytes.
    const int step = header.cupsBitsPerPixel == 48 ? 2 : 1;
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    std::vector<unsigned char> px((size_t)header.cupsWidth * 3 * header.cupsHeight);
    for (unsigned y = 0; y < header.cupsHeight; y++) {
        cupsRasterReadPixels(ras, line.data(), header.cupsBytesPerLine);
        for (unsigned i = 0; i < header.cupsWidth * 3; i++)
            px[(size_t)y * header.cupsWidth * 3 + i] = line[(size_t)i * step];
    }
    cupsRasterClose(ras);
    close(fd);
    return rgb_coverage(px.data(), (int)header.cupsWidth, (int)header.cupsHeight, page_w, page_h);
}

// A SELPHY page: a 32-byte header with the width and height, then three planes.
coverage read_selphy(const std::string &data, int page_w, int page_h)
{
    coverage c;
    auto word = [&](size_t at) {
        return (int)((uint8_t)data[at] | (uint8_t)data[at + 1] << 8 | (uint8_t)data[at + 2] << 16);
    };
    if (data.size() < 32) {
        c.why = "no SELPHY header";
        return c;
    }
    int w = word(24), h = word(28);
    if (w < 1 || h < 1 || data.size() < 32 + 3 * (size_t)w * h) {
        c.why = "SELPHY planes short";
        return c;
    }
    // The planes as pixels: sample k of pixel i is plane k's byte i.
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++)
        for (int k = 0; k < 3; k++)
            rgb[3 * i + k] = (unsigned char)data[32 + (size_t)k * w * h + i];
    return rgb_coverage(rgb.data(), w, h, page_w * w / std::max(w, page_w),
                        page_h * h / std::max(h, page_h));
}

class bundled_jobs_test : public env_test, public ::testing::WithParamInterface<job> {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_TRUE(copy_bundled_share(env_).empty());
        ASSERT_TRUE(install_test_profiles(env_->path("share/profiles")));
    }
    // Runs one job into out; the exit status, standard error in err.
    int run(const std::string &ppd, const std::string &options, const std::string &in,
            const std::string &out, std::string *err)
    {
        std::vector<std::string> words = {nogui,           "--nogui",           "--ppdfile=" + ppd,
                                          "--psfile=" + in, "--options=" + options,
                                          "--output=" + out};
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::string config = env_->path("system.cfg"), errors = env_->path("run.err");
        std::string path = std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + std::getenv("PATH");
        pid_t pid = fork();
        if (pid == 0) {
            int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int i = open("/dev/null", O_RDONLY);
            if (e < 0 || i < 0)
                _exit(127);
            dup2(i, 0);
            dup2(e, 1);
            dup2(e, 2);
            setenv(QF_SYSTEM_CONFIG_ENV, config.c_str(), 1);
            setenv("PATH", path.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        int code = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)
                       ? WEXITSTATUS(status)
                       : -1;
        *err = read_file(errors);
        return code;
    }
};

TEST_P(bundled_jobs_test, PrintsThePage)
{
    const job &j = GetParam();
    ASSERT_EQ(j.why, "");
    const std::string ppd = ppd_dir + "/" + j.printer.name + ".ppd";
    const std::string in = env_->path("page.ps"), out = env_->path("page.out");
    ASSERT_TRUE(write_file(in, framed_page));
    std::string err;
    ASSERT_EQ(run(ppd, j.options, in, out, &err), 0) << err;
    std::string log = read_file(env_->path("log/quillforge/quillforge_composer.log"));
    EXPECT_EQ(log.find("ERROR:"), std::string::npos) << log.substr(log.find("ERROR:"), 400);
    std::string data = read_file(out);
    ASSERT_FALSE(data.empty());
    // The printable area in pixels at the job's resolution.
    const int page_w = (int)(j.width_in * j.xdpi + 0.5), page_h = (int)(j.height_in * j.ydpi + 0.5);
    coverage c;
    switch (j.printer.kind) {
    case image_file: c = read_image_page(out, data, page_w, page_h); break;
    case epson: c = read_epson(data, j); break;
    case pcl: c = read_pcl(data, page_w, page_h); break;
    case pclxl: c = read_pclxl(data, page_w, page_h); break;
    case postscript: c = read_postscript(env_, data); break;
    case canon: c = read_canon(data, page_w, page_h); break;
    case canon_large: c = read_canon_large(env_, data, page_w, page_h); break;
    case selphy: c = read_selphy(data, page_w, page_h); break;
    }
    ASSERT_EQ(c.why, "");
    // The raster covers the printable area (all but a quarter: the page's position on the
    // paper is another matter) and is no wider page. (Its lines may be finer than the
    // resolution's name: photo modes feed at twice the lines.)
    EXPECT_GE(c.down, 0.75) << "across " << c.across << ", " << data.size() << " bytes";
    EXPECT_GE(c.across, 0.75) << "down " << c.down << ", " << data.size() << " bytes";
    EXPECT_LE(c.across, 1.1) << "down " << c.down;
}

// The large-format Canon's grey modes: the PWG page declares black ink (ColorSpace 3) and
// carries it, so libcups' reader finds a white page of no ink with its black frame full.
using canon_large_grey_test = bundled_jobs_test;
TEST_F(canon_large_grey_test, GreyModesSendTheBlackTheirHeaderDeclares)
{
    const std::string ppd = ppd_dir + "/Canon_PosterJet_L2.ppd";
    const std::string in = env_->path("page.ps"), out = env_->path("page.out");
    ASSERT_TRUE(write_file(in, framed_page));
    for (const char *model : {"Gray", "Black"}) {
        SCOPED_TRACE(model);
        std::string err;
        ASSERT_EQ(run(ppd, std::string("PageSize=Custom.576x576 ColorModel=") + model, in, out,
                      &err),
                  0)
            << err;
        std::string data = read_file(out), raster;
        for (size_t p = 0, end; p < data.size() && (end = data.find("</cmd>", p)) !=
                                                        std::string::npos;) {
            std::string doc = data.substr(p, end + 6 - p);
            p = end + 6;
            size_t a = doc.find("<ivec:datasize>");
            if (doc.find("SendData") != std::string::npos && a != std::string::npos) {
                size_t n = (size_t)std::atol(doc.c_str() + a + 15);
                raster += data.substr(p, n);
                p += n;
            }
        }
        std::string path = env_->path("page.pwg");
        ASSERT_TRUE(write_file(path, raster));
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
        cups_page_header2_t h;
        ASSERT_TRUE(ras && cupsRasterReadHeader2(ras, &h));
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_K);
        ASSERT_EQ(h.cupsBitsPerPixel, 8u);
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        size_t none = 0, full = 0;
        for (unsigned y = 0; y < h.cupsHeight; y++) {
            ASSERT_EQ(cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine),
                      h.cupsBytesPerLine);
            for (unsigned char v : line) {
                none += v == 0;
                full += v >= 250;
            }
        }
        cupsRasterClose(ras);
        close(fd);
        const double pixels = (double)h.cupsWidth * h.cupsHeight;
        // The sheet is white but for its frame and ramp (under a tenth of it); the head's
        // black line is full ink.
        EXPECT_GT(none / pixels, 0.9);
        EXPECT_GT(full, (size_t)h.cupsWidth);
    }
}

// One test a job: printer, then the paper and resolution (or the defaults).
INSTANTIATE_TEST_SUITE_P(printers, bundled_jobs_test, ::testing::ValuesIn(all_jobs()),
                         [](const ::testing::TestParamInfo<job> &info) {
                             std::string name = std::string(info.param.printer.name) + "_" +
                                                info.param.label;
                             for (char &ch : name)
                                 if (!std::isalnum((unsigned char)ch))
                                     ch = '_';
                             return name;
                         });

} // namespace
} // namespace qf_test
