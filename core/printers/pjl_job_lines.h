// The PJL job lines that start a PCL XL or PostScript job: job name and user, copies, render
// mode, resolution, bits per pixel, economy mode and the printer settings of the page.
#ifndef QF_PRINTERS_PJL_JOB_LINES_H
#define QF_PRINTERS_PJL_JOB_LINES_H

#include <cstddef>

#include "pipeline/job_records.h"

// Writes the lines (from ESC "E" ESC "%-12345X" on, up to the language line, which is the
// generator's own) into out: the byte count, or -999 when they do not fit in size bytes.
// colour selects RENDERMODE=COLOR, resolution is the generator's value.
int pjl_job_lines(char *out, size_t size, const docinfo &doc, const pageinfo &page, int colour,
                  int resolution);

#endif
