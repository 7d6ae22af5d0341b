// line_sink: a receiver of the driver's screened lines in page order, for the printing of
// those lines on another thread than the one that screens them.
#ifndef QF_PIPELINE_LINE_SINK_H
#define QF_PIPELINE_LINE_SINK_H

#include "pipeline/job_records.h"

class line_sink {
public:
    virtual ~line_sink() {}
    // Takes one screened line (the line's data may change once the call returns): 0 so far,
    // or the first failure of the page's lines.
    virtual int put_line(ditheredline *line) = 0;
    // Takes one empty line: 0 so far, or the first failure of the page's lines.
    virtual int put_empty_line() = 0;
    // Room for the next line's count channels, bytes[c] for channel c, at data[c], so that
    // the line screened there is taken by put_line without a copy: 1, or 0 when the sink
    // copies every line. A room that put_line does not get back is taken back.
    virtual int line_room(int count, const uint32_t *bytes, uint8_t **data)
    {
        (void)count;
        (void)bytes;
        (void)data;
        return 0;
    }
};

#endif
