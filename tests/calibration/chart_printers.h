// Test printers for chart pages: the image-file printer's colour description and printer file,
// copied into a test's own share tree with other channels, resolutions and curves.
#ifndef QF_TEST_CALIBRATION_CHART_PRINTERS_H
#define QF_TEST_CALIBRATION_CHART_PRINTERS_H

#include <string>

#include "common/test_env.h"

namespace chart_printers {

// The colour description of four 8-bit channels K, C, M, Y without a tone curve.
const char kcmy_curves[] = "\n[chart_kcmy]\nChannels=K,C,M,Y\nGamma=100\nBits=8\n";
// The same with black only.
const char k_curves[] = "\n[chart_k]\nChannels=K\nGamma=100\nBits=8\n";

// Adds colour description sections to the image printer's description file.
inline bool add_image_curves(const qf_test::env &env, const std::string &sections)
{
    const std::string match = env.path("share/colors/IMG.qfm");
    return qf_test::write_file(match, qf_test::read_file(match) + sections);
}

// Writes share/printers/<name>.qfp: the image printer at dpi x dpi with the given curves. False
// when the image printer's mode is not where it is expected or the file cannot be written.
inline bool add_image_printer(const qf_test::env &env, const std::string &name, int dpi,
                              const std::string &curves)
{
    std::string d = qf_test::read_file(env.path("share/printers/Image_TIFF.qfp"));
    const std::string mode = "ApplicationDPI=150,150\nPrinterDPI=150,150\nCurves=image_150";
    const size_t at = d.find(mode);
    if (at == std::string::npos)
        return false;
    const std::string res = std::to_string(dpi) + "," + std::to_string(dpi);
    d.replace(at, mode.size(), "ApplicationDPI=" + res + "\nPrinterDPI=" + res + "\nCurves=" + curves);
    return qf_test::write_file(env.path("share/printers/" + name + ".qfp"), d);
}

} // namespace chart_printers

#endif
