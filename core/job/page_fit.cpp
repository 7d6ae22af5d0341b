// page_fit: a document page on the sheet as it is, or scaled by one factor into the printable
// part and centred there (fit to page).
#include "job/page_fit.h"

#include <cmath>

bool page_fit::place(double page_w, double page_h, double sheet_w, double sheet_h,
                     double dest_w, double dest_h, double vis_x, double vis_y, double vis_w,
                     double vis_h, double factor)
{
    fitted = false;
    scale_x = scale_y = offset_x = offset_y = 0;
    if (page_w <= 0 || page_h <= 0 || sheet_w <= 0 || sheet_h <= 0 || dest_w <= 0 || dest_h <= 0)
        return false;
    if (factor <= 0 && std::fabs(page_w - sheet_w) <= match_tolerance &&
        std::fabs(page_h - sheet_h) <= match_tolerance) {
        scale_x = dest_w / page_w;
        scale_y = dest_h / page_h;
        return true;
    }
    if (vis_w <= 0 || vis_h <= 0) {
        vis_x = vis_y = 0;
        vis_w = dest_w;
        vis_h = dest_h;
    }
    // The object's pixels per thousandth of an inch of the sheet, in each direction: one
    // factor on paper may be two in pixels.
    const double kx = dest_w / sheet_w, ky = dest_h / sheet_h;
    const double f = factor > 0 ? factor : std::fmin(vis_w / kx / page_w, vis_h / ky / page_h);
    fitted = true;
    scale_x = f * kx;
    scale_y = f * ky;
    offset_x = vis_x + (vis_w - scale_x * page_w) / 2;
    offset_y = vis_y + (vis_h - scale_y * page_h) / 2;
    return true;
}
