// The editor's display unit and view zoom, shared by every editor view, its rulers, the
// measure boxes, the handles and the painting.
#ifndef QF_EDITOR_EDITOR_UNITS_H
#define QF_EDITOR_EDITOR_UNITS_H

// Centimetres per shown unit of an inch: 2.54 while lengths show in centimetres, 1.0 in
// inches (values below 2 mean inches). A length L in 1/100 inch shows as L x unitFactor / 100.
extern double unitFactor;
// Zoom of the editor view: device pixels per scene unit (1/100 inch), 1.0 at start.
extern double zoomFactor;

// The unit factor of each display unit.
constexpr double unit_factor_cm = 2.54;
constexpr double unit_factor_inch = 1.0;

#endif
