// Tests of the ring of chunks between a producer and its consuming thread: chunks are
// consumed whole and in order through a ring smaller than the page, the first failure (the
// consumer's or the producer's) drops the page's later chunks and is its result, an aborted
// page drops exactly the queued chunks, records fill a chunk up to their most or its room
// (an empty chunk grows to a larger one), and the thread ends with the ring; an early pass on
// one or more threads of its own works on every chunk before the consumer gets it, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/child_as_user.h"
#include "common/test_env.h"
#include "job/chunk_ring.h"
#include "support/result_codes.h"

namespace qf_test {
namespace {

// Writes down each chunk it gets (its records' bytes), fails chunk `failing`, and with the
// gate closed holds the first chunk until it opens.
struct chunk_log : chunk_ring::consumer {
    std::vector<std::string> chunks;
    int failing = -1;
    std::mutex lock;
    std::condition_variable opened;
    bool gate_closed = false;
    std::atomic<int> entered{0};
    int consume(const chunk_ring::chunk &c, int64_t *sent) override
    {
        entered++;
        {
            std::unique_lock<std::mutex> hold(lock);
            opened.wait(hold, [this] { return !gate_closed; });
        }
        chunks.push_back(std::string((const char *)c.data, (size_t)c.used) + "#" +
                         std::to_string(c.count));
        *sent = (int64_t)chunks.size() * 100;
        return (int)chunks.size() - 1 == failing ? QF_WRITE_FAILED : QF_OK;
    }
    void open()
    {
        std::lock_guard<std::mutex> hold(lock);
        gate_closed = false;
        opened.notify_all();
    }
};

// Fills the producer's chunk with chunk k's records: k % 5 + 1 bytes of the letter of k.
std::string fill(chunk_ring &ring, int k)
{
    chunk_ring::chunk &c = ring.filling();
    const int n = k % 5 + 1;
    for (int i = 0; i < n; i++) {
        c.data[c.used++] = (uint8_t)('a' + k % 26);
        c.count++;
    }
    return std::string((size_t)n, (char)('a' + k % 26)) + "#" + std::to_string(n);
}

class chunk_ring_test : public env_test {};

// Aborts a page while the consumer holds chunk 0 (`first`, already filled): chunks 1 and 2
// are queued behind it and, with `producer_filling`, chunk 3 is being filled. Only `first`
// is consumed, and the end of the page sends nothing more.
void abort_while_held(chunk_ring &ring, chunk_log &log, const std::string &first,
                      bool producer_filling)
{
    ring.hand_over();
    while (log.entered.load() == 0)
        std::this_thread::yield();
    fill(ring, 1);
    ring.hand_over();
    fill(ring, 2);
    ring.hand_over();
    if (producer_filling)
        fill(ring, 3);
    std::thread aborting([&ring] { ring.discard(); });
    // discard leaves only the chunk in hand, then waits for it
    while (ring.pending() != 1)
        std::this_thread::yield();
    log.open();
    aborting.join();
    EXPECT_EQ(ring.pending(), 0);
    EXPECT_EQ(log.chunks, std::vector<std::string>{first});
    // the producer's chunk was emptied with the rest: the end of the page sends nothing
    EXPECT_EQ(ring.drain(), QF_OK);
    EXPECT_EQ(log.chunks.size(), 1u);
}

// The threads of the process once a ring's thread ran (a sanitizer starts a thread of its own
// with the first thread of the process).
int threads_at_rest()
{
    chunk_log log;
    chunk_ring ring(&log, "chunk_ring_test");
    ring.begin_page(0);
    ring.drain();
    ring.finish();
    return thread_count_settled();
}

TEST_F(chunk_ring_test, ChunksAreConsumedInOrderUntilTheFirstFailure)
{
    struct ring_case {
        const char *name;
        int chunks;
        int consumer_fails;     // chunk index, or -1
        int producer_fails;     // before handing over this chunk, or -1
        int result;
    } cases[] = {
        {"one chunk, left in the producer's hands until the end", 1, -1, -1, QF_OK},
        {"many times the ring", 50, -1, -1, QF_OK},
        {"the consumer fails in the middle", 50, 20, -1, QF_WRITE_FAILED},
        {"the consumer fails on the last chunk", 12, 11, -1, QF_WRITE_FAILED},
        {"the producer runs out of memory", 30, -1, 9, QF_NO_MEMORY},
    };
    const int before = threads_at_rest();
    for (const ring_case &c : cases) {
        SCOPED_TRACE(c.name);
        chunk_log log;
        chunk_ring ring(&log, "chunk_ring_test");
        ASSERT_EQ(ring.reserve(8), QF_OK);
        // two pages: the second starts clean after the first one's failure
        for (int page = 0; page < 2; page++) {
            log.chunks.clear();
            log.failing = page ? -1 : c.consumer_fails;
            ASSERT_EQ(ring.begin_page(0), QF_OK);
            EXPECT_EQ(thread_count(), before + 1);
            std::vector<std::string> expected;
            for (int k = 0; k < c.chunks; k++) {
                if (!page && k == c.producer_fails) {
                    ring.fail(QF_NO_MEMORY);
                    break;
                }
                expected.push_back(fill(ring, k));
                if (k + 1 < c.chunks)
                    ring.hand_over();
            }
            EXPECT_EQ(ring.drain(), page ? QF_OK : c.result);
            EXPECT_EQ(ring.failed(), page ? QF_OK : c.result);
            if (!page && c.consumer_fails >= 0)
                expected.resize((size_t)c.consumer_fails + 1);
            if (!page && c.producer_fails >= 0)
                // the chunks handed over before the failure were consumed already or dropped
                EXPECT_LE(log.chunks.size(), (size_t)c.producer_fails);
            else
                EXPECT_EQ(log.chunks, expected);
            EXPECT_EQ(ring.bytes_sent(), (int64_t)log.chunks.size() * 100);
            EXPECT_EQ(ring.pending(), 0);
        }
        ring.finish();
        EXPECT_FALSE(ring.running());
        EXPECT_EQ(thread_count_down_to(before), before);
    }
}

TEST_F(chunk_ring_test, AnAbortedPageDropsTheQueuedChunks)
{
    const int before = threads_at_rest();
    chunk_log log;
    {
        chunk_ring ring(&log, "chunk_ring_test");
        ASSERT_EQ(ring.reserve(8), QF_OK);
        ASSERT_EQ(ring.begin_page(0), QF_OK);
        log.gate_closed = true;
        // chunk 0 in the consumer's hands, 1 and 2 queued, 3 being filled
        abort_while_held(ring, log, fill(ring, 0), true);
        // records: a chunk takes at most `most` of them, or what fits; an empty chunk grows
        // to a record larger than it
        ASSERT_EQ(ring.begin_page(0), QF_OK);
        log.chunks.clear();
        const std::string big(4096, 'z');
        for (const std::string &record : {std::string("ab"), std::string("cd"), std::string("ef"),
                                          std::string("ghijklm"), big}) {
            uint8_t *at = ring.add_record((int64_t)record.size(), 2, 4);
            ASSERT_NE(at, nullptr);
            std::memcpy(at, record.data(), record.size());
        }
        EXPECT_EQ(ring.drain(), QF_OK);
        const std::vector<std::string> records = {"abcd#2", "ef#1", "ghijklm#1", big + "#1"};
        EXPECT_EQ(log.chunks, records);
        // left with queued chunks, the ring's end joins its thread
        ASSERT_EQ(ring.begin_page(0), QF_OK);
        for (int k = 0; k < 3; k++) {
            fill(ring, k);
            ring.hand_over();
        }
    }
    EXPECT_EQ(thread_count_down_to(before), before);
}

// The early pass of a ring: upper-cases every chunk's records and answers with a failure,
// which the ring does not look at. Told to hold the next chunk, its pass over that chunk
// waits until another chunk was passed (on another thread), so that the chunk behind is ready
// first.
struct upper_pass : chunk_ring::consumer {
    std::atomic<int> chunks{0};
    bool hold_first = false;
    bool held_in_vain = false;
    std::mutex lock;
    std::condition_variable passed;
    int consume(const chunk_ring::chunk &c, int64_t *) override
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            if (hold_first) {
                hold_first = false;
                // a bound on the wait, so that a ring with one early thread fails instead of
                // hanging
                if (!passed.wait_for(hold, std::chrono::seconds(20),
                                     [this] { return chunks.load() > 0; }))
                    held_in_vain = true;
            }
        }
        for (int64_t i = 0; i < c.used; i++)
            c.data[i] = (uint8_t)(c.data[i] - 'a' + 'A');
        {
            std::lock_guard<std::mutex> hold(lock);
            chunks++;
        }
        passed.notify_all();
        return QF_WRITE_FAILED;
    }
    void hold_next(bool on)
    {
        std::lock_guard<std::mutex> hold(lock);
        hold_first = on;
    }
    bool waited_in_vain()
    {
        std::lock_guard<std::mutex> hold(lock);
        return held_in_vain;
    }
};

std::string upper(std::string s)
{
    for (char &ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = (char)(ch - 'a' + 'A');
    return s;
}

TEST_F(chunk_ring_test, AnEarlyPassWorksOnEveryChunkBeforeItsConsumer)
{
    const int before = threads_at_rest();
    struct early_case {
        const char *name;
        int early_threads;
        int ring_chunks;
        int chunks;
        int consumer_fails;
        bool second_done_first;     // the pass over the page's second chunk ends first
        int result;
    } cases[] = {
        {"one chunk", 1, 4, 1, -1, false, QF_OK},
        {"many times the ring", 1, 4, 60, -1, false, QF_OK},
        {"the consumer fails in the middle", 1, 4, 40, 17, false, QF_WRITE_FAILED},
        {"two early threads, one chunk", 2, 8, 1, -1, false, QF_OK},
        {"two early threads, the second chunk ready first", 2, 8, 60, -1, true, QF_OK},
        {"two early threads in a small ring", 2, 3, 50, -1, true, QF_OK},
        {"two early threads, the consumer fails", 2, 8, 40, 17, true, QF_WRITE_FAILED},
        {"four early threads", 4, 16, 90, -1, true, QF_OK},
    };
    for (const early_case &c : cases) {
        SCOPED_TRACE(c.name);
        chunk_log log;
        upper_pass early;
        chunk_ring ring(&log, "chunk_ring_test", &early, c.early_threads, c.ring_chunks);
        EXPECT_EQ(ring.chunks(), c.ring_chunks);
        ASSERT_EQ(ring.reserve(8), QF_OK);
        for (int page = 0; page < 2; page++) {
            log.chunks.clear();
            log.failing = page ? -1 : c.consumer_fails;
            early.hold_next(!page && c.second_done_first);
            ASSERT_EQ(ring.begin_page(0), QF_OK);
            EXPECT_EQ(thread_count(), before + 1 + c.early_threads);
            std::vector<std::string> expected;
            for (int k = 0; k < c.chunks; k++) {
                expected.push_back(upper(fill(ring, k)));
                if (k + 1 < c.chunks)
                    ring.hand_over();
            }
            EXPECT_EQ(ring.drain(), page ? QF_OK : c.result);
            if (!page && c.consumer_fails >= 0)
                expected.resize((size_t)c.consumer_fails + 1);
            EXPECT_EQ(log.chunks, expected);
            EXPECT_EQ(ring.pending(), 0);
            EXPECT_FALSE(early.waited_in_vain());
        }
        ring.finish();
        EXPECT_EQ(thread_count_down_to(before), before);
    }
    // an aborted page: the chunk in the consumer's hands is finished, the queued ones go
    // unread, and the ring's end joins all threads with chunks left queued
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        chunk_log log;
        upper_pass early;
        {
            chunk_ring ring(&log, "chunk_ring_test", &early, threads, 4 * threads);
            ASSERT_EQ(ring.reserve(8), QF_OK);
            ASSERT_EQ(ring.begin_page(0), QF_OK);
            log.gate_closed = true;
            abort_while_held(ring, log, upper(fill(ring, 0)), false);
            ASSERT_EQ(ring.begin_page(0), QF_OK);
            for (int k = 0; k < 3; k++) {
                fill(ring, k);
                ring.hand_over();
            }
        }
        EXPECT_EQ(thread_count_down_to(before), before);
    }
}

} // namespace
} // namespace qf_test
