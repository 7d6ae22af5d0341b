// Tests of the page composer: geometry of pages and objects, the order of objects, documents
// registered twice, renderer options, sharing and assignment, cycle mode, and composed pages of
// real documents (TIFF images and PostScript through gsmorv) with margins, rotations, failed
// documents and CD masks.
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "job/pagerender_class.h"
#include "job/raster_fixture.h"

using qf_test::raster_test;

namespace {

// A TIFF of w x h RGB pixels whose colour tells the position.
void write_tiff(const std::string &path, int w, int h)
{
    // The fields must be set before the first scanline is written, since libtiff lays out the file
    // from them. Contiguous planes mean that one row holds red, green and blue side by side.
    TIFF *t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<unsigned char> row((size_t)w * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            row[3 * x] = (unsigned char)(x * 6);
            row[3 * x + 1] = (unsigned char)(y * 8);
            row[3 * x + 2] = (unsigned char)(100 + x + y);
        }
        TIFFWriteScanline(t, row.data(), (uint32_t)y, 0);
    }
    // Closing writes the directory; until then the file cannot be read as a TIFF.
    TIFFClose(t);
}

std::string src_pixel(int x, int y)
{
    // A composed RGB pixel has four bytes, a zero pad before the colours. The formula must stay
    // the same as in write_tiff. The list form keeps the leading zero, at which a C string would
    // end.
    return std::string{'\0', (char)(x * 6), (char)(y * 8), (char)(100 + x + y)};
}

// Composes every page: the lines of each page (nothing more once a line fails).
std::vector<std::vector<std::string>> compose(pagerender_class &pr, int max_pages = 20)
{
    std::vector<std::vector<std::string>> pages;
    // The result is not checked here; callers see a failure from the number of pages and from
    // get_failure.
    pr.open();
    // The limit stops a job in cycle mode, where the document and not the page list decides how
    // many pages come.
    while ((int)pages.size() < max_pages && pr.open_page() == 0) {
        std::vector<std::string> lines;
        for (int y = 0; y < pr.get_info()->height; y++) {
            unsigned char *l = pr.get_scanline();
            if (!l)
                break;
            // The line is copied before the next call, and with its length, because pixel data
            // contains zero bytes.
            lines.emplace_back((const char *)l, (size_t)pr.get_info()->bytes_per_line);
        }
        // Asked while the page is still open. An empty page is closed like the others but left out
        // of the result, so callers count just the pages that show something.
        bool empty = pr.page_is_empty();
        pr.close_page();
        if (!empty)
            pages.push_back(lines);
        if (pr.all_pages_done())
            break;
    }
    pr.close();
    return pages;
}

} // namespace

TEST(pagerender, PixelsAndPageRotation)
{
    // Thousandths of an inch times dpi over 1000, rounded to the nearest pixel with halves going
    // up: 2480.4 gives 2480, 3507.9 gives 3508, 0.5 gives 1 and 0.499 gives 0.
    EXPECT_EQ(pagerender_class::to_pixels(8268, 300), 2480);
    EXPECT_EQ(pagerender_class::to_pixels(11693, 300), 3508);
    EXPECT_EQ(pagerender_class::to_pixels(1, 500), 1);
    EXPECT_EQ(pagerender_class::to_pixels(1, 499), 0);
    struct turn_case {
        int degrees, width, height, left, right, top, bottom;
    };
    const turn_case cases[] = {
        {90, 2000, 1000, 3, 4, 2, 1}, {180, 1000, 2000, 2, 1, 4, 3}, {270, 2000, 1000, 4, 3, 1, 2},
        {45, 1000, 2000, 1, 2, 3, 4},
    };
    // The margins go in as left 1, right 2, top 3, bottom 4. A turn by 90 is counter-clockwise:
    // the top margin becomes the left one and the right margin the top one. An angle such as 45
    // leaves the page as it was.
    for (const turn_case &c : cases) {
        qf_test::env e;
        pagerender_class pr;
        ASSERT_EQ(pr.add_page(1, 2, 3, 4, 1000, 2000, 300, 150, RENDER_FORMAT_RGB8), 0);
        pr.rotate_page(c.degrees);
        const page_entry &p = pr.get_page(0);
        EXPECT_EQ(p.width, c.width) << c.degrees;
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.right, c.right);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.bottom, c.bottom);
        // The printable width follows the turned page: at 90 degrees 2000 - 3 - 4 = 1993
        // thousandths, which is 598 pixels at 300 dpi.
        EXPECT_EQ(p.printable_width_px, pagerender_class::to_pixels(c.width - c.left - c.right, 300));
    }
}

TEST(pagerender, ObjectsTurnWithTheirPage)
{
    qf_test::env e;
    struct object_case {
        int page_rotation, rotation;
        int expect_rotation, expect_x, expect_y, expect_w_px, expect_h_px;
    };
    // Page 4000 x 6000 before the turn, object 1000 x 2000 at (500, 700), 100 dpi.
    const object_case cases[] = {
        {0, 0, 0, 500, 700, 100, 200},     {90, 0, 90, 700, 4000 - 500 - 1000, 200, 100},
        {180, 270, 90, 4000 - 500 - 2000, 6000 - 700 - 1000, 200, 100},
        {270, 0, 270, 6000 - 700 - 2000, 500, 200, 100}, {270, 90, 0, 6000 - 700 - 2000, 500, 200, 100},
    };
    // Rotations add up modulo 360: 180 + 270 gives 90, and 270 + 90 gives 0. Positions are
    // measured again from the turned page's corner: at 90 degrees the old y of 700 becomes x, and
    // y is 4000 - 500 - 1000 = 2500.
    for (const object_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.page_rotation << " + " << c.rotation);
        pagerender_class pr;
        int doc;
        pr.add_document("d", 1000, 2000, &doc, 2);
        pr.add_page(0, 0, 0, 0, 4000, 6000, 100, 100, RENDER_FORMAT_RGB8);
        // The page has to turn before the object is added, because add_object is what applies the
        // page's rotation to the object.
        pr.rotate_page(c.page_rotation);
        // The size passed is that of the unturned object; a rotation of 90 or 270 swaps it on the
        // page. So 2000 x 1000 at 90 covers 1000 x 2000, while 1000 x 2000 at 270 covers 2000 x
        // 1000.
        ASSERT_EQ(pr.add_object(doc, 0, c.rotation, 0, 0, 0, 0, 500, 700,
                                c.rotation == 90 ? 2000 : 1000, c.rotation == 90 ? 1000 : 2000),
                  0);
        const object_entry &o = pr.get_object(0);
        EXPECT_EQ(o.rotation, c.expect_rotation);
        EXPECT_EQ(o.x, c.expect_x);
        EXPECT_EQ(o.y, c.expect_y);
        EXPECT_EQ(o.width_px, c.expect_w_px);
        EXPECT_EQ(o.height_px, c.expect_h_px);
    }
    // An object added before the page turns keeps its place and rotation; 270 + 90 is 0.
    pagerender_class pr;
    int doc;
    pr.add_document("d", 1000, 2000, &doc, 2);
    pr.add_page(0, 0, 0, 0, 4000, 6000, 100, 100, RENDER_FORMAT_RGB8);
    pr.add_object(doc, 0, 0, 0, 0, 0, 0, 500, 700, 1000, 2000);
    pr.rotate_page(90);
    EXPECT_EQ(pr.get_object(0).rotation, 0);
    EXPECT_EQ(pr.get_object(0).x, 500);
    // The page transform scales and moves objects added after it.
    pr.set_page_transform(-100, 50, 500, 2000);
    pr.add_object(doc, 0, 0, 0, 0, 0, 0, 1000, 1000, 1000, 1000);
    // The transform's scales are thousandths: 1000 * 500 / 1000 = 500 across and 1000 * 2000 /
    // 1000 = 2000 down.
    EXPECT_EQ(pr.get_object(1).width, 500);
    EXPECT_EQ(pr.get_object(1).height, 2000);
}

TEST(pagerender, DocumentsAndTheOrderOfObjects)
{
    qf_test::env e;
    pagerender_class pr;
    int a, b, c, d;
    // Name and type together identify a document. The second call returns the first id and its 100
    // x 100 is ignored, while another type or another letter case makes a new entry. Ids count up
    // from 0.
    EXPECT_EQ(pr.add_document("job.ps", 8268, 11693, &a, 0), 0);
    EXPECT_EQ(pr.add_document("job.ps", 100, 100, &b, 0), 0);
    EXPECT_EQ(pr.add_document("job.ps", 100, 100, &c, 1), 0);
    EXPECT_EQ(pr.add_document("JOB.ps", 100, 100, &d, 0), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(pr.get_document(0).width, 8268);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(pr.get_document(1).direct, 1);
    pr.add_page(0, 0, 0, 0, 8000, 8000, 100, 100, RENDER_FORMAT_RGB8);
    // Sorted by y, equal values keep the order in which they were added: the two at 100 (1, 4),
    // then 300 (3), then the two at 500 (0, 2).
    const int ys[] = {500, 100, 500, 300, 100};
    for (int y : ys)
        pr.add_object(a, 0, 0, 0, 0, 0, 0, 0, y, 100, 100);
    const page_entry &p = pr.get_page(0);
    std::vector<int> by_position(p.objects_by_position.items, p.objects_by_position.items + 5);
    std::vector<int> in_order(p.objects_in_order.items, p.objects_in_order.items + 5);
    EXPECT_EQ(by_position, (std::vector<int>{1, 4, 3, 0, 2}));
    EXPECT_EQ(in_order, (std::vector<int>{0, 1, 2, 3, 4}));
    // The dump lists documents, objects and each page's objects in vertical order.
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    pr.dump_lists(f);
    // The dump left the file position at the end, so reading has to start over. The string is
    // built from the byte count, as the buffer gets no terminator.
    std::rewind(f);
    char buf[4096];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string dump(buf, n);
    EXPECT_NE(dump.find("Document Nr. 0 is named job.ps\n"), std::string::npos);
    EXPECT_NE(dump.find("Page Nr. 0\nObject from Document ID 0 x-pos 0 y-pos 100\n in pixels: x-pos 0 y-pos 10 width 10 height 10\n"),
              std::string::npos);
}

TEST(pagerender, RenderOptionsAndSharing)
{
    qf_test::env e;
    pagerender_class pr;
    int doc;
    pr.add_document("doc.pdf", 8000, 10000, &doc, 1);
    pr.add_page(0, 0, 0, 0, 8000, 10000, 300, 600, RENDER_FORMAT_RGB8);
    // Cropped 1000 at every edge (6000 x 8000 shown) at half size, then turned.
    pr.add_object(doc, 0, 0, 1000, 1000, 1000, 1000, 0, 0, 3000, 4000);
    pr.add_object(doc, 1, 90, 1000, 1000, 1000, 1000, 0, 0, 3000, 4000);
    render_options o0, o1;
    // Only the options are worked out here; no document is opened, so doc.pdf need not exist.
    pr.make_render_options(pr.get_object(0), pr.get_page(0), &o0);
    pr.make_render_options(pr.get_object(1), pr.get_page(0), &o1);
    // The crop leaves 8000 - 2000 = 6000 by 10000 - 2000 = 8000. Shown at 3000 x 4000, that is
    // half size, so the document is rendered at half the page's 300 x 600 dpi.
    EXPECT_EQ(o0.source_width, 6000);
    EXPECT_EQ(o0.source_height, 8000);
    EXPECT_DOUBLE_EQ(o0.x_resolution, 150);
    EXPECT_DOUBLE_EQ(o0.y_resolution, 300);
    // The turned object still takes its x resolution from the page's x resolution, 300 and not
    // 600.
    EXPECT_DOUBLE_EQ(o1.x_resolution, 300 * 0.5);
    EXPECT_EQ(o0.source_format, RENDER_FORMAT_RGBCMYK8);
    EXPECT_EQ(o0.output_format, RENDER_FORMAT_RGB8);
    EXPECT_EQ(o0.use_renderobject, 1);
    // 3000 thousandths at 300 dpi are 900 pixels. The crop is counted at the reduced resolution:
    // 1000 thousandths at 150 dpi are 150 pixels.
    EXPECT_EQ(o0.raster_width, 900);
    EXPECT_EQ(o0.crop_left_pixels, 150);
    EXPECT_TRUE(pagerender_class::same_render_options(o0, o0));
    EXPECT_FALSE(pagerender_class::same_render_options(o0, o1));
    // Output format and raster width do not count in the comparison, but a crop edge does.
    render_options o2 = o0;
    o2.output_format = 5;
    o2.raster_width = 1;
    EXPECT_TRUE(pagerender_class::same_render_options(o0, o2));
    o2.crop_bottom = 1;
    EXPECT_FALSE(pagerender_class::same_render_options(o0, o2));

    struct share_case {
        const char *what;
        int page_a, y_a, page_b, y_b;
        int renders;
    };
    // A renderer delivers its document's pages forwards, one line after another. It can serve two
    // objects only if the second shows a later page and starts no higher than the first ends, here
    // at 5000. Repeating a page, needing both at once or needing the later page first takes a
    // second renderer.
    const share_case cases[] = {
        {"two-up from one renderer", 0, 0, 1, 5000, 1},
        {"same page twice", 0, 0, 0, 5000, 2},
        {"overlapping lines", 0, 0, 1, 1000, 2},
        {"later page above", 1, 0, 0, 5000, 2},
    };
    for (const share_case &c : cases) {
        SCOPED_TRACE(c.what);
        pagerender_class s;
        int d;
        s.add_document("doc.pdf", 8000, 10000, &d, 1);
        s.add_page(0, 0, 0, 0, 8000, 10000, 100, 100, RENDER_FORMAT_RGB8);
        s.add_object(d, c.page_a, 0, 0, 0, 0, 0, 0, c.y_a, 4000, 5000);
        s.add_object(d, c.page_b, 0, 0, 0, 0, 0, 0, c.y_b, 4000, 5000);
        // The renderers can be set up and counted without opening the job or reading a document.
        EXPECT_EQ(s.setup_all_render(), 0);
        EXPECT_EQ(s.get_render_count(), c.renders);
    }
}

TEST_F(raster_test, ComposedPageWithMarginsRotationsAndAFailedDocument)
{
    write_tiff(work("a.tif"), 40, 30);
    pagerender_class pr;
    int doc, missing;
    // Without colour management the TIFF's values reach the page unchanged, so they can be
    // compared byte by byte.
    pr.set_color_management(0);
    // 40 x 30 pixels at 100 dpi: 400 x 300 thousandths.
    pr.add_document(work("a.tif").c_str(), 400, 300, &doc, 2);
    // This file does not exist, yet it gets an id like any other; the failure appears only when
    // the page is composed.
    pr.add_document(work("none.tif").c_str(), 400, 300, &missing, 2);
    pr.add_page(100, 0, 0, 0, 2000, 1000, 100, 100, RENDER_FORMAT_RGB8);
    // Starts 5 pixels inside the 10-pixel left margin: its first 5 columns are not shown.
    pr.add_object(doc, 0, 0, 0, 0, 0, 0, 50, 100, 400, 300);
    pr.add_object(doc, 0, 90, 0, 0, 0, 0, 600, 100, 400, 300);
    pr.add_object(missing, 0, 0, 0, 0, 0, 0, 1200, 100, 400, 300);
    std::vector<std::vector<std::string>> pages = compose(pr);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string> &lines = pages[0];
    // 1000 thousandths at 100 dpi make 100 lines. Across, 200 pixels less the left margin of 10
    // leave the 190 columns compared below.
    ASSERT_EQ(lines.size(), 100u);
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 190; x++) {
            int px = x + 10;  // paper column
            // Bare paper is a zero pad and three white bytes. The length is given because the
            // string starts with a zero byte.
            std::string expect = std::string("\0\xFF\xFF\xFF", 4);
            if (y >= 10 && y < 40 && px >= 5 && px < 45)
                expect = src_pixel(px - 5, y - 10);
            else if (y >= 10 && y < 50 && px >= 60 && px < 90)
                expect = src_pixel(40 - 1 - (y - 10), px - 60);  // turned counter-clockwise
            else if (y >= 10 && y < 40 && px >= 120 && px < 160)
                expect = std::string(4, '\xE0');  // the failed document's fill
            std::string got = lines[y].substr((size_t)x * 4, 4);
            // Only the pad byte is evened out, and only where a zero is expected, so the failed
            // document's fill is still compared in all four bytes.
            if (expect[0] == 0 && got[0] != 0) {
                got[0] = 0;  // the renderers' pad
            }
            ASSERT_EQ(got, expect) << "pixel " << x << "," << y;
        }
    }
    // Starts with a value that is no document id, so the check below proves that get_failure
    // stored one. The page came out in full although a document failed.
    int failed_doc = -5;
    EXPECT_EQ(pr.get_failure(&failed_doc), -5);
    EXPECT_EQ(failed_doc, missing);
}

TEST_F(raster_test, FillsAndClearedLinesByFormat)
{
    // The explicit lengths keep the zero bytes. Cleared CMYK is no ink, hence zeros, where grey
    // and RGB are white at full value; 16-bit RGB has a pad of two bytes.
    struct format_case {
        int format;
        std::string cleared, fill;  // the first pixel's bytes
    };
    const format_case cases[] = {
        {RENDER_FORMAT_GREY8, "\xFF", "\xE0"},
        {RENDER_FORMAT_RGB8, std::string("\0\xFF\xFF\xFF", 4), std::string(4, '\xE0')},
        {RENDER_FORMAT_CMYK8, std::string(4, '\0'), std::string(4, ' ')},
        {RENDER_FORMAT_RGB16, std::string("\0\0\xFF\xFF\xFF\xFF\xFF\xFF", 8), std::string(8, '\xE0')},
        {RENDER_FORMAT_BW, std::string(1, '\0'), std::string(1, '\0')},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.format);
        pagerender_class pr;
        int doc;
        // The file is never written, so the object's area shows the fill of a failed document.
        pr.add_document(work("missing.tif").c_str(), 400, 300, &doc, 2);
        pr.add_page(0, 0, 0, 0, 1000, 500, 100, 100, c.format);
        pr.add_object(doc, 0, 0, 0, 0, 0, 0, 0, 100, 400, 300);
        std::vector<std::vector<std::string>> pages = compose(pr);
        ASSERT_EQ(pages.size(), 1u);
        size_t n = c.cleared.size();
        EXPECT_EQ(pages[0][0].substr(0, n), c.cleared);
        EXPECT_EQ(pages[0][20].substr(0, n), c.fill);
        EXPECT_EQ(pr.get_failure(), -5);
    }
}

TEST_F(raster_test, CdMaskAtUnequalResolutions)
{
    pagerender_class pr;
    pr.add_page(0, 0, 0, 0, 1000, 1000, 100, 50, RENDER_FORMAT_GREY8);
    // Outer radius 0.4 inch, inner 0.1 inch, around the centre: 40 and 10 pixels across,
    // 20 and 5 lines down.
    pr.set_cd_mask(500, 500, 200, 800);
    // 100 x 50 pixels match the page's own raster of 100 columns by 50 lines, so the image is
    // placed without scaling.
    write_tiff(work("a.tif"), 100, 50);
    int doc;
    pr.add_document(work("a.tif").c_str(), 1000, 1000, &doc, 2);
    pr.set_color_management(0);
    pr.add_object(doc, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 1000);
    std::vector<std::vector<std::string>> pages = compose(pr);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string> &l = pages[0];
    ASSERT_EQ(l.size(), 50u);
    // Above the outer ellipse the line is white in full.
    EXPECT_EQ(l[2], std::string(100, '\xFF'));
    // Through the hole: white outside the ring, inside the hole, image on the ring.
    const std::string &mid = l[25];
    EXPECT_EQ((unsigned char)mid[5], 255);
    EXPECT_NE((unsigned char)mid[15], 255);
    EXPECT_EQ((unsigned char)mid[50], 255);
    EXPECT_NE((unsigned char)mid[85], 255);
    EXPECT_EQ((unsigned char)mid[95], 255);
}

TEST_F(raster_test, CycleModeUsesOneGhostscriptForAWholeJob)
{
    const char *old = std::getenv("PATH");
    // The built gsmorv comes first in the search path, and the old entries stay behind it so other
    // programs are still found. The old value is joined into a new string before PATH changes.
    qf_test::scoped_env path("PATH", (std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "")).c_str());
    qf_test::write_file(work("job.ps"), qf_test::test_pages_ps(0, 3, 0));
    pagerender_class pr;
    // The first argument turns on cycle mode: the one page added below is used again for each page
    // of the document.
    pr.set_mode(1, 0);
    int doc;
    pr.add_document(work("job.ps").c_str(), 400, 300, &doc, 0);
    pr.add_page(0, 0, 0, 0, 400, 300, 100, 100, RENDER_FORMAT_GREY8);
    pr.add_object(doc, 0, 0, 0, 0, 0, 0, 0, 0, 400, 300);
    // The number of pages is not known in advance, so it reads 0 although one page has been added.
    EXPECT_EQ(pr.get_page_count(), 0);
    std::vector<std::vector<std::string>> pages = compose(pr);
    // Three document pages give three sheets from a single renderer, not one renderer per sheet.
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_EQ(pr.get_total_renders(), 1);
    // The end of the document is the end of the job, no failure.
    EXPECT_EQ(pr.get_failure(), 0);
    // A failing document fails the job.
    qf_test::write_file(work("bad.ps"), "%!PS\n/no-such-operator-here cvx exec\n");
    pagerender_class bad;
    int d2;
    bad.add_document(work("bad.ps").c_str(), 400, 300, &d2, 0);
    bad.add_page(0, 0, 0, 0, 400, 300, 100, 100, RENDER_FORMAT_GREY8);
    bad.add_object(d2, 0, 0, 0, 0, 0, 0, 0, 0, 400, 300);
    // The pages do not matter here, just the failure that composing leaves behind.
    compose(bad);
    EXPECT_EQ(bad.get_failure(), -999);
}

TEST_F(raster_test, OneRendererOnStandardInput)
{
    write_tiff(work("a.tif"), 40, 30);
    pagerender_class pr;
    // The second argument makes the job's document come from standard input, so job.ps is merely a
    // name and is never written.
    pr.set_mode(0, 1);
    pr.set_color_management(0);
    int job, image;
    pr.add_document(work("job.ps").c_str(), 400, 300, &job, 0);
    pr.add_document(work("a.tif").c_str(), 400, 300, &image, 2);
    pr.add_page(0, 0, 0, 0, 1000, 500, 100, 100, RENDER_FORMAT_GREY8);
    // A template reads its own file; the job's document comes from standard input.
    pr.add_object(image, 0, 0, 0, 0, 0, 0, 0, 0, 400, 300);
    // This marks the object added last, so it has to stand between the two add_object calls;
    // otherwise the image too would be read from standard input.
    pr.set_object_template_options(1);
    pr.add_object(job, 0, 0, 0, 0, 0, 0, 500, 0, 400, 300);
    // The steps are called one by one, not through compose, because the renderers are looked at
    // while the page is open. Opening succeeds with both of them; the refusal comes with the first
    // line.
    ASSERT_EQ(pr.open(), 0);
    ASSERT_EQ(pr.open_page(), 0);
    ASSERT_EQ(pr.get_render_count(), 2);
    EXPECT_STREQ(pr.get_render(0)->get_filename(), work("a.tif").c_str());
    EXPECT_STREQ(pr.get_render(1)->get_filename(), "-_");
    // The second renderer would be a second reader of standard input: refused, the job fails.
    EXPECT_EQ(pr.get_scanline(), nullptr);
    EXPECT_NE(env_->log().find("only one render possible with stdin_mode"), std::string::npos);
    EXPECT_EQ(pr.get_failure(), -999);
    pr.close();
}

TEST_F(raster_test, ProfileListCopiesTheOneProfile)
{
    qf_test::install_test_profiles(work("share/profiles"));
    // The bytes embedded in the TIFF are kept for comparison with the copy that get_profile_list
    // makes.
    std::string icc = qf_test::read_file(work("share/profiles/eciRGB_v2.icc"));
    TIFF *t = TIFFOpen(work("p.tif").c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, (uint32_t)icc.size(), icc.data());
    unsigned char row[6] = {0};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFClose(t);
    // Declared outside the block so that the path outlives the composer, whose destruction is
    // expected to delete the file.
    std::string copy;
    {
        pagerender_class pr;
        int doc;
        pr.add_document(work("p.tif").c_str(), 200, 100, &doc, 2);
        profile_list_result result = {};
        ASSERT_EQ(pr.get_profile_list(&result), 0);
        // One document with one embedded profile counts as a single profile, and an RGB one sets
        // neither of the CMYK flags.
        EXPECT_EQ(result.single_profile, 1);
        EXPECT_EQ(result.single_is_cmyk, 0);
        EXPECT_EQ(result.only_cmyk, 0);
        copy = result.profile_path;
        EXPECT_EQ(qf_test::read_file(copy), icc);
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        // The mask drops the file type bits; the copy is readable and writable by its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(qf_test::exists(copy));
}

TEST_F(raster_test, CycleModeTwoUpAdvancesByTheStep)
{
    const char *old = std::getenv("PATH");
    qf_test::scoped_env path("PATH", (std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "")).c_str());
    qf_test::write_file(work("five.ps"), qf_test::test_pages_ps(0, 5, 0));
    pagerender_class pr;
    pr.set_mode(1, 0);
    // The 2 is the step by which each cycle moves on in the document, matching the two pages per
    // sheet. Five pages then fill the sheets (0, 1), (2, 3) and (4, none).
    pr.set_page_offsets(0, 2, 0);
    int doc;
    pr.add_document(work("five.ps").c_str(), 400, 300, &doc, 0);
    pr.add_page(0, 0, 0, 0, 400, 600, 100, 100, RENDER_FORMAT_GREY8);
    // Pages 0 and 1 in the upper and the lower half: one renderer serves both, cycle after
    // cycle, until the document runs out of pages.
    pr.add_object(doc, 0, 0, 0, 0, 0, 0, 0, 0, 400, 300);
    pr.add_object(doc, 1, 0, 0, 0, 0, 0, 0, 300, 400, 300);
    std::vector<std::vector<std::string>> pages = compose(pr);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pr.get_total_renders(), 1);
    // Running out of pages halfway through a sheet is the normal end of the job and not a failure.
    EXPECT_EQ(pr.get_failure(), 0);
    // The lower half of the last sheet has no page 6: it stays white.
    ASSERT_EQ(pages[2].size(), 60u);
    EXPECT_EQ(pages[2][45], std::string(40, '\xFF'));
    // Each half shows its own page of the document: the halves of the first sheet differ.
    EXPECT_NE(pages[0][10], pages[0][40]);
}

TEST_F(raster_test, MixedDocumentsAtEveryRotationMatchNetpbmReferences)
{
    const char *old = std::getenv("PATH");
    qf_test::scoped_env path("PATH", (std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "")).c_str());
    ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    // One picture of shapes on whole pixels as PostScript, as its PDF and as a TIFF of
    // Ghostscript's rendering: 36 x 27 points, 500 x 375 thousandths.
    qf_test::write_file(work("p.ps"), "%!PS\n<< /PageSize [36 27] >> setpagedevice\n"
                                      "0.2 0.4 0.9 setrgbcolor 3 4 20 11 rectfill "
                                      "0.9 0.5 0.1 setrgbcolor 14 10 16 14 rectfill "
                                      "0 0.7 0.3 setrgbcolor 30 0 6 27 rectfill showpage\n");
    // At 72 dpi a point is a pixel, so the picture is 36 x 27 pixels. The TIFF is made from the
    // same rendering that the references are cut from.
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile=p.ppm p.ps && "
                 "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=p.pdf p.ps && "
                 "pnmtotiff -truecolor p.ppm > p.tif 2>/dev/null"),
              0);
    // pamflip turns counter-clockwise, as the composer does, so the angles pair up directly.
    const struct {
        int rotation;
        const char *flip;
    } turns[] = {{0, "-null"}, {90, "-r90"}, {180, "-r180"}, {270, "-r270"}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.rotation);
        bool turned = t.rotation == 90 || t.rotation == 270;
        // The crop takes 9 points at the left and the top: 27 x 18 points are shown.
        ASSERT_EQ(sh(std::string("pamcut -left 9 -top 9 p.ppm | pamflip ") + t.flip + " > ref.ppm"), 0);
        std::vector<qf_test::raster_page> ref;
        read_file_pages(work("ref.ppm"), ref);
        ASSERT_EQ(ref.size(), 1u);
        pagerender_class pr;
        // Colours must pass through unchanged to be comparable with Ghostscript's plain rendering.
        pr.set_color_management(0);
        int ps, pdf, tif;
        pr.add_document(work("p.ps").c_str(), 500, 375, &ps, 0);
        pr.add_document(work("p.pdf").c_str(), 500, 375, &pdf, 1);
        pr.add_document(work("p.tif").c_str(), 500, 375, &tif, 2);
        pr.add_page(0, 0, 0, 0, 2000, 1000, 72, 72, RENDER_FORMAT_RGB8);
        // Every length falls on whole pixels at 72 dpi: 125 is 9, 375 is 27 and 250 is 18, and the
        // columns start at 9, 63 and 117. No edge is then blurred by rounding. The size stays 375
        // x 250 at each rotation, as it describes the unturned object.
        const int docs[3] = {ps, pdf, tif}, xs[3] = {125, 875, 1625};
        for (int k = 0; k < 3; k++)
            pr.add_object(docs[k], 0, t.rotation, 125, 0, 125, 0, xs[k], 125, 375, 250);
        std::vector<std::vector<std::string>> pages = compose(pr);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pr.get_failure(), 0);
        int w = turned ? 18 : 27, h = turned ? 27 : 18;
        ASSERT_EQ(ref[0].header.width, w);
        for (int k = 0; k < 3; k++) {
            int worst = 0, x0 = xs[k] * 72 / 1000;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    for (int c = 1; c < 4; c++)
                        worst = std::max(worst, std::abs((unsigned char)pages[0][9 + y][4 * (x0 + x) + c] -
                                                         (unsigned char)ref[0].lines[y][4 * x + c]));
            // The worst channel may be off by two steps, which leaves room for rounding in the
            // different renderers but not for a shifted or wrongly turned picture.
            EXPECT_LE(worst, 2) << "document " << k;
        }
    }
}

// A page of one PDF or one image has its lines drawn ahead by the render object once the page
// is read; a page of Ghostscript's lines or of several documents has not, nor has a page
// before its first line.
TEST_F(raster_test, LinesDrawnAheadForOneRenderObjectAlone)
{
    qf_test::scoped_env path("PATH", qf_test::gsmorv_search_path().c_str());
    ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    qf_test::write_file(work("p.ps"), "%!PS\n<< /PageSize [36 27] >> setpagedevice\n"
                                      "0.2 0.4 0.9 setrgbcolor 3 4 20 11 rectfill showpage\n");
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=p.pdf p.ps"), 0);
    write_tiff(work("p.tif"), 36, 27);
    const struct {
        const char *name;
        std::vector<std::pair<const char *, int>> documents;    // file and type
        int drawn_ahead;
    } cases[] = {
        {"PostScript", {{"p.ps", 0}}, 0},
        {"PDF", {{"p.pdf", 1}}, 1},
        {"TIFF", {{"p.tif", 2}}, 1},
        {"PDF and TIFF", {{"p.pdf", 1}, {"p.tif", 2}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pagerender_class pr;
        pr.set_color_management(0);
        pr.add_page(0, 0, 0, 0, 1000, 500, 72, 72, RENDER_FORMAT_RGB8);
        int x = 0;
        // The documents are placed side by side, 500 apart, so both have lines in the same part of
        // the page.
        for (const auto &d : c.documents) {
            int doc;
            ASSERT_EQ(pr.add_document(work(d.first).c_str(), 500, 375, &doc, d.second), 0);
            pr.add_object(doc, 0, 0, 0, 0, 0, 0, x, 0, 500, 375);
            x += 500;
        }
        ASSERT_EQ(pr.open(), 0);
        ASSERT_EQ(pr.open_page(), 0);
        // Opening the page draws nothing ahead; the first get_scanline below decides it.
        EXPECT_EQ(pr.lines_drawn_ahead(), 0);
        ASSERT_NE(pr.get_scanline(), nullptr);
        EXPECT_EQ(pr.lines_drawn_ahead(), c.drawn_ahead);
        // Starts at 1 because the first line has already been taken. Reading to the end shows that
        // lines drawn ahead are all delivered.
        for (int y = 1; y < pr.get_info()->height; y++)
            ASSERT_NE(pr.get_scanline(), nullptr);
        pr.close_page();
        pr.close();
        EXPECT_EQ(pr.get_failure(), 0);
    }
}
