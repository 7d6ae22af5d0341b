// Row compressors and dump files: the edge cases of each method, random rows into buffers of
// exactly the bound, and round trips through libtiff, libcups and a PCL method-3 decoder.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"
#include "pipeline/printer_class.h"
#include "support/support.h"

namespace {

typedef std::vector<uint8_t> row_t;

// PCL raster compression method 3 as a printer reads it: each command byte gives the count
// (upper 3 bits + 1) and the offset (lower 5 bits, 31 continued by bytes while they are 255)
// of the bytes replaced in the seed row.
row_t delta_decode(const row_t &seed, const uint8_t *data, size_t n)
{
    // Bytes that no command names keep their seed value, so an empty input decodes to the seed row
    // itself.
    row_t row = seed;
    size_t pos = 0, i = 0;
    while (i < n) {
        uint8_t cmd = data[i++];
        // The offset counts from the byte after the last one replaced, not from the row start.
        // Command byte 31 means one byte with an offset to be continued.
        size_t count = (cmd >> 5) + 1, offset = cmd & 31;
        if (offset == 31) {
            uint8_t b;
            // At least one continuation byte follows an offset of 31, and a 255 calls for another.
            // The bytes {31, 255, 0, 1} give 31 + 255 + 0 = 286 and put 1 there.
            do {
                b = data[i++];
                offset += b;
            } while (b == 255);
        }
        pos += offset;
        // A command replaces 1 to 8 bytes, which follow it directly. at() throws if a wrong offset
        // leads past the row, so bad output fails the test instead of writing outside it.
        for (size_t k = 0; k < count; k++)
            row.at(pos++) = data[i++];
    }
    return row;
}

// Rows of the round trips: random lengths and contents, all zero, all equal, runs.
std::vector<row_t> sample_rows(std::mt19937 &rng, int count, int unit)
{
    std::vector<row_t> rows;
    for (int i = 0; i < count; i++) {
        int len = int(rng() % 2000) + 1;
        // Rounds the length up to whole pixels of unit bytes: 1999 with unit 3 becomes 2001.
        len = (len + unit - 1) / unit * unit;
        row_t r(static_cast<size_t>(len), 0);
        // The kinds take turns, so any five rows in a row cover all contents. The last kind
        // repeats the previous byte about two times in three, which gives short runs mixed with
        // literals.
        int kind = i % 5;
        for (int j = 0; j < len; j++) {
            if (kind == 0)
                r[size_t(j)] = uint8_t(rng());
            else if (kind == 1)
                r[size_t(j)] = 0;
            else if (kind == 2)
                r[size_t(j)] = 0xA5;
            else if (kind == 3)
                r[size_t(j)] = uint8_t((j / unit / (1 + int(rng() % 5))) & 3);
            else
                r[size_t(j)] = uint8_t(rng() % 3 ? r[size_t(j > 0 ? j - 1 : 0)] : rng());
        }
        rows.push_back(r);
    }
    return rows;
}

class CompressTest : public qf_test::env_test {};

// The table fixes the exact bytes, not just that they decode. In PackBits a control byte is 1
// minus the count for a repeat, modulo 256 (128 gives 129, 2 gives 255), and the count minus 1 for
// a literal. The PWG form turns this round: 127 repeats a pixel 128 times, and 254 opens a literal
// of three.
TEST_F(CompressTest, PackBitsAndPwgEdgeCases)
{
    struct c {
        const char *name;
        int group;   // 0: PackBits
        row_t in;
        row_t out;
    } cases[] = {
        {"130 equal bytes", 0, row_t(130, 7), {129, 7, 255, 7}},
        {"two equal bytes", 0, {9, 9}, {255, 9}},
        {"a pair never breaks a literal run", 0, {1, 2, 2, 1}, {3, 1, 2, 2, 1}},
        {"a single byte", 0, {5}, {0, 5}},
        {"three equal bytes close the literal", 0, {1, 2, 2, 2}, {0, 1, 254, 2}},
        {"pair at the end continues the literal", 0, {1, 3, 3}, {2, 1, 3, 3}},
        {"pwg pixel pair then another", 3, {1, 2, 3, 1, 2, 3, 4, 5, 6}, {1, 1, 2, 3, 0, 4, 5, 6}},
        {"pwg literal of three", 1, {1, 2, 3}, {254, 1, 2, 3}},
        {"pwg 129 equal", 1, row_t(129, 4), {127, 4, 0, 4}},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        int n = int(k.in.size());
        // The buffer has exactly the bound's size, so the bound is put to use as well as the
        // compressor.
        row_t out(size_t(k.group ? printer_class::pwg_bound(n) : printer_class::byterun1_bound(n)));
        int len = k.group ? printer_class::pwg_compress(n, k.group, k.in.data(), out.data())
                          : printer_class::byterun1compress(n, k.in.data(), out.data());
        out.resize(size_t(len));
        EXPECT_EQ(out, k.out);
    }
    // A literal run of 128 bytes is closed before the 129th.
    row_t ramp(129);
    for (int i = 0; i < 129; i++)
        ramp[size_t(i)] = uint8_t(i);
    row_t out(size_t(printer_class::byterun1_bound(129)));
    // 129 different bytes make two literals: 1 + 128 bytes and 1 + 1 bytes, 131 in all. The second
    // control byte therefore stands at index 129.
    ASSERT_EQ(printer_class::byterun1compress(129, ramp.data(), out.data()), 131);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 0);
    EXPECT_EQ(out[130], 128);

    row_t zeros(8);
    // 300 zeros are runs of 128, 128 and 44, and 1 - 44 is 213 as a byte. The last two bytes of
    // the buffer are not touched.
    ASSERT_EQ(printer_class::byterun1_zeros(300, zeros.data()), 6);
    EXPECT_EQ(zeros, (row_t{129, 0, 129, 0, 213, 0, 0, 0}));
    // A single zero is a literal of one, so the control byte is 0 rather than a repeat.
    ASSERT_EQ(printer_class::byterun1_zeros(1, zeros.data()), 2);
    EXPECT_EQ(zeros[0], 0);

    const uint8_t tail[] = {1, 0, 2, 0, 0};
    // Only zeros at the end are cut: the one at index 1 stays, and the length runs to the 2. A row
    // with nothing but zeros has length 0.
    EXPECT_EQ(printer_class::trim_zeros(5, tail), 3);
    EXPECT_EQ(printer_class::trim_zeros(2, zeros.data() + 6), 0);

    EXPECT_EQ(printer_class::byterun1compress(0, tail, out.data()), 0);
    EXPECT_EQ(printer_class::pwg_compress(0, 3, tail, out.data()), 0);
    // 34 is a multiple of 17, so the group size alone is the reason for the refusal. It has to
    // come before any byte is read, as tail holds just five.
    EXPECT_EQ(printer_class::pwg_compress(34, 17, tail, out.data()), 0);
    std::string log = env_->log();
    EXPECT_NE(log.find("printer::byterun1compress: length of 0"), std::string::npos);
    EXPECT_NE(log.find("printer::pwg_compress: length of 0"), std::string::npos);
    EXPECT_NE(log.find("printer::pwg_compress: group 17 > max 16"), std::string::npos);
}

// Rows made of runs of 1 to 140 bytes from a small alphabet: pairs, triples and runs past 128
// at every offset within and between words.
row_t run_row(std::mt19937 &rng, int len)
{
    row_t r;
    while (int(r.size()) < len) {
        // Three out of four runs are 1 to 4 bytes long, where the choice between repeat and
        // literal is made; the rest reach 140 and so pass the limit of 128.
        int run = rng() % 4 ? 1 + int(rng() % 4) : 1 + int(rng() % 140);
        // Mostly 0, 1 or 2, so neighbouring runs may share a value and join into a longer one.
        uint8_t v = uint8_t(rng() % 4 == 0 ? rng() : rng() % 3);
        for (int k = 0; k < run && int(r.size()) < len; k++)
            r.push_back(v);
    }
    return r;
}

// FNV-1a over the bytes, chained.
uint64_t fnv(uint64_t h, const uint8_t *p, size_t n)
{
    // The caller passes the previous result back in, so one number covers all rows, including
    // their order.
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The run choice is part of the printer streams that users compare and spool: the PackBits
// bytes of a fixed set of rows stay the same.
TEST_F(CompressTest, PackBitsOutputIsPinned)
{
    // The seed is fixed and the standard fixes the numbers mt19937 gives. Any change to the random
    // calls in run_row, even to their order, yields other rows and so other values below.
    std::mt19937 rng(2207);
    uint64_t h = 1469598103934665603ull;
    size_t total = 0;
    for (int i = 0; i < 3000; i++) {
        // Lengths go from 1 to 300, ten times over.
        row_t r = run_row(rng, 1 + i % 300);
        row_t out(size_t(printer_class::byterun1_bound(int(r.size()))));
        int len = printer_class::byterun1compress(int(r.size()), r.data(), out.data());
        ASSERT_GT(len, 0);
        h = fnv(h, out.data(), size_t(len));
        total += size_t(len);
    }
    // Another choice of runs can decode to the same row and still fail here, which is intended:
    // the bytes themselves must stay the same.
    EXPECT_EQ(total, 49953u);
    EXPECT_EQ(h, 5772896693744024856ull);
}

// n bytes, byte j from a random number and j.
row_t bytewise(std::mt19937 &rng, int n, unsigned (*byte)(unsigned random, int j))
{
    row_t r(static_cast<size_t>(n));
    // Draws one random number per byte even where the callback ignores it.
    for (int j = 0; j < n; j++)
        r[size_t(j)] = uint8_t(byte(unsigned(rng()), j));
    return r;
}

// PackBits as the printers' run choice states it, one byte at a time: a repeat run (up to 128)
// where two equal bytes start outside a literal run; a literal run up to the next three equal
// bytes, in pieces of up to 128.
row_t reference_packbits(const row_t &in)
{
    const size_t n = in.size();
    row_t out;
    size_t i = 0;
    while (i < n) {
        if (i + 1 < n && in[i] == in[i + 1]) {
            size_t run = 1;
            // A run stops at 128, the most one control byte can hold. Of 129 equal bytes the last
            // is looked at afresh and opens a literal unless its own neighbour is equal.
            while (run < 128 && i + run < n && in[i + run] == in[i])
                run++;
            out.push_back(uint8_t(1 - int(run)));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // The byte at i differs from its neighbour or is the last one, so the literal holds at
        // least this byte. A pair does not end it: {1, 2, 2, 1} stays a single literal.
        size_t end = i + 1;
        while (end + 2 < n && !(in[end] == in[end + 1] && in[end] == in[end + 2]))
            end++;
        // Fewer than three bytes remain, too few for a triple, so they join the literal. {1, 3, 3}
        // becomes {2, 1, 3, 3} with no repeat for the pair.
        if (end + 2 >= n)
            end = n;
        while (i < end) {
            // The pieces are cut by count alone. A pair that starts right after a cut is still
            // part of the literal and does not become a repeat.
            const size_t count = std::min<size_t>(end - i, 128);
            out.push_back(uint8_t(count - 1));
            out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + count));
            i += count;
        }
    }
    return out;
}

// Every row scan of byterun1compress (word at a time, SSE2, AVX2, as far as the processor has
// them) gives the reference's bytes and writes nothing past them: rows of every length up to
// 300 and long ones, with runs of 2 and 3 across the 64-byte words the scans look at, runs of
// 128, 129 and 257 (whose last byte opens a literal run), literal runs past 128 and past the
// 2048 bytes scanned at a time, and zero tails.
TEST_F(CompressTest, PackBitsScansMatchTheReference)
{
    struct row_kind {
        const char *name;
        row_t (*make)(std::mt19937 &, int n);
    };
    static const row_kind kinds[] = {
        {"random",
         [](std::mt19937 &g, int n) { return bytewise(g, n, [](unsigned r, int) { return r; }); }},
        {"two values",
         [](std::mt19937 &g, int n) { return bytewise(g, n, [](unsigned r, int) { return r & 1; }); }},
        {"three values",
         [](std::mt19937 &g, int n) { return bytewise(g, n, [](unsigned r, int) { return r % 3; }); }},
        {"all equal", [](std::mt19937 &, int n) { return row_t(static_cast<size_t>(n), 0x55); }},
        {"alternating",
         [](std::mt19937 &g, int n) {
             return bytewise(g, n, [](unsigned, int j) { return j & 1 ? 0xAAu : 0x55u; });
         }},
        {"runs of 2 and 3 at word ends", [](std::mt19937 &g, int n) {
             // Counting values never put two equal bytes side by side, so the runs come from the
             // marks set below.
             row_t r = bytewise(g, n, [](unsigned, int j) { return unsigned(j); });
             for (int end = 64; end < n + 64; end += 64) {
                 // The run starts 0 to 3 bytes before a multiple of 64, so it ends before, at or
                 // across the word boundary. The loop goes one word past n to reach the row's end
                 // too, and at + k < n keeps the marks inside.
                 const int len = 2 + int(g() % 2), at = end - int(g() % 4);
                 for (int k = 0; k < len && at + k < n; k++)
                     r[size_t(at + k)] = 0xEE;
             }
             return r;
         }},
        {"runs of 128k + 1 among pairs", [](std::mt19937 &g, int n) {
             // Lengths around 128 leave zero, one or two bytes over after full runs, and the short
             // entries between them decide whether a leftover byte joins a literal. The row is cut
             // to n afterwards.
             static const int lens[] = {128, 129, 130, 257, 2, 2, 1, 3};
             row_t r;
             while (int(r.size()) < n)
                 r.insert(r.end(), size_t(lens[g() % 8]), uint8_t(g()));
             r.resize(size_t(n));
             return r;
         }},
        {"dots with a zero tail", [](std::mt19937 &g, int n) {
             // About a quarter of the dots are zero. The others use higher bits than the ones
             // tested, so the test does not restrict their values.
             row_t r = bytewise(g, n, [](unsigned r, int) { return r % 4 ? r >> 8 : 0; });
             std::fill(r.begin() + n * 2 / 3, r.end(), 0);
             return r;
         }},
        {"short runs", [](std::mt19937 &g, int n) { return run_row(g, n); }},
    };
    std::vector<int> lengths;
    for (int n = 1; n <= 300; n++)
        lengths.push_back(n);
    for (int n : {511, 1445, 2047, 2048, 2049, 2240, 5000})
        lengths.push_back(n);
    // Asking for the widest scan returns the one really set, which is the upper limit for this
    // processor. Each narrower scan must then be accepted as asked.
    const int widest = printer_class::set_packbits_scan(printer_class::packbits_scan_avx2);
    std::mt19937 rng(4602);
    for (int scan = printer_class::packbits_scan_words; scan <= widest; scan++) {
        ASSERT_EQ(printer_class::set_packbits_scan(scan), scan);
        for (const row_kind &k : kinds)
            for (int n : lengths) {
                const row_t in = k.make(rng, n);
                const row_t want = reference_packbits(in);
                // Eight bytes beyond the bound, and every byte preset to 0xC3, so writes past the
                // returned length show up both inside the bound and just behind it.
                row_t out(size_t(printer_class::byterun1_bound(n)) + 8, 0xC3);
                const int len = printer_class::byterun1compress(n, in.data(), out.data());
                ASSERT_EQ(row_t(out.begin(), out.begin() + len), want)
                    << k.name << ", " << n << " bytes, scan " << scan;
                ASSERT_EQ(std::count(out.begin() + len, out.end(), 0xC3), long(out.size()) - len)
                    << k.name << ", " << n << " bytes, scan " << scan;
            }
    }
    // The setting is static and outlives this test, so the widest scan is put back for the tests
    // that follow.
    printer_class::set_packbits_scan(widest);
}

TEST_F(CompressTest, DeltaRowEdgeCases)
{
    row_t seed(64, 3), row = seed;
    row_t out(size_t(printer_class::deltarow_bound(64)));
    // A row equal to a valid seed needs no commands, so the result is 0 bytes and not an error.
    EXPECT_EQ(printer_class::deltarow_compress(1, 64, seed.data(), row.data(), out.data()), 0);
    row[40] = 99;
    // Position 40 is 31 + 9: the command byte 31 stands for one byte with a continued offset, then
    // come 9 and the new value. Afterwards seed equals row, as the call updates it for the next
    // row.
    ASSERT_EQ(printer_class::deltarow_compress(1, 64, seed.data(), row.data(), out.data()), 3);
    EXPECT_EQ(out[0], 31);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[2], 99);
    EXPECT_EQ(seed, row);

    // An offset of 31 + 255 needs the continuation byte 255 and a final 0.
    row_t long_seed(400, 0), long_row(400, 0);
    long_row[286] = 1;
    row_t long_out(size_t(printer_class::deltarow_bound(400)));
    ASSERT_EQ(printer_class::deltarow_compress(1, 400, long_seed.data(), long_row.data(), long_out.data()), 4);
    EXPECT_EQ(row_t(long_out.begin(), long_out.begin() + 4), (row_t{31, 255, 0, 1}));
}

TEST_F(CompressTest, DeltaRowRoundTrips)
{
    std::mt19937 rng(17);
    for (const row_t &r : sample_rows(rng, 60, 1)) {
        int n = int(r.size());
        for (int seed_kind = 0; seed_kind < 3; seed_kind++) {
            // Kind 0 is a seed marked as not valid, kind 1 a zero row with about a quarter of its
            // bytes drawn anew, and kind 2 the row itself, which must give empty output that
            // decodes correctly.
            row_t seed = seed_kind == 2 ? r : row_t(r.size(), 0);
            if (seed_kind == 1)
                for (auto &b : seed)
                    b = uint8_t(rng() % 4 ? b : rng());
            // The call overwrites seed with the new row, so the decoder needs this copy of what
            // the printer held before.
            row_t before = seed;
            row_t out(size_t(printer_class::deltarow_bound(n)));
            int valid = seed_kind != 0;
            int len = printer_class::deltarow_compress(valid, n, seed.data(), r.data(), out.data());
            ASSERT_LE(len, printer_class::deltarow_bound(n));
            // Without a valid seed the printer's seed row is zero.
            EXPECT_EQ(delta_decode(valid ? before : row_t(r.size(), 0), out.data(), size_t(len)), r);
            // This holds for a seed that was not valid, too, so the following row can use it.
            EXPECT_EQ(seed, r);
        }
    }
}

TEST_F(CompressTest, PackBitsRowsReadBackByLibtiff)
{
    std::mt19937 rng(4);
    std::vector<row_t> rows = sample_rows(rng, 40, 1);
    size_t width = 0;
    for (const row_t &r : rows)
        width = std::max(width, r.size());
    std::string path = env_->path("packbits.tif");
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows.size()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // With one row per strip, each compressed row is a strip by itself and can be written and
    // checked on its own.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<row_t> padded;
    for (size_t i = 0; i < rows.size(); i++) {
        row_t r = rows[i];
        // A TIFF image has one width, so shorter rows are filled up to the longest. The fill also
        // adds a long equal run at the end of most rows.
        r.resize(width, 0x5A);
        padded.push_back(r);
        row_t out(size_t(printer_class::byterun1_bound(int(width))));
        int len = printer_class::byterun1compress(int(width), r.data(), out.data());
        ASSERT_GT(len, 0);
        // A raw strip bypasses libtiff's encoder, so the file holds our bytes; the scanline read
        // below then decodes them with libtiff's own decoder.
        ASSERT_EQ(TIFFWriteRawStrip(t, uint32_t(i), out.data(), len), len);
    }
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    row_t line(width);
    for (size_t i = 0; i < padded.size(); i++) {
        ASSERT_EQ(TIFFReadScanline(t, line.data(), uint32_t(i), 0), 1);
        EXPECT_EQ(line, padded[i]) << "row " << i;
    }
    TIFFClose(t);
}

TEST_F(CompressTest, PwgLinesReadBackByLibcups)
{
    struct space {
        // Bytes per pixel, equal to the number of colours since each has 8 bits. The compressor
        // repeats whole pixels of this size, not single bytes.
        int group;
        cups_cspace_t cspace;
        unsigned colors;
    } spaces[] = {{1, CUPS_CSPACE_SW, 1}, {3, CUPS_CSPACE_SRGB, 3}, {4, CUPS_CSPACE_CMYK, 4},
                  {6, CUPS_CSPACE_DEVICE6, 6}, {8, CUPS_CSPACE_DEVICE8, 8}};
    std::mt19937 rng(9);
    for (const space &sp : spaces) {
        SCOPED_TRACE(sp.group);
        unsigned width = 700;
        std::vector<row_t> rows;
        for (row_t r : sample_rows(rng, 12, sp.group)) {
            r.resize(size_t(width) * sp.group, 0x11);
            rows.push_back(r);
        }
        std::string path = env_->path("page.pwg");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // The library writes the file's start and the page header here, in PWG form; the lines
        // then go straight to the descriptor, so the header has to be written first.
        cups_raster_t *w = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
        ASSERT_TRUE(w);
        cups_page_header2_t h;
        std::memset(&h, 0, sizeof(h));
        std::strcpy(h.MediaClass, "PwgRaster");
        h.HWResolution[0] = h.HWResolution[1] = 300;
        h.cupsWidth = width;
        h.cupsHeight = unsigned(rows.size());
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 8 * unsigned(sp.group);
        h.cupsBytesPerLine = width * unsigned(sp.group);
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsColorSpace = sp.cspace;
        h.cupsNumColors = sp.colors;
        ASSERT_EQ(cupsRasterWriteHeader2(w, &h), 1u);
        for (const row_t &r : rows) {
            // One byte more than the bound, since each PWG line starts with its repeat count,
            // which pwg_compress does not write.
            row_t out(1 + size_t(printer_class::pwg_bound(int(r.size()))));
            out[0] = 0;   // line repeat: this line once
            int len = printer_class::pwg_compress(int(r.size()), sp.group, r.data(), out.data() + 1);
            ASSERT_GT(len, 0);
            ASSERT_EQ(::write(fd, out.data(), size_t(len) + 1), len + 1);
        }
        // Closing the raster stream leaves the descriptor open, so it is closed separately.
        cupsRasterClose(w);
        ::close(fd);

        fd = ::open(path.c_str(), O_RDONLY);
        cups_raster_t *rd = cupsRasterOpen(fd, CUPS_RASTER_READ);
        ASSERT_TRUE(rd);
        cups_page_header2_t got;
        ASSERT_EQ(cupsRasterReadHeader2(rd, &got), 1u);
        EXPECT_EQ(got.cupsBytesPerLine, h.cupsBytesPerLine);
        row_t line(h.cupsBytesPerLine);
        for (size_t i = 0; i < rows.size(); i++) {
            // Returns the bytes read, so a line that decodes too short is caught before the
            // contents are compared.
            ASSERT_EQ(cupsRasterReadPixels(rd, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
            EXPECT_EQ(line, rows[i]) << "row " << i;
        }
        cupsRasterClose(rd);
        ::close(fd);
    }
}

// A port writing into a string.
int collect(const void *d, uint32_t n, void *u, int)
{
    // Appends by length, so the zero byte inside the dump file's content is kept.
    static_cast<std::string *>(u)->append(static_cast<const char *>(d), n);
    return 0;
}

class dump_printer : public printer_class {
public:
    // Sets the base class's port without a document bracket, so send_dump_file can run with no
    // hooks and no command buffer. The test still owns the port.
    void attach(port_class *p) { port = p; }
};

TEST_F(CompressTest, DumpFiles)
{
    char share[QF_PATH_MAX];
    g_os->get_share_dir(share);
    std::string dir = std::string(share) + "/dump";
    mkdir(dir.c_str(), 0755);
    // The literal is split after the escapes because E and c are hex digits. The explicit length
    // is needed since the content has a zero byte in the middle.
    std::string content("\x1b" "E\x00" "clean\x1b%-12345X", 14);
    ASSERT_TRUE(qf_test::write_file(dir + "/testclean.prn", content));

    uint8_t *buf = nullptr;
    long len = 0;
    // The caller gives the bare name; the share directory, the dump folder and the .prn ending are
    // added by the call.
    ASSERT_EQ(printer_class::get_dump_file("testclean", &buf, &len), QF_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), size_t(len)), content);
    // The buffer has one byte more than len, set to zero and not counted in it.
    EXPECT_EQ(buf[len], 0);
    printer_class::free_dump_file(buf);

    EXPECT_EQ(printer_class::get_dump_file("missing", &buf, &len), QF_NOT_OPENED);
    // On failure buf is set to null, so the pointer freed above does not linger in it.
    EXPECT_EQ(buf, nullptr);
    std::string log = env_->log();
    EXPECT_NE(log.find("printer::get_dump_file: file not found"), std::string::npos);
    EXPECT_NE(log.find(dir + "/missing.prn"), std::string::npos);

    // A name that is a directory opens but cannot be read: the buffer goes back.
    mkdir((dir + "/broken.prn").c_str(), 0755);
    int before = g_support->live_blocks();
    int r = printer_class::get_dump_file("broken", &buf, &len);
    // Whether the allocation or the read fails first depends on the size the system reports for a
    // directory, so either code is accepted.
    EXPECT_TRUE(r == QF_READ_FAILED || r == QF_NO_MEMORY) << r;
    EXPECT_EQ(g_support->live_blocks(), before);

    std::string sent;
    port_class *port = new port_class();
    ASSERT_EQ(port->open_callback(collect, &sent), QF_OK);
    dump_printer *p = new dump_printer();
    p->attach(port);
    // Data already written to the port must stay ahead of the dump file's bytes.
    EXPECT_EQ(port->write(0, "A", 1), QF_OK);
    EXPECT_EQ(p->send_dump_file("testclean"), QF_OK);
    EXPECT_EQ(p->send_dump_file("missing"), QF_NOT_OPENED);
    // Also shows that the missing file sent nothing, and that zero and escape bytes pass
    // unchanged.
    EXPECT_EQ(sent, "A" + content);
    // The printer goes first because it still holds the pointer to the port.
    delete p;
    delete port;
}

} // namespace
