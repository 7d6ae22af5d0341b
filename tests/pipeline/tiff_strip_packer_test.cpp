// TIFF strips compressed in groups on helper threads: the file is the one libtiff makes from
// the same rows written one by one, for every layout, batch end and number of helpers, and
// libtiff reads the rows back. (A file libtiff cannot write fails the image driver's page:
// its own tests.)
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/tiff_strip_packer.h"
#include "support/result_codes.h"

namespace {

struct packer_case {
    const char *name;
    uint32_t width, height;
    uint16_t samples, bits;
    uint32_t rows_per_strip;    // 0: libtiff's default
    int helpers;
};

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opens path for writing with the case's tags.
TIFF *open_page(const std::string &path, const packer_case &c)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 c.rows_per_strip ? c.rows_per_strip : TIFFDefaultStripSize(t, 0));
    return t;
}

class TiffStripPacker : public qf_test::env_test {};

TEST_F(TiffStripPacker, StripsAreThoseOfTheRowsWrittenOneByOne)
{
    static const packer_case cases[] = {
        {"RGB, a row a strip, three helpers", 1500, 301, 3, 8, 0, 3},
        {"RGB, on the calling thread alone", 1500, 301, 3, 8, 0, 0},
        {"grey, five rows a strip, one batch cut short", 700, 97, 1, 8, 5, 2},
        {"16-bit RGB, fifteen helpers", 900, 513, 3, 16, 0, 15},
        {"one-bit, many rows a strip", 2000, 260, 1, 1, 0, 4},
        {"one row", 640, 1, 3, 8, 0, 3},
    };
    const std::string dir = env_->root();
    std::mt19937 rng(8801);
    for (const packer_case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t row_bytes = (c.width * c.samples * c.bits + 7) / 8;
        // a photo-like page: smooth runs with some noise, so that LZW has work to do
        std::vector<uint8_t> page((size_t)row_bytes * c.height);
        for (size_t i = 0; i < page.size(); i++)
            page[i] = (uint8_t)((i / 37) % 251 + (rng() % 4 == 0 ? rng() % 9 : 0));
        const std::string one_by_one = dir + "/rows.tif", packed = dir + "/strips.tif";
        TIFF *t = open_page(one_by_one, c);
        ASSERT_NE(nullptr, t);
        for (uint32_t y = 0; y < c.height; y++)
            ASSERT_GE(TIFFWriteScanline(t, page.data() + (size_t)y * row_bytes, y, 0), 0);
        TIFFClose(t);

        t = open_page(packed, c);
        ASSERT_NE(nullptr, t);
        tiff_strip_packer packer;
        ASSERT_EQ(QF_OK, packer.begin_page(t, c.helpers));
        for (uint32_t y = 0; y < c.height; y++)
            ASSERT_EQ(QF_OK, packer.put_row(page.data() + (size_t)y * row_bytes));
        ASSERT_EQ(QF_OK, packer.end_page());
        TIFFClose(t);
        EXPECT_EQ(file_bytes(one_by_one), file_bytes(packed));

        // and libtiff reads the page back as it was given
        t = TIFFOpen(packed.c_str(), "r");
        ASSERT_NE(nullptr, t);
        std::vector<uint8_t> row(TIFFScanlineSize(t));
        ASSERT_EQ(row_bytes, row.size());
        for (uint32_t y = 0; y < c.height; y++) {
            ASSERT_EQ(1, TIFFReadScanline(t, row.data(), y, 0));
            ASSERT_EQ(0, std::memcmp(row.data(), page.data() + (size_t)y * row_bytes, row_bytes))
                << "row " << y;
        }
        TIFFClose(t);
        std::remove(one_by_one.c_str());
        std::remove(packed.c_str());
    }
}

} // namespace
