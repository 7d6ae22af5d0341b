// Row compressors of the printer families: PackBits, the PWG raster run coding of pixel
// groups and PCL delta-row compression, with their worst-case bounds in the class header.
#include "pipeline/printer_class.h"

#include <cstring>

#include "system/os_class.h"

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

int printer_class::byterun1compress(int length, const uint8_t *in, uint8_t *out)
{
    if (length <= 0) {
        g_os->printerror("printer::byterun1compress: length of 0");
        return 0;
    }
    // The run choice of run_code on single bytes: a repeat run where two equal bytes start
    // with no literal run open; a literal run goes on until three equal bytes start.
    const int n = length;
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
