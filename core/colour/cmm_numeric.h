// Integer conversions of the colour matching engine: doubles truncated toward zero as C does,
// with values that are not finite or do not fit the type never converted (no undefined casts).
#ifndef QF_COLOUR_CMM_NUMERIC_H
#define QF_COLOUR_CMM_NUMERIC_H

#include <cmath>
#include <cstdint>

// The engine's integer arithmetic relies on >> of negative values being arithmetic.
static_assert((-5 >> 1) == -3, "right shift of negative values must be arithmetic");

// Truncated toward zero; NaN gives 0, values beyond the int32 range the nearest end.
inline int32_t cmm_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

// The same into int16 (values beyond the range the nearest end).
inline int16_t cmm_int16(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 32767.0)
        return INT16_MAX;
    if (v <= -32768.0)
        return INT16_MIN;
    return (int16_t)v;
}

#endif
