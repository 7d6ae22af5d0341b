// buffer_list: a pool of equal-sized buffers (nodes), carved from blocks, handed out and taken
// back many times per page without going back to the heap; damaged or foreign nodes are refused.
#ifndef QF_SUPPORT_BUFFER_LIST_H
#define QF_SUPPORT_BUFFER_LIST_H

#include <cstddef>
#include <cstdint>

// Header in front of every payload: the list links, the magic number and the in-use mark.
struct buffer_node {
    buffer_node *newer;   // neighbour towards the front of its list
    buffer_node *older;   // neighbour towards the end of its list
    uint32_t magic;       // buffer_list::node_magic while the node belongs to a list
    uint32_t in_use;      // 1 while the node is handed out, 0 while it waits on the free list
};

class buffer_list {
public:
    // Magic number of a node header.
    static constexpr uint32_t node_magic = 0xF10A57EF;
    // Bytes of the header in front of every payload.
    static constexpr uint32_t default_header_size = 24;
    // Extra bytes allocated behind every payload.
    static constexpr uint32_t default_slack = 128;

    // Empty lists, payload size 0, empty name.
    buffer_list();
    // Releases whatever nodes are still held (the owner normally calls delete_buffers before).
    ~buffer_list();

    // Sets the payload size and the name of the list and recomputes the node size.
    // 0, or -999 while nodes exist or when the node size would not fit in 32 bits.
    int set_size(uint32_t payload_size, const char *name);
    // A node's payload (its previous contents), or nullptr when no memory is left.
    void *alloc();
    // Takes a node back onto the free list: 0, or -999 when the payload is no handed-out
    // node of this list (reported, nothing changes).
    int free(void *payload);
    // Releases every node of both lists and logs count mismatches; both counts become 0.
    void delete_buffers();

    int get_used_count() const { return used_count_; }
    int get_free_count() const { return free_count_; }
    uint32_t get_payload_size() const { return payload_size_; }
    uint32_t get_node_size() const { return node_size_; }
    const char *get_name() const { return name_; }

    // Blocks of nodes taken from the system allocator so far (released by delete_buffers).
    int get_block_count() const { return block_count_; }

    // Seam for tests: the routine that allocates node blocks (nullptr restores the system
    // allocator). Blocks are released with free().
    static void set_node_allocator(void *(*routine)(size_t));

private:
    buffer_list(const buffer_list &) = delete;
    buffer_list &operator=(const buffer_list &) = delete;

    // Counts one list from its first node up to a damaged node; the number of nodes found.
    int count_list(buffer_node *first);
    // A node never handed out before, carved from the current block or from a new one.
    buffer_node *new_node();

    buffer_node *used_;
    buffer_node *free_list_;
    int32_t used_count_;
    int32_t free_count_;
    uint32_t payload_size_;
    uint32_t header_size_;
    uint32_t slack_;
    uint32_t node_size_;
    const char *name_;

    // Nodes are carved from blocks of many nodes, so a page's lines do not each go to the heap.
    // A block starts with the link to the block made before it; nodes follow at a fixed stride.
    void *blocks_;          // newest block, nullptr when none
    char *next_fresh_;      // next node of the newest block not handed out yet
    uint32_t fresh_left_;   // nodes of the newest block not handed out yet
    uint32_t block_nodes_;  // nodes the next block is made for (doubles up to a byte cap)
    size_t node_stride_;    // node size rounded up, plus a guard gap before the next node
    int32_t block_count_;

    static void *(*node_allocator_)(size_t);
};

#endif
