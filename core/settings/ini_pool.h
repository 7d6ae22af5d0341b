// ini_pool: the blocks that hold the records of one parsed settings file, given out in order
// and released together with the file.
#ifndef QF_SETTINGS_INI_POOL_H
#define QF_SETTINGS_INI_POOL_H

#include <cstddef>

class ini_pool {
public:
    ini_pool() : first_(nullptr) {}
    ~ini_pool() { release(); }
    ini_pool(const ini_pool &) = delete;
    ini_pool &operator=(const ini_pool &) = delete;

    // A record of size bytes, aligned for any record and filled with 0xFF bytes like a
    // block of malloc_ff, or nullptr without memory. It lives until release.
    void *take(size_t size);
    // Frees every block; the records in them must have been destroyed.
    void release();

private:
    struct block;
    block *first_; // the block records are taken from, before the ones it followed
};

#endif
