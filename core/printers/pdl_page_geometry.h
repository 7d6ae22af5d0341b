// pdl_page_geometry: the page of a PCL XL or PostScript job in 1/1200 inch, the unit both
// generators place and size the page image in, taken from the completed page.
#ifndef QF_PRINTERS_PDL_PAGE_GEOMETRY_H
#define QF_PRINTERS_PDL_PAGE_GEOMETRY_H

#include <cstdint>

#include "pipeline/job_records.h"

struct pdl_page_geometry {
    int32_t left, top;                 // the image's corner: the page's left and top margins
    int32_t dest_width, dest_height;   // the image's size
    int32_t paper_width, paper_length; // the paper's size
    int32_t pixel_width, pixel_height; // the raster's pixels

    // Takes the geometry of a completed page: QF_OK, or QF_FAILED (logged under who) when the
    // raster has no size or no resolution.
    int set(const pageinfo &p, const char *who);
};

#endif
