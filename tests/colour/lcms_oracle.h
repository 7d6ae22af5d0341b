// Little CMS as an independent reference for the colour tests: profiles made and saved by it,
// and single colours converted through its transforms (device values, D50 XYZ with Y = 1).
#ifndef QF_TESTS_COLOUR_LCMS_ORACLE_H
#define QF_TESTS_COLOUR_LCMS_ORACLE_H

#include <lcms2.h>

#include <functional>
#include <string>

namespace lcms_oracle {

// Writes lcms's sRGB profile at the given version (2.1 gives "curv"/"desc", 4.3 "para"/"mluc").
bool save_srgb(const std::string &path, double version);
// A device-to-Lab function over 0..1 inputs: Lab out (L 0..100, a, b).
using device_model = std::function<void(const double *device, double *lab)>;
// A printer profile made by lcms: A2B0 from model (inputs 3 or 4, grid g) and a B2A0 of
// three inputs that maps Lab back through inverse (Lab in, device out). Version 2 gives
// "mft2" tables, version 4 "mAB "/"mBA ".
bool save_lut_profile(const std::string &path, int inputs, int g, double version,
                      const device_model &model, const device_model &inverse);
// Device values (0..1) to XYZ through the profile's A2B direction.
bool device_to_xyz(const std::string &path, int inputs, int intent, const double *device,
                   double *xyz, int count);
// XYZ to device values (0..1) through the profile's B2A direction.
bool xyz_to_device(const std::string &path, int outputs, int intent, const double *xyz,
                   double *device, int count);
// CIE 1976 colour difference of two XYZ colours (D50).
double delta_e(const double *xyz1, const double *xyz2);

}  // namespace lcms_oracle

#endif
