// Tests of the buffer list: node reuse, the checks against damaged, foreign and twice-freed
// nodes, exhaustion of memory and the count checks when the list is emptied.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "support/buffer_list.h"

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
    // A damaged node ends the release of its list; the nodes behind it are abandoned and the
    // counts found differ from the counts kept.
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
        std::free(node_of(a));
        std::free(node_of(b));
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
        std::free(node_of(a));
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

TEST_F(env_test, BufferListReportsExhaustion)
{
    // Memory runs out after two nodes: the third alloc gives no node, one log line, and the
    // list is unchanged; a node taken back is still handed out without the heap.
    static int budget;
    budget = 2;
    buffer_list::set_node_allocator([](size_t n) -> void * {
        return budget-- > 0 ? std::malloc(n) : nullptr;
    });
    buffer_list list;
    list.set_size(40, "exhausted");
    void *a = list.alloc();
    void *b = list.alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list.alloc(), nullptr);
    EXPECT_EQ(list.get_used_count(), 2);
    EXPECT_EQ(list.get_free_count(), 0);
    EXPECT_EQ(env_->log(), "buffer_list::alloc: out of memory\n");
    list.free(a);
    EXPECT_EQ(list.alloc(), a);
    buffer_list::set_node_allocator(nullptr);
    list.delete_buffers();
}
