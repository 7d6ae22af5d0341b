// Tests of the fork-join pool: every item of a piece is done exactly once before run returns,
// piece after piece, with and without helpers (a helper waking late takes nothing of a piece
// gone); the helpers take items beside the caller; the helpers end with finish and with the
// pool, and a pool whose helpers ended works on alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/child_as_user.h"
#include "common/test_env.h"
#include "support/fork_join_pool.h"

namespace qf_test {
namespace {

class fork_join_pool_test : public env_test {};

// A piece that counts the runs of each item and notes the thread of each.
struct counted_piece {
    std::vector<std::atomic<int>> runs;
    std::vector<std::thread::id> by;
    explicit counted_piece(int count) : runs((size_t)count), by((size_t)count) {}
    static void item(void *context, int i)
    {
        auto *p = static_cast<counted_piece *>(context);
        p->by[(size_t)i] = std::this_thread::get_id();
        p->runs[(size_t)i].fetch_add(1);
    }
};

// The threads of the process once a thread ran and ended (a sanitizer starts a thread of its
// own with the first thread of the process).
int threads_at_rest()
{
    fork_join_pool pool;
    pool.start(1);
    pool.finish();
    return thread_count_settled();
}

TEST_F(fork_join_pool_test, EveryItemIsDoneOnceBeforeRunReturns)
{
    const int before = threads_at_rest();
    struct pool_case {
        int helpers;
        int count;    // items a piece
        int pieces;
    } cases[] = {
        {0, 5, 3}, {1, 1, 50}, {1, 2, 500}, {3, 0, 5}, {3, 3, 2000}, {3, 1000, 20},
    };
    for (const pool_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.helpers) + " helpers, " + std::to_string(c.count) +
                     " items");
        fork_join_pool pool;
        EXPECT_EQ(pool.start(c.helpers), c.helpers);
        EXPECT_EQ(thread_count(), before + c.helpers);
        int wrong = 0;
        for (int k = 0; k < c.pieces; k++) {
            // a context of the piece's own: an item done late or twice would show in it, a
            // helper still working on it after run returned would touch a dead object
            auto piece = std::make_unique<counted_piece>(c.count);
            pool.run(c.count, counted_piece::item, piece.get());
            for (const std::atomic<int> &r : piece->runs)
                wrong += r.load() != 1;
        }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(thread_count_down_to(before), before);
}

// Each item of a piece of two waits until the other one has started: the piece ends only
// when a helper takes one item while the caller does the other. Pieces come one right after
// the other (the helpers still wait on the processor for the next) and far apart (the helpers
// have gone to sleep and must be woken).
TEST_F(fork_join_pool_test, HelpersTakeItemsBesideTheCaller)
{
    struct meeting {
        std::mutex lock;
        std::condition_variable met;
        int started = 0;
        bool timed_out = false;
        static void item(void *context, int)
        {
            auto *m = static_cast<meeting *>(context);
            std::unique_lock<std::mutex> hold(m->lock);
            m->started++;
            m->met.notify_all();
            // a pool that left both to one thread would wait here for ever
            if (!m->met.wait_for(hold, std::chrono::seconds(20), [m] { return m->started == 2; }))
                m->timed_out = true;
        }
    };
    struct spacing_case {
        int helpers;
        int gap_ms;    // between pieces
    } cases[] = {{1, 0}, {3, 0}, {1, 5}, {3, 5}};
    for (const spacing_case &c : cases) {
        fork_join_pool pool;
        ASSERT_EQ(pool.start(c.helpers), c.helpers);
        for (int k = 0; k < 20; k++) {
            if (c.gap_ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
            meeting m;
            pool.run(2, meeting::item, &m);
            ASSERT_FALSE(m.timed_out) << c.helpers << " helpers, " << c.gap_ms
                                      << " ms apart, piece " << k;
            EXPECT_EQ(m.started, 2);
        }
    }
}

TEST_F(fork_join_pool_test, HelpersEndWithFinishAndWithThePool)
{
    const int before = threads_at_rest();
    {
        fork_join_pool pool;
        EXPECT_EQ(pool.start(2), 2);
        EXPECT_EQ(pool.start(3), 3);   // one more
        EXPECT_EQ(pool.helpers(), 3);
        EXPECT_EQ(thread_count(), before + 3);
        pool.finish();
        EXPECT_EQ(pool.helpers(), 0);
        EXPECT_EQ(thread_count_down_to(before), before);
        // alone now: every item on the caller's thread
        counted_piece alone(40);
        pool.run(40, counted_piece::item, &alone);
        for (size_t i = 0; i < 40; i++) {
            EXPECT_EQ(alone.runs[i].load(), 1);
            EXPECT_EQ(alone.by[i], std::this_thread::get_id());
        }
        // and with helpers again after a restart
        EXPECT_EQ(pool.start(fork_join_pool::most_helpers + 5), fork_join_pool::most_helpers);
        counted_piece again(300);
        pool.run(300, counted_piece::item, &again);
        int wrong = 0;
        for (const std::atomic<int> &r : again.runs)
            wrong += r.load() != 1;
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(thread_count_down_to(before), before);
}

} // namespace
} // namespace qf_test
