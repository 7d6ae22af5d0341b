// buffer_list: equal-sized nodes carved from blocks, kept on a used list and a free list and
// recycled without touching the heap; damaged, foreign and twice-freed nodes are reported.
#include "support/buffer_list.h"

#include <cstdint>
#include <cstdlib>

#include "system/os_class.h"

#if defined(__SANITIZE_ADDRESS__)
#define QF_LIST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_LIST_ASAN 1
#endif
#endif

#ifdef QF_LIST_ASAN
#include <sanitizer/asan_interface.h>
// Under the address checker a node's payload and slack are out of bounds while the node waits
// on the free list or has not been handed out yet, and the guard gap behind each node always is:
// a use after free or a write past the slack is reported as it was with one heap block a node.
static void poison(void *p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
static void unpoison(void *p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
static void poison(void *, size_t) {}
static void unpoison(void *, size_t) {}
#endif

namespace {
// Bytes in front of the first node of a block (the link to the older block and the block's
// size), a multiple of 16
// so that every node keeps the alignment of a heap block.
constexpr size_t block_header = 16;
// Gap behind each node, never handed out (out of bounds for the address checker).
constexpr size_t node_guard = 16;
// Nodes of the first block; each further block is made for twice as many ...
constexpr uint32_t first_block_nodes = 8;
// ... until a block would exceed this many bytes (a block always holds at least one node).
constexpr size_t block_byte_cap = size_t(1) << 20;
} // namespace

static_assert(sizeof(buffer_node) <= buffer_list::default_header_size,
              "the node header must fit in the header size");

// A list may still be emptied after the system layer is gone (a list destroyed late), so
// every message goes through these two checks.
static void list_error(const char *message)
{
    if (g_os)
        g_os->printerror(message);
}

static void list_log(const char *format, int a = 0, int b = 0)
{
    if (g_os)
        g_os->printlog(format, a, b);
}

// Puts node at the newest end of a list (the used list or the free list).
static void push_newest(buffer_node *&list, buffer_node *node)
{
    node->newer = nullptr;
    node->older = list;
    if (list)
        list->newer = node;
    list = node;
}

// Takes the newest node off a list that is not empty.
static void pop_newest(buffer_node *&list)
{
    list = list->older;
    if (list)
        list->newer = nullptr;
}

void *(*buffer_list::node_allocator_)(size_t) = nullptr;

void buffer_list::set_node_allocator(void *(*routine)(size_t))
{
    node_allocator_ = routine;
}

buffer_list::buffer_list()
    : used_(nullptr), free_list_(nullptr), used_count_(0), free_count_(0), payload_size_(0),
      header_size_(default_header_size), slack_(default_slack),
      node_size_(default_header_size + default_slack), name_(""), blocks_(nullptr),
      next_fresh_(nullptr), fresh_left_(0), block_nodes_(first_block_nodes), node_stride_(0),
      block_count_(0)
{
}

buffer_list::~buffer_list()
{
    // Empty after the owner's delete_buffers, so this only catches an owner that forgot it.
    delete_buffers();
}

int buffer_list::set_size(uint32_t payload_size, const char *name)
{
    // Nodes already made are smaller or larger than the new size: callers would overrun them.
    if (used_ || free_list_ || blocks_)
        return QF_FAILED;
    if (payload_size > UINT32_MAX - header_size_ - slack_)
        return QF_FAILED;
    payload_size_ = payload_size;
    name_ = name ? name : "";
    node_size_ = payload_size_ + header_size_ + slack_;
    return QF_OK;
}

buffer_node *buffer_list::new_node()
{
    if (!fresh_left_) {
        // Node size rounded up to 16 plus the guard; a size the address space cannot hold
        // is treated as memory that is not there.
        uint64_t stride = ((uint64_t)node_size_ + 15) / 16 * 16 + node_guard;
        if (stride > (SIZE_MAX - block_header) / 2)
            return nullptr;
        node_stride_ = (size_t)stride;
        uint32_t nodes = block_nodes_;
        if (block_header + nodes * node_stride_ > block_byte_cap) {
            nodes = (uint32_t)((block_byte_cap - block_header) / node_stride_);
            if (!nodes)
                nodes = 1;
        }
        void *block = nullptr;
        // A block of many nodes that cannot be had still leaves room for one node.
        size_t bytes;
        for (;;) {
            bytes = block_header + nodes * node_stride_;
            block = node_allocator_ ? node_allocator_(bytes) : std::malloc(bytes);
            if (block || nodes == 1)
                break;
            nodes = 1;
        }
        if (!block)
            return nullptr;
        ((void **)block)[0] = blocks_;
        ((size_t *)block)[1] = bytes;
        blocks_ = block;
        block_count_++;
        next_fresh_ = (char *)block + block_header;
        fresh_left_ = nodes;
        poison(next_fresh_, nodes * node_stride_);
        if (nodes == block_nodes_ && block_nodes_ <= UINT32_MAX / 2)
            block_nodes_ *= 2;
    }
    buffer_node *node = (buffer_node *)next_fresh_;
    unpoison(node, node_size_);
    next_fresh_ += node_stride_;
    fresh_left_--;
    return node;
}

void *buffer_list::alloc()
{
    buffer_node *node = free_list_;
    if (node) {
        pop_newest(free_list_);
        free_count_--;
        unpoison((char *)node + header_size_, node_size_ - header_size_);
    } else {
        node = new_node();
        if (!node) {
            list_log("buffer_list::alloc: out of memory");
            return nullptr;
        }
        node->magic = node_magic;
    }
    node->in_use = 1;
    push_newest(used_, node);
    used_count_++;
    return (char *)node + header_size_;
}

int buffer_list::free(void *payload)
{
    if (!payload) {
        list_error("buffer_list::free: damaged node freed");
        return QF_FAILED;
    }
    buffer_node *node = (buffer_node *)((char *)payload - header_size_);
    if (node->magic != node_magic) {
        list_error("buffer_list::free: damaged node freed");
        return QF_FAILED;
    }
    // A node on the free list can have links that look right (in the middle of the free
    // list), so the in-use mark decides whether it is handed out at all.
    if (node->newer) {
        if (!node->in_use || node->newer->older != node ||
            (node->older && node->older->newer != node)) {
            list_error("buffer_list::free: wrong middle node freed");
            return QF_FAILED;
        }
        node->newer->older = node->older;
        if (node->older)
            node->older->newer = node->newer;
    } else {
        if (!node->in_use || node != used_) {
            list_error("buffer_list::free: wrong first node freed");
            return QF_FAILED;
        }
        pop_newest(used_);
    }
    node->in_use = 0;
    push_newest(free_list_, node);
    poison(payload, node_size_ - header_size_);
    used_count_--;
    free_count_++;
    return QF_OK;
}

int buffer_list::count_list(buffer_node *first)
{
    int count = 0;
    for (buffer_node *node = first; node; node = node->older) {
        if (node->magic != node_magic) {
            // The links of a damaged node cannot be trusted: the rest of the list is not
            // counted (its memory goes back with the blocks all the same).
            list_error("buffer_list::free: damaged node freed");
            break;
        }
        count++;
    }
    return count;
}

void buffer_list::delete_buffers()
{
    int free_found = count_list(free_list_);
    int used_found = count_list(used_);
    while (blocks_) {
        void *older = ((void **)blocks_)[0];
        // Payloads of nodes on the free list, fresh nodes and the guards are poisoned.
        unpoison(blocks_, ((size_t *)blocks_)[1]);
        std::free(blocks_);
        blocks_ = older;
    }
    free_list_ = nullptr;
    used_ = nullptr;
    next_fresh_ = nullptr;
    fresh_left_ = 0;
    block_nodes_ = first_block_nodes;
    block_count_ = 0;
    if (used_found != used_count_)
        list_log("bufferlist_class::delete_buffers: alloc mismatch %d != %d", used_count_,
                 used_found);
    if (free_found != free_count_)
        list_log("bufferlist_class::delete_buffers: free mismatch %d != %d", free_count_,
                 free_found);
    used_count_ = 0;
    free_count_ = 0;
}
