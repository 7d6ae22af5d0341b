// Fixture of the image file source tests: TIFF files of a known pattern written at test time,
// outside tools run without a shell, and PNM files read back.
#ifndef QF_TESTS_COMPOSER_SOURCES_IMAGE_FIXTURE_H
#define QF_TESTS_COMPOSER_SOURCES_IMAGE_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace qf_test {

// What write_tiff writes.
struct tiff_layout {
    int32_t width = 37, height = 50;
    int32_t samples = 3;
    int32_t bits = 8;
    int32_t photometric = 2;     // 1 grey, 2 RGB, 5 CMYK
    int32_t extra = 0;           // kind of the first extra sample: 0 none, 1 associated, 2 not
    int32_t rows_per_strip = 16;
    int32_t orientation = 1;
    int32_t compression = 5;     // LZW
    double resolution = 0;       // dots per inch, 0 none
    std::string icc;             // ICC profile bytes, empty none
};

// The pattern value of sample c of pixel (x, y) at 8 or 16 bits.
uint32_t pattern(int32_t x, int32_t y, int32_t c, int32_t bits);

// Writes a TIFF of the pattern; true when it was written.
bool write_tiff(const std::string &path, const tiff_layout &layout);

// Runs a program with arguments, without a shell; its standard output into out when given.
// The exit code, or -1 when it could not run.
int run(const std::vector<std::string> &argv, std::string *out = nullptr);

// A binary PNM file (P5 or P6, maxval 255 or 65535): width, height, channels and the samples
// as 16-bit values; false when it is not one.
struct pnm_image {
    int32_t width = 0, height = 0, channels = 0;
    std::vector<uint16_t> samples;
};
bool read_pnm(const std::string &path, pnm_image *image);

} // namespace qf_test

#endif
