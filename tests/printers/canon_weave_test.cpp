// Canon soft weaving: the sweeps of the packet heads and the S200's rows, decoded and laid on
// a simulated head, print every dot of the page exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "printers/canon_fixture.h"

namespace qf_test {
namespace {

// Head geometry as the printers' weave tables give it.
struct head_model {
    const char *model;
    bool borderless;
    int yres;
    // The colour nozzle count also applies to black dots when they are not fired in black's own
    // pass. Such dots start at channel_start[0] instead of black_start.
    int nozzles, black_start, colour_nozzles;
    int channel_start[4];       // Black, Yellow, Magenta, Cyan
    // Head rows from the topmost to the lowest nozzle, as in ip2200's 80 + 320 = 400 for black.
    int sweep_rows;
    // Neighbouring nozzles print `passes` page rows apart, and a feed of `units` units moves the
    // paper `unit_rows` rows: with 2 and 1, six units are three rows.
    int passes, units, unit_rows;
};

const head_model heads_under_test[] = {
    {"i320", false, 600, 320, 0, 128, {176, 16, 16, 16}, 320, 1, 2, 1},
    {"i320", false, 1200, 320, 0, 128, {176, 16, 16, 16}, 320, 2, 1, 1},
    {"ip1500", false, 600, 320, 0, 128, {176, 16, 16, 16}, 320, 1, 2, 1},
    {"ip1500", true, 600, 96, 0, 96, {0, 0, 0, 0}, 96, 1, 2, 1},
    {"ip2200", false, 600, 320, 80, 192, {192, 0, 0, 0}, 400, 1, 2, 1},
    {"ip2200", true, 600, 96, 0, 96, {0, 0, 0, 0}, 96, 1, 2, 1},
    {"S200", false, 720, 64, 96, 24, {96, 0, 32, 64}, 160, 2, 1, 1},
};

// Column offsets (odd, even nozzles) of Black, Yellow, Magenta, Cyan.
const int offsets_i320[4][2] = {{0, 8}, {241, 247}, {274, 279}, {209, 214}};
// One offset per channel, because odd and even nozzles share it here, unlike in offsets_i320.
const int offsets_ip1500[4] = {0, 240, 272, 208};
const int offsets_ip2200[4] = {0, -880, -848, -816};

// A multiple of 8, so each channel line is exactly 12 bytes.
const int width = 96;       // pixels of a line

// Tallies dots instead of setting bits, so a dot printed twice shows up as 2 rather than passing
// as a good one.
struct dot_count {
    std::vector<std::vector<int>> counts[4];    // per weave channel: row -> pixel -> count
    int extra = 0;                              // dots outside the page
    void add(int ch, int row, int px)
    {

        if (row < 0 || row >= (int)counts[ch].size() || px < 0 || px >= width) {
            extra++;
            return;
        }
        counts[ch][row][px]++;
    }
};

int le16(const std::string &d, size_t at)
{
    // The casts keep bytes from 0x80 up from being sign-extended; the bytes 34 12 give 0x1234.
    return (uint8_t)d[at] | ((uint8_t)d[at + 1] << 8);
}

// Lays the decoded sweeps and rows of the stream on the simulated head.
std::string lay_dots(const canon_stream &s, const head_model &h, int s_col, dot_count &dots)
{
    const bool i320 = !strcmp(h.model, "i320"), ip2200 = !strcmp(h.model, "ip2200");
    const bool s200 = !strcmp(h.model, "S200"), ip1500 = !strcmp(h.model, "ip1500");
    // With no feed yet the whole head lies above the page: at 320 rows and one pass, the lowest
    // nozzle is at -320 + 319 = -1.
    const int max_delay = h.sweep_rows * h.passes;
    // Feeds are summed in raw units and divided afterwards, so two feeds of one unit at two units
    // per row make one row instead of rounding to zero twice.
    long units = 0;
    int y = 0;
    // the current sweep
    int first = 0, cols = 0, blocks_seen = 0;
    // This state outlives a packet: 'o' sets direction and sweep kind, 'p' may then change
    // black_pass, and the following 's' blocks are decoded with both.
    bool reverse = false, colour_sweep = false, black_pass = true, small = false;
    int s200_row = 0;
    bool s200_black = false;
    for (const canon_command &c : s.commands) {
        if (s200) {
            // The data length tells the two 'e' commands apart: four bytes feed the paper, with
            // the count high byte first, and two bytes step to the next row within the raster.
            if (c.letter == 'e' && c.data.size() == 4) {
                units += ((uint8_t)c.data[2] << 8) | (uint8_t)c.data[3];
                y = (int)(units * h.unit_rows / h.units) - max_delay;
            } else if (c.letter == 'r') {
                s200_row = 0;
            } else if (c.letter == 'e' && c.data.size() == 2) {
                s200_row++;
            } else if (c.letter == 'A') {
                uint8_t letter = (uint8_t)c.data[0];
                s200_black = letter == 'K';
                // K and D both count as black; only K takes its first row from black_start.
                int ch = letter == 'K' || letter == 'D' ? 0 : letter == 'Y' ? 1
                                                            : letter == 'M' ? 2 : 3;
                std::string row;
                size_t q = 0;
                std::string packed = c.data.substr(1);
                if (!unpack_bits(packed, q, row, false))
                    return "bad S200 row";
                int start = s200_black ? h.black_start : h.channel_start[ch];
                for (int px = 0; px < (int)row.size() * 8; px++)
                    if ((row[px >> 3] >> (7 - (px & 7))) & 1)
                        dots.add(ch, y + h.passes * (start + s200_row), px);
            }
            continue;
        }
        if (c.letter != 'z')
            continue;
        // The packet header is one byte shorter on the ip2200, so its letter is at index 3 and its
        // payload starts at 4, against 4 and 5 elsewhere.
        size_t at = 2 + (ip2200 ? 0 : 1);
        if (c.data.size() < at + 2)
            return "short packet";
        uint8_t letter = (uint8_t)c.data[at + 1];
        std::string p = c.data.substr(at + 2);
        if (letter == 'n') {
            units += le16(p, 0);
            y = (int)(units * h.unit_rows / h.units) - max_delay;
        } else if (letter == 'o') {
            int a = le16(p, 0), b = le16(p, 2);
            if (i320) {
                colour_sweep = p[5] == 1;
                if (!colour_sweep)
                    black_pass = p[6] == 1;
                else
                    black_pass = false;
                reverse = a > b;
                // `first` is the leftmost column in either direction. With s_col -406, a sweep
                // from 500 to 755 covers columns 94 to 349, and the reverse sweep 87 to 342, both
                // 256 columns.
                first = reverse ? b + s_col - 7 : a + s_col;
                int last = reverse ? a + s_col - 7 : b + s_col;
                cols = last - first + 1;
            } else {
                colour_sweep = p[5] == 1;
                small = p[9] == 1;
                reverse = a > b;
                int start = reverse ? b + s_col - 16 : a + s_col;
                // Both directions give |a - b| - 23 columns, so positions 500 and 779 make 256.
                int end = reverse ? a + s_col - 40 : b + s_col - 24;
                first = start;
                cols = end - start + 1;
            }
            blocks_seen = 0;

        } else if (letter == 'p') {
            // Tests colour_sweep, so the 'o' packet of the same sweep has to be handled first.
            if ((uint8_t)p[0] == 0x10 && !i320 && !colour_sweep)
                black_pass = p[1] == 0 && p[2] == 10;
            if (colour_sweep && !i320)
                black_pass = false;
        } else if (letter == 's') {
            const int block_cols = i320 ? 256 : 128;
            int bc = std::min(block_cols, cols - blocks_seen * block_cols);
            // The last block holds one more column, which matters at a multiple of 16: 128 columns
            // become 129 and need nine groups of 16 instead of eight.
            if (!i320 && (blocks_seen + 1) * block_cols >= cols)
                bc += 1;
            // A reverse block starts at its right end and runs left: with first 10, cols 300 and
            // blocks of 256, the second block runs from column 53 down to 10.
            int c0 = reverse ? first + cols - 1 - blocks_seen * block_cols
                             : first + blocks_seen * block_cols;
            int step = reverse ? -1 : 1;
            blocks_seen++;
            // Channels of the sweep and their runs.
            std::vector<int> channels;
            if (!colour_sweep)
                channels = {0};
            else if (i320 || ip2200)
                channels = {3, 2, 1};
            else
                channels = {2, 1, 3, 0};
            // Read position shared by all channels and runs of the block; the runs carry no label,
            // so they must be read in exactly the printed order.
            size_t q = 0;
            const int N = black_pass ? h.nozzles : h.colour_nozzles;
            for (size_t k = 0; k < channels.size(); k++) {
                int ch = channels[k];
                if (ip1500 && ch == 0 && colour_sweep && q >= p.size())
                    break;                  // black does not share this sweep
                // Kind 1 is the odd nozzles, 0 the even ones and 2 all of them in one run; the
                // list order is the order of the runs in the packet.
                std::vector<int> kinds = {1, 0};
                if (!i320 && (ch == 0 || !small))
                    kinds = {0, 1};
                if (ip2200 && ch != 0)
                    kinds = {2};
                for (int kind : kinds) {
                    std::string raw;
                    if (!unpack_bits(p, q, raw, true))
                        return "bad run";
                    std::vector<int> nz;
                    for (int j = kind == 1 ? 1 : 0; j < N; j += kind == 2 ? 1 : 2)
                        nz.push_back(j);
                    int start = (!colour_sweep && black_pass) ? h.black_start
                                                              : h.channel_start[ch];
                    auto offset = [&](int j) {
                        if (i320)
                            return offsets_i320[ch][(j & 1) ? 0 : 1];
                        return ip2200 ? offsets_ip2200[ch] : offsets_ip1500[ch];
                    };
                    if (i320) {
                        // Data goes column by column with the lowest nozzle in bit 0: 64 nozzles
                        // take 8 bytes per column.
                        int per_col = ((int)nz.size() + 7) / 8;
                        for (int ci = 0; ci < bc; ci++)
                            for (size_t n = 0; n < nz.size(); n++) {
                                size_t byte = (size_t)ci * per_col + n / 8;
                                if (byte < raw.size() && ((raw[byte] >> (n % 8)) & 1))
                                    dots.add(ch, y + h.passes * (start + nz[n]),
                                             c0 + step * ci + offset(nz[n]));
                            }
                    } else {
                        // Data goes in groups of 16 columns, two bytes per nozzle, so `b` moves on
                        // with each nozzle and across groups.
                        int groups = (bc + 15) / 16;
                        size_t b = 0;
                        for (int g = 0; g < groups; g++)
                            for (size_t n = 0; n < nz.size(); n++, b += 2)
                                for (int k2 = 0; k2 < 16; k2++) {
                                    size_t byte = b + k2 / 8;
                                    // A reverse sweep mirrors the bits within each byte, while the
                                    // two bytes keep their order.
                                    int bit = reverse ? (k2 & 7) : 7 - (k2 & 7);
                                    if (byte < raw.size() && ((raw[byte] >> bit) & 1))
                                        dots.add(ch, y + h.passes * (start + nz[n]),
                                                 c0 + step * (16 * g + k2) + offset(nz[n]));
                                }
                    }
                }
            }
            // Leftover bytes mean the assumed channels, nozzle counts or column count do not match
            // the packet.
            if (q != p.size())
                return "block bytes left over";
        }
    }
    return "";
}

TEST_F(canon_test, soft_weaving_prints_every_dot_once)
{
    for (const head_model &h : heads_under_test) {
        SCOPED_TRACE(std::string(h.model) + (h.borderless ? " borderless " : " ") +
                     std::to_string(h.yres));
        // gtest sets the fixture up once per test, so each model restarts it to get fresh output
        // and settings.
        TearDown();
        SetUp();
        set_model(h.model, 2, 1);
        set_resolution(600, h.yres, width);
        set_channels({CANON_BLACK, CANON_YELLOW, CANON_MAGENTA, CANON_CYAN}, 1, 2);
        doc.driver_param[2] = 0x1234;
        if (h.borderless)
            page.min_margin_left = page.min_margin_right = page.min_margin_bottom = 0;
        // A page of sparse dots with empty stretches, some rows black only.
        std::mt19937 rng(17);
        const int rows = 900;
        std::vector<std::vector<std::string>> lines;
        for (int r = 0; r < rows; r++) {
            std::vector<std::string> line(4, std::string(width / 8, '\0'));
            // Blanks rows 150-199, 400-449 and 650-699, so that feeds have to skip empty
            // stretches.
            bool blank = (r / 50) % 5 == 3;
            for (int ch = 0; ch < 4 && !blank; ch++) {
                // Rows 90-179, 360-449 and 630-719 carry no colour, which brings in black-only
                // sweeps.
                if (ch > 0 && (r / 90) % 3 == 1)
                    continue;
                for (int px = 0; px < width; px++)
                    if (rng() % 9 == 0)
                        line[ch][px >> 3] = (char)(line[ch][px >> 3] | (0x80 >> (px & 7)));
            }
            lines.push_back(line);
        }
        ASSERT_EQ(print(lines), 0) << env_->log();
        canon_stream s = decode_canon(out);
        ASSERT_EQ(s.error, "");
        dot_count dots;
        for (auto &c : dots.counts)
            c.assign(rows, std::vector<int>(width, 0));
        // Page column of carriage position 0, before nozzle offsets. 134 * 6 / 10 truncates to 80,
        // giving -466 for the ip1500 and -194 for the ip2200; S200 rows do not use it.
        int s_col = !strcmp(h.model, "i320") ? -406
                    : !strcmp(h.model, "ip1500") ? -272 - 134 * 6 / 10 - 114
                                                 : -(134 * 6 / 10) - 114;
        if (h.borderless)
            s_col = (!strcmp(h.model, "ip1500") ? -272 : 0) - 114 + 46;
        ASSERT_EQ(lay_dots(s, h, s_col, dots), "");
        EXPECT_EQ(dots.extra, 0);
        int wrong = 0, total = 0;
        for (int ch = 0; ch < 4; ch++)
            for (int r = 0; r < rows; r++)
                for (int px = 0; px < width; px++) {
                    int want = (lines[r][ch][px >> 3] >> (7 - (px & 7))) & 1;
                    total += want;
                    // Catches missing, repeated and stray dots alike; `wrong` counts each
                    // mismatch, but only the first five are reported.
                    if (dots.counts[ch][r][px] != want && wrong++ < 5)
                        ADD_FAILURE() << "channel " << ch << " row " << r << " pixel " << px
                                      << " printed " << dots.counts[ch][r][px] << " times";
                }
        EXPECT_EQ(wrong, 0) << "of " << total << " dots";
    }
}

} // namespace
} // namespace qf_test
