// Tests of the PDF render object over the PDF layer: bands against mutool draw at several
// resolutions, all rotations and a crop, colour-managed bands against tificc, the page and band
// edge cases, and the profile query of documents with output intents and ICC-based spaces.
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/pdf_fixture.h"
#include "job/raster_fixture.h"
#include "job/render_class.h"
#include "job/renderpdf_class.h"

using qf_test::raster_page;
using qf_test::raster_test;

namespace {

class pdf_test : public raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        qf_test::install_test_profiles(work("share/profiles"));
    }

    // A PDF of our own PostScript pages, each 36 x 27 points, written by Ghostscript.
    std::string make_pdf(const std::string &name, int pages, int width_pt = 36, int height_pt = 27)
    {
        qf_test::write_file(work(name + ".ps"), qf_test::test_pages_ps(1, pages, 1));
        sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=" +
           std::to_string(width_pt) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(height_pt) +
           " -dFIXEDMEDIA -sOutputFile=" + name + ".pdf " + name + ".ps");
        return work(name + ".pdf");
    }

    // The lines of page 0 through a renderer with a PDF render object (pixel bytes 4, or 8
    // for 16-bit formats).
    std::vector<std::string> render(const std::string &pdf, render_options o, int pixel = 4)
    {
        render_class r;
        r.set_filename(pdf.c_str());
        r.options = o;
        std::vector<std::string> lines;
        if (r.open_doc() == 0 && r.open_page() == 0)
            for (int y = 0; y < r.get_info()->height; y++) {
                unsigned char *l = r.get_scanline();
                if (!l)
                    break;
                lines.emplace_back((const char *)l, (size_t)r.get_info()->width * pixel);
            }
        r.close();
        return lines;
    }

    // mutool's rendering of a page (1 the first) as delivered lines (pad 0).
    std::vector<std::string> mutool(const std::string &pdf, int dpi, int clockwise, int page = 1)
    {
        std::vector<raster_page> pages;
        if (sh("mutool draw -q -c rgb -F pnm -o m.pnm -r " + std::to_string(dpi) + " -R " +
               std::to_string(clockwise) + " '" + pdf + "' " + std::to_string(page) + " 2>/dev/null") != 0 ||
            read_file_pages(work("m.pnm"), pages) != -10 || pages.size() != 1)
            return {};
        return pages[0].lines;
    }
};

render_options pdf_options(int dpi, int rotation, int64_t sw = 500, int64_t sh = 375)
{
    render_options o;
    o.source_format = 3;
    o.output_format = 3;
    o.first_page = 0;
    o.last_page = 0;
    o.document_type = render_doc_pdf;
    o.use_renderobject = 1;
    o.color_management = 0;
    o.x_resolution = o.y_resolution = dpi;
    o.source_width = sw;
    o.source_height = sh;
    o.rotation = rotation;
    int w = (int)(sw * dpi / 1000), h = (int)(sh * dpi / 1000);
    bool turned = rotation == 90 || rotation == 270;
    o.raster_width = turned ? h : w;
    o.raster_height = turned ? w : h;
    return o;
}

// Largest difference of red, green and blue between two pages of delivered lines, offset by
// (dx, dy) pixels into b; 999 when sizes do not fit.
int worst_difference(const std::vector<std::string> &a, const std::vector<std::string> &b, int dx = 0,
                     int dy = 0)
{
    if (a.empty() || b.size() < a.size() + dy)
        return 999;
    int worst = 0;
    for (size_t y = 0; y < a.size(); y++) {
        if (b[y + dy].size() < a[y].size() + 4 * dx)
            return 999;
        for (size_t i = 0; i < a[y].size(); i += 4)
            for (int k = 1; k < 4; k++)
                worst = std::max(worst, std::abs((unsigned char)a[y][i + k] -
                                                 (unsigned char)b[y + dy][i + 4 * dx + k]));
    }
    return worst;
}

} // namespace

TEST_F(pdf_test, BandsMatchMutoolAtEveryRotation)
{
    std::string pdf = make_pdf("doc", 1);
    for (int dpi : {72, 144, 720}) {
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, rotation " << rotation);
            std::vector<std::string> ours = render(pdf, pdf_options(dpi, rotation));
            // Our turn is counter-clockwise, mutool's clockwise.
            std::vector<std::string> ref = mutool(pdf, dpi, (360 - rotation) % 360);
            ASSERT_FALSE(ours.empty());
            EXPECT_EQ(ours.size(), ref.size());
            EXPECT_LE(worst_difference(ours, ref), 2);
            // Opaque pixels (the filled bottom left corner) carry the pad 190.
            if (rotation == 0) {
                EXPECT_EQ((unsigned char)ours.back()[0], 190);
            }
        }
    }
    // A crop of 9 points at the left and the top at 144 dpi: mutool's page from (18, 18). The
    // page holds only shapes on whole pixels, whose edges do not depend on where the band starts.
    qf_test::write_file(work("rects.ps"), "%!PS\n0.2 0.4 0.9 setrgbcolor 3 4 20 11 rectfill "
                                          "0.9 0.5 0.1 setrgbcolor 12.5 10 14 15.5 rectfill showpage\n");
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=36 "
                 "-dDEVICEHEIGHTPOINTS=27 -dFIXEDMEDIA -sOutputFile=rects.pdf rects.ps"),
              0);
    render_options crop = pdf_options(144, 0, 375, 250);
    crop.crop_left = 125;
    crop.crop_top = 125;
    std::vector<std::string> ours = render(work("rects.pdf"), crop);
    ASSERT_EQ(ours.size(), 36u);
    EXPECT_LE(worst_difference(ours, mutool(work("rects.pdf"), 144, 0), 18, 18), 2);
}

// A page of another size than the sheet is scaled by one factor into the visible part and
// centred: the 36 x 27 point page on a 0.92 x 0.92 inch sheet with 0.1 inch margins, at 100
// dpi, fills the 72 pixels of the printable width and 54 lines in the middle of its 72, as
// mutool draws it at 144 dpi; the rest is white. The same at every rotation.
TEST_F(pdf_test, PagesFollowOneAnotherAfterEachClose)
{
    // The preview's way through a document: open the next page, read it, close it.
    std::string pdf = make_pdf("four", 4);
    render_class r;
    r.set_filename(pdf.c_str());
    r.options = pdf_options(144, 0);
    r.options.last_page = -1;
    ASSERT_EQ(r.open_doc(), 0);
    for (int p = 0; p < 4; p++) {
        SCOPED_TRACE(p);
        ASSERT_EQ(r.open_page(), 0);
        ASSERT_NE(r.get_info(), nullptr);
        EXPECT_EQ(r.get_current_page(), p);
        std::vector<std::string> lines;
        for (int y = 0; y < r.get_info()->height; y++) {
            unsigned char *l = r.get_scanline();
            ASSERT_NE(l, nullptr) << "line " << y;
            lines.emplace_back((const char *)l, (size_t)r.get_info()->width * 4);
        }
        EXPECT_LE(worst_difference(lines, mutool(pdf, 144, 0, p + 1)), 2);
        // Each page differs from the one before: no page is drawn twice.
        if (p > 0) {
            EXPECT_GT(worst_difference(lines, mutool(pdf, 144, 0, p)), 2);
        }
        r.close_pixmap();
        EXPECT_EQ(r.get_info(), nullptr);
    }
    // After the last page the document ends without a failure.
    env_->clear_log();
    EXPECT_EQ(r.open_page(), -10);
    EXPECT_EQ(env_->log().find("ERROR"), std::string::npos) << env_->log();
    EXPECT_EQ(r.get_failure(), 0);
    EXPECT_EQ(r.close(), 0);
}

TEST_F(pdf_test, PageOfAnotherSizeIsFittedAndCentred)
{
    std::string pdf = make_pdf("doc", 1);
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation);
        render_options o = pdf_options(100, rotation, 720, 720);
        o.crop_left = o.crop_right = o.crop_top = o.crop_bottom = 100;
        std::vector<std::string> ours = render(pdf, o);
        std::vector<std::string> ref = mutool(pdf, 144, (360 - rotation) % 360);
        ASSERT_EQ(ours.size(), 72u);
        ASSERT_FALSE(ref.empty());
        const bool turned = rotation == 90 || rotation == 270;
        const int dx = turned ? 9 : 0, dy = turned ? 0 : 9;
        EXPECT_LE(worst_difference(ref, ours, dx, dy), 2);
        // Around the page: white.
        for (int y = 0; y < 72; y++)
            for (int x = 0; x < 72; x++) {
                bool inside = x >= dx && x < 72 - dx && y >= dy && y < 72 - dy;
                if (!inside) {
                    ASSERT_EQ(ours[y].substr(4 * x + 1, 3), "\xff\xff\xff") << x << "," << y;
                }
            }
    }
    // A page within a millimetre of the sheet's size covers the sheet (no white edge); one
    // 1.5 mm narrower is fitted, white at the sides.
    qf_test::write_file(work("full.ps"), "%!PS\n0.2 0.4 0.9 setrgbcolor 0 0 36 27 rectfill showpage\n");
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=36 "
                 "-dDEVICEHEIGHTPOINTS=27 -dFIXEDMEDIA -sOutputFile=full.pdf full.ps"),
              0);
    struct sheet {
        int64_t w, h;
        int white_columns;
    } sheets[] = {{520, 390, 0}, {560, 390, 4}};
    for (const sheet &sh_ : sheets) {
        SCOPED_TRACE(testing::Message() << sh_.w << " x " << sh_.h);
        std::vector<std::string> lines = render(work("full.pdf"), pdf_options(100, 0, sh_.w, sh_.h));
        ASSERT_EQ(lines.size(), (size_t)(sh_.h / 10));
        int white = 0;
        for (size_t x = 0; x < lines[20].size() / 4; x++)
            white += lines[20].substr(4 * x + 1, 3) == "\xff\xff\xff";
        EXPECT_EQ(white, sh_.white_columns);
    }
}

// Images over several bands: a 64 x 48 gradient magnified over the whole 3 x 1.5 inch page and a
// 420 x 420 pattern drawn at 200 x 200 pixels (MuPDF decodes it halved) across the first band
// edge. At 1200 dpi the page's 1800 lines make two bands (1165 lines and 635); every band
// equals mutool's page in one piece. (The gradient's neighbours differ by 2 at most: MuPDF steps its source
// position from the band's first line, so a row of source pixels may start a line off.)
TEST_F(pdf_test, ImagesAcrossBandsMatchMutool)
{
    qf_test::write_file(
        work("images.ps"),
        "%!PS\n/img { /h exch def /w exch def /f exch def /row w 3 mul string def /y 0 def\n"
        "  w h 8 [w 0 0 h neg 0 h]\n"
        "  { 0 1 w 1 sub { /x exch def 0 1 2 { /k exch def row x 3 mul k add f put } for } for\n"
        "    /y y 1 add def row } false 3 colorimage } def\n"
        "gsave 216 108 scale\n"
        "  { k 1 eq { x 2 mul y add } { x y add k 2 eq { 50 add } { y add } ifelse } ifelse }\n"
        "  64 48 img grestore\n"
        "gsave 100 30 translate 12 12 scale { x y xor k 3 add mul 37 mul 255 and } 420 420 img "
        "grestore showpage\n");
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=216 "
                 "-dDEVICEHEIGHTPOINTS=108 -dFIXEDMEDIA -sOutputFile=images.pdf images.ps"),
              0);
    std::vector<std::string> ours = render(work("images.pdf"), pdf_options(1200, 0, 3000, 1500));
    ASSERT_EQ(ours.size(), 1800u);
    EXPECT_LE(worst_difference(ours, mutool(work("images.pdf"), 1200, 0)), 2);
}

// 16-bit RGB lines are the 8-bit ones widened, shape edges (partly covered pixels) included:
// colours 257 times, the pad 257 (a / 2) + 16191 where the 8-bit pad is a / 2 + 63.
TEST_F(pdf_test, SixteenBitLinesWidenTheEightBitOnes)
{
    std::string pdf = make_pdf("doc", 1);
    render_options o = pdf_options(144, 0);
    std::vector<std::string> eight = render(pdf, o);
    o.output_format = 4;
    std::vector<std::string> sixteen = render(pdf, o, 8);
    ASSERT_EQ(eight.size(), 54u);
    ASSERT_EQ(sixteen.size(), eight.size());
    int edges = 0, wrong = 0;
    for (size_t y = 0; y < eight.size(); y++)
        for (size_t i = 0; i < eight[y].size(); i += 4) {
            unsigned pad = (unsigned char)eight[y][i];
            edges += pad != 63 && pad != 190;
            for (int k = 0; k < 4; k++) {
                uint16_t w;
                std::memcpy(&w, sixteen[y].data() + 2 * (i + k), 2);
                unsigned c = (unsigned char)eight[y][i + k];
                wrong += w != (k == 0 ? 257 * (c - 63) + 16191 : 257 * c);
            }
        }
    EXPECT_GT(edges, 10);
    EXPECT_EQ(wrong, 0);
}

TEST_F(pdf_test, ManagedBandsMatchTificc)
{
    std::string pdf = make_pdf("doc", 1);
    render_options o = pdf_options(144, 0);
    o.color_management = 1;
    o.rgb_output_profile = "eciRGB_v2.icc";
    std::vector<std::string> ours = render(pdf, o);
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(sh("mutool draw -q -c rgb -F pnm -o m.pnm -r 144 doc.pdf 1 2>/dev/null && pnmtotiff -truecolor m.pnm > m.tif "
                 "2>/dev/null && tificc -t1 -b -ishare/profiles/srgb.icc -oshare/profiles/eciRGB_v2.icc "
                 "m.tif t.tif 2>/dev/null && tifftopnm t.tif > t.ppm 2>/dev/null"),
              0);
    std::vector<raster_page> ref;
    read_file_pages(work("t.ppm"), ref);
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].lines.size(), ours.size());
    // Opaque pixels (pad 190) are converted as tificc converts them; the edges of shapes are
    // converted before they are laid on white, tificc's after.
    int opaque = 0, worst = 0;
    for (size_t y = 0; y < ours.size(); y++)
        for (size_t i = 0; i < ours[y].size(); i += 4) {
            if ((unsigned char)ours[y][i] != 190)
                continue;
            opaque++;
            for (int k = 1; k < 4; k++)
                worst = std::max(worst, std::abs((unsigned char)ours[y][i + k] -
                                                 (unsigned char)ref[0].lines[y][i + k]));
        }
    EXPECT_GT(opaque, 100);
    EXPECT_LE(worst, 1);
    // The conversion is not the identity: management changed the colours.
    EXPECT_GT(worst_difference(ours, mutool(pdf, 144, 0)), 2);
}

TEST_F(pdf_test, PageAndBandEdgeCases)
{
    std::string pdf = make_pdf("two", 2);
    renderpdf_class r;
    r.set_filename(pdf.c_str());
    ASSERT_EQ(r.set_output_mode(renderobject_class::mode_grey, 0, 0), 0);
    EXPECT_EQ(r.set_output_mode(7, 0, 0), -999);
    ASSERT_EQ(r.open_image(), 0);
    EXPECT_EQ(r.get_page_count(), 2);
    r.set_original_size(500, 375);
    r.set_dest_size(5000, 3750, 0);
    ASSERT_EQ(r.set_dest_rect(0, 0, 5000, 3750), 0);
    // Bands of 512 K pixels: 104 lines of 5000 pixels.
    EXPECT_EQ(r.get_band_height(), 104);
    env_->clear_log();
    EXPECT_EQ(r.go_to_page(2), -999);
    EXPECT_NE(env_->log().find("renderpdf::go_to_page: page number 2 out of range 1..2"), std::string::npos);
    EXPECT_EQ(r.go_to_page(1), 0);
    EXPECT_EQ(r.get_info()->width, 500);
    EXPECT_EQ(r.get_info()->height, 375);
    r.close();

    // A portrait page placed as a landscape layout is turned before rendering.
    std::string tall = make_pdf("tall", 1, 27, 36);
    renderpdf_class t;
    t.set_filename(tall.c_str());
    t.set_output_mode(renderobject_class::mode_rgb, 0, 0);
    ASSERT_EQ(t.open_image(), 0);
    t.set_original_size(500, 375);
    t.set_dest_size(36, 27, 0);
    ASSERT_EQ(t.set_dest_rect(0, 0, 36, 27), 0);
    ASSERT_EQ(t.go_to_page(0), 0);
    EXPECT_EQ(t.get_info()->width, 500);
    EXPECT_EQ(t.get_info()->height, 375);
    t.close();

    // A page whose sides leave the page header's lengths is refused, whether it is turned or not.
    for (const char *box : {"0 0 200000000 27", "0 0 36 200000000", "0 0 200000000 200000000"}) {
        SCOPED_TRACE(box);
        qf_test::write_file(work("huge.pdf"),
                            qf_test::write_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + box + "] >>"}));
        renderpdf_class u;
        u.set_filename(work("huge.pdf").c_str());
        u.set_output_mode(renderobject_class::mode_rgb, 0, 0);
        ASSERT_EQ(u.open_image(), 0);
        u.set_original_size(500, 375);
        u.set_dest_size(36, 27, 0);
        ASSERT_EQ(u.set_dest_rect(0, 0, 36, 27), 0);
        env_->clear_log();
        EXPECT_EQ(u.go_to_page(0), -999);
        EXPECT_NE(env_->log().find("pt is larger than 720000 pt"), std::string::npos) << env_->log().substr(0, 2000);
        u.close();
    }

    // Nothing painted: every pixel is transparent and comes out white with the pad 63.
    qf_test::write_file(work("empty.ps"), "%!PS\nshowpage\n");
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=36 "
                 "-dDEVICEHEIGHTPOINTS=27 -dFIXEDMEDIA -sOutputFile=empty.pdf empty.ps"),
              0);
    std::vector<std::string> blank = render(work("empty.pdf"), pdf_options(72, 0));
    ASSERT_EQ(blank.size(), 27u);
    EXPECT_EQ(blank[13].substr(0, 8), std::string("\x3F\xFF\xFF\xFF\x3F\xFF\xFF\xFF", 8));
}

namespace {

// A small PDF of one page made by hand: optional output intent, colour spaces in the page's
// resources (each an ICC-based space with profile bytes, or a device space by name).
std::string hand_pdf(const std::string *intent, const std::vector<std::string> &spaces)
{
    std::vector<std::string> objects;
    std::string cat = "<< /Type /Catalog /Pages 2 0 R";
    std::vector<std::string> streams;
    if (intent)
        streams.push_back(*intent);
    for (const std::string &s : spaces)
        if (s[0] != '/')
            streams.push_back(s);
    int first_stream = 5;
    if (intent)
        cat += " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 5 0 R >>]";
    cat += " >>";
    objects.push_back(cat);
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string cs = "<<";
    int next = first_stream + (intent ? 1 : 0);
    for (size_t i = 0; i < spaces.size(); i++) {
        if (spaces[i][0] == '/')
            cs += " /CS" + std::to_string(i) + " " + spaces[i];
        else
            cs += " /CS" + std::to_string(i) + " [/ICCBased " + std::to_string(next++) + " 0 R]";
    }
    cs += " >>";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 36 27] /Contents 4 0 R /Resources << /ColorSpace " +
                      cs + " >> >>");
    std::string content = "0 0 1 rg 0 0 10 10 re f";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (const std::string &s : streams)
        objects.push_back("<< /N 3 /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream");
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// The same page through the layer with colour management to the sRGB profile, which is also
// the page's: no transform is made, so the bands stay MuPDF's premultiplied pixels; to another
// profile they are made straight and converted.
TEST_F(pdf_test, NoTransformBetweenTheSameProfiles)
{
    std::string pdf = make_pdf("doc", 1);
    for (const char *profile : {"srgb.icc", "eciRGB_v2.icc"}) {
        SCOPED_TRACE(profile);
        std::string path = work(std::string("share/profiles/") + profile);
        pdf_instance *in = pdfNewPDF();
        ASSERT_NE(in, nullptr);
        pdf_color_profiles profiles = {nullptr, path.c_str()};
        ASSERT_EQ(pdfInitColorManagement(in, &profiles, 0, 3), 0);
        ASSERT_EQ(pdfOpenImportFileA(in, pdf.c_str(), 0, nullptr), 0);
        ASSERT_EQ(pdfEditPage(in, 1), 1);
        std::vector<unsigned char> band(36 * 4 * 27);
        pdf_rasterizer *ras = rasCreateRasterizer(in, band.data(), 36, 27, 36 * 4, pdf_pixels_argb);
        rasAcceptPremultiplied(ras, 1);
        pdf_raster_image image = {};
        image.matrix[0] = image.matrix[3] = 1;
        EXPECT_EQ(pdfRenderPage(in, pdfGetPageObject(in, 1), ras, &image), 1);
        EXPECT_EQ(rasIsPremultiplied(ras), std::string(profile) == "srgb.icc");
        rasDeleteRasterizer(ras);
        pdfDeletePDF(in);
    }
    // Managed to sRGB, the lines are those of the page without colour management.
    render_options o = pdf_options(144, 0);
    std::vector<std::string> plain = render(pdf, o);
    o.color_management = 1;
    o.rgb_output_profile = "srgb.icc";
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(render(pdf, o), plain);
}

namespace {

// The lines of every page of a PDF drawn by a render object directly, at dpi and rotation in
// a colour mode, with the band threads the environment allows; the threads that drew them,
// and those drawing each page before its first line was taken.
struct drawn_pages {
    std::vector<std::string> lines;
    int threads = 0, bands = 0;
    std::vector<int> drawing_before_lines;
};

// With ahead, each page is begun with draw_ahead before its lines are taken.
drawn_pages draw_pages(const std::string &pdf, int mode, int manage, int rotation, int dpi,
                       int64_t width, int64_t height, int pages, bool ahead = false)
{
    drawn_pages d;
    renderpdf_class r;
    r.set_filename(pdf.c_str());
    r.set_output_profiles("srgb.icc", "eciCMYK_v2.icc");
    r.set_input_profiles("srgb.icc", "eciCMYK_v2.icc");
    if (r.set_output_mode(mode, 0, manage) != 0 || r.open_image() != 0)
        return d;
    int w = (int)(width * dpi / 1000), h = (int)(height * dpi / 1000);
    r.set_original_size(width, height);
    r.set_dest_size(w, h, rotation);
    if (r.set_dest_rect(0, 0, w, h) != 0)
        return d;
    const bool turned = rotation == 90 || rotation == 270;
    const int n = turned ? h : w, count = turned ? w : h;
    const int bytes = mode == renderobject_class::mode_bw ? (n + 7) / 8
                      : mode == renderobject_class::mode_grey ? n : 4 * n;
    d.bands = (count + r.get_band_height() - 1) / r.get_band_height();
    for (int page = 0; page < pages; page++) {
        if (r.go_to_page(page) != 0 || (ahead && r.draw_ahead() != 0))
            return d;
        d.drawing_before_lines.push_back(r.get_band_threads());
        for (int y = 0; y < count; y++) {
            unsigned char *l = r.get_scanline();
            if (!l)
                return d;
            d.lines.emplace_back((const char *)l, (size_t)bytes);
        }
        d.threads = std::max(d.threads, r.get_band_threads());
    }
    r.close();
    return d;
}

// The thread count of the print path for the life of an object.
struct thread_setting {
    explicit thread_setting(int n) { setenv("QUILLFORGE_THREADS", std::to_string(n).c_str(), 1); }
    ~thread_setting() { unsetenv("QUILLFORGE_THREADS"); }
};

} // namespace

// Pages drawn by 2 and 8 band threads are the pages one thread draws, byte for byte, in every
// colour mode and rotation, with and without colour management: the demo photo (smooth
// shadings), CUPS's test page (text, vector art) and a document of two pages.
TEST_F(pdf_test, BandThreadsDrawThePagesOfOneThread)
{
    struct document {
        std::string path;
        int64_t width, height;
        int pages;
    };
    std::vector<document> docs = {
        {std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf", 8268, 11693, 1},
        {make_pdf("two", 2), 500, 375, 2},
    };
    if (access("/usr/share/cups/data/default-testpage.pdf", R_OK) == 0)
        docs.push_back({"/usr/share/cups/data/default-testpage.pdf", 8500, 11000, 1});
    struct draw_case {
        int mode, manage, rotation, dpi;
    } cases[] = {
        {renderobject_class::mode_rgb, 1, 0, 40},  {renderobject_class::mode_rgb, 0, 90, 40},
        {renderobject_class::mode_cmyk, 1, 0, 30}, {renderobject_class::mode_grey, 0, 270, 30},
        {renderobject_class::mode_bw, 0, 180, 40},
    };
    // Bands of 1024 pixels: every page is drawn in ten bands or more.
    renderpdf_class::set_band_bytes(1024);
    for (const document &doc : docs) {
        for (const draw_case &c : cases) {
            SCOPED_TRACE(testing::Message() << doc.path << " mode " << c.mode << " manage "
                                            << c.manage << " rotation " << c.rotation);
            const int dpi = doc.width < 1000 ? 8 * c.dpi : c.dpi;
            drawn_pages one;
            {
                thread_setting single(1);
                one = draw_pages(doc.path, c.mode, c.manage, c.rotation, dpi, doc.width,
                                 doc.height, doc.pages);
            }
            ASSERT_FALSE(one.lines.empty());
            EXPECT_EQ(one.threads, 0);
            EXPECT_GE(one.bands, 10);
            for (int threads : {2, 8}) {
                thread_setting many(threads);
                drawn_pages more = draw_pages(doc.path, c.mode, c.manage, c.rotation, dpi,
                                              doc.width, doc.height, doc.pages);
                EXPECT_EQ(more.threads, std::min(threads, one.bands));
                EXPECT_TRUE(more.lines == one.lines) << threads << " threads";
            }
        }
    }
    renderpdf_class::set_band_bytes(0);
}

// A page begun with draw_ahead has its band threads drawing before its first line is taken
// (none on one thread, where the lines are drawn as they are taken), and its lines are those
// of the page drawn as the lines are taken, page after page.
TEST_F(pdf_test, PagesDrawnAheadAreThePagesDrawnAsTaken)
{
    const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
    const std::string two = make_pdf("two", 2);
    struct document {
        std::string path;
        int64_t width, height;
        int pages, dpi;
    } docs[] = {{photo, 8268, 11693, 1, 40}, {two, 500, 375, 2, 320}};
    renderpdf_class::set_band_bytes(1024);
    for (const document &doc : docs) {
        drawn_pages taken;
        {
            thread_setting single(1);
            taken = draw_pages(doc.path, renderobject_class::mode_rgb, 0, 0, doc.dpi, doc.width,
                               doc.height, doc.pages);
        }
        ASSERT_FALSE(taken.lines.empty());
        for (int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << doc.path << ", " << threads << " threads");
            thread_setting setting(threads);
            drawn_pages ahead = draw_pages(doc.path, renderobject_class::mode_rgb, 0, 0, doc.dpi,
                                           doc.width, doc.height, doc.pages, true);
            EXPECT_TRUE(ahead.lines == taken.lines);
            ASSERT_EQ(ahead.drawing_before_lines.size(), (size_t)doc.pages);
            for (int drawing : ahead.drawing_before_lines)
                EXPECT_EQ(drawing, threads == 1 ? 0 : std::min(threads, ahead.bands));
        }
    }
    renderpdf_class::set_band_bytes(0);
}

// A renderer asked to draw ahead a page its document does not have fails, and the move to that
// page its first line makes then gives the same result without trying again; a page the
// document has is drawn ahead and its lines come.
TEST_F(pdf_test, DrawingAheadAPageThatIsNotThereFailsAsTheLinesDo)
{
    thread_setting setting(8);
    const std::string two = make_pdf("two", 2);
    for (int page : {5, 1}) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        render_class r;
        r.set_filename(two.c_str());
        r.options = pdf_options(320, 0);
        ASSERT_EQ(r.open_doc(), 0);
        const int ahead = r.draw_ahead(page);
        EXPECT_EQ(r.go_to_page(page), ahead);
        if (page == 5) {
            EXPECT_NE(ahead, 0);
        } else {
            EXPECT_EQ(ahead, 0);
            EXPECT_EQ(r.get_current_page(), 1);
            EXPECT_NE(r.get_scanline(), nullptr);
        }
        r.close();
    }
}

// An A4 page at 1440 x 720 dpi has bands of the same height at every thread count, and as
// many threads draw them as the print path has.
TEST_F(pdf_test, AnA4PageIsDrawnByEveryThread)
{
    const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
    const int64_t width = 8268, height = 11693;
    const int w = (int)(width * 1440 / 1000), h = (int)(height * 720 / 1000);
    int band_height = 0;
    for (int threads : {1, 2, 3, 8, 15}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        thread_setting setting(threads);
        renderpdf_class r;
        r.set_filename(photo.c_str());
        ASSERT_EQ(r.set_output_mode(renderobject_class::mode_rgb, 0, 0), 0);
        ASSERT_EQ(r.open_image(), 0);
        r.set_original_size(width, height);
        r.set_dest_size(w, h, 0);
        ASSERT_EQ(r.set_dest_rect(0, 0, w, h), 0);
        if (!band_height)
            band_height = r.get_band_height();
        EXPECT_EQ(r.get_band_height(), band_height);
        ASSERT_EQ(r.go_to_page(0), 0);
        ASSERT_NE(r.get_scanline(), nullptr);
        EXPECT_EQ(r.get_band_threads(), threads == 1 ? 0 : threads);
        r.close();
    }
}

// Documents drawn at the same time (several on one page) share the band threads: the first
// has the print path's threads, the second the two a document has whatever the others hold,
// with the same lines.
TEST_F(pdf_test, DocumentsDrawnAtOnceShareTheBandThreads)
{
    const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
    thread_setting setting(8);
    // 8268 x 11693 thousandths of an inch at 60 dpi: 496 x 701 pixels, 8 bands of 100 lines
    renderpdf_class::set_band_bytes(50000);
    renderpdf_class docs[2];
    std::vector<std::string> lines[2];
    for (int k = 0; k < 2; k++) {
        renderpdf_class &r = docs[k];
        r.set_filename(photo.c_str());
        ASSERT_EQ(r.set_output_mode(renderobject_class::mode_rgb, 0, 0), 0);
        ASSERT_EQ(r.open_image(), 0);
        r.set_original_size(8268, 11693);
        r.set_dest_size(496, 701, 0);
        ASSERT_EQ(r.set_dest_rect(0, 0, 496, 701), 0);
        ASSERT_EQ(r.go_to_page(0), 0);
    }
    for (int y = 0; y < 701; y++)
        for (int k = 0; k < 2; k++) {
            unsigned char *l = docs[k].get_scanline();
            ASSERT_NE(l, nullptr);
            lines[k].emplace_back((const char *)l, (size_t)4 * 496);
        }
    EXPECT_EQ(docs[0].get_band_threads(), 8);
    EXPECT_EQ(docs[1].get_band_threads(), 2);
    EXPECT_TRUE(lines[0] == lines[1]);
    docs[0].close();
    docs[1].close();
    renderpdf_class::set_band_bytes(0);
}

TEST_F(pdf_test, ProfileQuery)
{
    std::string srgb = qf_test::read_file(work("share/profiles/srgb.icc"));
    std::string wide = qf_test::read_file(work("share/profiles/eciRGB_v2.icc"));
    std::string cmyk = qf_test::read_file(work("share/profiles/eciCMYK_v2.icc"));
    char srgb_name[200] = "", cmyk_name[200] = "";
    cmsHPROFILE p = cmsOpenProfileFromMem(srgb.data(), (cmsUInt32Number)srgb.size());
    cmsGetProfileInfoASCII(p, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, srgb_name, sizeof srgb_name);
    cmsCloseProfile(p);
    p = cmsOpenProfileFromMem(cmyk.data(), (cmsUInt32Number)cmyk.size());
    cmsGetProfileInfoASCII(p, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, cmyk_name, sizeof cmyk_name);
    cmsCloseProfile(p);
    struct query_case {
        const char *what;
        std::string pdf;
        int result, kind;
        std::string name, copy;
        int grey, rgb, cmyk_count;
    };
    const query_case cases[] = {
        {"output intent", hand_pdf(&cmyk, {"/DeviceRGB"}), 0, 3, cmyk_name, cmyk, 1, 1, 2},
        {"one ICC space", hand_pdf(nullptr, {srgb, "/DeviceCMYK"}), 0, 2, srgb_name, srgb, 1, 2, 2},
        {"two ICC spaces", hand_pdf(nullptr, {srgb, wide}), 1, 0, "", "", 1, 3, 1},
        {"device spaces only", hand_pdf(nullptr, {"/DeviceRGB", "/DeviceGray"}), 1, 0, "", "", 2, 2, 1},
    };
    for (const query_case &c : cases) {
        SCOPED_TRACE(c.what);
        qf_test::write_file(work("q.pdf"), c.pdf);
        qf_test::write_file(work("copy.icc"), "");
        renderpdf_class r;
        char text[200] = "";
        int kind = 0;
        EXPECT_EQ(r.get_profile_info(work("q.pdf").c_str(), text, sizeof text, &kind, work("copy.icc").c_str()),
                  c.result);
        EXPECT_EQ(r.get_info()->grey_count, c.grey);
        EXPECT_EQ(r.get_info()->rgb_count, c.rgb);
        EXPECT_EQ(r.get_info()->cmyk_count, c.cmyk_count);
        if (c.result == 0) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_STREQ(text, c.name.c_str());
            EXPECT_EQ(qf_test::read_file(work("copy.icc")), c.copy);
        }
    }
    renderpdf_class r;
    char text[200];
    int kind = 0;
    EXPECT_EQ(r.get_profile_info(work("none.pdf").c_str(), text, sizeof text, &kind, nullptr), -5);
    qf_test::write_file(work("q.pdf"), hand_pdf(&cmyk, {}));
    EXPECT_EQ(r.get_profile_info(work("q.pdf").c_str(), text, 3, &kind, nullptr), -4);
    // The copy never goes through a link.
    qf_test::write_file(work("victim"), "keep");
    ASSERT_EQ(symlink(work("victim").c_str(), work("link.icc").c_str()), 0);
    EXPECT_EQ(r.get_profile_info(work("q.pdf").c_str(), text, sizeof text, &kind, work("link.icc").c_str()), -9);
    EXPECT_EQ(qf_test::read_file(work("victim")), "keep");
}
