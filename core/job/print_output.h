// print_output: the family's generator and the port on a thread of their own, behind the
// screening: screened lines are copied into a bounded ring of chunks (one lock per chunk,
// none per line) and handed on to the target strictly in order.
#ifndef QF_JOB_PRINT_OUTPUT_H
#define QF_JOB_PRINT_OUTPUT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "pipeline/line_sink.h"

class print_output : public line_sink {
public:
    // Bytes a chunk holds at first (a longer line makes its chunk grow), the most lines of a
    // chunk, and how many chunks the ring holds.
    static const int chunk_bytes = 1 << 20;
    static const int chunk_lines = 64;
    static const int chunk_count = 4;

    print_output();
    ~print_output() override;

    // Starts a page whose lines go to target, on the output thread (started with the first
    // page); sent() is asked for the bytes the target has sent after each chunk. 0, or -4
    // when the thread cannot be started.
    int begin_page(line_sink *target, int64_t (*sent)(void *), void *owner);
    int put_line(ditheredline *line) override;
    int put_empty_line() override;
    // Waits until every line taken is with the target: the page's first failure, or 0.
    int end_page();
    // Drops the lines not yet handed on (an aborted page) and waits for the chunk in hand.
    void discard();
    // Ends the thread and frees the ring.
    void finish();
    // The bytes the target had sent when its last chunk was done.
    int64_t bytes_sent() const { return bytes_sent_.load(std::memory_order_relaxed); }

private:
    struct chunk {
        uint8_t *data;
        int64_t capacity;
        int64_t used;
        int count;
    };

    static void *run(void *arg);
    void work();
    // Room for a record of bytes in the chunk being filled (handing it over when it is full,
    // growing it when the record is larger than a chunk); nullptr without memory.
    uint8_t *reserve(int64_t bytes);
    void hand_over();
    // Hands the count records of a chunk on to the target; the first failure, or 0.
    int deliver(uint8_t *data, int count);
    void fail(int result);

    line_sink *target_;
    int64_t (*sent_)(void *);
    void *owner_;

    std::mutex lock_;
    std::condition_variable wake_;      // the thread: a chunk arrived, or the end
    std::condition_variable done_;      // the producer: a chunk is free again
    uint64_t thread_;
    chunk chunks_[chunk_count];
    int filling_, head_, queued_, delivering_, stopping_;
    int failure_;                       // under lock_
    std::atomic<int> failed_;           // failure_ as the producer reads it between lines
    std::atomic<int64_t> bytes_sent_;
};

#endif
