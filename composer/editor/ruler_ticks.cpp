// The paper's stretch along a ruler.
#include "editor/ruler_ticks.h"

#include <algorithm>

ruler_stretch ruler_paper_stretch(double origin, double length, int32_t extent)
{
    const double g = extent, end = origin + length;
    double s, a;
    if (length > 0) {
        s = origin <= 0 ? 0 : (origin >= g ? g : static_cast<int32_t>(origin));
        a = g > end ? static_cast<int64_t>(g - origin - length) : 0;
    } else {
        s = end <= 0 ? 0 : (end >= g ? g : static_cast<int32_t>(end));
        a = origin < g ? static_cast<int64_t>(g - origin) : 0;
    }
    // A paper lying wholly before the ruler gives more grey than the ruler is long; the cap puts
    // end at 0. Origin 50, length 300 and extent 500 give a = 150, end 350.
    const double m = std::min(a, g);
    return {static_cast<int32_t>(s), static_cast<int32_t>(g - m)};
}
