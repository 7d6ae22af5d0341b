// image_band_reader: the output lines of an image made ahead by several threads, in bands of
// lines that each thread makes on its own, and handed to the line reader in order.
#ifndef QF_JOB_IMAGE_BAND_READER_H
#define QF_JOB_IMAGE_BAND_READER_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "support/fork_join_pool.h"

class image_band_reader {
public:
    // Makes lines first .. first + count - 1 into lines (count lines of the line length one
    // after the other) with the maker `maker` (0 .. makers - 1, used by one thread at a
    // time): 0, or a failure code. Called from the reader's threads.
    typedef int (*make_fn)(void *owner, int maker, int first, int count, unsigned char *lines);

    // Lines of a band at the most.
    static const int band_lines = 32;
    // Makers (threads) at the most: the thread of the reader and its pool's helpers.
    static const int most_makers = fork_join_pool::most_helpers + 1;

    image_band_reader();
    ~image_band_reader();

    // Starts making the line_count lines of line_bytes each with makers threads, each band
    // of band_lines lines by one maker, a batch of makers bands at a time while the previous
    // batch is read: 0, or -4 when the buffers cannot be made or the thread not started.
    int start(int makers, int64_t line_bytes, int line_count, make_fn make, void *owner);
    // Line n (asked in order, from 0), once its band is made; none when its band failed.
    // The lines of the batch before its own may be made over from then on.
    const unsigned char *line(int n);
    // Stops the making (a batch being made is finished first) and frees the buffers.
    void stop();
    // The makers of the lines (0 before start).
    int makers() const { return makers_; }

private:
    static void *run_batches(void *arg);
    static void make_band(void *context, int item);
    // Makes batches in turn until every line is made or the reader stops.
    void produce();

    std::mutex lock_;
    std::condition_variable changed_;
    fork_join_pool pool_;
    unsigned char *buffers_[2];   // two batches, one read while the other is made
    int batch_ready_[2];          // the batch a buffer holds, -1 for none
    int batch_result_[2];
    int64_t line_bytes_;
    int line_count_, makers_, batch_lines_;
    int reading_;                 // the batch of the line last asked for
    int stopping_;
    uint64_t thread_;
    make_fn make_;
    void *owner_;
    // the batch being made and its results, for the items of the pool
    int item_batch_;
    int item_results_[most_makers];
};

#endif
