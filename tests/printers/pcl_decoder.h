// A PCL test decoder written from the format's published facts: PJL lines, escape sequences,
// raster rows of methods 0, 2, 3, 10 and 15, blank-row skips and configuration data.
#ifndef QF_TESTS_PRINTERS_PCL_DECODER_H
#define QF_TESTS_PRINTERS_PCL_DECODER_H

#include <cstdint>
#include <string>
#include <vector>

namespace qf_test {

struct pcl_page {
    int width = 0;                             // ESC *r#S
    std::vector<std::vector<std::string>> rows;  // per output row its planes, in sent order
    std::vector<std::string> configs;          // ESC *g#W data
    std::vector<std::string> terminators;      // per row the letter of each plane ('v'/'W')
};

struct pcl_stream {
    std::vector<std::string> pjl;              // "@PJL ..." lines without their line end
    int uels = 0;                              // ESC %-12345X seen
    std::vector<pcl_page> pages;
    std::vector<std::string> commands;         // every escape sequence as text ("*b1000Y")
    std::string error;                         // empty when every byte decoded
};

// Decodes a stream. pixel_bytes: bytes a pixel of contone rows (3 for method 10, 3 or 4 for
// method 15); screened rows are plane bytes. method: the compression before any ESC *b#M
// (contone configurations imply theirs).
pcl_stream decode_pcl(const std::string &data, int pixel_bytes = 3, int method = 0);

// The row decoders on their own: the seed row is updated like the printer's.
bool decode_method10(const uint8_t *in, size_t n, std::vector<uint8_t> &seed);
bool decode_method15(const uint8_t *in, size_t n, int bytes, std::vector<uint8_t> &seed);
bool decode_packbits(const uint8_t *in, size_t n, std::string &out);
bool decode_deltarow(const uint8_t *in, size_t n, std::vector<uint8_t> &seed);

} // namespace qf_test

#endif
