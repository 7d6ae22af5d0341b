// malloc_ff: heap blocks filled with 0xFF bytes for records constructed in place.
// These blocks bypass the tagged allocator and do not appear in its memory report.
#include "support/malloc_ff.h"

#include <cstdlib>
#include <cstring>

static bool (*refusal)(size_t size) = nullptr;

void malloc_ff_set_refusal(bool (*refuse)(size_t size))
{
    refusal = refuse;
}

void *malloc_ff(size_t size)
{
    if (refusal && refusal(size))
        return nullptr;
    void *block = std::malloc(size ? size : 1);
    if (block)
        std::memset(block, 0xFF, size);
    return block;
}
