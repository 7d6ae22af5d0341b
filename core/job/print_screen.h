// print_screen: the screening of the driver's line path (screens, the ditherer) on a thread of
// its own, behind the colour conversion: converted lines are copied into a bounded ring of
// chunks (one lock per chunk, none per line) and screened strictly in order; threads before
// the screening's draw the ditherer's noise of the lines foreseen.
#ifndef QF_JOB_PRINT_SCREEN_H
#define QF_JOB_PRINT_SCREEN_H

#include <cstdint>

#include "job/chunk_ring.h"
#include "pipeline/screen_sink.h"

class pdrive_class;

class print_screen : public screen_sink {
public:
    // Bytes a chunk holds at first (a longer line makes its chunk grow), the most lines of a
    // chunk, and the chunks of the ring. A chunk holds four records of an A4 line at 1440 dpi
    // with its forecast (some 370 KB each): the ring keeps 32 such lines, so that the screening
    // thread does not run dry while the colour thread waits for a processor.
    static const int chunk_bytes = 3 << 19;
    static const int chunk_lines = 64;
    static const int chunk_count = 8;

    // forecasters: the threads that draw the noise (1 .. chunk_ring::most_early; 0: none, the
    // screening thread draws it as it walks).
    explicit print_screen(int forecasters = 1);
    ~print_screen() override;

    // Starts a page whose lines the driver screens on the screening thread (started with the
    // first page). 0, or -4 when the thread cannot be started.
    int begin_page(pdrive_class *pdrive);
    int put_converted(const converted_line &line) override;
    uint16_t *line_room(size_t values, int32_t pixels) override;
    int put_empty_lines(int count) override;
    int wait_idle() override;
    // Waits until every line taken is screened: the page's first failure, or 0.
    int end_page();
    // Drops the lines not yet screened (an aborted page) and waits for the chunk in hand.
    void discard();
    // Ends the thread and frees the ring.
    void finish();

private:
    // The bytes of a line's record of values and pixels foreseen (0: no forecast; drawn: with
    // room for their noise), where its forecast starts and how long it is.
    static int64_t record_bytes(int64_t values, int64_t pixels, int drawn, int64_t *forecast_at,
                                int64_t *forecast);

    // The screening thread: screens each chunk's lines.
    struct screener : chunk_ring::consumer {
        print_screen *screen = nullptr;
        int consume(const chunk_ring::chunk &c, int64_t *sent) override;
    };


    // The threads before it: each draws the noise of the foreseen lines of a chunk.
    struct forecaster : chunk_ring::consumer {
        print_screen *screen = nullptr;
        int consume(const chunk_ring::chunk &c, int64_t *sent) override;
    };

    pdrive_class *pdrive_;
    // the record line_room added last, its values and how many they may be, and its size
    uint8_t *room_;
    const uint16_t *room_values_;
    size_t room_capacity_;
    int64_t room_bytes_;
    int forecasters_;
    // Whether a forecaster draws the noise of the lines' forecasts (their records hold it).
    int noise_drawn() const { return forecasters_ > 0; }
    screener screener_;
    forecaster forecaster_;
    chunk_ring ring_;
};

#endif
