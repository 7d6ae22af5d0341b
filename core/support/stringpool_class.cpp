// stringpool_class: blocks from the system allocator kept in a growing pointer array
// (1000 entries at a time) and released all at once.
#include "support/stringpool_class.h"

#include <cstdlib>
#include <cstring>

// Starts with no array at all; count_ equal to capacity_ makes the first alloc create it.
stringpool_class::stringpool_class() : count_(0), capacity_(0), blocks_(nullptr)
{
}

stringpool_class::~stringpool_class()
{
    free_all();
}

void *stringpool_class::alloc(size_t size)
{
    if (count_ >= capacity_) {
        int grown = capacity_ + 1000;
        // Only the pointer array can move here, so blocks already handed out keep their addresses.
        // If it fails, blocks_ and capacity_ still describe the old array.
        void **array = (void **)std::realloc(blocks_, sizeof(void *) * (size_t)grown);
        if (!array)
            return nullptr;
        blocks_ = array;
        capacity_ = grown;
    }
    // Asks for at least one byte, so that nullptr means failure even for size 0.
    void *block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    blocks_[count_++] = block;
    return block;
}

void *stringpool_class::add_data(const void *data, size_t size)
{
    void *block = alloc(size);
    if (block && size)
        std::memcpy(block, data, size);
    return block;
}

char *stringpool_class::add_string(const char *text)
{
    if (!text)
        text = "";
    return (char *)add_data(text, std::strlen(text) + 1);
}

void stringpool_class::free_all()
{
    for (int i = 0; i < count_; i++)
        std::free(blocks_[i]);
    std::free(blocks_);
    // Back to the constructor's state: alloc works again, and the destructor's call after an
    // explicit one frees nothing twice.
    blocks_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
