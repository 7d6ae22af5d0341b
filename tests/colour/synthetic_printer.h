// A synthetic inkjet printer for the colour engine tests: inks with per-band absorption,
// Yule-Nielsen dot gain and a paper brightener, measured under 5000, 6500 and 8000 K, so its
// colours are not a polynomial of the inks. It writes patch samples and colour match sections.
#ifndef QF_TESTS_COLOUR_SYNTHETIC_PRINTER_H
#define QF_TESTS_COLOUR_SYNTHETIC_PRINTER_H

#include <string>
#include <vector>

#include "pipeline/colour_records.h"

namespace qf_test {

// Inks of the synthetic printer, amounts 0..1.
enum synthetic_ink { SP_K, SP_C, SP_M, SP_Y, SP_LC, SP_LM, SP_LK, SP_LLK, SP_INKS };

class synthetic_printer {
public:
    synthetic_printer();

    // XYZ (white of the illuminant at Y = 100 for a perfect reflector) of an ink combination
    // under a black body of kelvin, without the brightener; the brightener's additive XYZ part
    // goes to brightener when given.
    void measure(const double *inks, int kelvin, double *xyz, double *brightener = nullptr) const;
    // The same with the brightener added.
    void measure_total(const double *inks, int kelvin, double *xyz) const;
    // A patch sample of six inks (K C M Y lc lm, 0..255) and its set marker: XYZ in tenths
    // at 5000, 6500 and 8000 K and the brightener part in m0.
    patch_record patch(const int *inks, int set_marker = 0) const;

    // Patch sets on the levels the engine loads (multiples of 32 and 255):
    // paper white, the 9x9x9 CMY cube, single-ink ramps, black over a coarser CMY cube and,
    // with light inks, light cyan x light magenta over a CMY cube.
    std::vector<patch_record> patch_set(bool light_inks) const;

    // A colour match section in the driver's format: "[name]", "Numdata", "Data<n>" lines of
    // the patch texts and "M0Data<n>" lines of the brightener parts.
    static std::string section(const std::string &name, const std::vector<patch_record> &patches);
    // A colour match record for six-ink patches as the driver data gives it by default:
    // the middles of the settings, a 300 % ink limit, K C M Y lc lm on their curve slots.
    static void patch_table_defaults(matchtable &m);

private:
    double density_[SP_INKS][31];   // per-band optical density of each ink at full cover
    double paper_[31];              // paper reflectance per band
};

} // namespace qf_test

#endif
