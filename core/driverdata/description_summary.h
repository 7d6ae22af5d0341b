// A short readable summary of a scanned printer description (model, cartridges, papers, print
// modes, page sizes, feeds), for demos and diagnostics.
#ifndef QF_DRIVERDATA_DESCRIPTION_SUMMARY_H
#define QF_DRIVERDATA_DESCRIPTION_SUMMARY_H

#include <cstddef>

#include "driverdata/printer_description.h"

class qffile_class;

// Writes the summary of the record that reader scanned (its description still open) into
// buf as lines of text: 0, or 1 when buf was too small and the summary was cut.
int description_summary(qffile_class *reader, const printer_description *d, char *buf,
                        size_t size);

#endif
