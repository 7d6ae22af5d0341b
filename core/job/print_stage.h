// print_stage: the printing stage of the job's page loop (the printer driver's line path:
// colour conversion, screening, the family's generator, the port) on a thread of its own, fed
// through a bounded queue of composed lines, so that composing the next lines overlaps
// printing these; the screening runs behind the colour conversion on a thread of its own
// (print_screen), and the family's generator and the port behind the screening on another
// (print_output). With one thread the lines go to the driver as they come, and so do they,
// into the screening and output threads, when the page's lines are drawn ahead on threads of
// their own (the page loop then only copies them, and the colour conversion is best done
// where the line is in the cache).
#ifndef QF_JOB_PRINT_STAGE_H
#define QF_JOB_PRINT_STAGE_H

#include <cstdint>

#include "job/chunk_ring.h"
#include "job/print_output.h"
#include "job/print_screen.h"

class pdrive_class;

class print_stage {
public:
    // Bytes of lines handed over at a time, and how many such chunks the queue holds.
    static const int chunk_bytes = 1 << 20;
    static const int chunk_count = chunk_ring::chunk_count;
    // Most lines of a chunk.
    static const int chunk_lines = 64;

    // Threads from which the noise of the screening is drawn ahead on a thread of its own
    // (with fewer, every processor is busy and drawing it apart only adds work), and from
    // which by two threads.
    static const int drawn_ahead = 3;
    static const int two_forecasters = 6;

    // threads: the job's thread count; above 1 the stage prints on threads of its own
    // (started with the first page).
    explicit print_stage(int threads);
    ~print_stage();

    // Starts a page's lines: each is line_bytes long and printed as the line request of the
    // command, width and palette given; drawn_ahead: the lines come drawn by threads of their
    // own, and the page loop's thread converts them itself. 0, or -4 when the queue cannot be
    // made or a thread not started.
    int begin_page(pdrive_class *pdrive, int line_bytes, uint32_t command, uint32_t width,
                   const uint8_t *palette, int drawn_ahead = 0);
    // Prints one line (the stage keeps a copy when it queues it): 0 so far, or the first
    // failure of the page's lines, after which further lines are dropped.
    int send_line(const uint8_t *line);
    // Waits until every line handed over is printed: the page's first failure, or 0.
    int end_page();
    // Drops the lines not yet printed (an aborted page) and waits for the one in print.
    void discard();
    // The bytes the driver had sent when its last lines were printed.
    int64_t bytes_sent() const { return ring_.bytes_sent(); }
    // Ends the thread (the stage prints nothing further until the next begin_page).
    void finish();
    int threaded() const { return threaded_; }

private:
    // The driver's printer calls, as the output thread makes them.
    struct driver_lines : line_sink {
        pdrive_class *pdrive = nullptr;
        int put_line(ditheredline *line) override;
        int put_empty_line() override;
    };
    // The printing thread: prints each chunk's lines.
    struct printer : chunk_ring::consumer {
        print_stage *stage = nullptr;
        int consume(const chunk_ring::chunk &c, int64_t *sent) override;
    };
    static int64_t driver_bytes_sent(void *pdrive);

    // Prints count lines; the failure of the first one that fails, or 0.
    int print_lines(const uint8_t *lines, int count);

    int threaded_;
    int direct_;                        // the page's lines go to the driver on this thread
    int page_threads_;                  // the page's screening and output threads run
    pdrive_class *pdrive_;
    uint32_t command_, width_;
    const uint8_t *palette_;
    int line_bytes_, lines_per_chunk_;
    int failure_;                       // the page's first failure without the thread
    printer printer_;
    chunk_ring ring_;
    driver_lines driver_lines_;
    print_screen screen_;
    print_output output_;
};

#endif
