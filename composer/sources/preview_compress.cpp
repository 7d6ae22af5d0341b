// Deflate and inflate of preview tiles through zlib, bounded by the buffers given.
#include "sources/preview_compress.h"

#include <climits>
#include <zlib.h>

// Packs or unpacks one buffer in a single zlib call, with no state kept between calls. The bound
// sizes the output for buffer_compress: five bytes for each begun block of 16384 plus six, so
// 20000 bytes give 20000 + 10 + 6 = 20016.
int64_t buffer_compress_bound(int64_t n)
{
    return n + 5 * ((n + 16383) / 16384) + 6;
}

int64_t buffer_compress(const unsigned char *data, int64_t n, unsigned char *out, int64_t capacity)
{
    // zlib's avail fields are unsigned int, so a larger length would be cut by the casts below.
    if (n < 0 || capacity < 0 || n > UINT_MAX || capacity > UINT_MAX)
        return -1;
    z_stream z = {};
    if (deflateInit(&z, 1) != Z_OK)
        return -1;
    z.next_in = const_cast<unsigned char *>(data);
    z.avail_in = (uInt)n;
    z.next_out = out;
    z.avail_out = (uInt)capacity;
    int r = deflate(&z, Z_FINISH);
    int64_t length = (int64_t)z.total_out;
    deflateEnd(&z);
    return r == Z_STREAM_END ? length : -1;
}

int64_t buffer_decompress(const unsigned char *data, int64_t n, unsigned char *out, int64_t capacity)
{
    if (n < 0 || capacity < 0 || n > UINT_MAX || capacity > UINT_MAX)
        return -1;
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return -1;
    z.next_in = const_cast<unsigned char *>(data);
    z.avail_in = (uInt)n;
    z.next_out = out;
    z.avail_out = (uInt)capacity;
    int r = inflate(&z, Z_FINISH);
    int64_t length = (int64_t)z.total_out;
    inflateEnd(&z);
    // Output beyond the capacity or input cut short leaves the stream unended, which gives -1.
    return r == Z_STREAM_END ? length : -1;
}
