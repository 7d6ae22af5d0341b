// newmem_class: base of heap objects that are created in a block filled with 0xFF bytes
// (malloc_ff) before their constructor runs, so a field no constructor sets reads as all ones.
#ifndef QF_SUPPORT_NEWMEM_CLASS_H
#define QF_SUPPORT_NEWMEM_CLASS_H

#include <cstddef>
#include <cstdlib>
#include <new>

#include "support/malloc_ff.h"

class newmem_class {
public:
    // A 0xFF-filled block from malloc_ff; nullptr without memory, and the new-expression then
    // yields nullptr without running the constructor.
    static void *operator new(std::size_t size) noexcept { return malloc_ff(size); }
    // Placement form for objects built in a block the caller owns.
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    // The block goes back to the C library's heap.
    static void operator delete(void *block) noexcept { std::free(block); }
    static void operator delete(void *, void *) noexcept {}
};

#endif
