// The neutral colour adjustments that chart pages and the ICC export give the print driver in
// place of a job's own: matching on, every factor unchanged but the ink maximum.
#ifndef QF_CALIBRATION_NEUTRAL_ADJUSTMENTS_H
#define QF_CALIBRATION_NEUTRAL_ADJUSTMENTS_H

#include "pipeline/colour_records.h"

// Fills the whole record: correction 1, the factors 100 with ink_factor = max_ink, the grey
// weights 50, 30, 59, 11, the ink switches on, measurement mode 2, RGB space 7, intent 5 and
// reference light 50; every other field 0. Callers may then change the space and intent.
void fill_neutral_adjustments(color_adjustments *adjustments, int max_ink);

#endif
