// The grid of one cell relayout: where the first cell lies on the sheet, the cells' size with
// the object margin, the gaps between them, their counts, and how pictures are turned and
// fitted into them. Lengths in 1/100 inch.
#ifndef QF_EDITOR_CELLGRID_H
#define QF_EDITOR_CELLGRID_H

#include <cstdint>

struct cellGrid {
    double x0 = 0, y0 = 0;                 // the first cell's corner on the sheet
    double cellWidth = 0, cellHeight = 0;  // a cell, the object margin included
    double margin = 0;                     // kept free around each object inside its cell
    double hGap = 0, vGap = 0;             // between cells
    int32_t columns = 1, rows = 1;         // at least 1
    int32_t swapped = 0;                   // width and height exchanged to fit more cells
    int32_t autoRotate = 0;                // turn each picture to the cell's orientation
    int32_t crop = 0;                      // fill the cell and cut what overflows
};

#endif
