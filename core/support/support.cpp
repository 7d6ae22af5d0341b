// The support object: bounded strings, case-insensitive comparisons, the tagged checking
// allocator with guard zones and its live-block report, and the stack-depth probe.
#include "support/support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "system/os_class.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Poisoned bytes make the address sanitizer report any instrumented access at the moment it
// happens, rather than when the pattern is compared later.
#define QF_GUARD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QF_GUARD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the arguments are only evaluated, and damage shows solely through the
// pattern comparison in memcheck.
#define QF_GUARD_POISON(p, n) ((void)(p), (void)(n))
#define QF_GUARD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The build decides whether block faults abort (the test build) or are only logged.
#ifdef QF_STRICT_BLOCKS
static const bool strict_blocks_default = true;
#else
static const bool strict_blocks_default = false;
#endif

support *g_support = nullptr;

// Repeated through both guard zones by index & 3, counted from the start of each zone; memalloc
// writes it and memcheck compares against it.
static const unsigned char guard_pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};

support::support()
    : blocks_(nullptr), strict_blocks_(strict_blocks_default), scramble_result_(nullptr),
      stack_deep_(0), stack_shallow_(0), stack_deep_name_(nullptr), stack_shallow_name_(nullptr)
{
    std::memset(scramble_key_, 0, sizeof(scramble_key_));
    std::memset(base64_table_, 0, sizeof(base64_table_));
    set_scramble_key(default_scramble_key());
    init_base64_decode();
}

support::~support()
{
    // This text is released through memfree, so it has to be a block of the tagged allocator.
    // Blocks still held by callers are not released here.
    if (scramble_result_) {
        memfree(scramble_result_);
        scramble_result_ = nullptr;
    }
}

// ---- strings ----

int support::stricmp(const char *a, const char *b)
{
    // Unsigned bytes, because toupper is undefined for negative values other than EOF.
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    for (;; p++, q++) {
        int ca = std::toupper(*p);
        int cb = std::toupper(*q);
        // Equal bytes with *p at 0 mean both texts end here, so the result is 0. If only one text
        // ends, its 0 differs from the other byte and the loop stops as well.
        if (ca != cb || !*p)
            return ca - cb;
    }
}

int support::strnicmp(const char *a, const char *b, int n)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    for (int i = 0; i < n; i++, p++, q++) {
        int ca = std::toupper(*p);
        int cb = std::toupper(*q);
        if (ca != cb || !*p)
            return ca - cb;
    }
    // Reached when n bytes matched without a terminator, and at once when n is 0 or negative.
    return 0;
}

char *support::safe_strncpy(char *dst, const char *src, size_t n)
{
    if (!dst || n == 0)
        return dst;
    // Looks at no more than n - 1 bytes of src, which therefore needs no terminator within that
    // range. With n = 5, "abcdefg" gives len 4 and is stored as "abcd" plus one zero byte. A null
    // src gives an empty text.
    size_t len = src ? strnlen(src, n - 1) : 0;
    if (len)
        std::memmove(dst, src, len);
    std::memset(dst + len, 0, n - len);
    return dst;
}

char *support::safe_strncat(char *dst, const char *src, size_t n)
{
    if (!dst || n == 0)
        return dst;
    // If dst has no terminator in its first n - 1 bytes, have becomes n - 1 and room 0: nothing is
    // appended, and the memset below still ends the text at the last byte.
    size_t have = strnlen(dst, n - 1);
    size_t room = n - 1 - have;
    size_t len = src ? strnlen(src, room) : 0;
    if (len)
        std::memmove(dst + have, src, len);
    std::memset(dst + have + len, 0, n - have - len);
    return dst;
}

// ---- allocator ----

void support::log_error_text(const char *text)
{
    // Errors can be raised while g_os is null; they then go to stderr.
    if (g_os)
        g_os->printerror_text(text);
    else
        std::fprintf(stderr, "ERROR:\n%s\n", text);
}

void *support::memalloc(uint32_t size, const char *owner)
{
    // Summed in 64 bits, so that a size near the 32-bit limit is refused instead of wrapping round
    // to a small allocation.
    if ((uint64_t)size + 2 * guard_size > 0xFFFFFFFFull)
        return nullptr;
    if (alloc_refusal_ && alloc_refusal_(size, owner ? owner : ""))
        return nullptr;
    support_block *rec = (support_block *)std::malloc(sizeof(support_block));
    if (!rec)
        return nullptr;
    // For size 100 this is 356 bytes: front guard at 0 to 127, caller's area at 128 to 227, rear
    // guard at 228 to 355.
    size_t total = (size_t)size + 2 * guard_size;
    unsigned char *raw = (unsigned char *)std::malloc(total);
    if (!raw) {
        std::free(rec);
        return nullptr;
    }
    std::memset(raw, 0xFF, total);
    for (int i = 0; i < guard_size; i++) {
        raw[i] = guard_pattern[i & 3];
        raw[guard_size + size + i] = guard_pattern[i & 3];
    }
    rec->block = raw + guard_size;
    rec->size = size;
    std::memset(rec->owner, 0, sizeof(rec->owner));
    safe_strncpy(rec->owner, owner ? owner : "", owner_max + 1);
    // The state is kept per block because set_strict_blocks may change the setting while the block
    // lives; memcheck and memfree go by this record, not by the current setting.
    rec->poisoned = strict_blocks_;
    if (rec->poisoned) {
        QF_GUARD_POISON(raw, guard_size);
        QF_GUARD_POISON(raw + guard_size + size, guard_size);
    }

    // The record is complete before it is linked, so another thread walking the list never meets a
    // half-filled one.
    std::lock_guard<std::mutex> hold(block_lock_);
    rec->next = blocks_;
    blocks_ = rec;
    return rec->block;
}

bool support::set_strict_blocks(bool on)
{
    bool was = strict_blocks_;
    strict_blocks_ = on;
    return was;
}

void support::block_fault(const char *text)
{
    // Logged before the abort, which would otherwise leave no message in the log.
    log_error_text(text);
    if (strict_blocks_) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        std::abort();
    }
}

void support::memcheck(const support_block *rec)
{
    const unsigned char *area = (const unsigned char *)rec->block;
    const unsigned char *front = area - guard_size;
    const unsigned char *rear = area + rec->size;
    // The guards must be readable for the comparison. They are poisoned again afterwards, since
    // print_memory_usage also checks blocks that stay in use.
    if (rec->poisoned) {
        QF_GUARD_UNPOISON(front, guard_size);
        QF_GUARD_UNPOISON(rear, guard_size);
    }
    int front_hit = 0;
    for (int i = 0; i < guard_size; i++) {
        if (front[i] != guard_pattern[i & 3]) {
            // The scan starts at the far end, so this is the distance of the farthest damaged byte
            // from the block: a first mismatch at index 120 reports 8 bytes.
            front_hit = guard_size - i;
            break;
        }
    }
    int rear_hit = 0;
    // Scanned backwards for the same reason: a last mismatch at index 3 reports 4 bytes after the
    // block.
    for (int i = guard_size - 1; i >= 0; i--) {
        if (rear[i] != guard_pattern[i & 3]) {
            rear_hit = i + 1;
            break;
        }
    }
    if (rec->poisoned) {
        QF_GUARD_POISON(front, guard_size);
        QF_GUARD_POISON(rear, guard_size);
    }
    char msg[100];
    if (front_hit) {
        std::snprintf(msg, sizeof(msg), "memfree: %d bytes before allocation %s (size %d) hit",
                      front_hit, rec->owner, (int)rec->size);
        // With both zones damaged the front message is only logged, because block_fault could
        // abort before the rear one is reported.
        if (rear_hit)
            log_error_text(msg);
        else
            block_fault(msg);
    }
    if (rear_hit) {
        std::snprintf(msg, sizeof(msg), "memfree: %d bytes after allocation %s (size %d) hit",
                      rear_hit, rec->owner, (int)rec->size);
        block_fault(msg);
    }
}

void support::memfree(void *block)
{
    if (!block) {
        // Freeing null is logged but does not abort, even with strict blocks.
        log_error_text("memfree: free adr of NULL");
        return;
    }
    support_block *found = nullptr;
    {
        std::lock_guard<std::mutex> hold(block_lock_);
        // Searches by address without reading through the caller's pointer, so an unknown or
        // already freed address is simply not found. Holding the link rather than the record lets
        // the head and inner records be unhooked alike.
        support_block **link = &blocks_;
        while (*link && (*link)->block != block)
            link = &(*link)->next;
        if (*link) {
            found = *link;
            *link = found->next;
        }
    }
    if (!found) {
        block_fault("memfree: wrong free adr");
        return;
    }
    // The record is off the list by now, so the check and the release need no lock.
    memcheck(found);
    // The whole allocation is made accessible again before it goes back to the system allocator.
    if (found->poisoned)
        QF_GUARD_UNPOISON((unsigned char *)found->block - guard_size,
                          2 * guard_size + (size_t)found->size);
    std::free((unsigned char *)found->block - guard_size);
    std::free(found);
}

void support::print_memory_usage(int listing)
{
    uint64_t total = 0;
    // Held for the whole walk, so that memfree cannot release a record being visited. memcheck
    // takes no lock itself, which matters because this mutex is not recursive.
    std::lock_guard<std::mutex> hold(block_lock_);
    for (support_block *rec = blocks_; rec; rec = rec->next) {
        memcheck(rec);
        if (listing && g_os) {
            g_os->printlog_nolf("%d ", (int)rec->size);
            g_os->printlog_text(rec->owner);
        }
        total += rec->size;
    }
    if (g_os)
        g_os->printlog("Total memory usage=%d", (int)total);
}

int support::live_blocks(uint64_t *total_size)
{
    int count = 0;
    uint64_t total = 0;
    std::lock_guard<std::mutex> hold(block_lock_);
    for (support_block *rec = blocks_; rec; rec = rec->next) {
        count++;
        total += rec->size;
    }
    if (total_size)
        *total_size = total;
    return count;
}

// ---- stack-depth probe ----

void support::check_stack(const char *name)
{
    // The address of this local stands for the current stack position. Lower addresses count as
    // deeper, as on a stack that grows downwards.
    char here;
    uintptr_t pos = (uintptr_t)&here;
    uintptr_t deep = stack_deep_.load(std::memory_order_relaxed);
    // A mark of 0 means none was recorded yet, so the first call sets both the deep and the
    // shallow mark.
    if (!deep || pos < deep) {
        stack_deep_.store(pos, std::memory_order_relaxed);
        stack_deep_name_.store(name, std::memory_order_relaxed);
    }
    uintptr_t shallow = stack_shallow_.load(std::memory_order_relaxed);
    if (!shallow || pos > shallow) {
        stack_shallow_.store(pos, std::memory_order_relaxed);
        stack_shallow_name_.store(name, std::memory_order_relaxed);
    }
}

void support::print_stack()
{
    if (!g_os)
        return;
    uintptr_t deep = stack_deep_.load();
    uintptr_t shallow = stack_shallow_.load();
    // The distance between the marks is given in units of 4 bytes: 4096 bytes apart prints 1024.
    // Before any check_stack call it is 0 and both names print as "-".
    g_os->printlog_nolf("support::print_stack size=%d ", (int)((shallow - deep) / 4));
    const char *a = stack_shallow_name_.load();
    const char *b = stack_deep_name_.load();
    g_os->writelogfile(a ? a : "-");
    g_os->writelogfile(" ");
    g_os->printlog_text(b ? b : "-");
}
