// Deflate and inflate of preview tiles: one zlib stream per tile at level 1, into a buffer
// whose size is known beforehand, so that no tile needs a second attempt.
#ifndef QF_SOURCES_PREVIEW_COMPRESS_H
#define QF_SOURCES_PREVIEW_COMPRESS_H

#include <cstdint>

// Bytes that deflate at level 1 needs at most for n bytes of input.
int64_t buffer_compress_bound(int64_t n);
// Deflates n bytes into out (capacity bytes): the compressed length, or -1 when the stream
// cannot be set up or does not end within the capacity.
int64_t buffer_compress(const unsigned char *data, int64_t n, unsigned char *out, int64_t capacity);
// Inflates one stream of n bytes into out, never past capacity bytes: the uncompressed length,
// or -1 unless the stream ends inside both buffers.
int64_t buffer_decompress(const unsigned char *data, int64_t n, unsigned char *out, int64_t capacity);

#endif
