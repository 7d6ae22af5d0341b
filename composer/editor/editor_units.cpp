// The editor's display unit factor and view zoom.
#include "editor/editor_units.h"

double unitFactor = unit_factor_inch;
double zoomFactor = 1.0;
