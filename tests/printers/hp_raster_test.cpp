// HP raster rows rebuilt by the PCL test decoder: screened planes equal the dithered input,
// blank rows are skipped in 1000-row steps, contone rows of methods 10 and 15, raw pixels,
// and the two row encoders on hard rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "printers/hp_fixture.h"
#include "printers/pcl_decoder.h"

namespace qf_test {
namespace {

// Planes of one channel: bytes of plane width, drawn with the given density of set bits.
std::vector<std::string> random_planes(std::mt19937 &rng, int planes, int bytes, int percent)
{
    std::vector<std::string> out(size_t(planes), std::string(size_t(bytes), '\0'));
    // Every bit uses up one random number, even at 0 percent, where none is ever set. A density of
    // 0 therefore gives truly blank planes, which the blank rows of the page test rely on.
    for (auto &p : out)
        for (auto &b : p)
            for (int bit = 0; bit < 8; bit++)
                if (int(rng() % 100) < percent)
                    b = char(b | (1 << bit));
    return out;
}

// A plane as the decoder gives it, zero-padded to the input's width.
std::string padded(std::string s, size_t n)
{
    // This also cuts a longer string, so n has to be the full plane width or extra bytes would go
    // unnoticed.
    s.resize(n, '\0');
    return s;
}

class hp_raster_test : public hp_test {};

TEST_F(hp_raster_test, ScreenedPagesComeBackPlaneForPlane)
{
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const int bytes = 8;   // 64 pixels
    std::vector<std::unique_ptr<held_line>> lines;
    // The zeros place a blank row first, two together and one alone between printed rows, so a
    // wrong skip count would shift the rows that follow.
    const int density[] = {0, 3, 50, 0, 0, 90, 0, 20};
    for (int d : density) {
        std::vector<std::vector<std::string>> ch;
        for (int c = 0; c < 4; c++)
            ch.push_back(random_planes(rng, 2, bytes, d));
        // A held_line points into its own planes and cannot be copied, so the vector holds it by
        // pointer and keeps it alive while print_job() works on the raw pointers.
        lines.emplace_back(new held_line(ch));
    }
    std::vector<held_line *> ptrs;
    for (auto &l : lines)
        ptrs.push_back(l.get());
    ASSERT_EQ(print_job(ptrs), 0);
    pcl_stream s = decode_pcl(out);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.pages.size(), 1u);
    const pcl_page &p = s.pages[0];
    EXPECT_EQ(p.width, 64);
    // Blank rows come back as skipped rows; the flush at the page end adds blank ones.
    ASSERT_GE(p.rows.size(), lines.size());
    for (size_t r = 0; r < lines.size(); r++) {
        SCOPED_TRACE(r);
        bool blank = density[r] == 0;
        if (blank) {
            EXPECT_TRUE(p.rows[r].empty());
            continue;
        }
        // Four channels of two planes each, in channel order: plane k of channel c is entry c * 2
        // + k.
        ASSERT_EQ(p.rows[r].size(), 8u);
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 2; k++)
                EXPECT_EQ(padded(p.rows[r][size_t(c * 2 + k)], bytes), lines[r]->planes[size_t(c)][size_t(k)]);
        // "W" only after the last plane of the last head.
        EXPECT_EQ(p.terminators[r], "vvvvvvvW");
    }
}

TEST_F(hp_raster_test, BlankRowsAreSkippedInThousands)
{
    struct blank_case {
        // D500 gathers blank rows and sends a skip for each full thousand, followed by one row of
        // empty planes; what is left of the 2500, fewer than a thousand, is not sent. Z3100 has no
        // skip and sends an empty row for each blank one.
        const char *id;
        int rows;
        std::vector<std::string> commands;   // the row commands in order
    } cases[] = {
        {"D500", 2500, {"*b1000Y", "*b0v0v0v0v0v0v0v0W", "*b1000Y", "*b0v0v0v0v0v0v0v0W"}},
        {"Z3100", 3, {"*b0v0v0v0v0v0v0v0W", "*b0v0v0v0v0v0v0v0W", "*b0v0v0v0v0v0v0v0W"}},
    };
    for (const blank_case &c : cases) {
        SCOPED_TRACE(c.id);
        // reset() puts D500 back into the job record, so the id of the case must be written after
        // it.
        reset();
        support::safe_strncpy(doc.id, c.id, sizeof(doc.id));
        // A null pointer makes print_job() call print_empty_line() instead of print_line().
        std::vector<held_line *> empty(size_t(c.rows), nullptr);
        ASSERT_EQ(print_job(empty), 0);
        pcl_stream s = decode_pcl(out);
        ASSERT_EQ(s.error, "");
        std::vector<std::string> rows;
        // Keeps skips and plane data only, leaving out zero skips and the commands ending in M or
        // B. The prefix test comes first, so back() is not called on an empty string.
        for (const std::string &cmd : s.commands)
            if (cmd.compare(0, 2, "*b") == 0 && cmd != "*b0Y" && cmd.back() != 'M' &&
                cmd.back() != 'B')
                rows.push_back(cmd);
        // The page end flush adds one more blank row per y ratio, counted but not sent.
        size_t expect = c.commands.size();
        ASSERT_GE(rows.size(), expect);
        for (size_t i = 0; i < expect; i++)
            EXPECT_EQ(rows[i], c.commands[i]);
        // Only here is the count exact; for Z3100 further rows at the page end are allowed.
        if (std::string(c.id) == "D500") {
            EXPECT_EQ(rows.size(), expect);
        }
    }
}

TEST_F(hp_raster_test, BlackAtTwiceTheColourResolution)
{
    // Black 600 dpi in y, colour 300: a colour head takes the last of two lines.
    page.color_dpi_x = 600;
    page.color_dpi_y = 300;
    // One plane per channel, so a full head is two black rows and three colour planes, five in
    // all.
    screened(4, 1);
    std::string k1(8, '\x11'), k2(8, '\x22'), c(8, '\x0f'), z(8, '\0');
    // Two lines fill one head: data and zeros give row 0, after and the empty line give row 1.
    held_line data({{k1}, {c}, {c}, {c}});
    // Black differs from the line before so that the two black rows can be told apart, while the
    // colour planes are present but zero.
    held_line zeros({{k2}, {z}, {z}, {z}});
    held_line after({{k1}, {c}, {c}, {c}});
    // Data then an all-zero line: the data stays. Data then an empty line: cleared.
    ASSERT_EQ(print_job({&data, &zeros, &after, nullptr}), 0);
    pcl_stream s = decode_pcl(out);
    ASSERT_EQ(s.error, "");
    ASSERT_GE(s.pages[0].rows.size(), 2u);
    const auto &r0 = s.pages[0].rows[0];
    ASSERT_EQ(r0.size(), 5u);   // two black rows, three colour planes
    EXPECT_EQ(padded(r0[0], 8), k1);
    EXPECT_EQ(padded(r0[1], 8), k2);
    EXPECT_EQ(padded(r0[2], 8), c);
    // The black of the first line stays, but its colour planes are gone: an empty line clears the
    // colour of the head, where a line of zero bytes left it in place.
    const auto &r1 = s.pages[0].rows[1];
    ASSERT_EQ(r1.size(), 5u);
    EXPECT_EQ(padded(r1[0], 8), k1);
    EXPECT_EQ(r1[1], "");
    EXPECT_EQ(r1[2], "");
}

TEST_F(hp_raster_test, ContoneRowsComeBackThroughTheirMethods)
{
    struct contone_case {
        const char *name;
        int mode;            // cartridge parameter 1
        int channels;
        int pixel_bytes;
        int method;
    } cases[] = {
        {"RGB method 10", 1, 3, 3, 10},
        {"CMYK method 15", 4, 4, 4, 15},
    };
    std::mt19937 rng(11);
    for (const contone_case &c : cases) {
        SCOPED_TRACE(c.name);
        // reset() zeroes the page record and sets up four channels again, so the mode and the
        // channel count of the case have to follow it.
        reset();
        page.cartridge_param[1] = c.mode;
        screened(c.channels, 1);
        const int width = 64;
        std::vector<std::unique_ptr<held_line>> lines;
        for (int r = 0; r < 6; r++) {
            std::vector<std::vector<std::string>> ch;
            for (int k = 0; k < c.channels; k++) {
                // Smooth, noisy and flat rows, and a short row padded by the printer.
                std::string v(size_t(r == 5 ? 40 : width), '\0');
                // The slope grows with the channel, so swapped components show up: in row 0 pixel
                // 10 is 30, 60 and 90 for the first three channels. Row 1 is noise, row 2 is all
                // zero.
                for (size_t x = 0; x < v.size(); x++)
                    v[x] = char(r == 1 ? rng() : r == 2 ? 0 : (x * (k + 1) * 3 + r * 17) & 0xFF);
                ch.push_back({v});
            }
            lines.emplace_back(new held_line(ch));
        }
        std::vector<held_line *> ptrs;
        for (auto &l : lines)
            ptrs.push_back(l.get());
        ASSERT_EQ(print_job(ptrs), 0);
        // The decoder is told the pixel size and method here, and both must match what the printer
        // chose for this mode.
        pcl_stream s = decode_pcl(out, c.pixel_bytes, c.method);
        ASSERT_EQ(s.error, "");
        ASSERT_GE(s.pages[0].rows.size(), lines.size());
        for (size_t r = 0; r < lines.size(); r++) {
            SCOPED_TRACE(r);
            ASSERT_EQ(s.pages[0].rows[r].size(), 1u);
            const std::string &row = s.pages[0].rows[r][0];
            // Holds for the 40-pixel row too, because the printer fills it up to the page width.
            ASSERT_EQ(row.size(), size_t(width * c.pixel_bytes));
            for (int x = 0; x < width; x++)
                for (int k = 0; k < c.pixel_bytes; k++) {
                    const std::string &in = lines[r]->planes[size_t(k < c.channels ? k : 0)][0];
                    // Pixels past the end of the short row count as 0, which is 255 in the
                    // inverted RGB output and 0 in CMYK.
                    int v = x < int(in.size()) ? (unsigned char)in[size_t(x)] : 0;
                    int expect = c.pixel_bytes == 3 ? 255 - v : v;
                    int got = (unsigned char)row[size_t(x * c.pixel_bytes + k)];
                    // Method 10 drops the lowest bit of blue.
                    if (c.method == 10 && k == 2) {
                        expect &= 0xFE;
                        got &= 0xFE;
                    }
                    ASSERT_EQ(got, expect) << "pixel " << x << " component " << k;
                }
        }
    }
}

TEST_F(hp_raster_test, RawPixelPagesCarryNoPcl)
{
    doc.dump_mode = 1;
    screened(3, 1);
    // 0x10 is neither blank nor full, so its inverted value 0xEF cannot be mistaken for white.
    std::string v(64, '\x10');
    held_line l({{v}, {v}, {v}});
    ASSERT_EQ(print_job({&l, nullptr}, 2), 0);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    // The height comes from the page record, so it says 8 although just two rows follow.
    std::string header = "PAGEINFO:Width=64,Height=8,XRes=600,YRes=600\nSTARTRGB\n";
    size_t first = out.find(header);
    ASSERT_EQ(first, 0u);
    size_t second = out.find(header, first + 1);
    ASSERT_NE(second, std::string::npos);
    // Each page is its header and 2 rows of 64 pixels with 3 bytes, 384 bytes, with nothing
    // between the pages.
    EXPECT_EQ(second, header.size() + 2 * 64 * 3);
    EXPECT_EQ(out.substr(header.size(), 3), std::string(3, char(0xEF)));
    // The empty line is written out as a full row of white pixels, starting 192 bytes after the
    // header.
    EXPECT_EQ(out.substr(header.size() + 64 * 3, 3), std::string(3, char(0xFF)));
}

// Encodes a row with a method and decodes it with the test decoder.
void round_trip(int method, int bytes, std::vector<uint8_t> seed, const std::vector<uint8_t> &row,
                std::vector<uint8_t> *encoded = nullptr)
{
    int pixels = int(row.size()) / bytes;
    // The encoder overwrites its seed with the new row, so it works on a copy and the decoder
    // still gets the old one. The encoder is not told the size of the output, so method_bound()
    // has to cover the worst case.
    std::vector<uint8_t> enc_seed = seed, out(size_t(hp_class::method_bound(int(row.size()))));
    int n = method == 10 ? hp_class::compress_method10(pixels, enc_seed.data(), row.data(), out.data())
                         : hp_class::compress_method15(pixels, bytes, enc_seed.data(), row.data(),
                                                       out.data());
    // A failed ASSERT leaves only this function; the calling test goes on with its next row.
    ASSERT_GT(n, 0);
    ASSERT_LE(n, int(out.size()));
    out.resize(size_t(n));
    if (encoded)
        *encoded = out;
    // Decoding turns seed into the row in place, which is why seed is compared with row below.
    bool ok = method == 10 ? decode_method10(out.data(), out.size(), seed)
                           : decode_method15(out.data(), out.size(), bytes, seed);
    ASSERT_TRUE(ok);
    for (size_t i = 0; i < row.size(); i++) {
        int mask = method == 10 && i % 3 == 2 ? 0xFE : 0xFF;
        ASSERT_EQ(seed[i] & mask, row[i] & mask) << "byte " << i;
    }
    // The seed must be the exact row, including the low bit of blue that method 10 does not send.
    EXPECT_TRUE(enc_seed == row);
}

TEST_F(hp_raster_test, ReplacementDeltaRowEncoders)
{
    std::mt19937 rng(3);
    // The lambdas give component k of pixel x. The random row draws from one shared generator, so
    // its bytes depend on the order in which row and seed are filled.
    struct row_case {
        const char *name;
        int pixels;
        std::function<uint8_t(int x, int k)> value;
        std::function<uint8_t(int x, int k)> seed;
    } rows[] = {
        {"random", 300, [&](int, int) { return uint8_t(rng()); }, [&](int, int) { return uint8_t(rng()); }},
        {"equal to the seed", 600, [](int x, int k) { return uint8_t(x * 7 + k); },
         [](int x, int k) { return uint8_t(x * 7 + k); }},
        {"run past 255 pixels", 700, [](int x, int) { return uint8_t(x < 650 ? 40 : 41); },
         [](int, int) { return uint8_t(255); }},
        {"literal past 255 pixels", 600, [](int x, int k) { return uint8_t(x * 5 + k * 3); },
         [](int, int) { return uint8_t(0); }},
        {"small differences", 200, [](int x, int k) { return uint8_t(100 + (x % 9) - 4 + k); },
         [](int, int k) { return uint8_t(100 + k); }},
        {"last pixel like its neighbours", 50, [](int, int) { return uint8_t(9); },
         [](int, int) { return uint8_t(9); }},
        {"one pixel", 1, [](int, int) { return uint8_t(3); }, [](int, int) { return uint8_t(200); }},
    };
    for (const row_case &r : rows) {
        for (int method : {10, 15}) {
            // Method 10 handles 3-byte pixels only; method 15 is tried with 3 and 4.
            for (int bytes : method == 10 ? std::vector<int>{3} : std::vector<int>{3, 4}) {
                SCOPED_TRACE(std::string(r.name) + " method " + std::to_string(method) + "/" +
                             std::to_string(bytes));
                std::vector<uint8_t> row, seed;
                for (int x = 0; x < r.pixels; x++)
                    for (int k = 0; k < bytes; k++) {
                        row.push_back(r.value(x, k));
                        seed.push_back(r.seed(x, k));
                    }
                round_trip(method, bytes, seed, row);
            }
        }
    }
    // A row equal to its seed: one literal whose seed count covers all pixels but the last,
    // which goes as the difference 0 (0x80 0x00).
    std::vector<uint8_t> white(600 * 3, 0xFF), encoded;
    round_trip(10, 3, white, white, &encoded);
    // The seed count is 599: 3 in the bits of 0x18 from bit 3 up, then 255 + 255 + 86. A byte of
    // 255 means that another one follows, so 86 ends the count.
    const std::vector<uint8_t> expect = {0x18, 255, 255, 86, 0x80, 0x00};
    EXPECT_EQ(encoded, expect);
}

TEST_F(hp_raster_test, LabelSettingsIgnoreTheLocale)
{
    // This locale writes a decimal comma, which would turn 4.000 into 4,000 if the settings were
    // formatted by it.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale (locales-all)";
    support::safe_strncpy(doc.id, "DEDEZIRI", sizeof(doc.id));
    // The label is turned: the page width 4000 comes back as the paper length 4.000, and the
    // height becomes the paper width, which comes out as 11.990 for 12500.
    page.height = 12500;
    page.width = 4000;
    page.setting_value[0][0] = 905;
    // Given in tenths: 25 is the gap of 2.500 checked below.
    page.setting_value[0][1] = 25;
    std::string name(63, 'N');
    support::safe_strncpy(doc.job_name, name.c_str(), sizeof(doc.job_name));
    support::safe_strncpy(doc.user_name, name.c_str(), sizeof(doc.user_name));
    int r = print_job({});
    // The locale belongs to the whole process, so it is put back before the first assertion that
    // could leave the test.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(r, 0);
    pcl_stream s = decode_pcl(out);
    ASSERT_EQ(s.error, "");
    const char *expect[] = {"@PJL SET STRINGCODESET=UTF8", "@PJL JOB NAME=\"", "@PJL SET JOB NAME=\"",
                            "@PJL SET USERNAME=\"", "@PJL SET TIMESTAMP=", "@PJL COMMENT=\"",
                            "@PJL COMMENT=\"Job Start Time: ", "@PJL COMMENT=\"Username: ",
                            "@PJL SET COPIES=1", "@PJL SET NLP_PaperWidth=11.990",
                            "@PJL SET NLP_PaperLength=4.000", "@PJL SET NLP_FullBleedOverspray=0.000",
                            "@PJL SET NLP_MediaType=0"};
    // Stops the test before the fixed indexes below could run past the end.
    ASSERT_GE(s.pjl.size(), 45u);
    // Compares beginnings only, since names and times follow some of these texts, but the order of
    // the lines must match.
    for (size_t i = 0; i < sizeof(expect) / sizeof(expect[0]); i++)
        EXPECT_EQ(s.pjl[i].compare(0, std::strlen(expect[i]), expect[i]), 0) << s.pjl[i];
    EXPECT_EQ(s.pjl[18], "@PJL SET NLP_GapBetweenLabels=2.500");
    ASSERT_GE(s.pjl.size(), 3u);
    // Counted from the end, so that settings added in the middle do not move these three.
    EXPECT_EQ(s.pjl[s.pjl.size() - 3], "@PJL ENTER LANGUAGE=PCL3GUI");
    EXPECT_EQ(s.pjl[s.pjl.size() - 2], "@PJL SET NLP_PageCount=1");
    EXPECT_EQ(s.pjl.back(), "@PJL EOJ");
    // The whole header of two 63-character names is there, none of it dropped.
    EXPECT_NE(s.pjl[1].find(name), std::string::npos);
    EXPECT_EQ(env_->log().find("buffer overrun"), std::string::npos);
}

TEST_F(hp_raster_test, WeekdayNamesOfTheJobStartComment)
{
    // Day 0 is Sunday, the numbering of tm_wday in the C library.
    const char *names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int d = 0; d < 7; d++)
        EXPECT_STREQ(hp_class::weekday_name(d), names[d]);
    // The comment carries the name of today.
    support::safe_strncpy(doc.id, "SPRINT", sizeof(doc.id));
    ASSERT_EQ(print_job({}), 0);
    pcl_stream s = decode_pcl(out);
    std::string line;
    for (const std::string &l : s.pjl)
        if (l.find("Job Start Time") != std::string::npos)
            line = l;
    // An empty line would make the substr() below throw.
    ASSERT_FALSE(line.empty());
    std::string day = line.substr(std::strlen("@PJL COMMENT=\"Job Start Time: "), 3);
    // The day depends on when the test runs, so any of the seven names is accepted.
    EXPECT_NE(std::find(std::begin(names), std::end(names), day), std::end(names)) << day;
}

} // namespace
} // namespace qf_test
