// Bit-level layout services of the support object: chunky to planar splitting and back, bit
// runs, 1-bit line stretching, 4-byte pixel fills and dot balancing between two planes.
#include "support/support.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "support/cpu_vector.h"
#if defined(QF_X86_VECTORS)
#define QF_BALANCE_AVX2 1
#endif

#include "system/os_class.h"

// Bit-order tables, one per chunky layout that is split by look-up.
enum {
    order_two_1bit = 0,  // 4 pixels of 2 bits -> high bits | low bits
    order_two_2bit = 1,  // 2 pixels of 4 bits -> bits 3-2 | bits 1-0
    order_identity = 2,  // 1 pixel of 8 bits -> unchanged
    order_four_1bit = 3  // 2 pixels of 4 bits -> bit 3, bit 2, bit 1, bit 0 of both
};

static void layout_error(const char *format, int value)
{
    if (g_os)
        g_os->printerror(format, value);
}

static unsigned char order_entry(int kind, unsigned x)
{
    unsigned out = 0;
    switch (kind) {
    case order_two_1bit:
        for (int p = 0; p < 4; p++) {
            out |= ((x >> (7 - 2 * p)) & 1u) << (7 - p);
            out |= ((x >> (6 - 2 * p)) & 1u) << (3 - p);
        }
        break;
    case order_two_2bit: {
        unsigned p0 = x >> 4, p1 = x & 15u;
        out = ((p0 >> 2) << 6) | ((p1 >> 2) << 4) | ((p0 & 3u) << 2) | (p1 & 3u);
        break;
    }
    case order_four_1bit: {
        unsigned p0 = x >> 4, p1 = x & 15u;
        for (int b = 0; b < 4; b++)
            out |= (((p0 >> b) & 1u) << (2 * b + 1)) | (((p1 >> b) & 1u) << (2 * b));
        break;
    }
    default:
        out = x;
        break;
    }
    return (unsigned char)out;
}

// Fills a table of 256 entries (entry(x) for each x) the first time it is asked for, under
// the block lock; its flag is set last, so a reader that sees it set sees the whole table.
template <typename table_t, typename entry_fn>
static void fill_once(table_t &t, std::mutex &lock, entry_fn entry)
{
    if (t.built.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(lock);
    if (t.built.load(std::memory_order_relaxed))
        return;
    for (unsigned x = 0; x < 256; x++)
        t.map[x] = entry(x);
    t.built.store(1, std::memory_order_release);
}

const unsigned char *support::order_table(int kind)
{
    layout_table8 &t = order_tables_[kind];
    fill_once(t, block_lock_, [kind](unsigned x) { return order_entry(kind, x); });
    return t.map;
}

const uint16_t *support::expand16_table()
{
    fill_once(expand16_, block_lock_, [](unsigned x) {
        unsigned v = 0;
        for (int b = 0; b < 8; b++)
            v |= ((x >> b) & 1u) << (2 * b);
        return (uint16_t)v;
    });
    return expand16_.map;
}

const uint32_t *support::expand32_table()
{
    fill_once(expand32_, block_lock_, [](unsigned x) {
        uint32_t v = 0;
        for (int b = 0; b < 8; b++)
            v |= (uint32_t)((x >> b) & 1u) << (4 * b);
        return v;
    });
    return expand32_.map;
}

// ---- chunky to planar ----

// Two planes: the first byte of a pair fills the high nibble of each plane byte.
static void split_two(const unsigned char *t, int n, const unsigned char *in,
                      unsigned char *p0, unsigned char *p1)
{
    int full = n / 2;
    for (int q = 0; q < full; q++) {
        unsigned a = t[in[2 * q]], b = t[in[2 * q + 1]];
        p1[q] = (unsigned char)((a & 0xF0u) | (b >> 4));
        p0[q] = (unsigned char)((a << 4) | (b & 0x0Fu));
    }
    if (n & 1) {
        unsigned a = t[in[n - 1]];
        p1[full] = (unsigned char)(a & 0xF0u);
        p0[full] = (unsigned char)(a << 4);
    }
}

// Two planes of 2-bit pixels, eight input bytes a word: in every byte pixels 1 and 2 trade
// places (the order_two_2bit table), then the high nibbles of each byte pair make a byte of
// the second plane and the low nibbles one of the first; the rest as split_two does it.
static void split_two_2bit(const unsigned char *t, int n, const unsigned char *in,
                           unsigned char *p0, unsigned char *p1)
{
    int q = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    auto even_bytes = [](uint64_t y) {
        y &= 0x00FF00FF00FF00FFull;
        y = (y | (y >> 8)) & 0x0000FFFF0000FFFFull;
        return (uint32_t)(y | (y >> 16));
    };
    for (; 2 * q + 8 <= n; q += 4) {
        uint64_t w;
        std::memcpy(&w, in + 2 * q, sizeof(w));
        const uint64_t d = ((w >> 2) ^ w) & 0x0C0C0C0C0C0C0C0Cull;
        w ^= d ^ (d << 2);
        const uint64_t hi = w & 0xF0F0F0F0F0F0F0F0ull, lo = w & 0x0F0F0F0F0F0F0F0Full;
        const uint32_t b1 = even_bytes(hi | (hi >> 12)), b0 = even_bytes((lo << 4) | (lo >> 8));
        std::memcpy(p1 + q, &b1, sizeof(b1));
        std::memcpy(p0 + q, &b0, sizeof(b0));
    }
#endif
    split_two(t, n - 2 * q, in + 2 * q, p0 + q, p1 + q);
}

// Gathers bits 1-0 of the four bytes of w into one byte, the top byte into bits 7-6.
static inline unsigned char pack_pairs(uint32_t w)
{
    w &= 0x03030303u;
    w = (w | (w >> 6)) & 0x000F000Fu;
    return (unsigned char)(w | (w >> 12));
}

static inline uint32_t word4(const unsigned char *t, const unsigned char *g)
{
    if (t)
        return (uint32_t)t[g[0]] << 24 | (uint32_t)t[g[1]] << 16 | (uint32_t)t[g[2]] << 8 |
               t[g[3]];
    return (uint32_t)g[0] << 24 | (uint32_t)g[1] << 16 | (uint32_t)g[2] << 8 | g[3];
}

// Four planes from four input bytes: 1 bit through the four-plane table (t), 2 bits directly.
static inline void group_four(const unsigned char *t, const unsigned char *g,
                              unsigned char *const *out, int q)
{
    uint32_t w = word4(t, g);
    out[0][q] = pack_pairs(w);
    out[1][q] = pack_pairs(w >> 2);
    out[2][q] = pack_pairs(w >> 4);
    out[3][q] = pack_pairs(w >> 6);
}

// Eight planes of 2 bits: pixels are 16-bit big-endian, the first byte holding planes 4-7.
static inline void group_eight_2bit(const unsigned char *g, unsigned char *const *out, int q)
{
    uint32_t hi = (uint32_t)g[0] << 24 | (uint32_t)g[2] << 16 | (uint32_t)g[4] << 8 | g[6];
    uint32_t lo = (uint32_t)g[1] << 24 | (uint32_t)g[3] << 16 | (uint32_t)g[5] << 8 | g[7];
    for (int j = 0; j < 4; j++) {
        out[j][q] = pack_pairs(lo >> (2 * j));
        out[4 + j][q] = pack_pairs(hi >> (2 * j));
    }
}

// Eight planes of 1 bit: every byte is one pixel and plane j takes its bit j, so the eight
// bytes form an 8 x 8 bit matrix that is transposed in one 64-bit word.
static inline void group_eight_1bit(const unsigned char *g, unsigned char *const *out, int q)
{
    uint64_t x = 0;
    for (int i = 0; i < 8; i++)
        x = (x << 8) | g[i];
    uint64_t t;
    t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    for (int j = 0; j < 8; j++)
        out[j][q] = (unsigned char)(x >> (8 * j));
}

// Runs one group function over n bytes in groups of size bytes; a short last group is
// padded with 0 bytes.
template <int size, typename group_fn>
static void split_groups(int n, const unsigned char *in, group_fn group)
{
    int full = n / size;
    for (int q = 0; q < full; q++)
        group(in + size * q, q);
    int rest = n - full * size;
    if (rest > 0) {
        unsigned char pad[size] = {0};
        std::memcpy(pad, in + size * full, (size_t)rest);
        group(pad, full);
    }
}

void support::chunky2planar(int planes, int bits, int n, const unsigned char *in,
                            unsigned char *const *out)
{
    if (planes == 2) {
        int kind = order_identity;
        if (bits == 1)
            kind = order_two_1bit;
        else if (bits == 2)
            kind = order_two_2bit;
        else if (bits != 4)
            layout_error("support::chunky2planar: %d bits not supported", bits);
        if (n > 0 && kind == order_two_2bit)
            split_two_2bit(order_table(kind), n, in, out[0], out[1]);
        else if (n > 0)
            split_two(order_table(kind), n, in, out[0], out[1]);
    } else if (planes == 4) {
        if (bits != 1 && bits != 2) {
            layout_error("support::chunky2planar: %d bits not supported", bits);
            return;
        }
        if (n <= 0)
            return;
        const unsigned char *t = bits == 1 ? order_table(order_four_1bit) : nullptr;
        split_groups<4>(n, in, [t, out](const unsigned char *g, int q) {
            group_four(t, g, out, q);
        });
    } else if (planes == 8) {
        if (bits == 1)
            split_groups<8>(n, in, [out](const unsigned char *g, int q) {
                group_eight_1bit(g, out, q);
            });
        else if (bits == 2)
            split_groups<8>(n, in, [out](const unsigned char *g, int q) {
                group_eight_2bit(g, out, q);
            });
        else
            layout_error("support::chunky2planar: %d bits not supported", bits);
    } else {
        layout_error("support::chunky2planar: %d planes not supported", planes);
    }
}

void support::chunky2planar_1bit(int planes, int n, const unsigned char *in,
                                 unsigned char *const *out)
{
    chunky2planar(planes, 1, n, in, out);
}

void support::planar2chunky(int depth, int count, const unsigned char *const *planes,
                            unsigned char *dst)
{
    if (depth == 2) {
        const uint16_t *e = expand16_table();
        for (int i = 0; i < count; i++) {
            unsigned v = (unsigned)e[planes[1][i]] << 1 | e[planes[0][i]];
            dst[2 * i] = (unsigned char)(v >> 8);
            dst[2 * i + 1] = (unsigned char)v;
        }
    } else if (depth == 4) {
        const uint32_t *e = expand32_table();
        for (int i = 0; i < count; i++) {
            uint32_t v = e[planes[3][i]] << 3 | e[planes[2][i]] << 2 | e[planes[1][i]] << 1 |
                         e[planes[0][i]];
            dst[4 * i] = (unsigned char)(v >> 24);
            dst[4 * i + 1] = (unsigned char)(v >> 16);
            dst[4 * i + 2] = (unsigned char)(v >> 8);
            dst[4 * i + 3] = (unsigned char)v;
        }
    } else {
        layout_error("support::planar2chunky: bitdepth %d not supported", depth);
    }
}

// ---- horizontal stretching of 1-bit lines ----

int16_t *support::build_scale_array(int n, int m)
{
    if (n <= 0 || m < 0)
        return nullptr;
    int16_t *table = (int16_t *)memalloc((uint32_t)n * sizeof(int16_t),
                                         "support_class::build_scale_array: array");
    if (!table) {
        layout_error("support_class::build_scale_array: no memory for array", 0);
        return nullptr;
    }
    int64_t sum = 0;
    for (int i = 0; i < n; i++) {
        sum += m;
        int64_t copies = sum / n;
        sum -= copies * n;
        table[i] = (int16_t)(copies - 1);
    }
    return table;
}

void support::free_scale_array(int16_t *table)
{
    memfree(table);
}

void support::scale_bitmap(const unsigned char *in, int n, unsigned char *out, int expected,
                           const int16_t *table)
{
    // Output bytes the caller's line holds for the expected bit count.
    int64_t room = expected > 0 ? ((int64_t)expected + 7) / 8 : 0;
    int64_t produced = 0, written = 0;
    uint64_t acc = 0;
    int acc_bits = 0;
    for (int i = 0; i < n; i++) {
        int reps = table[i] + 1;
        if (reps <= 0)
            continue;
        produced += reps;
        int bit = (in[i >> 3] >> (7 - (i & 7))) & 1;
        while (reps > 0) {
            int take = reps < 56 - acc_bits ? reps : 56 - acc_bits;
            acc = (acc << take) | (bit ? ((1ull << take) - 1) : 0);
            acc_bits += take;
            reps -= take;
            while (acc_bits >= 8) {
                acc_bits -= 8;
                if (written < room)
                    out[written++] = (unsigned char)(acc >> acc_bits);
            }
            acc &= (1ull << acc_bits) - 1;
        }
    }
    if (acc_bits > 0 && written < room)
        out[written++] = (unsigned char)(acc << (8 - acc_bits));
    if (produced != expected && g_os)
        g_os->printfatal("pdriver_class::scale_bitmap: wrong length should be %d was %d",
                         expected, (int)produced);
}

// ---- bit runs and pixel fills ----

// nbits (1..8) bits from bit position pos of src, left-aligned in a byte; reads only the
// bytes that hold those bits.
static inline unsigned fetch_bits(const unsigned char *src, int64_t pos, int nbits)
{
    const unsigned char *p = src + (pos >> 3);
    int sh = (int)(pos & 7);
    unsigned v = (unsigned)p[0] << 8;
    if (sh + nbits > 8)
        v |= p[1];
    return ((v << sh) >> 8) & 0xFFu;
}

void support::copy_bits(const unsigned char *src, int src_bit, unsigned char *dst, int dst_bit,
                        int count)
{
    if (count <= 0)
        return;
    src += src_bit >> 3;
    dst += dst_bit >> 3;
    int64_t pos = src_bit & 7;
    int lead = dst_bit & 7;
    if (lead) {
        int n1 = 8 - lead < count ? 8 - lead : count;
        unsigned m = (0xFFu >> lead) & ~(0xFFu >> (lead + n1));
        unsigned bits = fetch_bits(src, pos, n1) >> lead;
        *dst = (unsigned char)((*dst & ~m) | (bits & m));
        dst++;
        pos += n1;
        count -= n1;
    }
    int whole = count >> 3;
    if ((pos & 7) == 0) {
        std::memcpy(dst, src + (pos >> 3), (size_t)whole);
        pos += 8 * (int64_t)whole;
        dst += whole;
    } else {
        for (int i = 0; i < whole; i++, pos += 8)
            *dst++ = (unsigned char)fetch_bits(src, pos, 8);
    }
    int tail = count & 7;
    if (tail) {
        unsigned m = ~(0xFFu >> tail) & 0xFFu;
        *dst = (unsigned char)((*dst & ~m) | (fetch_bits(src, pos, tail) & m));
    }
}

void support::fill_pixels(unsigned char *dst, unsigned char v0, unsigned char v1,
                          unsigned char v2, unsigned char v3, int count)
{
    for (int i = 0; i < count; i++, dst += 4) {
        dst[0] = v0;
        dst[1] = v1;
        dst[2] = v2;
        dst[3] = v3;
    }
}

// ---- dot balancing between two planes ----

// One pixel of the walk: va and vb are the pixel values of the two planes (bits wide,
// already shifted down); returns 1 (A to B), -1 (B to A) or 0.
static inline int balance_pixel(unsigned va, unsigned vb, int share, int &error)
{
    if (va && vb) {
        error = 0;
    } else if (va) {
        error += 100 - share;
        if (error > 100) {
            error -= 100;
            return 1;
        }
    } else if (vb) {
        error -= share;
        if (error < -100) {
            error += 100;
            return -1;
        }
    }
    return 0;
}

// Per byte value, for pixels of `bits` bits (8 / bits to a byte): the mask of its pixels that
// are not 0 (bit per - 1 - p for pixel p, pixel 0 in the highest bits) and their count; per
// such mask the byte mask of those pixels' bits; and, for up to four pixels a byte, per mask
// and set of ordinals (bit r - 1 for the r-th pixel of the mask from pixel 0 on) those pixels.
template <int bits>
struct pixel_masks {
    unsigned char nonzero[256];
    unsigned char count[256];
    unsigned char field[256];
    unsigned char spread[16][16];
    constexpr pixel_masks() : nonzero(), count(), field(), spread()
    {
        const int per = 8 / bits;
        const unsigned m = (1u << bits) - 1;
        for (unsigned v = 0; v < 256; v++) {
            unsigned nz = 0, f = 0, n = 0;
            for (int p = 0; p < per; p++) {
                const int sh = 8 - bits * (p + 1);
                if ((v >> sh) & m) {
                    nz |= 1u << (per - 1 - p);
                    n++;
                }
                if ((v >> (per - 1 - p)) & 1u)
                    f |= m << sh;
            }
            nonzero[v] = (unsigned char)nz;
            count[v] = (unsigned char)n;
            field[v] = (unsigned char)(v < (1u << per) ? f : 0);
        }
        for (unsigned mask = 0; per <= 4 && mask < (1u << per); mask++)
            for (unsigned ord = 0; ord < (1u << per); ord++) {
                unsigned out = 0;
                int r = 0;
                for (int bit = per - 1; bit >= 0; bit--)
                    if ((mask >> bit) & 1u) {
                        if ((ord >> r) & 1u)
                            out |= 1u << bit;
                        r++;
                    }
                spread[mask][ord] = (unsigned char)out;
            }
    }
};

template <int bits>
constexpr pixel_masks<bits> pixel_mask_table{};

#if defined(__SSE2__)
// Eight bytes of 2-bit pixels with dots in A only (B empty), while the share lies in 0..100:
// the walk in closed form. The error starts at most 100 and each dot adds gain (0..100), so the
// r-th dot from here brings the running sum to e + r x gain and moves when the sum passes one
// more hundred than the dots before had (floor((sum - 1) / 100) rises, counted from 1 at 101).
// So each pixel is worked out on its own, 32 side by side, none waiting for the one before.
// Returns the bits of the pixels that move to B and leaves the error after the bytes in e.
static inline uint64_t a_only_moves(uint64_t wa, int &e, int gain)
{
    const __m128i zero = _mm_setzero_si128();
    // each byte spread over four 16-bit lanes, pixel 0 of byte 0 in lane 0
    const __m128i w = _mm_cvtsi64_si128((long long)wa);
    const __m128i b8 = _mm_unpacklo_epi8(w, w);
    const __m128i lo = _mm_unpacklo_epi16(b8, b8), hi = _mm_unpackhi_epi16(b8, b8);
    const __m128i pixel[4] = {_mm_unpacklo_epi32(lo, lo), _mm_unpackhi_epi32(lo, lo),
                              _mm_unpacklo_epi32(hi, hi), _mm_unpackhi_epi32(hi, hi)};
    const __m128i field = _mm_setr_epi16(0xC0, 0x30, 0x0C, 0x03, 0xC0, 0x30, 0x0C, 0x03);
    const __m128i one = _mm_set1_epi16(1), g = _mm_set1_epi16((short)gain);
    // sum + 199 keeps the quotient's argument positive (the error is at least -100); its
    // quotient by 100 is 2 up to a sum of 100, and a move is a rise above max(that, 2)
    const __m128i base = _mm_set1_epi16((short)(e + 199));
    // x / 100 is x * 5243 >> 19 for x below 13300 (here at most 3499)
    const __m128i two = _mm_set1_epi16(2), by100 = _mm_set1_epi16(5243);
    __m128i before = zero, moves[4];
    for (int c = 0; c < 4; c++) {
        const __m128i empty = _mm_cmpeq_epi16(_mm_and_si128(pixel[c], field), zero);
        __m128i r = _mm_add_epi16(empty, one);   // ordinal of each dotted pixel in the block
        r = _mm_add_epi16(r, _mm_slli_si128(r, 2));
        r = _mm_add_epi16(r, _mm_slli_si128(r, 4));
        r = _mm_add_epi16(r, _mm_slli_si128(r, 8));
        r = _mm_add_epi16(r, before);
        before = _mm_shufflehi_epi16(r, 0xFF);
        before = _mm_unpackhi_epi64(before, before);
        const __m128i after = _mm_add_epi16(_mm_mullo_epi16(r, g), base);
        const __m128i q1 = _mm_srli_epi16(_mm_mulhi_epu16(after, by100), 3);
        const __m128i q0 = _mm_srli_epi16(_mm_mulhi_epu16(_mm_sub_epi16(after, g), by100), 3);
        moves[c] = _mm_andnot_si128(empty, _mm_cmpgt_epi16(q1, _mm_max_epi16(q0, two)));
    }
    const uint32_t moved =
        (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(moves[0], moves[1])) |
        (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(moves[2], moves[3])) << 16;
    const int sum = e + _mm_extract_epi16(before, 0) * gain;
    e = sum > 100 ? sum - 100 * ((sum - 1) / 100) : sum;
    // bit p of a byte's four (pixel p) -> that pixel's two bits
    static const unsigned char fields[16] = {0x00, 0xC0, 0x30, 0xF0, 0x0C, 0xCC, 0x3C, 0xFC,
                                             0x03, 0xC3, 0x33, 0xF3, 0x0F, 0xCF, 0x3F, 0xFF};
    uint64_t f = 0;
    for (int i = 0; i < 8; i++)
        f |= (uint64_t)fields[(moved >> (4 * i)) & 15] << (8 * i);
    return f;
}

// One byte of a_only_moves, k dotted pixels of at most per: which of them move (bit r for the
// (r + 1)-th).
template <int per> static inline unsigned a_only_byte(int k, int &e, int gain)
{
    const unsigned base = (unsigned)(e + 199);
    unsigned q = base / 100, moved = 0;
    for (int r = 0; r < per; r++) {
        const unsigned next = (base + (unsigned)((r + 1) * gain)) / 100;
        moved |= (unsigned)(r < k && next > (q > 2 ? q : 2)) << r;
        q = next;
    }
    const int sum = e + k * gain;
    e = sum > 100 ? sum - 100 * ((sum - 1) / 100) : sum;
    return moved;
}
static const bool closed_form = true;
#else
static const bool closed_form = false;
static inline uint64_t a_only_moves(uint64_t, int &, int) { return 0; }
template <int per> static inline unsigned a_only_byte(int, int &, int) { return 0; }
#endif

#if defined(QF_BALANCE_AVX2) && defined(__SSE2__)
// Sixteen bytes of a_only_moves at a time (64 pixels of 2 bits, 128 of 1 bit), a 16-bit lane
// a byte: pixel c of every byte in its own vector, the byte's count of dots summed over the
// lanes before it, so the ordinal of each dotted pixel comes from one prefix sum. Returns the
// bits of the pixels that move to B and leaves the error after the bytes in e.
template <int bits>
QF_AVX2 __attribute__((always_inline)) static inline __m128i a_only_moves16(__m128i wa, int &e,
                                                                            int gain)
{
    constexpr int per = 8 / bits;
    const __m256i v = _mm256_cvtepu8_epi16(wa);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    const __m256i g = _mm256_set1_epi16((short)gain);
    __m256i field[per], empty[per], count = zero;
    for (int c = 0; c < per; c++) {
        field[c] = _mm256_set1_epi16((short)((0xFF00 >> bits & 0xFF) >> bits * c));
        empty[c] = _mm256_cmpeq_epi16(_mm256_and_si256(v, field[c]), zero);
        count = _mm256_add_epi16(count, _mm256_add_epi16(empty[c], one));
    }
    // dots up to and with each byte: within each half, then the low half's sum to the high
    __m256i upto = _mm256_add_epi16(count, _mm256_slli_si256(count, 2));
    upto = _mm256_add_epi16(upto, _mm256_slli_si256(upto, 4));
    upto = _mm256_add_epi16(upto, _mm256_slli_si256(upto, 8));
    __m256i low = _mm256_permute2x128_si256(upto, upto, 0x08);
    low = _mm256_shufflehi_epi16(low, 0xFF);
    upto = _mm256_add_epi16(upto, _mm256_unpackhi_epi64(low, low));
    // as a_only_moves: a move is a rise of (sum + 199) / 100 above max(the one before, 2),
    // the sum (+ 199) growing by gain at each dotted pixel of the byte (at most 128 dots: the
    // quotient's argument stays below 13300)
    const __m256i two = _mm256_set1_epi16(2), by100 = _mm256_set1_epi16(5243);
    __m256i after = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(upto, count), g),
                                     _mm256_set1_epi16((short)(e + 199)));
    __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(after, by100), 3), to_b = zero;
    for (int c = 0; c < per; c++) {
        after = _mm256_add_epi16(after, _mm256_andnot_si256(empty[c], g));
        const __m256i before = _mm256_max_epi16(q, two);
        q = _mm256_srli_epi16(_mm256_mulhi_epu16(after, by100), 3);
        const __m256i moves = _mm256_andnot_si256(empty[c], _mm256_cmpgt_epi16(q, before));
        to_b = _mm256_or_si256(to_b, _mm256_and_si256(moves, field[c]));
    }
    const int sum = e + _mm256_extract_epi16(upto, 15) * gain;
    e = sum > 100 ? sum - 100 * ((sum - 1) / 100) : sum;
    const __m256i bytes = _mm256_packus_epi16(to_b, to_b);   // each half's eight bytes twice
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
}

// a_only_moves16 over the 16-byte blocks from i on while B is empty in them (blocks empty in
// A as well are passed over); returns where it stopped: a block with dots in B, or fewer
// than 16 bytes before count.
template <int bits>
QF_AVX2 static int a_only_blocks(unsigned char *a, unsigned char *b, int i, int count, int &error,
                                 int gain)
{
    int e = error;   // in a register: the stores to the planes could reach a referenced int
    for (; i + 16 <= count; i += 16) {
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        if (!_mm_testz_si128(wb, wb))
            break;
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        if (_mm_testz_si128(wa, wa))
            continue;
        const __m128i to_b = a_only_moves16<bits>(wa, e, gain);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(a + i), _mm_andnot_si128(to_b, wa));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + i), _mm_and_si128(to_b, wa));
    }
    error = e;
    return i;
}

static int widest_balance_path()
{
    return qf_cpu_has_avx2() ? support::balance_avx2 : support::balance_sse2;
}
#else
template <int bits>
static int a_only_blocks(unsigned char *, unsigned char *, int i, int, int &, int)
{
    return i;
}

static int widest_balance_path()
{
    return closed_form ? support::balance_sse2 : support::balance_walk;
}
#endif

// The walk of balance_pixel over whole bytes, eight empty bytes skipped at a time and the
// moves of a byte applied at once.
//
// While the share lies in 0..100 the error never leaves -100..100 (a pixel in A adds at most
// 100 and takes 100 off past 100; one in B the other way round). So for bytes with dots in A
// only (the partner line of an overlap is still empty) the walk is looked up: per error and
// count of such pixels, the error after them and which of them move, made once for a long
// line; a short line walks them. For 1-bit and 2-bit pixels no table is made: each byte is
// worked out in closed form (a_only_byte), sixteen in a row at once on the AVX2 path
// (a_only_blocks), and eight 2-bit ones on the SSE2 path (a_only_moves). path is one of
// support's balance paths.
template <int bits>
static void balance_bytes(int share, int count, unsigned char *a, unsigned char *b, int error,
                          int path)
{
    constexpr int per = 8 / bits;
    const pixel_masks<bits> &t = pixel_mask_table<bits>;
    // a byte of eight 1-bit pixels spreads its moves a nibble at a time (four pixels)
    const pixel_masks<2> &nibbles = pixel_mask_table<2>;
    const int gain = 100 - share;
    const bool runs = share >= 0 && share <= 100;
    // a_only_moves / a_only_byte, and a_only_blocks on the AVX2 path
    const bool closed = closed_form && bits <= 2 && runs && path >= support::balance_sse2;
    const bool wide = closed && path >= support::balance_avx2;
    const bool looked_up = runs && count >= 256 && !closed;
    signed char error_after[per][201];
    unsigned char moved_after[per][201];   // bit r: the (r + 1)-th pixel moves
    if (looked_up) {
        short walked[201];
        unsigned char moved[201];
        for (int j = 0; j < 201; j++) {
            walked[j] = (short)(j - 100);
            moved[j] = 0;
        }
        for (int r = 0; r < per; r++)
            for (int j = 0; j < 201; j++) {
                short v = (short)(walked[j] + gain);
                const short over = v > 100;
                v = (short)(v - 100 * over);
                walked[j] = v;
                moved[j] = (unsigned char)(moved[j] | over << r);
                error_after[r][j] = (signed char)v;
                moved_after[r][j] = moved[j];
            }
    }
    int e = error;
    auto step = [&](int i) {
        const unsigned va = a[i], vb = b[i];
        const unsigned ma = t.nonzero[va], mb = t.nonzero[vb];
        if (!(ma | mb))
            return;
        if (runs && !mb) {
            const int k = t.count[va];
            unsigned moved = 0;
            if (closed) {
                moved = a_only_byte<per>(k, e, gain);
            } else if (looked_up && (unsigned)(e + 100) <= 200u) {
                moved = moved_after[k - 1][e + 100];
                e = error_after[k - 1][e + 100];
            } else {
                for (int r = 0; r < k; r++) {
                    e += gain;
                    if (e > 100) {
                        e -= 100;
                        moved |= 1u << r;
                    }
                }
            }
            if (moved) {
                unsigned spread;
                if (per == 8) {
                    // the first pixels that move lie in the high nibble
                    const unsigned high = ma >> 4, in_high = t.count[high];
                    spread = (unsigned)nibbles.spread[high][moved & ((1u << in_high) - 1)] << 4 |
                             nibbles.spread[ma & 15][moved >> in_high];
                } else {
                    spread = t.spread[ma][moved];
                }
                const unsigned fb = t.field[spread];
                a[i] = (unsigned char)(va & ~fb);
                b[i] = (unsigned char)(va & fb);
            }
            return;
        }
        if (!(ma ^ mb)) {
            e = 0;
            return;
        }
        unsigned to_b = 0, to_a = 0;
        for (unsigned m = ma | mb; m;) {
            const unsigned bit = 0x80000000u >> __builtin_clz(m);
            m ^= bit;
            if (ma & mb & bit) {
                e = 0;
            } else if (ma & bit) {
                e += gain;
                if (e > 100) {
                    e -= 100;
                    to_b |= bit;
                }
            } else {
                e -= share;
                if (e < -100) {
                    e += 100;
                    to_a |= bit;
                }
            }
        }
        if (to_b | to_a) {
            const unsigned fb = t.field[to_b], fa = t.field[to_a];
            a[i] = (unsigned char)((va & ~fb) | (vb & fa));
            b[i] = (unsigned char)((vb & ~fa) | (va & fb));
        }
    };
    int i = 0;
    while (i + 8 <= count) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + i, sizeof(wa));
        std::memcpy(&wb, b + i, sizeof(wb));
        if (closed && !wb) {
            // a run of such blocks sixteen bytes at a time where the processor can
            const int to = wide && wa ? a_only_blocks<bits>(a, b, i, count, e, gain) : i;
            if (to > i) {
                i = to;
                continue;
            }
            if (wa && bits == 1) {
                for (int k = 0; k < 8; k++)
                    step(i + k);
            } else if (wa) {
                const uint64_t to_b = a_only_moves(wa, e, gain);
                wb = wa & to_b;
                wa &= ~to_b;
                std::memcpy(a + i, &wa, sizeof(wa));
                std::memcpy(b + i, &wb, sizeof(wb));
            }
        } else if (wa | wb) {
            for (int k = 0; k < 8; k++)
                step(i + k);
        }
        i += 8;
    }
    for (; i < count; i++)
        step(i);
}

int support::exchange_error()
{
    uint32_t state = exchange_state_.load(std::memory_order_relaxed), next;
    do {
        next = state * 214013u + 2531011u;
    } while (!exchange_state_.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return (int)((next >> 16) & 0x7FFFu) % 100 - 50;
}

void support::exchange_bits(int bits, int share, int count, unsigned char *a, unsigned char *b)
{
    exchange_bits_from(bits, share, count, a, b, exchange_error());
}

void support::exchange_bits_from(int bits, int share, int count, unsigned char *a,
                                 unsigned char *b, int error)
{
    if (bits < 1 || bits > 8 || count <= 0)
        return;
    unsigned mask = (1u << bits) - 1;

    // whole pixels to a byte: one walker per pixel size
    typedef void (*byte_walker)(int, int, unsigned char *, unsigned char *, int, int);
    static const byte_walker walkers[9] = {nullptr,          balance_bytes<1>, balance_bytes<2>,
                                           nullptr,          balance_bytes<4>, nullptr,
                                           nullptr,          nullptr,          balance_bytes<8>};
    if (walkers[bits]) {
        const int path = balance_path_.load(std::memory_order_relaxed);
        walkers[bits](share, count, a, b, error, path < 0 ? widest_balance_path() : path);
        return;
    }

    // Pixels that straddle byte boundaries: walk bit positions through a 16-bit window.
    int64_t pixels = (int64_t)count * 8 / bits;
    for (int64_t p = 0; p < pixels; p++) {
        int64_t pos = p * bits;
        int64_t at = pos >> 3;
        int sh = 16 - (int)(pos & 7) - bits;
        bool two = (pos & 7) + bits > 8;
        unsigned wa = (unsigned)a[at] << 8 | (two ? a[at + 1] : 0);
        unsigned wb = (unsigned)b[at] << 8 | (two ? b[at + 1] : 0);
        unsigned pa = (wa >> sh) & mask, pb = (wb >> sh) & mask;
        int move = balance_pixel(pa, pb, share, error);
        if (!move)
            continue;
        if (move > 0) {
            wb |= pa << sh;
            wa &= ~(mask << sh);
        } else {
            wa |= pb << sh;
            wb &= ~(mask << sh);
        }
        a[at] = (unsigned char)(wa >> 8);
        b[at] = (unsigned char)(wb >> 8);
        if (two) {
            a[at + 1] = (unsigned char)wa;
            b[at + 1] = (unsigned char)wb;
        }
    }
}

int support::set_balance_path(int widest)
{
    const int best = widest_balance_path();
    const int path = widest < balance_walk ? balance_walk : widest > best ? best : widest;
    balance_path_.store(path, std::memory_order_relaxed);
    return path;
}
