// The customer and paper data a chart job carries to the chart generators, and the values
// the generators write back (ink limit, HQ mode).
#ifndef QF_CALIBRATION_CHART_INFO_H
#define QF_CALIBRATION_CHART_INFO_H

#include <cstdint>

// The paper class of CD and DVD media.
#define CHART_PAPER_CLASS_CD 95

struct chart_info {
    char order_number[260];   // empty: no profile report
    char name[260];
    char email[260];
    char ink_maker[260];
    char ink_name[260];
    char paper_maker[260];
    char paper_name[260];
    int32_t ink_limit;        // percent; 0 the chart's default, written back
    int32_t hq_mode;          // separation mode bits, written back
    int32_t paper_class;
};

#endif
