// A decoder of Canon inkjet streams for the tests, written from the format: the preamble, BJL
// blocks, IJ XML documents, ESC ( commands, PackBits rows, multi-raster packages and the
// level packing, rebuilt into the rows each head printed.
#ifndef QF_TESTS_PRINTERS_CANON_DECODER_H
#define QF_TESTS_PRINTERS_CANON_DECODER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qf_test {

struct canon_command {
    uint8_t letter;             // 0 for the texts below
    std::string data;
};

struct canon_stream {
    int zero_preamble = 0;                  // zero bytes before the first command
    std::vector<std::string> bjl_blocks;    // BJL texts from BJLSTART to BJLEND
    std::vector<std::string> xml_documents;
    std::vector<canon_command> commands;    // every ESC ( command in order (raster too)
    int resets = 0;                         // ESC [ K ... 0F
    int esc_at = 0;                         // ESC @
    int form_feeds = 0;
    // Printed rows by head letter: row -> unpacked PackBits bytes.
    std::map<uint8_t, std::map<int, std::string>> rows;
    std::vector<std::map<uint8_t, std::map<int, std::string>>> page_rows; // the same, each page
    std::vector<uint8_t> letters;           // ESC ( L letters of the last page
    std::string error;                      // empty when the stream decoded completely
    int pages = 0;
};

// Decodes a stream; zero_byte_rows for the models that put 0x00 before each package row.
canon_stream decode_canon(const std::string &bytes, bool zero_byte_rows = false);

// Expands PackBits data (0x80 ends a row); false on a run past the data.
bool unpack_bits(const std::string &in, size_t &pos, std::string &out, bool stop_at_0x80);

// The inverse of the packing tables: five 2-bit values from a byte, three 4-bit values
// (five-level or six-level code) from a byte.
std::string unpack_five(const std::string &packed, int out_bytes);
std::string unpack_three(const std::string &packed, int out_bytes, bool six_levels);

} // namespace qf_test

#endif
