// Colour conversions of the measurement readers: XYZ and Lab under D50, Bradford adaptation
// to another white, and XYZ of a reflectance spectrum under three daylight illuminants.
#ifndef QF_CALIBRATION_COLOUR_CONVERSION_H
#define QF_CALIBRATION_COLOUR_CONVERSION_H

namespace colour_conversion {

// Samples of a spectrum: 380 nm to 730 nm in steps of 10 nm.
const int spectrum_size = 36;

// The three daylight illuminants of spectral XYZ.
enum daylight { daylight_5000 = 0, daylight_6500 = 1, daylight_8000 = 2 };

// D50 white point (Y 100).
extern const double d50_white[3];

// XYZ (D50, Y of white 100) to Lab.
void xyz_to_lab(const double xyz[3], double lab[3]);
// Lab to XYZ (D50, Y of white 100).
void lab_to_xyz(const double lab[3], double xyz[3]);

// Bradford adaptation from D50 to one destination white, prepared once.
class bradford {
public:
    // Prepares the matrix that adapts D50 colours to the destination white.
    explicit bradford(const double destination_white[3]);
    // Adapts one D50 colour.
    void apply(const double in[3], double out[3]) const;

private:
    double m_[3][3];
};

// XYZ in tenths (a perfect white has Y about 1000) of a reflectance spectrum of
// spectrum_size values (1 for a perfect white) under one daylight illuminant.
void spectral_xyz(const double reflectance[spectrum_size], daylight light, double xyz[3]);

} // namespace colour_conversion

#endif
