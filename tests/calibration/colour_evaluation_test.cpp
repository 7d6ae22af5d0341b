// Tests of the comparison of measured evaluation patches with their reference colours: colour
// differences, marks by group, the summary values and the verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calibration/colour_conversion.h"
#include "calibration/colour_evaluation.h"

namespace {

// A measured patch of the given XYZ (tenths) and its CIELAB.
measured_patch measured(int32_t x, int32_t y, int32_t z, double lab[3])
{
    measured_patch p = {};
    p.x50 = x;
    p.y50 = y;
    p.z50 = z;
    const double xyz[3] = {x / 10.0, y / 10.0, z / 10.0};
    colour_conversion::xyz_to_lab(xyz, lab);
    return p;
}

struct chart {
    std::vector<evaluation_reference> rows;
    std::vector<measured_patch> patches;
    std::vector<evaluation_patch> results;
    evaluation_summary summary;

    // A patch whose reference lies dl, da, db away from its measured colour.
    void add(int32_t group, double dl, double da = 0.0, double db = 0.0)
    {
        double lab[3];
        patches.push_back(measured(300, 320, 250, lab));
        rows.push_back({"", 10, 20, 30, 0, lab[0] + dl, lab[1] + da, lab[2] + db, group});
    }
    void evaluate()
    {
        results.resize(rows.size());
        colour_evaluation::evaluate(rows.data(), patches.data(), (int32_t)rows.size(),
                                    results.data(), &summary);
    }
};

TEST(colour_evaluation_test, JudgesAgainstBothTolerances)
{
    const struct {
        double value, standard, recommended;
        criterion_result result;
    } cases[] = {
        {3.0, 3.0, 2.5, CRITERION_WARNING},   // exactly the standard: just OK
        {2.5, 3.0, 2.5, CRITERION_OK},
        {2.6, 3.0, 2.5, CRITERION_WARNING},
        {3.01, 3.0, 2.5, CRITERION_EXCEEDED},
        {5.5, 6.0, 5.0, CRITERION_WARNING},
        {0.0, 1.5, 1.2, CRITERION_OK},
    };
    for (const auto &c : cases)
        EXPECT_EQ(colour_evaluation::judge(c.value, c.standard, c.recommended), c.result)
            << c.value << " against " << c.standard << "/" << c.recommended;
}

TEST(colour_evaluation_test, DisplayColoursOfSwatches)
{
    const struct {
        double xyz[3];
        int32_t rgb;
    } cases[] = {
        {{96.422, 100.0, 82.521}, 0xfeffff},   // D50 white: red a trifle below 1, truncated
        {{0.0, 0.0, 0.0}, 0x000000},
        {{200.0, 200.0, 200.0}, 0xffffff},     // held at 1
        {{50.0, 0.0, 0.0}, 0xff0035},          // green below 0 held at 0
        {{0.1, 0.1, 0.1}, 0x030304},           // the linear part near black
    };
    for (const auto &c : cases)
        EXPECT_EQ(colour_evaluation::display_rgb(c.xyz), c.rgb) << std::hex << c.rgb;
    // A mid grey of D50: equal channels near 118 (L* 50).
    double grey[3];
    const double lab[3] = {50.0, 0.0, 0.0};
    colour_conversion::lab_to_xyz(lab, grey);
    const int32_t rgb = colour_evaluation::display_rgb(grey);
    EXPECT_NEAR(rgb >> 16, 118, 1);
    EXPECT_NEAR((rgb >> 8) & 255, 118, 1);
    EXPECT_NEAR(rgb & 255, 118, 1);
}

TEST(colour_evaluation_test, MarksPatchesByGroup)
{
    const struct {
        const char *name;
        int32_t group;
        double dl, da, db;
        int warning, exceeded, de_warning, de_exceeded, dh_warning, dh_exceeded;
    } cases[] = {
        {"plain within", EVALUATION_PLAIN, 4.9, 0, 0, 0, 0, 0, 0, 0, 0},
        {"plain warned", EVALUATION_PLAIN, 5.5, 0, 0, 1, 0, 1, 0, 0, 0},
        {"plain exceeded", EVALUATION_PLAIN, 6.5, 0, 0, 1, 1, 1, 1, 0, 0},
        {"primary warned", EVALUATION_PRIMARY, 4.5, 0, 0, 1, 0, 1, 0, 0, 0},
        {"primary exceeded", EVALUATION_PRIMARY, 5.5, 0, 0, 1, 1, 1, 1, 0, 0},
        {"paper warned", EVALUATION_PAPER, 2.8, 0, 0, 1, 0, 1, 0, 0, 0},
        {"paper exceeded", EVALUATION_PAPER, 3.2, 0, 0, 1, 1, 1, 1, 0, 0},
        {"grey as plain", EVALUATION_GREY, 4.0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chart t;
        t.add(c.group, c.dl, c.da, c.db);
        t.evaluate();
        const evaluation_patch &p = t.results[0];
        EXPECT_NEAR(p.de, c.dl, 1e-9);
        EXPECT_EQ(p.warning || p.exceeded, c.warning || c.exceeded);
        EXPECT_EQ(p.exceeded, c.exceeded);
        EXPECT_EQ(p.de_exceeded, c.de_exceeded);
        EXPECT_EQ(p.de_warning || p.de_exceeded, c.de_warning || c.de_exceeded);
        EXPECT_EQ(p.dh_exceeded, c.dh_exceeded);
        EXPECT_EQ(t.summary.failed, c.exceeded);
    }
}

TEST(colour_evaluation_test, HueDifferencesOfPrimaries)
{
    chart t;
    double lab[3];
    // Measured a* 20, b* near 0; the reference turned by 90 degrees keeps the chroma.
    t.patches.push_back(measured(380, 320, 250, lab));
    t.rows.push_back({"K", 0, 0, 0, 100, lab[0], -lab[2], lab[1], EVALUATION_PRIMARY});
    // A pure lightness shift: dE^2 - dL^2 - dC^2 is 0 or a rounding error, dH is 0.
    t.add(EVALUATION_PRIMARY, 1.7);
    t.evaluate();
    const double chroma = std::hypot(lab[1], lab[2]);
    EXPECT_NEAR(t.results[0].dc, 0.0, 1e-9);
    EXPECT_NEAR(t.results[0].dh, chroma * std::sqrt(2.0), 1e-6);
    EXPECT_EQ(t.results[0].dh_exceeded, 1);
    EXPECT_EQ(t.results[1].dh, 0.0);
    EXPECT_NEAR(t.results[1].dl, 1.7, 1e-9);
    EXPECT_EQ(t.summary.primary_dh_patch, 0);
    EXPECT_NEAR(t.summary.primary_max_dh, chroma * std::sqrt(2.0), 1e-6);
}

TEST(colour_evaluation_test, SummaryAndVerdict)
{
    // A primary at dE 5.5 fails the test while the largest dE stays below its standard.
    chart primary;
    primary.add(EVALUATION_PRIMARY, 0.5);
    primary.add(EVALUATION_PRIMARY, 5.5);
    primary.add(EVALUATION_PLAIN, 0.5);
    primary.evaluate();
    EXPECT_FALSE(primary.summary.passed);
    EXPECT_NEAR(primary.summary.max_de, 5.5, 1e-9);
    EXPECT_EQ(primary.summary.max_de_patch, 1);
    EXPECT_EQ(colour_evaluation::judge(primary.summary.max_de, 6.0, 5.0), CRITERION_WARNING);
    EXPECT_EQ(primary.summary.primary_de_patch, 1);

    // Group 4 rows are not counted; the first of two equal maxima is the one named.
    chart mixed;
    mixed.add(EVALUATION_SKIPPED, 20.0);
    mixed.add(EVALUATION_PLAIN, 2.0);
    mixed.add(EVALUATION_PLAIN, 4.0);
    mixed.add(EVALUATION_PLAIN, 4.0);
    mixed.add(EVALUATION_PAPER, 1.0);
    mixed.add(EVALUATION_GREY, 0.0, 0.6, 0.8);
    mixed.add(EVALUATION_GREY, 0.0, 0.0, 0.0);
    mixed.evaluate();
    const evaluation_summary &s = mixed.summary;
    EXPECT_EQ(s.count, 6);
    EXPECT_EQ(mixed.results[0].de, 0.0);
    EXPECT_NEAR(s.average_de, (2.0 + 4.0 + 4.0 + 1.0 + 1.0 + 0.0) / 6, 1e-9);
    EXPECT_EQ(s.max_de_patch, 2);
    EXPECT_NEAR(s.paper_white_de, 1.0, 1e-9);
    EXPECT_EQ(s.grey_count, 2);
    EXPECT_TRUE(s.passed);

    // Average dE above 3, or grey dH above 1.5, fail without any marked patch.
    chart average;
    for (int i = 0; i < 4; i++)
        average.add(EVALUATION_PLAIN, 3.2);
    average.evaluate();
    EXPECT_FALSE(average.summary.failed);
    EXPECT_FALSE(average.summary.passed);

    chart grey;
    double lab[3];
    // A near-neutral grey whose reference hue is turned by 90 degrees.
    grey.patches.push_back(measured(300, 320, 250, lab));
    grey.rows.push_back({"", 30, 30, 30, 0, lab[0], -lab[2], lab[1], EVALUATION_GREY});
    grey.evaluate();
    EXPECT_GT(grey.summary.grey_average_dh, 1.5);
    EXPECT_FALSE(grey.summary.failed);
    EXPECT_FALSE(grey.summary.passed);

    // No evaluated patch: nothing fails.
    chart empty;
    empty.add(EVALUATION_SKIPPED, 9.0);
    empty.evaluate();
    EXPECT_EQ(empty.summary.count, 0);
    EXPECT_TRUE(empty.summary.passed);
}

} // namespace
