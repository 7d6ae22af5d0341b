// chunk_ring: a bounded ring of byte chunks between a producer and a thread of the ring's own
// that consumes them strictly in order; one lock per chunk handed over, none per record.
#ifndef QF_JOB_CHUNK_RING_H
#define QF_JOB_CHUNK_RING_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class chunk_ring {
public:
    // How many chunks a ring holds unless told, and at the most.
    static const int chunk_count = 4;
    static const int most_chunks = 16;
    // Threads of the early pass at the most.
    static const int most_early = 4;

    struct chunk {
        uint8_t *data;
        int64_t capacity;   // bytes of data
        int64_t used;       // bytes the producer has filled
        int count;          // records in it
    };

    // What the ring's thread does with each chunk, in order.
    struct consumer {
        virtual ~consumer() = default;
        // Consumes the chunk's records and sets *sent to the progress after them (the bytes
        // sent so far): 0, or the failure that drops the page's remaining chunks.
        virtual int consume(const chunk &c, int64_t *sent) = 0;
    };

    // name: the thread's and the chunks' name in messages. early: a pass over each chunk on
    // threads of the ring's own before target consumes it (nullptr: none); its failures are
    // not looked at. early_threads: how many threads make that pass (1 .. most_early), each
    // on the next chunk not taken yet, so that a chunk may be done before the one ahead of
    // it, while target still gets them in order. chunks: the chunks of the ring (2 ..
    // most_chunks).
    chunk_ring(consumer *target, const char *name, consumer *early = nullptr,
               int early_threads = 1, int chunks = chunk_count);
    ~chunk_ring();

    // Every chunk holds at least bytes (only while the thread is idle between pages): 0, or
    // -4 without memory (the ring then holds no chunks).
    int reserve(int64_t bytes);
    // The chunk being filled, emptied, holds at least bytes: 0, or -4 without memory.
    int grow_filling(int64_t bytes);
    // Room for a record of bytes in the chunk being filled: the chunk is handed over first
    // when it holds most records or lacks the room, and an empty chunk too small for the
    // record grows to it (to least bytes at the least). nullptr without memory.
    uint8_t *add_record(int64_t bytes, int most, int64_t least);
    // The last record added ends bytes sooner than it was added with (0 <= bytes <= its size).
    void shorten_record(int64_t bytes) { chunks_[filling_].used -= bytes; }
    // Takes back the last record added, of bytes (nothing was added after it).
    void drop_record(int64_t bytes)
    {
        chunks_[filling_].used -= bytes;
        chunks_[filling_].count--;
    }
    // Starts a page (the threads started with the first page): empty chunks, no failure, the
    // progress figure sent. 0, or -4 when the threads cannot be started.
    int begin_page(int64_t sent);
    // The chunk the producer fills.
    chunk &filling() { return chunks_[filling_]; }
    // Hands the chunk being filled to the thread (waits while the ring is full) and gives the
    // producer the next one, empty.
    void hand_over();
    // The page's first failure so far, or 0 (no lock).
    int failed() const { return failed_.load(std::memory_order_acquire); }
    // Records a failure of the producer's own as the page's, unless one came first.
    void fail(int result);
    // Hands over the chunk being filled, if it holds records, and waits until every chunk is
    // consumed: the page's first failure, or 0.
    int drain();
    // Drops the chunks not yet consumed (an aborted page) and waits for the one in hand.
    void discard();
    // Ends the threads and frees the chunks.
    void finish();
    // The progress figure after the last chunk consumed (or as noted).
    int64_t bytes_sent() const { return bytes_sent_.load(std::memory_order_relaxed); }
    void note_sent(int64_t sent) { bytes_sent_.store(sent, std::memory_order_relaxed); }
    int running() const { return thread_ != 0; }
    // Chunks handed over and not yet consumed (the one in hand included).
    int pending();
    // The chunks of the ring.
    int chunks() const { return count_; }

private:
    static void *run(void *arg);
    static void *run_early(void *arg);
    void work();
    void work_early();
    void free_chunks();
    // The early threads asked to end are joined.
    void join_early();

    consumer *target_;
    consumer *early_;
    const char *name_;
    int count_;                         // chunks of the ring
    int early_count_;                   // threads of the early pass
    std::mutex lock_;
    std::condition_variable wake_;      // the thread: a chunk arrived, or the end
    std::condition_variable done_;      // the producer: a chunk is free again
    std::condition_variable wake_early_;    // the early pass: a chunk arrived, or the end
    uint64_t thread_;
    uint64_t early_threads_[most_early];
    int taken_;                         // chunks from the head the early pass has taken
    int early_busy_;                    // chunks the early pass holds
    int prepared_[most_chunks];         // the early pass is done with the chunk
    chunk chunks_[most_chunks];
    int filling_;                       // the chunk being filled (its index)
    int head_, queued_;                 // the oldest chunk handed over, and how many are
    int consuming_;                     // the thread holds the head chunk
    int stopping_;
    int dropping_;                      // the producer drops the chunks not in hand
    int failure_;                       // under lock_
    std::atomic<int> failed_;           // failure_ as the producer reads it between records
    std::atomic<int64_t> bytes_sent_;
};

#endif
