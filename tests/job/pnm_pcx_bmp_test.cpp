// Tests of the PNM/PAM, PCX, BMP and sequential TIFF readers: images written by netpbm from a
// small source image of our own must give back its pixels, and hand-made headers show the
// edge cases and the refusal of hostile sizes, counts and offsets.
#include <cstring>
#include <string>
#include <vector>

#include "job/raster_fixture.h"

using qf_test::raster_page;
using qf_test::raster_test;

namespace {

// Feeds image files to the raster readers and compares each delivered page with pixel values that
// src_sample computes. The source image is written as a PPM, command-line tools turn it into the
// other formats in the work directory, and expect_source checks the resulting page directly or
// through a palette. Headers and strips built by hand as strings cover padded planes, top-down
// rows, packed lines and values that must be refused. In these tests a stream read to its end is
// expected to return -10, and a refused or cut-off one to return 1.
const int src_w = 13, src_h = 7;

// The three channels use different formulas so that swapped channels, columns or rows show up as
// wrong values. Pixel (12, 6) has red 444 + 66 = 510, stored as 254, green 60 + 318 = 378, stored
// as 122, and blue 504, stored as 248. The 91 pixels cannot hold more than 256 colours, so the
// 8-bit formats can keep each one exactly.
unsigned char src_sample(int x, int y, int c)
{
    return (unsigned char)(c == 0 ? (x * 37 + y * 11) % 256 : c == 1 ? (x * 5 + y * 53) % 256 : (x * y * 7) % 256);
}

std::string source_ppm()
{
    // A single newline must follow the 255, because the binary samples begin right after it; 13 x
    // 7 x 3 gives 273 bytes.
    std::string s = "P6\n" + std::to_string(src_w) + " " + std::to_string(src_h) + "\n255\n";
    for (int y = 0; y < src_h; y++)
        for (int x = 0; x < src_w; x++)
            for (int c = 0; c < 3; c++)
                s += (char)src_sample(x, y, c);
    return s;
}

// The delivered (0, R, G, B) pixel of a source pixel.
std::string rgb32(int x, int y)
{
    // The leading zero comes from a counted constructor, since a "\0" literal would be taken as an
    // empty string and the pixel would be three bytes long.
    return std::string(1, '\0') + (char)src_sample(x, y, 0) + (char)src_sample(x, y, 1) +
           (char)src_sample(x, y, 2);
}

// Checks that a 32-bit page (or an 8-bit page through a palette) shows the source image, the
// file's rows counted from the bottom when bottom_up is set.
void expect_source(const raster_page &p, const unsigned char *palette)
{
    // An ASSERT ends only this helper, not the calling test. The size is checked first because the
    // loops below index lines and pixels by the source's size.
    ASSERT_EQ(p.header.width, src_w);
    ASSERT_EQ(p.header.height, src_h);
    for (int y = 0; y < src_h; y++) {
        int row = p.header.bottom_up ? src_h - 1 - y : y;
        for (int x = 0; x < src_w; x++) {
            std::string got;
            if (palette) {
                // The cast keeps indices above 127 positive where char is signed. Each palette
                // entry takes four bytes.
                const unsigned char *e = palette + 4 * (unsigned char)p.lines[y][x];
                got.assign((const char *)e, 4);
                // Only red, green and blue are compared, so the entry's first byte is set to the
                // zero that rgb32 puts there.
                got[0] = 0;
            } else {
                got = qf_test::pixel_bytes(p.lines[y], x, 4);
            }
            ASSERT_EQ(got, rgb32(x, row)) << "pixel " << x << "," << row;
        }
    }
}

// Little-endian fields of hand-made headers.
std::string le16(unsigned v) { return std::string{(char)(v & 0xFF), (char)(v >> 8 & 0xFF)}; }
// The low half goes first: 0x01020304 becomes 04 03 02 01. A negative height cast to unsigned
// keeps its two's complement bytes, so -2 becomes FE FF FF FF.
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The result is 14 + 40 = 54 bytes whatever info claims, so a test can state a longer header than
// it supplies. The caller appends the colour table and rows and must choose a matching offset: 54
// without a table, 62 with two entries, 1078 with 256 entries.
std::string bmp_header(int32_t width, int32_t height, unsigned bits, uint32_t offset,
                       uint32_t compression = 0, uint32_t colours = 0, uint32_t info = 40)
{
    std::string h = "BM" + le32(0) + le16(0) + le16(0) + le32(offset) + le32(info) +
                    le32((uint32_t)width) + le32((uint32_t)height) + le16(1) + le16(bits) +
                    le32(compression) + le32(0) + le32(11811) + le32(2835) + le32(colours) + le32(0);
    return h;
}

// The bytes per plane are a parameter of their own and not derived from the width, so that tests
// can state padded planes as well as planes too short for the row.
std::string pcx_header(int width, int height, int bits, int planes, int plane_bytes,
                       int encoding = 1, int palette_info = 1)
{
    // Bytes not set below stay zero, including the left and top edges at offsets 4 to 7. The size
    // is therefore the right or bottom edge plus one, which is why a width of 13 is stored as 12.
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = (char)encoding;
    h[3] = (char)bits;
    h.replace(8, 2, le16(width - 1));
    h.replace(10, 2, le16(height - 1));
    // The two resolutions differ, so a reader that swapped them would fail the check for 150 and
    // 75.
    h.replace(12, 2, le16(150));
    h.replace(14, 2, le16(75));
    h[65] = (char)planes;
    h.replace(66, 2, le16(plane_bytes));
    h.replace(68, 2, le16(palette_info));
    return h;
}

} // namespace

TEST_F(raster_test, NetpbmImagesGiveBackTheirPixels)
{
    ASSERT_TRUE(qf_test::write_file(work("src.ppm"), source_ppm()));
    struct tool_case {
        const char *command;
        int bits;
        int via_file_palette;  // 8-bit PCX: map through the palette stored behind the image
        int via_palette;       // 8-bit BMP: map through the reader's palette
    };
    const tool_case cases[] = {
        {"cp src.ppm out", 32, 0, 0},
        {"pamtopam < src.ppm > out", 32, 0, 0},
        {"ppmtopcx -24bit src.ppm > out 2>/dev/null", 32, 0, 0},
        {"ppmtopcx -8bit src.ppm > out 2>/dev/null", 8, 1, 0},
        {"ppmtobmp -bpp=24 src.ppm > out 2>/dev/null", 32, 0, 0},
        {"ppmtobmp -bpp=8 src.ppm > out 2>/dev/null", 8, 0, 1},
    };
    for (const tool_case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(sh(c.command), 0);
        std::string data = qf_test::read_file(work("out"));
        std::vector<raster_page> pages;
        EXPECT_EQ(read_callback_pages(data, pages), -10);
        // This must stop the test when no page came back, because pages[0] is read next.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].header.bits_per_pixel, c.bits);
        const unsigned char *palette = nullptr;
        std::string file_palette;
        if (c.via_file_palette) {
            // A 256-colour PCX palette is a marker byte 12 followed by 768 bytes at the very end
            // of the file, so the marker is 769 bytes from the end.
            ASSERT_EQ(data[data.size() - 769], 12);
            // Each three-byte colour gets a zero in front, which turns the 768 bytes into the
            // 1024-byte, four-byte-entry layout that expect_source indexes.
            for (int i = 0; i < 256; i++)
                file_palette += '\0' + data.substr(data.size() - 768 + 3 * i, 3);
            // The pointer refers to file_palette's own storage, so that string is declared outside
            // this block and must not change before expect_source has run.
            palette = (const unsigned char *)file_palette.data();
        }
        if (c.via_palette) {
            ASSERT_EQ(pages[0].palette.size(), 1024u);
            palette = (const unsigned char *)pages[0].palette.data();
        }
        expect_source(pages[0], palette);
    }
    // A 24-bit PCX of odd width with one byte more per plane than pixels (as writers pad
    // plane lines to an even length): the delivered line covers the padding byte without
    // running past the buffer.
    std::string odd = pcx_header(src_w, src_h, 8, 3, src_w + 1, 0);
    // Encoding 0 stores the planes unpacked: each line is 14 red, 14 green and 14 blue bytes, of
    // which the last in each plane is padding.
    for (int y = 0; y < src_h; y++)
        for (int c = 0; c < 3; c++) {
            for (int x = 0; x < src_w; x++)
                odd += (char)src_sample(x, y, c);
            // The padding is not zero, so that it would show if it were delivered as part of one
            // of the 13 compared pixels.
            odd += '\x55';
        }
    std::vector<raster_page> pages;
    EXPECT_EQ(read_callback_pages(odd, pages), -10);
    ASSERT_EQ(pages.size(), 1u);
    // Four bytes for each of the 14 plane bytes make 56, not the 52 that 13 pixels need.
    EXPECT_EQ(pages[0].header.bytes_per_line, 4 * (src_w + 1));
    EXPECT_EQ(pages[0].header.x_resolution, 150);
    EXPECT_EQ(pages[0].header.y_resolution, 75);
    expect_source(pages[0], nullptr);
}

TEST_F(raster_test, SixteenBitNetpbmImagesInHostOrder)
{
    ASSERT_TRUE(qf_test::write_file(work("src.ppm"), source_ppm()));
    struct deep_case {
        const char *command;
        int bits;
        int channels;
    };
    // Going from a maximum of 255 to 65535 multiplies each sample by 257, so 37 becomes 9509, or
    // 0x2525. Both bytes of such a sample are equal; the order of the bytes shows in the 1023 case
    // of the header test.
    const deep_case cases[] = {
        {"pamdepth 65535 src.ppm > out", 64, 3},
        {"pamtopam < src.ppm | pamdepth 65535 > out", 64, 3},
        {"ppmtopgm src.ppm > g8 && pamdepth 65535 g8 > out", 16, 1},
    };
    for (const deep_case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(sh(c.command), 0);
        std::vector<raster_page> pages;
        read_file_pages(work("out"), pages);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].header.bits_per_pixel, c.bits);
        EXPECT_EQ(pages[0].header.sixteen_bit, 1);
        std::vector<raster_page> eight;
        // The grey reference is the 8-bit file read by the same reader, so the test need not
        // repeat the weights ppmtopgm applies to the colours.
        if (c.channels == 1)
            read_file_pages(work("g8"), eight);
        for (int y = 0; y < src_h; y++)
            for (int x = 0; x < src_w; x++) {
                // A colour line is read as four 16-bit words per pixel: a zero, then red, green
                // and blue. A grey line has one word per pixel.
                const uint16_t *w = (const uint16_t *)pages[0].lines[y].data();
                if (c.channels == 3) {
                    ASSERT_EQ(w[4 * x], 0);
                    for (int k = 0; k < 3; k++)
                        ASSERT_EQ(w[4 * x + 1 + k], 257 * src_sample(x, y, k));
                } else {
                    ASSERT_EQ(w[x], 257 * (unsigned char)eight[0].lines[y][x]);
                }
            }
    }
}

TEST_F(raster_test, PnmHeaderEdgeCases)
{
    // Comments carry the counts; width and height may share a line.
    std::string p6 = "P6\n# CountRGB 1000\n# DocCopies 3\n640 480\n255\n";
    {
        // The source is declared before the reader that receives its address, so it is destroyed
        // after it.
        qf_test::memory_source src;
        src.data = p6 + std::string(640 * 480 * 3, '\x10');
        pixmap_class pm;
        pm.open_input_callback(qf_test::memory_source::read, &src);
        ASSERT_EQ(pm.open(), 0);
        EXPECT_EQ(pm.get_info()->width, 640);
        EXPECT_EQ(pm.get_info()->height, 480);
        EXPECT_EQ(pm.get_info()->rgb_count, 1000);
        EXPECT_EQ(pm.get_info()->copies, 3);
        EXPECT_EQ(pm.get_info()->bits_per_pixel, 32);
        pm.close();
        pm.release_input();
    }
    // A PAM CMYK tuple arrives as black, cyan, magenta, yellow.
    std::string pam = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n"
                      "\x01\x02\x03\x04\x05\x06\x07\x08";
    std::vector<raster_page> pages;
    read_callback_pages(pam, pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header.cmyk, 1);
    EXPECT_EQ(pages[0].lines[0], "\x04\x01\x02\x03\x08\x05\x06\x07");
    // A maximum value of 1023 gives 16-bit samples in host order, unscaled.
    pages.clear();
    // The file stores the high byte first: 03 FF is 1023 and 01 02 is 0x102. The bytes of each
    // sample differ, so a missing swap on a little-endian host would be seen.
    read_callback_pages("P5\n2 1\n1023\n\x03\xFF\x01\x02", pages);
    ASSERT_EQ(pages.size(), 1u);
    const uint16_t *w = (const uint16_t *)pages[0].lines[0].data();
    EXPECT_EQ(w[0], 1023);
    EXPECT_EQ(w[1], 0x102);
    // 1-bit images have white at 0 and black at 1.
    pages.clear();
    read_callback_pages("P4\n9 1\n\x80\x80" + std::string(16, '\0'), pages);
    ASSERT_EQ(pages.size(), 1u);
    // Both strings hold zero bytes, so the expected one is built with an explicit length of 8.
    EXPECT_EQ(pages[0].palette.substr(0, 8), std::string("\0\xFF\xFF\xFF\0\0\0\0", 8));
}

TEST_F(raster_test, HostileHeadersAreRefused)
{
    struct hostile_case {
        const char *what;
        std::string data;
        int result;
        const char *log;
    };
    // The padding gives the readers data behind the header, so that a refusal comes from the bad
    // field and not from an early end of the input.
    std::string pad(64, '\0');
    // Several values sit just past a limit: 65536 for the maximum value, 1048577 for the width,
    // 257 colours for 8 bits, 99 plane bytes for 100 pixels. BMP offset 40 lies inside the 54
    // header bytes, and 100 lies inside the 14 + 124 = 138 bytes of the longer header.
    const hostile_case cases[] = {
        {"maxval 0", "P5\n4 4\n0\n" + pad, 1, "pbm_class::open"},
        {"maxval 65536", "P5\n4 4\n65536\n" + pad, 1, "pbm_class::open"},
        {"digits overflow", "P5\n99999999999999999999 4\n255\n" + pad, 1, "illegal character"},
        {"width too large", "P5\n1048577 1\n255\n" + pad, 1, "pbm_class::open"},
        {"height 0", "P6\n4 0\n255\n" + pad, 1, "pbm_class::open"},
        {"text image", "P3\n4 4\n255\n" + pad, 1, "can't handle text files yet"},
        {"pam depth", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" + pad, 1,
         "pbm_class::open"},
        {"pam alpha tuple", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + pad,
         1, "pbm_class::open"},
        {"pam unknown line", "P7\nWIDTH 2\nBOGUS 1\n" + pad, 1, "illegal character in header"},
        {"pcx plane bytes below width", pcx_header(100, 2, 8, 1, 99) + pad, 1, "no valid pcx file"},
        {"pcx 24-bit plane bytes below width", pcx_header(100, 2, 8, 3, 64) + pad, 1, "no valid pcx file"},
        {"pcx planes", pcx_header(8, 2, 1, 4, 1) + pad, 1, "planes not supported"},
        {"pcx encoding", pcx_header(8, 2, 8, 1, 8, 2) + pad, 1, "no valid pcx file"},
        {"pcx short header", pcx_header(8, 2, 8, 1, 8).substr(0, 100), 1, "can't read header"},
        {"bmp offset inside header", bmp_header(4, 4, 24, 40) + pad, 1, "no valid bmp file"},
        {"bmp offset inside v5 header", bmp_header(4, 4, 24, 100, 0, 0, 124) + pad, 1, "no valid bmp file"},
        {"bmp 4-bit", bmp_header(4, 4, 4, 54) + pad, 1, "4 bits per pixel"},
        {"bmp 16-bit", bmp_header(4, 4, 16, 54) + pad, 1, "16 bits per pixel"},
        {"bmp compressed", bmp_header(4, 4, 8, 1078, 1) + pad, 1, "can't handle compression yet"},
        {"bmp colour count", bmp_header(4, 4, 8, 1078, 0, 257) + pad, 1, "no valid bmp file"},
        {"bmp width", bmp_header(0, 4, 24, 54) + pad, 1, "no valid bmp file"},
        {"bmp height", bmp_header(4, 0, 24, 54) + pad, 1, "no valid bmp file"},
        {"bmp offset past the end", bmp_header(4, 4, 24, 5000) + pad, 1, "can't read header"},
    };
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log is emptied for each case, so the text searched for below cannot come from an
        // earlier refusal.
        env_->clear_log();
        EXPECT_EQ(open_result(c.data), c.result);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
    }
    // Lines cut short fail the line.
    const std::string truncated[] = {
        "P6\n4 2\n255\n" + std::string(20, '\x01'),
        pcx_header(4, 2, 8, 1, 4, 0) + std::string(6, '\x01'),
        bmp_header(4, 2, 24, 54) + std::string(20, '\x01'),
    };
    // Each header is valid and the data ends within the second line: the PPM has 20 of 24 bytes,
    // the PCX 6 of 8 and the BMP 20 of 24.
    for (const std::string &t : truncated) {
        std::vector<raster_page> pages;
        EXPECT_EQ(read_callback_pages(t, pages), 1);
    }
}

TEST_F(raster_test, BmpPixelLayouts)
{
    // 32-bit pixels are blue, green, red, unused; a negative height means top-down rows.
    std::string s = bmp_header(2, -2, 32, 54) + "\x01\x02\x03\xEE\x04\x05\x06\xEE"
                                                "\x07\x08\x09\xEE\x0A\x0B\x0C\xEE";
    std::vector<raster_page> pages;
    EXPECT_EQ(read_callback_pages(s, pages), -10);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header.bottom_up, 0);
    EXPECT_EQ(pages[0].header.height, 2);
    EXPECT_EQ(pages[0].header.cmyk, 0);
    // The header gives pixels per metre: 11811 x 0.0254 is 300 dpi and 2835 x 0.0254 is 72.
    EXPECT_EQ(pages[0].header.x_resolution, 300);
    EXPECT_EQ(pages[0].header.y_resolution, 72);
    // The stored 01 02 03 EE comes back as 0, 3, 2, 1: the colour order is reversed and the fourth
    // byte does not appear.
    EXPECT_EQ(pages[0].lines[0], std::string("\0\x03\x02\x01\0\x06\x05\x04", 8));
    EXPECT_EQ(pages[0].lines[1], std::string("\0\x09\x08\x07\0\x0C\x0B\x0A", 8));
    // A 1-bit image with its two-colour table; rows padded to 4 bytes.
    std::string one = bmp_header(3, 1, 1, 62, 0, 2) + std::string("\x10\x20\x30\0\x40\x50\x60\0", 8) +
                      std::string("\xA0\0\0\0", 4);
    pages.clear();
    EXPECT_EQ(read_callback_pages(one, pages), -10);
    ASSERT_EQ(pages.size(), 1u);
    // Three pixels need one byte, so the delivered line leaves out the three bytes that pad the
    // stored row to four.
    EXPECT_EQ(pages[0].lines[0], "\xA0");
    EXPECT_EQ(pages[0].palette.substr(0, 8), std::string("\0\x30\x20\x10\0\x60\x50\x40", 8));
}

TEST_F(raster_test, PcxStreamOfTwoImages)
{
    ASSERT_TRUE(qf_test::write_file(work("src.ppm"), source_ppm()));
    ASSERT_EQ(sh("ppmtopcx -8bit src.ppm > a.pcx 2>/dev/null && pnminvert src.ppm | ppmtopcx -8bit "
                 "> b.pcx 2>/dev/null && cat a.pcx b.pcx > ab.pcx"),
              0);
    std::vector<raster_page> a, b, ab;
    read_file_pages(work("a.pcx"), a);
    read_file_pages(work("b.pcx"), b);
    EXPECT_EQ(read_callback_pages(qf_test::read_file(work("ab.pcx")), ab, 9), -10);
    ASSERT_EQ(ab.size(), 2u);
    // Each image of the joined stream must equal its separate reading. The first file's palette
    // lies between the two images, so the reader has to get past it to find the second header.
    EXPECT_EQ(ab[0].lines, a[0].lines);
    EXPECT_EQ(ab[1].lines, b[0].lines);
    // 8-bit images without a grey flag get the colour cube; entries 245..248 keep red 42.
    const unsigned char *cube = (const unsigned char *)ab[0].palette.data();
    EXPECT_EQ(cube[4 * 245 + 1], 42);
    EXPECT_EQ(cube[4 * 249 + 1], 0);
    EXPECT_EQ(cube[4 * 250 + 1], 43);
    EXPECT_EQ(cube[4 * 255 + 1], 255);
    // The values fit steps of 7 reds, 7 greens and 5 blues, 245 entries in all: index 36 is 35 +
    // 1, so red is 255 / 6 rounded to 43 and blue is 255 / 4 rounded to 64.
    EXPECT_EQ(cube[4 * 36 + 1], 43);
    EXPECT_EQ(cube[4 * 36 + 3], 64);
}

TEST_F(raster_test, SequentialTiffReader)
{
    // A big-endian TIFF with its directory before the strip: RGB, then CMYK, each stored
    // plain and with PackBits (including the no-op control byte 128).
    auto be16 = [](unsigned v) { return std::string{(char)(v >> 8), (char)(v & 0xFF)}; };
    auto be32 = [&](uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); };
    // A directory entry is 12 bytes. A 16-bit value (type 3) occupies the first two of its four
    // value bytes in a big-endian file, so the zeros must follow it.
    auto entry = [&](unsigned tag, unsigned type, uint32_t value) {
        return be16(tag) + be16(type) + be32(1) + (type == 3 ? be16(value) + be16(0) : be32(value));
    };
    auto tiff = [&](unsigned samples, unsigned photometric, unsigned compression,
                    const std::string &strip) {
        // This count must match the entry calls below, because the strip's position is computed
        // from it: 8 + 2 + 84 + 4 = 98.
        const unsigned entries = 7;
        uint32_t strip_at = 8 + 2 + 12 * entries + 4;
        return std::string("MM") + be16(42) + be32(8) + be16(entries) + entry(256, 3, 2) +
               entry(257, 3, 1) + entry(259, 3, compression) + entry(262, 3, photometric) +
               entry(273, 4, strip_at) + entry(277, 3, samples) + entry(279, 4, (uint32_t)strip.size()) +
               be32(0) + strip;
    };
    struct tiff_case {
        const char *what;
        std::string file;
        std::string line;
        int cmyk;
    };
    // In the PackBits case 80 does nothing, 02 copies the three bytes 01 02 03, and FE repeats 07
    // three times, which fills the six bytes of two RGB pixels.
    const tiff_case cases[] = {
        {"rgb", tiff(3, 2, 1, "\x01\x02\x03\x04\x05\x06"), std::string("\0\x01\x02\x03\0\x04\x05\x06", 8), 0},
        {"rgb packbits", tiff(3, 2, 32773, std::string("\x80\x02\x01\x02\x03\xFE\x07", 7)),
         std::string("\0\x01\x02\x03\0\x07\x07\x07", 8), 0},
        {"cmyk", tiff(4, 5, 1, "\x01\x02\x03\x04\x05\x06\x07\x08"), "\x04\x01\x02\x03\x08\x05\x06\x07", 1},
    };
    for (const tiff_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<raster_page> pages;
        EXPECT_EQ(read_callback_pages(c.file, pages, 3), -10);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_STREQ(pages[0].header.format_name, "TIFF");
        EXPECT_EQ(pages[0].header.cmyk, c.cmyk);
        EXPECT_EQ(pages[0].lines[0], c.line);
        EXPECT_TRUE(pages[0].palette.empty());
    }
    // libtiff writes the strip before the directory: the reader cannot go back for it.
    ASSERT_TRUE(qf_test::write_file(work("src.ppm"), source_ppm()));
    ASSERT_EQ(sh("pnmtotiff src.ppm > s.tif 2>/dev/null"), 0);
    // The expected result is the -10 of a stream without a further page, not the 1 of a refused
    // file.
    EXPECT_EQ(open_result(qf_test::read_file(work("s.tif"))), -10);
    // A PackBits line that runs over its length is refused.
    std::vector<raster_page> pages;
    // Control byte 06 announces seven literal bytes, one more than the six of a line of two RGB
    // pixels.
    EXPECT_EQ(read_callback_pages(tiff(3, 2, 32773, std::string("\x06\x01\x02\x03\x04\x05\x06\x07", 8)), pages), 1);
    EXPECT_NE(env_->log().find("tiff::tiff_uncompress_line: error in decompression"), std::string::npos);
    EXPECT_EQ(open_result(tiff(1, 1, 1, "\x01\x02")), 1);
    EXPECT_NE(env_->log().find("tiff_class::open: image format not supported"), std::string::npos);
}
