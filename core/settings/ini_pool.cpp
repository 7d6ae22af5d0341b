// ini_pool: records of a parsed settings file carved from blocks of 64 KiB, so that a file
// of tens of thousands of values costs a few allocations instead of one per value.
#include "settings/ini_pool.h"

#include <cstddef>
#include <cstdlib>

#include "support/malloc_ff.h"

struct ini_pool::block {
    block *next;
    size_t used;
    size_t size;
};

namespace {

const size_t block_bytes = 64 * 1024;
const size_t record_align = alignof(std::max_align_t);

size_t aligned(size_t n)
{
    return (n + record_align - 1) & ~(record_align - 1);
}

} // namespace

void *ini_pool::take(size_t size)
{
    const size_t need = aligned(size ? size : 1);
    const size_t head = aligned(sizeof(block));
    if (!first_ || first_->size - first_->used < need) {
        const size_t bytes = head + (need > block_bytes - head ? need : block_bytes - head);
        // The block's bytes are 0xFF from the start, as every record must find them.
        block *b = static_cast<block *>(malloc_ff(bytes));
        if (!b)
            return nullptr;
        b->next = first_;
        b->used = head;
        b->size = bytes;
        first_ = b;
    }
    char *record = reinterpret_cast<char *>(first_) + first_->used;
    first_->used += need;
    return record;
}

void ini_pool::release()
{
    while (first_) {
        block *next = first_->next;
        std::free(first_);
        first_ = next;
    }
}
