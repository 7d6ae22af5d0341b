// A sheet of a given size and margins, for the tests that place objects on sheets and lay
// sheets out anew.
#ifndef QF_TEST_COMPOSER_EDITOR_SHEET_FIXTURE_H
#define QF_TEST_COMPOSER_EDITOR_SHEET_FIXTURE_H

#include "editor/page.h"

namespace qf_test {

// A sheet of w x h with the margins given (hundredths of an inch), borderless when asked.
inline page sheet(double w, double h, double left, double top, double right, double bottom,
                  bool borderless = false)
{
    page p;
    p.width = w;
    p.height = h;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    p.borderless = borderless;
    return p;
}

} // namespace qf_test

#endif
