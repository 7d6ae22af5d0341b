// colour_evaluation: colour differences (CIE 1976) of measured patches against reference
// colours, the per-patch marks by group and the summary values of the accuracy report.
#include "calibration/colour_evaluation.h"

#include <cmath>
#include <cstring>

#include "calibration/colour_conversion.h"

namespace {

// Selects which difference a row of mark_limits judges, and with it which cell of the patch gets
// the mark.
enum quantity { quantity_de, quantity_dh };

// Limits of the marks: a group (-1 for every group), the value judged, and the limits above
// which the patch is marked exceeded (a failure) or warned.
const struct {
    int32_t group;
    quantity value;
    double exceeded;
    double warning;
} mark_limits[] = {
    {-1, quantity_de, 6.0, 5.0},
    {EVALUATION_PRIMARY, quantity_de, 5.0, 4.0},
    {EVALUATION_PRIMARY, quantity_dh, 2.5, 2.0},
    {EVALUATION_PAPER, quantity_de, 3.0, 2.5},
};

// Average dE and grey average dH above which the test fails.
const double pass_average_de = 3.0;
const double pass_grey_dh = 1.5;

// Tests every limit row that applies and only ever sets marks, so the patch and failed must be
// zeroed beforehand. A primary with dE 5.5 gets a warning from the general row and exceeded from
// its own, so both marks can stand together.
void mark(evaluation_patch *p, int32_t group, int32_t *failed)
{
    for (const auto &limit : mark_limits) {
        if (limit.group >= 0 && limit.group != group)
            continue;
        const bool de = limit.value == quantity_de;
        const double v = de ? p->de : p->dh;
        // A value equal to a limit stays below it: dE 6.0 on a plain patch is still a warning.
        if (v > limit.exceeded) {
            p->exceeded = 1;
            (de ? p->de_exceeded : p->dh_exceeded) = 1;
            *failed = 1;
        } else if (v > limit.warning) {
            p->warning = 1;
            (de ? p->de_warning : p->dh_warning) = 1;
        }
    }
}

} // namespace

namespace colour_evaluation {

int32_t display_rgb(const double xyz[3])
{
    // Takes D50 XYZ to linear sRGB with white at 1, hence the division by 100 below.
    static const double to_linear[3][3] = {{3.134096, -1.6174, -0.490637},
                                           {-0.978792, 1.916294, 0.033454},
                                           {0.071971, -0.228899, 1.40538}};
    int32_t packed = 0;
    for (int c = 0; c < 3; c++) {
        double v = 0.0;
        for (int i = 0; i < 3; i++)
            v += to_linear[c][i] * xyz[i] / 100.0;
        // The sRGB transfer curve. Negative values from colours outside the gamut take the linear
        // branch, so pow never sees them, and the clamp follows.
        v = v > 0.00304 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v;
        v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        // Truncates to 0 to 255, so 0.5 becomes 127, and shifts the earlier components up: 255,
        // 128, 0 packs to 16744448.
        packed = packed * 256 + (int32_t)(v * 255.0);
    }
    return packed;
}

// The standard tolerance is tested first, so a warning is possible only where recommended is the
// smaller of the two.
criterion_result judge(double value, double standard, double recommended)
{
    if (value > standard)
        return CRITERION_EXCEEDED;
    if (value > recommended)
        return CRITERION_WARNING;
    return CRITERION_OK;
}

void evaluate(const evaluation_reference *rows, const measured_patch *patches, int32_t count,
              evaluation_patch *results, evaluation_summary *summary)
{
    memset(summary, 0, sizeof *summary);
    double sum_de = 0.0, sum_grey_dh = 0.0;
    for (int32_t k = 0; k < count; k++) {
        evaluation_patch *p = &results[k];
        // Cleared before the group test, so a skipped row leaves a zero entry and results keep the
        // numbering of the rows.
        memset(p, 0, sizeof *p);
        const evaluation_reference &ref = rows[k];
        if (ref.group < EVALUATION_PLAIN || ref.group > EVALUATION_GREY)
            continue;
        const double xyz[3] = {patches[k].x50 / 10.0, patches[k].y50 / 10.0,
                               patches[k].z50 / 10.0};
        colour_conversion::xyz_to_lab(xyz, p->lab);
        // Differences are reference minus measurement: a positive dl means the patch measured too
        // dark, a positive dc that it has too little chroma.
        const double dl = ref.ref_l - p->lab[0];
        const double da = ref.ref_a - p->lab[1];
        const double db = ref.ref_b - p->lab[2];
        p->dl = dl;
        p->de = std::sqrt(dl * dl + da * da + db * db);
        p->dc = std::sqrt(ref.ref_a * ref.ref_a + ref.ref_b * ref.ref_b) -
                std::sqrt(p->lab[1] * p->lab[1] + p->lab[2] * p->lab[2]);
        // The hue part is what remains of dE squared after lightness and chroma. Reference a, b of
        // 3, 4 against a measured 4, 3 has equal chroma, so at equal lightness dH is the whole dE,
        // 1.41. Rounding can push the rest just below 0, where the root would be NaN.
        const double dh2 = p->de * p->de - dl * dl - p->dc * p->dc;
        p->dh = dh2 > 0.0 ? std::sqrt(dh2) : 0.0;
        mark(p, ref.group, &summary->failed);

        summary->count++;
        sum_de += p->de;
        // The first of equal maxima keeps its number; when every dE is 0 the patch number stays 0.
        if (p->de > summary->max_de) {
            summary->max_de = p->de;
            summary->max_de_patch = k;
        }
        if (ref.group == EVALUATION_PRIMARY) {
            if (p->de > summary->primary_max_de) {
                summary->primary_max_de = p->de;
                summary->primary_de_patch = k;
            }
            if (p->dh > summary->primary_max_dh) {
                summary->primary_max_dh = p->dh;
                summary->primary_dh_patch = k;
            }
        } else if (ref.group == EVALUATION_PAPER) {
            // With several paper rows, the last one counts.
            summary->paper_white_de = p->de;
        } else if (ref.group == EVALUATION_GREY) {
            summary->grey_count++;
            sum_grey_dh += p->dh;
        }
    }
    if (summary->count > 0)
        summary->average_de = sum_de / summary->count;
    if (summary->grey_count > 0)
        summary->grey_average_dh = sum_grey_dh / summary->grey_count;
    // Averages are judged besides the marks, so a chart without a single exceeded patch can still
    // fail. A group with no patches does not count against the verdict.
    summary->passed = !summary->failed &&
                      (summary->count == 0 || summary->average_de <= pass_average_de) &&
                      (summary->grey_count == 0 || summary->grey_average_dh <= pass_grey_dh);
}

} // namespace colour_evaluation
