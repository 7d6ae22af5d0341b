// Tests of the TIFF image loader: windows of strip and tile images in every orientation, the
// same lines from every storage variant tiffcp writes, alpha and grey images, the plain
// conversions without a profile, palettes, few-bit, planar, JPEG and multi-page files,
// colour-managed lines against tificc, and the profile query.
#include <lcms2.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "job/raster_fixture.h"
#include "job/tiffloader_class.h"
#include "support/result_codes.h"

using qf_test::raster_test;

namespace {

// How a fixture image is stored.
struct tiff_layout {
    // The default size divides by neither the strip height nor the tile sizes used below: 97 rows
    // make 19 strips of 5 and a last one of 2, and 150 columns make four 32-pixel tiles and 22
    // columns of a fifth. Partly filled strips and tiles at the edges are therefore part of each
    // default fixture.
    int width = 150, height = 97;
    int samples = 3, bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int extra = -1;  // EXTRASAMPLE_* of the last sample, -1 without one
    int rows_per_strip = 5;
    int tile = 0;    // tile size, 0 for strips
    int planar = PLANARCONFIG_CONTIG;
    int sample_format = SAMPLEFORMAT_UINT;
    std::string icc;  // embedded profile bytes
};

// Sample c of pixel (x, y) at full scale for the bits of the image.
uint32_t fixture_sample(const tiff_layout &s, int x, int y, int c)
{
    // The factors give neighbouring pixels and samples different values, so a line read from the
    // wrong place or with swapped channels shows up. For x 1, y 2, c 1 the sum is 397 + 2026 +
    // 7919 + 6 = 10348; a 16-bit image stores that, an 8-bit one its high byte, 40.
    uint32_t v = (uint32_t)(x * 397 + y * 1013 + c * 7919 + x * y * 3) % 65536;
    return s.bits == 16 ? v : v >> 8;
}

// Writes the image scanline by scanline in strips, taking samples from `value` or, when that is
// empty, from fixture_sample. Samples must be 8 or 16 bits wide and interleaved by pixel, because
// a row is built as one run of whole bytes. Returns false when the file cannot be created or a row
// cannot be written, closing the handle in the second case.
bool write_tiff(const std::string &path, const tiff_layout &s,
                const std::function<uint32_t(int, int, int)> &value = nullptr)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sample_format);
    if (s.extra >= 0) {
        // libtiff takes this tag as a count and a pointer to 16-bit values, so the int from the
        // layout needs a uint16_t of its own to point at.
        uint16_t e = (uint16_t)s.extra;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &e);
    }
    if (!s.icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, (uint32_t)s.icc.size(), s.icc.data());
    // A colour map has one 16-bit entry per possible sample value for each channel. The three
    // channels share this map of zeros, so a palette image written here is black throughout;
    // write_packed takes a real map.
    std::vector<uint16_t> map((size_t)1 << s.bits, 0);
    if (s.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    // One byte for 8 bits, two for 16. Narrower samples would give 0 here, which is why they go
    // through write_packed, and 12-bit ones are packed by their own test.
    int bytes = s.bits / 8;
    std::vector<unsigned char> row((size_t)s.width * s.samples * bytes);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rows_per_strip);
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++)
            for (int c = 0; c < s.samples; c++) {
                uint32_t v = value ? value(x, y, c) : fixture_sample(s, x, y, c);
                // Byte offset of the sample in the row: in a 16-bit RGB image, sample 1 of pixel 2
                // is at (2 * 3 + 1) * 2 = 14.
                size_t at = ((size_t)x * s.samples + c) * bytes;
                if (bytes == 2) {
                    uint16_t w = (uint16_t)v;
                    // Copied in the byte order of the machine, which is what libtiff expects from
                    // its caller; memcpy avoids writing a uint16_t through a byte pointer.
                    std::memcpy(&row[at], &w, 2);
                } else {
                    row[at] = (unsigned char)v;
                }
            }
        if (TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

// Serialises a profile and closes it, so the caller hands over ownership and must not use the
// handle afterwards.
std::string profile_bytes(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    // With a null buffer lcms2 only reports the size needed; the second call then fills a string
    // of that size.
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string s(n, '\0');
    cmsSaveProfileToMem(p, &s[0], &n);
    cmsCloseProfile(p);
    return s;
}

// An RGB profile of our own that differs from sRGB (gamma 1.8, wider primaries).
std::string wide_rgb_profile()
{
    // The chromaticity of D50, the white point of the ICC connection space.
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
    // One curve serves the three channels. The profile keeps its own copies, so the curve is freed
    // once, right after the profile has been created.
    cmsToneCurve *curves[3] = {g, g, g};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(g);
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Quillforge test wide RGB");
    // Replaces the description lcms2 writes by default. ProfileQueryAndItsCopy compares this text,
    // so the two must change together.
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return profile_bytes(p);
}

// Adds to the raster fixture three profiles on disk and the helpers that read a window through the
// loader. The tests name the profiles by bare file name when they set up a loader, and by relative
// path when they call tificc.
class loader_test : public raster_test {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the lines after it already use work() and sh().
        raster_test::SetUp();
        profiles_ = work("share/profiles");
        qf_test::write_file(profiles_ + "/srgb.icc", profile_bytes(cmsCreate_sRGBProfile()));
        qf_test::write_file(profiles_ + "/wide.icc", wide_rgb_profile());
        sh("cp /usr/share/color/icc/ghostscript/default_cmyk.icc share/profiles/cmyk.icc");
    }

    // All lines of a window as 16-bit samples; empty when a line fails.
    std::vector<std::vector<uint16_t>> lines(tiffloader_class &l)
    {
        // Each line is copied into a vector of its own, four 16-bit slots per pixel, so the result
        // can still be compared after the loader has moved on or been closed. RGB lines carry red,
        // green and blue in slots 1 to 3, CMYK lines fill slots 0 to 3.
        std::vector<std::vector<uint16_t>> out;
        for (int a = 0; a < l.get_line_count(); a++) {
            const uint16_t *p = l.get_line16(a);
            if (!p)
                return {};
            out.emplace_back(p, p + 4 * l.get_line_length());
        }
        return out;
    }

    // Opens the image, sets the window and returns its lines. A failed step gives an empty result
    // instead of a test failure, so callers check the size or emptiness before comparing. Colour
    // management is off unless `manage` is passed, and then both output profiles are set while
    // out_cmyk says which kind of output is wanted.
    std::vector<std::vector<uint16_t>> load(const std::string &path, int x, int y, int w, int h,
                                            int swap, int reverse, int out_cmyk = 0, int manage = 0)
    {
        tiffloader_class l;
        l.set_path(path.c_str());
        l.set_input_profiles("srgb.icc", "cmyk.icc");
        l.set_output_profiles("wide.icc", "cmyk.icc");
        l.set_mode(out_cmyk, 1, manage);
        if (l.open() != 0 || l.set_window(x, y, w, h, swap, reverse) != 0)
            return {};
        auto out = lines(l);
        l.close();
        return out;
    }

    std::string profiles_;
};

// The window pixel the loader must deliver at line a, position i.
void image_position(int x, int y, int w, int h, int swap, int reverse, int a, int i, int *ix,
                    int *iy)
{
    int n = swap ? h : w;
    int k = reverse ? n - 1 - i : i;
    *ix = swap ? x + a : x + k;
    *iy = swap ? y + k : y + a;
}

} // namespace

// Compares each pixel of each window with the formula that wrote the file, so the expected values
// do not depend on the loader. The other tests can then concentrate on storage and colour.
TEST_F(loader_test, WindowsInEveryOrientationFromStripsAndTiles)
{
    struct window_case {
        int x, y, w, h, swap, reverse;
    };
    // Besides the whole image in four orientations, the windows aim at block edges: 17,9 starts
    // inside a tile and a strip, the 2x2 window at 63,63 touches four 32-pixel tiles, 149,96 is
    // the last pixel of the image, and 64,0 starts exactly on a tile edge.
    const window_case windows[] = {
        {0, 0, 150, 97, 0, 0}, {0, 0, 150, 97, 1, 0}, {0, 0, 150, 97, 0, 1}, {0, 0, 150, 97, 1, 1},
        {17, 9, 100, 70, 0, 0}, {63, 63, 2, 2, 1, 1}, {149, 96, 1, 1, 0, 0}, {64, 0, 64, 97, 1, 0},
    };
    for (int bits : {8, 16}) {
        for (int tile : {0, 32}) {
            tiff_layout s;
            s.bits = bits;
            s.tile = tile;
            std::string path = work("w.tif");
            ASSERT_TRUE(write_tiff(path, s));
            if (tile) {
                // write_tiff produces strips, so tiffcp rearranges the same pixels into tiles. It
                // writes to a second name because it cannot read and overwrite one file at a time.
                ASSERT_EQ(sh("tiffcp -t -w 32 -l 32 w.tif wt.tif && mv wt.tif w.tif"), 0);
            }
            for (const window_case &c : windows) {
                SCOPED_TRACE(testing::Message() << bits << " bits, tile " << tile << ", window " << c.x
                                                << "," << c.y << " " << c.w << "x" << c.h << " swap "
                                                << c.swap << " reverse " << c.reverse);
                auto got = load(path, c.x, c.y, c.w, c.h, c.swap, c.reverse);
                // With swap there is a line for each column of the window. This check also catches
                // a failed load, whose empty result would skip the loops below.
                ASSERT_EQ(got.size(), (size_t)(c.swap ? c.w : c.h));
                for (size_t a = 0; a < got.size(); a++)
                    for (size_t i = 0; i < got[a].size() / 4; i++) {
                        int ix, iy;
                        image_position(c.x, c.y, c.w, c.h, c.swap, c.reverse, (int)a, (int)i, &ix, &iy);
                        // An 8-bit sample v becomes v * 257, which maps 0 to 0 and 255 to 65535
                        // exactly; 16-bit samples pass unchanged.
                        uint32_t scale = bits == 8 ? 257 : 1;
                        // Slot 0 of an RGB pixel is at full scale when the image has no alpha.
                        ASSERT_EQ(got[a][4 * i], 65535);
                        for (int k = 0; k < 3; k++)
                            ASSERT_EQ(got[a][4 * i + 1 + k], scale * fixture_sample(s, ix, iy, k))
                                << "line " << a << " pixel " << i;
                    }
            }
        }
    }
}

TEST_F(loader_test, EveryStorageVariantGivesTheSameLines)
{
    // Four 16-bit samples with unassociated alpha send the comparison through the blending step
    // too. The reference lines come from the loader itself, so this test proves agreement between
    // storage forms, while the correct values are checked elsewhere.
    tiff_layout s;
    s.bits = 16;
    s.samples = 4;
    s.extra = EXTRASAMPLE_UNASSALPHA;
    ASSERT_TRUE(write_tiff(work("base.tif"), s));
    // One strip for the whole image, one strip per row, square tiles, three lossless codings, and
    // tiles that are taller than wide. The last would expose a mix-up of tile width and height.
    const char *variants[] = {
        "tiffcp -r 100000 base.tif v.tif", "tiffcp -r 1 base.tif v.tif",
        "tiffcp -t -w 64 -l 64 base.tif v.tif", "tiffcp -c lzw base.tif v.tif",
        "tiffcp -c zip base.tif v.tif", "tiffcp -c packbits -t -w 16 -l 48 base.tif v.tif",
    };
    for (int swap : {0, 1}) {
        // The window starts at row 3, inside the first strip of 5 rows, and ends short of the
        // image edges. Passing swap for both flags covers the plain orientation and the swapped,
        // reversed one.
        auto base = load(work("base.tif"), 5, 3, 131, 90, swap, swap);
        // Without this check two failed loads would compare equal and the test would pass.
        ASSERT_FALSE(base.empty());
        for (const char *v : variants) {
            SCOPED_TRACE(v);
            ASSERT_EQ(sh(v), 0);
            EXPECT_EQ(load(work("v.tif"), 5, 3, 131, 90, swap, swap), base);
        }
    }
}

// One-pixel images with expected values worked out by hand. Unassociated colour is multiplied by
// alpha and the rest filled with white; associated colour already contains alpha, so only the
// white is added. In the associated case, with alpha 100, white adds 155: 10 gives 165, 20 gives
// 175, and 200 gives 355, which is held at 255.
TEST_F(loader_test, AlphaAndGreyImagesBecomeRgbOnWhite)
{
    struct pixel_case {
        const char *what;
        tiff_layout layout;
        std::vector<uint32_t> samples;   // of the one pixel
        std::vector<uint16_t> expect;    // pad, red, green, blue
    };
    auto layout = [](int samples, int bits, int photometric, int extra) {
        tiff_layout s;
        s.width = s.height = 1;
        s.samples = samples;
        s.bits = bits;
        s.photometric = photometric;
        s.extra = extra;
        return s;
    };
    // With alpha present, slot 0 holds half the alpha plus about a quarter of full scale: in 8-bit
    // steps alpha 0 gives 63, 100 gives 113 and 255 gives 190. In the 16-bit half case, red is
    // 1000 * 32768 / 65535 = 500 plus 32767 of white, so 33267. Min-is-white grey is inverted:
    // 65535 - 1000 = 64535.
    const pixel_case cases[] = {
        {"rgb 8", layout(3, 8, PHOTOMETRIC_RGB, -1), {10, 20, 30}, {65535, 2570, 5140, 7710}},
        {"unassociated alpha 0 is white", layout(4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA),
         {10, 20, 30, 0}, {257 * 63, 65535, 65535, 65535}},
        {"unassociated half", layout(4, 16, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA),
         {1000, 2000, 40000, 32768}, {16384 + 16383, 1000 * 32768 / 65535 + 32767,
                                      2000 * 32768 / 65535 + 32767, 40000u * 32768 / 65535 + 32767}},
        {"associated", layout(4, 8, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA), {10, 20, 200, 100},
         {257 * (50 + 63), 257 * 165, 257 * 175, 257 * 255}},
        {"grey 8", layout(1, 8, PHOTOMETRIC_MINISBLACK, -1), {77}, {65535, 257 * 77, 257 * 77, 257 * 77}},
        {"grey 16 min-is-white", layout(1, 16, PHOTOMETRIC_MINISWHITE, -1), {1000},
         {65535, 64535, 64535, 64535}},
        {"grey alpha", layout(2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA), {100, 255},
         {257 * (127 + 63), 25700, 25700, 25700}},
    };
    for (const pixel_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_tiff(work("p.tif"), c.layout,
                               [&](int, int, int k) { return c.samples[(size_t)k]; }));
        auto got = load(work("p.tif"), 0, 0, 1, 1, 0, 0);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.expect);
    }
}

// Checks the arithmetic used when no colour transform is set up. CMYK to RGB takes 65535 minus the
// sum of the ink and black, held at 0; RGB to CMYK inverts each channel and leaves black at 0.
TEST_F(loader_test, PlainConversionsWithoutATransform)
{
    struct formula_case {
        const char *what;
        int samples, bits, photometric, out_cmyk, manage;
        std::vector<uint32_t> in;
        std::vector<uint16_t> expect;
    };
    // In the 16-bit case red is 65535 - (100 + 6000), while green has 60000 + 6000 = 66000 of ink,
    // more than full scale, and ends at 0. In the 8-bit one, 250 + 20 = 270 exceeds 255 in the
    // same way. Slot 0 of RGB made from CMYK is 0, unlike the 65535 of an RGB image.
    const formula_case cases[] = {
        // With management on, a CMYK image without profile or default name stays as it is.
        {"cmyk 16 kept", 4, 16, PHOTOMETRIC_SEPARATED, 1, 1, {100, 200, 300, 400}, {100, 200, 300, 400}},
        {"cmyk 16 to rgb", 4, 16, PHOTOMETRIC_SEPARATED, 0, 0, {100, 60000, 300, 6000},
         {0, 65535 - 6100, 0, 65535 - 6300}},
        {"cmyk 8 to rgb", 4, 8, PHOTOMETRIC_SEPARATED, 0, 0, {10, 250, 30, 20},
         {0, 65535 - 257 * 30, 0, 65535 - 257 * 50}},
        {"rgb 8 to cmyk", 3, 8, PHOTOMETRIC_RGB, 1, 0, {10, 20, 30},
         {65535 - 2570, 65535 - 5140, 65535 - 7710, 0}},
        {"rgb 16 to cmyk", 3, 16, PHOTOMETRIC_RGB, 1, 0, {10, 20, 30}, {65525, 65515, 65505, 0}},
        {"cmyk 8 kept", 4, 8, PHOTOMETRIC_SEPARATED, 1, 0, {1, 2, 3, 4}, {257, 514, 771, 1028}},
    };
    for (const formula_case &c : cases) {
        SCOPED_TRACE(c.what);
        tiff_layout s;
        s.width = s.height = 1;
        s.samples = c.samples;
        s.bits = c.bits;
        s.photometric = c.photometric;
        ASSERT_TRUE(write_tiff(work("f.tif"), s, [&](int, int, int k) { return c.in[(size_t)k]; }));
        tiffloader_class l;
        l.set_path(work("f.tif").c_str());
        // No input profiles are set on this loader. That is what leaves the case with management
        // on without a source profile, and so without a transform.
        l.set_mode(c.out_cmyk, 1, c.manage);
        l.set_output_profiles("wide.icc", "cmyk.icc");
        ASSERT_EQ(l.open(), 0);
        EXPECT_EQ(l.has_transform(), 0);
        // The header reports the colour kind of the lines delivered, not that of the file: the
        // CMYK images converted to RGB must show 0 here.
        EXPECT_EQ(l.get_header()->cmyk, c.out_cmyk);
        ASSERT_EQ(l.set_window(0, 0, 1, 1, 0, 0), 0);
        const uint16_t *p = l.get_line16(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(p, p + 4), c.expect);
    }
}

// 12-bit samples (two in three bytes, rows padded to a byte) are read as 16-bit ones, each
// value v as v << 4 | v >> 8, from strips and from tiles, grey and RGB, odd widths too.
TEST_F(loader_test, TwelveBitSamplesKeepTheirLevels)
{
    struct twelve_case {
        const char *what;
        // An odd number of samples ends the row in the middle of a byte: 33 grey samples take 396
        // bits and need 50 bytes, 37 RGB pixels take 1332 bits and need 167. The 40-pixel width
        // leaves the last column of 16-pixel tiles half filled.
        int width, samples, photometric, tile;
    } cases[] = {
        {"rgb strips", 37, 3, PHOTOMETRIC_RGB, 0},
        {"grey strips of an odd width", 33, 1, PHOTOMETRIC_MINISBLACK, 0},
        {"rgb tiles", 40, 3, PHOTOMETRIC_RGB, 16},
    };
    const int h = 21;
    auto value = [](int x, int y, int c) { return (uint32_t)(x * 97 + y * 211 + c * 1301) % 4096; };
    for (const twelve_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = work("t12.tif");
        TIFF *t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 12);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Packs the samples of pixels x0 .. x0 + n of row y.
        auto pack = [&](int x0, int n, int y, std::vector<unsigned char> &out) {
            // The packing below ORs nibbles into bytes shared by two samples, so values left from
            // the previous row must be cleared first.
            std::fill(out.begin(), out.end(), 0);
            for (int k = 0; k < n * c.samples; k++) {
                const int x = x0 + k / c.samples;
                // Tiles reach past the image: 21 rows take two rows of 16-pixel tiles, 32 in
                // total. Positions outside the image are padded with 0.
                const uint32_t v = x < c.width && y < h ? value(x, y, k % c.samples) : 0;
                const int bit = k * 12;
                // Even samples start on a byte boundary, odd ones in the middle of a byte. The
                // samples 0xABC and 0xDEF become the bytes AB CD EF, with C and D sharing the
                // middle one.
                if (bit % 8 == 0) {
                    out[(size_t)bit / 8] = (unsigned char)(v >> 4);
                    out[(size_t)bit / 8 + 1] |= (unsigned char)((v & 0x0F) << 4);
                } else {
                    out[(size_t)bit / 8] |= (unsigned char)(v >> 8);
                    out[(size_t)bit / 8 + 1] = (unsigned char)(v & 0xFF);
                }
            }
        };
        if (c.tile) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, c.tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, c.tile);
            // Bits per row rounded up to whole bytes; a 16-pixel RGB tile row is 576 bits, 72
            // bytes.
            const size_t row = ((size_t)c.tile * c.samples * 12 + 7) / 8;
            std::vector<unsigned char> tile(row * c.tile), line(row);
            for (int ty = 0; ty < h; ty += c.tile)
                for (int tx = 0; tx < c.width; tx += c.tile) {
                    for (int r = 0; r < c.tile; r++) {
                        pack(tx, c.tile, ty + r, line);
                        std::memcpy(&tile[(size_t)r * row], line.data(), row);
                    }
                    ASSERT_GT(TIFFWriteTile(t, tile.data(), (uint32_t)tx, (uint32_t)ty, 0, 0), 0);
                }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
            std::vector<unsigned char> line(((size_t)c.width * c.samples * 12 + 7) / 8);
            for (int y = 0; y < h; y++) {
                pack(0, c.width, y, line);
                ASSERT_GE(TIFFWriteScanline(t, line.data(), (uint32_t)y, 0), 0);
            }
        }
        // Closing writes the directory of the file, so it must happen before the loader opens the
        // same path.
        TIFFClose(t);
        tiffloader_class l;
        l.set_path(path.c_str());
        l.set_mode(0, 1, 0);
        ASSERT_EQ(l.open(), 0) << env_->log();
        ASSERT_EQ(l.set_window(0, 0, c.width, h, 0, 0), 0);
        for (int y = 0; y < h; y++) {
            const uint16_t *p = l.get_line16(y);
            ASSERT_NE(p, nullptr);
            for (int x = 0; x < c.width; x++)
                for (int k = 0; k < 3; k++) {
                    // A grey image has one sample, which must appear in red, green and blue alike.
                    // Repeating the top four bits at the bottom keeps the ends of the range exact:
                    // 0 stays 0, 4095 becomes 65535, and 0xABC becomes 0xABCA.
                    const uint32_t v = value(x, y, c.samples == 1 ? 0 : k);
                    ASSERT_EQ(p[4 * x + 1 + k], (uint16_t)(v << 4 | v >> 8))
                        << "pixel " << x << "," << y << " sample " << k;
                }
        }
        l.close();
    }
}

// Covers the return codes and the state after a refusal. A window that does not fit returns 1 and
// closes the image, so a new open() is needed before the next attempt, with or without a close()
// in between.
TEST_F(loader_test, WindowsOutsideTheImageAndRefusedLayouts)
{
    tiff_layout s;
    ASSERT_TRUE(write_tiff(work("a.tif"), s));
    tiffloader_class l;
    l.set_path(work("a.tif").c_str());
    l.set_mode(0, 1, 0);
    ASSERT_EQ(l.open(), 0);
    // One column too many: 151 against a width of 150.
    EXPECT_EQ(l.set_window(0, 0, 151, 97, 0, 0), 1);
    // The file is closed: lines fail from now on.
    EXPECT_EQ(l.get_line16(0), nullptr);
    // This window would fit; it is refused because the failed call before it closed the image.
    EXPECT_EQ(l.set_window(0, 0, 10, 10, 0, 0), 1);
    l.close();
    ASSERT_EQ(l.open(), 0);
    EXPECT_EQ(l.set_window(1, 0, 150, 97, 0, 0), 1);
    ASSERT_EQ(l.open(), 0);
    // Rows 90 to 97 are asked for and the last row is 96. Swap is on, yet width and height are
    // still measured along the image axes.
    EXPECT_EQ(l.set_window(0, 90, 150, 8, 1, 0), 1);
    l.close();
    l.set_path(work("missing.tif").c_str());
    EXPECT_EQ(l.open(), -5);

    struct refused_case {
        const char *what;
        // Alters the default layout of three 8-bit RGB samples, so each case names just what makes
        // it unreadable.
        std::function<void(tiff_layout &)> change;
    };
    // Layouts neither the loader nor libtiff's RGBA interface reads.
    const refused_case refused[] = {
        {"float", [](tiff_layout &t) { t.sample_format = SAMPLEFORMAT_IEEEFP; t.bits = 16; }},
        {"rgb of two samples", [](tiff_layout &t) { t.samples = 2; }},
    };
    for (const refused_case &r : refused) {
        SCOPED_TRACE(r.what);
        tiff_layout t;
        t.width = t.height = 8;
        r.change(t);
        if (t.bits < 8) {
            // libtiff packs the samples; fill the few bytes directly.
            TIFF *f = TIFFOpen(work("r.tif").c_str(), "w");
            TIFFSetField(f, TIFFTAG_IMAGEWIDTH, 8);
            TIFFSetField(f, TIFFTAG_IMAGELENGTH, 8);
            TIFFSetField(f, TIFFTAG_SAMPLESPERPIXEL, t.samples);
            TIFFSetField(f, TIFFTAG_BITSPERSAMPLE, t.bits);
            TIFFSetField(f, TIFFTAG_PHOTOMETRIC, t.photometric);
            unsigned char row[8] = {0};
            for (int y = 0; y < 8; y++)
                TIFFWriteScanline(f, row, (uint32_t)y, 0);
            TIFFClose(f);
        } else {
            ASSERT_TRUE(write_tiff(work("r.tif"), t));
        }
        // Cleared for each case, so the message found below must come from this open() and not
        // from the previous one.
        env_->clear_log();
        tiffloader_class r2;
        r2.set_path(work("r.tif").c_str());
        r2.set_mode(0, 1, 0);
        EXPECT_EQ(r2.open(), -999);
        EXPECT_NE(env_->log().find("ERROR:\ntiffloader::open: image layout not supported"),
                  std::string::npos);
    }
}

// Writes a 1, 4 or 8-bit single-sample image (grey or palette) pixel by pixel, packed as
// libtiff wants it; the palette maps index i to the 16-bit entries of `map`.
bool write_packed(const std::string &path, int width, int height, int bits, int photometric,
                  const std::function<int(int, int)> &value,
                  const std::vector<uint16_t> *map = nullptr)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 6);
    // Three tables of 256 entries lie one after another: red at 0, green at 256, blue at 512. A
    // map passed in must therefore hold 768 entries.
    if (map)
        TIFFSetField(t, TIFFTAG_COLORMAP, map->data(), map->data() + 256, map->data() + 512);
    std::vector<unsigned char> row(((size_t)width * bits + 7) / 8);
    for (int y = 0; y < height; y++) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; x++) {
            int bit = x * bits;
            // Pixels fill a byte from its high bits. With 4 bits, pixel 0 is shifted by 4 and
            // pixel 1 by 0; with 1 bit, pixel 10 goes to byte 1, shifted by 5. A value must fit in
            // `bits`, otherwise it would spill into its neighbour, and the row must be zero
            // beforehand because of the OR.
            row[(size_t)bit / 8] |= (unsigned char)(value(x, y) << (8 - bits - bit % 8));
        }
        if (TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

// Palettes, 1 and 4-bit samples, fax coding, separate planes, JPEG's YCbCr and the images of
// a multi-page file: the lines hold each image's own colours, in every orientation.
TEST_F(loader_test, PalettesFewBitsPlanesJpegAndPagesGiveTheImagesColours)
{
    const int w = 150, h = 97;
    // Red rises with the index, green falls, and blue jumps in steps of 7, so a wrong index or
    // exchanged channels change the colour. The entries are multiples of 257, so taking the high
    // byte and multiplying by 257 again returns the entry exactly.
    std::vector<uint16_t> map(768);
    for (int i = 0; i < 256; i++) {
        map[i] = (uint16_t)(257 * i);
        map[256 + i] = (uint16_t)(257 * (255 - i));
        map[512 + i] = (uint16_t)(257 * (i * 7 % 256));
    }
    auto index = [](int x, int y) { return (x + 3 * y) % 256; };
    auto checker = [](int x, int y) { return (x / 3 + y / 5) % 2; };
    auto nibble = [](int x, int y) { return (x + 2 * y) % 16; };
    ASSERT_TRUE(write_packed(work("palette.tif"), w, h, 8, PHOTOMETRIC_PALETTE, index, &map));
    ASSERT_TRUE(write_packed(work("bw.tif"), w, h, 1, PHOTOMETRIC_MINISWHITE, checker));
    ASSERT_TRUE(write_packed(work("grey4.tif"), w, h, 4, PHOTOMETRIC_MINISBLACK, nibble));
    tiff_layout rgb;
    ASSERT_TRUE(write_tiff(work("rgb.tif"), rgb));
    // A smooth picture, for the lossy coding.
    auto smooth = [](int x, int y, int c) {
        // The divisors are the largest x, y and x + y of a 150x97 image, so each channel runs from
        // 0 to 255 over the picture.
        return (uint32_t)(c == 0 ? x * 255 / 149 : c == 1 ? y * 255 / 96 : (x + y) * 255 / 245);
    };
    ASSERT_TRUE(write_tiff(work("smooth.tif"), rgb, smooth));
    // tiffcp turns RGB into YCbCr when it writes JPEG, and libtiff wants JPEG strips whose height
    // is a multiple of the coding block, 16 rows with halved chroma. The order of the files in the
    // last command fixes the directory numbers used below: RGB 0, palette 1, fax 2.
    ASSERT_EQ(sh("tiffcp -c g4 bw.tif g4.tif && tiffcp -c jpeg:95 -r 16 smooth.tif jpeg.tif && "
                 "tiffcp rgb.tif palette.tif g4.tif pages.tif"),
              0);

    // The RGB of each image pixel, 8-bit.
    using colour_of = std::function<void(int, int, uint32_t *)>;
    colour_of palette_rgb = [&](int x, int y, uint32_t *c) {
        for (int k = 0; k < 3; k++)
            c[k] = map[256 * k + index(x, y)] >> 8;
    };
    colour_of bw_rgb = [&](int x, int y, uint32_t *c) {
        // The image is min-is-white, so a set bit is black.
        c[0] = c[1] = c[2] = checker(x, y) ? 0 : 255;
    };
    colour_of grey4_rgb = [&](int x, int y, uint32_t *c) {
        // 17 spreads 4 bits over 8: 15 * 17 = 255.
        c[0] = c[1] = c[2] = 17 * (uint32_t)nibble(x, y);
    };
    colour_of rgb_rgb = [&](int x, int y, uint32_t *c) {
        for (int k = 0; k < 3; k++)
            c[k] = fixture_sample(rgb, x, y, k);
    };
    colour_of smooth_rgb = [&](int x, int y, uint32_t *c) {
        for (int k = 0; k < 3; k++)
            c[k] = smooth(x, y, k);
    };
    struct layout_case {
        const char *what;
        std::string command;  // makes v.tif
        colour_of colour;
        // Counted from 0, so page 2 of the file is directory 1.
        int directory;
        uint32_t tolerance;  // 8-bit steps
    };
    const layout_case cases[] = {
        {"palette", "cp palette.tif v.tif", palette_rgb, 0, 0},
        {"1-bit", "cp bw.tif v.tif", bw_rgb, 0, 0},
        {"g4", "cp g4.tif v.tif", bw_rgb, 0, 0},
        {"4-bit", "cp grey4.tif v.tif", grey4_rgb, 0, 0},
        {"planes", "tiffcp -p separate rgb.tif v.tif", rgb_rgb, 0, 0},
        {"planes in strips of 7", "tiffcp -p separate -r 7 rgb.tif v.tif", rgb_rgb, 0, 0},
        {"planes in tiles", "tiffcp -p separate -t -w 32 -l 48 rgb.tif v.tif", rgb_rgb, 0, 0},
        {"jpeg ycbcr", "cp jpeg.tif v.tif", smooth_rgb, 0, 6},
        {"page 1", "cp pages.tif v.tif", rgb_rgb, 0, 0},
        {"page 2", "cp pages.tif v.tif", palette_rgb, 1, 0},
        {"page 3", "cp pages.tif v.tif", bw_rgb, 2, 0},
    };
    for (const layout_case &c : cases) {
        ASSERT_EQ(sh(c.command), 0) << c.what;
        for (int swap : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", swap " << swap);
            tiffloader_class l;
            l.set_path(work("v.tif").c_str());
            l.set_mode(0, 1, 0);
            // The directory is chosen before open(), which is the call that reads it and that
            // reports a missing one.
            l.set_directory(c.directory);
            ASSERT_EQ(l.open(), 0);
            EXPECT_EQ(l.get_header()->width, w);
            EXPECT_EQ(l.get_header()->height, h);
            ASSERT_EQ(l.set_window(5, 3, 131, 90, swap, swap), 0);
            auto got = lines(l);
            ASSERT_EQ(got.size(), (size_t)(swap ? 131 : 90));
            for (size_t a = 0; a < got.size(); a++)
                for (size_t i = 0; i < got[a].size() / 4; i++) {
                    int ix, iy;
                    image_position(5, 3, 131, 90, swap, swap, (int)a, (int)i, &ix, &iy);
                    uint32_t want[3];
                    c.colour(ix, iy, want);
                    ASSERT_EQ(got[a][4 * i], 65535) << "line " << a << " pixel " << i;
                    for (int k = 0; k < 3; k++) {
                        // The difference is taken in signed arithmetic, since a result slightly
                        // below the expected value would wrap around as unsigned. A tolerance of 0
                        // demands equality; the 6 steps for JPEG allow 1542 in 16-bit units.
                        int32_t diff = (int32_t)got[a][4 * i + 1 + k] - (int32_t)(257 * want[k]);
                        ASSERT_LE((uint32_t)std::abs(diff), 257 * c.tolerance)
                            << "line " << a << " pixel " << i << " sample " << k;
                    }
                }
        }
    }
    // The file has three images; a fourth is not found.
    tiffloader_class l;
    l.set_path(work("pages.tif").c_str());
    l.set_mode(0, 1, 0);
    ASSERT_EQ(l.open(), 0);
    EXPECT_EQ(l.directory_count(), 3);
    // Numbering from 0 makes this the fourth image.
    l.set_directory(3);
    EXPECT_EQ(l.open(), QF_NOT_FOUND);
}

// Uses tificc, the command-line tool of lcms2, as an independent reference, and compares its
// 16-bit output with the loader's lines sample by sample.
TEST_F(loader_test, ManagedLinesMatchTificc)
{
    struct managed_case {
        const char *what;
        int samples, photometric, bits, out_cmyk;
        bool embed;              // the image carries the wide RGB profile
        const char *tificc;      // flags besides the output depth
        bool flat = false;       // every other line in runs of equal pixels
    };
    // -t1 asks for relative colorimetric rendering and -b for black point compensation; -t14 is
    // the relative colorimetric intent that preserves the black plane. The loader is not told any
    // of this, so the flags state what its managed mode has to produce for each pair of colour
    // kinds.
    const managed_case cases[] = {
        {"rgb to cmyk", 3, PHOTOMETRIC_RGB, 8, 1, false, "-t1 -b -ishare/profiles/srgb.icc -oshare/profiles/cmyk.icc"},
        {"rgb16 to rgb", 3, PHOTOMETRIC_RGB, 16, 0, false, "-t1 -b -ishare/profiles/srgb.icc -oshare/profiles/wide.icc"},
        {"embedded rgb to rgb", 3, PHOTOMETRIC_RGB, 8, 0, true, "-t1 -b -ishare/profiles/wide.icc -oshare/profiles/wide.icc"},
        {"cmyk to rgb", 4, PHOTOMETRIC_SEPARATED, 8, 0, false, "-t1 -b -ishare/profiles/cmyk.icc -oshare/profiles/wide.icc"},
        {"cmyk to cmyk keeps black", 4, PHOTOMETRIC_SEPARATED, 16, 1, false, "-t14 -ishare/profiles/cmyk.icc -oshare/profiles/cmyk.icc"},
        {"flat areas, rgb to cmyk", 3, PHOTOMETRIC_RGB, 8, 1, false, "-t1 -b -ishare/profiles/srgb.icc -oshare/profiles/cmyk.icc", true},
        {"flat areas, rgb16 to rgb", 3, PHOTOMETRIC_RGB, 16, 0, false, "-t1 -b -ishare/profiles/srgb.icc -oshare/profiles/wide.icc", true},
    };
    for (const managed_case &c : cases) {
        SCOPED_TRACE(c.what);
        tiff_layout s;
        s.width = 40;
        s.height = 9;
        s.samples = c.samples;
        s.photometric = c.photometric;
        s.bits = c.bits;
        if (c.embed)
            s.icc = qf_test::read_file(profiles_ + "/wide.icc");
        auto flat = [&s](int x, int y, int k) {
            // Even rows repeat the column at the start of each run of 7: at x 12 the value is that
            // of column 7. Odd rows stay varied, so flat and changing lines alternate within one
            // image.
            return fixture_sample(s, y % 2 ? x : x / 7 * 7, y, k);
        };
        // An empty function makes write_tiff fall back to fixture_sample.
        ASSERT_TRUE(write_tiff(work("m.tif"), s, c.flat ? flat : std::function<uint32_t(int, int, int)>()));
        // -n makes tificc ignore an embedded profile and use the one named by -i. In the embedded
        // case that is the wide profile, while load() offers sRGB as the default, so the loader
        // matches only if it prefers the profile in the image.
        ASSERT_EQ(sh(std::string("tificc -n -c1 -w16 ") + c.tificc + " m.tif ref.tif 2>/dev/null"), 0);
        auto got = load(work("m.tif"), 0, 0, 40, 9, 0, 0, c.out_cmyk, 1);
        ASSERT_EQ(got.size(), 9u);
        TIFF *ref = TIFFOpen(work("ref.tif").c_str(), "r");
        ASSERT_NE(ref, nullptr);
        // TIFFGetField stores this tag through a pointer to a 16-bit value, so the variable must
        // have exactly that type.
        uint16_t spp = 0;
        TIFFGetField(ref, TIFFTAG_SAMPLESPERPIXEL, &spp);
        ASSERT_EQ(spp, c.out_cmyk ? 4 : 3);
        std::vector<uint16_t> row(40 * spp);
        int worst = 0;
        for (int y = 0; y < 9; y++) {
            TIFFReadScanline(ref, row.data(), (uint32_t)y, 0);
            for (int x = 0; x < 40; x++)
                for (int k = 0; k < spp; k++) {
                    // tificc writes no padding sample: RGB has to be read from slot 1 of our
                    // lines, CMYK from slot 0.
                    int ours = got[y][4 * x + (c.out_cmyk ? k : k + 1)];
                    // The largest error over the image is collected first, so a failure reports
                    // how far off the lines are and not merely the first difference.
                    worst = std::max(worst, std::abs(ours - row[(size_t)x * spp + k]));
                }
        }
        TIFFClose(ref);
        // 1 LSB of an 8-bit sample.
        EXPECT_LE(worst, 257);
    }
}

// get_profile_info takes its own image path, so the loader is neither given a path nor opened
// here. Only the default input profiles matter.
TEST_F(loader_test, ProfileQueryAndItsCopy)
{
    tiffloader_class l;
    l.set_input_profiles("srgb.icc", "cmyk.icc");
    tiff_layout s;
    s.width = s.height = 2;
    s.icc = qf_test::read_file(profiles_ + "/wide.icc");
    ASSERT_TRUE(write_tiff(work("e.tif"), s));
    char text[100];
    int kind = 0;
    std::string copy = work("copy.icc");
    // The target of the copy must exist before the call, so an empty file is made first.
    ASSERT_TRUE(qf_test::write_file(copy, ""));
    EXPECT_EQ(l.get_profile_info(work("e.tif").c_str(), text, sizeof text, &kind, copy.c_str()), 0);
    EXPECT_STREQ(text, "Quillforge test wide RGB");
    EXPECT_EQ(kind, tiffloader_class::profile_rgb);
    EXPECT_EQ(qf_test::read_file(copy), s.icc);
    // The description has 24 characters and does not fit in 10 bytes, which gives -4. A null copy
    // path means that no copy is wanted.
    EXPECT_EQ(l.get_profile_info(work("e.tif").c_str(), text, 10, &kind, nullptr), -4);

    // A CMYK image without a profile reports and copies the default CMYK input profile.
    tiff_layout c;
    c.width = c.height = 2;
    c.samples = 4;
    c.photometric = PHOTOMETRIC_SEPARATED;
    ASSERT_TRUE(write_tiff(work("c.tif"), c));
    EXPECT_EQ(l.get_profile_info(work("c.tif").c_str(), text, sizeof text, &kind, copy.c_str()), 0);
    EXPECT_EQ(kind, tiffloader_class::profile_cmyk);
    // The same file held the wide profile before, so equality also shows that nothing of the older
    // contents remains.
    EXPECT_EQ(qf_test::read_file(copy), qf_test::read_file(profiles_ + "/cmyk.icc"));

    // No profile: 1. A missing image: -5.
    tiff_layout plain;
    plain.width = plain.height = 2;
    ASSERT_TRUE(write_tiff(work("n.tif"), plain));
    // The default RGB input profile is set on this loader, yet an RGB image without a profile
    // still answers 1; the default is reported for CMYK images, as above.
    EXPECT_EQ(l.get_profile_info(work("n.tif").c_str(), text, sizeof text, &kind, nullptr), 1);
    EXPECT_EQ(l.get_profile_info(work("none.tif").c_str(), text, sizeof text, &kind, nullptr), -5);

    // The copy goes only into the file the caller made: never through a link, never a new file.
    ASSERT_TRUE(qf_test::write_file(work("victim"), "keep"));
    ASSERT_EQ(symlink(work("victim").c_str(), work("link.icc").c_str()), 0);
    EXPECT_EQ(l.get_profile_info(work("e.tif").c_str(), text, sizeof text, &kind,
                                 work("link.icc").c_str()),
              -9);
    // The return code alone would not show whether the target had been emptied or written before
    // the refusal, so its contents are checked as well.
    EXPECT_EQ(qf_test::read_file(work("victim")), "keep");
    EXPECT_EQ(l.get_profile_info(work("e.tif").c_str(), text, sizeof text, &kind,
                                 work("fresh.icc").c_str()),
              -9);
    EXPECT_FALSE(qf_test::exists(work("fresh.icc")));
}
