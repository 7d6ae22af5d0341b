// One page of a benchmark printed from a band of prepared lines, used over and over: dithered
// lines through a printer object into a temporary file, or RGB lines through the page loop.
#ifndef QF_BENCH_BENCH_PAGE_H
#define QF_BENCH_BENCH_PAGE_H

#include <cstdio>

#include "pipeline/job_records.h"
#include "pipeline/pdrive_class.h"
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

// Sends `height` RGB lines of `width` pixels, line y being line y % count of the band, through
// the page loop of a driver whose page has begun: QF_OK or the first failing line's code.
inline int send_band_lines(pdrive_class *p, const uint8_t *band, int count, int width,
                           int height)
{
    int r = QF_OK;
    for (int y = 0; y < height && r == QF_OK; y++) {
        p->command = 0;
        p->data = &band[size_t(y % count) * width * 3];
        p->width = p->out_width = uint32_t(width);
        p->repeat = 1;
        p->x = 0;
        r = p->send_data();
    }
    return r;
}

#endif
