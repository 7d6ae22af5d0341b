// A simulated Epson print head for the tests: replays the feeds and raster blocks of a
// decoded stream and lands row j of each block at the paper position + j nozzle pitches +
// the head-row offset of its colour, giving the dots printed on every raster line.
#ifndef QF_TESTS_PRINTERS_EPSON_HEAD_SIM_H
#define QF_TESTS_PRINTERS_EPSON_HEAD_SIM_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "epson_decoder.h"

namespace qf_test {

// The ESC i colour byte of each channel colour id (the colour table of the format).
inline int epson_id_of_colour(int colour)
{
    static const std::pair<int, int> codes[] = {
        {0x00, 4},  {0x01, 6},  {0x02, 5},  {0x04, 7},  {0x10, 11}, {0x11, 9},  {0x12, 8},
        {0x14, 10}, {0x07, 0},  {0x0A, 14}, {0x0B, 1},  {0x08, 2},  {0x09, 3},  {0x30, 12},
        {0x40, 21}, {0x80, 22}, {0xC0, 23}, {0x41, 25}, {0x42, 26}, {0x44, 24},
        // the second planes of split cyan and magenta
        {0x82, 8},  {0x81, 9},
    };
    for (const auto &c : codes)
        if (c.first == colour)
            return c.second;
    return -1;
}

struct epson_printed {
    // per (colour id, raster line) the pixel values printed, and how often each was hit
    std::map<std::pair<int, int>, std::vector<int>> dots;
    std::string error;
    int max_line = -1;       // last raster line that received a dot
};

// How a head is built: the raster lines by which a colour's nozzle rows sit lower than row 0,
// and the colours of a second head that print the ink of another colour id.
struct epson_head_layout {
    std::map<int, int> line_offset;
    std::map<int, int> same_ink;
};

// Replays page `page` of a decoded stream on a head of raster lines: y_dpi and x_dpi the
// raster, pixels the line width.
inline epson_printed epson_simulate(const epson_stream &s, int page, int x_dpi, int y_dpi,
                                    int pixels, const epson_head_layout &layout = {})
{
    epson_printed out;
    // units from ESC ( U (P V H base) and the nozzle pitch from ESC ( D (base, v, h)
    int unit_y = 720, unit_x = 720, base_d = 0, v_d = 0, h_d = 0;
    for (const epson_command &c : s.commands) {
        if (c.letter == 'U' && c.data.size() == 5) {
            int m = (uint8_t)c.data[3] | (uint8_t)c.data[4] << 8;
            unit_y = m / (uint8_t)c.data[1];
            unit_x = m / (uint8_t)c.data[2];
        } else if (c.letter == 'U' && c.data.size() == 1) {
            unit_y = unit_x = 3600 / (uint8_t)c.data[0];
        } else if (c.letter == 'D' && c.data.size() == 4) {
            base_d = (uint8_t)c.data[0] | (uint8_t)c.data[1] << 8;
            v_d = (uint8_t)c.data[2];
            h_d = (uint8_t)c.data[3];
        }
    }
    if (!base_d || !v_d || !h_d) {
        out.error = "no ESC ( D";
        return out;
    }
    const int pitch = y_dpi * v_d / base_d;       // raster lines between two nozzles
    const int passes = x_dpi * h_d / base_d;      // horizontal passes
    const int line_units = unit_y / y_dpi;        // feed units of one raster line
    if (pitch < 1 || passes < 1 || line_units < 1) {
        out.error = "units do not fit the raster";
        return out;
    }
    for (const epson_block &b : s.blocks) {
        if (b.page != page)
            continue;
        int id = epson_id_of_colour(b.colour);
        auto off = layout.line_offset.find(id);
        const int offset = off == layout.line_offset.end() ? 0 : off->second;
        auto ink = layout.same_ink.find(id);
        if (ink != layout.same_ink.end())
            id = ink->second;
        if (id < 0) {
            out.error = "unknown colour " + std::to_string(b.colour);
            return out;
        }
        if (b.y % line_units) {
            out.error = "feed between raster lines";
            return out;
        }
        const int head_line = (int)(b.y / line_units);
        const int xu = b.x_unit ? b.x_unit : unit_x;
        const int start = (int)(b.x * x_dpi / xu);
        for (int j = 0; j < b.rows; j++) {
            const int line = head_line + j * pitch + offset;
            const std::string &row = b.data[(size_t)j];
            const int count = b.width * 8 / b.bits;
            for (int k = 0; k < count; k++) {
                int v = epson_pixel(row, b.bits, k);
                if (!v)
                    continue;
                const int x = start + k * passes;
                if (x >= pixels) {
                    out.error = "dot right of the line";
                    return out;
                }
                std::vector<int> &d = out.dots[{id, line}];
                d.resize((size_t)pixels, 0);
                if (d[(size_t)x]) {
                    out.error = "dot printed twice: colour " + std::to_string(id) + " line " +
                                std::to_string(line) + " x " + std::to_string(x);
                    return out;
                }
                d[(size_t)x] = v;
                if (line > out.max_line)
                    out.max_line = line;
            }
        }
    }
    return out;
}

} // namespace qf_test

#endif
