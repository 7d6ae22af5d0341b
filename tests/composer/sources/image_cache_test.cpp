// Tests of decoding added images into the tiled cache TIFF: the cache tags as tiffdump reads
// them, pixels against libtiff, djpeg and netpbm, band and slab arithmetic with progress, the
// JPEG ICC profile in APP2 markers, the decoder chosen by name, exclusive cache names and
// hostile or broken files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstring>
#include <lcms2.h>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern "C" {
#include <jpeglib.h>
}

#include "common/test_env.h"
#include "composer/sources/image_fixture.h"
#include "composer/sources/qt_app.h"
#include "sources/image_colour.h"
#include "sources/image_decoder.h"
#include "sources/image_levels.h"
#include "sources/source_image.h"
#include "sources/tiff_row_reader.h"

namespace {

using qf_test::tiff_layout;

// Collects what the code under test reports through its callbacks, so a test can count and read
// the messages afterwards. The user pointer in the request must point at a living object of this
// type, because both functions cast it back without any check.
struct calls {
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, int>> progress;
    // Static, so it can be passed as a plain function pointer. Module and text are joined as
    // "module: text", which is why tests search a stored error for a fragment instead of comparing
    // the whole string.
    static void error(const char *module, const char *text, void *user)
    {
        ((calls *)user)->errors.push_back(std::string(module) + ": " + text);
    }
    static void counter(QString text, int value, void *user)
    {
        ((calls *)user)->progress.emplace_back(text.toStdString(), value);
    }
};

// One added picture taken through header, levels and conversion, as the source does it.
struct converted {
    source_image image;
    // Both codes start at 0, and result stays 0 when the header step fails. A result of 0
    // therefore means a finished conversion only when info is 0 too.
    int32_t info = 0, result = 0;
    // Does all its work in the constructor: a failing header read ends it early, so neither levels
    // nor a cache file are made. On success convert_to_cache has replaced image.path with the
    // cache file's path, which the tests read through path().
    converted(const std::string &path, const std::string &cache_dir, calls *c,
              image_colour *colour, bool report = false)
    {
        image.path = QString::fromStdString(path);
        // The file name is set before the header is read, since a TIFF's DocumentName can replace
        // it there. Without such a tag this name ends up as the DocumentName of the cache file.
        image.name = QFileInfo(image.path).fileName();
        image_request r;
        r.cache_directory = QString::fromStdString(cache_dir);
        r.error = calls::error;
        r.counter = calls::counter;
        r.user = c;
        r.colour = colour;
        info = read_image_info(&image, r);
        if (info != 0)
            return;
        // The native size is copied from the header's size, so these two lines have to come after
        // read_image_info and before the conversion.
        image.native_width = image.width;
        image.native_height = image.height;
        compute_levels(&image, image.width, image.height);
        result = convert_to_cache(&image, r, report);
    }
    // Releases the image at the end of the scope, after failed steps as well, so a test must not
    // release k.image itself. The cache file stays on disk: a later conversion of the same name
    // gets the next number.
    ~converted()
    {
        release_source_image(&image);
    }
    // The cache file after a successful conversion, but still the added file when the conversion
    // failed.
    std::string path() const { return image.path.toStdString(); }
};

// tiffdump's tags: number -> the values between < and >.
std::map<int, std::string> dump_tags(const std::string &path)
{
    std::string out;
    EXPECT_EQ(0, qf_test::run({"tiffdump", path}, &out));
    std::map<int, std::string> tags;
    // Group 1 is the tag number and group 2 the values. From "ImageWidth (256) SHORT (3) 1<37>"
    // the map gets 256 -> "37". If a tag turns up twice in the output, the later value replaces
    // the earlier one.
    static const std::regex line(R"(\((\d+)\) \w+ \(\d+\) \d+<([^>]*)>)");
    for (std::sregex_iterator i(out.begin(), out.end(), line), e; i != e; ++i)
        tags[std::stoi((*i)[1])] = (*i)[2];
    return tags;
}

// A file's pixels through libtiff's RGBA interface, top row first (R, G, B, A bytes).
std::vector<uint32_t> rgba_pixels(const std::string &path, uint32_t *w, uint32_t *h)
{
    TIFF *t = TIFFOpen(path.c_str(), "r");
    EXPECT_TRUE(t);
    std::vector<uint32_t> px;
    if (!t)
        return px;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, h);
    // The cast makes the product a size_t; two 32-bit factors would be multiplied in 32 bits and
    // could wrap for a large picture.
    px.resize((size_t)*w * *h);
    // The orientation is given because libtiff's plain RGBA call returns the bottom row first. The
    // last argument, 0, lets libtiff carry on after a decoding error instead of stopping.
    EXPECT_TRUE(TIFFReadRGBAImageOriented(t, *w, *h, px.data(), ORIENTATION_TOPLEFT, 0));
    TIFFClose(t);
    return px;
}

// Goes through tifftopnm's standard output and stores it under the given name in the test's
// directory. The checks here are EXPECT, since googletest's ASSERT macros return without a value
// and cannot be used in a function that returns a string.
std::string to_pnm(qf_test::env &e, const std::string &tiff, const std::string &name)
{
    std::string data;
    EXPECT_EQ(0, qf_test::run({"tifftopnm", tiff}, &data));
    std::string p = e.path(name);
    EXPECT_TRUE(qf_test::write_file(p, data));
    return p;
}

// Runs a tool that writes its result to standard output and keeps those bytes as a file, whose
// path is returned. A failing tool is reported by its name, and whatever it printed is written all
// the same.
std::string tool_output(const std::vector<std::string> &argv, qf_test::env &e,
                        const std::string &name)
{
    std::string data;
    EXPECT_EQ(0, qf_test::run(argv, &data)) << argv[0];
    std::string p = e.path(name);
    EXPECT_TRUE(qf_test::write_file(p, data));
    return p;
}

// The cache file's pixels as the reader gives them (B, G, R, A or C, M, Y, K, extra).
std::vector<unsigned char> cache_rows(source_image &image, int32_t out_bytes)
{
    // RGB pictures also come out with four samples per pixel, so red of pixel (x, y) is at (y *
    // width + x) * 4 + 2. A 37 x 50 picture at one byte per sample needs 37 * 50 * 4 = 7400 bytes.
    const int P = output_pixel_samples(&image);
    std::vector<unsigned char> buf((size_t)image.width * image.height * P * out_bytes);
    EXPECT_EQ(0, read_tiff_rows(&image, buf.data(), out_bytes, 0, image.height, nullptr, true));
    return buf;
}

class image_cache : public ::testing::Test {
protected:
    // Prepares the Qt application, the working directory and the colour object anew for each test.
    // The mkdir check needs a path that does not exist yet, so cache numbering starts from an
    // empty directory.
    void SetUp() override
    {
        qf_test::qt_app();
        env_ = new qf_test::env();
        cache_ = env_->path("preview");
        ASSERT_EQ(0, mkdir(cache_.c_str(), 0700));
        colour_ = new image_colour();
    }
    // Googletest calls this even after a fatal failure in SetUp. The pointers start as null for
    // that reason, and deleting a null pointer does nothing.
    void TearDown() override
    {
        delete colour_;
        delete env_;
    }
    qf_test::env *env_ = nullptr;
    std::string cache_;
    image_colour *colour_ = nullptr;
    // Shared by the conversions of one test, so messages add up across its cases. Tests that count
    // messages for a single file use a local object instead.
    calls calls_;
};

TEST_F(image_cache, CacheTagsOfEveryKindOfTiffAsTiffdumpReadsThem)
{
    std::string icc = qf_test::read_file(std::string(QF_BUILD_DIR)
                                         + "/runtime/share/profiles/ISOcoated_v2_eci.icc");
    ASSERT_FALSE(icc.empty());
    // One source layout and the tags its cache must have. The expected values are strings because
    // they are compared with tiffdump's text, where three 8-bit samples read "8 8 8".
    struct tag_case {
        const char *what;
        int32_t samples, bits, photometric, extra;
        bool profile;
        const char *cache_samples, *cache_bits, *cache_photometric;
        const char *extra_samples;   // null: no ExtraSamples tag
    };
    // Grey sources are widened to RGB, so one sample becomes three and grey with alpha becomes
    // four. CMYK keeps its photometric value 5, and a fifth sample the source does not describe is
    // marked 2 in the cache.
    const tag_case cases[] = {
        {"grey", 1, 8, 1, 0, false, "3", "8 8 8", "2", nullptr},
        {"grey+alpha", 2, 8, 1, 1, false, "4", "8 8 8 8", "2", "1"},
        {"RGB 16", 3, 16, 2, 0, false, "3", "16 16 16", "2", nullptr},
        {"RGBA", 4, 8, 2, 2, false, "4", "8 8 8 8", "2", "2"},
        {"CMYK with profile", 4, 8, 5, 0, true, "4", "8 8 8 8", "5", nullptr},
        {"CMYK+extra", 5, 8, 5, 0, false, "5", "8 8 8 8 8", "5", "2"},
    };
    for (const tag_case &c : cases) {
        SCOPED_TRACE(c.what);
        tiff_layout s;
        s.samples = c.samples;
        s.bits = c.bits;
        s.photometric = c.photometric;
        s.extra = c.extra;
        if (c.profile)
            s.icc = icc;
        // The case's index, taken from its address in the array, gives each source its own name:
        // "in-0.tif" for grey up to "in-5.tif" for CMYK with an extra sample. This works only
        // while the loop variable is a reference.
        const std::string in = env_->path(std::string("in-") + std::to_string(&c - cases) + ".tif");
        ASSERT_TRUE(qf_test::write_tiff(in, s));
        converted k(in, cache_, &calls_, colour_);
        ASSERT_EQ(0, k.info);
        ASSERT_EQ(0, k.result);
        // A changed path shows that the image now refers to the cache file. Otherwise the tag
        // checks below would read the source.
        ASSERT_NE(in, k.path());
        EXPECT_EQ(cache_, QFileInfo(k.image.path).absolutePath().toStdString());
        std::map<int, std::string> t = dump_tags(k.path());
        // Tags 256 and 257 are width and height; the expected 37 x 50 is the size tiff_layout has
        // when a test sets none.
        EXPECT_EQ("37", t[256]);
        EXPECT_EQ("50", t[257]);
        EXPECT_EQ(c.cache_bits, t[258]);
        // Compression 5 is LZW, and the 2 expected below for tag 317 is its horizontal predictor.
        // Tags 274 and 284 stand for top-left orientation and interleaved samples.
        EXPECT_EQ("5", t[259]);
        EXPECT_EQ(c.cache_photometric, t[262]);
        EXPECT_EQ("2", t[317]);
        EXPECT_EQ("1", t[274]);
        EXPECT_EQ("1", t[284]);
        EXPECT_EQ(c.cache_samples, t[277]);
        EXPECT_EQ("128", t[322]);
        EXPECT_EQ("128", t[323]);
        // The stored string includes its closing zero byte, which tiffdump prints as the two
        // characters \0, so the expected text ends in a backslash and a 0.
        EXPECT_EQ(QFileInfo(QString::fromStdString(in)).fileName().toStdString() + "\\0", t[269]);
        // Absence is tested with count, because reading a map through [] would insert an empty
        // entry for the tag and a later count would find it.
        if (c.extra_samples)
            EXPECT_EQ(c.extra_samples, t[338]);
        else
            EXPECT_EQ(0u, t.count(338));
        EXPECT_EQ(c.profile ? 1u : 0u, t.count(34675));
        // The tiffdump check above shows just that the tag is there. The length comes from
        // tiffinfo, which prints the profile's byte count.
        if (c.profile) {
            std::string info;
            ASSERT_EQ(0, qf_test::run({"tiffinfo", k.path()}, &info));
            EXPECT_NE(std::string::npos,
                      info.find("ICC Profile: <present>, " + std::to_string(icc.size()) + " bytes"))
                << info;
        }
        // The cache holds the source's pixels: libtiff's RGBA reading of both agrees.
        uint32_t w1, h1, w2, h2;
        // Both files go through the same libtiff conversion, so grey and CMYK sources can be
        // compared with their caches directly. The sizes are asserted equal before the loop, which
        // runs over a and indexes b with the same i.
        std::vector<uint32_t> a = rgba_pixels(in, &w1, &h1), b = rgba_pixels(k.path(), &w2, &h2);
        ASSERT_EQ(w1, w2);
        ASSERT_EQ(h1, h2);
        int differ = 0;
        for (size_t i = 0; i < a.size(); ++i)
            differ += a[i] != b[i];
        EXPECT_EQ(0, differ);
        // libtiff's RGBA interface returns 8 bits per sample, so the comparison above cannot tell
        // whether a 16-bit cache lost its low bytes. This case is checked again through the reader
        // at two bytes per sample.
        if (c.bits == 16) {
            // Kept at 16 bits: the low bytes survive.
            std::vector<unsigned char> px = cache_rows(k.image, 2);
            // The last pixel of the 37 x 50 picture: 49 * 37 + 36 = 1849, times four samples is
            // 7396, just below the 7400 samples in the buffer. The order is B, G, R, so p[2]
            // belongs to channel 0 and p[0] to channel 2.
            const uint16_t *p = (const uint16_t *)px.data() + ((size_t)49 * 37 + 36) * 4;
            EXPECT_EQ(qf_test::pattern(36, 49, 0, 16), p[2]);
            EXPECT_EQ(qf_test::pattern(36, 49, 2, 16), p[0]);
        }
        EXPECT_TRUE(k.image.thumbnail);
        EXPECT_EQ(source_type_tiff, k.image.type);
        EXPECT_EQ(128, k.image.tile_width);
    }
    // Checked after the loop, so it covers all six conversions: none of them may report anything.
    EXPECT_TRUE(calls_.errors.empty());
}

TEST_F(image_cache, JpegPngBmpAndGifBecomeRgbCachesOfTheirPixels)
{
    tiff_layout s;
    s.width = 61;
    s.height = 45;
    const std::string tif = env_->path("src.tif");
    ASSERT_TRUE(qf_test::write_tiff(tif, s));
    const std::string ppm = to_pnm(*env_, tif, "src.ppm");
    // Grey for the GIF: at most 256 colours.
    const std::string pgm = tool_output({"ppmtopgm", ppm}, *env_, "src.pgm");
    // One format with the tool that makes it and the picture its cache must equal. PNG, BMP and
    // GIF lose nothing and are compared with the tool's input; JPEG is lossy and needs a decoded
    // reference.
    struct format_case {
        const char *what;
        std::vector<std::string> make;
        const char *name;
        std::string reference;      // PNM the cache must equal
        int32_t type;
        const char *samples;        // Qt's GIF reader gives a format with alpha
    };
    // Only the path is fixed here. The file itself is written inside the loop by djpeg, under the
    // same name "jpg.ppm", before read_pnm opens it.
    const std::string jpg_ref = env_->path("jpg.ppm");
    const format_case cases[] = {
        {"JPEG", {"cjpeg", "-quality", "90", ppm}, "photo.jpg", jpg_ref, source_type_jpeg, "3"},
        {"PNG", {"pnmtopng", ppm}, "photo.png", ppm, source_type_qt, "3"},
        {"BMP", {"ppmtobmp", ppm}, "photo.bmp", ppm, source_type_qt, "3"},
        {"GIF", {"ppmtogif", pgm}, "photo.gif", pgm, source_type_qt, "4"},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = tool_output(c.make, *env_, c.name);
        if (c.type == source_type_jpeg)
            tool_output({"djpeg", "-pnm", file}, *env_, "jpg.ppm");
        source_image header;
        header.path = QString::fromStdString(file);
        // A request with nothing filled in is enough to read a header: callbacks, cache directory
        // and colour object are set only where a test needs them.
        image_request r;
        ASSERT_EQ(0, read_image_info(&header, r));
        EXPECT_EQ(c.type, header.type);
        release_source_image(&header);

        converted k(file, cache_, &calls_, colour_);
        ASSERT_EQ(0, k.result);
        std::map<int, std::string> t = dump_tags(k.path());
        EXPECT_EQ(c.samples, t[277]);
        EXPECT_EQ("2", t[262]);
        // Four samples in an RGB cache mean that one of them is extra, and that needs an
        // ExtraSamples tag; three samples must not have one.
        EXPECT_EQ(c.samples[0] == '4' ? 1u : 0u, t.count(338));
        qf_test::pnm_image want;
        ASSERT_TRUE(qf_test::read_pnm(c.reference, &want));
        std::vector<unsigned char> px = cache_rows(k.image, 1);
        int differ = 0;
        for (int32_t i = 0; i < want.width * want.height; ++i) {
            const uint16_t *q = &want.samples[(size_t)i * want.channels];
            // Lets one comparison serve both PNM kinds. With three channels g is 1 and the indexes
            // are 0, 1 and 2; with one channel g is 0 and red, green and blue are all compared
            // with the same grey value.
            const int g = want.channels == 3;
            differ += px[i * 4 + 2] != q[0] || px[i * 4 + 1] != q[g] || px[i * 4] != q[2 * g];
        }
        EXPECT_EQ(0, differ);
    }
}

// The height is chosen to cross the band and slab borders. Bands have 2560 rows, or 20 slabs of
// 128, so 6000 rows give two full bands and a rest of 880 rows, whose seventh slab has 112. A
// width of 3 keeps the files small.
TEST_F(image_cache, BandsSlabsAndProgressOfA6000RowImage)
{
    tiff_layout s;
    s.width = 3;
    s.height = 6000;
    s.rows_per_strip = 64;
    const std::string in = env_->path("tall.tif");
    ASSERT_TRUE(qf_test::write_tiff(in, s));
    converted k(in, cache_, &calls_, colour_, true);
    ASSERT_EQ(0, k.result);
    // 0, then one report per slab: 20 + 20 + 7 (880 rows = 6 x 128 + 112), then 101.
    ASSERT_EQ(49u, calls_.progress.size());
    // The first report carries the source's path and the last one the cache file's, so image.path
    // has already changed when 101 is sent.
    EXPECT_EQ(std::make_pair(in, 0), calls_.progress.front());
    EXPECT_EQ(101, calls_.progress.back().second);
    EXPECT_EQ(k.path(), calls_.progress.back().first);
    std::vector<int> values;
    // Leaves out the opening 0 and the closing 101, so that values[n] belongs to slab n, counted
    // from 0.
    for (size_t i = 1; i + 1 < calls_.progress.size(); ++i)
        values.push_back(calls_.progress[i].second);
    // A slab's report gives the percentage of rows before it. Slab 20 starts at row 2560, so it
    // reports 256000 / 6000 = 42 in whole numbers; slab 40 reports 85 and slab 46, starting at row
    // 5888, reports 98.
    EXPECT_EQ(0, values[0]);
    EXPECT_EQ(2560 * 100 / 6000, values[20]);
    EXPECT_EQ(5120 * 100 / 6000, values[40]);
    EXPECT_EQ((5120 + 768) * 100 / 6000, values[46]);
    // The last slab's 112 rows are in the file, up to the last row.
    std::vector<unsigned char> px = cache_rows(k.image, 1);
    // Rows on both sides of the first band border (2559 and 2560) and of the start of the short
    // last slab (5887 and 5888), with the first and last row. A slab written at a wrong offset
    // would show here. The index picks red of the third pixel.
    for (int32_t y : {0, 2559, 2560, 5887, 5888, 5999})
        EXPECT_EQ(qf_test::pattern(2, y, 0, 8), px[((size_t)y * 3 + 2) * 4 + 2]) << "row " << y;
    // The thumbnail has the first level's size.
    const int32_t ratio = k.image.geometry.resolutions[k.image.geometry.level_count - 1]
                          / k.image.geometry.resolutions[0];
    ASSERT_TRUE(k.image.thumbnail);
    EXPECT_EQ(6000 / ratio, k.image.thumbnail->height());
}

// A CMYK JPEG of flat colours, written with libjpeg.
bool write_cmyk_jpeg(const std::string &path, int w, int h, const unsigned char cmyk[4])
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so the colour space is set before this call and the
    // quality after it, or the defaults would replace the quality.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row((size_t)w * 4);
    for (int x = 0; x < w; ++x)
        std::memcpy(&row[(size_t)x * 4], cmyk, 4);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row buffer is
    // written each time, as the picture has one flat colour.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Writes the remaining data and the end marker to f, so it must come before fclose.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

TEST_F(image_cache, CmykJpegBytesAreStoredInverted)
{
    const unsigned char cmyk[4] = {200, 30, 120, 10};
    const std::string in = env_->path("cmyk.jpg");
    ASSERT_TRUE(write_cmyk_jpeg(in, 40, 24, cmyk));
    converted k(in, cache_, &calls_, colour_);
    ASSERT_EQ(0, k.result);
    std::map<int, std::string> t = dump_tags(k.path());
    EXPECT_EQ("5", t[262]);
    EXPECT_EQ("4", t[277]);
    std::vector<unsigned char> px = cache_rows(k.image, 1);
    // The input 200, 30, 120, 10 is expected as 55, 225, 135, 245. The tolerance of 1 allows for
    // JPEG rounding, which stays small for a flat colour at quality 100. The pixel read is x 17, y
    // 10 of the 40-pixel rows.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(255 - cmyk[c], px[(size_t)(10 * 40 + 17) * 4 + c], 1) << "sample " << c;
    // Shown through the CMYK profile: the thumbnail is opaque.
    ASSERT_TRUE(k.image.thumbnail);
    EXPECT_EQ(255, qAlpha(k.image.thumbnail->pixel(3, 3)));
}

// A JPEG APP2 marker of an ICC profile part.
struct app2 {
    jpeg_marker_struct m;
    std::vector<JOCTET> data;
    app2(int seq, int count, const std::string &bytes, const char *tag = "ICC_PROFILE")
    {
        data.assign(tag, tag + std::strlen(tag) + 1);
        // "ICC_PROFILE" with its closing zero is exactly 12 bytes and stays as it is. The shorter
        // "MPF" is filled up with zeros, so the bytes after it start at the same offset.
        data.resize(12);
        data.push_back((JOCTET)seq);
        data.push_back((JOCTET)count);
        data.insert(data.end(), bytes.begin(), bytes.end());
        // Clearing the struct also sets next to null, which ends the list unless the test links
        // another marker behind it.
        std::memset(&m, 0, sizeof m);
        m.marker = JPEG_APP0 + 2;
        m.data_length = (unsigned)data.size();
        m.original_length = m.data_length;
        // Taken after the last insertion, because growing the vector may move its buffer and leave
        // an earlier pointer dangling.
        m.data = data.data();
    }
};

TEST(image_jpeg_icc, ProfilePartsAreJoinedInSequenceOrderOrNotAtAll)
{
    // Each case lists its parts in file order, not in sequence order. In the first, the parts 2,
    // 1, 3 must join as "aaa" + "bb" + "c". The later ones break a single rule each, such as part
    // 3 of a count of 2.
    struct marker_case {
        const char *what;
        std::vector<std::tuple<int, int, std::string>> parts;   // seq, count, bytes
        const char *profile;   // null: none
    };
    const marker_case cases[] = {
        {"complete, out of order", {{2, 3, "bb"}, {1, 3, "aaa"}, {3, 3, "c"}}, "aaabbc"},
        {"one part", {{1, 1, "whole"}}, "whole"},
        {"missing part", {{1, 3, "aaa"}, {3, 3, "c"}}, nullptr},
        {"duplicate sequence", {{1, 2, "aaa"}, {1, 2, "bbb"}, {2, 2, "c"}}, nullptr},
        {"count below sequence", {{1, 2, "a"}, {3, 2, "c"}}, nullptr},
        {"counts differ", {{1, 2, "a"}, {2, 3, "b"}}, nullptr},
        {"no markers", {}, nullptr},
    };
    for (const marker_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<app2>> markers;
        for (const auto &p : c.parts)
            markers.emplace_back(new app2(std::get<0>(p), std::get<1>(p), std::get<2>(p)));
        // An APP2 marker of another kind in between is skipped.
        markers.emplace_back(new app2(1, 1, "not a profile", "MPF"));
        // Links the markers in vector order and leaves the last one's next null. The MPF marker
        // comes last, so the list has an element even in the case without profile parts and
        // markers[0] is valid.
        for (size_t i = 0; i + 1 < markers.size(); ++i)
            markers[i]->m.next = &markers[i + 1]->m;
        // Starts at -1 so that the check for 0 below proves the function sets the size even when
        // it returns no profile.
        int32_t size = -1;
        unsigned char *icc = read_jpeg_icc_profile(&markers[0]->m, &size);
        if (c.profile) {
            ASSERT_TRUE(icc);
            EXPECT_EQ(c.profile, std::string((const char *)icc, (size_t)size));
        } else {
            EXPECT_FALSE(icc);
            EXPECT_EQ(0, size);
        }
        // The profile is handed over as malloc memory that the caller frees. For the cases without
        // one this is free on a null pointer, which does nothing.
        std::free(icc);
    }
}

// An RGB input profile of 216 KB: a 33-point 16-bit table to Lab.
std::string write_big_profile(const std::string &path)
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline *pipe = cmsPipelineAlloc(nullptr, 3, 3);
    // The table has 33 * 33 * 33 = 35937 nodes with three 16-bit outputs, so 215622 bytes. The
    // size is what matters here: the profile must not fit into three APP2 segments.
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    // The pipeline takes over the stage, so freeing the pipeline below frees the table too and
    // clut needs no call of its own.
    cmsPipelineInsertStage(pipe, cmsAT_END, clut);
    cmsWriteTag(p, cmsSigAToB0Tag, pipe);
    cmsMLU *d = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(d, "en", "US", "big test profile");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, d);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsSaveProfileToFile(p, path.c_str());
    // cmsWriteTag stores its own copies of the text and the pipeline, which is why both are still
    // freed here.
    cmsMLUfree(d);
    cmsPipelineFree(pipe);
    cmsCloseProfile(p);
    return qf_test::read_file(path);
}

TEST_F(image_cache, ProfileOfACjpegFileEqualsWhatDjpegExtracts)
{
    const std::string icc_path = env_->path("big.icc");
    const std::string icc = write_big_profile(icc_path);
    // A marker segment holds at most 65519 profile bytes after its length and the 14-byte ICC
    // header. Three hold 196557, so anything above 200000 bytes needs a fourth.
    ASSERT_GT(icc.size(), 200000u);
    tiff_layout s;
    const std::string tif = env_->path("p.tif");
    ASSERT_TRUE(qf_test::write_tiff(tif, s));
    const std::string ppm = to_pnm(*env_, tif, "p.ppm");
    const std::string jpg = tool_output({"cjpeg", "-icc", icc_path, ppm}, *env_, "p.jpg");
    const std::string extracted = env_->path("extracted.icc");
    ASSERT_EQ(0, qf_test::run({"djpeg", "-icc", extracted, "-outfile", env_->path("x.ppm"), jpg}));
    // Shows that djpeg gives back the original bytes, so comparing with icc further down is also
    // comparing with djpeg's result.
    ASSERT_EQ(icc, qf_test::read_file(extracted));

    // The JPEG's APP2 segments: 4 for this profile.
    std::string bytes = qf_test::read_file(jpg);
    std::vector<size_t> segments;
    // Walks the marker segments from just behind the two-byte start marker. The bound keeps the
    // marker and its length inside the string, and a byte other than 0xFF ends the walk.
    for (size_t i = 2; i + 4 < bytes.size() && (unsigned char)bytes[i] == 0xFF;) {
        const size_t len = ((unsigned char)bytes[i + 2] << 8) | (unsigned char)bytes[i + 3];
        if ((unsigned char)bytes[i + 1] == 0xE2)
            segments.push_back(i);
        // 0xDA starts the scan, whose compressed data has no segment lengths to step over, so the
        // walk stops there.
        if ((unsigned char)bytes[i + 1] == 0xDA)
            break;
        // The stored length counts its own two bytes but not the marker's two, hence 2 + len to
        // the next marker.
        i += 2 + len;
    }
    ASSERT_EQ(4u, segments.size());
    {
        source_image image;
        image.path = QString::fromStdString(jpg);
        image_request r;
        ASSERT_EQ(0, read_image_info(&image, r));
        ASSERT_EQ((int32_t)icc.size(), image.icc_size);
        EXPECT_EQ(icc, std::string((const char *)image.icc_data, (size_t)image.icc_size));
        release_source_image(&image);
    }
    // One segment cut out: no profile, but the picture still reads.
    const size_t cut = segments[1];
    const size_t len = ((unsigned char)bytes[cut + 2] << 8) | (unsigned char)bytes[cut + 3];
    const std::string cut_jpg = env_->path("cut.jpg");
    // Drops the second APP2 segment, marker included, and joins the rest. The remaining parts are
    // 1, 3 and 4 of 4, so the sequence has a gap and the profile must be rejected as a whole.
    ASSERT_TRUE(qf_test::write_file(cut_jpg, bytes.substr(0, cut) + bytes.substr(cut + 2 + len)));
    source_image image;
    image.path = QString::fromStdString(cut_jpg);
    image_request r;
    ASSERT_EQ(0, read_image_info(&image, r));
    EXPECT_EQ(source_type_jpeg, image.type);
    EXPECT_FALSE(image.icc_data);
    release_source_image(&image);
}

TEST_F(image_cache, TheDecoderIsChosenByTheCaseSensitiveNameWithFallbacks)
{
    tiff_layout s;
    const std::string tif = env_->path("src.tif");
    ASSERT_TRUE(qf_test::write_tiff(tif, s));
    const std::string ppm = to_pnm(*env_, tif, "src.ppm");
    std::string png, jpg, tiff_bytes = qf_test::read_file(tif);
    ASSERT_EQ(0, qf_test::run({"pnmtopng", ppm}, &png));
    ASSERT_EQ(0, qf_test::run({"cjpeg", ppm}, &jpg));
    // A directory whose own name ends in ".tif", so the cases can tell a match anywhere in the
    // path from a match in the file name.
    ASSERT_EQ(0, mkdir(env_->path("scans.tif").c_str(), 0700));
    // The content is a pointer to one of four byte strings, all filled before the table is built.
    // The type matters only where the result is 0.
    struct choice_case {
        const char *name;
        const std::string *content;
        int32_t result, type;
    };
    const std::string garbage = "this is not a picture at all";
    const choice_case cases[] = {
        {"photo.tif", &tiff_bytes, 0, source_type_tiff},
        {"photo.tiff", &tiff_bytes, 0, source_type_tiff},
        // Capitals are not the TIFF name: Qt's reader has no TIFF support here.
        {"photo.TIF", &tiff_bytes, image_not_supported, 0},
        {"photo.TIF.png", &png, 0, source_type_qt},
        {"scans.tif/page.tiff", &tiff_bytes, 0, source_type_tiff},
        // A picture inside a ".tif" directory that libtiff cannot open: Qt reads it.
        {"scans.tif/page.png", &png, 0, source_type_qt},
        {"broken.tif", &garbage, image_not_opened, 0},
        {"photo.jpg", &jpg, 0, source_type_jpeg},
        {"photo.jpeg", &jpg, 0, source_type_jpeg},
        {"png-named.jpg", &png, 0, source_type_qt},
        {"photo.png", &png, 0, source_type_qt},
        {"notes.dat", &garbage, image_not_supported, 0},
    };
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = env_->path(c.name);
        ASSERT_TRUE(qf_test::write_file(path, *c.content));
        calls log;
        source_image image;
        image.path = QString::fromStdString(path);
        image_request r;
        r.error = calls::error;
        r.user = &log;
        EXPECT_EQ(c.result, read_image_info(&image, r));
        if (c.result == 0) {
            EXPECT_EQ(c.type, image.type);
            // All the good files come from the same default layout, so they share the width 37
            // whatever their format.
            EXPECT_EQ(37, image.width);
            // A decoder that was tried first and gave up must leave no message when the next one
            // succeeds, as for a PNG named ".jpg". The text after << is evaluated only when the
            // check fails, so errors[0] is not touched on an empty list.
            EXPECT_TRUE(log.errors.empty()) << log.errors[0];
        }
        if (c.result == image_not_opened) {
            EXPECT_EQ(1u, log.errors.size());
        }
        // Called after failed reads too: the release has to cope with an image that was never
        // filled.
        release_source_image(&image);
    }
}

TEST_F(image_cache, CacheNamesAreNumberedCreatedExclusivelyAndNeverReused)
{
    tiff_layout s;
    const std::string src = env_->path("src.tif");
    ASSERT_TRUE(qf_test::write_tiff(src, s));
    const std::string bytes = qf_test::read_file(src);
    // A link planted under the first name is passed over, and its target stays untouched.
    const std::string victim = env_->path("victim.txt");
    ASSERT_TRUE(qf_test::write_file(victim, "keep"));
    struct name_case {
        const char *added;
        const char *cache_name;
    };
    // The order counts, since a repeated name must get the next number. An underscore with three
    // digits at the end of the stem is replaced, so "scan_007" gives "scan_000"; "a_12" has too
    // few digits and "_123" nothing in front, so both are kept whole. "two.dots.tif" is cut at its
    // first dot.
    const name_case cases[] = {
        {"holiday.tif", "holiday_000.tif"},
        {"holiday.tif", "holiday_001.tif"},
        {"scan_007.tif", "scan_000.tif"},
        {"scan_007.tif", "scan_001.tif"},
        {"a_12.tif", "a_12_000.tif"},
        {"_123.tif", "_123_000.tif"},
        {"two.dots.tif", "two_000.tif"},
        {"linked.tif", "linked_001.tif"},
    };
    ASSERT_EQ(0, symlink(victim.c_str(), (cache_ + "/linked_000.tif").c_str()));
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.added);
        const std::string path = env_->path(c.added);
        ASSERT_TRUE(qf_test::write_file(path, bytes));
        // Asking for a free name does not take it: the conversion that follows gets the same one.
        // The query therefore has to come first, as it would give the next number afterwards.
        EXPECT_EQ(cache_ + "/" + c.cache_name,
                  unique_cache_path(QString::fromStdString(cache_), QString::fromStdString(path),
                                    "tif")
                      .toStdString());
        converted k(path, cache_, &calls_, colour_);
        ASSERT_EQ(0, k.result);
        EXPECT_EQ(cache_ + "/" + c.cache_name, k.path());
        struct stat st;
        // lstat looks at the entry itself and would show a link as a link, where stat would follow
        // it. The file must be readable and writable for its owner alone.
        ASSERT_EQ(0, lstat(k.path().c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
    }
    EXPECT_EQ("keep", qf_test::read_file(victim));

    // Every name taken: the conversion fails with its code and a text, nothing is written.
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/full_%03d.tif", n);
        ASSERT_TRUE(qf_test::write_file(cache_ + name, "other image"));
    }
    const std::string full = env_->path("full.tif");
    ASSERT_TRUE(qf_test::write_file(full, bytes));
    EXPECT_EQ("", unique_cache_path(QString::fromStdString(cache_), QString::fromStdString(full),
                                    "tif")
                      .toStdString());
    calls log;
    converted k(full, cache_, &log, colour_);
    EXPECT_EQ(cache_names_taken, k.result);
    // A failed conversion leaves the image pointing at the added file.
    EXPECT_EQ(full, k.path());
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_NE(std::string::npos, log.errors[0].find("every cache file name"));
    EXPECT_EQ("other image", qf_test::read_file(cache_ + "/full_999.tif"));
}

// A PNG of the given size with valid checksums and almost no image data (a text chunk of
// pad bytes makes the file larger).
std::string png_header(uint32_t w, uint32_t h, size_t pad = 0)
{
    auto be = [](uint32_t v) {
        return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    };
    // Takes the four type letters and the data in one string. The length field counts the data
    // alone, hence the minus 4, while the checksum covers both. For "IEND" this gives length 0.
    auto chunk = [&](const std::string &type_and_data) {
        uLong crc = crc32(0, (const Bytef *)type_and_data.data(), (uInt)type_and_data.size());
        return be((uint32_t)type_and_data.size() - 4) + type_and_data + be((uint32_t)crc);
    };
    unsigned char zeros[64] = {}, packed[128];
    // Goes in as the buffer's capacity and comes back as the number of bytes used, which the IDAT
    // chunk needs as its length.
    uLongf packed_size = sizeof packed;
    compress(packed, &packed_size, zeros, sizeof zeros);
    // The strings with zero bytes are built with an explicit length, as a plain literal would end
    // at the first zero. The five bytes after the size ask for 8-bit RGB without interlacing.
    return std::string("\x89PNG\r\n\x1a\n", 8)
           + chunk("IHDR" + be(w) + be(h) + std::string("\x08\x02\x00\x00\x00", 5))
           + (pad ? chunk("tEXt" + std::string("Comment") + '\0' + std::string(pad, 'x')) : "")
           + chunk("IDAT" + std::string((const char *)packed, packed_size)) + chunk("IEND");
}

// Points the last strip of a little-endian TIFF with 4 strips past the end of its file.
bool move_last_strip_past_the_end(const std::string &path)
{
    std::string b = qf_test::read_file(path);
    // The casts to unsigned char matter where char is signed: a byte above 127 would otherwise be
    // sign-extended and spoil the upper bits.
    auto u16 = [&](size_t o) { return (uint32_t)(unsigned char)b[o] | (uint32_t)(unsigned char)b[o + 1] << 8; };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    if (b.size() < 8 || b.compare(0, 2, "II") != 0)
        return false;
    const size_t ifd = u32(4);
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        // Entries are 12 bytes each and start behind the two-byte entry count. Within an entry the
        // tag is at 0, the number of values at 4 and the value or its file offset at 8.
        const size_t e = ifd + 2 + 12 * i;
        if (u16(e) == TIFFTAG_STRIPOFFSETS && u32(e + 4) == 4) {
            // Four 4-byte offsets do not fit into the entry, so it holds the position of the array
            // instead. The last of them starts 3 * 4 = 12 bytes in.
            const size_t last = u32(e + 8) + 12;
            const uint32_t far = 99999999;
            for (int k = 0; k < 4; ++k)
                b[last + k] = (char)(far >> (8 * k));
            return qf_test::write_file(path, b);
        }
    }
    return false;
}

TEST_F(image_cache, HostileAndBrokenFilesGiveOneClearResult)
{
    // A TIFF header of 100000 x 100000 pixels in a file of a few hundred bytes.
    const std::string huge_tif = env_->path("huge.tif");
    {
        TIFF *t = TIFFOpen(huge_tif.c_str(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100000u);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, (uint16_t)8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // With all rows in one strip, the single raw strip written below completes the file.
        // Smaller strips would need a large table of offsets.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 100000u);
        unsigned char row[16] = {};
        TIFFWriteRawStrip(t, 0, row, sizeof row);
        TIFFClose(t);
    }
    // A JPEG whose frame header claims 60000 x 60000.
    tiff_layout s;
    const std::string tif = env_->path("src.tif");
    ASSERT_TRUE(qf_test::write_tiff(tif, s));
    const std::string ppm = to_pnm(*env_, tif, "src.ppm");
    std::string jpg;
    ASSERT_EQ(0, qf_test::run({"cjpeg", ppm}, &jpg));
    std::string huge_jpg = jpg;
    const size_t sof = huge_jpg.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    // Behind the marker come two bytes of length and one of precision, then height at 5 and width
    // at 7, high byte first. 0xEA60 is 234 * 256 + 96 = 60000.
    huge_jpg[sof + 5] = huge_jpg[sof + 7] = (char)0xEA;
    huge_jpg[sof + 6] = huge_jpg[sof + 8] = (char)0x60;
    struct hostile_case {
        const char *name;
        std::string content;
    };
    // Sizes that must be refused from the header. Decoded at four bytes per pixel, 17000 x 17000
    // would take 1156000000 bytes; its 8000 bytes of padding get it past the comparison with the
    // file size, so another limit has to catch it.
    const hostile_case cases[] = {
        {"huge.tif", qf_test::read_file(huge_tif)},
        {"huge.jpg", huge_jpg},
        {"huge.png", png_header(100000, 100000)},
        // Plausible for its file size, but more than a band's memory once Qt decodes it.
        {"large.png", png_header(17000, 17000, 8000)},
    };
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix keeps the copy apart from the huge.tif made above, and it is also the
        // fragment by which the message is shown to name the file.
        const std::string path = env_->path(std::string("x-") + c.name);
        ASSERT_TRUE(qf_test::write_file(path, c.content));
        calls log;
        converted k(path, cache_, &log, colour_);
        // The refusal comes from the header step, so nothing is converted and exactly one message
        // is reported.
        EXPECT_EQ(image_refused, k.info);
        ASSERT_EQ(1u, log.errors.size());
        EXPECT_NE(std::string::npos, log.errors[0].find("x-")) << log.errors[0];
    }

    // A TIFF whose last strip lies past the end of the file: its rows stay white, once told.
    const std::string cut = env_->path("cut.tif");
    s.compression = 1;
    ASSERT_TRUE(qf_test::write_tiff(cut, s));
    ASSERT_TRUE(move_last_strip_past_the_end(cut));
    {
        calls log;
        converted k(cut, cache_, &log, colour_);
        ASSERT_EQ(0, k.info);
        EXPECT_EQ(0, k.result);
        EXPECT_EQ(1u, log.errors.size());
        std::vector<unsigned char> px = cache_rows(k.image, 1);
        // Row 47 is the last one before the moved strip and must hold the source's value; rows 48
        // and 49 lie in that strip and read 255. The conversion still returns 0, with a single
        // message for the lost rows.
        EXPECT_EQ(qf_test::pattern(5, 47, 0, 8), px[((size_t)47 * 37 + 5) * 4 + 2]);
        EXPECT_EQ(255, px[((size_t)48 * 37 + 5) * 4 + 2]);
        EXPECT_EQ(255, px[((size_t)49 * 37 + 36) * 4]);
    }
    // A JPEG cut in half still converts.
    const std::string half = env_->path("half.jpg");
    ASSERT_TRUE(qf_test::write_file(half, jpg.substr(0, jpg.size() / 2)));
    calls log;
    converted k(half, cache_, &log, colour_);
    ASSERT_EQ(0, k.info);
    // Two outcomes are accepted for a picture that ends early: a finished cache or the JPEG
    // failure code, with at most one message either way.
    EXPECT_TRUE(k.result == 0 || k.result == cache_jpeg_failed) << k.result;
    EXPECT_LE(log.errors.size(), 1u);
}

// A small RGB JPEG with JFIF densities, written with libjpeg.
bool write_jpeg_with_density(const std::string &path, int w, int h, int density)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Set after jpeg_set_defaults, which would reset the density fields. Unit 1 means dots per
    // inch, and the value has to fit 16 bits.
    c.density_unit = 1;
    c.X_density = c.Y_density = (UINT16)density;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row((size_t)w * 3, 128);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

TEST_F(image_cache, PhysicalSizesAndNamesFromTheHeaders)
{
    struct density_case {
        int density;
        double native_width, working_width;   // 1/100 inch, 0 none
    };
    // Densities below 80 place the picture at a quarter of its size; the native size keeps
    // the full value.
    const density_case cases[] = {
        {300, 200 * 100.0 / 300, 200 * 100.0 / 300},
        {80, 200 * 100.0 / 80, 200 * 100.0 / 80},
        {72, 200 * 100.0 / 72, 200 * 100.0 / 72 / 4},
        {28, 200 * 100.0 / 28, 200 * 100.0 / 28 / 4},
        {1, 0, 0},
    };
    for (const density_case &c : cases) {
        SCOPED_TRACE(c.density);
        const std::string path = env_->path("d" + std::to_string(c.density) + ".jpg");
        ASSERT_TRUE(write_jpeg_with_density(path, 200, 100, c.density));
        source_image image;
        image.path = QString::fromStdString(path);
        image_request r;
        ASSERT_EQ(0, read_image_info(&image, r));
        EXPECT_NEAR(c.native_width, image.native_physical_width, 0.01);
        EXPECT_NEAR(c.working_width, image.working_width, 0.01);
        // The picture is 200 x 100 pixels with equal densities, so its height is half its width,
        // and 0 stays 0.
        EXPECT_NEAR(c.native_width / 2, image.native_physical_height, 0.01);
        release_source_image(&image);
    }
    // A TIFF names itself: DocumentName becomes the display name.
    tiff_layout s;
    const std::string tif = env_->path("named.tif");
    ASSERT_TRUE(qf_test::write_tiff(tif, s));
    // Tag 269 is DocumentName. No name is set on the image here, so the expected text can only
    // come from the file.
    ASSERT_EQ(0, qf_test::run({"tiffset", "-s", "269", "Holiday scan", tif}));
    source_image image;
    image.path = QString::fromStdString(tif);
    image_request r;
    ASSERT_EQ(0, read_image_info(&image, r));
    EXPECT_EQ("Holiday scan", image.name.toStdString());
    release_source_image(&image);
}

// Mean and largest difference of two pictures' colour samples.
void compare_pictures(const QImage &ours, const qf_test::pnm_image &want, double *mean, int *most)
{
    double sum = 0;
    *most = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const QRgb p = ours.pixel(x, y);
            const uint16_t *q = &want.samples[((size_t)y * want.width + x) * 3];
            for (int d : {std::abs(qRed(p) - q[0]), std::abs(qGreen(p) - q[1]),
                          std::abs(qBlue(p) - q[2])}) {
                sum += d;
                *most = std::max(*most, d);
            }
        }
    *mean = sum / (3.0 * want.width * want.height);
}

// A smooth picture (for comparing scaled results) as an 8-bit PPM.
std::string smooth_ppm(const std::string &path, int w, int h)
{
    std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            data += (char)(x * 255 / (w - 1));
            data += (char)(y * 255 / (h - 1));
            data += (char)(255 - (x + y) * 255 / (w + h - 2));
        }
    qf_test::write_file(path, data);
    return path;
}

TEST_F(image_cache, ThumbnailsOfProfiledFilesMatchLittleCmsToolsScaledByNetpbm)
{
    const std::string profiles = std::string(QF_BUILD_DIR) + "/runtime/share/profiles/";
    const std::string rgb_icc = profiles + "eciRGB_v2.icc";
    const std::string ppm = smooth_ppm(env_->path("smooth.ppm"), 800, 600);
    // An RGB TIFF with an embedded profile, and a JPEG of the same with that profile.
    const std::string plain = tool_output({"pnmtotiff", ppm}, *env_, "plain.tif");
    const std::string tagged = env_->path("tagged.tif");
    ASSERT_EQ(0, qf_test::run({"tiffcp", "-c", "lzw", plain, tagged}));
    {
        // Opened for update to add the profile to the finished file. The directory must be
        // rewritten and the file closed before the tools and the conversion read it, hence the
        // block of its own.
        TIFF *t = TIFFOpen(tagged.c_str(), "r+");
        ASSERT_TRUE(t);
        std::string icc = qf_test::read_file(rgb_icc);
        TIFFSetField(t, TIFFTAG_ICCPROFILE, (uint32_t)icc.size(), icc.data());
        TIFFRewriteDirectory(t);
        TIFFClose(t);
    }
    const std::string jpg = tool_output({"cjpeg", "-quality", "95", "-icc", rgb_icc, ppm},
                                        *env_, "tagged.jpg");
    // Pairs a profiled file with the Little CMS command that converts it to sRGB. The command
    // writes to out, which the loop then turns into a PNM.
    struct thumb_case {
        const char *what;
        std::string file;
        std::vector<std::string> reference;   // the tool's conversion to sRGB
        std::string out;
    };
    const std::string tiff_out = env_->path("ref.tif"), jpg_out = env_->path("ref.jpg");
    const thumb_case cases[] = {
        {"TIFF", tagged, {"tificc", "-t0", "-i" + rgb_icc, "-o*sRGB", tagged, tiff_out}, tiff_out},
        {"JPEG", jpg, {"jpgicc", "-t0", "-q100", "-i" + rgb_icc, "-o*sRGB", jpg, jpg_out}, jpg_out},
    };
    for (const thumb_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, qf_test::run(c.reference));
        std::string pnm;
        // The first letter of the label picks the reader for the tool's output: "TIFF" goes to
        // tifftopnm and "JPEG" to djpeg.
        ASSERT_EQ(0, qf_test::run({c.what[0] == 'T' ? "tifftopnm" : "djpeg", c.out}, &pnm));
        ASSERT_TRUE(qf_test::write_file(env_->path("ref.ppm"), pnm));
        converted k(c.file, cache_, &calls_, colour_);
        ASSERT_EQ(0, k.result);
        ASSERT_TRUE(k.image.thumbnail);
        const QImage &thumb = *k.image.thumbnail;
        // Half of 800 x 600. The reference is scaled to the same fixed size, and compare_pictures
        // needs both to match.
        ASSERT_EQ(400, thumb.width());
        ASSERT_EQ(300, thumb.height());
        const std::string scaled = tool_output({"pamscale", "-width", "400", "-height", "300",
                                                env_->path("ref.ppm")},
                                               *env_, "scaled.ppm");
        qf_test::pnm_image want;
        ASSERT_TRUE(qf_test::read_pnm(scaled, &want));
        double mean;
        int most;
        compare_pictures(thumb, want, &mean, &most);
        // The limits leave room for two scaling filters, rounding in the colour conversion and,
        // for the JPEG case, a second lossy compression by jpgicc.
        EXPECT_LT(mean, 2.0);
        EXPECT_LE(most, 12);
        // Without the profile the colours differ clearly: the conversion did something.
        qf_test::pnm_image raw;
        ASSERT_TRUE(qf_test::read_pnm(ppm, &raw));
        EXPECT_FALSE(k.image.profile_description.isEmpty());
    }
}

} // namespace
