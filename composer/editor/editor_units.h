// The editor's display unit and view zoom, shared by every editor view and the measure boxes.
#ifndef QF_EDITOR_EDITOR_UNITS_H
#define QF_EDITOR_EDITOR_UNITS_H

// Hundredths of an inch per shown unit: 100 / 2.54 for centimetres (the start), 100 for inches.
extern double unitFactor;
// Zoom of the editor view: scene lengths (1/100 inch) to view pixels.
extern double viewZoom;

// Hundredths of an inch per centimetre and per inch.
constexpr double unit_factor_cm = 100.0 / 2.54;
constexpr double unit_factor_inch = 100.0;

#endif
