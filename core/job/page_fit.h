// page_fit: where a document page of its own size lands in the object that shows it: as the
// sheet itself when it has the sheet's size, else scaled by one factor into the visible part.
#ifndef QF_JOB_PAGE_FIT_H
#define QF_JOB_PAGE_FIT_H

struct page_fit {
    // Sizes within this many thousandths of an inch (about a millimetre) are the same size.
    static constexpr double match_tolerance = 40;

    bool fitted = false;              // false: the page covers the sheet as it is
    double scale_x = 0, scale_y = 0;  // object pixels per thousandth of an inch of the page
    double offset_x = 0, offset_y = 0;  // object pixels of the page's top-left corner

    // A page of page_w x page_h (1/1000 inch) in an object showing a sheet of sheet_w x
    // sheet_h (1/1000 inch) as dest_w x dest_h pixels, of which the rectangle at vis_x, vis_y
    // of vis_w x vis_h pixels is visible (the printable part). A page of the sheet's size
    // covers the sheet; any other is scaled by one factor to fit the visible rectangle and
    // centred in it. A factor above 0 scales the page by it instead (its own size at 1),
    // centred in the visible rectangle as well. False when a size is not positive.
    bool place(double page_w, double page_h, double sheet_w, double sheet_h, double dest_w,
               double dest_h, double vis_x, double vis_y, double vis_w, double vis_h,
               double factor = 0);
};

#endif
