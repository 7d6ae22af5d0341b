// Tests of the CUPS raster reader: streams written by libcups in each mode (version 3,
// compressed version 2 over several pages, PWG in the other byte order) read back exactly as
// libcups reads them, and hand-made streams with hostile or unusual headers and lines.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "job/cupsraster_class.h"
#include "job/raster_fixture.h"

using qf_test::raster_page;
using qf_test::raster_test;

namespace {

// A pixel format to write and read back. bits_per_pixel also decides how libcups_pages rearranges
// the bytes and whether the reader is expected to deliver a palette.
struct layout_case {
    cups_cspace_t space;
    unsigned bits_per_color;
    unsigned bits_per_pixel;
};

// Pixel byte i of line y: runs of equal pixels, literal stretches and repeated lines.
unsigned char pattern(unsigned y, unsigned i)
{
    // Lines share a band in threes, so 0, 1 and 2 are identical and give a compressing writer
    // lines to repeat. The first 20 bytes of a line are one run; from byte 20 on the value changes
    // with every byte. A line of 20 bytes or fewer, such as 53 pixels of 1 bit (7 bytes), is
    // therefore a single run.
    unsigned band = y / 3;
    return (unsigned char)(i < 20 ? band * 37 : (i * 29 + band * 11) % 251);
}

cups_page_header2_t make_header(const layout_case &c, unsigned width, unsigned height)
{
    // Fields not set below must read as 0, since the whole structure goes into the stream.
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    // The two resolutions differ, so a reader that mixes up the axes is noticed.
    h.HWResolution[0] = 300;
    h.HWResolution[1] = 150;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = c.bits_per_color;
    h.cupsBitsPerPixel = c.bits_per_pixel;
    // Rounded up to whole bytes: 53 pixels of 1 bit give (53 + 7) / 8 = 7 bytes, the last holding
    // 5 pixels and 3 padding bits.
    h.cupsBytesPerLine = (width * c.bits_per_pixel + 7) / 8;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = c.space;
    h.cupsNumColors = c.space == CUPS_CSPACE_CMYK ? 4 : c.space == CUPS_CSPACE_RGB ? 3 : 1;
    // Pixels to points, rounded down: 53 pixels at 300 dpi are 12 points, 17 lines at 150 dpi are
    // 8.
    h.PageSize[0] = width * 72 / 300;
    h.PageSize[1] = height * 72 / 150;
    return h;
}

// Writes pages of a layout with libcups into path.
void write_stream(const std::string &path, cups_mode_t mode, const layout_case &c, int pages)
{
    // O_TRUNC matters because one path is reused for many layouts: without it the tail of a longer
    // earlier stream would follow the new pages.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    cups_raster_t *r = cupsRasterOpen(fd, mode);
    ASSERT_NE(r, nullptr);
    for (int p = 0; p < pages; p++) {
        // Each page has its own size (53x17, 57x18, 61x19), so line length or height kept from the
        // page before shows up as a difference. No width is a multiple of 8, which leaves padding
        // bits in every 1-bit line.
        cups_page_header2_t h = make_header(c, 53 + 4 * p, 17 + p);
        ASSERT_TRUE(cupsRasterWriteHeader2(r, &h));
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; y++) {
            for (unsigned i = 0; i < h.cupsBytesPerLine; i++)
                line[i] = (unsigned char)(pattern(y, i) + p);
            ASSERT_EQ(cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
        }
    }
    // Closing the raster stream does not close the descriptor it was opened on, so the descriptor
    // is closed separately, and after it.
    cupsRasterClose(r);
    ::close(fd);
}

// The lines of every page as libcups reads them, in the readers' delivered layout.
std::vector<std::vector<std::string>> libcups_pages(const std::string &path)
{
    std::vector<std::vector<std::string>> pages;
    int fd = ::open(path.c_str(), O_RDONLY);
    cups_raster_t *r = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    // The number of pages is not known here: the loop ends when libcups finds no further header,
    // and the caller checks the count.
    while (cupsRasterReadHeader2(r, &h)) {
        std::vector<std::string> lines;
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; y++) {
            cupsRasterReadPixels(r, line.data(), h.cupsBytesPerLine);
            std::string out;
            if (h.cupsBitsPerPixel == 24) {
                for (unsigned x = 0; x < h.cupsWidth; x++) {
                    // RGB pixels are delivered in four bytes with a leading 0: R G B becomes 0 R G
                    // B.
                    out += '\0';
                    out.append((const char *)&line[3 * x], 3);
                }
            } else if (h.cupsBitsPerPixel == 32) {
                for (unsigned x = 0; x < h.cupsWidth; x++) {
                    // CMYK pixels are delivered with black first: C M Y K becomes K C M Y.
                    out += (char)line[4 * x + 3];
                    out.append((const char *)&line[4 * x], 3);
                }
            } else {
                // Lines of 1, 8 and 16 bits a pixel keep their bytes, apart from the padding
                // cleared next. At width 53 five bits of the last byte count: 0xFF00 >> 5 has the
                // low byte 0xF8, which keeps the top five.
                out.assign((const char *)line.data(), line.size());
            }
            // Bits past the width of a 1-bit line are padding, delivered as 0.
            if (h.cupsBitsPerPixel == 1 && h.cupsWidth % 8)
                out.back() = (char)(out.back() & (0xFF00 >> (h.cupsWidth % 8)));
            lines.push_back(out);
        }
        pages.push_back(lines);
    }
    cupsRasterClose(r);
    ::close(fd);
    return pages;
}

// A hand-made page header: fields by index, in host order.
std::string page_header(unsigned width, unsigned height, unsigned bpc, unsigned bpp,
                        unsigned space, int version, unsigned bytes_per_line = 0,
                        unsigned order = 0)
{
    // The version decides only the header's length; everything not set below stays 0. The
    // synchronisation word is not included, because a stream has it once and a header for each
    // page.
    std::string h(version == 1 ? cupsraster_page_header::v1_bytes : cupsraster_page_header::v2_bytes, '\0');
    // The numeric fields are 4-byte words that start at byte 256, behind the header's text fields,
    // so index 2 lies at byte 264.
    auto set = [&](int index, uint32_t v) { std::memcpy(&h[256 + 4 * index], &v, 4); };
    set(cupsraster_page_header::hw_resolution_x, 360);
    set(cupsraster_page_header::hw_resolution_y, 720);
    set(cupsraster_page_header::cups_width, width);
    set(cupsraster_page_header::cups_height, height);
    set(cupsraster_page_header::cups_bits_per_color, bpc);
    set(cupsraster_page_header::cups_bits_per_pixel, bpp);
    set(cupsraster_page_header::cups_bytes_per_line,
        bytes_per_line ? bytes_per_line : (width * bpp + 7) / 8);
    set(cupsraster_page_header::cups_color_order, order);
    set(cupsraster_page_header::cups_color_space, space);
    return h;
}

std::string sync_word(uint32_t v)
{
    // The bytes are in host order, so a reader on this machine sees the value unswapped. A stream
    // of the other byte order needs the value swapped before the call.
    return std::string((const char *)&v, 4);
}
const uint32_t sync_v1 = 0x52615374, sync_v2 = 0x52615332;

} // namespace

TEST_F(raster_test, LibcupsStreamsReadAsLibcupsReadsThem)
{
    // Covers 1, 8, 16, 24 and 32 bits a pixel, black and white in both polarities, and RGB packed
    // with 2 bits a colour into one byte.
    const layout_case layouts[] = {
        {CUPS_CSPACE_K, 1, 1},     {CUPS_CSPACE_W, 8, 8},     {CUPS_CSPACE_K, 8, 8},
        {CUPS_CSPACE_W, 16, 16},   {CUPS_CSPACE_RGB, 8, 24},  {CUPS_CSPACE_CMYK, 8, 32},
        {CUPS_CSPACE_RGB, 2, 8},
    };
    const cups_mode_t modes[] = {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED,
                                 CUPS_RASTER_WRITE_PWG};
    for (cups_mode_t mode : modes) {
        for (const layout_case &c : layouts) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " space " << c.space << " bpp "
                                            << c.bits_per_pixel);
            write_stream(work("s.ras"), mode, c, 3);
            // libcups is the reference: its reading of the same file gives the expected lines, so
            // they include whatever a mode does to the samples on the way.
            std::vector<std::vector<std::string>> expect = libcups_pages(work("s.ras"));
            ASSERT_EQ(expect.size(), 3u);
            std::vector<raster_page> pages;
            // In these tests -10 is the result of a stream whose pages were all read, and 1 that
            // of a refused or broken one.
            EXPECT_EQ(read_callback_pages(qf_test::read_file(work("s.ras")), pages, 13), -10);
            ASSERT_EQ(pages.size(), 3u);
            for (int p = 0; p < 3; p++) {
                EXPECT_EQ(pages[p].header.width, 53 + 4 * p);
                EXPECT_EQ(pages[p].header.x_resolution, 300);
                EXPECT_EQ(pages[p].header.y_resolution, 150);
                EXPECT_EQ(pages[p].header.sixteen_bit, c.bits_per_pixel == 16 ? 1 : 0);
                EXPECT_EQ(pages[p].lines, expect[p]) << "page " << p;
                // Only formats of at most 8 bits a pixel come with a palette; 16-bit grey has
                // none, like the colour formats of 24 and 32 bits.
                EXPECT_EQ(pages[p].palette.empty(), c.bits_per_pixel > 8);
            }
        }
    }
    // The other byte order is announced once per page.
    write_stream(work("pwg.ras"), CUPS_RASTER_WRITE_PWG, layouts[1], 3);
    // The PWG streams read in the loop above may have logged the same message, so the log is
    // emptied before counting.
    env_->clear_log();
    std::vector<raster_page> pages;
    read_file_pages(work("pwg.ras"), pages);
    std::string log = env_->log();
    size_t n = 0;
    for (size_t at = log.find("reversing header"); at != std::string::npos;
         at = log.find("reversing header", at + 1))
        n++;
    EXPECT_EQ(n, 3u);
}

TEST_F(raster_test, CupsRasterPalettesFollowTheColourSpace)
{
    struct palette_case {
        unsigned space, bpc, bpp;
        int index;
        unsigned char r, g, b;
    };
    // Black counts ink, so entry 200 is 255 - 200 = 55 in each channel, while white keeps 200. The
    // RGB entry 0x1B is 00 01 10 11 in bit pairs: the top pair is unused and the others, times 85,
    // give 85, 170 and 255.
    const palette_case cases[] = {
        {CUPS_CSPACE_W, 1, 1, 0, 0, 0, 0},       {CUPS_CSPACE_W, 1, 1, 1, 255, 255, 255},
        {CUPS_CSPACE_K, 1, 1, 0, 255, 255, 255}, {CUPS_CSPACE_K, 1, 1, 1, 0, 0, 0},
        {CUPS_CSPACE_W, 8, 8, 200, 200, 200, 200}, {CUPS_CSPACE_K, 8, 8, 200, 55, 55, 55},
        {CUPS_CSPACE_RGB, 2, 8, 0x1B, 85, 170, 255}, {CUPS_CSPACE_CMYK, 2, 8, 0x1B, 170, 85, 0},
    };
    for (const palette_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.space << "/" << c.bpp << " entry " << c.index);
        // Version 1 lines are not compressed, so zero bytes will do as pixels. Eight pixels of 8
        // bits use all eight bytes, eight of 1 bit only the first; the test looks at the palette
        // alone.
        std::string s = sync_word(sync_v1) + page_header(8, 1, c.bpc, c.bpp, c.space, 1) +
                        std::string(8, '\0');
        std::vector<raster_page> pages;
        read_callback_pages(s, pages);
        ASSERT_EQ(pages.size(), 1u);
        // The palette has 256 entries of 4 bytes even for 1-bit pages, so the entry of index 200
        // starts at byte 800.
        ASSERT_EQ(pages[0].palette.size(), 1024u);
        const unsigned char *e = (const unsigned char *)pages[0].palette.data() + 4 * c.index;
        EXPECT_EQ(e[0], 0);
        EXPECT_EQ(e[1], c.r);
        EXPECT_EQ(e[2], c.g);
        EXPECT_EQ(e[3], c.b);
    }
}

TEST_F(raster_test, CupsRasterHeadersOutOfRangeAreRefused)
{
    struct refused_case {
        const char *what;
        std::string header;
        const char *log;
    };
    // Each header has one thing wrong. Where no line length is given, page_header derives one that
    // fits, so an excessive width is not refused for its line length instead. 100 RGB pixels need
    // 300 bytes, which makes 299 one short. Heights from 2^31 on would turn negative in a signed
    // 32-bit integer.
    const refused_case cases[] = {
        {"bytes per line short", page_header(100, 2, 8, 24, 1, 2, 299), "bytes per line 299"},
        {"bytes per line long", page_header(100, 2, 8, 8, 0, 2, 4000), "bytes per line 4000"},
        {"banded", page_header(10, 2, 8, 24, 1, 2, 0, 1), "only chunked images supported"},
        {"colour space", page_header(10, 2, 8, 8, 2, 2), "only white, rgb & cmyk"},
        {"bits a pixel", page_header(10, 2, 8, 48, 1, 2), "48 bits per pixel not supported"},
        {"bits a colour", page_header(10, 2, 16, 24, 1, 2), "24 bits per pixel not supported"},
        {"cmyk in 24 bits", page_header(10, 2, 8, 24, 6, 2), "24 bits per pixel not supported"},
        {"width 0", page_header(0, 2, 8, 8, 0, 2), "do not match width 0"},
        {"width too large", page_header((1u << 20) + 1, 2, 8, 8, 0, 2), "do not match width"},
        {"height 0", page_header(10, 0, 8, 8, 0, 2), "do not match"},
        {"height 2^31", page_header(10, 0x80000000u, 8, 8, 0, 2), "do not match"},
        {"height 2^32 - 1", page_header(10, 0xFFFFFFFFu, 8, 8, 0, 2), "do not match"},
        {"truncated header", page_header(10, 2, 8, 8, 0, 2).substr(0, 1000), nullptr},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        // The refusal must come on opening the stream, before any line is read.
        EXPECT_EQ(open_result(sync_word(sync_v2) + c.header), 1);
        // The truncated header names no message, so only its result is checked.
        if (c.log) {
            EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        }
    }
}

TEST_F(raster_test, CompressedLinesDecodeOrFailWithTheCounts)
{
    struct line_case {
        const char *what;
        unsigned width, bpp, space;
        std::string data;     // the compressed lines of one page of 2 lines
        int result;           // of reading the page
        std::string line2;    // expected second line when it reads
        const char *log;
    };
    std::string literal129;
    // Neighbouring values differ, so the line has no runs; past i = 85 the product wraps around in
    // the byte (86 * 3 gives 2).
    for (int i = 0; i < 129; i++)
        literal129 += (char)(i * 3);
    // A line starts with its repeat count, then come control bytes. Up to 127 a control byte n
    // repeats the next pixel n + 1 times: 0x03 fills the 4 pixels. From 128 on, 257 - n literal
    // pixels follow: 0xFD is 4, too many for a line of 2. The strings are built with explicit
    // lengths because they contain zero bytes.
    const line_case cases[] = {
        // One line repeated once: the repeat byte says one more line equals it.
        {"repeat", 4, 24, 1, std::string("\x01\x03\x01\x02\x03", 5), 0,
         std::string("\0\x01\x02\x03\0\x01\x02\x03\0\x01\x02\x03\0\x01\x02\x03", 16), nullptr},
        // Control byte 128 copies 129 literal pixels.
        {"literal 129", 129, 8, 0, std::string("\x00\x80", 2) + literal129 + std::string("\x00\x80", 2) + literal129,
         0, literal129, nullptr},
        // A run of 6 pixels in a line of 4 RGB pixels overfills it.
        {"overfill", 4, 24, 1, std::string("\x00\x05\x01\x02\x03", 5), 1, "",
         "error in decompression count=6 len=12"},
        {"literal overfill", 2, 8, 0, std::string("\x00\xFD\x01\x02\x03\x04", 6), 1, "",
         "error in decompression count=4 len=2"},
        {"cut short", 4, 24, 1, std::string("\x00\x01\x01\x02\x03", 5), 1, "", "error in decompression"},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        std::string s = sync_word(sync_v2) + page_header(c.width, 2, 8, c.bpp, c.space, 2) + c.data;
        std::vector<raster_page> pages;
        int r = read_callback_pages(s, pages, 3);
        // The table's 0 stands for a page that reads; the call itself then returns -10 for the end
        // of the stream.
        if (c.result == 0) {
            EXPECT_EQ(r, -10);
            ASSERT_EQ(pages.size(), 1u);
            // For the repeat case this line has no data of its own in the stream: it exists only
            // through the repeat count.
            EXPECT_EQ(pages[0].lines[1], c.line2);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        }
    }
}

TEST_F(raster_test, ALineRepeatEndsWithItsPage)
{
    // Page 1 (one line) claims five more equal lines; page 2 has its own line.
    std::string s = sync_word(sync_v2) + page_header(2, 1, 8, 8, 0, 2) +
                    std::string("\x05\x01\x07", 3) + page_header(2, 1, 8, 8, 0, 2) +
                    std::string("\x00\x01\x09", 3);
    std::vector<raster_page> pages;
    // The claimed repeats must be dropped when page 1 ends. If they were carried over, page 2
    // would show 07 07 instead of its own 09 09.
    EXPECT_EQ(read_callback_pages(s, pages, 2), -10);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].lines[0], std::string("\x07\x07", 2));
    EXPECT_EQ(pages[1].lines[0], std::string("\x09\x09", 2));
}

TEST_F(raster_test, UncompressedPagesInTheOtherByteOrder)
{
    // Version 1 pages written on a machine of the other byte order: header fields and 16-bit
    // samples are swapped, the synchronisation word is read once for the stream.
    auto swapped = [](std::string h) {
        // Only the numeric fields are reversed, each within its own 4 bytes; the 256 bytes of text
        // before them have no byte order.
        for (int i = 0; i < cupsraster_page_header::field_count; i++)
            std::reverse(h.begin() + 256 + 4 * i, h.begin() + 260 + 4 * i);
        return h;
    };
    // Page 1 has two 16-bit samples, which need swapping, and page 2 three 8-bit ones, which must
    // stay as they are. Page 2 has no synchronisation word, so the byte order found at the start
    // has to hold for it too.
    std::string s = sync_word(__builtin_bswap32(sync_v1)) +
                    swapped(page_header(2, 1, 16, 16, 0, 1)) + std::string("\x12\x34\xAB\xCD", 4) +
                    swapped(page_header(3, 1, 8, 8, 3, 1)) + std::string("\x01\x02\x03", 3);
    std::vector<raster_page> pages;
    EXPECT_EQ(read_callback_pages(s, pages), -10);
    ASSERT_EQ(pages.size(), 2u);
    uint16_t words[2];
    // Copied into words to compare the samples as host integers: the stream's bytes 12 34 must
    // have become the value 0x1234.
    std::memcpy(words, pages[0].lines[0].data(), 4);
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[1], 0xABCD);
    EXPECT_EQ(pages[1].header.width, 3);
    EXPECT_EQ(pages[1].header.x_resolution, 360);
    EXPECT_EQ(pages[1].lines[0], std::string("\x01\x02\x03", 3));
    // A page cut short inside its lines fails the line, not the stream's detection.
    std::vector<raster_page> cut;
    // Without its last two bytes the stream still has both headers and page 1 whole, but only one
    // of the three bytes of page 2's line.
    EXPECT_EQ(read_callback_pages(s.substr(0, s.size() - 2), cut), 1);
    EXPECT_NE(env_->log().find("cupsraster_class::decompress_scanline: fread failed"),
              std::string::npos);
}
