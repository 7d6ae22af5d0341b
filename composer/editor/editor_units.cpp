// The editor's display unit and view zoom.
#include "editor/editor_units.h"

double unitFactor = unit_factor_cm;
double viewZoom = 1.0;
