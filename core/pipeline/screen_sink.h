// screen_sink: a receiver of the driver's colour-converted lines in page order, for their
// screening on another thread than the one that converts them.
#ifndef QF_PIPELINE_SCREEN_SINK_H
#define QF_PIPELINE_SCREEN_SINK_H

#include <cstddef>
#include <cstdint>

// One converted line as the driver's line path takes it (pdrive_class::screen_lines).
struct converted_line {
    const uint16_t *line;   // the page line, values from pixel 0 on
    size_t values;          // how many values of it the line path may read
    int64_t first;          // the first inked pixel
    int32_t length;         // inked pixels from first
    int32_t white;          // nothing inked
    int32_t plain;          // black and white only
    int32_t table_switch;   // the request's table switch
    int32_t repeat;         // output lines of the line (0: none, the switch still applies)
};

class screen_sink {
public:
    virtual ~screen_sink() {}
    // Takes one converted line (its values may change once the call returns): 0 so far, or
    // the first failure of the page's lines.
    virtual int put_converted(const converted_line &line) = 0;
    // Room in the sink for the next line's values (values from pixel 0, pixels of them a
    // pixel's worth each), for the driver to write the line there and then pass it to
    // put_converted at once without a copy; nullptr when the sink has none. Only the values
    // the driver writes are defined there, so it asks for room only when the line path reads
    // the inked pixels alone.
    virtual uint16_t *line_room(size_t values, int32_t pixels)
    {
        (void)values;
        (void)pixels;
        return nullptr;
    }
    // Takes count empty lines: 0 so far, or the first failure of the page's lines.
    virtual int put_empty_lines(int count) = 0;
    // Waits until every line taken is screened, before the driver changes what the screening
    // reads: the first failure of the page's lines, or 0.
    virtual int wait_idle() = 0;
};

#endif
