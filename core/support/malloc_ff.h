// malloc_ff: heap blocks for records and objects constructed in place.
// The block is filled with 0xFF bytes, so a field that no constructor sets reads as all one-bits.
#ifndef QF_SUPPORT_MALLOC_FF_H
#define QF_SUPPORT_MALLOC_FF_H

#include <cstddef>

// Returns a new block of size bytes from the C library's allocator, every byte 0xFF,
// or nullptr when no memory is left. Release it with free() after destroying the object.
void *malloc_ff(size_t size);
// Test seam: while set, a block for which refuse(size) returns true is not allocated.
void malloc_ff_set_refusal(bool (*refuse)(size_t size));

#endif
