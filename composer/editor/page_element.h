// One picture placed on a paper: the visible part of its source, where the whole and the
// visible part lie on the paper (1/100 inch, bounding boxes after rotation), turn and stacking.
#ifndef QF_EDITOR_PAGE_ELEMENT_H
#define QF_EDITOR_PAGE_ELEMENT_H

#include <cstdint>

class ImageItem;
class QGraphicsScene;
class editorHost;
struct cellGrid;
struct image;
struct page;

struct page_element {
    image *img = nullptr;   // not owned
    page *pg = nullptr;
    double cropTop = 0, cropLeft = 0, cropWidth = 0, cropHeight = 0;   // inches of the source
    double fullX = 0, fullY = 0;
    double x = 0, y = 0, width = 0, height = 0;
    double fullWidth = 0, fullHeight = 0;
    int32_t rotation = 0;   // 0, 90, 180 or 270, clockwise
    double sourceDpiX = 0, sourceDpiY = 0;
    int32_t z = 0;

    // Scales and centres the element on its paper (or its printable area for an image file),
    // keeping the crop: fit inside, or cover with fill; keep_size leaves a picture that fits.
    void scale_to_paper(bool keep_size, bool fill);
    // Shrinks and moves the element so that its non-blank content lies in the printable area;
    // mode 2 makes top and bottom equal, 3 or more also left and right.
    void fit_content_to_printable_area(int32_t mode);
    // Gives the element its source's natural size, keeping its position and crop.
    void set_original_size();
    // Takes the image's resolution when its integer part changed.
    void refresh_image_resolution();
    // Creates the element's picture item in the scene for the main window and returns it;
    // null (logged) when the element's source cannot be shown.
    ImageItem *create_item(QGraphicsScene *scene, editorHost *mainWindow);
    // A new element showing the whole source in n-up position pos (0 to nup - 1) of target:
    // the area is target's whole sheet with wholeSheet, else the printable area of tmpl's
    // margins, widened on a borderless tmpl; a source of the other orientation is turned.
    // With wholeSheet, unless tmpl is borderless, the page is then fitted against target's
    // margins (mode nup: 2 makes one pair of opposite margins equal, 4 both). Null
    // when the source has no extent. The element's paper is left for the caller to set.
    static page_element *make_nup(image *img, const page &tmpl, const page &target, int32_t nup,
                                  int32_t pos, bool wholeSheet);
    // A new element for the cell in column c and row r of grid: fitted into or, with the
    // grid's crop, covering the cell's object box, cut equally on both sides and centred.
    // Null when the source has no extent.
    static page_element *make_cell(image *img, const cellGrid &grid, int32_t c, int32_t r);
    // The whole source's width and height in inches: a job page's pixels at its highest
    // level, else the natural size. False when the image has none.
    static bool source_extent(const image *img, double *w, double *h);
    // Stacking order: true when both exist and a lies behind b.
    static bool compareZ(const page_element *a, const page_element *b);
};

#endif
