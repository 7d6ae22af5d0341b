// Tests of the TIFF row reader: every layout (strips, tiles, one tall strip) with every sample
// format at 8 and 16 bits, orientations against netpbm's pamflip, and libtiff's messages
// reaching the request that opened the file, one text per request.
#include <gtest/gtest.h>

#include <QString>
#include <cstdarg>
#include <string>
#include <tiffio.h>
#include <vector>

#include "common/test_env.h"
#include "composer/sources/image_fixture.h"
#include "sources/image_decoder.h"
#include "sources/source_image.h"
#include "sources/tiff_errors.h"
#include "sources/tiff_row_reader.h"

namespace {

using qf_test::pattern;
using qf_test::tiff_layout;

// Writes small TIFF files, opens them through read_image_info and compares the rows from
// read_tiff_rows with values worked out apart from the reader. Expected pixels come from the
// pattern the files are written with, or from netpbm's tools where a picture has to be turned. An
// opened object holds the image for one test scope, and an error_log gathers the messages its
// request receives. The last tests drive the message sink directly and check that messages of
// different files stay apart.
struct error_log {
    std::vector<std::string> texts;
    static void call(const char *module, const char *text, void *user)
    {
        ((error_log *)user)->texts.push_back(std::string(module) + ": " + text);
    }
};

// A picture read through the decoder's header, as the source adds it.
struct opened {
    source_image image;
    int32_t result = 0;
    explicit opened(const std::string &path, error_log *log = nullptr)
    {
        image.path = QString::fromStdString(path);
        image_request r;
        r.error = error_log::call;
        r.user = log;
        // error_log::call writes through its user pointer without a check, so a request without a
        // log must carry no callback either.
        if (!log)
            r.error = nullptr;
        result = read_image_info(&image, r);
    }
    // Release happens at the end of the scope, so a log has to be declared before the opened
    // object that reports to it; it then lives longer.
    ~opened() { release_source_image(&image); }
};

// One sample format as it is stored in the file. photometric holds the value of the TIFF tag: 1
// for grey with black at 0, 2 for RGB and 5 for CMYK. extra is the kind of the additional sample,
// with 0 where none is declared, as in the CMYK rows with a fifth sample.
struct format_case {
    const char *what;
    int32_t samples, bits, photometric, extra;
};

// Other tests take plain 8-bit RGB from here as formats[4], so a new entry must not be put before
// it.
const format_case formats[] = {
    {"grey", 1, 8, 1, 0},          {"grey 16", 1, 16, 1, 0},
    {"grey+alpha", 2, 8, 1, 1},    {"grey+alpha 16", 2, 16, 1, 1},
    {"RGB", 3, 8, 2, 0},           {"RGB 16", 3, 16, 2, 0},
    {"RGBA", 4, 8, 2, 2},          {"RGBA 16", 4, 16, 2, 2},
    {"CMYK", 4, 8, 5, 0},          {"CMYK 16", 4, 16, 5, 0},
    {"CMYK+extra", 5, 8, 5, 0},    {"CMYK+extra 16", 5, 16, 5, 0},
};

// The pixel the reader must deliver for file pixel (x, y), out_bytes per sample.
std::vector<uint32_t> expected(const format_case &f, int32_t x, int32_t y, int32_t out_bytes)
{
    // Gives sample c at the depth asked for. From 16 to 8 bits the high byte is kept, so 0x1234
    // becomes 0x12. From 8 to 16 bits the byte is repeated by the factor 257, so 0xAB becomes
    // 0xABAB and 255 becomes the full 65535.
    auto s = [&](int c) {
        uint32_t v = pattern(x, y, c, f.bits);
        if (f.bits == 16 && out_bytes == 1)
            return v >> 8;
        if (f.bits == 8 && out_bytes == 2)
            return v * 257;
        return v;
    };
    const uint32_t full = out_bytes == 2 ? 0xFFFF : 0xFF;
    // CMYK samples keep the order of the file, and a fifth sample follows them instead of being
    // dropped.
    if (f.photometric == 5) {
        std::vector<uint32_t> p = {s(0), s(1), s(2), s(3)};
        if (f.samples > 4)
            p.push_back(s(4));
        return p;
    }
    // Grey is repeated in the three colour places. The fourth place holds the file's alpha, or the
    // full value if the file has none.
    if (f.samples <= 2)
        return {s(0), s(0), s(0), f.samples == 2 ? s(1) : full};
    // Colours are delivered blue first, so the file's samples 0, 1, 2 come out as 2, 1, 0.
    return {s(2), s(1), s(0), f.samples == 4 ? s(3) : full};
}

void check_rows(const format_case &f, source_image &image, int32_t first, int32_t rows,
                int32_t out_bytes)
{
    // Pixels have four samples, or five if the file has more than four; this must agree with the
    // length of what expected returns, as it is indexed up to P below.
    const int P = f.samples > 4 ? 5 : 4;
    // The buffer is filled with a pattern first, so that samples the reader leaves unwritten are
    // likely to show up as wrong.
    std::vector<unsigned char> buf((size_t)image.width * rows * P * out_bytes, 0xAB);
    ASSERT_EQ(0, read_tiff_rows(&image, buf.data(), out_bytes, first, rows, nullptr, false));
    // Comparison ends with the pixel that brings the count to three, so one broken format doesn't
    // bury the others in messages.
    int wrong = 0;
    for (int32_t r = 0; r < rows && wrong < 3; ++r)
        for (int32_t x = 0; x < image.width && wrong < 3; ++x) {
            std::vector<uint32_t> want = expected(f, x, first + r, out_bytes);
            for (int c = 0; c < P; ++c) {
                size_t i = ((size_t)r * image.width + x) * P + c;
                uint32_t got = out_bytes == 2 ? ((uint16_t *)buf.data())[i] : buf[i];
                if (got != want[(size_t)c]) {
                    ADD_FAILURE() << "row " << first + r << " x " << x << " sample " << c
                                  << ": " << got << " != " << want[(size_t)c];
                    ++wrong;
                }
            }
        }
}

TEST(tiff_row_reader, EveryLayoutAndSampleFormatDeliversTheFilePixels)
{
    qf_test::env e;
    struct layout_case {
        const char *what;
        int32_t width, height, rows_per_strip;
        bool tiled;
        int32_t first, rows;
    };
    // The bands start and end away from the borders of the storage. Rows 3 to 42 cut into strips
    // of 16, and rows 5 to 49 reach the bottom tiles, of which only two rows are picture, as 50 =
    // 3 * 16 + 2. The tall strip is entered at row 2040, far from its start.
    const layout_case layouts[] = {
        {"strips of 16 rows", 37, 50, 16, false, 3, 40},
        {"tiles of 16 x 16", 37, 50, 16, true, 5, 45},
        {"one strip of 3000 rows", 5, 3000, 3000, false, 2040, 960},
    };
    for (const layout_case &l : layouts)
        for (const format_case &f : formats) {
            SCOPED_TRACE(std::string(l.what) + ", " + f.what);
            tiff_layout s;
            s.width = l.width;
            s.height = l.height;
            s.rows_per_strip = l.rows_per_strip;
            s.samples = f.samples;
            s.bits = f.bits;
            s.photometric = f.photometric;
            s.extra = f.extra;
            std::string path = e.path("in.tif");
            ASSERT_TRUE(qf_test::write_tiff(path, s));
            // The strip file is copied into tiles by tiffcp, which changes the layout but not the
            // pixels, so the same expectation serves both.
            if (l.tiled) {
                std::string tiled = e.path("tiled.tif");
                ASSERT_EQ(0, qf_test::run({"tiffcp", "-t", "-w", "16", "-l", "16", path, tiled}));
                path = tiled;
            }
            error_log log;
            opened o(path, &log);
            ASSERT_EQ(0, o.result);
            // A tile width of 0 is how the image says that it is stored in strips.
            EXPECT_EQ(l.tiled ? 16 : 0, o.image.tile_width);
            check_rows(f, o.image, l.first, l.rows, f.bits / 8);
            // The second reading converts the depth: 16-bit files are also read as 8 bits, and
            // 8-bit files with at least three samples as 16. Grey files of 8 bits are read at
            // their own depth alone.
            if (f.bits == 16)
                check_rows(f, o.image, l.first, l.rows, 1);
            else if (f.samples >= 3)
                check_rows(f, o.image, l.first, l.rows, 2);
            // A message counts as a failure even if the pixels were right.
            for (const std::string &t : log.texts)
                ADD_FAILURE() << t;
        }
}

TEST(tiff_row_reader, BandAfterBandKeepsTheReaderAndClosesAtTheEnd)
{
    qf_test::env e;
    tiff_layout s;
    s.height = 100;
    std::string path = e.path("bands.tif");
    ASSERT_TRUE(qf_test::write_tiff(path, s));
    opened o(path);
    ASSERT_EQ(0, o.result);
    const format_case &rgb = formats[4];
    std::vector<unsigned char> buf((size_t)s.width * 4 * 30);
    tiff_row_reader *state = nullptr;
    // The bands begin at rows 0, 30, 60 and 90, and the last has 10 rows. The final argument is
    // true for that one alone, as 90 + 10 reaches 100.
    for (int32_t y = 0; y < 100; y += 30) {
        const int32_t n = std::min(30, 100 - y);
        ASSERT_EQ(0, read_tiff_rows(&o.image, buf.data(), 1, y, n, &state, y + n >= 100));
        // Between bands the reader stays in state and the file stays open; after the last band
        // both pointers must be null.
        EXPECT_EQ(y + n >= 100, state == nullptr);
        EXPECT_EQ(y + n < 100, o.image.tif != nullptr);
        // The last row of the band is checked, at rows 29, 59, 89 and 99, which would show a
        // reader that lost its place from one call to the next.
        std::vector<uint32_t> want = expected(rgb, 36, y + n - 1, 1);
        const unsigned char *p = buf.data() + ((size_t)(n - 1) * s.width + 36) * 4;
        EXPECT_EQ(want, std::vector<uint32_t>(p, p + 4));
    }
    // The file is closed by now, so a further read has to be refused with -2.
    EXPECT_EQ(-2, read_tiff_rows(&o.image, nullptr, 1, 0, 1, nullptr, false));
}

// The upright picture, as netpbm turns the stored one.
qf_test::pnm_image flipped(qf_test::env &e, const std::string &upright_tiff, int orientation)
{
    // Indexed by the TIFF orientation. Entries 0 and 1 are null and must not be asked for; 2
    // mirrors left to right, 3 turns by 180 degrees and 4 mirrors top to bottom.
    static const char *const flips[] = {nullptr, nullptr, "-lr", "-r180", "-tb"};
    std::string pnm = e.path("stored.pnm"), out = e.path("upright.pnm");
    std::string data;
    EXPECT_EQ(0, qf_test::run({"tifftopnm", upright_tiff}, &data));
    EXPECT_TRUE(qf_test::write_file(pnm, data));
    data.clear();
    EXPECT_EQ(0, qf_test::run({"pamflip", flips[orientation], pnm}, &data));
    EXPECT_TRUE(qf_test::write_file(out, data));
    qf_test::pnm_image img;
    EXPECT_TRUE(qf_test::read_pnm(out, &img));
    return img;
}

TEST(tiff_row_reader, BottomAndRightOriginsAreTurnedOverTheWholeImage)
{
    qf_test::env e;
    struct orientation_case {
        const char *what;
        int32_t samples, photometric;
        bool tiled;
        int32_t orientation;
    };
    const orientation_case cases[] = {
        {"RGB strips, top-right", 3, 2, false, 2},
        {"RGB strips, bottom-right", 3, 2, false, 3},
        {"RGB strips, bottom-left", 3, 2, false, 4},
        {"RGB tiles, bottom-right", 3, 2, true, 3},
        {"grey strips (RGBA interface), bottom-left", 1, 1, false, 4},
        {"grey strips (RGBA interface), top-right", 1, 1, false, 2},
        {"grey tiles (RGBA interface), bottom-right", 1, 1, true, 3},
    };
    for (const orientation_case &c : cases) {
        SCOPED_TRACE(c.what);
        tiff_layout s;
        s.samples = c.samples;
        s.photometric = c.photometric;
        std::string upright = e.path("upright.tif"), path = e.path("turned.tif");
        ASSERT_TRUE(qf_test::write_tiff(upright, s));
        if (c.tiled)
            ASSERT_EQ(0, qf_test::run({"tiffcp", "-t", "-w", "16", "-l", "16", upright, path}));
        else
            ASSERT_EQ(0, qf_test::run({"tiffcp", upright, path}));
        // Tag 274 is the orientation. Setting it leaves the stored pixels as they were, so the
        // reader alone has to turn the picture.
        ASSERT_EQ(0, qf_test::run({"tiffset", "-s", "274", std::to_string(c.orientation), path}));
        // netpbm is given the file without the changed tag, so the turn in the reference is made
        // once, by pamflip.
        qf_test::pnm_image want = flipped(e, upright, c.orientation);
        ASSERT_EQ(s.width, want.width);
        opened o(path);
        ASSERT_EQ(0, o.result);
        std::vector<unsigned char> buf((size_t)s.width * s.height * 4);
        // The whole height is read in one call, so rows from both ends of the file have to change
        // places within the buffer.
        ASSERT_EQ(0, read_tiff_rows(&o.image, buf.data(), 1, 0, s.height, nullptr, true));
        int wrong = 0;
        for (int32_t y = 0; y < s.height && wrong < 3; ++y)
            for (int32_t x = 0; x < s.width && wrong < 3; ++x) {
                const unsigned char *p = buf.data() + ((size_t)y * s.width + x) * 4;
                const uint16_t *q = want.samples.data() + ((size_t)y * s.width + x) * want.channels;
                // A grey reference has one channel, which then stands for all three colours.
                const uint16_t r = q[0], g = q[want.channels > 1 ? 1 : 0],
                               b = q[want.channels > 1 ? 2 : 0];
                // The reference is red first and the reader's pixel blue first, hence the crossed
                // indexes.
                if (p[2] != r || p[1] != g || p[0] != b) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    ++wrong;
                }
            }
    }
}

TEST(tiff_row_reader, ExchangedAxesAreReadAsTopLeftWithOneLogLine)
{
    qf_test::env e;
    tiff_layout s;
    // Orientation 6 exchanges rows and columns, which a mirrored reading cannot express. The test
    // expects the image to report 1 and file row 7 to arrive unturned.
    s.orientation = 6;
    std::string path = e.path("rotated.tif");
    ASSERT_TRUE(qf_test::write_tiff(path, s));
    // Emptied before the file is opened, so the count of log lines below covers this opening and
    // reading alone.
    e.clear_log();
    opened o(path);
    ASSERT_EQ(0, o.result);
    EXPECT_EQ(1, o.image.orientation);
    std::vector<unsigned char> buf((size_t)s.width * 4);
    ASSERT_EQ(0, read_tiff_rows(&o.image, buf.data(), 1, 7, 1, nullptr, false));
    EXPECT_EQ(expected(formats[4], 0, 7, 1), std::vector<uint32_t>(buf.begin(), buf.begin() + 4));
    const std::string log = e.log();
    const std::string line = "orientation 6";
    ASSERT_NE(std::string::npos, log.find(line));
    // The second search starts one character after the first match, so finding nothing proves that
    // the line was logged once.
    EXPECT_EQ(std::string::npos, log.find(line, log.find(line) + 1));
}

TEST(tiff_row_reader, OtherBitDepthsGoThroughTheRgbaInterface)
{
    qf_test::env e;
    // 4-bit grey: libtiff's RGBA interface widens it; 12-bit RGB it cannot read and the file
    // is refused with a text.
    tiff_layout s;
    s.samples = 1;
    s.photometric = 1;
    s.bits = 8;
    std::string grey8 = e.path("grey8.tif"), grey4 = e.path("grey4.pgm.tif");
    ASSERT_TRUE(qf_test::write_tiff(grey8, s));
    std::string pgm;
    ASSERT_EQ(0, qf_test::run({"tifftopnm", grey8}, &pgm));
    ASSERT_TRUE(qf_test::write_file(e.path("g.pgm"), pgm));
    std::string small;
    // A largest value of 15 makes pnmtotiff store four bits per sample, which gives the test its
    // 4-bit file.
    ASSERT_EQ(0, qf_test::run({"pamdepth", "15", e.path("g.pgm")}, &small));
    ASSERT_TRUE(qf_test::write_file(e.path("g4.pgm"), small));
    std::string tif4;
    ASSERT_EQ(0, qf_test::run({"pnmtotiff", e.path("g4.pgm")}, &tif4));
    ASSERT_TRUE(qf_test::write_file(grey4, tif4));
    {
        opened o(grey4);
        ASSERT_EQ(0, o.result);
        EXPECT_TRUE(o.image.rgba_only);
        std::vector<unsigned char> buf((size_t)s.width * 4);
        ASSERT_EQ(0, read_tiff_rows(&o.image, buf.data(), 1, 9, 1, nullptr, false));
        const int v = (int)pattern(5, 9, 0, 8);
        // Sixteen levels over 0 to 255 lie 17 apart, so the nearest one is at most 8 away: 100
        // becomes level 6 and returns as 102. The limit of 9 leaves one more for rounding.
        EXPECT_NEAR(v, (int)buf[5 * 4], 9);   // 4 bits widened again
        // Equal colour bytes show that the pixel is still grey, and the fourth byte below that it
        // is opaque.
        EXPECT_EQ(buf[5 * 4], buf[5 * 4 + 1]);
        EXPECT_EQ(255, buf[5 * 4 + 3]);
    }
    error_log log;
    tiff_layout odd;
    odd.bits = 12;
    odd.compression = 1;
    std::string rgb12 = e.path("rgb12.tif");
    ASSERT_TRUE(qf_test::write_tiff(rgb12, odd));
    opened o(rgb12, &log);
    // The refusal must come from opening the file, before any row is read, with a single text that
    // names the file.
    EXPECT_EQ(image_refused, o.result);
    ASSERT_EQ(1u, log.texts.size());
    EXPECT_NE(std::string::npos, log.texts[0].find("rgb12.tif"));
}

TEST(tiff_row_reader, MessagesReachTheSinkOfTheFileOneTextPerRequest)
{
    struct sink_case {
        std::vector<const char *> messages;
        const char *text;   // null: no call
    };
    // Further messages are counted, not listed: three of them give the first text with "(and 2
    // more)". Without messages the callback must not run at all.
    const sink_case cases[] = {
        {{}, nullptr},
        {{"bad strip"}, "mod: bad strip"},
        {{"bad strip", "second", "third"}, "mod: bad strip (and 2 more)"},
    };
    for (const sink_case &c : cases) {
        error_log log;
        tiff_error_sink sink;
        sink.callback = error_log::call;
        sink.user = &log;
        for (const char *m : c.messages)
            tiff_sink_message(&sink, "mod", m);
        tiff_flush_errors(&sink);
        // The second flush must add nothing, since the first has already delivered the text; the
        // count below would otherwise be 2.
        tiff_flush_errors(&sink);
        if (c.text) {
            ASSERT_EQ(1u, log.texts.size());
            EXPECT_EQ(c.text, log.texts[0]);
        } else {
            EXPECT_TRUE(log.texts.empty());
        }
    }
}

// tiff_error_to_callback takes a va_list, as libtiff's error handlers do, so this wrapper turns
// ordinary arguments into one.
void raise_error_without_file(const char *text, ...)
{
    va_list ap;
    va_start(ap, text);
    tiff_error_to_callback("nofile", text, ap);
    va_end(ap);
}

TEST(tiff_row_reader, EachFileReportsToItsOwnRequestAndUnboundErrorsToTheProcessCopy)
{
    qf_test::env e;
    // Two corrupt files opened for two requests: each request hears only of its own file.
    tiff_layout s;
    s.rows_per_strip = 50;
    std::string a = e.path("a.tif"), b = e.path("b.tif");
    ASSERT_TRUE(qf_test::write_tiff(a, s));
    ASSERT_TRUE(qf_test::write_tiff(b, s));
    for (const std::string &p : {a, b}) {
        std::string data = qf_test::read_file(p);
        // The first 20 bytes are kept, and with them the TIFF header of 8 bytes. The damage has to
        // let both files open and then make their rows fail, which the checks below confirm.
        for (size_t i = 20; i < 400; ++i)
            data[i] = (char)0xFF;
        ASSERT_TRUE(qf_test::write_file(p, data));
    }
    error_log log_a, log_b, log_process;
    // Installed before the files are opened, so a message that missed its own request would land
    // in log_process and be noticed.
    set_process_error_callback(error_log::call, &log_process);
    {
        // Both files are open at the same time, so their messages could be mixed up if the reader
        // kept one common sink.
        opened oa(a, &log_a), ob(b, &log_b);
        ASSERT_EQ(0, oa.result);
        ASSERT_EQ(0, ob.result);
        std::vector<unsigned char> buf((size_t)s.width * 4 * s.height);
        // A reading that fails on damaged data returns -3, unlike the -2 for a file already
        // closed.
        EXPECT_EQ(-3, read_tiff_rows(&oa.image, buf.data(), 1, 0, s.height, nullptr, false));
        EXPECT_EQ(-3, read_tiff_rows(&ob.image, buf.data(), 1, 0, s.height, nullptr, false));
    }
    // Checked after both images have been released, so messages delivered on closing are counted
    // too.
    ASSERT_EQ(1u, log_a.texts.size());
    ASSERT_EQ(1u, log_b.texts.size());
    EXPECT_TRUE(log_process.texts.empty());
    // A message that names no open file goes to the process-wide callback.
    raise_error_without_file("lost %d", 7);
    ASSERT_EQ(1u, log_process.texts.size());
    EXPECT_EQ("nofile: lost 7", log_process.texts[0]);
    // The callback points to a local log, so it is removed before that log goes out of scope;
    // later tests in the process would otherwise write to a dead object.
    set_process_error_callback(nullptr, nullptr);
}

} // namespace
