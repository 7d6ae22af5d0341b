// A short readable summary of a completed page record and its channel set (size, margins,
// resolutions, paper, mode, ink channels), for demos and diagnostics.
#ifndef QF_DRIVERDATA_PAGE_SUMMARY_H
#define QF_DRIVERDATA_PAGE_SUMMARY_H

#include <cstddef>

#include "pipeline/job_records.h"

// Writes the summary of a page completed by qffile_class::complete_pageinfo, with the ink
// channels of its channel set (nullptr: none loaded), into buf as lines of text: 0, or 1 when
// buf was too small and the summary was cut.
int page_summary(const pageinfo *page, const channelset *channels, char *buf, size_t size);

#endif
