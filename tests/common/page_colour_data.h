// The colour data of one page of a printer description, read as a page start reads them: the
// description opened, the page completed, its colour matching opened, its table and curves taken.
#ifndef QF_TESTS_COMMON_PAGE_COLOUR_DATA_H
#define QF_TESTS_COMMON_PAGE_COLOUR_DATA_H

#include "driverdata/qffile_class.h"

namespace qf_test {

// Reads the colour match table (and the curves, when curves is given) of the page the caller
// filled in for the description: 0, or the result of the step that failed.
inline int read_page_colour_data(qffile_class *reader, const char *description, pageinfo *page,
                                 matchtable **match, channelcurves **curves = nullptr)
{
    int r = reader->open_description_file(description, 0);
    if (r == 0)
        r = reader->complete_pageinfo(page);
    if (r == 0)
        r = reader->open_page_colormatch();
    if (r == 0)
        r = reader->get_colormatch_table(match);
    if (r == 0 && curves)
        r = reader->get_colormatch_curves(curves);
    return r;
}

} // namespace qf_test

#endif
