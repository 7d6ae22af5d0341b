// buffer_list: equal-sized nodes kept on a used list and a free list, recycled without touching
// the heap; damaged, foreign and twice-freed nodes are reported and left alone.
#include "support/buffer_list.h"

#include <cstdlib>

#include "system/os_class.h"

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
      node_size_(default_header_size + default_slack), name_("")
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
    if (used_ || free_list_)
        return QF_FAILED;
    if (payload_size > UINT32_MAX - header_size_ - slack_)
        return QF_FAILED;
    payload_size_ = payload_size;
    name_ = name ? name : "";
    node_size_ = payload_size_ + header_size_ + slack_;
    return QF_OK;
}

void *buffer_list::alloc()
{
    buffer_node *node = free_list_;
    if (node) {
        pop_newest(free_list_);
        free_count_--;
    } else {
        node = (buffer_node *)(node_allocator_ ? node_allocator_(node_size_)
                                                : std::malloc(node_size_));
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
    used_count_--;
    free_count_++;
    return QF_OK;
}

int buffer_list::release_list(buffer_node *first)
{
    int count = 0;
    buffer_node *node = first;
    while (node) {
        if (node->magic != node_magic) {
            // The links of a damaged node cannot be trusted: the rest of the list is abandoned.
            list_error("buffer_list::free: damaged node freed");
            break;
        }
        buffer_node *older = node->older;
        std::free(node);
        count++;
        node = older;
    }
    return count;
}

void buffer_list::delete_buffers()
{
    int free_found = release_list(free_list_);
    int used_found = release_list(used_);
    free_list_ = nullptr;
    used_ = nullptr;
    if (used_found != used_count_)
        list_log("bufferlist_class::delete_buffers: alloc mismatch %d != %d", used_count_,
                 used_found);
    if (free_found != free_count_)
        list_log("bufferlist_class::delete_buffers: free mismatch %d != %d", free_count_,
                 free_found);
    used_count_ = 0;
    free_count_ = 0;
}
