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
    // of band_lines lines by one maker, into a ring of a few bands more than makers: a maker
    // takes the next band as soon as the ring has room for it. 0, or -4 when the buffers
    // cannot be made or the thread not started.
    int start(int makers, int64_t line_bytes, int line_count, make_fn make, void *owner);
    // Line n (asked in order, from 0), once its band is made; none when its band failed.
    // The lines of the bands before its own may be made over from then on.
    const unsigned char *line(int n);
    // Stops the making (a band being made is finished first) and frees the buffers.
    void stop();
    // The makers of the lines (0 before start).
    int makers() const { return makers_; }

private:
    // Bands of the ring beyond one a maker: room to make ahead while the reader is held up.
    static const int spare_slots = 2;

    static void *run_makers(void *arg);
    static void make_slot(void *context, int slot);
    static void make_bands(void *context, int maker);
    // Maker `maker` makes the next band not yet taken, in turn, until every band is taken or
    // the reader stops.
    void make_in_turn(int maker);

    std::mutex lock_;
    std::condition_variable made_;    // the reader: a band is made
    fork_join_pool pool_;
    // the ring: a block of band_lines lines a slot, each made (and filled) on a thread of
    // the pool, not all on the reader's
    unsigned char *slot_lines_[most_makers + spare_slots];
    // under lock_: the band each slot holds (-1 for none) and the result of its making
    int slot_band_[most_makers + spare_slots];
    int slot_result_[most_makers + spare_slots];
    // the maker waiting for a slot: the reader moved past the band it held, or the end
    std::condition_variable slot_free_[most_makers + spare_slots];
    int64_t line_bytes_;
    int line_count_, band_count_, makers_, slots_;
    int next_band_;               // the first band no maker has taken, under lock_
    int reading_;                 // the band of the line last asked for, under lock_
    int stopping_;
    uint64_t thread_;
    make_fn make_;
    void *owner_;
};

#endif
