// Serpentine multi-level error diffusion of the ditherer: random thresholds from the level
// tables, cyan and magenta as a coupled pair, and the re-seeding of the error lines.
#include <cstring>

#include "pipeline/dither_class.h"
#include "support/support.h"

namespace {

// Packs b-bit codes (b dividing 8) at their pixel positions, first pixel in the high bits of
// its byte, in either walking direction; other widths go through a cleared 16-bit window.
struct code_packer {
    uint8_t *out;
    int b;
    int dir;
    unsigned acc;
    int pending;
    int last_byte;

    code_packer(uint8_t *o, int bits, int direction)
        : out(o), b(bits), dir(direction), acc(0), pending(0), last_byte(0)
    {
    }

    inline void put(int x, unsigned code)
    {
        int pos = x * b;
        int bit = pos & 7;
        if (8 % b) {
            unsigned v = (code & ((1u << b) - 1)) << (16 - b - bit);
            out[pos >> 3] |= (uint8_t)(v >> 8);
            out[(pos >> 3) + 1] |= (uint8_t)v;
            return;
        }
        acc |= (code & ((1u << b) - 1)) << (8 - b - bit);
        pending = 1;
        last_byte = pos >> 3;
        if (dir ? bit == 0 : bit + b == 8) {
            out[pos >> 3] = (uint8_t)acc;
            acc = 0;
            pending = 0;
        }
    }

    inline void flush()
    {
        if (pending)
            out[last_byte] = (uint8_t)acc;
        pending = 0;
        acc = 0;
    }
};

// Clears the bytes in front of the start pixel (and the whole span for odd code widths).
void clear_front(uint8_t *out, int b, int start, int end)
{
    if (8 % b)
        std::memset(out, 0, (size_t)((b * end + 7) >> 3) + 1);
    else
        std::memset(out, 0, (size_t)((b * start) >> 3));
}

// Error sums and error line entries are 16-bit. They saturate at the limits: ink that no level
// can print (above the top drop) would otherwise pile up until the sum wrapped to the other
// sign and dropped a dot.
inline int16_t sat16(int v)
{
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The level a sum m prints: the table entry at 256 + ((m - 1) >> 8), nothing for m <= 0
// (a select, not a branch: the sign of m follows the noise).
inline void level_of(const uint32_t *t, int m, unsigned *code, int *value)
{
    int on = m > 0;
    uint32_t e = t[on ? 256 + ((m - 1) >> 8) : 0];
    *code = on ? (e & 0xFF) : 0;
    *value = on ? (int)((e >> 8) & 0xFF) * 257 : 0;
}

// The four shares of a pixel's error o: next pixel, next line behind, here and ahead.
struct shares {
    int next, behind, here, ahead;
};

inline shares spread(int o, int a)
{
    int rest = a - o;
    rest = rest > 0 ? rest : 0;
    int w = (o <= a / 2 ? o : rest) >> 2;
    shares s;
    s.next = (o >> 1) + w - (o >> 4);
    s.behind = (o >> 2) - (o >> 4);
    s.here = o + (o >> 4) - (o >> 1) - (o >> 2) - w;
    s.ahead = o >> 4;
    return s;
}

// One error line as the walk along a line sees it: reads this line's error at each pixel
// and writes the next line's shares into the entry behind it as it becomes free.
struct error_walk {
    int16_t *e;
    int step;
    int carry;
    int pending_behind;
    int pending_here;

    inline int incoming(int x) const { return e[x]; }
    inline void store(int x, const shares &s)
    {
        e[x - step] = sat16(pending_behind + s.behind);
        pending_behind = pending_here + s.here;
        pending_here = s.ahead;
        carry = s.next;
    }
    inline void finish(int last)
    {
        e[last] = sat16(pending_behind);
        e[last + step] = sat16(pending_here);
    }
};

} // namespace

// Refills the error entries of the current span that the previous line did not cover.
void dither_class::reseed_error_lines(int ch, span now, span before, int had_before)
{
    if (now.count <= 0)
        return;
    int ranges[2][2];
    int nr = 0;
    int s = now.start, e = now.start + now.count;
    int ps = before.start, pe = before.start + before.count;
    if (!had_before || before.count <= 0 || e <= ps || s >= pe) {
        ranges[nr][0] = s;
        ranges[nr++][1] = e;
    } else {
        if (s < ps) {
            ranges[nr][0] = s;
            ranges[nr++][1] = ps;
        }
        if (e > pe) {
            ranges[nr][0] = pe;
            ranges[nr++][1] = e;
        }
    }
    if (!nr)
        return;
    const channelinfo &info = info_.channel[ch];
    int h = channel_drop_size(const_cast<channelinfo &>(info), 1) * 32767 / 2000;
    int t = triangle_[ch], up = triangle_up_[ch];
    for (int l = 0; l < 3; l++) {
        int16_t *line = error_[ch][l] + error_line_lead;
        int add = l == 0 ? h : 0;
        for (int r = 0; r < nr; r++)
            for (int x = ranges[r][0]; x < ranges[r][1]; x++) {
                line[x] = sat16(16 * t + add);
                if (up) {
                    if (t >= 14) {
                        up = 0;
                        t--;
                    } else {
                        t++;
                    }
                } else if (t <= 0) {
                    up = 1;
                    t++;
                } else {
                    t--;
                }
            }
    }
    triangle_[ch] = t;
    triangle_up_[ch] = up;
}

void dither_class::diffuse_page_line()
{
    const int n = numchannels_;
    for (int c = 0; c < n; c++) {
        int black = info_.channel[c].id == 4;
        if (!black && skip_colours_)
            continue;
        reseed_error_lines(c, black ? black_ : colour_, black ? prev_black_ : prev_colour_,
                           had_prev_ && !first_line_);
    }
    const int quarter = method_.dither_dpi_y >= 2 * method_.dither_dpi_x;
    for (int c = 0; c < n; c++) {
        channelinfo &info = info_.channel[c];
        int black = info.id == 4;
        if (!black && skip_colours_) {
            clear_channel(c);
            continue;
        }
        span g = black ? black_ : colour_;
        int dir = black ? dir_black_ : dir_colour_;
        if (g.count < 0)
            g.count = 0;
        if (contone_channel(c, g))
            continue;
        int b = code_bits(info);
        int a = channel_drop_size(info, 1) * 32767 / (quarter ? 400 : 100);
        uint8_t *out = channel_output(c, 0);
        if (c + 1 < n && info.id == 5 && info_.channel[c + 1].id == 6 && method_.pair &&
            n > 2 && !is_contone(info_.channel[c + 1])) {
            channelinfo &info2 = info_.channel[c + 1];
            int b2 = code_bits(info2);
            int a2 = channel_drop_size(info2, 1) * 32767 / (quarter ? 400 : 100);
            uint8_t *out2 = channel_output(c + 1, 1);
            diffuse_pair(c, c + 1, g, dir, out, out2, b, b2, a, a2);
            finish_channel(c, g, out, b);
            finish_channel(c + 1, g, out2, b2);
            c++;
            continue;
        }
        diffuse_channel(c, g, dir, out, b, a);
        finish_channel(c, g, out, b);
    }
    dir_black_ ^= 1;
    if (!skip_colours_)
        dir_colour_ ^= 1;
}

void dither_class::diffuse_channel(int ch, span g, int dir, uint8_t *out, int b, int a)
{
    int end = g.start + g.count;
    clear_front(out, b, g.start, end);
    if (g.count <= 0)
        return;
    const channelinfo &info = info_.channel[ch];
    const uint32_t *tab = table_switch_ ? alt_levelnum_[ch] : levelnum_[ch];
    const int n = numchannels_;
    const uint16_t *in = input_ + ch;
    const int step = dir ? -1 : 1;
    const int first = dir ? end - 1 : g.start;
    error_walk ew{error_[ch][0] + error_line_lead, step, 0, 0, 0};
    ew.e[first] = (int16_t)(info.drop_size[0] * 32767 / 500);
    code_packer pk(out, b, dir);
    uint32_t rnd = random_;
    int x = first;
    for (int i = 0; i < g.count; i++, x += step) {
        int v = in[(size_t)x * n];
        int noise = 0;
        if (v) {
            rnd = rnd * 214013u + 2531011u;
            noise = (int)((tab[256 + (v >> 8)] >> 16) & 0xFF) * (int)((rnd >> 16) & 0xFF);
        }
        int want = v - sat16(ew.carry + ew.incoming(x));
        unsigned code;
        int value;
        level_of(tab, want - noise, &code, &value);
        ew.store(x, spread(value - want, a));
        pk.put(x, code);
    }
    pk.flush();
    ew.finish(x - step);
    random_ = rnd;
}

void dither_class::diffuse_pair(int ch1, int ch2, span g, int dir, uint8_t *out1,
                                uint8_t *out2, int b1, int b2, int a1, int a2)
{
    int end = g.start + g.count;
    clear_front(out1, b1, g.start, end);
    clear_front(out2, b2, g.start, end);
    if (g.count <= 0)
        return;
    const uint32_t *t1 = table_switch_ ? alt_levelnum_[ch1] : levelnum_[ch1];
    const uint32_t *t2 = table_switch_ ? alt_levelnum_[ch2] : levelnum_[ch2];
    const int n = numchannels_;
    const uint16_t *in1 = input_ + ch1;
    const uint16_t *in2 = input_ + ch2;
    const int step = dir ? -1 : 1;
    const int first = dir ? end - 1 : g.start;
    error_walk e1{error_[ch1][0] + error_line_lead, step, 0, 0, 0};
    error_walk e2{error_[ch2][0] + error_line_lead, step, 0, 0, 0};
    e1.e[first] = (int16_t)(info_.channel[ch1].drop_size[0] * 32767 / 500);
    e2.e[first] = (int16_t)(info_.channel[ch2].drop_size[0] * 32767 / 500);
    code_packer p1(out1, b1, dir), p2(out2, b2, dir);
    uint32_t rnd = random_;
    int x = first;
    for (int i = 0; i < g.count; i++, x += step) {
        int v1 = in1[(size_t)x * n], v2 = in2[(size_t)x * n];
        uint32_t l1 = t1[256 + (v1 >> 8)], l2 = t2[256 + (v2 >> 8)];
        int noise1 = 0, noise2 = 0;
        if (v1) {
            rnd = rnd * 214013u + 2531011u;
            noise1 = (int)((l1 >> 16) & 0xFF) * (int)((rnd >> 16) & 0xFF);
        }
        if (v2) {
            rnd = rnd * 214013u + 2531011u;
            noise2 = (int)((l2 >> 16) & 0xFF) * (int)((rnd >> 16) & 0xFF);
        }
        int want1 = v1 - sat16(e1.carry + e1.incoming(x));
        int want2 = v2 - sat16(e2.carry + e2.incoming(x));
        int m1 = want1 - noise1, m2 = want2 - noise2;
        int s = m1 + m2;
        int lo = v1 < v2 ? v1 : v2;
        int w = 0;
        if (lo) {
            int d = (v1 > v2 ? v1 - v2 : v2 - v1) * 255 / lo;
            int w1 = (int)(l1 >> 24), w2 = (int)(l2 >> 24);
            w = w1 < w2 ? w1 : w2;
            if (d > 510) {
                w -= d - 510;
                if (w < 0)
                    w = 0;
            }
        }
        s += 0x7F00 - w * 127;
        unsigned code1, code2;
        int value1, value2;
        int took1 = s > 0 && m1 > 0;
        level_of(t1, took1 ? m1 : 0, &code1, &value1);
        s -= took1 ? value1 - noise1 : 0;
        level_of(t2, s > 0 ? m2 : 0, &code2, &value2);
        e1.store(x, spread(value1 - want1, a1));
        e2.store(x, spread(value2 - want2, a2));
        p1.put(x, code1);
        p2.put(x, code2);
    }
    p1.flush();
    p2.flush();
    e1.finish(x - step);
    e2.finish(x - step);
    random_ = rnd;
}

void dither_class::diffuse_line_bilevel(int ch, int a)
{
    if (!in_page_ || ch < 0 || ch >= numchannels_)
        return;
    channelinfo &info = info_.channel[ch];
    int black = info.id == 4;
    span g = black ? black_ : colour_;
    int dir = black ? dir_black_ : dir_colour_;
    int end = g.start + g.count;
    uint8_t *out = channel_output(ch, 0);
    clear_front(out, 1, g.start, end);
    if (g.count <= 0)
        return;
    const uint32_t *tab = levelnum_[ch];
    const int n = numchannels_;
    const uint16_t *in = input_ + ch;
    const int step = dir ? -1 : 1;
    const int first = dir ? end - 1 : g.start;
    int16_t *e = error_[ch][0] + error_line_lead;
    code_packer pk(out, 1, dir);
    uint32_t rnd = random_;
    int carry = 0, pending_behind = 0, pending_here = 0;
    int x = first;
    for (int i = 0; i < g.count; i++, x += step) {
        int v = in[(size_t)x * n];
        int noise = 0;
        if (method_.pair && v) {
            rnd = rnd * 214013u + 2531011u;
            noise = (int)((tab[256 + (v >> 8)] >> 16) & 0xFF) * (int)((rnd >> 16) & 0xFF);
        }
        int off = sat16(carry + e[x]) - v;
        unsigned dot = 0;
        if (off < -noise) {
            dot = 1;
            off += 32767;
        }
        int w = off <= a / 2 ? off : (a - off > 0 ? a - off : 0);
        int m = (off >> 2) - (w >> 2);
        carry = off - (off >> 1) + (w >> 2);
        e[x - step] = sat16(pending_behind + (off >> 1) - (off >> 2));
        pending_behind = pending_here + m - (m >> 1);
        pending_here = m >> 1;
        pk.put(x, dot);
    }
    pk.flush();
    e[x - step] = sat16(pending_behind);
    e[x] = sat16(pending_here);
    random_ = rnd;
    finish_channel(ch, g, out, 1);
}
