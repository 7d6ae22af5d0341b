// One page of a benchmark printed through a printer object: a band of prepared lines, used
// over and over, into a temporary file.
#ifndef QF_BENCH_BENCH_PAGE_H
#define QF_BENCH_BENCH_PAGE_H

#include <cstdio>

#include "pipeline/job_records.h"
#include "pipeline/port_class.h"
#include "pipeline/printer_class.h"

// Prints a page of `height` lines, line y being band[y % count], through the printer into a
// temporary file: the bytes of the stream, or -1 when no temporary file can be made.
inline long print_band_page(printer_class *printer, const docinfo *doc, const pageinfo *page,
                            channelset *channels, ditheredline *band, int count, int height)
{
    FILE *f = std::tmpfile();
    if (!f)
        return -1;
    port_class *port = new port_class();
    port->open(f);
    printer->begin_document(port, doc);
    printer->begin_page(page, channels);
    for (int y = 0; y < height; y++)
        printer->print_line(&band[y % count]);
    printer->end_page();
    printer->end_document();
    port->close();
    long bytes = std::ftell(f);
    std::fclose(f);
    delete port;
    return bytes;
}

#endif
