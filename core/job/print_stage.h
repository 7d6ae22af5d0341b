// print_stage: the printing stage of the job's page loop (the printer driver's line path:
// colour conversion, screening, the family's generator, the port) on a thread of its own, fed
// through a bounded queue of composed lines, so that composing the next lines overlaps
// printing these; the family's generator and the port run behind the screening on a thread
// of their own (print_output). With one thread the lines go to the driver as they come.
#ifndef QF_JOB_PRINT_STAGE_H
#define QF_JOB_PRINT_STAGE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "job/print_output.h"

class pdrive_class;

class print_stage {
public:
    // Bytes of lines handed over at a time, and how many such chunks the queue holds.
    static const int chunk_bytes = 1 << 20;
    static const int chunk_count = 4;
    // Most lines of a chunk.
    static const int chunk_lines = 64;

    // threaded: print on a thread of the stage's own (started with the first page).
    explicit print_stage(int threaded);
    ~print_stage();

    // Starts a page's lines: each is line_bytes long and printed as the line request of the
    // command, width and palette given. 0, or -4 when the queue cannot be made or the thread
    // not started.
    int begin_page(pdrive_class *pdrive, int line_bytes, uint32_t command, uint32_t width,
                   const uint8_t *palette);
    // Prints one line (the stage keeps a copy): 0 so far, or the first failure of the page's
    // lines, after which further lines are dropped.
    int send_line(const uint8_t *line);
    // Waits until every line handed over is printed: the page's first failure, or 0.
    int end_page();
    // Drops the lines not yet printed (an aborted page) and waits for the one in print.
    void discard();
    // The bytes the driver had sent when its last lines were printed.
    int64_t bytes_sent() const { return bytes_sent_.load(std::memory_order_relaxed); }
    // Ends the thread (the stage prints nothing further until the next begin_page).
    void finish();
    int threaded() const { return threaded_; }

private:
    struct chunk {
        uint8_t *lines;
        int count;
    };
    // The driver's printer calls, as the output thread makes them.
    struct driver_lines : line_sink {
        pdrive_class *pdrive = nullptr;
        int put_line(ditheredline *line) override;
        int put_empty_line() override;
    };
    static int64_t driver_bytes_sent(void *pdrive);

    static void *run(void *arg);
    void work();
    int alloc_queue(int line_bytes);
    void free_queue();
    // Hands the chunk being filled to the thread (waits while the queue is full).
    void hand_over();
    // Prints count lines of a chunk; the failure of the first one that fails, or 0.
    int print_lines(const uint8_t *lines, int count);

    int threaded_;
    pdrive_class *pdrive_;
    uint32_t command_, width_;
    const uint8_t *palette_;
    int line_bytes_, lines_per_chunk_;

    std::mutex lock_;
    std::condition_variable wake_;      // the thread: a chunk arrived, or the end
    std::condition_variable done_;      // the page loop: a chunk is free again
    uint64_t thread_;
    chunk chunks_[chunk_count];
    int queue_capacity_;                // bytes of each chunk's buffer
    int filling_;                       // the chunk being filled by the page loop (its index)
    int head_, queued_;                 // the oldest chunk handed over, and how many are
    int printing_;                      // the thread prints a chunk
    int stopping_;
    int failure_;
    std::atomic<int> failed_;           // failure_ as the page loop reads it between chunks
    std::atomic<int64_t> bytes_sent_;
    driver_lines driver_lines_;
    print_output output_;
};

#endif
