// Tests of the PDF layer's page queries and paper bands: boxes and turns against pdfinfo,
// content boxes against Ghostscript's bbox device, paper bands against mutool draw, and pages
// that fail part way, password-protected files and the store bound of an instance.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "job/pdf_fixture.h"
#include "job/pdf_layer.h"
#include "job/raster_fixture.h"

namespace {

using qf_test::pdf_stream;
using qf_test::write_pdf;

// Page 1: 144 x 108 points with an RGB square and a bar; page 2: 200 x 100 points, turned by
// 90 degrees with a crop box; page 3: A4 in CMYK; page 4: US letter with a grey disc.
const char *const test_ps = R"(%!PS
<< /PageSize [144 108] >> setpagedevice
1 0 0 setrgbcolor 20 30 50 40 rectfill
0 0.5 1 setrgbcolor 90 10 30 80 rectfill
showpage
<< /PageSize [200 100] >> setpagedevice
[/Rotate 90 /PAGE pdfmark
[/CropBox [10 10 190 90] /PAGE pdfmark
0 0.6 0 setrgbcolor 20 30 50 40 rectfill
1 0 1 setrgbcolor 120 60 40 20 rectfill
showpage
<< /PageSize [595.28 841.89] >> setpagedevice
0 0 1 0 setcmykcolor 100 200 300 400 rectfill
1 0 0 0.2 setcmykcolor 150.5 250.25 80 60 rectfill
showpage
<< /PageSize [612 792] >> setpagedevice
0.3 setgray 306 396 moveto 306 396 200 0 360 arc fill
showpage
)";

// One 100 x 100 point page that paints a red square, then an image too large to draw, then a
// green square: its content fails part way.
std::string failing_page_pdf()
{
    return write_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                      "/Resources << /XObject << /Im1 5 0 R >> >> >>",
                      pdf_stream("1 0 0 rg 0 0 50 50 re f /Im1 Do 0 1 0 rg 50 50 50 50 re f"),
                      pdf_stream("garbage", "/Type /XObject /Subtype /Image /Width 100000 "
                                            "/Height 100000 /ColorSpace /DeviceRGB "
                                            "/BitsPerComponent 8 /Filter /FlateDecode")});
}

struct pnm_image {
    int width = 0, height = 0;
    std::string pixels;   // red, green, blue
};

// A binary PPM file as written by mutool draw.
pnm_image read_ppm(const std::string &data)
{
    pnm_image img;
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255)
        return pnm_image();
    img.pixels.resize((size_t)img.width * img.height * 3);
    in.read(&img.pixels[0], (std::streamsize)img.pixels.size());
    return img;
}

class pdf_layer_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        qf_test::write_file(work("pages.ps"), test_ps);
        ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=pages.pdf "
                     "pages.ps"),
                  0);
        pdf_ = pdfNewPDF();
        ASSERT_NE(pdf_, nullptr);
    }
    void TearDown() override
    {
        pdfDeletePDF(pdf_);
        raster_test::TearDown();
    }

    // A command's standard output.
    std::string output_of(const std::string &command)
    {
        sh(command + " > out.txt 2>&1");
        return qf_test::read_file(work("out.txt"));
    }

    // pdfinfo's box of a page ("MediaBox", "CropBox"), or all 0.
    pdf_rect pdfinfo_box(int page, const std::string &name)
    {
        std::istringstream in(output_of("pdfinfo -box -f " + std::to_string(page) + " -l " +
                                        std::to_string(page) + " pages.pdf"));
        std::string line, key = "Page " + std::string(page < 10 ? "   " : "  ") +
                                std::to_string(page) + " " + name + ":";
        pdf_rect r{0, 0, 0, 0};
        while (std::getline(in, line))
            if (line.compare(0, key.size(), key) == 0)
                std::sscanf(line.c_str() + key.size(), "%lf %lf %lf %lf", &r.x1, &r.y1, &r.x2,
                            &r.y2);
        return r;
    }

    // pdfinfo's turn of a page.
    int pdfinfo_rotation(int page)
    {
        std::string out = output_of("pdfinfo -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " pages.pdf | grep ' rot:'");
        int p = 0, rot = -1;
        std::sscanf(out.c_str(), "Page %d rot: %d", &p, &rot);
        return rot;
    }

    // The band of a page the layer paints in the paper format: width pixels across, rows
    // rows from first_row down, the page scaled to the width. The buffer starts as junk.
    int paper_band(int page, int width, int first_row, int rows, std::vector<unsigned char> &band)
    {
        band.assign((size_t)width * rows * 4, 0x11);
        if (!pdfEditPage(pdf_, page))
            return -1;
        double scale = width / pdfGetPageWidth(pdf_);
        pdf_raster_image image = {0, {0, 0, width, rows}, {scale, 0, 0, scale, 0, -(double)first_row}};
        pdf_rasterizer *ras = rasCreateRasterizer(pdf_, band.data(), width, rows, width * 4,
                                                  pdf_pixels_bgra);
        int rc = pdfRenderPage(pdf_, pdfGetPageObject(pdf_, page), ras, &image);
        rasDeleteRasterizer(ras);
        return rc;
    }

    // Largest difference of any colour between a paper band and rows of mutool's rendering;
    // -1 when a pixel is not opaque or the sizes differ.
    int band_difference(const std::vector<unsigned char> &band, const pnm_image &m, int width,
                        int first_row, int rows)
    {
        if (m.width != width || m.height < first_row + rows)
            return -1;
        int worst = 0;
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < width; x++) {
                const unsigned char *b = &band[((size_t)y * width + x) * 4];
                const unsigned char *r =
                    (const unsigned char *)&m.pixels[((size_t)(first_row + y) * width + x) * 3];
                if (b[3] != 255)
                    return -1;
                for (int c = 0; c < 3; c++)
                    worst = std::max(worst, std::abs((int)b[2 - c] - (int)r[c]));
            }
        return worst;
    }

    pdf_instance *pdf_ = nullptr;
};

TEST_F(pdf_layer_test, BoxesSizesAndTurnsAgreeWithPdfinfo)
{
    ASSERT_EQ(pdfOpenImportFileA(pdf_, work("pages.pdf").c_str(), 2, nullptr), 0);
    ASSERT_EQ(pdfGetInPageCount(pdf_), 4);
    for (int page = 1; page <= 4; page++) {
        SCOPED_TRACE(page);
        ASSERT_EQ(pdfEditPage(pdf_, page), 1);
        pdf_rect media, crop, want = pdfinfo_box(page, "MediaBox");
        ASSERT_EQ(pdfGetBBox(pdf_, pdf_box_media, &media), 1);
        EXPECT_NEAR(media.x1, want.x1, 0.01);
        EXPECT_NEAR(media.y1, want.y1, 0.01);
        EXPECT_NEAR(media.x2, want.x2, 0.01);
        EXPECT_NEAR(media.y2, want.y2, 0.01);
        // pdfinfo shows the media box as the crop box of a page without one.
        pdf_rect want_crop = pdfinfo_box(page, "CropBox");
        if (pdfGetBBox(pdf_, pdf_box_crop, &crop) == 0)
            crop = media;
        EXPECT_NEAR(crop.x1, want_crop.x1, 0.01);
        EXPECT_NEAR(crop.y2, want_crop.y2, 0.01);
        int turn = pdfGetPageOrientation(pdf_, pdfGetPageObject(pdf_, page));
        EXPECT_EQ(turn, pdfinfo_rotation(page));
        // The page's size is its crop box as it shows, turned.
        double w = want_crop.x2 - want_crop.x1, h = want_crop.y2 - want_crop.y1;
        EXPECT_NEAR(pdfGetPageWidth(pdf_), turn % 180 ? h : w, 0.01);
        EXPECT_NEAR(pdfGetPageHeight(pdf_), turn % 180 ? w : h, 0.01);
    }
    // The second page is the one with its own crop box and turn.
    ASSERT_EQ(pdfEditPage(pdf_, 2), 1);
    pdf_rect crop;
    EXPECT_EQ(pdfGetBBox(pdf_, pdf_box_crop, &crop), 1);
    EXPECT_EQ(pdfGetPageOrientation(pdf_, pdfGetPageObject(pdf_, 2)), 90);
    EXPECT_EQ(pdfGetBBox(pdf_, 3, &crop), 0);
}

TEST_F(pdf_layer_test, ContentBoxesAgreeWithGhostscriptWithinAPoint)
{
    ASSERT_EQ(pdfOpenImportFileA(pdf_, work("pages.pdf").c_str(), 2, nullptr), 0);
    // Ghostscript's bbox device measures each page as it shows; the unturned pages are compared.
    std::istringstream in(output_of("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox pages.pdf"));
    std::vector<pdf_rect> want;
    std::string line;
    while (std::getline(in, line)) {
        pdf_rect r;
        if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &r.x1, &r.y1, &r.x2,
                        &r.y2) == 4)
            want.push_back(r);
    }
    ASSERT_EQ(want.size(), 4u);
    for (int page : {1, 3, 4}) {
        SCOPED_TRACE(page);
        ASSERT_EQ(pdfEditPage(pdf_, page), 1);
        pdf_rect c;
        ASSERT_EQ(pdfComputeBBox(pdf_, &c, 0), 1);
        const pdf_rect &w = want[page - 1];
        EXPECT_NEAR(c.x1, w.x1, 1.0);
        EXPECT_NEAR(c.y1, w.y1, 1.0);
        EXPECT_NEAR(c.x2, w.x2, 1.0);
        EXPECT_NEAR(c.y2, w.y2, 1.0);
    }
    // The turned page's content box stays in the file's own page space, y up.
    ASSERT_EQ(pdfEditPage(pdf_, 2), 1);
    pdf_rect c;
    ASSERT_EQ(pdfComputeBBox(pdf_, &c, 0), 1);
    EXPECT_NEAR(c.x1, 20, 1.0);
    EXPECT_NEAR(c.y1, 30, 1.0);
    EXPECT_NEAR(c.x2, 160, 1.0);
    EXPECT_NEAR(c.y2, 80, 1.0);
}

TEST_F(pdf_layer_test, PaperBandsMatchMutoolRowForRow)
{
    ASSERT_EQ(pdfOpenImportFileA(pdf_, work("pages.pdf").c_str(), 2, nullptr), 0);
    // mutool draws the page scaled to the same width.
    struct band_case {
        int page, width, first_row, rows;
    } cases[] = {
        {1, 200, 0, 150},   // the whole page in one band
        {1, 200, 40, 37},   // rows from the middle
        {2, 160, 200, 160}, // the turned page, as it prints, to its last row
        {3, 413, 300, 33},  // CMYK colours on paper
    };
    for (const band_case &b : cases) {
        SCOPED_TRACE(b.page * 1000 + b.first_row);
        std::vector<unsigned char> band;
        ASSERT_EQ(paper_band(b.page, b.width, b.first_row, b.rows, band), 1);
        ASSERT_EQ(sh("mutool draw -q -c rgb -o m.ppm -w " + std::to_string(b.width) +
                     " pages.pdf " + std::to_string(b.page) + " 2>/dev/null"),
                  0);
        pnm_image m = read_ppm(qf_test::read_file(work("m.ppm")));
        ASSERT_EQ(m.width, b.width);
        int diff = band_difference(band, m, b.width, b.first_row,
                                   std::min(b.rows, m.height - b.first_row));
        EXPECT_GE(diff, 0);
        EXPECT_LE(diff, 3);
    }
}

TEST_F(pdf_layer_test, PaperIsWhiteAndOpaqueWhereNothingIsDrawn)
{
    ASSERT_EQ(pdfOpenImportFileA(pdf_, work("pages.pdf").c_str(), 2, nullptr), 0);
    std::vector<unsigned char> band;
    // Rows 0..9 of page 1 at 100 dpi lie above everything the page draws; a band past the
    // page's foot is paper too.
    for (int first : {0, 150}) {
        ASSERT_EQ(paper_band(1, 200, first, 10, band), 1);
        for (size_t i = 0; i < band.size(); i++)
            ASSERT_EQ(band[i], 0xFF) << "byte " << i << " of the band from row " << first;
    }
    // The red square (20..70 x 30..70 points, y up) shows blue 0, green 0, red 255, alpha 255.
    ASSERT_EQ(paper_band(1, 144, 50, 1, band), 1);
    const unsigned char *px = &band[30 * 4];
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
}

TEST_F(pdf_layer_test, PageThatFailsPartWayGivesAFailedBlankBand)
{
    qf_test::write_file(work("failing.pdf"), failing_page_pdf());
    ASSERT_EQ(pdfOpenImportFileA(pdf_, work("failing.pdf").c_str(), 2, nullptr), 0);
    ASSERT_EQ(pdfGetInPageCount(pdf_), 1);
    std::vector<unsigned char> band;
    EXPECT_EQ(paper_band(1, 100, 0, 100, band), 0);
    for (size_t i = 0; i < band.size(); i++)
        ASSERT_EQ(band[i], 0xFF) << "byte " << i;
    // The instance stays usable: the good document renders after it.
    ASSERT_EQ(pdfOpenImportFileA(pdf_, work("pages.pdf").c_str(), 2, nullptr), 0);
    EXPECT_EQ(paper_band(1, 200, 0, 10, band), 1);
}

TEST_F(pdf_layer_test, PasswordProtectedFilesOpenOnlyWithoutAUserPassword)
{
    struct password_case {
        const char *options;
        int opened;
    } cases[] = {
        {"-sOwnerPassword=owner -sUserPassword=user", 0},
        {"-sOwnerPassword=owner", 1},
    };
    for (const password_case &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(sh(std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite ") +
                     c.options + " -sOutputFile=locked.pdf pages.ps"),
                  0);
        int rc = pdfOpenImportFileA(pdf_, work("locked.pdf").c_str(), 2, nullptr);
        if (c.opened) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(pdfGetInPageCount(pdf_), 4);
        } else {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(pdfGetInPageCount(pdf_), 0);
            EXPECT_EQ(pdfEditPage(pdf_, 1), 0);
        }
    }
}

} // namespace
