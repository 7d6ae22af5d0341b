// Canon raster: every head's rows decoded back (PackBits, packing, head delays, split heads,
// multi-raster packages) equal the dithered lines that were printed; owed rows and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "printers/canon/canon_packing.h"
#include "printers/canon_fixture.h"

namespace qf_test {
namespace {

// Random lines of `channels` channels of `bytes` bytes with a share of blank lines and runs;
// values drawn from 0..top per pixel of `bits` bits.
std::vector<std::vector<std::string>> random_page(int lines, int channels, int bytes, int bits,
                                                  int top, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<std::string>> page;
    for (int l = 0; l < lines; l++) {
        if (rng() % 5 == 0) {
            page.push_back({});
            continue;
        }
        std::vector<std::string> line;
        for (int c = 0; c < channels; c++) {
            std::string d((size_t)bytes, '\0');
            if (rng() % 4 != 0)
                for (int px = 0; px < bytes * 8 / bits; px++) {
                    int v = (int)(rng() % (top + 1));
                    if (rng() % 3 == 0)
                        v = 0;
                    int shift = 8 - bits - (px * bits) % 8;
                    d[(px * bits) / 8] = (char)(d[(px * bits) / 8] | (v << shift));
                }
            line.push_back(d);
        }
        page.push_back(line);
    }
    return page;
}

std::string padded(std::string s, size_t n)
{
    s.resize(n, '\0');
    return s;
}

// Rows each head printed, compared with the input at the head's delay.
void expect_rows(const canon_stream &s, const std::vector<std::vector<std::string>> &page,
                 int channel, uint8_t letter, int delay, int bytes,
                 std::string (*unpack)(const std::string &, int) = nullptr)
{
    auto it = s.rows.find(letter);
    int printed = 0;
    for (size_t l = 0; l < page.size(); l++) {
        std::string want = page[l].empty() ? std::string() : page[l][channel];
        bool blank = want.find_first_not_of('\0') == std::string::npos;
        std::string got;
        if (it != s.rows.end()) {
            auto r = it->second.find((int)l + delay);
            if (r != it->second.end())
                got = unpack ? unpack(r->second, bytes) : r->second;
        }
        if (blank) {
            EXPECT_EQ(got.find_first_not_of('\0'), std::string::npos) << "line " << l;
        } else {
            printed++;
            EXPECT_EQ(hex(padded(got, bytes)), hex(padded(want, bytes)))
                << "letter " << letter << " line " << l;
        }
    }
    EXPECT_GT(printed, 0);
}

TEST_F(canon_test, line_by_line_with_head_delays)
{
    // 1440 dpi offset mode: cyan, magenta and yellow nozzles sit 112, 224 and 336 rows lower.
    set_model("BJC3000", 1, 2);
    set_resolution(1440, 720, 256);
    set_channels({CANON_BLACK, CANON_CYAN, CANON_MAGENTA, CANON_YELLOW}, 1, 2);
    auto lines = random_page(60, 4, 32, 1, 1, 7);
    ASSERT_EQ(print(lines), 0);
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.error, "");
    expect_rows(s, lines, 0, 'K', 0, 32);
    expect_rows(s, lines, 1, 'C', 112, 32);
    expect_rows(s, lines, 2, 'M', 224, 32);
    expect_rows(s, lines, 3, 'Y', 336, 32);
    EXPECT_EQ(s.form_feeds, 1);
}

std::string unpack5(const std::string &p, int bytes)
{
    return unpack_five(p, bytes);
}

struct package_case {
    const char *model;
    bool zero_rows;
};

TEST_F(canon_test, multi_raster_packages_with_five_per_byte_packing)
{
    const package_case cases[] = {{"iP4500", false}, {"MP990", false}};
    for (const package_case &c : cases) {
        SCOPED_TRACE(c.model);
        TearDown();
        SetUp();
        set_model(c.model, 2, 9);
        set_resolution(600, 600, 128);
        set_channels({CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK, CANON_LIGHTCYAN,
                      CANON_LIGHTMAGENTA},
                     2, 3);
        page.mode_param[1] = 128;
        auto lines = random_page(70, 6, 32, 2, 2, 11);
        ASSERT_EQ(print(lines), 0);
        canon_stream s = decode_canon(out, c.zero_rows);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.letters.size(), 6u);
        const char letters[] = "CMYKcm";
        // Black turns into a 1-bit head of its own format here: its rows are not packed.
        for (int ch = 0; ch < 6; ch++)
            expect_rows(s, lines, ch, (uint8_t)letters[ch], 0, 32, ch == 3 ? nullptr : unpack5);
    }
}

TEST_F(canon_test, packages_with_a_zero_byte_before_each_row)
{
    set_model("MG7700", 2, 9);
    set_resolution(600, 600, 64);
    set_channels({CANON_BLACK, CANON_CYAN, CANON_MAGENTA, CANON_YELLOW}, 1, 2);
    page.mode_param[1] = 128;
    auto lines = random_page(40, 4, 8, 1, 1, 5);
    ASSERT_EQ(print(lines), 0);
    canon_stream s = decode_canon(out, true);
    ASSERT_EQ(s.error, "");
    expect_rows(s, lines, 0, 'K', 0, 8);
    expect_rows(s, lines, 3, 'Y', 0, 8);
}

TEST_F(canon_test, split_heads_merge_back)
{
    // Five-level cyan on two 1-bit heads: the high bit on C, the low bit on c.
    set_model("S600", 2, 3);
    set_resolution(600, 600, 64);
    set_channels({CANON_CYAN, CANON_MAGENTA}, 2, 5);
    page.mode_param[1] = 128;
    auto lines = random_page(30, 2, 16, 2, 3, 3);
    ASSERT_EQ(print(lines), 0);
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.error, "");
    for (int ch = 0; ch < 2; ch++) {
        const char dark = ch == 0 ? 'C' : 'M', light = ch == 0 ? 'c' : 'm';
        for (size_t l = 0; l < lines.size(); l++) {
            std::string want = lines[l].empty() ? std::string(16, '\0') : lines[l][ch];
            std::string hi = padded(s.rows[(uint8_t)dark][(int)l], 8);
            std::string lo = padded(s.rows[(uint8_t)light][(int)l], 8);
            std::string merged(16, '\0');
            for (int px = 0; px < 64; px++) {
                int h = (hi[px >> 3] >> (7 - (px & 7))) & 1;
                int o = (lo[px >> 3] >> (7 - (px & 7))) & 1;
                merged[px >> 2] = (char)(merged[px >> 2] | (((h << 1) | o) << (6 - 2 * (px & 3))));
            }
            EXPECT_EQ(hex(merged), hex(want)) << "channel " << ch << " line " << l;
        }
    }
}

TEST_F(canon_test, raster_edge_cases)
{
    // An all-empty page start, then data: one ESC ( e carries the owed rows.
    set_model("MX7600", 2, 2);
    set_channels({CANON_BLACK}, 1, 2);
    ASSERT_EQ(print({{}, {std::string(8, '\0')}, {}, {std::string(8, '\x81')}}), 0);
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(hex(command_data(s, 'e')), "00 03");
    EXPECT_EQ(s.rows['K'].count(3), 1u);

    // Multi-raster with packages of 8: eight empty feeds, then data.
    TearDown();
    SetUp();
    set_model("MP170", 2, 4);
    set_resolution(600, 600, 64);
    set_channels({CANON_BLACK}, 1, 2);
    std::vector<std::vector<std::string>> lines(8, std::vector<std::string>{});
    lines.push_back({std::string(8, '\x3c')});
    ASSERT_EQ(print(lines), 0);
    s = decode_canon(out);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(hex(command_data(s, 'J')), "08");
    EXPECT_EQ(hex(command_data(s, 'e')), "00 01");
    EXPECT_EQ(s.rows['K'].count(8), 1u);
}

TEST_F(canon_test, three_per_byte_packing_reads_from_the_second_value)
{
    uint8_t table[canon_packing::three_table_size];
    canon_packing::fill_three_table(table, false);
    const uint8_t line[3] = {0x12, 0x34, 0x50};
    uint8_t packed[4];
    ASSERT_EQ(canon_packing::pack_three(table, line, 3, packed), 2);
    EXPECT_EQ(packed[0], table[0x234]);
    EXPECT_EQ(packed[1], table[0x500]);
    EXPECT_EQ(packed[0], 2 * 32 + 3 * 8 + 4);
    EXPECT_EQ(packed[1], 4 * 32);

    // The five-per-byte code is the base-3 number of five values, 3 counting as 2.
    uint8_t five[canon_packing::five_table_size];
    canon_packing::fill_five_table(five);
    const uint8_t two_bit[5] = {0x6C, 0xFF, 0x00, 0x1B, 0xE4};
    uint8_t out5[4];
    ASSERT_EQ(canon_packing::pack_five(five, two_bit, 5, out5), 4);
    EXPECT_EQ(unpack_five(std::string((char *)out5, 4), 5),
              std::string("\x68\xAA\x00\x1A\xA4", 5));
}

TEST_F(canon_test, limits_fail_the_page)
{
    // A package size that puts the head delay past 337 rows.
    set_model("MP170", 2, 4);
    set_channels({CANON_BLACK}, 1, 2);
    page.mode_param[3] = 40000;
    EXPECT_EQ(print({{std::string(8, '\x01')}}), QF_FAILED);
    EXPECT_NE(env_->log().find("MAX_DELAY=337"), std::string::npos);

    // A line longer than the page's raster line.
    TearDown();
    SetUp();
    set_model("MX7600", 2, 2);
    set_resolution(600, 600, 64);
    set_channels({CANON_BLACK}, 1, 2);
    EXPECT_EQ(print({{std::string(9, '\x01')}}), QF_FAILED);
    EXPECT_NE(env_->log().find("data too long"), std::string::npos);
}

} // namespace
} // namespace qf_test
