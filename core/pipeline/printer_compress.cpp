// Row compressors of the printer families: PackBits, the PWG raster run coding of pixel
// groups and PCL delta-row compression, with their worst-case bounds in the class header.
#include "pipeline/printer_class.h"

#include <atomic>
#include <cstring>

#include "support/cpu_vector.h"
#include "system/os_class.h"

#if defined(QF_X86_VECTORS)
#define QF_PACKBITS_MASKS 1
#endif

// The run choice of PackBits and PWG, on units of `unit` bytes: a repeat run of up to 128
// units where two equal units start with no literal run open, or three inside one; literal
// runs of up to 128 units otherwise. repeat(count) and literal(count) give the header bytes.
template <typename Header>
static int run_code(const uint8_t *in, int units, int unit, uint8_t *out, Header header)
{
    auto same = [&](int a, int b) { return std::memcmp(in + a * unit, in + b * unit, size_t(unit)) == 0; };
    int o = 0, literal_head = -1, literal_count = 0;
    auto close_literal = [&]() {
        if (literal_count)
            out[literal_head] = header(false, literal_count);
        literal_count = 0;
    };
    auto add_literal = [&](int i) {
        if (literal_count == 128)
            close_literal();
        if (literal_count == 0)
            literal_head = o++;
        std::memcpy(out + o, in + i * unit, size_t(unit));
        o += unit;
        literal_count++;
    };
    int i = 0;
    while (i < units) {
        if (i + 1 < units && same(i, i + 1)) {
            if (literal_count == 0) {
                int run = 2;
                while (run < 128 && i + run < units && same(i, i + run))
                    run++;
                out[o++] = header(true, run);
                std::memcpy(out + o, in + i * unit, size_t(unit));
                o += unit;
                i += run;
                continue;
            }
            if (i + 2 < units && same(i, i + 2)) {
                close_literal();
                continue;
            }
            add_literal(i);
            add_literal(i + 1);
            i += 2;
            continue;
        }
        add_literal(i);
        i++;
    }
    close_literal();
    return o;
}

// ---- PackBits on bytes, a word at a time ----

static inline uint64_t load_word(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

// Offset of the first non-zero byte of a word loaded from memory (lowest address first);
// d is not 0.
static inline int first_set_byte(uint64_t d)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_clzll(d) >> 3;
#else
    return __builtin_ctzll(d) >> 3;
#endif
}

// The high bit of every zero byte of w set, the other bits clear.
static inline uint64_t zero_bytes(uint64_t w)
{
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((w & low7) + low7) | w | low7);
}

// Bytes equal to in[i] from i on, at most 128 and at most to n.
static int equal_run(const uint8_t *in, int i, int n)
{
    const int limit = n - i < 128 ? n - i : 128;
    const uint64_t pattern = in[i] * 0x0101010101010101ull;
    int r = 1;
    for (; r + 8 <= limit; r += 8) {
        const uint64_t d = load_word(in + i + r) ^ pattern;
        if (d)
            return r + first_set_byte(d);
    }
    while (r < limit && in[i + r] == in[i])
        r++;
    return r;
}

// First j >= from with three equal bytes at j, j + 1 and j + 2 inside n; n when there is none.
static int next_triple(const uint8_t *in, int from, int n)
{
    int j = from;
    for (; j + 10 <= n; j += 8) {
        const uint64_t x = load_word(in + j);
        const uint64_t z = zero_bytes((x ^ load_word(in + j + 1)) | (x ^ load_word(in + j + 2)));
        if (z)
            return j + first_set_byte(z);
    }
    for (; j + 2 < n; j++)
        if (in[j] == in[j + 1] && in[j] == in[j + 2])
            return j;
    return n;
}

// The run choice of run_code on single bytes, a word at a time: a repeat run where two equal
// bytes start with no literal run open; a literal run goes on until three equal bytes start.
static int byterun1_words(int n, const uint8_t *in, uint8_t *out)
{
    int o = 0, i = 0;
    while (i < n) {
        if (i + 1 < n && in[i] == in[i + 1]) {
            const int run = equal_run(in, i, n);
            out[o++] = uint8_t(1 - run);
            out[o++] = in[i];
            i += run;
            continue;
        }
        const int end = next_triple(in, i + 1, n);
        while (i < end) {
            const int count = end - i < 128 ? end - i : 128;
            out[o++] = uint8_t(count - 1);
            std::memcpy(out + o, in + i, size_t(count));
            o += count;
            i += count;
        }
    }
    return o;
}

// ---- PackBits on bytes from bit masks of the row ----
//
// The same run choice from two masks of the row, bit j of a word for byte c0 + 64 k + j: pairs
// (the byte equals the next) and triples (it equals the next two). A repeat run is then the
// count of pairs from its first byte, a literal run the distance to the next triple, each one
// count of trailing zeros, so the walk goes from run to run without looking at bytes between.

#if defined(QF_PACKBITS_MASKS)
namespace {

// Words of masks made at a time: 2048 bytes of the row, on the stack.
constexpr int mask_words = 32;

// The masks of 64 x mask_words bytes from c0 on, and a word of zeros behind them.
struct row_masks {
    uint64_t pairs[mask_words + 1];
    uint64_t triples[mask_words + 1];
    int c0;
};

// Pair bits of words k (from c0 on) up to mask_words inclusive; bytes past n - 1 pair with
// nothing. The vector forms take the words whose 65 bytes lie inside the row.
typedef void (*pair_fn)(const uint8_t *in, int n, int c0, uint64_t *pairs);

void pair_bytes(const uint8_t *in, int n, int c0, int k, uint64_t *pairs)
{
    for (; k <= mask_words; k++) {
        const int b = c0 + 64 * k;
        uint64_t m = 0;
        for (int j = 0; j < 64 && b + j + 1 < n; j++)
            m |= uint64_t(in[b + j] == in[b + j + 1]) << j;
        pairs[k] = m;
    }
}

void pairs_sse2(const uint8_t *in, int n, int c0, uint64_t *pairs)
{
    int k = 0;
    for (; k <= mask_words && c0 + 64 * k + 65 <= n; k++) {
        const uint8_t *p = in + c0 + 64 * k;
        uint64_t m = 0;
        for (int j = 0; j < 64; j += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j + 1));
            m |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << j;
        }
        pairs[k] = m;
    }
    pair_bytes(in, n, c0, k, pairs);
}

QF_AVX2 void pairs_avx2(const uint8_t *in, int n, int c0, uint64_t *pairs)
{
    int k = 0;
    for (; k <= mask_words && c0 + 64 * k + 65 <= n; k++) {
        const uint8_t *p = in + c0 + 64 * k;
        uint64_t m = 0;
        for (int j = 0; j < 64; j += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + j));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + j + 1));
            m |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)))) << j;
        }
        pairs[k] = m;
    }
    pair_bytes(in, n, c0, k, pairs);
}

// Makes the masks from c0 on; a triple is a pair followed by a pair. Kept out of the walk,
// which it would only make longer.
__attribute__((noinline)) void make_masks(row_masks &m, pair_fn pairs_of, const uint8_t *in, int n,
                                          int c0)
{
    uint64_t p[mask_words + 1];
    pairs_of(in, n, c0, p);
    for (int k = 0; k < mask_words; k++) {
        m.pairs[k] = p[k];
        m.triples[k] = p[k] & (p[k] >> 1 | p[k + 1] << 63);
    }
    m.pairs[mask_words] = m.triples[mask_words] = 0;
    m.c0 = c0;
}

// The 64 mask bits from bit `at` of the words on (two shifts for the second word, so that a
// shift of 0 needs no branch).
inline uint64_t bits_from(const uint64_t *w, int at)
{
    const int k = at >> 6, s = at & 63;
    return (w[k] >> s) | (w[k + 1] << 1 << (63 - s));
}

// First triple at or after j, or n: on through the walk's masks, then from their end on.
int far_triple(row_masks &m, pair_fn pairs_of, const uint8_t *in, int n, int j)
{
    for (;;) {
        const int stop = m.c0 + 64 * mask_words;
        for (; j < stop && j < n - 2; j = (j | 63) + 1) {
            const uint64_t t = bits_from(m.triples, j - m.c0);
            if (t)
                return j + __builtin_ctzll(t);
        }
        if (j >= n - 2)
            return n;
        make_masks(m, pairs_of, in, n, stop);
    }
}

// count bytes from s to d, exactly those
inline void copy_literal(uint8_t *d, const uint8_t *s, int count)
{
    if (count >= 16) {
        int k = 0;
        for (; k + 16 < count; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + count - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + count - 16)));
    } else if (count >= 8) {
        uint64_t x, y;
        std::memcpy(&x, s, 8);
        std::memcpy(&y, s + count - 8, 8);
        std::memcpy(d, &x, 8);
        std::memcpy(d + count - 8, &y, 8);
    } else if (count >= 4) {
        uint32_t x, y;
        std::memcpy(&x, s, 4);
        std::memcpy(&y, s + count - 4, 4);
        std::memcpy(d, &x, 4);
        std::memcpy(d + count - 4, &y, 4);
    } else {
        d[0] = s[0];
        d[count >> 1] = s[count >> 1];
        d[count - 1] = s[count - 1];
    }
}

// The walk of byterun1_words over the masks. Each step looks at most 192 bytes ahead, so the
// masks move on before that passes their end. The runs go to a block on the stack first, where
// a short literal run is copied as 64 bytes without a branch on its length, and from there to
// out: out receives the PackBits bytes and nothing past them.
int byterun1_masks(int n, const uint8_t *in, uint8_t *out, pair_fn pairs_of)
{
    constexpr int stage_bytes = 4096;
    uint8_t stage[stage_bytes + 160];   // one run more: 1 + 128 bytes, or 1 + 64 copied
    int done = 0, s = 0;
    auto flush = [&]() {
        if (s > stage_bytes) {
            std::memcpy(out + done, stage, size_t(s));
            done += s;
            s = 0;
        }
    };
    row_masks m;
    make_masks(m, pairs_of, in, n, 0);
    int i = 0;
    while (i < n) {
        if (i + 192 > m.c0 + 64 * mask_words)
            make_masks(m, pairs_of, in, n, i & ~63);
        flush();
        int at = i - m.c0;
        if (!((m.pairs[at >> 6] >> (at & 63)) & 1)) {
            // a literal run up to the next triple, which then starts a repeat run
            const uint64_t t = bits_from(m.triples, at + 1);
            int end;
            if (t) {
                end = i + 1 + __builtin_ctzll(t);
            } else {
                const uint64_t t2 = bits_from(m.triples, at + 65);
                end = t2 ? i + 65 + __builtin_ctzll(t2) : far_triple(m, pairs_of, in, n, i + 129);
            }
            if (end - i <= 64 && i + 64 <= n) {
                stage[s] = uint8_t(end - i - 1);
                for (int k = 0; k < 64; k += 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(stage + s + 1 + k),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + k)));
                s += 1 + end - i;
                i = end;
            }
            while (i < end) {
                flush();
                const int count = end - i < 128 ? end - i : 128;
                stage[s++] = uint8_t(count - 1);
                copy_literal(stage + s, in + i, count);
                s += count;
                i += count;
            }
            if (i >= n)
                break;
            if (i + 192 > m.c0 + 64 * mask_words)
                make_masks(m, pairs_of, in, n, i & ~63);
            at = i - m.c0;
        }
        const uint64_t gaps = ~bits_from(m.pairs, at);
        int run = 128;
        if (gaps) {
            run = __builtin_ctzll(gaps) + 1;
        } else {
            // 65 equal bytes or more
            const uint64_t more = ~bits_from(m.pairs, at + 64);
            if (more)
                run = 65 + __builtin_ctzll(more);
        }
        stage[s] = uint8_t(1 - run);
        stage[s + 1] = in[i];
        s += 2;
        i += run;
    }
    std::memcpy(out + done, stage, size_t(s));
    return done + s;
}

} // namespace
#endif

// The widest row scan of the processor, and the one in use (the test seam may narrow it).
static int widest_packbits_scan()
{
#if defined(QF_PACKBITS_MASKS)
    return qf_cpu_has_avx2() ? printer_class::packbits_scan_avx2
                                          : printer_class::packbits_scan_sse2;
#else
    return printer_class::packbits_scan_words;
#endif
}

static std::atomic<int> &packbits_scan()
{
    static std::atomic<int> scan{widest_packbits_scan()};
    return scan;
}

int printer_class::set_packbits_scan(int widest)
{
    const int best = widest_packbits_scan();
    const int scan = widest < packbits_scan_words ? packbits_scan_words
                     : widest > best              ? best
                                                  : widest;
    packbits_scan().store(scan, std::memory_order_relaxed);
    return scan;
}

int printer_class::byterun1compress(int length, const uint8_t *in, uint8_t *out)
{
    if (length <= 0) {
        g_os->printerror("printer::byterun1compress: length of 0");
        return 0;
    }
#if defined(QF_PACKBITS_MASKS)
    switch (packbits_scan().load(std::memory_order_relaxed)) {
    case packbits_scan_avx2:
        return byterun1_masks(length, in, out, pairs_avx2);
    case packbits_scan_sse2:
        return byterun1_masks(length, in, out, pairs_sse2);
    default:
        break;
    }
#endif
    return byterun1_words(length, in, out);
}

int printer_class::byterun1_zeros(int count, uint8_t *out)
{
    int o = 0;
    while (count > 0) {
        int b = count < 128 ? count : 128;
        out[o++] = uint8_t(1 - b);
        out[o++] = 0;
        count -= b;
    }
    return o;
}

int printer_class::trim_zeros(int length, const uint8_t *row)
{
    while (length > 0 && row[length - 1] == 0)
        length--;
    return length;
}

int printer_class::pwg_compress(int length, int group, const uint8_t *in, uint8_t *out)
{
    if (length <= 0) {
        g_os->printerror("printer::pwg_compress: length of 0");
        return 0;
    }
    if (group > 16 || group < 1) {
        g_os->printerror("printer::pwg_compress: group %d > max %d", group, 16);
        return 0;
    }
    // A single literal pixel is coded as a repeat of one.
    return run_code(in, length / group, group, out, [](bool repeat, int count) {
        return uint8_t(repeat || count == 1 ? count - 1 : 257 - count);
    });
}

int printer_class::deltarow_compress(int seed_valid, int length, uint8_t *seed,
                                     const uint8_t *row, uint8_t *out)
{
    int o = 0, pos = 0, r = length;
    while (r > 0) {
        int a = 0;
        if (seed_valid)
            while (a < r && row[pos + a] == seed[pos + a])
                a++;
        if (a == r)
            break;
        int k = 1;
        int most = r - a < 8 ? r - a : 8;
        if (seed_valid)
            while (k < most && row[pos + a + k] != seed[pos + a + k])
                k++;
        else
            k = most;
        if (a <= 30) {
            out[o++] = uint8_t((k - 1) * 32 + a);
        } else {
            out[o++] = uint8_t((k - 1) * 32 + 31);
            int rest = a - 31;
            while (rest > 254) {
                out[o++] = 255;
                rest -= 255;
            }
            out[o++] = uint8_t(rest);
        }
        std::memcpy(out + o, row + pos + a, size_t(k));
        o += k;
        pos += a + k;
        r -= a + k;
    }
    if (length > 0)
        std::memcpy(seed, row, size_t(length));
    return o;
}
