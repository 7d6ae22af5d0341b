// Serpentine multi-level error diffusion of the ditherer: random thresholds from the level
// tables, cyan and magenta as a coupled pair, and the re-seeding of the error lines.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// sign and dropped a dot. Sums rarely reach the limits, so the test is a branch that the
// processor predicts, not a pair of selects on the error chain.
inline int16_t sat16(int v)
{
    if (__builtin_expect((unsigned)(v + 32768) > 65535u, 0))
        v = v < 0 ? -32768 : 32767;
    return (int16_t)v;
}

// One pixel's error o shared out: the next pixel's carry, the entry behind it on the next
// line (written now, as it becomes free) and the two entries that follow it, kept pending.
// The weight w rises with o up to a / 2 and falls to nothing at a (masks, not branches: the
// sign of o follows the noise).
struct error_shares {
    int carry;
    int behind;
    int here;

    inline void spread(int16_t *entry, int o, int a, int half)
    {
        int rest = a - o;
        rest &= ~(rest >> 31);
        int w = (o + ((rest - o) & ((half - o) >> 31))) >> 2;
        int o1 = o >> 1, o2 = o >> 2, o4 = o >> 4;
        *entry = sat16(behind + o2 - o4);
        behind = here + o + o4 - o1 - o2 - w;
        here = o4;
        carry = o1 + w - o4;
    }
    // The two pending entries after the line's last pixel.
    inline void finish(int16_t *e, int last, int step)
    {
        e[last] = sat16(behind);
        e[last + step] = sat16(here);
    }
};

// The noise of a pixel of ink v: the channel's amplitude for v times the next generator byte.
inline int draw_noise(uint32_t &rnd, int v, const uint8_t *amplitude)
{
    rnd = rnd * 214013u + 2531011u;
    return amplitude[v >> 8] * (int)((rnd >> 16) & 0xFF);
}

// One channel's walk along a line (see diffuse_channel): codes[x] gets each pixel's code;
// the generator state after its draws.
uint32_t diffuse_codes(const uint16_t *in, int n, int16_t *e, uint8_t *codes, int first,
                       int count, int dir, const uint32_t *level, const uint8_t *amplitude, int a,
                       uint32_t rnd)
{
    const int step = dir ? -1 : 1;
    const int half = a / 2;
    error_shares sh{0, 0, 0};
    int x = first;
    for (int i = 0; i < count; i++, x += step) {
        int v = in[(size_t)x * n];
        int noise = v ? draw_noise(rnd, v, amplitude) : 0;
        int want = v - sat16(sh.carry + e[x]);
        uint32_t l = level[(want - noise - 1) >> 8];
        sh.spread(e + x - step, (int)(l >> 8) - want, a, half);
        codes[x] = (uint8_t)l;
    }
    sh.finish(e, x - step, step);
    return rnd;
}

// The channel counts of the period's vectors of eight values (the channel of a lane repeats
// every period vectors), 16-bit, spilled before they can wrap; returns the values counted.
template <int period>
size_t count_zeros(const uint16_t *p, size_t total, long *zeros)
{
    size_t k = 0;
#if defined(__SSE2__)
    const size_t block = 8 * period;
    const __m128i zero = _mm_setzero_si128();
    while (k + block <= total) {
        size_t blocks = (total - k) / block;
        if (blocks > 32767)
            blocks = 32767;
        __m128i acc[period];
        for (int j = 0; j < period; j++)
            acc[j] = zero;
        for (size_t i = 0; i < blocks; i++, k += block)
            for (int j = 0; j < period; j++)
                acc[j] = _mm_sub_epi16(
                    acc[j], _mm_cmpeq_epi16(
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k + 8 * j)),
                                zero));
        for (int j = 0; j < period; j++) {
            uint16_t lanes[8];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), acc[j]);
            for (int l = 0; l < 8; l++)
                zeros[8 * j + l] += lanes[l];
        }
    }
#endif
    return k;
}

} // namespace

uint32_t dither_class::jump_generator(uint32_t r, uint32_t k)
{
    // the draws' steps composed by squaring
    uint32_t mul = 214013u, add = 2531011u, jm = 1, ja = 0;
    for (; k; k >>= 1) {
        if (k & 1) {
            jm *= mul;
            ja = ja * mul + add;
        }
        add *= mul + 1;
        mul *= mul;
    }
    return jm * r + ja;
}

void dither_class::pack_codes(uint8_t *out, const uint8_t *codes, int stride, int first, int b,
                              int start, int end)
{
    const unsigned mask = (1u << b) - 1;
    auto code = [codes, stride, first](int x) { return codes[(size_t)(x - first) * stride]; };
    if (8 % b) {
        for (int x = start; x < end; x++) {
            int pos = x * b;
            unsigned v = (code(x) & mask) << (16 - b - (pos & 7));
            out[pos >> 3] |= (uint8_t)(v >> 8);
            out[(pos >> 3) + 1] |= (uint8_t)v;
        }
        return;
    }
    const int per = 8 / b;
    const int lo = start / per, hi = (end - 1) / per;
    for (int k = lo; k <= hi; k++) {
        unsigned acc = 0;
        if (k > lo && k < hi) {
            for (int j = 0; j < per; j++)
                acc = acc << b | (code(k * per + j) & mask);
        } else {
            for (int j = 0; j < per; j++) {
                int x = k * per + j;
                acc = acc << b | (x >= start && x < end ? code(x) & mask : 0);
            }
        }
        out[k] = (uint8_t)acc;
    }
}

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
    channels_change();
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

void dither_class::count_inked_span(const uint16_t *p, int count, int *counts) const
{
    const int n = numchannels_;
    for (int c = 0; c < n; c++)
        counts[c] = 0;
    if (count <= 0 || n <= 0)
        return;
    const size_t total = (size_t)count * n;
    // the channel of a lane repeats every n / gcd(n, 8) vectors: 1, 3, 5, ... 11 of them
    static size_t (*const counters[12])(const uint16_t *, size_t, long *) = {
        count_zeros<1>, count_zeros<1>, count_zeros<3>, count_zeros<1>, count_zeros<5>,
        count_zeros<3>, count_zeros<7>, count_zeros<1>, count_zeros<9>, count_zeros<5>,
        count_zeros<11>, count_zeros<3>};
    long zeros[8 * 11] = {0};
    const int low_bit = n & -n;
    const int period = n / (low_bit < 8 ? low_bit : 8);
    size_t k = counters[n - 1](p, total, zeros);
    for (int j = 0; j < 8 * period; j++)
        counts[j % n] -= (int)zeros[j];
    for (int c = 0; c < n; c++)
        counts[c] += (int)(k / (size_t)n);
    for (; k < total; k++)
        counts[k % (size_t)n] += p[k] != 0;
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
    if (diffuse_lanes(quarter)) {
        dir_black_ ^= 1;
        if (!skip_colours_)
            dir_colour_ ^= 1;
        return;
    }
    // the walks below read and write the channels' error lines
    channels_change();
    // 0: no walk (skipped or contone), 1: a single channel, 2: the first ink of the pair
    auto walk_kind = [this, n](int c) {
        const channelinfo &info = info_.channel[c];
        if ((info.id != 4 && skip_colours_) || is_contone(info))
            return 0;
        return c + 1 < n && info.id == 5 && info_.channel[c + 1].id == 6 && method_.pair &&
                       n > 2 && !is_contone(info_.channel[c + 1])
                   ? 2
                   : 1;
    };
    auto walk_span_of = [](span g) {
        if (g.count < 0)
            g.count = 0;
        return g;
    };
    auto walk_span = [this, walk_span_of](int c) {
        return walk_span_of(info_.channel[c].id == 4 ? black_ : colour_);
    };
    auto walk_dir = [this](int c) { return info_.channel[c].id == 4 ? dir_black_ : dir_colour_; };
    // Four single channels of one span and direction go through the vector walk together;
    // every walk then starts from the generator state the walks before it leave.
    int group[4], ng = 0;
    int in_group[QF_MAX_INK_CHANNELS] = {0};
    for (int c = 0; c < n && ng < 4; c++) {
        int kind = walk_kind(c);
        if (kind == 2) {
            c++;
            continue;
        }
        span g = walk_span(c);
        if (kind != 1 || g.count <= 0 || steps(c).step_count < 0)
            continue;
        if (ng) {
            span h = walk_span(group[0]);
            if (g.start != h.start || g.count != h.count || walk_dir(c) != walk_dir(group[0]))
                continue;
        }
        group[ng++] = c;
    }
    if (ng == 4) {
        uint32_t start[QF_MAX_INK_CHANNELS];
        uint32_t r = random_;
        int inked_black[QF_MAX_INK_CHANNELS], inked_colour[QF_MAX_INK_CHANNELS];
        span gb = walk_span_of(black_), gc = walk_span_of(colour_);
        count_inked(gb, inked_black);
        if (gc.start != gb.start || gc.count != gb.count)
            count_inked(gc, inked_colour);
        else
            std::memcpy(inked_colour, inked_black, sizeof inked_colour);
        for (int c = 0; c < n; c++) {
            int kind = walk_kind(c);
            if (!kind)
                continue;
            const int *inked = info_.channel[c].id == 4 ? inked_black : inked_colour;
            start[c] = r;
            r = jump_generator(r, (uint32_t)(inked[c] + (kind == 2 ? inked[c + 1] : 0)));
            if (kind == 2)
                c++;
        }
        uint32_t lane_start[4];
        for (int k = 0; k < 4; k++)
            lane_start[k] = start[group[k]];
        if (diffuse_four(group, walk_span(group[0]), walk_dir(group[0]), lane_start, quarter)) {
            for (int k = 0; k < 4; k++)
                in_group[group[k]] = 1;
            for (int c = 0; c < n; c++) {
                if (in_group[c])
                    continue;
                if (walk_kind(c))
                    random_ = start[c];
                c += walk_one(c, quarter);
            }
            random_ = r;
            dir_black_ ^= 1;
            if (!skip_colours_)
                dir_colour_ ^= 1;
            return;
        }
    }
    for (int c = 0; c < n; c++)
        c += walk_one(c, quarter);
    dir_black_ ^= 1;
    if (!skip_colours_)
        dir_colour_ ^= 1;
}

// The walk of channel c (and the next one when c starts the pair); 1 when it took the pair.
int dither_class::walk_one(int c, int quarter)
{
    const int n = numchannels_;
    channelinfo &info = info_.channel[c];
    int black = info.id == 4;
    if (!black && skip_colours_) {
        clear_channel(c);
        return 0;
    }
    span g = black ? black_ : colour_;
    int dir = black ? dir_black_ : dir_colour_;
    if (g.count < 0)
        g.count = 0;
    if (contone_channel(c, g))
        return 0;
    int b = code_bits(info);
    int a = channel_drop_size(info, 1) * 32767 / (quarter ? 400 : 100);
    uint8_t *out = channel_output(c, 0);
    if (c + 1 < n && info.id == 5 && info_.channel[c + 1].id == 6 && method_.pair && n > 2 &&
        !is_contone(info_.channel[c + 1])) {
        channelinfo &info2 = info_.channel[c + 1];
        int b2 = code_bits(info2);
        int a2 = channel_drop_size(info2, 1) * 32767 / (quarter ? 400 : 100);
        uint8_t *out2 = channel_output(c + 1, 1);
        diffuse_pair(c, c + 1, g, dir, out, out2, b, b2, a, a2);
        finish_channel(c, g, out, b);
        finish_channel(c + 1, g, out2, b2);
        return 1;
    }
    diffuse_channel(c, g, dir, out, b, a);
    finish_channel(c, g, out, b);
    return 0;
}

// Starts a channel's walk: clears the bytes in front of its span and sets the error entry of
// its first pixel; 0 when the span is empty.
int dither_class::start_walk(int ch, span g, int dir, uint8_t *out, int b)
{
    int end = g.start + g.count;
    clear_front(out, b, g.start, end);
    if (g.count <= 0)
        return 0;
    error_[ch][0][error_line_lead + (dir ? end - 1 : g.start)] =
        (int16_t)(info_.channel[ch].drop_size[0] * 32767 / 500);
    return 1;
}

void dither_class::diffuse_channel(int ch, span g, int dir, uint8_t *out, int b, int a)
{
    if (!start_walk(ch, g, dir, out, b))
        return;
    const int first = dir ? g.start + g.count - 1 : g.start;
    random_ = diffuse_codes(input_ + ch, numchannels_, error_[ch][0] + error_line_lead,
                            code_line_[0], first, g.count, dir, levels(ch), steps(ch).amplitude,
                            a, random_);
    pack_codes(out, code_line_[0], 1, 0, b, g.start, g.start + g.count);
}

#if defined(__SSE2__)
namespace {

// Lane-wise 32-bit product of SSE2 vectors (only the low 32 bits of each).
inline __m128i mul32(__m128i a, __m128i b)
{
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Saturates 32-bit lanes to the int16 range; packed gives the four 16-bit values.
inline __m128i sat16x4(__m128i v, __m128i &packed)
{
    packed = _mm_packs_epi32(v, v);
    return _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
}

} // namespace

int dither_class::diffuse_four(const int *ch, span g, int dir, const uint32_t *rnd, int quarter)
{
    const level_steps *t[4];
    int steps_n = 0;
    for (int k = 0; k < 4; k++) {
        t[k] = &steps(ch[k]);
        if (t[k]->step_count < 0)
            return 0;
        if (t[k]->step_count > steps_n)
            steps_n = t[k]->step_count;
    }
    const int n = numchannels_;
    const int step = dir ? -1 : 1;
    const int first = dir ? g.start + g.count - 1 : g.start;
    const uint16_t *in0 = input_ + ch[0], *in1 = input_ + ch[1], *in2 = input_ + ch[2],
                   *in3 = input_ + ch[3];
    int16_t *e[4];
    uint8_t *codes[4];
    int a[4];
    for (int k = 0; k < 4; k++) {
        e[k] = error_[ch[k]][0] + error_line_lead;
        e[k][first] = (int16_t)(info_.channel[ch[k]].drop_size[0] * 32767 / 500);
        codes[k] = code_line_[k];
        a[k] = channel_drop_size(info_.channel[ch[k]], 1) * 32767 / (quarter ? 400 : 100);
    }
    __m128i at[max_steps], add[max_steps];
    for (int j = 0; j < steps_n; j++) {
        at[j] = _mm_setr_epi32(t[0]->step_at[j], t[1]->step_at[j], t[2]->step_at[j],
                               t[3]->step_at[j]);
        add[j] = _mm_setr_epi32((int)t[0]->step_add[j], (int)t[1]->step_add[j],
                                (int)t[2]->step_add[j], (int)t[3]->step_add[j]);
    }
    const __m128i base =
        _mm_setr_epi32((int)t[0]->base, (int)t[1]->base, (int)t[2]->base, (int)t[3]->base);
    const __m128i va = _mm_setr_epi32(a[0], a[1], a[2], a[3]);
    const __m128i vhalf = _mm_srai_epi32(va, 1);
    const __m128i mul = _mm_set1_epi32(214013), inc = _mm_set1_epi32(2531011);
    const __m128i byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
    const uint8_t *amp0 = t[0]->amplitude, *amp1 = t[1]->amplitude, *amp2 = t[2]->amplitude,
                  *amp3 = t[3]->amplitude;
    __m128i r = _mm_setr_epi32((int)rnd[0], (int)rnd[1], (int)rnd[2], (int)rnd[3]);
    __m128i carry = zero, behind = zero, here = zero, packed;
    int x = first;
    for (int i = 0; i < g.count; i++, x += step) {
        const size_t at_x = (size_t)x * n;
        int v0 = in0[at_x], v1 = in1[at_x], v2 = in2[at_x], v3 = in3[at_x];
        __m128i v = _mm_setr_epi32(v0, v1, v2, v3);
        __m128i amp = _mm_setr_epi32(amp0[v0 >> 8], amp1[v1 >> 8], amp2[v2 >> 8], amp3[v3 >> 8]);
        __m128i inked = _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), _mm_set1_epi32(-1));
        __m128i next = _mm_add_epi32(mul32(r, mul), inc);
        r = _mm_or_si128(_mm_and_si128(inked, next), _mm_andnot_si128(inked, r));
        __m128i noise = _mm_and_si128(
            inked, _mm_mullo_epi16(amp, _mm_and_si128(_mm_srli_epi32(r, 16), byte)));
        __m128i err = _mm_setr_epi32(e[0][x], e[1][x], e[2][x], e[3][x]);
        __m128i want = _mm_sub_epi32(v, sat16x4(_mm_add_epi32(carry, err), packed));
        __m128i m = _mm_sub_epi32(want, noise);
        __m128i l = base;
        for (int j = 0; j < steps_n; j++)
            l = _mm_add_epi32(l, _mm_and_si128(_mm_cmpgt_epi32(m, at[j]), add[j]));
        // the error shares, as error_shares::spread does them
        __m128i o = _mm_sub_epi32(_mm_srli_epi32(l, 8), want);
        __m128i rest = _mm_sub_epi32(va, o);
        rest = _mm_andnot_si128(_mm_srai_epi32(rest, 31), rest);
        __m128i w = _mm_srai_epi32(
            _mm_add_epi32(o, _mm_and_si128(_mm_sub_epi32(rest, o),
                                           _mm_srai_epi32(_mm_sub_epi32(vhalf, o), 31))),
            2);
        __m128i o1 = _mm_srai_epi32(o, 1), o2 = _mm_srai_epi32(o, 2), o4 = _mm_srai_epi32(o, 4);
        sat16x4(_mm_sub_epi32(_mm_add_epi32(behind, o2), o4), packed);
        behind = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(here, o), o4),
                               _mm_add_epi32(_mm_add_epi32(o1, o2), w));
        here = o4;
        carry = _mm_sub_epi32(_mm_add_epi32(o1, w), o4);
        e[0][x - step] = (int16_t)_mm_extract_epi16(packed, 0);
        e[1][x - step] = (int16_t)_mm_extract_epi16(packed, 1);
        e[2][x - step] = (int16_t)_mm_extract_epi16(packed, 2);
        e[3][x - step] = (int16_t)_mm_extract_epi16(packed, 3);
        __m128i c16 = _mm_packs_epi32(_mm_and_si128(l, byte), zero);
        uint32_t c = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(c16, zero));
        codes[0][x] = (uint8_t)c;
        codes[1][x] = (uint8_t)(c >> 8);
        codes[2][x] = (uint8_t)(c >> 16);
        codes[3][x] = (uint8_t)(c >> 24);
    }
    const int last = x - step;
    int16_t b16[8], h16[8];
    sat16x4(behind, packed);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b16), packed);
    sat16x4(here, packed);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h16), packed);
    for (int k = 0; k < 4; k++) {
        e[k][last] = b16[k];
        e[k][last + step] = h16[k];
    }
    for (int k = 0; k < 4; k++) {
        const channelinfo &info = info_.channel[ch[k]];
        int b = code_bits(info);
        uint8_t *out = channel_output(ch[k], 0);
        clear_front(out, b, g.start, g.start + g.count);
        pack_codes(out, codes[k], 1, 0, b, g.start, g.start + g.count);
        finish_channel(ch[k], g, out, b);
    }
    return 1;
}
#else
int dither_class::diffuse_four(const int *, span, int, const uint32_t *, int)
{
    return 0;
}
#endif

void dither_class::diffuse_pair(int ch1, int ch2, span g, int dir, uint8_t *out1,
                                uint8_t *out2, int b1, int b2, int a1, int a2)
{
    if (!start_walk(ch1, g, dir, out1, b1) | !start_walk(ch2, g, dir, out2, b2))
        return;
    const level_steps &t1 = steps(ch1), &t2 = steps(ch2);
    const uint32_t *level1 = levels(ch1), *level2 = levels(ch2);
    const uint8_t *amp1 = t1.amplitude, *amp2 = t2.amplitude;
    const uint8_t *weight1 = t1.weight, *weight2 = t2.weight;
    uint8_t *codes1 = code_line_[0], *codes2 = code_line_[1];
    const int n = numchannels_;
    const uint16_t *in1 = input_ + ch1;
    const uint16_t *in2 = input_ + ch2;
    const int step = dir ? -1 : 1;
    const int first = dir ? g.start + g.count - 1 : g.start;
    int16_t *e1 = error_[ch1][0] + error_line_lead, *e2 = error_[ch2][0] + error_line_lead;
    error_shares s1{0, 0, 0}, s2{0, 0, 0};
    const int half1 = a1 / 2, half2 = a2 / 2;
    uint32_t rnd = random_;
    int x = first;
    for (int i = 0; i < g.count; i++, x += step) {
        int v1 = in1[(size_t)x * n], v2 = in2[(size_t)x * n];
        int noise1 = v1 ? draw_noise(rnd, v1, amp1) : 0;
        int noise2 = v2 ? draw_noise(rnd, v2, amp2) : 0;
        int want1 = v1 - sat16(s1.carry + e1[x]);
        int want2 = v2 - sat16(s2.carry + e2[x]);
        int m1 = want1 - noise1, m2 = want2 - noise2;
        // the pair's weight: the smaller of the two, less where the inks differ much
        int lo = v1 < v2 ? v1 : v2;
        int w = 0;
        if (lo) {
            int d = (v1 > v2 ? v1 - v2 : v2 - v1) * 255 / lo;
            int w1 = weight1[v1 >> 8], w2 = weight2[v2 >> 8];
            w = w1 < w2 ? w1 : w2;
            if (d > 510) {
                w -= d - 510;
                if (w < 0)
                    w = 0;
            }
        }
        int s = m1 + m2 + 0x7F00 - w * 127;
        // the first ink prints when the pair's sum and its own sum are positive; what it
        // printed (less its noise) comes off the sum that the second ink sees
        int took1 = -(int)(s > 0 && m1 > 0);
        uint32_t l1 = level1[((m1 & took1) - 1) >> 8];
        s -= ((int)(l1 >> 8) - noise1) & took1;
        uint32_t l2 = level2[((s > 0 ? m2 : 0) - 1) >> 8];
        s1.spread(e1 + x - step, (int)(l1 >> 8) - want1, a1, half1);
        s2.spread(e2 + x - step, (int)(l2 >> 8) - want2, a2, half2);
        codes1[x] = (uint8_t)l1;
        codes2[x] = (uint8_t)l2;
    }
    s1.finish(e1, x - step, step);
    s2.finish(e2, x - step, step);
    pack_codes(out1, codes1, 1, 0, b1, g.start, g.start + g.count);
    pack_codes(out2, codes2, 1, 0, b2, g.start, g.start + g.count);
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
