// Canon level packing: the byte-code tables and the packing of whole lines through them.
#include "printers/canon/canon_packing.h"

#include <algorithm>

namespace canon_packing {

// The index holds one pixel per hexadecimal digit, first pixel highest. Only digits 0 to 7 are
// filled, which suffices because pack_three masks each value with 7.
void fill_three_table(uint8_t *table, bool six_levels)
{
    for (int f = 0; f < 8; f++)
        for (int m = 0; m < 8; m++)
            for (int l = 0; l < 8; l++) {
                int v;
                if (six_levels) {
                    int F = std::min(f, 5), M = std::min(m, 5), L = std::min(l, 5);
                    // The remainders form a base-3 number of at most 26, and bits 32, 64 and 128
                    // mark levels from 3 up. Levels 4, 1, 5 give 2 + 3 + 9 + 32 + 128 = 174.
                    v = (L % 3) + 3 * (M % 3) + 9 * (F % 3) + 32 * (L / 3) + 64 * (M / 3) +
                        128 * (F / 3);
                } else {
                    int F = std::min(f, 4), L = std::min(l, 4);
                    // The three cases use separate ranges: up to 156, 192 to 220, and 160 to 164.
                    if (m < 4)
                        v = F * 32 + m * 8 + L;
                    else if (f < 4)
                        v = 192 + F * 8 + L;
                    else
                        v = 160 + L;
                }
                table[(f << 8) | (m << 4) | l] = (uint8_t)v;
            }
}

void fill_five_table(uint8_t *table)
{
    for (int i = 0; i < five_table_size; i++) {
        int v = 0;
        // The first pixel is the highest base-3 digit, and value 3 counts as 2. Pixels 1, 2, 0, 0,
        // 0 give 81 + 54 = 135.
        for (int k = 4; k >= 0; k--) {
            int p = (i >> (2 * k)) & 3;
            v = v * 3 + (p == 3 ? 2 : p);
        }
        table[i] = (uint8_t)v;
    }
}

int pack_three(const uint8_t *table, const uint8_t *in, int length, uint8_t *out)
{
    // 4-bit values from the second one on, three to an output byte.
    const int values = 2 * length - 1;
    int o = 0;
    for (int v = 1; v <= values; v += 3) {
        int idx = 0;
        for (int k = 0; k < 3; k++) {
            int n = v + k;
            // Odd positions are low nibbles, and positions past the line read as 0.
            int nib = n < 2 * length ? (n & 1 ? in[n >> 1] & 0x0F : in[n >> 1] >> 4) : 0;
            idx = (idx << 4) | (nib & 7);
        }
        out[o++] = table[idx];
    }
    return o;
}

int pack_five(const uint8_t *table, const uint8_t *in, int length, uint8_t *out)
{
    // Five input bytes hold four 10-bit groups: whole chunks first, then a padded tail.
    int o = 0, i = 0;
    for (; i + 5 <= length; i += 5) {
        uint64_t w = ((uint64_t)in[i] << 32) | ((uint64_t)in[i + 1] << 24) |
                     ((uint64_t)in[i + 2] << 16) | ((uint64_t)in[i + 3] << 8) | in[i + 4];
        out[o] = table[(w >> 30) & 0x3FF];
        out[o + 1] = table[(w >> 20) & 0x3FF];
        out[o + 2] = table[(w >> 10) & 0x3FF];
        out[o + 3] = table[w & 0x3FF];
        o += 4;
    }
    if (i < length) {
        uint8_t tail[5] = {0, 0, 0, 0, 0};
        int rest = length - i;
        for (int k = 0; k < rest; k++)
            tail[k] = in[i + k];
        uint64_t w = ((uint64_t)tail[0] << 32) | ((uint64_t)tail[1] << 24) |
                     ((uint64_t)tail[2] << 16) | ((uint64_t)tail[3] << 8) | tail[4];
        // Rounds up so that no input bit is lost: 2 bytes are 16 bits and give 2 groups, the
        // second padded with zeros.
        int groups = (8 * rest + 9) / 10;
        for (int g = 0; g < groups; g++)
            out[o++] = table[(w >> (30 - 10 * g)) & 0x3FF];
    }
    return o;
}

} // namespace canon_packing
