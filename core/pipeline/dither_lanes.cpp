// The wide walk of the error diffusion: every channel of a line (up to eight, the coupled
// cyan and magenta included) diffused side by side in one AVX2 vector, a lane a channel.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "pipeline/dither_class.h"
#include "support/cpu_vector.h"
#include "support/fork_join_pool.h"
#include "support/support.h"

#if defined(QF_X86_VECTORS)
#define QF_WIDE_WALK 1
#endif

#if defined(QF_WIDE_WALK)
namespace {

// The pixels of one chunk of the walk (dither_class::lane_chunk).
constexpr int chunk_pixels = 512;

// The line's constants for the walk, a lane a channel (lanes past the channels stay inert:
// no ink, no steps, no table).
struct lane_setup {
    const uint16_t *in;         // the line, n values a pixel
    const uint32_t *entries;    // base of the channels' amplitude and weight tables
    int n;
    int dir;
    int pair;                   // the pair's first lane (its second follows), -1 without
    int safe_end;               // pixels below it may read sixteen bytes of input
    const uint8_t *pair_weight[2];    // the pair's weights by input >> 8
    alignas(32) int32_t valid[8];
    alignas(32) int32_t entry_at[8];    // each lane's table, counted from entries
    alignas(32) int32_t at[8][8];       // [step][lane]
    alignas(32) int32_t add[8][8];      // to the code (and value) entry
    alignas(32) int32_t value[8][8];    // to the value alone
    alignas(32) uint8_t codes[32];      // up to three steps: the code after k of them at
                                        // 4 * (lane % 4) + k of the lane's vector half
    alignas(32) int32_t a[8];
    alignas(32) int32_t half16[8];      // 32768 a lane, read by the walk from here (a folded
                                        // operand; as a register constant it is remade)
};

// The walk's running values, kept between chunks.
struct lane_state {
    alignas(32) uint32_t rnd[8];
    alignas(32) int32_t carry[8];
    alignas(32) int32_t behind[8];
    alignas(32) int32_t here[8];
};

inline int16_t sat16(int v)
{
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The pair's addend 0x7F00 - W * 127 of one pixel: W the smaller pair weight of the inks,
// less where they differ by more than twice the smaller one (see dither_class::diffuse_pair).
inline int32_t pair_sum(int v1, int v2, int w1, int w2)
{
    int lo = v1 < v2 ? v1 : v2;
    int w = 0;
    if (lo) {
        int d = (v1 > v2 ? v1 - v2 : v2 - v1) * 255 / lo;
        w = w1 < w2 ? w1 : w2;
        if (d > 510) {
            w -= d - 510;
            if (w < 0)
                w = 0;
        }
    }
    return 0x7F00 - w * 127;
}

// Transposes eight vectors of eight 16-bit values.
QF_AVX2 inline void transpose8(__m128i *r)
{
    __m128i t[8], u[8];
    for (int k = 0; k < 4; k++) {
        t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    for (int k = 0; k < 2; k++) {
        u[4 * k] = _mm_unpacklo_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm_unpackhi_epi32(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm_unpacklo_epi32(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm_unpackhi_epi32(t[4 * k + 1], t[4 * k + 3]);
    }
    for (int k = 0; k < 4; k++) {
        r[2 * k] = _mm_unpacklo_epi64(u[k], u[k + 4]);
        r[2 * k + 1] = _mm_unpackhi_epi64(u[k], u[k + 4]);
    }
}

// The error entries of pixels a..b - 1 of the channels' lines, eight lanes a pixel.
QF_AVX2 void gather_errors(int16_t *const *e, int n, int a, int b, int16_t *lanes)
{
    int x = a;
    for (; x + 8 <= b; x += 8) {
        __m128i r[8];
        for (int c = 0; c < 8; c++)
            r[c] = c < n ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(e[c] + x))
                         : _mm_setzero_si128();
        transpose8(r);
        for (int k = 0; k < 8; k++)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes + (x - a + k) * 8), r[k]);
    }
    for (; x < b; x++)
        for (int c = 0; c < 8; c++)
            lanes[(x - a) * 8 + c] = c < n ? e[c][x] : 0;
}

// The entries the walk left behind pixels a..b - 1 back into the channels' lines.
QF_AVX2 void scatter_errors(int16_t *const *e, int n, int step, int a, int b,
                            const int16_t *lanes)
{
    int x = a;
    for (; x + 8 <= b; x += 8) {
        __m128i r[8];
        for (int k = 0; k < 8; k++)
            r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanes + (x - a + k) * 8));
        transpose8(r);
        for (int c = 0; c < n; c++)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(e[c] + x - step), r[c]);
    }
    for (; x < b; x++)
        for (int c = 0; c < n; c++)
            e[c][x - step] = lanes[(x - a) * 8 + c];
}

// The pair's addends 0x7F00 - W * 127 of eight ink pairs (v1, v2) with the smaller of their
// pair weights w. The quotient |v1 - v2| * 255 / min(v1, v2) comes from the float reciprocal
// (relative error below 2^-11, so below 767 the quotient is off by less than one) made exact
// by one integer correction either way; quotients from 766 up all give weight 0.
QF_AVX2 inline __m256i pair_addends(__m256i v1, __m256i v2, __m256i w)
{
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    __m256i lo = _mm256_min_epi32(v1, v2);
    __m256i num = _mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(v1, v2)),
                                     _mm256_set1_epi32(255));
    __m256i den = _mm256_max_epi32(lo, one);
    __m256i q = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_cvtepi32_ps(num), _mm256_rcp_ps(_mm256_cvtepi32_ps(den))));
    q = _mm256_min_epi32(q, _mm256_set1_epi32(766));
    __m256i rest = _mm256_sub_epi32(num, _mm256_mullo_epi32(q, den));
    q = _mm256_add_epi32(q, _mm256_srai_epi32(rest, 31));
    q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rest, _mm256_sub_epi32(den, one)));
    __m256i less = _mm256_max_epi32(_mm256_sub_epi32(q, _mm256_set1_epi32(510)), zero);
    w = _mm256_max_epi32(_mm256_sub_epi32(w, less), zero);
    w = _mm256_andnot_si256(_mm256_cmpeq_epi32(lo, zero), w);
    return _mm256_sub_epi32(_mm256_set1_epi32(0x7F00), _mm256_mullo_epi32(w, _mm256_set1_epi32(127)));
}

// The pair's addends of pixels a..b - 1: the inks and the smaller weight of each pixel read
// one by one (cheaper here than vector gathers), the addends eight at a time.
QF_AVX2 void pair_sums_of(const lane_setup &s, const uint16_t *values, int count, int32_t *sums)
{
    const int n = s.n;
    const uint8_t *t1 = s.pair_weight[0], *t2 = s.pair_weight[1];
    const int whole = count & ~7;
    alignas(32) uint32_t inks[chunk_pixels];
    alignas(32) int32_t w[chunk_pixels];
    const uint16_t *px = values + s.pair;
    for (int i = 0; i < count; i++, px += n) {
        uint32_t both;    // the two inks, the first in the low half (x86 is little-endian)
        std::memcpy(&both, px, sizeof both);
        inks[i] = both;
        unsigned w1 = t1[(both >> 8) & 0xFF], w2 = t2[both >> 24];
        w[i] = (int32_t)(w1 < w2 ? w1 : w2);
    }
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    for (int i = 0; i < whole; i += 8) {
        const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i *>(inks + i));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(sums + i),
            pair_addends(_mm256_and_si256(k, low16), _mm256_srli_epi32(k, 16),
                         _mm256_load_si256(reinterpret_cast<const __m256i *>(w + i))));
    }
    for (int i = whole; i < count; i++)
        sums[i] = pair_sum((int)(inks[i] & 0xFFFF), (int)(inks[i] >> 16), w[i], w[i]);
}

// The same of pixels a..b - 1 of the walk's line (at most a chunk).
QF_AVX2 void pair_sums(const lane_setup &s, int a, int b, int32_t *sums)
{
    pair_sums_of(s, s.in + (size_t)a * (size_t)s.n, b - a, sums);
}

// The vector addends of count pairs (count a multiple of 8), for the check against pair_sum.
QF_AVX2 void pair_addends_of(const int32_t *v1, const int32_t *v2, const int32_t *w, int count,
                             int32_t *out)
{
    for (int i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(out + i),
            pair_addends(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(v1 + i)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v2 + i)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i))));
}

// The amplitudes the last pixel looked up and their table entries: neighbouring pixels mostly
// look up the same entries, which then need no gather (the gather is the draw's costliest step).
struct amplitude_cache {
    __m256i index;
    __m256i amplitude;
};

QF_AVX2 inline void clear_amplitudes(amplitude_cache &k)
{
    k.index = _mm256_set1_epi32(-1);    // no entry: the first pixel gathers
    k.amplitude = _mm256_setzero_si256();
}

// One pixel's draws from the lanes' generators: each inked lane's state steps once (the
// pair's second lane steps for both its inks, and the first goes on from there), and an inked
// lane's noise is its amplitude times the third byte of its new state.
template <bool paired>
QF_AVX2 inline __m256i draw_noise(__m256i v, __m256i &r, const lane_setup &s, const int *entries,
                                  __m256i muls, __m256i incs, __m256i third_byte,
                                  __m256i first_lane, __m256i second_lane,
                                  amplitude_cache &cache)
{
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i valid = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.valid));
    const __m256i entry_at = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.entry_at));
    __m256i blank = _mm256_cmpeq_epi32(v, zero);
    __m256i draws = _mm256_andnot_si256(blank, one);
    if (paired)
        draws = _mm256_add_epi32(draws, _mm256_and_si256(_mm256_slli_si256(draws, 4), second_lane));
    r = _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_permutevar8x32_epi32(muls, draws)),
                         _mm256_permutevar8x32_epi32(incs, draws));
    const __m256i index = _mm256_add_epi32(entry_at, _mm256_srli_epi32(v, 8));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(index, cache.index)) != -1) {
        cache.amplitude = _mm256_mask_i32gather_epi32(zero, entries, index, valid, 4);
        cache.index = index;
    }
    const __m256i amp = cache.amplitude;
    __m256i noise =
        _mm256_andnot_si256(blank, _mm256_mullo_epi16(amp, _mm256_shuffle_epi8(r, third_byte)));
    if (paired)    // the pair's first lane goes on from where the second left the state
        r = _mm256_blendv_epi8(r, _mm256_srli_si256(r, 4), first_lane);
    return noise;
}

// The generator's steps for 0, 1 or 2 draws, and the third byte of each lane.
#define QF_DRAW_CONSTANTS                                                                     \
    const __m256i muls = _mm256_setr_epi32(1, 214013, (int)(214013u * 214013u), 0, 0, 0, 0, 0); \
    const __m256i incs = _mm256_setr_epi32(0, 2531011, (int)(2531011u * 214013u + 2531011u), 0, \
                                           0, 0, 0, 0);                                         \
    const __m256i third_byte = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1,   \
                                                14, -1, -1, -1, 2, -1, -1, -1, 6, -1, -1, -1,   \
                                                10, -1, -1, -1, 14, -1, -1, -1)

// The pair's lanes as masks (p and p + 1), none without a pair.
QF_AVX2 inline void pair_masks(const lane_setup &s, __m256i *first_lane, __m256i *second_lane)
{
    alignas(32) int32_t m1[8] = {0}, m2[8] = {0};
    if (s.pair >= 0) {
        m1[s.pair] = -1;
        m2[s.pair + 1] = -1;
    }
    *first_lane = _mm256_load_si256(reinterpret_cast<const __m256i *>(m1));
    *second_lane = _mm256_load_si256(reinterpret_cast<const __m256i *>(m2));
}

// The noise of pixels a..b - 1 as the walk draws it in the line's direction, from the states
// in rnd (left as the last pixel leaves them), eight lanes a pixel from pixel a.
template <bool paired>
QF_AVX2 void draw_chunk(const lane_setup &s, uint32_t *rnd, int a, int b, uint16_t *out)
{
    QF_DRAW_CONSTANTS;
    __m256i first_lane, second_lane;
    pair_masks(s, &first_lane, &second_lane);
    const __m256i valid = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.valid));
    const int *entries = reinterpret_cast<const int *>(s.entries);
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i *>(rnd));
    const int n = s.n, step = s.dir ? -1 : 1, safe_end = s.safe_end;
    int x = s.dir ? b - 1 : a;
    const uint16_t *px = s.in + (size_t)x * n;
    amplitude_cache cache;
    clear_amplitudes(cache);
    for (int i = a; i < b; i++, x += step, px += (ptrdiff_t)step * n) {
        __m128i raw;
        if (x < safe_end) {
            raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px));
        } else {
            alignas(16) uint16_t tail[8] = {0};
            std::memcpy(tail, px, sizeof(uint16_t) * (size_t)n);
            raw = _mm_load_si128(reinterpret_cast<const __m128i *>(tail));
        }
        __m256i v = _mm256_and_si256(_mm256_cvtepu16_epi32(raw), valid);
        __m256i noise = draw_noise<paired>(v, r, s, entries, muls, incs, third_byte, first_lane,
                                           second_lane, cache);
        // at most 255 * 255: exact in sixteen unsigned bits
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(noise, noise), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + (size_t)(x - a) * 8),
                        _mm256_castsi256_si128(packed));
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(rnd), r);
}

// The walk over pixels a..b - 1 in the line's direction: the error entries in (eight a
// pixel), the entries behind each pixel out, the codes (eight bytes a pixel), the pair's
// addends. Per lane exactly the single-channel walk; the pair's second lane prints only when
// the pair's sum, less what the first printed, stays positive. The carried error c is the
// chain from pixel to pixel, so the walk keeps that chain short: the error sum's saturation
// is checked beside it (it rarely applies) and then folded into c, each level step compares
// against c directly, the levels' values are summed as a tree apart from their codes, and
// the pair's lanes (p and p + 1, exchanged by the shuffle `swap`, q = p % 4) test their sum
// against each other's carried error. A sum of 0 or less prints code 0 at value 0.
template <int steps, int q, bool given>
QF_AVX2 void walk_chunk(const lane_setup &s, lane_state &st, int a, int b, const int16_t *ein,
                        int16_t *eout, uint8_t *codes, const int32_t *sums,
                        const uint16_t *given_noise)
{
    constexpr bool paired = q >= 0;
    constexpr int swap = q == 0 ? 0xE1 : q == 1 ? 0xD8 : 0xB4;    // the pair's lanes swapped
    constexpr int ns = steps > 0 ? steps : 1;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i never = _mm256_set1_epi32(1 << 28);
    const __m256i valid = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.valid));
    const __m256i va = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.a));
    const __m256i high16 = _mm256_set1_epi32(-65536);
    // the generator's step for 0, 1 or 2 draws (the pair's second lane draws for both inks)
    const __m256i muls = _mm256_setr_epi32(1, 214013, (int)(214013u * 214013u), 0, 0, 0, 0, 0);
    const __m256i incs = _mm256_setr_epi32(0, 2531011, (int)(2531011u * 214013u + 2531011u), 0,
                                           0, 0, 0, 0);
    const __m256i third_byte = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14,
                                                -1, -1, -1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1,
                                                -1, -1, 14, -1, -1, -1);
    const __m256i code_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, -1, -1, -1);
    __m256i first_lane = zero, second_lane = zero, pair_lanes = zero, not_second = never;
    if (paired) {
        alignas(32) int32_t m1[8] = {0}, m2[8] = {0};
        m1[s.pair] = -1;
        m2[s.pair + 1] = -1;
        first_lane = _mm256_load_si256(reinterpret_cast<const __m256i *>(m1));
        second_lane = _mm256_load_si256(reinterpret_cast<const __m256i *>(m2));
        pair_lanes = _mm256_or_si256(first_lane, second_lane);
        not_second = _mm256_andnot_si256(second_lane, never);
    }
    const __m256i code_table = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.codes));
    const __m256i lane_base = _mm256_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12);
    __m256i at[ns], add[ns], value[ns];
    for (int j = 0; j < steps; j++) {
        at[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.at[j]));
        add[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.add[j]));
        value[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.value[j]));
    }
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i *>(st.rnd));
    __m256i carry = _mm256_load_si256(reinterpret_cast<const __m256i *>(st.carry));
    __m256i behind = _mm256_load_si256(reinterpret_cast<const __m256i *>(st.behind));
    __m256i here = _mm256_load_si256(reinterpret_cast<const __m256i *>(st.here));
    // the line's pointers and bounds in locals: the code stores may alias anything
    const int n = s.n, step = s.dir ? -1 : 1, safe_end = s.safe_end;
    const int *entries = reinterpret_cast<const int *>(s.entries);
    const ptrdiff_t px_step = (ptrdiff_t)step * n;
    amplitude_cache cache;
    clear_amplitudes(cache);
    int x = s.dir ? b - 1 : a;
    const uint16_t *px = s.in + (size_t)x * n;
    for (int i = a; i < b; i++, x += step, px += px_step) {
        __m128i raw;
        if (x < safe_end) {
            raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px));
        } else {
            alignas(16) uint16_t tail[8] = {0};
            std::memcpy(tail, px, sizeof(uint16_t) * (size_t)n);
            raw = _mm_load_si128(reinterpret_cast<const __m128i *>(tail));
        }
        const int at_x = (x - a) * 8;
        __m256i v = _mm256_and_si256(_mm256_cvtepu16_epi32(raw), valid);
        __m256i noise;
        if constexpr (given)
            noise = _mm256_cvtepu16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(given_noise + at_x)));
        else
            noise = draw_noise<paired>(v, r, s, entries, muls, incs, third_byte, first_lane,
                                       second_lane, cache);
        const __m128i entries_in =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(ein + at_x));
        __m256i err = _mm256_cvtepi16_epi32(entries_in);
        // c + E outside the int16 range shows in the high half of c + E + 32768
        __m256i sum16 = _mm256_add_epi32(carry, err);
        const __m256i half16 = _mm256_load_si256(reinterpret_cast<const __m256i *>(s.half16));
        if (__builtin_expect(!_mm256_testz_si256(_mm256_add_epi32(sum16, half16), high16), 0))
            carry = _mm256_sub_epi32(
                _mm256_min_epi32(_mm256_max_epi32(sum16, _mm256_set1_epi32(-32768)),
                                 _mm256_set1_epi32(32767)),
                err);
        // the sum m = y - c with y = v - E - noise; the steps it passes give the level's code
        // (looked up by their count when there are at most three) and value
        __m256i ve = _mm256_sub_epi32(v, err);
        __m256i y = _mm256_sub_epi32(ve, noise);
        __m256i m = _mm256_sub_epi32(y, carry);
        __m256i code = zero, gain[ns], over[ns];
        for (int j = 0; j < steps; j++) {
            over[j] = _mm256_cmpgt_epi32(m, at[j]);
            gain[j] = _mm256_and_si256(over[j], value[j]);
        }
        if constexpr (steps > 0 && steps <= 3) {
            __m256i count = over[0];
            for (int j = 1; j < steps; j++)
                count = _mm256_add_epi32(count, over[j]);
            code = _mm256_shuffle_epi8(code_table, _mm256_sub_epi32(lane_base, count));
        } else {
            for (int j = 0; j < steps; j++)
                code = _mm256_add_epi32(code, _mm256_and_si256(over[j], add[j]));
        }
        int k = steps;
        while (k > 1) {
            for (int j = 0; j < k / 2; j++)
                gain[j] = _mm256_add_epi32(gain[2 * j], gain[2 * j + 1]);
            if (k & 1)
                gain[k / 2] = gain[k - 1];
            k = (k + 1) / 2;
        }
        __m256i val = steps ? gain[0] : zero;
        // o = value - (v - E - c) and a - o; without a dot o = c - (v - E)
        const __m256i none_o = _mm256_sub_epi32(carry, ve);
        const __m256i none_rest = _mm256_sub_epi32(_mm256_add_epi32(va, ve), carry);
        __m256i o, rest;
        if constexpr (paired) {
            // both pair lanes see the pair's sum s = y1 + y2 + addend - c1 - c2 (other lanes
            // always pass); the second prints when s + noise1 also clears the first's value
            __m256i partner = _mm256_shuffle_epi32(carry, swap);
            __m256i pair_y = _mm256_add_epi32(
                _mm256_add_epi32(y, _mm256_shuffle_epi32(y, swap)),
                _mm256_blendv_epi8(never, _mm256_set1_epi32(sums[x - a]), pair_lanes));
            __m256i positive = _mm256_cmpgt_epi32(_mm256_sub_epi32(pair_y, carry), partner);
            val = _mm256_and_si256(val, positive);
            code = _mm256_and_si256(code, positive);
            __m256i left = _mm256_sub_epi32(
                _mm256_sub_epi32(
                    _mm256_add_epi32(pair_y, _mm256_add_epi32(_mm256_shuffle_epi32(noise, swap),
                                                              not_second)),
                    carry),
                partner);
            __m256i keep = _mm256_cmpgt_epi32(left, _mm256_shuffle_epi32(val, swap));
            code = _mm256_and_si256(code, keep);
            val = _mm256_and_si256(val, keep);
            o = _mm256_add_epi32(val, none_o);
            rest = _mm256_sub_epi32(none_rest, val);
        } else {
            o = _mm256_add_epi32(val, none_o);
            rest = _mm256_sub_epi32(none_rest, val);
        }
        // the error shares, as the single-channel walk spreads them; the weight
        // w = (o <= a / 2 ? o : max(0, a - o)) is min(o, max(0, a - o)) (equal for a >= 0)
        __m256i w = _mm256_srai_epi32(_mm256_min_epi32(o, _mm256_max_epi32(rest, zero)), 2);
        __m256i o1 = _mm256_srai_epi32(o, 1), o2 = _mm256_srai_epi32(o, 2),
                o4 = _mm256_srai_epi32(o, 4);
        __m256i out = _mm256_sub_epi32(_mm256_add_epi32(behind, o2), o4);
        out = _mm256_permute4x64_epi64(_mm256_packs_epi32(out, out), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(eout + at_x), _mm256_castsi256_si128(out));
        carry = _mm256_add_epi32(_mm256_sub_epi32(o1, o4), w);
        behind = _mm256_sub_epi32(_mm256_add_epi32(here, _mm256_sub_epi32(o, o2)), carry);
        here = o4;
        __m256i c = _mm256_shuffle_epi8(code, code_bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(codes + at_x),
                         _mm_unpacklo_epi32(_mm256_castsi256_si128(c),
                                            _mm256_extracti128_si256(c, 1)));
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(st.rnd), r);
    _mm256_store_si256(reinterpret_cast<__m256i *>(st.carry), carry);
    _mm256_store_si256(reinterpret_cast<__m256i *>(st.behind), behind);
    _mm256_store_si256(reinterpret_cast<__m256i *>(st.here), here);
}

// Packs the two-bit codes of pixels from..to - 1 (both multiples of 16; the codes eight
// bytes a pixel from pixel a) of the lanes marked in two_bit into their lines, sixteen pixels
// (four bytes a lane) at a time.
QF_AVX2 void pack_two_bit(uint8_t *const *out, const int *two_bit, int n, int a, int from, int to,
                          const uint8_t *codes)
{
    const __m128i low2 = _mm_set1_epi8(3);
    for (int x = from; x < to; x += 16) {
        const uint8_t *p = codes + (size_t)(x - a) * 8;
        __m128i z[4];
        for (int g = 0; g < 4; g++) {
            // pixels 4g .. 4g + 3 of the group: one byte a lane, first pixel highest
            __m128i c01 = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32 * g)), low2);
            __m128i c23 = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32 * g + 16)), low2);
            __m128i u = _mm_or_si128(_mm_slli_epi64(c01, 2), _mm_srli_si128(c01, 8));
            __m128i w = _mm_or_si128(_mm_slli_epi64(c23, 2), _mm_srli_si128(c23, 8));
            z[g] = _mm_or_si128(_mm_slli_epi64(u, 4), w);
        }
        __m128i t0 = _mm_unpacklo_epi8(z[0], z[1]), t1 = _mm_unpacklo_epi8(z[2], z[3]);
        alignas(16) uint32_t bytes[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(bytes), _mm_unpacklo_epi16(t0, t1));
        _mm_store_si128(reinterpret_cast<__m128i *>(bytes + 4), _mm_unpackhi_epi16(t0, t1));
        for (int c = 0; c < n; c++)
            if (two_bit[c])
                std::memcpy(out[c] + x / 4, &bytes[c], 4);
    }
}

// Packs the one-bit codes of pixels from..to - 1 (both multiples of 8; the codes eight bytes a
// pixel from pixel a) of the lanes of one bit into their lines, a byte a lane at a time: the
// low bit of each pixel's eight lanes shifted to the pixel's place and gathered in one word.
void pack_one_bit(uint8_t *const *out, const int *bits, int n, int a, int from, int to,
                  const uint8_t *codes)
{
    for (int x = from; x < to; x += 8) {
        const uint8_t *p = codes + (size_t)(x - a) * 8;
        uint64_t bytes = 0;
        for (int j = 0; j < 8; j++) {
            uint64_t w;
            std::memcpy(&w, p + 8 * j, sizeof w);
            bytes |= (w & 0x0101010101010101ull) << (7 - j);
        }
        for (int c = 0; c < n; c++)
            if (bits[c] == 1)
                out[c][x / 8] = (uint8_t)(bytes >> 8 * c);
    }
}

typedef void (*chunk_walk)(const lane_setup &, lane_state &, int, int, const int16_t *,
                           int16_t *, uint8_t *, const int32_t *, const uint16_t *);

// The pixels a..b - 1 of the k-th chunk in the walk's order of the span start..end - 1 (its
// chunks lo..hi) walked in direction dir.
inline void walk_chunk_pixels(int start, int end, int dir, int lo, int hi, int k, int *a, int *b)
{
    const int chunk = dir ? hi - k : lo + k;
    *a = chunk * chunk_pixels > start ? chunk * chunk_pixels : start;
    *b = (chunk + 1) * chunk_pixels < end ? (chunk + 1) * chunk_pixels : end;
}

typedef void (*pack_work)(uint8_t *const *, const int *, const int *, int, int, int, int,
                          const uint8_t *);

// Pieces of a line at the most (the caller and every helper of a pool).
constexpr int most_pieces = fork_join_pool::most_helpers + 1;

// Pixels a piece boundary is a multiple of: the pieces then never share a byte of a channel's
// line at any of the bits a pixel they take (1, 2, 4 or 8).
constexpr int piece_align = 64;

// The part, counted from the left, of piece j of `pieces` in the order of a walk in direction
// dir; and the piece of part j, as the map is its own inverse.
inline int piece_part(int dir, int pieces, int j)
{
    return dir ? pieces - 1 - j : j;
}

// The boundaries of `pieces` pieces of the span start..end - 1 walked in direction dir, from
// the left (cut[0] = start, cut[pieces] = end; piece j in the walk's order is the j-th part from
// the left, or from the right when dir is set), and the pixels of each piece's run-in: the
// run_in pixels just before its first pixel in the walk's order (none for the first piece).
// Every piece but the first also walks its run-in, so the first is longer by about as much:
// the pieces then take about as long. 0 when the span is too short for that many pieces.
inline int lay_out_pieces(int start, int end, int dir, int pieces, int run_in, int *cut,
                          int *run_from, int *run_to)
{
    const int64_t share = ((int64_t)(end - start) + (int64_t)(pieces - 1) * run_in) / pieces;
    cut[0] = start;
    cut[pieces] = end;
    for (int j = 1; j < pieces; j++) {
        // pixels the walk has passed before piece j
        const int64_t walked = share + (int64_t)(j - 1) * (share - run_in);
        const int64_t at = dir ? end - walked : start + walked;
        const int rounded = (int)((at + piece_align / 2) / piece_align * piece_align);
        cut[dir ? pieces - j : j] = rounded;
    }
    for (int j = 0; j < pieces; j++)
        if (cut[j + 1] <= cut[j])
            return 0;
    for (int j = 0; j < pieces; j++) {
        const int part = piece_part(dir, pieces, j);
        const int p = dir ? cut[part + 1] - 1 : cut[part];
        if (!j)
            run_from[j] = run_to[j] = p;
        else if (dir)
            run_from[j] = p + 1, run_to[j] = p + 1 + run_in < end ? p + 1 + run_in : end;
        else
            run_from[j] = p - run_in > start ? p - run_in : start, run_to[j] = p;
    }
    return 1;
}

// A line of the wide walk in pieces, each a run of pixels in the walk's order walked a chunk
// at most at a time: what every piece reads, where each begins, and the states each leaves.
// The pieces read the error line `line` and write `next`, so that the entries a piece reads
// stay as the line before left them until every piece is done.
struct piece_walk {
    const lane_setup *s;
    chunk_walk walk;
    const int32_t *sums;        // the forecast's addends and noise from the span's start
    const uint16_t *noise;
    const int16_t *line;        // the lanes' error line, pixel 0
    int16_t *next;              // the one the pieces write, pixel 0
    pack_work pack;             // dither_class::pack_chunk
    uint8_t *const *out;
    const int *bits;
    const int *two_bit;
    int any_two_bit;
    int n;
    int start, end, dir, lo, hi;    // the span and its chunks
    int pieces;
    int cut[most_pieces + 1];    // the pieces' boundaries from the left (lay_out_pieces)
    int run_from[most_pieces], run_to[most_pieces];    // its run-in's pixels
    uint8_t *codes;             // a chunk's codes a piece
    int16_t *run_in_scratch;    // what a run-in leaves behind it (not used)
    size_t run_in_stride;       // entries a piece in it
    lane_state *marks;          // the state after each chunk of a piece's walk, a piece
    int mark_count;             // after mark_count of them
    const lane_state *starts;   // the state each piece started from on the last line walked
                                // the same way
    const uint8_t *from_start;  // whether its run-in starts from there (else from rest)
    std::atomic<int> taken[most_pieces];    // the pieces a thread has taken
    lane_state run_in[most_pieces];  // the state a piece's run-in reached
    lane_state last[most_pieces];    // the state each piece left
};

// The pixels a..b - 1 of piece j.
inline void piece_span(const piece_walk &w, int j, int *a, int *b)
{
    const int part = piece_part(w.dir, w.pieces, j);
    *a = w.cut[part];
    *b = w.cut[part + 1];
}

// The walk of pixels a..b - 1 from state st with the forecast's noise and addends, the
// entries behind each pixel into eout.
inline void walk_range(const piece_walk &w, lane_state &st, int a, int b, const int16_t *ein,
                       int16_t *eout, uint8_t *codes)
{
    w.walk(*w.s, st, a, b, ein, eout, codes, w.sums + (a - w.start),
           w.noise + (size_t)(a - w.start) * 8);
}

// Whether two states of the walk carry the same errors on (the generator's states are the
// forecast's and not kept).
inline int same_state(const lane_state &x, const lane_state &y)
{
    return !std::memcmp(x.carry, y.carry, sizeof x.carry) &&
           !std::memcmp(x.behind, y.behind, sizeof x.behind) &&
           !std::memcmp(x.here, y.here, sizeof x.here);
}

// Walks piece j from state st (left as the piece leaves it) and packs its codes; the entries
// behind its pixels go to the next error line, the one behind its first pixel too. The state
// after each chunk is kept. Walked again (again: from the true state after a run-in that
// missed it), the walk ends at the first chunk after which it meets the state the first
// walk had there: from then on that walk's dots and entries are those of this one, and st is
// the state it left (the piece's last one then).
QF_AVX2 void walk_piece(piece_walk &w, int j, lane_state &st, bool again = false)
{
    const int step = w.dir ? -1 : 1;
    uint8_t *codes = w.codes + (size_t)j * chunk_pixels * 8;
    lane_state *marks = w.marks + (size_t)j * (size_t)w.mark_count;
    int first, past;
    piece_span(w, j, &first, &past);
    // in the walk's order, the piece's part of each chunk at a time
    const int lo = first / chunk_pixels, hi = (past - 1) / chunk_pixels;
    for (int k = 0; k <= hi - lo; k++) {
        int a, b;
        walk_chunk_pixels(first, past, w.dir, lo, hi, k, &a, &b);
        walk_range(w, st, a, b, w.line + (ptrdiff_t)a * 8, w.next + (ptrdiff_t)(a - step) * 8,
                   codes);
        w.pack(w.out, w.bits, w.two_bit, w.any_two_bit, w.n, a, b, codes);
        if (!again) {
            if (k < w.mark_count)
                marks[k] = st;
        } else if (k < hi - lo && k < w.mark_count && same_state(st, marks[k])) {
            st = w.last[j];
            return;
        }
    }
}

// The piece a thread of the pool walks: the one over the part of the line it walked in the
// line before, when no other thread has taken it (its error entries are still in this
// processor's caches), else the first one left.
inline int take_piece(piece_walk &w)
{
    static thread_local int walked = -1;    // the part, counted from the left
    int j = -1;
    if (walked >= 0 && walked < w.pieces) {
        const int mine = piece_part(w.dir, w.pieces, walked);
        if (!w.taken[mine].exchange(1, std::memory_order_relaxed))
            j = mine;
    }
    for (int k = 0; j < 0 && k < w.pieces; k++)
        if (!w.taken[k].exchange(1, std::memory_order_relaxed))
            j = k;
    walked = piece_part(w.dir, w.pieces, j);
    return j;
}

// A piece on a thread of the pool: the first from the line's start, the others after their
// run-in over the entries the line before left (what the run-in leaves behind it goes to
// scratch). A run-in starts from rest or from the state its piece started from on the last
// line walked the same way, whichever reached the walk's state last time: where an ink
// rests (no dot for a long way), the walk holds one of several states a run-in from rest
// would not leave, and the one it held before is the likely one again.
QF_AVX2 void run_piece(void *context, int)
{
    piece_walk &w = *static_cast<piece_walk *>(context);
    const int j = take_piece(w);
    lane_state st;
    std::memset(&st, 0, sizeof st);
    if (j > 0) {
        if (w.from_start[j])
            st = w.starts[j];
        w.walk(*w.s, st, w.run_from[j], w.run_to[j], w.line + (ptrdiff_t)w.run_from[j] * 8,
               w.run_in_scratch + (size_t)j * w.run_in_stride,
               w.codes + (size_t)j * chunk_pixels * 8, w.sums + (w.run_from[j] - w.start),
               w.noise + (size_t)(w.run_from[j] - w.start) * 8);
        w.run_in[j] = st;
    }
    walk_piece(w, j, st);
    w.last[j] = st;
}

// The walks by the number of level steps and the pair's place in its vector half (-1: none),
// drawing their noise or taking it drawn.
template <int q, bool given>
chunk_walk walk_for(int steps)
{
    static const chunk_walk walks[9] = {
        walk_chunk<0, q, given>, walk_chunk<1, q, given>, walk_chunk<2, q, given>,
        walk_chunk<3, q, given>, walk_chunk<4, q, given>, walk_chunk<5, q, given>,
        walk_chunk<6, q, given>, walk_chunk<7, q, given>, walk_chunk<8, q, given>};
    return walks[steps];
}

} // namespace

int dither_class::wide_walk_available()
{
    return qf_cpu_has_avx2() ? 1 : 0;
}

int dither_class::wide_pair_addends(const int32_t *v1, const int32_t *v2, const int32_t *w,
                                    int count, int32_t *out)
{
    if (!wide_walk_available() || count % 8)
        return 0;
    pair_addends_of(v1, v2, w, count, out);
    return 1;
}

void dither_class::pack_chunk(uint8_t *const *out, const int *bits, const int *two_bit,
                              int any_two_bit, int n, int a, int b, const uint8_t *codes)
{
    // two-bit lanes sixteen pixels at a time, one-bit lanes eight; the ends of either and
    // the other lanes a pixel at a time
    int any_one_bit = 0;
    for (int c = 0; c < n; c++)
        any_one_bit |= bits[c] == 1;
    const int lo16 = (a + 15) & ~15, hi16 = b & ~15, lo8 = (a + 7) & ~7, hi8 = b & ~7;
    const int from2 = any_two_bit && lo16 < hi16 ? lo16 : b, to2 = from2 < b ? hi16 : b;
    const int from1 = any_one_bit && lo8 < hi8 ? lo8 : b, to1 = from1 < b ? hi8 : b;
    if (from2 < to2)
        pack_two_bit(out, two_bit, n, a, from2, to2, codes);
    if (from1 < to1)
        pack_one_bit(out, bits, n, a, from1, to1, codes);
    for (int c = 0; c < n; c++) {
        const int from = two_bit[c] ? from2 : bits[c] == 1 ? from1 : b;
        const int to = two_bit[c] ? to2 : bits[c] == 1 ? to1 : b;
        if (from >= to) {
            pack_codes(out[c], codes + c, 8, a, bits[c], a, b);
            continue;
        }
        if (from > a)
            pack_codes(out[c], codes + c, 8, a, bits[c], a, from);
        if (to < b)
            pack_codes(out[c], codes + c, 8, a, bits[c], to, b);
    }
}

// The lanes' set-up of a line that the wide walk takes over span g in direction dir with
// table switch ts: the pair's first lane (-1 without one), or -2 when the walk cannot take
// the line. Reads only what the page's set-up left.
int dither_class::setup_lanes(void *setup, const uint16_t *in, span g, int dir, int ts,
                              int quarter, int *most_steps) const
{
    lane_setup &s = *static_cast<lane_setup *>(setup);
    const int n = numchannels_;
    const int end = g.start + g.count;
    if (g.count <= 0 || (size_t)end * (size_t)n >= ((size_t)1 << 30))
        return -2;
    for (int c = 0; c < n; c++) {
        const channelinfo &info = info_.channel[c];
        if (is_contone(info) || info.planes > 1 || steps_[2 * c + ts].step_count < 0)
            return -2;
    }
    // the pair (at most one, in lanes of one vector half)
    int pair = -1;
    for (int c = 0; c + 1 < n; c++)
        if (info_.channel[c].id == 5 && info_.channel[c + 1].id == 6 && method_.pair && n > 2) {
            if (pair >= 0 || (c & 3) == 3)
                return -2;
            pair = c++;
        }

    std::memset(&s, 0, sizeof s);
    s.in = in;
    s.entries = steps_[0].lane_entry;
    s.n = n;
    s.dir = dir;
    s.pair = pair;
    s.safe_end = end + 1 - (8 + n - 1) / n;
    if (pair >= 0) {
        s.pair_weight[0] = steps_[2 * pair + ts].weight;
        s.pair_weight[1] = steps_[2 * (pair + 1) + ts].weight;
    }
    int most = 0;
    for (int c = 0; c < 8; c++)
        s.half16[c] = 32768;
    for (int c = 0; c < 8; c++)
        for (int j = 0; j < max_steps; j++)
            s.at[j][c] = 1 << 28;    // never passed: sums stay within +-2^17
    for (int c = 0; c < n; c++) {
        const level_steps &t = steps_[2 * c + ts];
        if (t.base)
            return -2;
        s.valid[c] = -1;
        s.entry_at[c] = (int32_t)((reinterpret_cast<const uint8_t *>(t.lane_entry) -
                                   reinterpret_cast<const uint8_t *>(steps_[0].lane_entry)) /
                                  (ptrdiff_t)sizeof(uint32_t));
        uint32_t entry = 0;
        for (int j = 0; j < t.step_count; j++) {
            s.at[j][c] = t.step_at[j];
            s.add[j][c] = (int32_t)t.step_add[j];
            s.value[j][c] = (int32_t)((entry + t.step_add[j]) >> 8) - (int32_t)(entry >> 8);
            entry += t.step_add[j];
            if (j < 3)
                s.codes[16 * (c / 4) + 4 * (c % 4) + j + 1] = (uint8_t)entry;
        }
        if (t.step_count > most)
            most = t.step_count;
        s.a[c] = channel_drop_size(const_cast<channelinfo &>(info_.channel[c]), 1) * 32767 /
                 (quarter ? 400 : 100);
    }
    *most_steps = most;
    return pair;
}

// Each lane's generator state at the line's start (the state the channels before it leave),
// from the inked pixels of every channel; the state the whole line leaves.
uint32_t dither_class::lane_starts(const uint16_t *in, span g, int pair, uint32_t r,
                                   uint32_t *rnd, const uint16_t *span_values) const
{
    const int n = numchannels_;
    int inked[QF_MAX_INK_CHANNELS];
    count_inked_span(span_values ? span_values : in + (size_t)g.start * (size_t)n, g.count, inked);
    for (int c = 0; c < n; c++) {
        rnd[c] = r;
        if (c == pair) {
            rnd[c + 1] = r;
            r = jump_generator(r, (uint32_t)(inked[c] + inked[c + 1]));
            c++;
        } else {
            r = jump_generator(r, (uint32_t)inked[c]);
        }
    }
    return r;
}

int64_t dither_class::forecast_bytes(int count)
{
    if (count < 0)
        count = 0;
    const int64_t noise = ((int64_t)count * 8 * (int64_t)sizeof(uint16_t) + 63) & ~(int64_t)63;
    return noise + forecast_sums_bytes(count);
}

int64_t dither_class::forecast_sums_bytes(int count)
{
    return count > 0 ? ((int64_t)count * (int64_t)sizeof(int32_t) + 63) & ~(int64_t)63 : 0;
}

int dither_class::forecast_line(const uint16_t *line, int start, int count, int dir,
                                int table_switch, uint32_t r, lane_forecast *f,
                                const uint16_t *span_values) const
{
    const int n = numchannels_;
    if (!in_page_ || !wide_walk_ || !wide_walk_available() || n < 1 || n > 8 || halve_x_ ||
        halve_y_ || method_.ordered || !line || !f || (f->noise && !f->sums) || start < 0 ||
        count <= 0 || start + count > width_)
        return 0;
    const int ts = table_switch ? 1 : 0;
    const span g = {count, start};
    lane_setup s;
    int most = 0;
    const int pair = setup_lanes(&s, line, g, dir, ts, 0, &most);
    if (pair < -1)
        return 0;
    f->line = line;
    f->start = start;
    f->count = count;
    f->dir = dir;
    f->table_switch = ts;
    f->random_before = r;
    std::memset(f->rnd, 0, sizeof f->rnd);
    f->random_after = lane_starts(line, g, pair, r, f->rnd, span_values);
    // without noise to draw the pair's addends are worked out here, where the values are
    if (f->sums && !f->noise && pair >= 0) {
        const uint16_t *v = span_values ? span_values : line + (size_t)start * (size_t)n;
        for (int i = 0; i < count; i += chunk_pixels)
            pair_sums_of(s, v + (size_t)i * (size_t)n,
                         count - i < chunk_pixels ? count - i : chunk_pixels, f->sums + i);
    }
    return 1;
}

void dither_class::draw_forecast(lane_forecast *f) const
{
    if (!f->noise)
        return;
    const int start = f->start, count = f->count, dir = f->dir;
    const span g = {count, start};
    lane_setup s;
    int most = 0;
    const int pair = setup_lanes(&s, f->line, g, dir, f->table_switch, 0, &most);
    if (pair < -1)
        return;
    alignas(32) uint32_t rnd[8];
    std::memcpy(rnd, f->rnd, sizeof rnd);
    const int end = start + count;
    const int lo = start / lane_chunk, hi = (end - 1) / lane_chunk;
    for (int k = 0; k <= hi - lo; k++) {
        int a, b;
        walk_chunk_pixels(start, end, dir, lo, hi, k, &a, &b);
        if (pair >= 0) {
            pair_sums(s, a, b, f->sums + (a - start));
            draw_chunk<true>(s, rnd, a, b, f->noise + (size_t)(a - start) * 8);
        } else {
            draw_chunk<false>(s, rnd, a, b, f->noise + (size_t)(a - start) * 8);
        }
    }
}

int dither_class::diffuse_lanes(int quarter)
{
    const int n = numchannels_;
    if (!wide_walk_ || !wide_walk_available() || n < 1 || n > 8 || skip_colours_)
        return 0;
    // one span and direction for all
    span g = {0, 0};
    int dir = 0;
    for (int c = 0; c < n; c++) {
        int black = info_.channel[c].id == 4;
        span h = black ? black_ : colour_;
        int d = black ? dir_black_ : dir_colour_;
        if (h.count < 0)
            h.count = 0;
        if (!c) {
            g = h;
            dir = d;
        } else if (h.start != g.start || h.count != g.count || d != dir) {
            return 0;
        }
    }
    const int end = g.start + g.count;
    lane_setup s;
    int most = 0;
    const int pair = setup_lanes(&s, input_, g, dir, table_switch_, quarter, &most);
    if (pair < -1)
        return 0;

    // the forecast of this very line, when one was made, holds the walk's draws
    const lane_forecast *f = forecast_;
    forecast_ = nullptr;
    if (f && (f->line != input_ || f->start != g.start || f->count != g.count || f->dir != dir ||
              f->table_switch != table_switch_ || f->random_before != random_))
        f = nullptr;
    lane_state st;
    std::memset(&st, 0, sizeof st);
    uint32_t r;
    if (f) {
        std::memcpy(st.rnd, f->rnd, sizeof st.rnd);
        r = f->random_after;
    } else {
        r = lane_starts(input_, g, pair, random_, st.rnd);
    }

    uint8_t *out[8];
    int bits[8], two_bit[8], any_two_bit = 0;
    int16_t *e[8];
    for (int c = 0; c < n; c++) {
        bits[c] = code_bits(info_.channel[c]);
        two_bit[c] = bits[c] == 2;
        any_two_bit |= two_bit[c];
        out[c] = out_.channel[c].data;
        start_walk(c, g, dir, out[c], bits[c]);
        e[c] = error_[c][0] + error_line_lead;
    }
    // the noise as the forecast drew it, or drawn by the walk (a forecast of the states alone)
    const bool given = f && f->noise;
    static chunk_walk (*const walks[2][4])(int) = {
        {walk_for<-1, false>, walk_for<0, false>, walk_for<1, false>, walk_for<2, false>},
        {walk_for<-1, true>, walk_for<0, true>, walk_for<1, true>, walk_for<2, true>}};
    const chunk_walk walk = walks[given ? 1 : 0][pair >= 0 ? pair % 4 + 1 : 0](most);
    const int step = dir ? -1 : 1;
    static_assert(lane_chunk == chunk_pixels, "the walk's chunk");
    // the channels' error lines in lanes, unless they are there from the line before
    if (!lane_errors_current_) {
        gather_errors(e, n, -error_line_lead, error_entries() - error_line_lead,
                      lane_line_ - error_line_lead * 8);
        lane_errors_current_ = 1;
    }
    // the entry of the first pixel as each channel's start set it
    const int first = dir ? end - 1 : g.start;
    for (int c = 0; c < n; c++)
        lane_line_[(ptrdiff_t)first * 8 + c] = e[c][first];
    const int lo = g.start / lane_chunk, hi = (end - 1) / lane_chunk;
    // in pieces on the helpers when the forecast holds the noise and every code fills whole
    // bytes of a chunk (pieces then share no byte of a line)
    int whole_bytes = 1;
    for (int c = 0; c < n; c++)
        whole_bytes &= 8 % bits[c] == 0;
    const bool in_pieces = given && walk_pieces_ > 1 && hi > lo && whole_bytes;
    piece_walk w;
    if (in_pieces) {
        w.s = &s;
        w.walk = walk;
        w.sums = f->sums;
        w.noise = f->noise;
        w.line = lane_line_;
        w.pack = pack_chunk;
        w.out = out;
        w.bits = bits;
        w.two_bit = two_bit;
        w.any_two_bit = any_two_bit;
        w.n = n;
        w.start = g.start;
        w.end = end;
        w.dir = dir;
        w.lo = lo;
        w.hi = hi;
    }
    // the pixel the walk ends on
    const int last = dir ? g.start : end - 1;
    if (in_pieces && diffuse_pieces(&w)) {
        st = w.last[w.pieces - 1];
        // The pieces wrote the entries of pixels start - 1 .. end, but for those of the last
        // pixel and the one after it, which are set below in the channels' lanes. Every other
        // entry stays as it was; the line written then takes the place of the one read.
        const int16_t *from = lane_line_;
        int16_t *to = lane_line_next_;
        for (const int x : {last, last + step})
            std::memcpy(to + (ptrdiff_t)x * 8, from + (ptrdiff_t)x * 8, sizeof(int16_t) * 8);
        const int first_entry = -error_line_lead, past_entries = error_entries() - error_line_lead;
        const auto keep_entries = [from, to](int a, int b) {
            if (a < b)
                std::memcpy(to + (ptrdiff_t)a * 8, from + (ptrdiff_t)a * 8,
                            sizeof(int16_t) * 8 * (size_t)(b - a));
        };
        keep_entries(first_entry, g.start - 1);
        keep_entries(end + 1, past_entries);
        lane_line_next_ = lane_line_;
        lane_line_ = to;
    } else {
        for (int k = 0; k <= hi - lo; k++) {
            int a, b;
            walk_chunk_pixels(g.start, end, dir, lo, hi, k, &a, &b);
            const int32_t *sums = lane_pair_;
            const uint16_t *noise = nullptr;
            if (given) {
                sums = f->sums + (a - g.start);
                noise = f->noise + (size_t)(a - g.start) * 8;
            } else if (f && f->sums) {
                sums = f->sums + (a - g.start);
            } else if (pair >= 0) {
                pair_sums(s, a, b, lane_pair_);
            }
            // the entries left behind each pixel go one pixel back, over the one read before
            walk(s, st, a, b, lane_line_ + (ptrdiff_t)a * 8,
                 lane_line_ + (ptrdiff_t)(a - step) * 8, lane_codes_, sums, noise);
            pack_chunk(out, bits, two_bit, any_two_bit, n, a, b, lane_codes_);
        }
    }
    for (int c = 0; c < n; c++) {
        lane_line_[(ptrdiff_t)last * 8 + c] = sat16(st.behind[c]);
        lane_line_[(ptrdiff_t)(last + step) * 8 + c] = sat16(st.here[c]);
        finish_channel(c, g, out[c], bits[c]);
    }
    channels_stale_ = 1;
    random_ = r;
    return 1;
}

int dither_class::diffuse_pieces(void *walk)
{
    piece_walk &w = *static_cast<piece_walk *>(walk);
    const int chunks = w.hi - w.lo + 1;
    const int pieces = walk_pieces_ < chunks ? walk_pieces_ : chunks;
    if (pieces < 2 || !walk_pool_ || !lane_line_next_)
        return 0;
    w.pieces = pieces;
    w.next = lane_line_next_;
    w.codes = piece_codes_;
    w.run_in_scratch = run_in_scratch_;
    w.run_in_stride = run_in_bytes / sizeof(int16_t);
    static_assert(sizeof(lane_state) == lane_state_bytes, "the walk's state");
    w.marks = reinterpret_cast<lane_state *>(piece_marks_);
    w.mark_count = piece_mark_count_;
    lane_state *starts = reinterpret_cast<lane_state *>(piece_starts_) + (w.dir ? walk_pieces_ : 0);
    uint8_t *from_start = piece_from_start_ + (w.dir ? walk_pieces_ : 0);
    w.starts = starts;
    w.from_start = from_start;
    if (!lay_out_pieces(w.start, w.end, w.dir, pieces, run_in_, w.cut, w.run_from, w.run_to))
        return 0;
    for (int j = 0; j < pieces; j++)
        w.taken[j].store(0, std::memory_order_relaxed);
    walk_pool_->run(pieces, run_piece, &w);
    // each piece against the true state it starts from: when the run-in did not reach it,
    // the piece again from there (the entries it read are still those of the line before),
    // as far as it takes to meet the first walk; a run-in that missed starts from the other
    // place on the next such line
    for (int j = 1; j < pieces; j++) {
        if (same_state(w.last[j - 1], w.run_in[j]))
            continue;
        lane_state st = w.last[j - 1];
        walk_piece(w, j, st, true);
        w.last[j] = st;
        walks_repeated_++;
        from_start[j] = !from_start[j];
    }
    for (int j = 1; j < pieces; j++)
        starts[j] = w.last[j - 1];
    return 1;
}

void dither_class::errors_to_channels()
{
    if (!channels_stale_)
        return;
    channels_stale_ = 0;
    int16_t *e[8];
    for (int c = 0; c < numchannels_; c++)
        e[c] = error_[c][0] + error_line_lead;
    scatter_errors(e, numchannels_, 0, -error_line_lead, error_entries() - error_line_lead,
                   lane_line_ - error_line_lead * 8);
}

#else

void dither_class::errors_to_channels()
{
}

int dither_class::wide_walk_available()
{
    return 0;
}

int dither_class::wide_pair_addends(const int32_t *, const int32_t *, const int32_t *, int,
                                    int32_t *)
{
    return 0;
}

int dither_class::diffuse_lanes(int)
{
    return 0;
}

int64_t dither_class::forecast_bytes(int count)
{
    return count > 0 ? (int64_t)count * 20 : 0;
}

int64_t dither_class::forecast_sums_bytes(int count)
{
    return count > 0 ? (int64_t)count * 4 : 0;
}

int dither_class::forecast_line(const uint16_t *, int, int, int, int, uint32_t,
                                lane_forecast *, const uint16_t *) const
{
    return 0;
}

void dither_class::draw_forecast(lane_forecast *) const
{
}

#endif
