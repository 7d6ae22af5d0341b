// A PCL XL test decoder written from the format's published facts: data type tags, attribute
// ids, operators and embedded data; images rebuilt from ReadImage blocks (no compression,
// run length and delta row).
#ifndef QF_TESTS_PRINTERS_PCLXL_DECODER_H
#define QF_TESTS_PRINTERS_PCLXL_DECODER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qf_test {

struct pclxl_image {
    int width = 0, height = 0, depth = 0;      // depth: 0 one bit, 2 eight bits
    int color_space = 0;                       // 1 grey, 2 RGB
    bool indexed = false;                      // pixels are palette indexes
    std::vector<std::string> rows;             // unpadded row bytes
    std::vector<std::pair<int, int>> blocks;   // start row and height of each ReadImage
};

struct pclxl_page {
    std::map<int, std::vector<uint32_t>> attributes;   // page attributes before BeginPage
    std::vector<pclxl_image> images;
};

struct pclxl_stream {
    std::string header;                        // the stream header line
    std::vector<std::string> pjl;
    std::vector<uint8_t> operators;            // in order
    std::vector<pclxl_page> pages;
    std::string error;
};

pclxl_stream decode_pclxl(const std::string &data);

} // namespace qf_test

#endif
