// A decoder of Epson streams for the tests, written from the format: the zero and EJL
// preambles, remote-mode blocks, ESC ( commands, ESC r / ESC i / ESC . raster blocks with
// PackBits rows and the paper feeds, and ESC/P-R pages rebuilt into RGB lines.
#ifndef QF_TESTS_PRINTERS_EPSON_DECODER_H
#define QF_TESTS_PRINTERS_EPSON_DECODER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qf_test {

// One ESC ( command: its letter and parameter bytes (raster feeds included).
struct epson_command {
    uint8_t letter;
    std::string data;
};

// One raster block: the colour (ESC i colour byte, or the ESC r / ESC ( r code), its rows
// unpacked, where the paper and the head stood.
struct epson_block {
    int colour = 0;
    int bits = 1;
    int width = 0;              // bytes of each row
    int rows = 0;
    int page = 0;
    int64_t y = 0;              // paper position: sum of the page's ESC ( v feeds
    int64_t x = 0;              // horizontal start as sent (ESC ( $, ESC ( \ or ESC \)
    int x_unit = 0;             // units per inch of x (ESC ( \ with a unit), 0 if not given
    std::vector<std::string> data;
};

// One ESC/P-R command: class letter, four-letter name and parameters (dsnd without data).
struct escpr_command {
    uint8_t letter;
    std::string name;
    std::string data;
};

struct epson_stream {
    int zero_preamble = 0;                  // zero bytes before the first command
    std::vector<std::string> ejl;           // "@EJL" lines of the EJL preamble
    int resets = 0;                         // ESC @
    int form_feeds = 0;
    int pages = 0;                          // pages ended by FF or endp
    std::vector<std::vector<std::string>> remote; // per remote block its commands (name + params)
    std::vector<epson_command> commands;    // ESC ( commands in order
    std::vector<int64_t> feeds;             // every ESC ( v feed in order
    std::vector<epson_block> blocks;
    // ESC/P-R
    bool escpr = false;
    std::vector<escpr_command> escpr_commands;
    std::map<int, std::string> rgb;         // per page line (last page) the RGB bytes from x 0
    std::vector<std::map<int, std::string>> rgb_pages; // the same for each page ended by endp
    std::string error;                      // empty when the whole stream decoded
};

epson_stream decode_epson(const std::string &bytes);

// Expands PackBits data into exactly `bytes` bytes; false when it runs past the data.
bool epson_unpack(const std::string &in, size_t &pos, int bytes, std::string &out);

// The pixel x of a row of `bits` bits a pixel (the first pixel in the highest bits).
inline int epson_pixel(const std::string &row, int bits, int x)
{
    const int bit = x * bits;
    if (bit / 8 >= (int)row.size())
        return 0;
    return ((uint8_t)row[(size_t)(bit / 8)] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

} // namespace qf_test

#endif
