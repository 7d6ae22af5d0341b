// The text of a measurement file as the instrument writes it, for the tests that hand measured
// charts to the printer utility and to the dialogs built on it.
#ifndef QF_TESTS_CALIBRATION_MEASUREMENT_FILE_H
#define QF_TESTS_CALIBRATION_MEASUREMENT_FILE_H

#include <string>

namespace qf_test {

// A measurement file of n patches in the instrument's layout.
inline std::string measurement_text(int n)
{
    std::string text =
        "CGATS.17\nORIGINATOR \"instrument\"\nNUMBER_OF_FIELDS 27\nBEGIN_DATA_FORMAT\n"
        "PATCH_COL PATCH_ROW D_RED D_GREEN D_BLUE LAB_L LAB_A LAB_B XYZ_X XYZ_Y XYZ_Z "
        "SPECTRAL_400 SPECTRAL_420 SPECTRAL_440 SPECTRAL_460 SPECTRAL_480 SPECTRAL_500 "
        "SPECTRAL_520 SPECTRAL_540 SPECTRAL_560 SPECTRAL_580 SPECTRAL_600 SPECTRAL_620 "
        "SPECTRAL_640 SPECTRAL_660 SPECTRAL_680 SPECTRAL_700\nEND_DATA_FORMAT\nNUMBER_OF_SETS " +
        std::to_string(n) + "\nBEGIN_DATA\n";
    for (int i = 0; i < n; i++) {
        text += "1 1 10 20 30 50 0 0 " + std::to_string(20 + i % 50) + ".5 21.3 19.0";
        for (int s = 0; s < 16; s++)
            text += " 0.5";
        text += "\n";
    }
    return text + "END_DATA\n";
}

} // namespace qf_test

#endif
