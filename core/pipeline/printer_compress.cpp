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

int printer_class::byterun1compress(int length, const uint8_t *in, uint8_t *out)
{
    if (length <= 0) {
        g_os->printerror("printer::byterun1compress: length of 0");
        return 0;
    }
    return run_code(in, length, 1, out, [](bool repeat, int count) {
        return uint8_t(repeat ? 1 - count : count - 1);
    });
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
