// Canon large-format printers: PWG raster pages read back by libcups, the PCL-style raster of
// the other generations decoded, line repeats, borderless geometry, the job key, maintenance
// and every XML document checked by xmllint.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"
#include "printers/canonl/garo_class.h"
#include "printers/printer_stream_fixture.h"

namespace qf_test {
namespace {

// The stream split into its XML documents and the data each SendData announces.
struct garo_stream {
    // In stream order, with the SendData documents among them, so the first and last entries are
    // the first and last messages of the job.
    std::vector<std::string> documents;
    std::vector<std::string> payloads;      // by SendData, in order
    // Empty when the whole stream was split; otherwise splitting stopped at this problem, and the
    // vectors hold what came before it.
    std::string error;
};

garo_stream split_stream(const std::string &s)
{
    garo_stream r;
    size_t p = 0;
    while (p < s.size()) {
        // Documents and announced data must follow each other without a gap, so a wrong data size
        // shows up here as a document that does not begin with '<'.
        if (s[p] != '<') {
            r.error = "no XML document at " + std::to_string(p);
            break;
        }
        size_t end = s.find("</cmd>", p);
        if (end == std::string::npos) {
            r.error = "unterminated document";
            break;
        }
        std::string doc = s.substr(p, end + 6 - p);
        r.documents.push_back(doc);
        // 6 is the length of the closing tag, so p stands on the first byte after the document.
        p = end + 6;
        if (doc.find("<ivec:operation>SendData</ivec:operation>") != std::string::npos) {
            size_t a = doc.find("<ivec:datasize>");
            // 15 is the length of the opening tag, and atol stops at the '<' behind the digits. A
            // missing size becomes -1 and is reported below.
            long n = a == std::string::npos ? -1 : atol(doc.c_str() + a + 15);
            // Checked before the copy, so p cannot pass the end of the stream.
            if (n < 0 || p + (size_t)n > s.size()) {
                r.error = "SendData announces more than follows";
                break;
            }
            r.payloads.push_back(s.substr(p, (size_t)n));
            // The data is skipped by its announced size and not searched, because raster bytes may
            // look like a tag.
            p += (size_t)n;
        }
    }
    return r;
}

// Returns the status of the shell command, so 0 means well-formed and a missing xmllint counts as
// a failure as well. The file is overwritten on every call.
int xmllint_ok(const std::string &doc, const env &e)
{
    std::string path = e.path("doc.xml");
    write_file(path, doc);
    std::string cmd = "xmllint --noout " + path + " 2>/dev/null";
    return system(cmd.c_str());
}

// A tiny 24 x 10 pixel colour raster on a Letter page, which the tests vary. Several tests call
// TearDown and SetUp per case, so page values set before such a call are lost and must be set
// again after it.
class garo_test : public printer_stream_test<garo_class> {
protected:
    void SetUp() override
    {
        printer_stream_test::SetUp();
        strcpy(doc.module, "CanonL");
        strcpy(doc.id, "Pro2000");
        strcpy(doc.job_name, "poster");
        strcpy(doc.user_name, "ann");
        // The generation: 2 sends PWG raster, while the test that sets 1 expects the PCL-style
        // stream.
        doc.driver_param[0] = 2;
        page.width = 8500;
        page.height = 11000;
        page.min_margin_left = page.min_margin_right = page.min_margin_top = 200;
        page.min_margin_bottom = 200;
        page.printer_dpi_x = page.printer_dpi_y = page.dither_dpi_x = page.dither_dpi_y = 600;
        page.printer_width = 24;
        page.printer_height = 10;
        page.color_mode = 2;
        strcpy(page.size_id, "na_letter_8.5x11in");
        strcpy(page.size_name, "Letter");
        strcpy(page.paper_name, "Plain");
        set_channels(3, 8);
    }
    // Changes the count, ids and bits alone. Entries past n keep their old contents, but
    // numchannels leaves them out of use.
    void set_channels(int n, int bits)
    {
        channels.numchannels = (uint16_t)n;
        for (int c = 0; c < n; c++) {
            channels.channel[c].id = (uint8_t)c;
            channels.channel[c].bits = (uint8_t)bits;
        }
    }
};

// Reads a PWG payload with libcups: the header and every line.
struct pwg_page {
    cups_page_header2_t header;
    std::vector<std::string> lines;
    // Becomes true once the header is read and false again when a line falls short, so the lines
    // mean something just when it is set.
    bool ok = false;
};

pwg_page read_pwg(const std::string &payload, const env &e)
{
    pwg_page r;
    std::string path = e.path("page.pwg");
    write_file(path, payload);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return r;
    cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (ras && cupsRasterReadHeader2(ras, &r.header)) {
        std::string line(r.header.cupsBytesPerLine, '\0');
        r.ok = true;
        for (unsigned y = 0; y < r.header.cupsHeight; y++) {
            // A short read ends the loop; the lines read so far stay in the result for a failing
            // test to show.
            if (cupsRasterReadPixels(ras, (unsigned char *)&line[0], r.header.cupsBytesPerLine) !=
                r.header.cupsBytesPerLine) {
                r.ok = false;
                break;
            }
            r.lines.push_back(line);
        }
    }
    if (ras)
        cupsRasterClose(ras);
    // cupsRasterClose leaves the descriptor open, so it is closed here separately.
    close(fd);
    return r;
}

// The lines a PWG payload encodes after its header (width pixels of bpp bytes), or -1 when the
// data does not end exactly at the end of a line.
long pwg_encoded_lines(const std::string &payload, int width, int bpp)
{
    // The data starts behind the 4-byte sync word and the page header.
    size_t p = 4 + garo_class::pwg_header_size;
    long lines = 0;
    while (p < payload.size()) {
        // The byte in front of a line counts its repeats, so 2 stands for three equal lines.
        lines += (uint8_t)payload[p++] + 1;
        for (int x = 0; x < width;) {
            if (p >= payload.size())
                return -1;
            unsigned n = (uint8_t)payload[p++];
            // 128 fills the rest of the line and has no pixel data behind it.
            if (n == 128) {
                x = width;
            } else if (n < 128) {
                // Below 128 one pixel is stored and repeated: 5 means six pixels in bpp bytes.
                x += (int)n + 1;
                p += (size_t)bpp;
            } else {
                // Above 128 the pixels are stored one by one: 254 means 257 - 254 = 3 pixels of
                // bpp bytes each.
                x += 257 - (int)n;
                p += (size_t)(257 - n) * bpp;
            }
        }
    }
    // Data that ends too early inside a pixel leaves p past the end, and this comparison catches
    // it as well.
    return p == payload.size() ? lines : -1;
}

std::vector<std::vector<std::string>> random_lines(int n, int channels, int bytes, unsigned seed)
{
    // mt19937 gives the same numbers for a seed on every platform, so a failure can be repeated.
    // About a quarter of the bytes are forced to zero.
    std::mt19937 rng(seed);
    std::vector<std::vector<std::string>> lines;
    for (int l = 0; l < n; l++) {
        std::vector<std::string> line;
        for (int c = 0; c < channels; c++) {
            std::string d((size_t)bytes, '\0');
            for (char &b : d)
                b = (char)(rng() % 4 == 0 ? 0 : rng());
            line.push_back(d);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(garo_test, pwg_page_reads_back_through_libcups)
{
    // A small sheet keeps the page small: 1 x 0.5 inch at 600 dpi is 600 x 300 pixels, the
    // 24 x 10 raster inside its 0.2 inch margins at pixel 120, 120.
    page.width = 1000;
    page.height = 500;
    struct form {
        int channels, bits;
    } forms[] = {{3, 8}, {3, 16}, {4, 8}, {1, 8}};
    for (const form &f : forms) {
        SCOPED_TRACE(std::to_string(f.channels) + "x" + std::to_string(f.bits));
        TearDown();
        SetUp();
        // SetUp has just restored the Letter size, so the small sheet is set again for each form.
        page.width = 1000;
        page.height = 500;
        page.mode_param[0] = 3;
        set_channels(f.channels, f.bits);
        if (f.channels == 1)
            page.color_mode = 1;
        const int bps = f.bits / 8;
        const size_t pixel = (size_t)f.channels * bps;
        auto lines = random_lines(10, f.channels, 24 * bps, 3);
        // Equal neighbours exercise the repeat count within the raster; the checks below still
        // expect both lines.
        lines[4] = lines[3];            // a repeated line
        ASSERT_EQ(print(lines), 0) << env_->log();
        garo_stream s = split_stream(out);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.payloads.size(), 1u);
        pwg_page p = read_pwg(s.payloads[0], *env_);
        ASSERT_TRUE(p.ok);
        const cups_page_header2_t &h = p.header;
        EXPECT_STREQ(h.MediaClass, "PwgRaster");
        EXPECT_STREQ(h.MediaType, "Plain");
        // The lines cover the sheet the page size names; the image box holds the raster.
        EXPECT_EQ(h.PageSize[0], 72u);
        EXPECT_EQ(h.PageSize[1], 36u);
        EXPECT_EQ(h.cupsWidth, 600u);
        EXPECT_EQ(h.cupsHeight, 300u);
        EXPECT_EQ(h.HWResolution[0], 600u);
        EXPECT_EQ(h.cupsBitsPerColor, (unsigned)f.bits);
        EXPECT_EQ(h.cupsNumColors, (unsigned)f.channels);
        // 600 pixels for the full sheet, not the 24 of the raster; with three 16-bit channels that
        // is 3600 bytes.
        EXPECT_EQ(h.cupsBytesPerLine, 600u * pixel);
        EXPECT_EQ(h.cupsColorSpace,
                  (cups_cspace_t)(f.channels == 4 ? 51 : f.channels == 3 ? 1 : 3));
        EXPECT_EQ(h.cupsInteger[1], 1u);    // CrossFeedTransform
        EXPECT_EQ(h.cupsInteger[2], 1u);    // FeedTransform
        EXPECT_EQ(h.cupsInteger[3], 120u);  // ImageBoxLeft .. ImageBoxBottom
        EXPECT_EQ(h.cupsInteger[4], 120u);
        // The right and bottom edges are exclusive: 120 + 24 = 144 and 120 + 10 = 130.
        EXPECT_EQ(h.cupsInteger[5], 144u);
        EXPECT_EQ(h.cupsInteger[6], 130u);
        EXPECT_EQ(h.cupsInteger[8], 3u);    // PrintQuality, as the job's XML names it
        EXPECT_STREQ(h.cupsPageSizeName, "Letter");
        bool xml_quality = false;
        for (const std::string &d : s.documents)
            xml_quality |= d.find("<ivec:printquality>3</ivec:printquality>") != std::string::npos;
        EXPECT_TRUE(xml_quality);
        // White is no ink in the ink spaces (CMYK, and black for grey), full light in RGB.
        const bool ink_space = f.channels == 4 || f.channels == 1;
        const std::string white(600 * pixel, ink_space ? '\0' : '\xff');
        ASSERT_EQ(p.lines.size(), 300u);
        for (int y = 0; y < 300; y++) {
            // Each line starts white, and just rows 120 to 129 get the raster's pixels, so stray
            // data in the margins is caught too.
            std::string want = white;
            if (y >= 120 && y < 130)
                for (int x = 0; x < 24; x++)
                    for (int c = 0; c < f.channels; c++)
                        for (int b = 0; b < bps; b++) {
                            unsigned char v;
                            if (bps == 2) {
                                // The stream is big-endian; libcups hands samples out in host
                                // order.
                                uint16_t s16;
                                // Copied as a whole sample in host order and inverted, then taken
                                // apart by byte. The inversion needs no ink test here, since the
                                // only 16-bit form is RGB.
                                memcpy(&s16, lines[y - 120][c].data() + 2 * x, 2);
                                s16 = (uint16_t)~s16;
                                v = ((unsigned char *)&s16)[b];
                            } else {
                                v = (unsigned char)lines[y - 120][c][x];
                                if (!ink_space)
                                    v = (unsigned char)~v;
                            }
                            // The input has one string per channel, the page has the channels side
                            // by side. With three 16-bit channels, x = 2, c = 1 and b = 0 land on
                            // byte 122 * 6 + 2 = 734.
                            want[(120 + x) * pixel + c * bps + b] = (char)v;
                        }
            EXPECT_EQ(p.lines[y], want) << "line " << y;
        }
        for (const std::string &d : s.documents)
            EXPECT_EQ(xmllint_ok(d, *env_), 0) << d;
    }
}

TEST_F(garo_test, line_repeats)
{
    // Borderless: the raster is the page, 24 pixels wide, 300 lines.
    page.min_margin_left = page.min_margin_right = page.min_margin_top = 0;
    page.min_margin_bottom = 0;
    // The page takes its height from the raster here, so the lines after the 300th have no place.
    page.printer_height = 300;
    std::vector<std::vector<std::string>> lines(3, {std::string(24, '\x10'), std::string(24, '\x10'),
                                                    std::string(24, '\x10')});
    lines.push_back({std::string(24, '\x20'), std::string(24, '\x20'), std::string(24, '\x20')});
    lines.resize(4 + 257, {std::string(24, '\x30'), std::string(24, '\x30'), std::string(24, '\x30')});
    lines.resize(400, lines.back());    // lines below the page are not sent
    ASSERT_EQ(print(lines), 0);
    garo_stream s = split_stream(out);
    ASSERT_EQ(s.payloads.size(), 1u);
    const std::string &pwg = s.payloads[0];
    size_t at = 4 + garo_class::pwg_header_size;
    EXPECT_EQ((uint8_t)pwg[at], 2);     // three equal lines: written once with repeat count 2
    pwg_page p = read_pwg(pwg, *env_);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.lines.size(), 300u);
    // Counted from the encoded bytes and not by libcups, so a surplus or missing repeat at the
    // split shows.
    EXPECT_EQ(pwg_encoded_lines(pwg, 24, 3), 300);
    EXPECT_EQ(p.lines[2], std::string(72, (char)~0x10));
    EXPECT_EQ(p.lines[3], std::string(72, (char)~0x20));
    EXPECT_EQ(p.lines[260], std::string(72, (char)~0x30));
    EXPECT_EQ(p.lines[299], std::string(72, (char)~0x30));
}

TEST_F(garo_test, borderless_geometry_and_empty_page)
{
    page.min_margin_left = page.min_margin_right = page.min_margin_top = 0;
    page.min_margin_bottom = 0;
    // No lines at all: the page must still be complete and white, with the height of
    // printer_height.
    ASSERT_EQ(print({}), 0);
    garo_stream s = split_stream(out);
    ASSERT_EQ(s.payloads.size(), 1u);
    pwg_page p = read_pwg(s.payloads[0], *env_);
    ASSERT_TRUE(p.ok);
    // 16 and 20 points less than the 612 x 792 of an 8.5 x 11 inch sheet.
    EXPECT_EQ(p.header.PageSize[0], 596u);
    EXPECT_EQ(p.header.PageSize[1], 772u);
    EXPECT_EQ(p.header.ImagingBoundingBox[0], 0u);
    EXPECT_EQ(p.header.ImagingBoundingBox[1], 0u);
    ASSERT_EQ(p.lines.size(), 10u);
    // 24 pixels of three 8-bit channels are 72 bytes, and 0xFF is white in RGB.
    for (const std::string &l : p.lines)
        EXPECT_EQ(l, std::string(72, '\xff'));
    bool borderless = false;
    for (const std::string &d : s.documents)
        borderless |= d.find("<ivec:borderlessprint>ON</ivec:borderlessprint>") != std::string::npos;
    EXPECT_TRUE(borderless);
}

TEST_F(garo_test, borderless_a2_raster_fits_the_page_it_declares)
{
    // The bundled A2 borderless size at 100 dpi: its raster of 1675 x 2366 pixels reaches past
    // the 420 x 594 mm sheet (1191 x 1684 points) the header names; the page keeps the middle.
    page.width = 16753;
    page.height = 23662;
    page.min_margin_left = page.min_margin_right = page.min_margin_top = 0;
    page.min_margin_bottom = 0;
    page.printer_dpi_x = page.printer_dpi_y = page.dither_dpi_x = page.dither_dpi_y = 100;
    page.printer_width = 1675;
    page.printer_height = 2366;
    page.color_mode = 1;
    set_channels(1, 8);
    std::vector<std::vector<std::string>> lines;
    for (int y = 0; y < 2366; y++) {
        std::string l(1675, '\0');
        // The values run from 1 to 251 and are never 0, the white of a grey page. A crop that is
        // off by one column changes each value by one, and one row changes it by three, so a wrong
        // offset cannot pass.
        for (int x = 0; x < 1675; x++)
            l[x] = (char)((x + 3 * y) % 251 + 1);
        lines.push_back({l});
    }
    ASSERT_EQ(print(lines), 0) << env_->log();
    garo_stream s = split_stream(out);
    ASSERT_EQ(s.payloads.size(), 1u);
    pwg_page p = read_pwg(s.payloads[0], *env_);
    ASSERT_TRUE(p.ok);
    const cups_page_header2_t &h = p.header;
    EXPECT_EQ(h.PageSize[0], 1191u);
    EXPECT_EQ(h.PageSize[1], 1684u);
    // Multiplied out to avoid rounding: 1654 * 72 = 119088 fits in 1191 * 100 = 119100, and one
    // more column would give 119160. For the height, 2338 * 72 = 168336 fits in 168400, and 2339
    // rows would not.
    EXPECT_LE(h.cupsWidth * 72, h.PageSize[0] * h.HWResolution[0]);
    EXPECT_LE(h.cupsHeight * 72, h.PageSize[1] * h.HWResolution[1]);
    EXPECT_EQ(h.cupsWidth, 1654u);
    EXPECT_EQ(h.cupsHeight, 2338u);
    EXPECT_EQ(h.cupsInteger[5], 1654u);     // ImageBoxRight, ImageBoxBottom
    EXPECT_EQ(h.cupsInteger[6], 2338u);
    ASSERT_EQ(p.lines.size(), 2338u);
    // 21 columns and 28 lines left out, split between the sides.
    for (int y : {0, 1, 1169, 2337}) {
        // 10 of the 21 surplus columns fall away on the left and 14 of the 28 surplus lines at the
        // top, hence the offsets below. Grey is ink, so the values are not inverted.
        std::string want(1654, '\0');
        for (int x = 0; x < 1654; x++)
            want[x] = (char)((x + 10 + 3 * (y + 14)) % 251 + 1);
        EXPECT_EQ(p.lines[y], want) << "line " << y;
    }
}

TEST_F(garo_test, sixteen_bit_grey_is_refused)
{
    set_channels(1, 16);
    page.color_mode = 1;
    // 48 bytes are 24 pixels of 16 bits, so the line has the right length and the refusal is due
    // to the format.
    EXPECT_EQ(print({{std::string(48, '\x01')}}), QF_FAILED);
}

// Expands PCL method 2 (PackBits) and method 3 (delta row against the seed) planes.
std::string unpack_pcl(int method, const std::string &in, std::string &seed, size_t width)
{
    // Returns the row and also leaves it in seed. The caller keeps one seed per plane, because
    // method 3 sends only what changed since the plane's last row.
    std::string row;
    if (method == 2) {
        for (size_t p = 0; p < in.size();) {
            // Read as signed: 0 to 127 copy that many bytes plus one, -1 to -127 repeat the next
            // byte 1 - c times, and -128 does nothing.
            int c = (signed char)in[p++];
            if (c >= 0) {
                row.append(in, p, (size_t)c + 1);
                p += (size_t)c + 1;
            } else if (c != -128) {
                row.append((size_t)(1 - c), in[p++]);
            }
        }
        // A row may stop early; the rest of the width is zero.
        row.resize(width, '\0');
    } else {
        // Starts from the last row, so empty data repeats it unchanged.
        row = seed;
        row.resize(width, '\0');
        size_t pos = 0;
        for (size_t p = 0; p < in.size();) {
            uint8_t cmd = (uint8_t)in[p++];
            // The top three bits hold the count less one, the low five the distance from the last
            // written byte: 0x45 replaces 3 bytes after skipping 5.
            size_t count = (cmd >> 5) + 1, offset = cmd & 31;
            // An offset of 31 goes on in further bytes, which are added up until one is below 255.
            if (offset == 31) {
                uint8_t more;
                do {
                    more = (uint8_t)in[p++];
                    offset += more;
                } while (more == 255);
            }
            pos += offset;
            for (size_t k = 0; k < count && p < in.size(); k++, pos++)
                if (pos < width)
                    row[pos] = in[p++];
        }
    }
    // Done for both methods, so a method 3 row may follow a method 2 row.
    seed = row;
    return row;
}

TEST_F(garo_test, pcl_style_raster_of_generation_1)
{
    // A narrow page and one as wide as a roll's planes get: every plane fits its buffers.
    for (int width : {24, 4900}) {
    SCOPED_TRACE(width);
    TearDown();
    SetUp();
    doc.driver_param[0] = 1;
    page.printer_width = width;
    auto lines = random_lines(6, 3, width, 5);
    // The empty row becomes the third of seven. It has no planes to compare, so the stream has to
    // skip it with a vertical move.
    lines.insert(lines.begin() + 2, std::vector<std::string>{});     // an owed blank row
    lines[4] = lines[3];
    ASSERT_EQ(print(lines), 0) << env_->log();
    garo_stream s = split_stream(out);
    ASSERT_EQ(s.error, "");
    ASSERT_GE(s.payloads.size(), 2u);
    // The payloads are joined before decoding, so that a command split across two of them is still
    // found.
    std::string pcl;
    for (const std::string &p : s.payloads)
        pcl += p;
    // The literal is broken before E because a hex escape would take the E as another digit. The
    // 15 bytes are 9 + 4 + 2 for the three commands.
    EXPECT_EQ(pcl.compare(0, 15, "\x1b%-12345X\x1b%0A\x1b" "E"), 0);
    // The length is given because the 8 data bytes are not text: 5 bytes of command and 8 of data
    // make 13.
    EXPECT_NE(pcl.find(std::string("\x1b$v8W\x02\x03\x02\x08\x03\x08\x04\x08", 13)),
              std::string::npos);
    EXPECT_EQ(pcl.substr(pcl.size() - 16), "\x1b*rC\x1b$E\x1b%-12345X");
    // Decode the rows: every plane back to the inverted input.
    std::vector<std::string> rows;
    std::string seeds[3];
    int method = 2, plane = 0, y = 0;
    std::string row_planes[3];
    for (size_t p = pcl.find("\x1b*r1A") + 5; p < pcl.size();) {
        // Anything that does not begin a command of this family is stepped over one byte at a
        // time.
        if (pcl[p] != '\x1b' || pcl[p + 1] != '*') {
            p++;
            continue;
        }
        size_t q = p + 3;
        int n = atoi(pcl.c_str() + q);
        while (q < pcl.size() && isdigit((unsigned char)pcl[q]))
            q++;
        char kind = pcl[q++];
        if (pcl[p + 2] == 'b' && kind == 'M') {
            method = n;
        } else if (pcl[p + 2] == 'b' && kind == 'Y') {
            // Moves down n rows and clears the seeds, so the next delta row builds on zeros. This
            // step also carries y past the empty row, whose planes do not exist.
            y += n;
            for (auto &sd : seeds)
                sd.assign((size_t)width, '\0');
        } else if (pcl[p + 2] == 'b' && (kind == 'V' || kind == 'W')) {
            // The n bytes after the letter are the plane's data and are jumped over below, so
            // raster bytes are not taken for commands.
            row_planes[plane] = unpack_pcl(method, pcl.substr(q, (size_t)n), seeds[plane], (size_t)width);
            q += (size_t)n;
            // V carries a plane with more to follow and W the last plane of the row, so by now all
            // three planes are decoded and can be compared with the inverted input.
            if (kind == 'W') {
                for (int c = 0; c < 3; c++) {
                    std::string want = lines[(size_t)y][c];
                    for (char &b : want)
                        b = (char)~b;
                    EXPECT_EQ(row_planes[c], want) << "row " << y << " plane " << c;
                }
                plane = 0;
                y++;
            } else {
                plane++;
            }
        }
        p = q;
    }
    // Six random rows and the blank one; a lost row at the end would pass the loop but not this
    // count.
    EXPECT_EQ(y, 7);
    for (const std::string &d : s.documents)
        EXPECT_EQ(xmllint_ok(d, *env_), 0);
    }
}

TEST_F(garo_test, job_documents_and_hostile_titles)
{
    // The title has the end mark of a CDATA section, a line break, a tag, a ready-made entity and
    // a byte that is not valid UTF-8. Every document must still be well-formed.
    strcpy(doc.job_name, "a]]>b\r\n<x>&amp;\xff");
    ASSERT_EQ(print({{std::string(24, '\x01'), std::string(24, '\x01'), std::string(24, '\x01')}},
                    2),
              0);
    garo_stream s = split_stream(out);
    ASSERT_EQ(s.error, "");
    std::vector<std::string> ops;
    for (const std::string &d : s.documents) {
        EXPECT_EQ(xmllint_ok(d, *env_), 0) << d;
        // 16 is the length of the opening tag, so the text up to the next '<' is the operation's
        // name.
        size_t a = d.find("<ivec:operation>") + 16;
        ops.push_back(d.substr(a, d.find('<', a) - a));
    }
    // The configuration goes out in pieces: count the operations that matter.
    int start = 0, end = 0, data = 0;
    for (const std::string &o : ops) {
        start += o == "StartJob";
        end += o == "EndJob";
        data += o == "SendData";
    }
    // Two pages share one job: it starts and ends once, and the data goes out once per page. The
    // last document reports the 2 printed pages.
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(data, 2);
    EXPECT_NE(s.documents.back().find("<ivec:impression_num>2</ivec:impression_num>"),
              std::string::npos);
    EXPECT_NE(s.documents[0].find("<vcn:jkey1>00000000</vcn:jkey1>"), std::string::npos);
}

TEST_F(garo_test, document_without_pages_ends_no_job)
{
    ASSERT_EQ(printer->begin_document(port, &doc), 0);
    ASSERT_EQ(printer->end_document(), 0);
    port->close();
    // begin_document writes nothing by itself, so a document without pages must leave no job open
    // on the printer and no end without a start.
    EXPECT_EQ(out, "");
}

TEST_F(garo_test, job_key_is_checked_and_never_logged)
{
    TearDown();     // the fixture's environment goes; this test makes its own
    // Created before the printer and the port, which are then set up by hand as the fixture does.
    // Calling SetUp would bring back an environment without this setting.
    env_ = new env("QF_LFJOBKEY=12zz5678\n");
    out.clear();
    printer = new garo_class();
    port = new port_class();
    ASSERT_EQ(port->open_callback(collect_stream, &out), 0);
    // Letters in the middle of the key make it invalid, and the print fails rather than going on
    // without a key.
    EXPECT_EQ(print({{std::string(24, '\x01'), std::string(24, '\x01'), std::string(24, '\x01')}}),
              QF_FAILED);
    // The message may name the setting but must not show its value.
    EXPECT_EQ(env_->log().find("12zz5678"), std::string::npos);
    EXPECT_NE(env_->log().find("QF_LFJOBKEY"), std::string::npos);
}

TEST_F(garo_test, maintenance_documents)
{
    const struct {
        // Type 2 takes no parameters here. For type 3 the level picks regular or deep, and the
        // group number is one above the name in the document: 1 means all inks and 3 is group2.
        int type, level, group;
        const char *text;
    } cases[] = {
        {2, 0, 0, "<ivec:type>nozzle_check</ivec:type>"},
        {3, 2, 3, "<ivec:type>deep</ivec:type><ivec:inkgroup>group2</ivec:inkgroup>"},
        {3, 1, 1, "<ivec:type>regular</ivec:type><ivec:inkgroup>all</ivec:inkgroup>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        controlinfo ci;
        memset(&ci, 0, sizeof ci);
        ci.type = c.type;
        ci.param[0] = c.level;
        ci.param[1] = c.group;
        control_record r;
        memset(&r, 0, sizeof r);
        // The three calls belong together: begin_control takes the port, control sends the command
        // and end_control finishes the job.
        ASSERT_EQ(printer->begin_control(port, &doc, &ci), 0);
        ASSERT_EQ(printer->control(&r, 1), 0);
        ASSERT_EQ(printer->end_control(), 0);
        port->close();
        garo_stream s = split_stream(out);
        // An opening document, the command itself and a closing one, so the command is at index 1.
        ASSERT_EQ(s.documents.size(), 3u);
        EXPECT_NE(s.documents[1].find(c.text), std::string::npos) << s.documents[1];
        for (const std::string &d : s.documents)
            EXPECT_EQ(xmllint_ok(d, *env_), 0);
    }
    controlinfo ci;
    memset(&ci, 0, sizeof ci);
    ci.type = 5;
    control_record r;
    TearDown();
    SetUp();
    ASSERT_EQ(printer->begin_control(port, &doc, &ci), 0);
    // Type 5 has no document. begin_control still accepts it; the refusal comes from control, and
    // end_control is called all the same to finish the sequence.
    EXPECT_EQ(printer->control(&r, 1), QF_NO_SEQUENCE);
    printer->end_control();
}

} // namespace
} // namespace qf_test
