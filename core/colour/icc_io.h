// Big-endian reading of ICC profile data from a stdio stream, shared by the profile readers:
// every reader gives -10 when the stream ends before the value is complete.
#ifndef QF_COLOUR_ICC_IO_H
#define QF_COLOUR_ICC_IO_H

#include <cstdint>
#include <cstdio>

#include "support/result_codes.h"

namespace icc_io {

inline int read_bytes(FILE *f, void *buf, size_t n)
{
    return std::fread(buf, 1, n, f) == n ? QF_OK : QF_READ_FAILED;
}

inline int read_u8(FILE *f, uint8_t *v)
{
    return read_bytes(f, v, 1);
}

inline int read_u16(FILE *f, uint16_t *v)
{
    unsigned char b[2];
    int r = read_bytes(f, b, 2);
    if (r == QF_OK)
        *v = (uint16_t)((b[0] << 8) | b[1]);
    return r;
}

inline int read_u32(FILE *f, uint32_t *v)
{
    unsigned char b[4];
    int r = read_bytes(f, b, 4);
    if (r == QF_OK)
        *v = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
    return r;
}

// A signed 15.16 fixed-point number.
inline int read_s15(FILE *f, double *v)
{
    uint32_t u;
    int r = read_u32(f, &u);
    if (r == QF_OK)
        *v = (double)(int32_t)u / 65536.0;
    return r;
}

// A four-character signature as a terminated text.
inline int read_sig(FILE *f, char sig[5])
{
    int r = read_bytes(f, sig, 4);
    sig[r == QF_OK ? 4 : 0] = 0;
    return r;
}

// Moves to an absolute position; a position beyond the stream's end reads as its end.
inline int seek(FILE *f, uint32_t pos)
{
    return std::fseek(f, (long)pos, SEEK_SET) == 0 ? QF_OK : QF_READ_FAILED;
}

// n big-endian 16-bit values into out, or n bytes widened by x 257.
inline int read_table(FILE *f, uint16_t *out, uint64_t n, int wide)
{
    if (wide) {
        if (std::fread(out, 2, (size_t)n, f) != n)
            return QF_READ_FAILED;
        unsigned char *b = (unsigned char *)out;
        for (uint64_t i = 0; i < n; i++)
            out[i] = (uint16_t)((b[2 * i] << 8) | b[2 * i + 1]);
        return QF_OK;
    }
    unsigned char *b = (unsigned char *)out;
    if (std::fread(b, 1, (size_t)n, f) != n)
        return QF_READ_FAILED;
    for (uint64_t i = n; i-- > 0;)
        out[i] = (uint16_t)(b[i] * 257);
    return QF_OK;
}

}  // namespace icc_io

#endif
