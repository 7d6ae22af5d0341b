// Tests of the renderer: Ghostscript's argument words, pages of PostScript documents through
// gsmorv against Ghostscript's own devices (order, rotations, crops, 16-bit and mixed
// depths), the end of a document told from a failure, the kill and reap at close, the
// EPS-to-PDF conversion, and documents that go to render objects by their first bytes.
#include <clocale>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/raster_fixture.h"
#include "job/render_class.h"

using qf_test::raster_page;
using qf_test::raster_test;

namespace {

class render_test : public raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        path_.set(qf_test::gsmorv_search_path().c_str());
        qf_test::install_test_profiles(work("share/profiles"));
    }

    // Every line of page p of a renderer (output lines as bytes).
    std::vector<std::string> page_lines(render_class &r, int bytes_per_pixel)
    {
        std::vector<std::string> lines;
        pixmap_header *h = r.get_info();
        if (!h)
            return lines;
        for (int y = 0; y < h->height; y++) {
            unsigned char *l = r.get_scanline();
            if (!l)
                return {};
            lines.emplace_back((const char *)l, (size_t)h->width * bytes_per_pixel);
        }
        return lines;
    }

    // Page k of a PostScript file rendered by Ghostscript's ppmraw alone, as delivered lines
    // with the pad byte 255.
    std::vector<std::string> gs_page(const std::string &ps, int k, int w, int h, int dpi)
    {
        std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                          " -g" + std::to_string(w) + "x" + std::to_string(h) + " -dFIXEDMEDIA -dFirstPage=" +
                          std::to_string(k + 1) + " -dLastPage=" + std::to_string(k + 1) +
                          " -sOutputFile=ref.ppm " + ps;
        std::vector<raster_page> pages;
        if (sh(cmd) != 0 || read_file_pages(work("ref.ppm"), pages) != -10 || pages.size() != 1)
            return {};
        for (std::string &l : pages[0].lines)
            for (size_t i = 0; i < l.size(); i += 4)
                l[i] = '\xFF';
        return pages[0].lines;
    }

    qf_test::scoped_env path_{"PATH"};
};

render_options ps_options(int source, int output, int w, int h, int dpi)
{
    render_options o;
    o.source_format = source;
    o.output_format = output;
    o.first_page = 0;
    o.last_page = -1;
    o.x_resolution = o.y_resolution = dpi;
    o.raster_width = w;
    o.raster_height = h;
    return o;
}

std::string words(const render_class &r)
{
    std::string s;
    for (const char *const *a = r.get_gs_arguments(); *a; a++)
        s += std::string(s.empty() ? "" : "|") + *a;
    return s;
}

// Where two pages of delivered lines differ first (pixels of 4 bytes), or "" when equal.
std::string first_difference(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    if (a.size() != b.size())
        return std::to_string(a.size()) + " lines against " + std::to_string(b.size());
    for (size_t y = 0; y < a.size(); y++)
        for (size_t i = 0; i < a[y].size() || i < b[y].size(); i++)
            if (i >= a[y].size() || i >= b[y].size() || a[y][i] != b[y][i])
                return "line " + std::to_string(y) + ", pixel " + std::to_string(i / 4);
    return "";
}

// Pixels (4 bytes) that differ between two pages of the same size; 1 << 30 for other sizes.
int differing_pixels(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    if (a.size() != b.size())
        return 1 << 30;
    int n = 0;
    for (size_t y = 0; y < a.size(); y++) {
        if (a[y].size() != b[y].size())
            return 1 << 30;
        for (size_t i = 0; i < a[y].size(); i += 4)
            n += a[y].compare(i, 4, b[y], i, 4) != 0;
    }
    return n;
}

// The command lines of the running processes that name text.
std::vector<std::string> processes_naming(const std::string &text)
{
    std::vector<std::string> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (struct dirent *d = readdir(proc)) {
        if (d->d_name[0] < '1' || d->d_name[0] > '9')
            continue;
        std::string line = qf_test::read_file(std::string("/proc/") + d->d_name + "/cmdline");
        for (char &c : line)
            if (c == 0)
                c = ' ';
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    closedir(proc);
    return found;
}

} // namespace

TEST_F(render_test, GhostscriptArgumentWords)
{
    render_class r;
    r.set_filename("/tmp/job file \"$(rm -rf x)\" 'q'.ps");
    r.options.x_resolution = r.options.y_resolution = 600;
    r.options.raster_width = 4960;
    r.options.raster_height = 7016;
    r.options.first_page = 3;
    r.options.last_page = 5;
    r.options.source_format = 5;
    r.options.rotation = 270;
    ASSERT_GT(r.build_gs_arguments(), 0);
    EXPECT_EQ(words(r), "gsmorv|-sDEVICE=morv|-r600x600|-sZOffset=0x0|-g4960x7016|-sZRange=4-9999|"
                        "-dZBits=32|-dZOrient=1|-dZFlip=1|-dUseFastColor|-dZCopies=1|"
                        "-sstdout=/dev/null|-sOutputFile=-|-dSAFER|-dNOPAUSE|-dBATCH|-q|"
                        "/tmp/job file \"$(rm -rf x)\" 'q'.ps");
    // No page range with an open end, no -g without a raster width; crops give the offset;
    // the resolution has a point whatever the locale.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    r.options.last_page = -1;
    r.options.raster_width = 0;
    r.options.x_resolution = 150.5;
    r.options.y_resolution = 75;
    r.options.crop_left = 120;
    r.options.crop_bottom = 40;
    r.options.rotation = 90;
    r.options.source_format = 7;
    r.build_gs_arguments();
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(words(r), "gsmorv|-sDEVICE=morv|-r150.5x75|-sZOffset=-120x-40|-dZBits=33|-dZOrient=1|"
                        "-dUseFastColor|-dZCopies=1|-sstdout=/dev/null|-sOutputFile=-|-dSAFER|"
                        "-dNOPAUSE|-dBATCH|-q|/tmp/job file \"$(rm -rf x)\" 'q'.ps")
        << (comma ? "with a comma locale" : "");
}

TEST_F(render_test, GsmorvStreamsEqualGhostscriptDevices)
{
    qf_test::write_file(work("d.ps"), qf_test::test_pages_ps(0, 3, 2));
    const struct {
        int bits;
        const char *device;
    } cases[] = {{1, "pbmraw"}, {8, "pgmraw"}, {24, "ppmraw"}, {32, "pam"}};
    std::string gsmorv = std::string(QF_BUILD_DIR) + "/programs/gsmorv/gsmorv";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_EQ(sh(gsmorv + " -sDEVICE=morv -r72x72 -sZOffset=0x0 -g40x30 -dZBits=" +
                     std::to_string(c.bits) +
                     " -dUseFastColor -dZCopies=1 -sstdout=/dev/null -sOutputFile=- -dSAFER -dNOPAUSE "
                     "-dBATCH -q d.ps > a.out"),
                  0);
        ASSERT_EQ(sh(std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -g40x30 -sDEVICE=") + c.device +
                     " -sOutputFile=- d.ps > b.out"),
                  0);
        EXPECT_EQ(qf_test::read_file(work("a.out")), qf_test::read_file(work("b.out")));
    }
}

TEST_F(render_test, PagesOfALongJobArriveInOrder)
{
    qf_test::write_file(work("ten.ps"), qf_test::test_pages_ps(0, 10, 1));
    render_class r;
    r.set_filename(work("ten.ps").c_str());
    r.options = ps_options(3, 3, 40, 30, 72);
    r.options.first_page = 3;
    r.options.last_page = 8;
    ASSERT_EQ(r.open_doc(), 0);
    EXPECT_EQ(r.uses_renderobject(), 0);
    for (int p = 3; p <= 8; p++) {
        SCOPED_TRACE(p);
        ASSERT_EQ(r.go_to_page(p), 0);
        EXPECT_EQ(r.get_current_page(), p);
        // Half a page is read; the rest is dropped on the way to the next.
        std::vector<std::string> expect = gs_page("ten.ps", p, 40, 30, 72);
        ASSERT_EQ(expect.size(), 30u);
        for (int y = 0; y < (p % 2 ? 15 : 30); y++) {
            unsigned char *l = r.get_scanline();
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(std::string((char *)l, 160), expect[y]) << "line " << y;
        }
    }
    EXPECT_EQ(r.go_to_page(5), 1);
    // Pages 9 and 10 still follow; after them the document ends normally.
    EXPECT_EQ(r.go_to_page(9), 0);
    r.close_pixmap();
    env_->clear_log();
    EXPECT_EQ(r.open_page(), -10);
    EXPECT_EQ(env_->log().find("ERROR"), std::string::npos) << env_->log();
    EXPECT_EQ(r.get_failure(), 0);
    r.close();
    // The child is killed and reaped: no child of this process is left.
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(render_test, RotationsCropsAndDepthsThroughGsmorv)
{
    qf_test::write_file(work("p.ps"), qf_test::test_pages_ps(2, 1, 1));
    auto render = [&](render_options o) {
        render_class r;
        r.set_filename(work("p.ps").c_str());
        r.options = o;
        std::vector<std::string> lines;
        if (r.open_doc() == 0 && r.open_page() == 0)
            lines = page_lines(r, o.output_format == 4 ? 8 : 4);
        r.close();
        return lines;
    };
    std::vector<std::string> straight = render(ps_options(3, 3, 40, 30, 72));
    ASSERT_EQ(straight, gs_page("p.ps", 0, 40, 30, 72));
    std::string as_ppm = "P6\n40 30\n255\n";
    for (const std::string &l : straight)
        for (size_t i = 0; i < l.size(); i += 4)
            as_ppm += l.substr(i + 1, 3);
    qf_test::write_file(work("r0.ppm"), as_ppm);
    const struct {
        int rotation;
        const char *flip;
    } turns[] = {{90, "-r90"}, {180, "-r180"}, {270, "-r270"}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.rotation);
        bool turned = t.rotation != 180;
        render_options o = ps_options(3, 3, turned ? 30 : 40, turned ? 40 : 30, 72);
        o.rotation = t.rotation;
        std::vector<std::string> lines = render(o);
        ASSERT_EQ(sh(std::string("pamflip ") + t.flip + " r0.ppm > ref.ppm"), 0);
        std::vector<raster_page> ref;
        read_file_pages(work("ref.ppm"), ref);
        ASSERT_EQ(ref.size(), 1u);
        for (std::string &l : ref[0].lines)
            for (size_t i = 0; i < l.size(); i += 4)
                l[i] = '\xFF';
        EXPECT_EQ(lines, ref[0].lines);
    }
    // Crops of 1/4 and 1/8 inch at the left and the bottom move the page by 18 and 9 points
    // at 72 dpi (no edge of the page's shapes lies on the crop lines).
    render_options crop = ps_options(3, 3, 22, 21, 72);
    crop.crop_left = 250;
    crop.crop_bottom = 125;
    std::vector<std::string> cropped = render(crop);
    ASSERT_EQ(cropped.size(), 21u);
    for (int y = 0; y < 21; y++)
        EXPECT_EQ(cropped[y], straight[y].substr(18 * 4, 22 * 4)) << y;
    // 16-bit RGB is the 8-bit page in 16-bit words; the mixed depth gives RGB pixels exactly.
    std::vector<std::string> deep = render(ps_options(4, 4, 40, 30, 72));
    ASSERT_EQ(deep.size(), 30u);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            const uint16_t *w = (const uint16_t *)deep[y].data() + 4 * x;
            EXPECT_EQ(w[0], 65535);
            for (int k = 1; k < 4; k++)
                EXPECT_NEAR(w[k] / 257.0, (unsigned char)straight[y][4 * x + k], 1.0);
        }
    EXPECT_EQ(render(ps_options(7, 3, 40, 30, 72)), straight);
}

// A PostScript page that asks for another size than the sheet, and an EPS figure, are scaled by
// one factor into the printable part and centred: the 36 x 27 point page on a 1.25 inch square
// sheet with 1/8 inch margins, at 72 dpi, is Ghostscript's own rendering of it at 144 dpi in
// the middle 54 of the 72 lines, white around it, at every turn. A page asking for the
// sheet's size lies on the sheet as it is.
TEST_F(render_test, PagesOfAnotherSizeAreFittedAndCentred)
{
    std::string body = qf_test::test_pages_ps(2, 1, 1).substr(5);
    qf_test::write_file(work("small.ps"), "%!PS\n<< /PageSize [36 27] >> setpagedevice\n" + body);
    qf_test::write_file(work("fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 46 47\n"
                                         "10 20 translate\n" + body);
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r144 -g72x54 -dFIXEDMEDIA "
                 "-sOutputFile=small.ppm small.ps"),
              0);
    std::vector<raster_page> small;
    ASSERT_EQ(read_file_pages(work("small.ppm"), small), -10);
    ASSERT_EQ(small.size(), 1u);
    // The expected sheet: white, the page in lines 9 to 62.
    std::string canvas = "P6\n72 72\n255\n";
    for (int y = 0; y < 72; y++)
        for (int x = 0; x < 72; x++)
            canvas += y >= 9 && y < 63 ? small[0].lines[y - 9].substr(4 * x + 1, 3) : "\xff\xff\xff";
    qf_test::write_file(work("fit0.ppm"), canvas);
    for (const char *doc : {"small.ps", "fig.eps"})
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << doc << ", rotation " << rotation);
            render_options o = ps_options(3, 3, 72, 72, 72);
            o.rotation = rotation;
            o.source_width = o.source_height = 1000;
            o.crop_left = o.crop_right = o.crop_top = o.crop_bottom = 125;
            render_class r;
            r.set_filename(work(doc).c_str());
            r.options = o;
            std::vector<std::string> lines;
            if (r.open_doc() == 0 && r.open_page() == 0)
                lines = page_lines(r, 4);
            r.close();
            std::string turn = rotation ? "pamflip -r" + std::to_string(rotation) : "cat";
            ASSERT_EQ(sh(turn + " fit0.ppm > fit.ppm"), 0);
            std::vector<raster_page> ref;
            ASSERT_EQ(read_file_pages(work("fit.ppm"), ref), -10);
            for (std::string &l : ref[0].lines)
                for (size_t i = 0; i < l.size(); i += 4)
                    l[i] = '\xFF';
            // Turned, Ghostscript draws the thin diagonal stroke a pixel off in a few places.
            if (rotation == 0)
                EXPECT_EQ(first_difference(lines, ref[0].lines), "");
            else
                EXPECT_LE(differing_pixels(lines, ref[0].lines), 8);
        }
    // Asking for the sheet's size (90 points, within a millimetre of 1.25 inch): the page's
    // lower left 9 points are in the margins, as without the request.
    qf_test::write_file(work("sheet.ps"), "%!PS\n<< /PageSize [90 90] >> setpagedevice\n" + body);
    qf_test::write_file(work("plain.ps"), "%!PS\n" + body);
    std::vector<std::string> pages[2];
    const char *docs[2] = {"sheet.ps", "plain.ps"};
    for (int i = 0; i < 2; i++) {
        render_options o = ps_options(3, 3, 72, 72, 72);
        o.source_width = o.source_height = 1000;
        o.crop_left = o.crop_right = o.crop_top = o.crop_bottom = 125;
        render_class r;
        r.set_filename(work(docs[i]).c_str());
        r.options = o;
        if (r.open_doc() == 0 && r.open_page() == 0)
            pages[i] = page_lines(r, 4);
        r.close();
    }
    ASSERT_EQ(pages[0].size(), 72u);
    EXPECT_EQ(first_difference(pages[0], pages[1]), "");
    std::vector<std::string> whole = gs_page("plain.ps", 0, 90, 90, 72);
    ASSERT_EQ(whole.size(), 90u);
    for (int y = 0; y < 72; y++)
        EXPECT_EQ(pages[0][y], whole[y + 9].substr(9 * 4, 72 * 4)) << y;
}

TEST_F(render_test, FailuresOfGhostscriptAndMissingDocuments)
{
    struct failure_case {
        const char *what;
        std::string ps;          // the document, none for a missing file
        const char *path;        // PATH for the child (none: the test's own)
        int open_doc, open_page;
        const char *log;
    };
    const failure_case cases[] = {
        {"missing document", "", nullptr, -5, 0, nullptr},
        {"ghostscript cannot run", qf_test::test_pages_ps(0, 1, 0), "/nonexistent", 0, -999,
         "ghostscript could not be run"},
        {"ghostscript fails", "%!PS\n/undefined-thing-here cvx exec\n", nullptr, 0, -999,
         "ghostscript failed with exit code"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        std::string doc = work("f.ps");
        std::remove(doc.c_str());
        if (!c.ps.empty())
            qf_test::write_file(doc, c.ps);
        qf_test::scoped_env path("PATH");
        if (c.path)
            path.set(c.path);
        render_class r;
        r.set_filename(doc.c_str());
        r.options = ps_options(3, 3, 40, 30, 72);
        EXPECT_EQ(r.open_doc(), c.open_doc);
        if (c.open_doc == 0) {
            EXPECT_EQ(r.open_page(), c.open_page);
            EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        }
        r.close();
    }
}

TEST_F(render_test, DocumentsGoToRenderObjectsByTheirFirstBytes)
{
    // A TIFF job renders through the image render object, also when a callback was given.
    TIFF *t = TIFFOpen(work("img").c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    unsigned char row[12] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFWriteScanline(t, row, 1, 0);
    TIFFClose(t);
    render_class r;
    r.set_filename(work("img").c_str());
    r.options = ps_options(0, 7, 4, 2, 72);
    r.options.first_page = 0;
    r.options.source_width = 4000;
    r.options.source_height = 2000;
    r.options.color_management = 0;
    int dummy;
    ASSERT_EQ(r.open_doc(qf_test::memory_source::read, &dummy), 0);
    EXPECT_EQ(r.uses_renderobject(), 1);
    EXPECT_EQ(r.options.document_type, render_doc_image);
    ASSERT_EQ(r.open_page(), 0);
    unsigned char *l = r.get_scanline();
    ASSERT_NE(l, nullptr);
    // Mixed output of an RGB source: (B, G, R, 0).
    EXPECT_EQ(std::string((char *)l, 4), std::string("\x1E\x14\x0A\x00", 4));
    // copy_scanline with a negative column drops pixels from the line's start.
    unsigned char dst[16] = {0};
    EXPECT_EQ(r.copy_scanline(dst, -3, 4, sizeof dst), 0);
    EXPECT_EQ(std::string((char *)dst, 8), std::string("\x1E\x14\x0A\x00\0\0\0\0", 8));
    EXPECT_EQ(r.close(), 0);

    // A render object refuses a callback when the type was given.
    render_class p;
    p.set_filename(work("img").c_str());
    p.options.use_renderobject = 1;
    p.options.document_type = render_doc_image;
    EXPECT_EQ(p.open_doc(qf_test::memory_source::read, &dummy), -999);
}

TEST_F(render_test, OneBitPagesAsGreyAndEpsToPdf)
{
    qf_test::write_file(work("g.ps"), qf_test::test_pages_ps(1, 1, 0));
    render_class r;
    r.set_filename(work("g.ps").c_str());
    r.options = ps_options(0, 1, 40, 30, 72);
    ASSERT_EQ(r.open_doc(), 0);
    ASSERT_EQ(r.open_page(), 0);
    std::vector<std::string> grey = page_lines(r, 1);
    r.close();
    render_class b;
    b.set_filename(work("g.ps").c_str());
    b.options = ps_options(0, 0, 40, 30, 72);
    ASSERT_EQ(b.open_doc(), 0);
    ASSERT_EQ(b.open_page(), 0);
    ASSERT_EQ(grey.size(), 30u);
    for (int y = 0; y < 30; y++) {
        unsigned char *bits = b.get_scanline();
        ASSERT_NE(bits, nullptr);
        for (int x = 0; x < 40; x++)
            ASSERT_EQ((unsigned char)grey[y][x], (bits[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255);
    }
    b.close();

    qf_test::write_file(work("f.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 50 60\n"
                                       "0.5 setgray 10 20 40 40 rectfill showpage\n");
    render_class e;
    EXPECT_EQ(e.convert_eps_to_pdf(work("f.eps").c_str(), work("f.pdf").c_str()), 0);
    EXPECT_EQ(qf_test::read_file(work("f.pdf")).substr(0, 5), "%PDF-");
    EXPECT_EQ(sh("mutool info f.pdf > /dev/null 2>&1"), 0);
}

// The EPS conversion runs in the program directory when it exists, and still runs when the
// configured directory was never made (the bundled configuration names one no build creates).
TEST_F(render_test, EpsToPdfWithAndWithoutTheProgramDirectory)
{
    qf_test::write_file(work("d.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n"
                                       "0 setgray 0 0 40 30 rectfill showpage\n");
    for (bool made : {true, false}) {
        SCOPED_TRACE(made ? "program directory made" : "program directory missing");
        if (!made) {
            ASSERT_EQ(rmdir(work("bin").c_str()), 0);
        }
        const std::string pdf = work(made ? "d1.pdf" : "d2.pdf");
        render_class e;
        EXPECT_EQ(e.convert_eps_to_pdf(work("d.eps").c_str(), pdf.c_str()), 0) << env_->log();
        EXPECT_EQ(sh("mutool info " + pdf + " > /dev/null 2>&1"), 0);
    }
}

// A looping EPS is ended at the Ghostscript time limit of the system configuration: the
// conversion fails with the time-out and its reason in the log, and neither gsmorv nor its
// Ghostscript is left running.
TEST_F(render_test, ALoopingEpsConversionEndsAtTheTimeLimit)
{
    delete env_;
    env_ = new qf_test::env("QF_GSTIMEOUT=2\n");
    const std::string eps = work("loop.eps");
    qf_test::write_file(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n{} loop\n");
    render_class e;
    EXPECT_EQ(e.convert_eps_to_pdf(eps.c_str(), work("loop.pdf").c_str()), QF_TIMEOUT);
    EXPECT_NE(env_->log().find("ghostscript did not end within 2 s (QF_GSTIMEOUT)"), std::string::npos)
        << env_->log();
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(processes_naming(eps), std::vector<std::string>());
}

// A source depth wider than the output line's pixels: copy_scanline fills the destination
// line and never writes past it (the buffer is exactly one output line on the heap).
TEST_F(render_test, CopyScanlineStaysInsideItsLine)
{
    qf_test::write_file(work("wide.ps"), qf_test::test_pages_ps(1, 1, 1));
    for (int source : {4, 6}) {
        SCOPED_TRACE(source);
        render_class r;
        r.set_filename(work("wide.ps").c_str());
        r.options = ps_options(source, 3, 40, 30, 72);
        ASSERT_EQ(r.open_doc(), 0);
        ASSERT_EQ(r.open_page(), 0);
        std::vector<unsigned char> line(40 * 4);
        unsigned char *dst = new unsigned char[line.size()];
        EXPECT_EQ(r.copy_scanline(dst, 0, 40, (int64_t)line.size()), 0);
        EXPECT_EQ(r.copy_scanline(dst, 35, 40, (int64_t)line.size()), 0);
        delete[] dst;
        r.close();
    }
}

TEST_F(render_test, HostileDocumentNamesNameOnlyTheirFile)
{
    // Relative names that Ghostscript would read as a device, a command or an option, each a
    // plain file in the current directory holding one page. A name that begins "%pipe%" is
    // refused by Ghostscript's safe mode even as a path: that job fails, and nothing runs.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work("").c_str()), 0);
    const std::string page = qf_test::test_pages_ps(2, 1, 1);
    qf_test::write_file(work("p.ps"), page);
    const std::vector<std::string> expected = gs_page("p.ps", 0, 40, 30, 72);
    ASSERT_FALSE(expected.empty());
    const struct {
        const char *name;
        bool prints;
    } cases[] = {
        {"%pipe%touch pwned;cat p.ps", false},
        {"%stdin", true},
        {"-", true},
        {"-dNOSAFER", true},
        {"%rom%Resource/Init/gs_init.ps", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = work(c.name);
        if (std::strchr(c.name, '/')) {
            ASSERT_EQ(mkdir(work("%rom%Resource").c_str(), 0755) |
                          mkdir(work("%rom%Resource/Init").c_str(), 0755), 0);
        }
        qf_test::write_file(file, page);
        render_class r;
        r.set_filename(c.name);
        r.options = ps_options(3, 3, 40, 30, 72);
        std::vector<std::string> lines;
        if (r.open_doc() == 0 && r.open_page() == 0)
            lines = page_lines(r, 4);
        r.close();
        EXPECT_TRUE(lines == (c.prints ? expected : std::vector<std::string>{}))
            << lines.size() << " lines";
        EXPECT_FALSE((access(work("pwned").c_str(), F_OK) == 0));
    }

    // The EPS conversion: an input name that would be an option and output names that would
    // be a command or a page number format give files of exactly those names.
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 50 60\n"
                            "0.5 setgray 10 20 40 40 rectfill showpage\n";
    qf_test::write_file(work("-sOutputFile=%pipe%touch pwned"), eps);
    const char *const outputs[] = {"%pipe%touch pwned", "|touch pwned", "out%d.pdf"};
    for (const char *out : outputs) {
        SCOPED_TRACE(out);
        render_class e;
        EXPECT_EQ(e.convert_eps_to_pdf("-sOutputFile=%pipe%touch pwned", out), 0);
        EXPECT_EQ(qf_test::read_file(work(out)).substr(0, 5), "%PDF-");
    }
    EXPECT_FALSE((access(work("pwned").c_str(), F_OK) == 0));
    EXPECT_FALSE((access(work("out1.pdf").c_str(), F_OK) == 0));
    ASSERT_EQ(chdir(saved), 0);
}
