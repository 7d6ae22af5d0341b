// Tests of the buffer list: node reuse, nodes carved from blocks, the checks against damaged,
// foreign and twice-freed nodes, exhaustion of memory and the count checks when emptied.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "support/buffer_list.h"

#if defined(__SANITIZE_ADDRESS__)
#define QF_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QF_TEST_ASAN 1
#endif
#endif
#ifdef QF_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

using qf_test::env_test;

namespace {

// Payload of a node back to the start of its header.
buffer_node *node_of(void *payload)
{
    return (buffer_node *)((char *)payload - buffer_list::default_header_size);
}

} // namespace

TEST_F(env_test, BufferListSizesNodesWithHeaderAndSlack)
{
    buffer_list list;
    EXPECT_EQ(list.get_payload_size(), 0u);
    EXPECT_STREQ(list.get_name(), "");
    EXPECT_EQ(list.set_size(1000, "head passes"), 0);
    EXPECT_EQ(list.get_node_size(), 1000u + 24u + 128u);
    EXPECT_STREQ(list.get_name(), "head passes");

    // The slack behind the payload absorbs writes past its end (checked by the sanitizer).
    char *p = (char *)list.alloc();
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 1000 + 128);
    EXPECT_EQ(node_of(p)->magic, buffer_list::node_magic);

    // A list that holds nodes keeps its size: those nodes would be too small for a larger one.
    EXPECT_EQ(list.set_size(4000, "bigger"), -999);
    EXPECT_EQ(list.get_node_size(), 1152u);
    EXPECT_EQ(list.set_size(UINT32_MAX - 10, "huge"), -999);
    list.free(p);
    list.delete_buffers();
    EXPECT_EQ(list.set_size(UINT32_MAX - 10, "huge"), -999);
    EXPECT_EQ(list.set_size(4000, "bigger"), 0);
    EXPECT_EQ(env_->log(), "");
}

TEST_F(env_test, BufferListReusesTheNodeTakenBackLast)
{
    buffer_list list;
    list.set_size(64, "reuse");
    void *a = list.alloc();
    void *b = list.alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    std::memcpy(b, "kept", 5);
    EXPECT_EQ(list.free(b), 0);
    EXPECT_EQ(list.get_used_count(), 1);
    EXPECT_EQ(list.get_free_count(), 1);

    void *c = list.alloc();
    EXPECT_EQ(c, b);
    EXPECT_STREQ((const char *)c, "kept"); // the payload keeps what the node held
    EXPECT_EQ(list.get_used_count(), 2);
    EXPECT_EQ(list.get_free_count(), 0);

    // Several nodes freed in a mixed order come back last-freed first.
    void *d = list.alloc();
    EXPECT_EQ(list.free(a), 0);   // the oldest (end of the used list)
    EXPECT_EQ(list.free(d), 0);   // the newest (front)
    EXPECT_EQ(list.free(c), 0);   // the only one left
    EXPECT_EQ(list.get_used_count(), 0);
    EXPECT_EQ(list.get_free_count(), 3);
    EXPECT_EQ(list.alloc(), c);
    EXPECT_EQ(list.alloc(), d);
    EXPECT_EQ(list.alloc(), a);
    EXPECT_EQ(list.get_free_count(), 0);
    list.delete_buffers();
    EXPECT_EQ(env_->log(), "");
}

TEST_F(env_test, BufferListFreesFromTheMiddleOfTheUsedList)
{
    buffer_list list;
    list.set_size(16, "middle");
    std::vector<void *> p;
    for (int i = 0; i < 5; i++)
        p.push_back(list.alloc());
    // Used list newest first: p4 p3 p2 p1 p0. Free p2 (middle), p0 (end), p4 (front).
    EXPECT_EQ(list.free(p[2]), 0);
    EXPECT_EQ(list.free(p[0]), 0);
    EXPECT_EQ(list.free(p[4]), 0);
    EXPECT_EQ(list.get_used_count(), 2);
    // The remaining two are still linked correctly: both can be freed.
    EXPECT_EQ(list.free(p[1]), 0);
    EXPECT_EQ(list.free(p[3]), 0);
    EXPECT_EQ(list.get_used_count(), 0);
    EXPECT_EQ(list.get_free_count(), 5);
    list.delete_buffers();
    EXPECT_EQ(env_->log(), "");
}

// Each row allocates count nodes, frees the ones listed (indexes, in order), then frees one
// of them a second time; the second free is refused and the counts stay.
struct double_free_case {
    const char *what;
    int count;
    std::vector<int> freed;
    int again;
    const char *message;
};

TEST_F(env_test, BufferListRefusesAPayloadFreedTwice)
{
    const double_free_case cases[] = {
        {"front of the free list", 2, {1}, 1, "ERROR:\nbuffer_list::free: wrong first node freed\n"},
        {"end of the free list", 3, {0, 1, 2}, 0, "ERROR:\nbuffer_list::free: wrong middle node freed\n"},
        // In the middle of the free list both links point back correctly: only the in-use
        // mark tells that the node is not handed out.
        {"middle of the free list", 3, {0, 1, 2}, 1,
         "ERROR:\nbuffer_list::free: wrong middle node freed\n"},
        {"only node, free", 1, {0}, 0, "ERROR:\nbuffer_list::free: wrong first node freed\n"},
    };
    for (const double_free_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        buffer_list list;
        list.set_size(32, "twice");
        std::vector<void *> p;
        for (int i = 0; i < c.count; i++)
            p.push_back(list.alloc());
        for (int i : c.freed)
            ASSERT_EQ(list.free(p[(size_t)i]), 0);
        int used = list.get_used_count();
        int free_count = list.get_free_count();
        EXPECT_EQ(list.free(p[(size_t)c.again]), -999);
        EXPECT_EQ(env_->log(), c.message);
        EXPECT_EQ(list.get_used_count(), used);
        EXPECT_EQ(list.get_free_count(), free_count);
        // The lists are still whole: every node comes back and the release counts match.
        env_->clear_log();
        for (size_t i = 0; i < c.freed.size(); i++)
            EXPECT_NE(list.alloc(), nullptr);
        EXPECT_EQ(list.get_free_count(), 0);
        list.delete_buffers();
        EXPECT_EQ(env_->log(), "");
    }
}

TEST_F(env_test, BufferListRefusesForeignAndDamagedPayloads)
{
    buffer_list list;
    list.set_size(32, "foreign");
    void *a = list.alloc();
    void *b = list.alloc();

    // An address inside an ordinary buffer: no magic number in front of it.
    alignas(8) unsigned char foreign[96];
    std::memset(foreign, 0, sizeof(foreign));
    EXPECT_EQ(list.free(foreign + 48), -999);
    EXPECT_EQ(list.free(nullptr), -999);
    EXPECT_EQ(env_->log(), "ERROR:\nbuffer_list::free: damaged node freed\n"
                           "ERROR:\nbuffer_list::free: damaged node freed\n");

    // A node whose links were overwritten (a caller writing in front of its payload) and one
    // that is not the front of the used list but has no newer neighbour.
    env_->clear_log();
    buffer_node saved = *node_of(b);
    node_of(b)->older = node_of(b);
    EXPECT_EQ(list.free(a), -999);
    *node_of(b) = saved;
    node_of(a)->newer = nullptr;
    EXPECT_EQ(list.free(a), -999);
    node_of(a)->newer = node_of(b);
    EXPECT_EQ(env_->log(), "ERROR:\nbuffer_list::free: wrong middle node freed\n"
                           "ERROR:\nbuffer_list::free: wrong first node freed\n");
    EXPECT_EQ(list.get_used_count(), 2);
    EXPECT_EQ(list.free(a), 0);
    EXPECT_EQ(list.free(b), 0);
    list.delete_buffers();
}

TEST_F(env_test, BufferListDeleteChecksTheCounts)
{
    // Three allocs and one free: both lists released silently.
    {
        env_->clear_log();
        buffer_list list;
        list.set_size(100, "counts");
        void *a = list.alloc();
        list.alloc();
        list.alloc();
        list.free(a);
        list.delete_buffers();
        EXPECT_EQ(list.get_used_count(), 0);
        EXPECT_EQ(list.get_free_count(), 0);
        EXPECT_EQ(env_->log(), "");
        // The list can be used again afterwards.
        EXPECT_NE(list.alloc(), nullptr);
        list.delete_buffers();
        EXPECT_EQ(env_->log(), "");
    }
    // A damaged node ends the count of its list; the nodes behind it are not counted, so the
    // counts found differ from the counts kept (their memory goes back with the blocks).
    {
        env_->clear_log();
        buffer_list list;
        list.set_size(8, "damaged");
        void *a = list.alloc();
        void *b = list.alloc();
        void *c = list.alloc();
        list.free(c);
        // Used list: b a. Damage b (the front), so a is abandoned as well.
        node_of(b)->magic ^= 1;
        list.delete_buffers();
        EXPECT_EQ(env_->log(), "ERROR:\nbuffer_list::free: damaged node freed\n"
                               "bufferlist_class::delete_buffers: alloc mismatch 2 != 0\n");
        EXPECT_EQ(list.get_used_count(), 0);
        EXPECT_EQ(list.get_free_count(), 0);
        (void)a;
    }
    {
        env_->clear_log();
        buffer_list list;
        list.set_size(8, "damaged free");
        void *a = list.alloc();
        list.alloc();
        list.free(a);
        node_of(a)->magic = 0;
        list.delete_buffers();
        EXPECT_EQ(env_->log(), "ERROR:\nbuffer_list::free: damaged node freed\n"
                               "bufferlist_class::delete_buffers: free mismatch 1 != 0\n");
    }
}

TEST_F(env_test, BufferListDestructorReleasesForgottenNodes)
{
    // The owner forgot delete_buffers: the destructor empties the list (the leak checker of
    // the sanitizer build would report the nodes otherwise), silently.
    {
        buffer_list list;
        list.set_size(256, "forgotten");
        void *a = list.alloc();
        list.alloc();
        list.free(a);
    }
    EXPECT_EQ(env_->log(), "");
}

namespace {

// Block allocator of the tests: counts its calls and refuses blocks once `budget` bytes are
// spent or when a block is larger than `largest`.
struct block_budget {
    static size_t budget, largest;
    static int calls;
    static void *allocate(size_t n)
    {
        calls++;
        if (n > budget || n > largest)
            return nullptr;
        budget -= n;
        return std::malloc(n);
    }
    static void reset(size_t bytes, size_t biggest)
    {
        budget = bytes;
        largest = biggest;
        calls = 0;
        buffer_list::set_node_allocator(allocate);
    }
};
size_t block_budget::budget, block_budget::largest;
int block_budget::calls;

// Restores the system allocator when a test ends, whatever way it ends.
struct allocator_restore {
    ~allocator_restore() { buffer_list::set_node_allocator(nullptr); }
};

} // namespace

TEST_F(env_test, BufferListReportsExhaustion)
{
    // Memory runs out after the first block: the next alloc gives no node, one log line, and
    // the list is unchanged; a node taken back is still handed out without the heap.
    allocator_restore restore;
    block_budget::reset(SIZE_MAX, SIZE_MAX);
    buffer_list list;
    list.set_size(40, "exhausted");
    std::vector<void *> p;
    p.push_back(list.alloc());
    ASSERT_NE(p[0], nullptr);
    block_budget::budget = 0;
    while (void *q = list.alloc())
        p.push_back(q);
    const int held = (int)p.size();
    EXPECT_GT(held, 1);
    EXPECT_EQ(list.get_used_count(), held);
    EXPECT_EQ(list.get_free_count(), 0);
    EXPECT_EQ(list.get_block_count(), 1);
    EXPECT_EQ(env_->log(), "buffer_list::alloc: out of memory\n");
    EXPECT_EQ(list.free(p[0]), 0);
    const int calls = block_budget::calls;
    EXPECT_EQ(list.alloc(), p[0]);
    EXPECT_EQ(block_budget::calls, calls);
    list.delete_buffers();
    EXPECT_EQ(env_->log(), "buffer_list::alloc: out of memory\n");
}

TEST_F(env_test, BufferListCarvesNodesFromFewBlocks)
{
    // Rows: payload size, nodes held at once, largest block the heap gives. Every node must be
    // its own memory (the whole payload and slack of each is written, then checked), the
    // heap is asked once a block, a few dozen times for ten thousand nodes, and not at all when
    // the same number of nodes is taken again after all were given back.
    struct block_case {
        const char *what;
        uint32_t payload;
        int nodes;
        size_t largest;
        int max_blocks;
    } cases[] = {
        {"line-sized nodes", 2000, 10000, SIZE_MAX, 40},
        {"small nodes", 1, 5000, SIZE_MAX, 12},
        {"nodes above the block cap", 2u << 20, 3, SIZE_MAX, 3},
        // The heap refuses anything above one node: every node is its own block.
        {"heap gives one node at a time", 3000, 20, 3300, 20},
    };
    allocator_restore restore;
    for (const block_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        block_budget::reset(SIZE_MAX, c.largest);
        buffer_list list;
        ASSERT_EQ(list.set_size(c.payload, "blocks"), 0);
        const size_t span = c.payload + buffer_list::default_slack;
        std::vector<unsigned char *> p;
        for (int i = 0; i < c.nodes; i++) {
            p.push_back((unsigned char *)list.alloc());
            ASSERT_NE(p.back(), nullptr);
            ASSERT_EQ((uintptr_t)p.back() % 8, 0u);
            std::memset(p.back(), i & 0xFF, span);
        }
        for (int i = 0; i < c.nodes; i++) {
            ASSERT_EQ(p[(size_t)i][0], i & 0xFF);
            ASSERT_EQ(p[(size_t)i][span - 1], i & 0xFF);
            ASSERT_EQ(node_of(p[(size_t)i])->magic, buffer_list::node_magic);
        }
        const int blocks = list.get_block_count();
        EXPECT_LE(blocks, c.max_blocks);
        // With a limit, each block was first asked for at full size and refused.
        EXPECT_EQ(block_budget::calls, c.largest == SIZE_MAX ? blocks : 2 * blocks);
        for (int i = 0; i < c.nodes; i += 2)
            ASSERT_EQ(list.free(p[(size_t)i]), 0);
        for (int i = 1; i < c.nodes; i += 2)
            ASSERT_EQ(list.free(p[(size_t)i]), 0);
        const int calls = block_budget::calls;
        for (int i = 0; i < c.nodes; i++)
            ASSERT_NE(list.alloc(), nullptr);
        EXPECT_EQ(block_budget::calls, calls);
        EXPECT_EQ(list.get_block_count(), blocks);
        list.delete_buffers();
        EXPECT_EQ(list.get_block_count(), 0);
        EXPECT_EQ(env_->log(), "");
    }
}

TEST_F(env_test, BufferListNodesOutOfBoundsWhileNotHandedOut)
{
#ifndef QF_TEST_ASAN
    GTEST_SKIP() << "needs the address checker";
#else
    // A node's payload and slack are in bounds only while it is handed out; the bytes behind
    // the slack never are, so a use after free or an overrun is reported as with heap blocks.
    buffer_list list;
    list.set_size(100, "poisoned");
    char *a = (char *)list.alloc();
    char *b = (char *)list.alloc();
    EXPECT_FALSE(__asan_region_is_poisoned(a, 100 + buffer_list::default_slack));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 100 + buffer_list::default_slack));
    // The next node of the block, not handed out yet.
    EXPECT_TRUE(__asan_address_is_poisoned(b + (b - a)));
    EXPECT_EQ(list.free(a), 0);
    EXPECT_TRUE(__asan_address_is_poisoned(a));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 100 + buffer_list::default_slack - 1));
    // The header stays readable: the list's own checks read it.
    EXPECT_FALSE(__asan_region_is_poisoned(a - buffer_list::default_header_size,
                                           buffer_list::default_header_size));
    EXPECT_EQ(list.alloc(), a);
    EXPECT_FALSE(__asan_region_is_poisoned(a, 100 + buffer_list::default_slack));
    list.delete_buffers();
    EXPECT_EQ(env_->log(), "");
#endif
}
