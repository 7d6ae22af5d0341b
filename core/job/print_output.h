// print_output: the family's generator and the port on a thread of their own, behind the
// screening: screened lines are copied into a bounded ring of chunks (one lock per chunk,
// none per line) and handed on to the target strictly in order.
#ifndef QF_JOB_PRINT_OUTPUT_H
#define QF_JOB_PRINT_OUTPUT_H

#include <cstdint>

#include "job/chunk_ring.h"
#include "pipeline/line_sink.h"

class print_output : public line_sink {
public:
    // Bytes a chunk holds at first (a longer line makes its chunk grow), the most lines of a
    // chunk, and how many chunks the ring holds: enough lines for the screening to go on while
    // the generator writes a burst of passes (an Epson weave's first passes wait for some
    // hundred lines, then go out at once).
    static const int chunk_bytes = 1 << 20;
    static const int chunk_lines = 64;
    static const int chunk_count = 16;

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
    int64_t bytes_sent() const { return ring_.bytes_sent(); }

private:
    // The output thread: hands each chunk's records on to the target.
    struct deliverer : chunk_ring::consumer {
        print_output *output = nullptr;
        int consume(const chunk_ring::chunk &c, int64_t *sent) override;
    };

    // Hands the count records of a chunk on to the target; the first failure, or 0.
    int deliver(uint8_t *data, int count);

    line_sink *target_;
    int64_t (*sent_)(void *);
    void *owner_;
    deliverer deliverer_;
    chunk_ring ring_;
};

#endif
