// malloc_ff: heap blocks filled with 0xFF bytes for records constructed in place.
// These blocks bypass the tagged allocator and do not appear in its memory report.
#include "support/malloc_ff.h"

#include <cstdlib>
#include <cstring>

void *malloc_ff(size_t size)
{
    void *block = std::malloc(size ? size : 1);
    if (block)
        std::memset(block, 0xFF, size);
    return block;
}
