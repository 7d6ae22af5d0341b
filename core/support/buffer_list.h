// buffer_list: a pool of equal-sized buffers (nodes) that are handed out and taken back many
// times per page without going back to the heap, with checks against damaged or foreign nodes.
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

    // Seam for tests: the routine that allocates nodes (nullptr restores the system allocator).
    static void set_node_allocator(void *(*routine)(size_t));

private:
    buffer_list(const buffer_list &) = delete;
    buffer_list &operator=(const buffer_list &) = delete;

    // Releases one list from its first node; the number of nodes released.
    int release_list(buffer_node *first);

    buffer_node *used_;
    buffer_node *free_list_;
    int32_t used_count_;
    int32_t free_count_;
    uint32_t payload_size_;
    uint32_t header_size_;
    uint32_t slack_;
    uint32_t node_size_;
    const char *name_;

    static void *(*node_allocator_)(size_t);
};

#endif
