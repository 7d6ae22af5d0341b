// stream_copy: sixteen bytes at a time with non-temporal stores from the first 16-byte step
// of the destination on, the ends as plain copies; elsewhere a plain copy.
#include "support/stream_copy.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

void stream_copy(void *dst, const void *src, size_t bytes)
{
    if (!bytes)
        return;
#if defined(__x86_64__)
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    // a short block is not worth the fence
    if (bytes < 256) {
        std::memcpy(d, s, bytes);
        return;
    }
    const size_t lead = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    std::memcpy(d, s, lead);
    d += lead;
    s += lead;
    bytes -= lead;
    for (; bytes >= 64; bytes -= 64, d += 64, s += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(d), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + 48), e);
    }
    for (; bytes >= 16; bytes -= 16, d += 16, s += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(d),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
    std::memcpy(d, s, bytes);
    // the streamed stores are weakly ordered: done before anything that hands the block over
    _mm_sfence();
#else
    std::memcpy(dst, src, bytes);
#endif
}
