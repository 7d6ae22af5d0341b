// measured_patch: one colour patch of a measurement file, its device RGB and its colour under
// D50, 6500 K and 8000 K daylight in tenths of XYZ units (Y of a perfect white 1000).
#ifndef QF_CALIBRATION_MEASURED_PATCH_H
#define QF_CALIBRATION_MEASURED_PATCH_H

#include <cstdint>

struct measured_patch {
    int32_t r, g, b;
    int32_t x50, y50, z50;
    int32_t x65, y65, z65;
    int32_t x80, y80, z80;
};

#endif
