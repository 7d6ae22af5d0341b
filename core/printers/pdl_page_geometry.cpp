// pdl_page_geometry: margins and paper from thousandths of an inch, the image size from the
// raster's pixels and resolution, all in 1/1200 inch.
#include "printers/pdl_page_geometry.h"

#include <cstdio>

#include "support/result_codes.h"
#include "system/os_class.h"

// Thousandths of an inch in 1/1200 inch, rounded.
static int32_t units_of(int32_t thousandths)
{
    return (int32_t)(((int64_t)thousandths * 1200 + 500) / 1000);
}

int pdl_page_geometry::set(const pageinfo &p, const char *who)
{
    if (p.printer_dpi_x <= 0 || p.printer_dpi_y <= 0 || p.printer_width <= 0 ||
        p.printer_height <= 0) {
        char format[128];
        std::snprintf(format, sizeof format, "%s: page raster %%dx%%d at %%dx%%d dpi", who);
        g_os->printerror(format, p.printer_width, p.printer_height, p.printer_dpi_x,
                         p.printer_dpi_y);
        return QF_FAILED;
    }
    left = units_of(p.min_margin_left);
    top = units_of(p.min_margin_top);
    dest_width = (int32_t)((int64_t)p.printer_width * 1200 / p.printer_dpi_x);
    dest_height = (int32_t)((int64_t)p.printer_height * 1200 / p.printer_dpi_y);
    paper_width = units_of(p.width);
    paper_length = units_of(p.height);
    pixel_width = p.printer_width;
    pixel_height = p.printer_height;
    return QF_OK;
}
