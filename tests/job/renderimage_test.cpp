// Tests of the image render object: the reduction factors and kernel weights, unscaled output
// in every rotation against pamflip, crops at every edge, strong reductions, and the output
// modes (black and white, grey, RGB, CMYK byte order).
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "job/raster_fixture.h"
#include "common/test_env.h"
#include "job/image_band_reader.h"
#include "job/render_class.h"
#include "job/renderimage_class.h"
#include "support/result_codes.h"

using qf_test::raster_test;

namespace {

const int img_w = 23, img_h = 14;

unsigned char sample(int x, int y, int c)
{
    return (unsigned char)((x * 11 + y * 17 + c * 80) % 256);
}

// Pixels in runs of four, each run differing from the one before in its green alone.
unsigned char runs_sample(int x, int y, int c)
{
    return (unsigned char)(c == 1 ? (x / 4 * 37) % 256 : (y * 17 + c * 80) % 256);
}

// Writes an 8-bit (or 16-bit) RGB (or CMYK) TIFF of img_w x img_h, or a flat one of the given
// colour, or one of the samples value gives; with an Orientation tag and a resolution (dpi)
// when they are not 0.
void write_image(const std::string &path, int w, int h, int samples, int flat = -1,
                 int orientation = 0, float xres = 0, float yres = 0, int bits = 8,
                 unsigned char (*value)(int, int, int) = sample)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (orientation)
        TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    if (xres > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, xres);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
    const int bytes = bits / 8;
    std::vector<unsigned char> row((size_t)w * samples * bytes);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            for (int c = 0; c < samples; c++) {
                unsigned char v = flat >= 0 ? (unsigned char)(flat + 40 * c) : value(x, y, c);
                // 16-bit samples: a low byte of their own, so that 16-bit input is not 8-bit
                // input widened
                for (int b = 0; b < bytes; b++)
                    row[((size_t)x * samples + c) * bytes + b] = b + 1 == bytes ? v : (unsigned char)(v ^ 0x5A);
            }
        TIFFWriteScanline(t, row.data(), (uint32_t)y, 0);
    }
    TIFFClose(t);
}

// Renders the image: every output line, or nothing when a step fails.
std::vector<std::string> render(const std::string &path, int mode, int dw, int dh, int rotation,
                                int x, int y, int c, int d, int *result = nullptr)
{
    renderimage_class r;
    r.set_filename(path.c_str());
    r.set_output_mode(mode, 0, 0);
    int rc = r.open_image();
    if (rc == 0)
        rc = r.set_dest_size(dw, dh, rotation);
    if (rc == 0)
        rc = r.set_dest_rect(x, y, c, d);
    std::vector<std::string> lines;
    if (rc == 0) {
        int bytes = mode == 0 ? (r.get_line_length() + 7) / 8 : mode == 1 ? r.get_line_length()
                                                                          : 4 * r.get_line_length();
        for (int i = 0; i < r.get_line_count(); i++) {
            unsigned char *l = r.get_scanline();
            if (!l) {
                rc = -10;
                break;
            }
            lines.emplace_back((const char *)l, (size_t)bytes);
        }
    }
    r.close();
    if (result)
        *result = rc;
    return lines;
}

// Opens the 150 x 400 image at path for RGB lines at twice its size: 0, or the failing
// step's result.
int open_twice_the_size(renderimage_class &r, const std::string &path)
{
    r.set_filename(path.c_str());
    r.set_output_mode(2, 0, 0);
    int rc = r.open_image();
    if (rc == 0)
        rc = r.set_dest_size(300, 800, 0);
    return rc == 0 ? r.set_dest_rect(0, 0, 300, 800) : rc;
}

std::string as_ppm(const std::vector<std::string> &lines)
{
    int w = (int)lines[0].size() / 4;
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(lines.size()) + "\n255\n";
    for (const std::string &l : lines)
        for (int x = 0; x < w; x++)
            s += l.substr((size_t)x * 4 + 1, 3);
    return s;
}

} // namespace

TEST(renderimage, ReductionFactorsAndWeights)
{
    struct factor_case {
        int64_t source, dest;
        int factor;
    };
    const factor_case cases[] = {
        {1000, 100, 6}, {5000, 100, 10}, {5000, 1, 10}, {50, 100, 1}, {180, 100, 1}, {270, 100, 2},
        {100, 100, 1}, {70000, 70000, 1},
    };
    for (const factor_case &c : cases)
        EXPECT_EQ(renderimage_class::reduction_factor(c.source, c.dest), c.factor)
            << c.source << " to " << c.dest;
    // At an integer position only the centre tap weighs; a box factor repeats each tap.
    int32_t w[60];
    renderimage_class::compute_weights(7.0, 1, w);
    EXPECT_EQ(std::vector<int32_t>(w, w + 6), (std::vector<int32_t>{0, 0, 65536, 0, 0, 0}));
    renderimage_class::compute_weights(3.5, 2, w);
    int64_t sum = 0;
    for (int i = 0; i < 12; i++)
        sum += w[i];
    EXPECT_NEAR((double)sum, 65536.0, 8.0);
    EXPECT_EQ(w[4], w[5]);
    EXPECT_EQ(w[4], w[7]);
}

TEST_F(raster_test, UnscaledImageInEveryRotationMatchesPamflip)
{
    // Unscaled output is the image itself, also where pixels repeat the one before them (the
    // last image, of no repeats, is the one turned below).
    std::vector<std::string> straight;
    for (unsigned char (*value)(int, int, int) : {runs_sample, sample}) {
        write_image(work("i.tif"), img_w, img_h, 3, -1, 0, 0, 0, 8, value);
        straight = render(work("i.tif"), 2, img_w, img_h, 0, 0, 0, img_w, img_h);
        ASSERT_EQ(straight.size(), (size_t)img_h);
        for (int y = 0; y < img_h; y++)
            for (int x = 0; x < img_w; x++)
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ((unsigned char)straight[y][4 * x + 1 + c], value(x, y, c)) << x << "," << y;
    }
    qf_test::write_file(work("r0.ppm"), as_ppm(straight));
    const struct {
        int rotation;
        const char *flip;
    } turns[] = {{90, "-r90"}, {180, "-r180"}, {270, "-r270"}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.rotation);
        bool turned = t.rotation != 180;
        std::vector<std::string> lines = render(work("i.tif"), 2, img_w, img_h, t.rotation, 0, 0,
                                                img_w, img_h);
        ASSERT_EQ(lines.size(), (size_t)(turned ? img_w : img_h));
        ASSERT_EQ(sh(std::string("pamflip ") + t.flip + " r0.ppm > ref.ppm"), 0);
        EXPECT_EQ(as_ppm(lines), qf_test::read_file(work("ref.ppm")));
    }
}

// An image is shown as its Orientation tag says: each of the eight, unscaled, whole and with a
// crop, straight and turned by the page, equals netpbm's transform of the stored image.
TEST_F(raster_test, OrientationTagIsHonoured)
{
    write_image(work("i.tif"), img_w, img_h, 3);
    std::vector<std::string> stored = render(work("i.tif"), 2, img_w, img_h, 0, 0, 0, img_w, img_h);
    ASSERT_EQ(stored.size(), (size_t)img_h);
    qf_test::write_file(work("stored.ppm"), as_ppm(stored));
    // How each orientation is shown, as pamflip transforms.
    const char *shown[9] = {"", "-null", "-lr", "-r180", "-tb", "-transpose", "-r270",
                            "-xform=transpose,leftright,topbottom", "-r90"};
    for (int o = 1; o <= 8; o++) {
        write_image(work("o.tif"), img_w, img_h, 3, -1, o);
        ASSERT_EQ(sh(std::string("pamflip ") + shown[o] + " stored.ppm > shown.ppm"), 0);
        const bool across = o >= 5;
        const int w = across ? img_h : img_w, h = across ? img_w : img_h;
        for (int rotation : {0, 90, 270})
            for (bool crop : {false, true}) {
                SCOPED_TRACE(testing::Message() << "orientation " << o << ", rotation " << rotation
                                                << (crop ? ", cropped" : ""));
                int x = crop ? 3 : 0, y = crop ? 2 : 0, c = crop ? w - 7 : w, d = crop ? h - 5 : h;
                int rc = 0;
                std::vector<std::string> lines =
                    render(work("o.tif"), 2, w, h, rotation, x, y, c, d, &rc);
                ASSERT_EQ(rc, 0);
                std::string cmd = "pamcut -left " + std::to_string(x) + " -top " + std::to_string(y) +
                                  " -width " + std::to_string(c) + " -height " + std::to_string(d) +
                                  " shown.ppm | pamflip " + (rotation ? "-r" + std::to_string(rotation) : "-null") +
                                  " > ref.ppm";
                ASSERT_EQ(sh(cmd), 0);
                EXPECT_EQ(as_ppm(lines), qf_test::read_file(work("ref.ppm")));
            }
    }
}

// Through the renderer an image of another size than the sheet is scaled by one factor to fit
// the printable part and centred, white around it: its proportions come from its pixels and
// its resolution, its Orientation turns it first. An image of the sheet's size covers the
// sheet as it is. The sheet: 1 x 1 inch with 0.1 inch margins at 100 dpi, 80 x 80 pixels shown.
TEST_F(raster_test, ImagesAreFittedIntoThePrintableArea)
{
    struct fit_case {
        const char *name;
        int w, h, orientation;
        float xres, yres;
        int rotation;
        int box_x, box_y, box_w, box_h;     // in the delivered lines
    } cases[] = {
        {"wide", 40, 20, 0, 100, 100, 0, 0, 20, 80, 40},
        {"wide, unknown resolution", 40, 20, 0, 0, 0, 0, 0, 20, 80, 40},
        {"wide on a turned page", 40, 20, 0, 100, 100, 90, 20, 0, 40, 80},
        {"icon", 8, 16, 0, 72, 72, 0, 20, 0, 40, 80},
        {"half the resolution across", 40, 20, 0, 100, 50, 0, 0, 0, 80, 80},
        {"wide, shown turned", 40, 20, 6, 100, 100, 0, 20, 0, 40, 80},
        {"the sheet's size", 100, 100, 0, 100, 100, 0, 0, 0, 80, 80},
    };
    for (const fit_case &k : cases) {
        SCOPED_TRACE(k.name);
        write_image(work("p.tif"), k.w, k.h, 3, 60, k.orientation, k.xres, k.yres);
        render_class r;
        r.set_filename(work("p.tif").c_str());
        render_options &o = r.options;
        o.source_format = 3;
        o.output_format = 3;
        o.first_page = o.last_page = 0;
        o.document_type = render_doc_image;
        o.use_renderobject = 1;
        o.color_management = 0;
        o.x_resolution = o.y_resolution = 100;
        o.source_width = o.source_height = 800;
        o.crop_left = o.crop_right = o.crop_top = o.crop_bottom = 100;
        o.rotation = k.rotation;
        o.raster_width = o.raster_height = 80;
        ASSERT_EQ(r.open_doc(), 0);
        ASSERT_EQ(r.open_page(), 0);
        for (int y = 0; y < 80; y++) {
            unsigned char *l = r.get_scanline();
            ASSERT_NE(l, nullptr);
            for (int x = 0; x < 80; x++) {
                bool inside = x >= k.box_x && x < k.box_x + k.box_w && y >= k.box_y &&
                              y < k.box_y + k.box_h;
                int red = l[4 * x + 1];
                if (inside)
                    ASSERT_NEAR(red, 60, 1) << x << "," << y;
                else
                    ASSERT_EQ(red, 255) << x << "," << y;
            }
        }
        r.close();
    }
}

TEST_F(raster_test, CropsAtEveryEdgeAndStrongReductions)
{
    write_image(work("f.tif"), 400, 300, 3, 100);
    struct crop_case {
        int dw, dh, rotation, x, y, c, d;
    };
    // Windows at every edge and corner, unscaled, reduced 5000:1-like and enlarged.
    const crop_case cases[] = {
        {400, 300, 0, 0, 0, 10, 10},   {400, 300, 0, 390, 290, 10, 10}, {400, 300, 90, 290, 0, 10, 10},
        {400, 300, 180, 0, 290, 10, 10}, {400, 300, 270, 390, 0, 10, 10}, {1, 1, 0, 0, 0, 1, 1},
        {2, 1, 90, 1, 0, 1, 1},        {4000, 3000, 0, 3990, 2990, 10, 10}, {3, 2, 270, 0, 0, 3, 2},
    };
    for (const crop_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " rot " << c.rotation << " at "
                                        << c.x << "," << c.y);
        int rc = 0;
        std::vector<std::string> lines = render(work("f.tif"), 2, c.dw, c.dh, c.rotation, c.x, c.y,
                                                c.c, c.d, &rc);
        ASSERT_EQ(rc, 0);
        ASSERT_FALSE(lines.empty());
        // A flat image stays flat whatever the scale and window.
        for (const std::string &l : lines)
            for (size_t i = 0; i < l.size() / 4; i++) {
                EXPECT_NEAR((unsigned char)l[4 * i + 1], 100, 1);
                EXPECT_NEAR((unsigned char)l[4 * i + 2], 140, 1);
                EXPECT_NEAR((unsigned char)l[4 * i + 3], 180, 1);
            }
    }
    // A destination rectangle outside the image is refused by the loader.
    int rc = 0;
    render(work("f.tif"), 2, 400, 300, 0, 395, 0, 10, 10, &rc);
    EXPECT_EQ(rc, 1);
}

TEST_F(raster_test, OutputModes)
{
    // Mid grey (128) is white in black and white output, 127 is black.
    write_image(work("g128.tif"), 9, 2, 3, 128);
    TIFF *t = TIFFOpen(work("bw.tif").c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 9);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    unsigned char row[9] = {128, 127, 0, 255, 128, 127, 127, 128, 0};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFClose(t);
    std::vector<std::string> bw = render(work("bw.tif"), 0, 9, 1, 0, 0, 0, 9, 1);
    ASSERT_EQ(bw.size(), 1u);
    EXPECT_EQ(bw[0], std::string("\x66\x80", 2));
    std::vector<std::string> grey = render(work("bw.tif"), 1, 9, 1, 0, 0, 0, 9, 1);
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_EQ(grey[0], std::string((const char *)row, 9));
    // CMYK images come out as black, cyan, magenta, yellow.
    write_image(work("c.tif"), 3, 2, 4, 10);
    std::vector<std::string> cmyk = render(work("c.tif"), 3, 3, 2, 0, 0, 0, 3, 2);
    ASSERT_EQ(cmyk.size(), 2u);
    EXPECT_EQ(cmyk[0].substr(0, 4), std::string("\x82\x0A\x32\x5A", 4));
}

// An image shown at its own size goes through without the filter, and its lines are those the
// filter gives, byte for byte: every output mode, 8 and 16 bits in and out, RGB and CMYK
// images, every rotation, mirrored and turned Orientation tags, whole and cropped. An image of
// another size is filtered.
TEST_F(raster_test, ImagesAtTheirOwnSizeAreNotResampled)
{
    struct own_size_case {
        int samples, bits, mode, sixteen, rotation, orientation;
        bool crop;
    };
    const own_size_case cases[] = {
        {3, 8, 2, 0, 0, 0, false},  {3, 8, 2, 0, 90, 0, true},  {3, 8, 2, 1, 180, 0, false},
        {3, 8, 2, 0, 270, 0, true}, {3, 16, 2, 0, 0, 0, true},  {3, 16, 2, 1, 90, 0, false},
        {4, 8, 3, 0, 0, 0, false},  {4, 16, 3, 1, 270, 0, true}, {3, 8, 3, 0, 180, 0, true},
        {4, 8, 2, 0, 0, 0, false},  {3, 8, 1, 0, 0, 0, true},   {3, 16, 1, 1, 90, 0, false},
        {3, 8, 0, 0, 270, 0, false}, {3, 8, 0, 0, 0, 0, true},  {3, 8, 2, 0, 0, 2, true},
        {3, 8, 2, 0, 90, 5, false}, {3, 8, 2, 0, 270, 6, true}, {4, 8, 3, 0, 180, 7, false},
    };
    auto lines_of = [&](const own_size_case &c, int w, int h, int dw, int dh, int *resampled) {
        renderimage_class r;
        r.set_filename(work("own.tif").c_str());
        r.set_output_mode(c.mode, c.sixteen, 0);
        std::vector<std::string> lines;
        // a crop of 3 pixels on the left, 4 on the right, 2 at the top and 3 at the bottom
        const int x = c.crop ? 3 : 0, y = c.crop ? 2 : 0, cut_w = c.crop ? 7 : 0,
                  cut_h = c.crop ? 5 : 0;
        if (r.open_image() != 0 || r.set_dest_size(dw, dh, c.rotation) != 0 ||
            r.set_dest_rect(x * dw / w, y * dh / h, dw - cut_w * dw / w, dh - cut_h * dh / h) != 0)
            return lines;
        *resampled = r.is_resampled();
        const int n = r.get_line_length(), wide = c.sixteen ? 2 : 1;
        const int bytes = c.mode == 0 ? (n + 7) / 8 : c.mode == 1 ? n * wide : 4 * n * wide;
        for (int i = 0; i < r.get_line_count(); i++) {
            unsigned char *l = r.get_scanline();
            if (!l)
                return std::vector<std::string>();
            lines.emplace_back((const char *)l, (size_t)bytes);
        }
        r.close();
        return lines;
    };
    for (const own_size_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples of " << c.bits << " bits, mode "
                                        << c.mode << (c.sixteen ? " 16-bit" : "") << ", rotation "
                                        << c.rotation << ", orientation " << c.orientation
                                        << (c.crop ? ", cropped" : ""));
        write_image(work("own.tif"), img_w, img_h, c.samples, -1, c.orientation, 0, 0, c.bits);
        const bool across = c.orientation >= 5;
        const int w = across ? img_h : img_w, h = across ? img_w : img_h;
        int resampled = -1;
        std::vector<std::string> direct = lines_of(c, w, h, w, h, &resampled);
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(resampled, 0);
        renderimage_class::set_resample_always(1);
        std::vector<std::string> filtered = lines_of(c, w, h, w, h, &resampled);
        renderimage_class::set_resample_always(0);
        EXPECT_EQ(resampled, 1);
        EXPECT_TRUE(direct == filtered);
        // twice the size: filtered
        EXPECT_FALSE(lines_of(c, w, h, 2 * w, 2 * h, &resampled).empty());
        EXPECT_EQ(resampled, 1);
    }
}

// With threads the lines are made ahead in bands by copies of the object, and they are the
// lines one thread makes, byte for byte: enlarged, reduced (boxes of several source lines),
// at the image's own size, turned, cropped, mirrored and turned by Orientation tags, the second
// image of a file, in black and white, grey and 16-bit RGB, and the lines asked for past the
// rectangle's last.
TEST_F(raster_test, BandThreadsMakeTheLinesOfOneThread)
{
    const int w = 150, h = 400;
    write_image(work("tall.tif"), w, h, 3);
    write_image(work("mirrored.tif"), w, h, 3, -1, 2);
    write_image(work("across.tif"), w, h, 3, -1, 7);
    write_image(work("flat.tif"), w, h, 3, 30);
    ASSERT_EQ(sh("tiffcp tall.tif flat.tif pages.tif"), 0);
    struct band_case {
        const char *file;
        int page, dw, dh, rotation, mode, sixteen;
        bool crop;
    };
    const band_case cases[] = {
        {"tall.tif", 0, w, h, 0, 2, 0, false},
        {"tall.tif", 0, w, h, 90, 2, 0, true},
        {"tall.tif", 0, 2 * w + 3, 3 * h, 0, 2, 1, false},
        {"tall.tif", 0, w / 3, h / 5, 0, 2, 0, false},
        {"tall.tif", 0, w / 2, h / 3, 270, 1, 0, true},
        {"tall.tif", 0, 3 * w, 2 * h, 180, 0, 0, false},
        {"tall.tif", 0, w, 2 * h, 90, 2, 0, false},
        {"mirrored.tif", 0, w, h, 0, 2, 0, true},
        {"mirrored.tif", 0, w / 2, h / 3, 90, 2, 0, false},
        {"across.tif", 0, h, w, 0, 2, 0, false},
        {"across.tif", 0, 2 * h, 2 * w, 180, 2, 0, true},
        {"pages.tif", 1, w, 2 * h, 0, 2, 0, false},
    };
    auto lines_of = [&](const band_case &c, int threads, int *band_threads) {
        qf_test::scoped_env setting("QUILLFORGE_THREADS", std::to_string(threads).c_str());
        renderimage_class r;
        r.set_filename(work(c.file).c_str());
        r.set_output_mode(c.mode, c.sixteen, 0);
        std::vector<std::string> lines;
        const int x = c.crop ? c.dw / 7 : 0, y = c.crop ? c.dh / 9 : 0;
        if (r.open_image() != 0 || r.set_dest_size(c.dw, c.dh, c.rotation) != 0 ||
            r.set_dest_rect(x, y, c.dw - 2 * x, c.dh - 2 * y) != 0 || r.go_to_page(c.page) != 0)
            return lines;
        const int n = r.get_line_length(), wide = c.sixteen ? 2 : 1;
        const int bytes = c.mode == 0 ? (n + 7) / 8 : c.mode == 1 ? n * wide : 4 * n * wide;
        for (int i = 0; i < r.get_line_count() + 3; i++) {
            unsigned char *l = r.get_scanline();
            if (!l)
                return std::vector<std::string>();
            lines.emplace_back((const char *)l, (size_t)bytes);
            if (i == 0)
                *band_threads = r.get_band_threads();
        }
        r.close();
        return lines;
    };
    for (const band_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " image " << c.page << ", " << c.dw << " x "
                                        << c.dh << ", rotation " << c.rotation << ", mode "
                                        << c.mode << (c.crop ? ", cropped" : ""));
        int band_threads = -1;
        const std::vector<std::string> one = lines_of(c, 1, &band_threads);
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(band_threads, 0);
        const int bands = ((int)one.size() - 3 + image_band_reader::band_lines - 1) /
                          image_band_reader::band_lines;
        for (int threads : {2, 3, 8, 15}) {
            EXPECT_TRUE(lines_of(c, threads, &band_threads) == one) << threads << " threads";
            // a single band is made by the object itself
            EXPECT_EQ(band_threads, bands > 1 ? std::min(threads, bands) : 0) << threads << " threads";
        }
    }
}

// The band threads of an image closed before its last line stop with it (nothing left of them:
// the sanitizer's leak check, the allocator's blocks).
TEST_F(raster_test, BandThreadsStopWithTheImage)
{
    write_image(work("tall.tif"), 150, 400, 3);
    qf_test::scoped_env setting("QUILLFORGE_THREADS", "8");
    const int live = g_support->live_blocks();
    {
        renderimage_class r;
        ASSERT_EQ(open_twice_the_size(r, work("tall.tif")), 0);
        for (int i = 0; i < 5; i++)
            ASSERT_NE(r.get_scanline(), nullptr);
        EXPECT_EQ(r.get_band_threads(), 8);
        r.close();
        EXPECT_EQ(r.get_band_threads(), 0);
    }
    EXPECT_EQ(g_support->live_blocks(), live);
}

// Band makers that cannot open the image (gone since the object opened it) leave the lines to
// the object's own thread: the same lines, no band thread and no block left behind.
TEST_F(raster_test, BandMakersThatCannotOpenTheImageLeaveTheLinesToOneThread)
{
    write_image(work("tall.tif"), 150, 400, 3);
    auto lines_of = [&](const char *threads, bool remove, int *band_threads) {
        qf_test::scoped_env setting("QUILLFORGE_THREADS", threads);
        std::vector<std::string> lines;
        renderimage_class r;
        if (open_twice_the_size(r, work("tall.tif")) != 0)
            return lines;
        if (remove)
            std::remove(work("tall.tif").c_str());
        for (int i = 0; i < 800; i++) {
            unsigned char *l = r.get_scanline();
            if (!l)
                return std::vector<std::string>();
            lines.emplace_back((const char *)l, (size_t)4 * 300);
        }
        *band_threads = r.get_band_threads();
        r.close();
        return lines;
    };
    int band_threads = -1;
    const std::vector<std::string> one = lines_of("1", false, &band_threads);
    ASSERT_EQ(one.size(), 800u);
    const int live = g_support->live_blocks();
    EXPECT_TRUE(lines_of("8", true, &band_threads) == one);
    EXPECT_EQ(band_threads, 0);
    EXPECT_EQ(g_support->live_blocks(), live);
}

// Images read at the same time (several on one page) share the band threads: the second gets
// none while the first holds them all and makes its lines itself, the same lines; once the
// first is closed the next one gets them.
TEST_F(raster_test, ImagesReadAtOnceShareTheBandThreads)
{
    write_image(work("tall.tif"), 150, 400, 3);
    qf_test::scoped_env setting("QUILLFORGE_THREADS", "8");
    renderimage_class images[3];
    std::vector<std::string> lines[3];
    for (renderimage_class &r : images)
        ASSERT_EQ(open_twice_the_size(r, work("tall.tif")), 0);
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 800; i++) {
            unsigned char *l = images[k].get_scanline();
            ASSERT_NE(l, nullptr);
            lines[k].emplace_back((const char *)l, (size_t)4 * 300);
        }
    EXPECT_EQ(images[0].get_band_threads(), 8);
    EXPECT_EQ(images[1].get_band_threads(), 0);
    EXPECT_TRUE(lines[0] == lines[1]);
    images[0].close();
    ASSERT_NE(images[2].get_scanline(), nullptr);
    EXPECT_EQ(images[2].get_band_threads(), 8);
    images[1].close();
    images[2].close();
}

// Every image of a multi-page file is a page, placed like the first; past the last the object
// answers QF_NOT_FOUND, which ends a cycle over the job's pages.
TEST_F(raster_test, PagesOfAMultiPageFileInTheirOrder)
{
    write_image(work("a.tif"), img_w, img_h, 3);
    write_image(work("b.tif"), img_w, img_h, 3, 30);
    write_image(work("c.tif"), 2 * img_w, img_h, 3, 90);
    ASSERT_EQ(sh("tiffcp a.tif b.tif c.tif pages.tif"), 0);
    renderimage_class r;
    r.set_filename(work("pages.tif").c_str());
    r.set_output_mode(2, 0, 0);
    ASSERT_EQ(r.open_image(), 0);
    ASSERT_EQ(r.set_dest_size(img_w, img_h, 0), 0);
    ASSERT_EQ(r.set_dest_rect(0, 0, img_w, img_h), 0);
    auto page_lines = [&]() {
        std::vector<std::string> lines;
        for (int i = 0; i < r.get_line_count(); i++) {
            unsigned char *l = r.get_scanline();
            if (!l)
                return std::vector<std::string>();
            lines.emplace_back((const char *)l, (size_t)4 * r.get_line_length());
        }
        return lines;
    };
    // Pages in the order asked for: the second, the first, the third (twice as wide, so
    // scaled into the same place).
    const struct {
        int page, flat;
    } pages[] = {{1, 30}, {0, -1}, {2, 90}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        ASSERT_EQ(r.go_to_page(p.page), 0);
        std::vector<std::string> lines = page_lines();
        ASSERT_EQ(lines.size(), (size_t)img_h);
        for (int y = 0; y < img_h; y++)
            for (int x = 0; x < img_w; x++)
                for (int c = 0; c < 3; c++) {
                    int want = p.flat >= 0 ? p.flat + 40 * c : sample(x, y, c);
                    ASSERT_NEAR((unsigned char)lines[y][4 * x + 1 + c], want, p.flat >= 0 ? 1 : 0)
                        << x << "," << y;
                }
    }
    EXPECT_EQ(r.go_to_page(3), QF_NOT_FOUND);
    r.close();
}
