// The editor's display unit factor and view zoom, process-wide values shared by every editor
// view, the rulers and the measure boxes.
#ifndef QF_EDITOR_EDITOR_UNITS_H
#define QF_EDITOR_EDITOR_UNITS_H

#include <cstdint>

// Display unit factor: a length of n hundredths of an inch shows as n x unitFactor / 100 in
// the current unit; 1.0 for inches (the value at start), 2.54 for centimetres.
extern double unitFactor;
// View zoom: device pixels per scene unit (1/100 inch); 1.0 at start.
extern double zoomFactor;

// The unit factors of the two units.
constexpr double unit_factor_inch = 1.0;
constexpr double unit_factor_cm = 2.54;

// A length or value typed in a unit, made an integer count of its stored unit by rounding to
// nearest (halves away from zero): 0.29 % in hundredths is 29, 8.11 inches in thousandths 8110.
inline int32_t round_length(double value)
{
    return static_cast<int32_t>(value < 0 ? value - 0.5 : value + 0.5);
}

// A length shown in the unit of factor (2.54 centimetres, 1.0 inches per inch) as thousandths
// of an inch, rounded: 21 cm is 8268, 8.5 in 8500.
inline int32_t thousandths_from_shown(double shown, double factor)
{
    return round_length(shown * 1000.0 / factor);
}

#endif
