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
};

#endif
