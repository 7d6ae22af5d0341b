// Checksum of the settings files and the value scrambler: a rotating sum over big-endian
// 32-bit words, so that any change confined to one word always changes the result.
#include "support/support.h"

// Sums the words with a rotation driven by a Fibonacci sequence; a short last word is
// filled with zero bytes on the right. No bytes (or only zero bytes) give 0.
uint32_t support::compute_crc(const void *data, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    uint32_t sum = 0;
    uint32_t fib_p = 1;
    uint32_t fib_q = 1;

    for (size_t pos = 0; pos < n; pos += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; k++) {
            word <<= 8;
            if (pos + k < n)
                word |= p[pos + k];
        }
        uint32_t s = fib_p + fib_q;
        unsigned rot = s % 3;
        sum += word;
        if (rot != 0)
            sum = (sum << rot) | (sum >> (32 - rot));
        fib_p = fib_q;
        fib_q = s;
    }
    return sum;
}
