// The ditherer's per-page tables: the level tables of the diffusion, the level split of the
// ordered dither, the bitmap masks and expansion tables, and their diagnostic dumps.
#include "pipeline/dither_class.h"

#include <cstdio>
#include <cstring>

#include "support/result_codes.h"

namespace {

// Thresholds of the bitmap lines: row = line phase, column = pixel within the byte.
const uint8_t bitmap_matrix[8][8] = {
    {87, 222, 121, 247, 96, 230, 129, 251}, {154, 20, 188, 54, 163, 29, 197, 62},
    {104, 239, 71, 205, 112, 243, 79, 213}, {171, 37, 137, 4, 179, 45, 146, 12},
    {100, 234, 133, 251, 91, 226, 125, 247}, {167, 33, 201, 66, 158, 25, 193, 58},
    {117, 243, 83, 217, 108, 239, 75, 209}, {183, 50, 150, 16, 175, 41, 142, 8},
};

// Packs four values into one word, code lowest and weight highest. Each is cut to eight bits, so a
// value outside 0..255 wraps instead of spilling into its neighbour.
uint32_t level_entry(int code, int position, int amplitude, int weight)
{
    return ((uint32_t)code & 0xFFu) | ((uint32_t)position & 0xFFu) << 8 |
           ((uint32_t)amplitude & 0xFFu) << 16 | ((uint32_t)weight & 0xFFu) << 24;
}

} // namespace

// The order matters: one-bit levels are set before the builders read them, build_bitmap_masks
// reads the split made by build_level_split, and build_level_steps condenses what build_levelnum
// wrote.
void dither_class::build_tables()
{
    for (int c = 0; c < numchannels_; c++) {
        channelinfo &ch = info_.channel[c];
        if (ch.bits <= 1 && ch.planes <= 1) {
            // a one-bit channel: no dot, or the full drop
            ch.levels = 2;
            ch.drop_size0 = 0;
            ch.drop_size[0] = 100;
            ch.level_value[0] = 0;
            ch.level_value[1] = 1;
        }
        build_levelnum(c);
        build_diff_table(c);
        build_level_split(c);
        build_bitmap_masks(c);
        build_level_steps(c);
    }
}

// Condenses both level tables of a channel into steps_[2 * c] and steps_[2 * c + 1]. Index 256 of
// the source stands for input 0; the first level_lead entries here cover inputs below zero and
// hold zero.
void dither_class::build_level_steps(int c)
{
    const uint32_t *tables[2] = {levelnum_[c], alt_levelnum_[c]};
    for (int t = 0; t < 2; t++) {
        const uint32_t *tab = tables[t];
        level_steps &s = steps_[2 * c + t];
        const int lead = level_lead;
        for (int j = -lead; j < lead; j++) {
            uint32_t e = j < 0 ? 0 : tab[256 + j];
            // Multiplying by 257 stretches the position from eight bits to sixteen (127 becomes
            // 32639); it then sits in bits 8 to 23, above the code.
            s.level[lead + j] = (e & 0xFF) | (((e >> 8) & 0xFF) * 257) << 8;
        }
        s.base = s.level[0];
        s.step_count = 0;
        for (int k = 0; k < max_steps; k++) {
            // An unused slot adds nothing, so a sum over all slots equals one over the used slots.
            s.step_at[k] = INT32_MAX;
            s.step_add[k] = 0;
        }
        // Records the changes between neighbouring inputs, so base plus the additions up to an
        // input gives its level word. More than max_steps changes set the count to -1: the list is
        // then incomplete, while level[] still holds all entries.
        for (int j = 1 - lead; j < lead && s.step_count >= 0; j++) {
            if (s.level[lead + j] == s.level[lead + j - 1])
                continue;
            if (s.step_count == max_steps) {
                s.step_count = -1;
                break;
            }
            s.step_at[s.step_count] = 256 * j;
            s.step_add[s.step_count++] = s.level[lead + j] - s.level[lead + j - 1];
        }
        for (int v = 0; v < 256; v++) {
            s.amplitude[v] = (uint8_t)(tab[256 + v] >> 16);
            s.weight[v] = (uint8_t)(tab[256 + v] >> 24);
            s.lane_entry[v] = s.amplitude[v] | (uint32_t)s.weight[v] << 16;
        }
    }
}

// Walks the levels in segments that end at the level's position plus 256; idx, amp and prev carry
// the end of one segment into the next. Adjoining segments share an entry, which the later one
// overwrites.
void dither_class::build_levelnum(int c)
{
    channelinfo &ch = info_.channel[c];
    uint32_t *t = levelnum_[c];
    int levels = ch.levels < 1 ? 1 : ch.levels;
    auto pos = [&ch](int j) { return channel_drop_size(ch, j) * 127 / 100; };
    int idx = 0, amp = 0, prev = 0;
    for (int j = 0; j <= levels - 2; j++) {
        int p = pos(j);
        int span = p - idx + 256, top = p + 256;
        int last = amp;
        for (int k = 0; idx + k <= top; k++) {
            int a, w;
            // A level no higher than the one before has no range to blend over and keeps the
            // amplitude. The test also keeps span above zero for the divisions below.
            if (prev >= p || idx >= top) {
                w = 0;
                a = amp;
            } else if (prev != 0) {
                w = 0;
                // Runs in a straight line from the previous segment's last amplitude at k = 0 to p
                // - prev at k = span.
                a = (span * amp + k * (p - prev - amp)) / span;
            } else {
                // In the first range above position 0 the weight falls while the amplitude climbs.
                // With p = 63 and idx = 256, span is 63: k = 0 gives weight 16065 / 63 = 255 and
                // amplitude 1, k = 63 gives 0 and 64.
                w = ((p - idx - k) * 255 + 65280) / span;
                a = (k * p) / span + 1;
            }
            if (idx + k < 2048)
                t[idx + k] = level_entry(ch.level_value[j], p, a, w);
            last = a;
        }
        idx = top;
        amp = last;
        prev = p;
    }
    int p = pos(levels - 1), end = p + 256;
    for (int k = idx < 0 ? 0 : idx; k < 2048; k++) {
        // An arch that returns to zero at end and stays there. From position 0 to 127, idx is 256
        // and end 383, so k = 319 gives 64 * 63 / 127 = 31.
        int a = k < end ? (end - k) * (amp + k - idx) / (end - idx) : 0;
        int w = (prev != 0 || k >= end) ? 0 : ((p - k) * 255 + 65280) / (end - idx);
        t[k] = level_entry(ch.level_value[levels - 1], p, a, w);
    }
    // The second table is a plain switch at index 256 from the lowest level to the top one,
    // without amplitude or weight.
    uint32_t *alt = alt_levelnum_[c];
    for (int k = 0; k < 256; k++)
        alt[k] = level_entry(ch.level_value[0], 0, 0, 0);
    for (int k = 256; k < 2048; k++)
        alt[k] = level_entry(ch.level_value[levels - 1], 127, 0, 0);
}

// Splits j into four shares that add up to j + 1. As b reaches 255 the split becomes the 7:3:5:1
// sixteenths of Floyd-Steinberg: a = 255 and j = 255 give 112, 48, 80 and 16.
void dither_class::build_diff_table(int c)
{
    channelinfo &ch = info_.channel[c];
    int a = 255;
    if (ch.bits > 1 || ch.planes > 1) {
        a = channel_drop_size(ch, 1);
        if (a == 0)
            a = 1;
    }
    for (int j = 0; j < 256; j++) {
        int b = j * 255 / a;
        if (b > 255)
            b = 255;
        int cc = ((1020 - b) * j + 2040) / 4080;
        int d = ((3060 - 5 * b) * j + 2040) / 4080;
        int e = (5 * b * j + 2040) / 4080;
        // The three rounded shares exceed j by at most 1, so the + 1 keeps the last share from
        // going negative and wrapping in its byte.
        diff_[c][j] = level_entry(d, cc, e, j - d - cc - e + 1);
    }
}

void dither_class::build_level_split(int c)
{
    channelinfo &ch = info_.channel[c];
    uint32_t *base = baselevelrest_[c];
    uint8_t *next = nextlevel_[c];
    int b = code_bits(ch);
    int codes = b >= 8 ? 256 : 1 << b;
    int levels = ch.levels < 1 ? 1 : ch.levels;
    // levels past the channel's own count carry no drop sizes
    int n = codes < levels ? codes : levels;
    for (int x = 0; x < 2048; x++) {
        base[x] = (uint32_t)ch.level_value[0] << 16;
        next[x] = ch.level_value[0];
    }
    int qprev = -1, qmax = -1;
    for (int j = 1; j < n; j++) {
        int q = channel_drop_size(ch, j) * 2047 / 100;
        int div = q - qprev;
        if (div == 0)
            div = 1;
        for (int x = qprev + 1; x <= q && x < 2048; x++) {
            // The high half holds the lower level, the low half the way to the next one. From
            // qprev = -1 to q = 2047, div is 2048 and ink 1024 gives 1024 * 32767 / 2048 = 16383,
            // about half.
            base[x] = (uint32_t)ch.level_value[j - 1] << 16 |
                      (uint32_t)((x - qprev - 1) * 32767 / div);
            next[x] = ch.level_value[j];
        }
        // Drop sizes need not rise with j, so the tail below starts after the highest position
        // reached, not the last.
        if (q > qmax)
            qmax = q;
        qprev = q;
    }
    // ink above the top level's position (a top drop below 100 %) prints the top level
    uint8_t top = ch.level_value[n - 1];
    for (int x = qmax + 1; x < 2048; x++) {
        if (x < 0)
            continue;
        base[x] = (uint32_t)top << 16;
        next[x] = top;
    }
}

void dither_class::build_bitmap_masks(int c)
{
    channelinfo &ch = info_.channel[c];
    int f = ch.bits < 1 ? 1 : ch.bits;
    int e = ch.planes;
    int percent = ch.black_percent > 100 ? 100 : ch.black_percent;
    int pos = percent * 2047 / 100;
    uint32_t g = baselevelrest_[c][pos];
    uint32_t upper = nextlevel_[c][pos];
    uint32_t lower = g >> 16;
    int contone = f == 8 || f == 16;
    int bpp = contone ? 1 : (f > e ? f : e);
    // Scales the fraction to the matrix range. A one-bit channel at 50 percent has pos 1023,
    // fraction 16367 and frac 127; row 0 then sets pixels 0, 2 and 4, giving 0xA8.
    int frac = (int)(g & 0xFFFF) * 255 / 32767;
    for (int r = 0; r < 8; r++) {
        uint32_t word = 0;
        // Eight pixels fit the 32-bit word up to 4 bits each; deeper ones leave the mask zero.
        if (bpp <= 4) {
            uint32_t mask = (1u << bpp) - 1;
            for (int k = 0; k < 8; k++) {
                uint32_t v = bitmap_matrix[r][k] < frac ? (contone ? 1 : upper)
                                                        : (contone ? 0 : lower);
                word = (word << bpp) | (v & mask);
            }
            if (e == 2 && bpp == 2) {
                // two planes: the low byte holds bit 0 of each pixel, the high byte bit 1
                uint32_t lo = 0, hi = 0;
                for (int k = 0; k < 8; k++) {
                    uint32_t v = (word >> (14 - 2 * k)) & 3u;
                    lo |= (v & 1u) << (7 - k);
                    hi |= (v >> 1) << (7 - k);
                }
                word = lo | hi << 8;
            }
        }
        bitmap_mask_[c][r] = word;
    }
    uint32_t *x = expand_[c];
    // Widens each bit of a one-bit byte to a full pixel: 0x05 becomes 0x33 at 2 bits and 0xF0F at
    // 4 bits. Other layouts keep the byte as it is.
    for (uint32_t byte = 0; byte < 256; byte++) {
        uint32_t v = 0;
        if (f == 2 && e <= 1) {
            for (int bit = 0; bit < 8; bit++)
                if (byte & (1u << bit))
                    v |= 3u << (2 * bit);
        } else if (f == 4 && e <= 1) {
            for (int bit = 0; bit < 8; bit++)
                if (byte & (1u << bit))
                    v |= 15u << (4 * bit);
        } else {
            v = byte;
        }
        x[byte] = v;
    }
}

int dither_class::write_diff_table(const char *path) const
{
    if (!diff_[0])
        return QF_FAILED;
    FILE *f = std::fopen(path, "w");
    if (!f)
        return QF_NOT_OPENED;
    int ok = 1;
    for (int j = 0; j < 256; j++) {
        uint32_t v = diff_[0][j];
        ok &= std::fprintf(f, "%d,%d,%d,%d,\n", (int)(v & 0xFF), (int)((v >> 8) & 0xFF),
                           (int)((v >> 16) & 0xFF), (int)(v >> 24)) > 0;
    }
    // Buffered output may fail as late as the close, so its result counts too. A failed dump
    // leaves the partial file in place.
    ok &= std::fclose(f) == 0;
    return ok ? QF_OK : QF_WRITE_FAILED;
}

int dither_class::write_level_tables(const char *path) const
{
    if (!levelnum_[0])
        return QF_FAILED;
    FILE *f = std::fopen(path, "w");
    if (!f)
        return QF_NOT_OPENED;
    int ok = 1;
    for (int k = 0; k < 2048; k++)
        ok &= std::fprintf(f, "%d,%d,%d,%d\n", (int)(levelnum_[0][k] >> 8),
                           (int)(alt_levelnum_[0][k] >> 8), (int)(baselevelrest_[0][k] >> 8),
                           (int)nextlevel_[0][k] >> 8) > 0;
    ok &= std::fclose(f) == 0;
    return ok ? QF_OK : QF_WRITE_FAILED;
}
