// The layout wizard's check of a picture size against the first sheet: a cell may be up to
// twice the printable extent it is paired with, and the margin is limited so that the picture
// still fits; and the message that proposes the adjusted values.
#ifndef QF_COMPOSER_MAINWINDOW_LAYOUT_WIZARD_CHECK_H
#define QF_COMPOSER_MAINWINDOW_LAYOUT_WIZARD_CHECK_H

#include <QString>
#include <cstdint>

struct page;

// The size page's values in 1/100 inch, as checked.
struct wizard_size {
    int32_t width = 0, height = 0, margin = 0;
    bool widthChanged = false, heightChanged = false, marginReduced = false;

    bool adjusted() const { return widthChanged || heightChanged || marginReduced; }
};

// Checks width x height with margin (1/100 inch) against sheet's printable area: the cell is
// paired with the area turned when their orientations differ, each side is limited to twice
// its paired extent, and the margin to what the cell leaves of that extent plus the smaller
// of the two sheet margins that bound it.
wizard_size check_wizard_size(int32_t width, int32_t height, int32_t margin, const page &sheet);

// The message of an adjusted size: the text ("Attention! Width and Height are too big and
// will be adjusted!") and the informative text (the margin's note, or empty).
void wizard_size_message(const wizard_size &size, QString *text, QString *informative);

#endif
