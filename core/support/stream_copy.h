// stream_copy: a copy of a block whose stores go around this processor's caches, for data that
// another thread reads next (a line handed from one stage of the print path to the next).
#ifndef QF_SUPPORT_STREAM_COPY_H
#define QF_SUPPORT_STREAM_COPY_H

#include <cstddef>

// Copies bytes from src to dst (which do not overlap). The bytes are in memory for every
// thread when the call returns.
void stream_copy(void *dst, const void *src, size_t bytes);

#endif
