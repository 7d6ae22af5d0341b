// colour_evaluation: compares the measured patches of the evaluation chart with their reference
// colours: colour differences, warning and exceeded marks per patch, and the summary criteria.
#ifndef QF_CALIBRATION_COLOUR_EVALUATION_H
#define QF_CALIBRATION_COLOUR_EVALUATION_H

#include <cstdint>

#include "calibration/measured_patch.h"

// Groups of the evaluation table.
enum evaluation_group {
    EVALUATION_PLAIN = 0,      // evaluated
    EVALUATION_PRIMARY = 1,    // the K, C, M and Y solids
    EVALUATION_PAPER = 2,      // paper white
    EVALUATION_GREY = 3,       // composite grey
    EVALUATION_SKIPPED = 4     // not evaluated
};

// One reference row: patch name (may be empty), C, M, Y, K in percent, CIELAB (D50), group.
struct evaluation_reference {
    const char *name;
    int32_t c, m, y, k;
    double ref_l, ref_a, ref_b;
    int32_t group;
};

// Result of one patch against its reference.
struct evaluation_patch {
    double lab[3];   // measured CIELAB (D50)
    double dl, de, dc, dh;
    int32_t warning, exceeded;         // the patch as a whole
    int32_t de_warning, de_exceeded;   // its dE cell
    int32_t dh_warning, dh_exceeded;   // its dH cell
};

// How a summary value stands against its two tolerances.
enum criterion_result { CRITERION_OK = 0, CRITERION_WARNING = 1, CRITERION_EXCEEDED = 2 };

struct evaluation_summary {
    int32_t count;                 // patches of groups 0 to 3
    double average_de;
    double max_de;
    int32_t max_de_patch;
    double primary_max_de;
    int32_t primary_de_patch;
    double primary_max_dh;
    int32_t primary_dh_patch;
    double paper_white_de;
    double grey_average_dh;
    int32_t grey_count;
    int32_t failed;                // a patch carries an exceeded mark
    int32_t passed;                // the verdict of the whole test
};

namespace colour_evaluation {

// Compares count measured patches with the reference rows of the same numbers; results gets
// one entry per row (rows of group 4 are left zero).
void evaluate(const evaluation_reference *rows, const measured_patch *patches, int32_t count,
              evaluation_patch *results, evaluation_summary *summary);

// Display colour of an XYZ (D50, Y of white 100) as R * 65536 + G * 256 + B, for the swatches
// of the accuracy report.
int32_t display_rgb(const double xyz[3]);

// Exceeded above the standard tolerance, warning above the recommended one, else OK.
criterion_result judge(double value, double standard, double recommended);

} // namespace colour_evaluation

#endif
