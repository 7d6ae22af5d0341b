// The built-in reference rows of the evaluation chart and its reference strip, made from the
// text files under data/evaluation at build time.
#ifndef QF_CALIBRATION_EVALUATION_TABLES_H
#define QF_CALIBRATION_EVALUATION_TABLES_H

#include "calibration/colour_evaluation.h"

// Patches of the evaluation chart, which the accuracy report reads back in this order.
#define EVALUATION_TABLE_ROWS 334
// Colours of the reference strip printed with the chart.
#define EVALUATION_STRIP_ROWS 14

extern const evaluation_reference evaluation_table[EVALUATION_TABLE_ROWS];
extern const evaluation_reference evaluation_strip[EVALUATION_STRIP_ROWS];

#endif
