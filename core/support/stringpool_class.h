// stringpool_class: a list of separately allocated blocks that are released together, used by
// the readers of driver data to keep description strings for the life of their owner.
#ifndef QF_SUPPORT_STRINGPOOL_CLASS_H
#define QF_SUPPORT_STRINGPOOL_CLASS_H

#include <cstddef>

class stringpool_class {
public:
    stringpool_class();
    ~stringpool_class();

    // A new block of size bytes from the system allocator, remembered; nullptr on failure.
    void *alloc(size_t size);
    // A remembered copy of size bytes of data.
    void *add_data(const void *data, size_t size);
    // A remembered copy of a text with its terminator.
    char *add_string(const char *text);
    // Releases every block and the pointer array.
    void free_all();

    int get_count() const { return count_; }
    int get_capacity() const { return capacity_; }

private:
    stringpool_class(const stringpool_class &) = delete;
    stringpool_class &operator=(const stringpool_class &) = delete;

    int count_;
    int capacity_;
    void **blocks_;
};

#endif
