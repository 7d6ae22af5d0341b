// Ordered dither of the ditherer from a threshold pattern supplied line by line, and one-bit
// bitmap lines printed into every channel through its share of black.
#include <cstring>

#include "pipeline/dither_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Writes codes of b bits (1, 2, 4 or 8) from the left, first pixel in the high bits.
struct left_packer {
    uint8_t *out;
    int b;
    // Counts bits, not pixels: pixel 5 at 2 bits starts at pos 10, which is byte 1, bit 2.
    int pos;
    // Holds the byte being filled. It starts at zero, so when the start lies inside a byte, the
    // bits before it are written as zeros.
    unsigned acc;

    left_packer(uint8_t *o, int bits, int start) : out(o), b(bits), pos(start * bits), acc(0) {}

    inline void put(unsigned code)
    {
        int bit = pos & 7;
        // The mask keeps an oversized code out of its neighbours. With b = 2 and bit = 2 the shift
        // is 4, so the code lands in bits 5 and 4.
        acc |= (code & ((1u << b) - 1)) << (8 - b - bit);
        // An equality test is enough because b divides 8 and pos is a multiple of b, so no code
        // straddles two bytes.
        if (bit + b == 8) {
            out[pos >> 3] = (uint8_t)acc;
            acc = 0;
        }
        pos += b;
    }

    inline void flush()
    {
        // On a byte boundary the last byte is already stored, and writing here would touch one
        // byte past the line.
        if (pos & 7)
            out[pos >> 3] = (uint8_t)acc;
    }
};

} // namespace

// Checks the width and grows the pattern buffer when a wider pattern comes; 0, -999 or -4.
int dither_class::prepare_pattern(int width, int offset)
{
    if (width <= 0) {
        g_os->printerror("dither_class::set_regular_dither_info: width of 0 set");
        return QF_FAILED;
    }
    if (width > pattern_capacity_) {
        // Two bytes per entry. The old buffer is freed only after this succeeds, so on failure the
        // former pattern, width and capacity stay usable. Nothing is copied over, since
        // install_pattern refills the whole width.
        void *grown = g_support->memalloc((uint32_t)width * 2,
                                          "dither::set_regular_dither_info(pattern)");
        if (!grown) {
            g_os->printerror("dither_class::set_regular_dither_info: out of memory");
            return QF_NO_MEMORY;
        }
        if (pattern_raw_)
            g_support->memfree(pattern_raw_);
        pattern_raw_ = grown;
        pattern_ = static_cast<uint16_t *>(grown);
        pattern_capacity_ = width;
    }
    pattern_width_ = width;
    pattern_offset_ = offset;
    return QF_OK;
}

int dither_class::set_regular_dither_info(const uint8_t *pattern, int width, int offset,
                                          int maximum)
{
    return install_pattern(pattern, nullptr, width, offset, maximum);
}

int dither_class::set_regular_dither_info(const uint16_t *pattern, int width, int offset,
                                          int maximum)
{
    return install_pattern(nullptr, pattern, width, offset, maximum);
}

// Thresholds of 0..32767 from pattern values of 0..maximum, centred in their step; the
// 8-bit form leaves the centring out for a maximum of 256.
int dither_class::install_pattern(const uint8_t *p8, const uint16_t *p16, int width, int offset,
                                  int maximum)
{
    int rc = prepare_pattern(width, offset);
    if (rc != QF_OK)
        return rc;
    int64_t b = maximum;
    // Half a step, added to each threshold. For maximum 255 it is 32767 / 512 = 63, so value 0
    // becomes 63 and value 255 becomes 32639 + 63 = 32702.
    int64_t extra = p8 && maximum == 256 ? 0 : 32767 / (2 * b + 2);
    for (int i = 0; i < width; i++) {
        int64_t x = p8 ? p8[i] : p16[i];
        pattern_[i] = (uint16_t)(((b + 1) / 2 + x * 32767) / (b + 1) + extra);
    }
    return QF_OK;
}

void dither_class::ordered_page_line()
{
    for (int c = 0; c < numchannels_; c++) {
        int black = info_.channel[c].id == 4;
        if (!black && skip_colours_) {
            clear_channel(c);
            continue;
        }
        span g = black ? black_ : colour_;
        // With a count of 0 the end equals the start, so the pixel loops do not run.
        if (g.count < 0)
            g.count = 0;
        // A nonzero return means the channel needs no ordered dither.
        if (contone_channel(c, g))
            continue;
        ordered_channel(c, g);
    }
}

void dither_class::ordered_channel(int ch, span g)
{
    const channelinfo &info = info_.channel[ch];
    channelline &l = out_.channel[ch];
    if (!pattern_ || pattern_width_ <= 0) {
        clear_channel(ch);
        return;
    }
    const int n = numchannels_;
    const uint16_t *in = input_ + ch;
    const int end = g.start + g.count;
    const int pw = pattern_width_;
    // The remainder keeps the sign of a negative offset, hence the correction below. Start 10,
    // offset -25 and width 8 give -15 % 8 = -7, then index 1.
    int p = (int)(((int64_t)g.start + pattern_offset_) % pw);
    if (p < 0)
        p += pw;
    // Channel 0 uses mirrored thresholds, 100 becoming 32667, so the pattern cells that fire first
    // in the other channels fire last in this one.
    const int flip = ch == 0;
    if (info.bits <= 1 && info.planes <= 1) {
        uint8_t *out = l.data;
        // Clears only whole bytes before the start. For start 13 that is one byte, and the packer
        // supplies the five zero bits that follow.
        std::memset(out, 0, (size_t)(g.start >> 3));
        left_packer pk(out, 1, g.start);
        for (int x = g.start; x < end; x++) {
            int t = pattern_[p];
            if (++p == pw)
                p = 0;
            if (flip)
                t = 32767 - t;
            // The comparison is strict, so an input of 0 gives no dot even at threshold 0.
            pk.put(t < in[(size_t)x * n] ? 1u : 0u);
        }
        pk.flush();
        l.len = (uint32_t)((end + 7) >> 3);
        return;
    }
    // Both tables are indexed by the input divided by 16, so inputs 0..32767 reach entries
    // 0..2047.
    const uint32_t *base = baselevelrest_[ch];
    const uint8_t *next = nextlevel_[ch];
    int several = info.planes > 1;
    int b = several ? (info.planes > 8 ? 8 : info.planes) : info.bits;
    // Drops depths that do not fill a byte evenly, such as 3, 6 or 16, which the packer cannot
    // write. b is at least 2 here, as the one-bit case has returned.
    if (8 % b) {
        clear_channel(ch);
        return;
    }
    // Several planes are first packed as whole pixel codes in a scratch line, then split into
    // planes below.
    uint8_t *out = several ? temp_plane_2_ : l.data;
    std::memset(out, 0, (size_t)((g.start * b) >> 3));
    left_packer pk(out, b, g.start);
    for (int x = g.start; x < end; x++) {
        int t = pattern_[p];
        if (++p == pw)
            p = 0;
        if (flip)
            t = 32767 - t;
        int v = in[(size_t)x * n] >> 4;
        uint32_t gv = base[v];
        // The low half of gv is the switching point and the high half the lower level. With gv =
        // 0x00014000, thresholds below 16384 give next[v] and the rest give 1.
        pk.put(t < (int)(gv & 0xFFFF) ? next[v] : gv >> 16);
    }
    pk.flush();
    if (several) {
        // Counted from pixel 0, cleared margin included, so the planes start at pixel 0 too. An
        // end of 12 at 4 bits makes 6 packed bytes and 2 bytes per plane.
        uint32_t bytes = (uint32_t)((b * end + 7) >> 3);
        g_support->chunky2planar_1bit(b, (int)bytes, out, l.plane_data);
        for (int q = 0; q < b; q++)
            l.plane_len[q] = (uint32_t)((end + 7) >> 3);
        l.len = 0;
    } else {
        l.len = (uint32_t)((end * b + 7) >> 3);
    }
}

ditheredline *dither_class::dither_bitmap_line(const uint8_t *bits, int count, int start,
                                               int invert)
{
    if (!in_page_)
        return &out_;
    // Channels skipped further down keep this cleared state.
    for (int c = 0; c < numchannels_; c++)
        clear_channel(c);
    // May change count and start, so the offsets below must be computed after it.
    clip_line(&count, &start, "dither_class::dither_bitmap_line: line too long");
    const int lead_bits = start & 7;
    const int first = start >> 3;
    // Start 13 and count 10 give lead_bits 5, first 1 and nbytes 22 >> 3 = 2.
    const int nbytes = (lead_bits + count + 7) >> 3;
    // the line's bytes from the start byte, the bits before the start and after the end clear
    uint8_t *src = temp_plane_;
    if (nbytes > 0) {
        // When inverting, the lead bits begin as ones so that the XOR below turns them to zero.
        src[0] = invert ? 0xFF : 0;
        support::copy_bits(bits, start, src, lead_bits, count);
        if (invert)
            for (int i = 0; i < nbytes; i++)
                src[i] ^= 0xFF;
        // Inverting can set bits past the end. With 15 bits used, tail is 7 and the mask 0xFE
        // clears the last one.
        int tail = (lead_bits + count) & 7;
        if (tail)
            src[nbytes - 1] &= (uint8_t)(0xFF << (8 - tail));
    }
    const channelinfo &k0 = info_.channel[0];
    // When colour and dither resolutions differ and channel 0 is black with a nonzero share, it
    // alone carries the bitmap.
    int black_only = numchannels_ > 0 && k0.id == 4 && k0.black_percent &&
                     (method_.color_dpi_x != method_.dither_dpi_x ||
                      method_.color_dpi_y != method_.dither_dpi_y);
    for (int c = 0; c < numchannels_; c++) {
        if (c > 0 && black_only)
            break;
        const channelinfo &info = info_.channel[c];
        int f = info.bits < 1 ? 1 : info.bits;
        int contone = f == 8 || f == 16;
        // Contone channels go on even at a share of 0, so they still get a full line and length.
        if (!info.black_percent && !contone)
            continue;
        channelline &l = out_.channel[c];
        // The mask row repeats every eight lines through line_phase_.
        uint32_t d = bitmap_mask_[c][line_phase_];
        uint32_t len = (uint32_t)(first * f + ((f * (lead_bits + count) + 7) >> 3));
        uint8_t *out = info.planes > 1 ? l.plane_data[0] : l.data;
        if (f == 8 || f == 16) {
            int pixels_end = start + count;
            // Starts at the byte boundary to stay aligned with src. The lead pixels have clear
            // bits and are written as 0.
            int from = first * 8;
            if (f == 8) {
                std::memset(out, 0, (size_t)from);
                uint8_t on = (uint8_t)((info.black_percent * 255 + 50) / 100);
                uint8_t upper = on, lower = on;
                if (info.levels != 2) {
                    // Scales the share to a table index and caps it at 100, so it cannot pass
                    // 2047; 50 gives 1023.
                    int pos = (info.black_percent > 100 ? 100 : info.black_percent) * 2047 / 100;
                    upper = nextlevel_[c][pos];
                    lower = (uint8_t)(baselevelrest_[c][pos] >> 16);
                }
                for (int x = from; x < pixels_end; x++) {
                    int i = x - from;
                    int dot = (src[i >> 3] >> (7 - (i & 7))) & 1;
                    uint8_t v = 0;
                    // With more than two levels, the mask bit for this column picks the upper or
                    // lower neighbouring level.
                    if (dot)
                        v = info.levels == 2 ? on : (((d >> (7 - (i & 7))) & 1) ? upper : lower);
                    out[x] = v;
                }
            } else {
                uint16_t *o16 = reinterpret_cast<uint16_t *>(out);
                std::memset(o16, 0, (size_t)from * 2);
                // Rounded to nearest: a share of 50 gives 32768.
                uint16_t on = (uint16_t)((info.black_percent * 65535 + 50) / 100);
                for (int x = from; x < pixels_end; x++) {
                    int i = x - from;
                    o16[x] = ((src[i >> 3] >> (7 - (i & 7))) & 1) ? on : 0;
                }
            }
        } else if (f == 1 && info.planes <= 2) {
            std::memset(out, 0, (size_t)first);
            for (int i = 0; i < nbytes; i++)
                out[first + i] = (uint8_t)(d & src[i]);
            // The second plane takes its mask from bits 8 to 15 of the same word.
            if (info.planes == 2) {
                uint8_t *o2 = l.plane_data[1];
                std::memset(o2, 0, (size_t)first);
                for (int i = 0; i < nbytes; i++)
                    o2[first + i] = (uint8_t)((d >> 8) & src[i]);
            }
        } else if (f == 2 && info.planes <= 1) {
            std::memset(out, 0, (size_t)first * 2);
            const uint32_t *x = expand_[c];
            for (int i = 0; i < nbytes; i++) {
                // One source byte of eight pixels becomes 16 bits, stored high byte first by
                // shifts, whatever the machine's byte order.
                uint32_t w = d & x[src[i]];
                out[(first + i) * 2] = (uint8_t)(w >> 8);
                out[(first + i) * 2 + 1] = (uint8_t)w;
            }
        } else if (f == 4 && info.planes <= 1) {
            std::memset(out, 0, (size_t)first * 4);
            const uint32_t *x = expand_[c];
            for (int i = 0; i < nbytes; i++) {
                uint32_t w = d & x[src[i]];
                uint8_t *o = out + (size_t)(first + i) * 4;
                o[0] = (uint8_t)(w >> 24);
                o[1] = (uint8_t)(w >> 16);
                o[2] = (uint8_t)(w >> 8);
                o[3] = (uint8_t)w;
            }
        } else {
            // Other depth and plane combinations leave the channel as cleared, with its length
            // untouched.
            continue;
        }
        if (info.planes > 1) {
            l.plane_len[0] = len;
            if (info.planes == 2)
                l.plane_len[1] = len;
        } else {
            l.len = len;
        }
    }
    first_line_ = 1;
    had_prev_ = 0;
    // Moves to the next mask row, 7 wrapping to 0. Calls outside a page return earlier and do not
    // advance it.
    line_phase_ = (line_phase_ + 1) & 7;
    parity_ ^= 1;
    return &out_;
}
