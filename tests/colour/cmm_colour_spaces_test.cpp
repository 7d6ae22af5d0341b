// Tests of the colour matching engine object: its state after construction in a 0xFF block,
// the working spaces, and the colour conversions, checked against Little CMS where it has the
// same formula.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "colour/icc.h"
#include "colour_table_fixture.h"
#include "icc_builder.h"
#include "lcms_oracle.h"
#include "common/test_env.h"

namespace {

using qf_test::make_engine;

// Adds nothing to the base fixture but a suite name. Each test builds its own engines with
// make_engine, so a working space or profile set in one test can't reach the next; env_ from the
// base supplies the log and the temporary paths.
class Engine : public qf_test::engine_test {};

// Compares bytes, not values: a double made of one-bits is a NaN, which is unequal even to itself,
// so a value comparison could not confirm the fill pattern. An empty range counts as all ones.
bool all_ones(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i] != 0xFF)
            return false;
    return true;
}

// Starting from one-bits rather than zeros separates a field set to 0 or null by the constructor
// from one it never touches. Moving a field from one group to the other changes what later code
// reads before setup, so both groups are pinned here.
TEST_F(Engine, ConstructionSetsItsFieldsAndLeavesTheRestAllOnes)
{
    auto e = make_engine();
    // Working space: sRGB with its own white and gamma.
    EXPECT_EQ(e->rgb_space, 5);
    EXPECT_EQ(e->rgb_white_point, 12);
    EXPECT_EQ(e->rgb_gamma, 2.2);
    // A pointer the constructor skipped would hold one-bits and pass as non-null in any null
    // check, so these expectations prove that each of them is written.
    EXPECT_EQ(e->patch, nullptr);
    EXPECT_EQ(e->patchdata, nullptr);
    EXPECT_EQ(e->profile, nullptr);
    EXPECT_EQ(e->grey_profile, nullptr);
    EXPECT_EQ(e->kcmy_profile, nullptr);
    EXPECT_EQ(e->rgb_profile, nullptr);
    EXPECT_EQ(e->printer_profile, nullptr);
    EXPECT_EQ(e->printer_profile_absolute, nullptr);
    EXPECT_EQ(e->logrgb_reserved, 6.0);
    EXPECT_EQ(e->ipol_weights_complete, 0);
    // No terms and null coefficients mark a model slot as empty. The first and the last of the
    // three components stand for the whole array.
    for (const cmm_poly_model &m : e->model) {
        EXPECT_EQ(m.terms, 0);
        EXPECT_EQ(m.coef[0], nullptr);
        EXPECT_EQ(m.coef[2], nullptr);
    }
    EXPECT_EQ(e->multichannel_mode, 0);
    EXPECT_EQ(e->no_cmy_black_patch, 1);
    EXPECT_EQ(e->black_point_search, 0);
    EXPECT_EQ(e->use_black_point, 0);
    EXPECT_EQ(e->profile_mode, 0);
    EXPECT_EQ(e->ink_curve_exponent, 1.5);
    EXPECT_EQ(e->ink_curve, 0);
    EXPECT_EQ(e->debug_print, 1);
    EXPECT_EQ(e->multi3c_table, 0);
    // The two fields have to agree: grid_points is the cube of grid_size, 17 x 17 x 17 = 4913.
    EXPECT_EQ(e->grid_size, 17);
    EXPECT_EQ(e->grid_points, 4913);
    // Fields that neither the constructor nor a setter writes read as all one-bits.
    EXPECT_EQ(e->cmyk_input, -1);
    EXPECT_EQ(e->intent, -1);
    EXPECT_EQ(e->patch_count, -1);
    // One-bits read as -1 in the signed fields above, but as 65535 in this unsigned 16-bit one.
    EXPECT_EQ(e->lightness_weight, 0xFFFF);
    EXPECT_TRUE(all_ones(e->lin_table, sizeof(e->lin_table)));
    EXPECT_TRUE(all_ones(e->reference_patches, sizeof(e->reference_patches)));
    EXPECT_TRUE(all_ones(&e->paper_white, sizeof(e->paper_white)));
    EXPECT_TRUE(all_ones(e->printer_white, sizeof(e->printer_white)));
}

// Row-vector XYZ of RGB (linear, 0..1) through a row-major matrix.
void row_times(const double *m, const double *v, double *out)
{
    // Row i of the matrix holds the XYZ of primary i, so v = (1, 0, 0) returns the first row, the
    // red primary, and v = (1, 1, 1) returns the sum of the rows, the white. The output must not
    // overlap v, which is read again for each j.
    for (int j = 0; j < 3; j++)
        out[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
}

TEST_F(Engine, WorkingSpaceSelection)
{
    // A gamma of 0 asks for the gamma of the space itself, as in the first case, where 0 becomes
    // 2.2; any other value overrides it, as 1.8 does for space 5. White 12 likewise stands for the
    // space's own white, while other numbers pick a white row directly.
    struct row {
        int space, white;
        double gamma;
        int result;
        double expect_gamma;
        int expect_white_row;  // row of the adaptation white
    } cases[] = {
        {8, 12, 0, 0, 2.2, 5},   // the primaries of space 7 with the D65 white
        {7, 12, 0, 0, 1.8, 3},   // D50: the adaptation is the identity to six decimals
        {5, 3, 1.8, 0, 1.8, 3},  // sRGB at gamma 1.8 with a D50 white
        {0, 12, 0, 0, 1.8, 5},
        {1, 12, 0, 0, 2.2, 8},
        {6, 4, 2.0, 0, 2.0, 4},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.space);
        auto e = make_engine();
        ASSERT_EQ(e->setup_anyrgb(c.space, c.white, c.gamma), c.result);
        EXPECT_EQ(e->rgb_space, c.space);
        // The field keeps the number that was passed in, so 12 stays 12 and is not replaced by the
        // row it resolves to.
        EXPECT_EQ(e->rgb_white_point, c.white);
        EXPECT_DOUBLE_EQ(e->rgb_gamma, c.expect_gamma);
        const rgbmatrix_struct *r = cmm_class::rgb_space_row(c.space);
        // Linear white through the RGB-to-XYZ matrix: the row's white adapted from the chosen
        // white to D50 when the row's own white is the chosen one.
        if (r->white_point == c.expect_white_row && c.space != 8) {
            // Equal full channels add up the three primaries, which after the adaptation must give
            // D50 with Y scaled to 1. Space 8 is left out because its primaries already add up to
            // D50, and adapting them from D65 moves the sum away from it.
            double one[3] = {1, 1, 1}, xyz[3];
            row_times(e->rgb_to_xyz_matrix, one, xyz);
            EXPECT_NEAR(xyz[0], 0.96422, 1e-3);
            EXPECT_NEAR(xyz[1], 1.0, 1e-3);
            EXPECT_NEAR(xyz[2], 0.82521, 1e-3);
        }
        // The two matrices are inverse to each other up to the stored decimals.
        double prod[9];
        // The product is compared with the identity: indices 0, 4 and 8 of the row-major 3 x 3
        // matrix are the diagonal, which is what i % 4 == 0 selects.
        cmm_class::matrix_multiply(prod, e->xyz_to_rgb_matrix, e->rgb_to_xyz_matrix);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(prod[i], i % 4 == 0 ? 1.0 : 0.0, 5e-4) << i;
    }
    // Space 7 keeps its own matrices: the D50 adaptation is the identity to six decimals.
    auto e = make_engine();
    e->setup_anyrgb(7, 12, 0);
    const rgbmatrix_struct *r7 = cmm_class::rgb_space_row(7);
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(e->xyz_to_rgb_matrix[i], r7->xyz_to_rgb[i], 1e-5);
        EXPECT_NEAR(e->rgb_to_xyz_matrix[i], r7->rgb_to_xyz[i], 1e-5);
    }
    // Row 8 pairs the primaries of row 7 with gamma 2.2 and D65.
    const rgbmatrix_struct *r8 = cmm_class::rgb_space_row(8);
    EXPECT_EQ(r8->white_point, 5);
    EXPECT_EQ(r8->gamma, 2.2);
    EXPECT_EQ(std::memcmp(r8->rgb_to_xyz, r7->rgb_to_xyz, sizeof(r7->rgb_to_xyz)), 0);
    // The index counts whites here, not working spaces: white row 8 is the equal-energy white that
    // space 1 refers to.
    EXPECT_EQ(cmm_class::white_point_row(8)->xyz[0], 99.99);
    EXPECT_EQ(cmm_class::white_point_row(8)->xyz[2], 99.94);
}

TEST_F(Engine, UnknownSpaceOrWhiteFailsAndKeepsTheMatrices)
{
    // Valid spaces run from 0 to 8, so -1 and 9 are the nearest values outside. Each case has just
    // one bad argument, which ties the message to its cause, and the gamma of 1.5 differs from the
    // constructor's 2.2, so its storage can be seen.
    struct row {
        int space, white;
        double gamma;
        const char *message;
    } cases[] = {
        {-1, 12, 1.5, "cmm::setup_anyrgb: wrong rgbmatrix_struct -1"},
        {9, 12, 1.5, "cmm::setup_anyrgb: wrong rgbmatrix_struct 9"},
        {5, 13, 1.5, "cmm::setup_anyrgb: wrong whitepoint_struct"},
        {5, -2, 1.5, "cmm::setup_anyrgb: wrong whitepoint_struct"},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(c.message);
        auto e = make_engine();
        double before[18];
        // One buffer holds both matrices, elements 0 to 8 for XYZ to RGB and 9 to 17 for RGB to
        // XYZ. They are compared bytewise below, since a failed call must not alter them even in
        // the last bit.
        std::memcpy(before, e->xyz_to_rgb_matrix, sizeof(e->xyz_to_rgb_matrix));
        std::memcpy(before + 9, e->rgb_to_xyz_matrix, sizeof(e->rgb_to_xyz_matrix));
        // Emptied just before the call, so that a message found afterwards can only come from this
        // case.
        env_->clear_log();
        EXPECT_EQ(e->setup_anyrgb(c.space, c.white, c.gamma), -999);
        EXPECT_NE(env_->log().find(c.message), std::string::npos) << env_->log();
        // The arguments are stored even when they are rejected. After a failure these three fields
        // therefore name the refused setup while the matrices still belong to the previous one,
        // and only the return value tells the caller so.
        EXPECT_EQ(e->rgb_space, c.space);
        EXPECT_EQ(e->rgb_white_point, c.white);
        EXPECT_EQ(e->rgb_gamma, 1.5);
        EXPECT_EQ(std::memcmp(before, e->xyz_to_rgb_matrix, sizeof(e->xyz_to_rgb_matrix)), 0);
        EXPECT_EQ(std::memcmp(before + 9, e->rgb_to_xyz_matrix, sizeof(e->rgb_to_xyz_matrix)), 0);
    }
}

TEST_F(Engine, LabAgreesWithLittleCms)
{
    auto e = make_engine();
    const cmsCIEXYZ d50 = {0.96422, 1.0, 0.82521};
    // The samples use the engine's scale, with Y 100 for white. Some ratios to the white fall
    // below 0.008856, where Lab changes from the cube root to a straight line: Y 0.6 gives 0.006
    // and Z 0.3 gives about 0.0036. Both branches are thus exercised.
    const double samples[][3] = {{96.422, 100, 82.521}, {41.2, 21.3, 1.9}, {0.5, 0.6, 0.4},
                                 {18, 19, 25},           {70, 40, 90},       {0.05, 0.02, 0.3}};
    for (const auto &s : samples) {
        double lab[3];
        e->xyz_to_lab(lab, s[0], s[1], s[2]);
        cmsCIEXYZ xyz = {s[0] / 100, s[1] / 100, s[2] / 100};
        cmsCIELab ref;
        cmsXYZ2Lab(&d50, &ref, &xyz);
        EXPECT_NEAR(lab[0], ref.L, 1e-4);
        EXPECT_NEAR(lab[1], ref.a, 1e-4);
        EXPECT_NEAR(lab[2], ref.b, 1e-4);
        double back[3];
        // The way back starts from the Lab of Little CMS, not from the engine's own result.
        // Otherwise an error made equally in both directions would cancel out and go unnoticed.
        e->lab_to_xyz(back, ref.L, ref.a, ref.b);
        cmsCIEXYZ rx;
        cmsLab2XYZ(&d50, &rx, &ref);
        EXPECT_NEAR(back[0] / 100, rx.X, 1e-4);
        EXPECT_NEAR(back[1] / 100, rx.Y, 1e-4);
        EXPECT_NEAR(back[2] / 100, rx.Z, 1e-4);
    }
    // The D50 white is L 100, a 0, b 0; a lightness below 0 is returned as 0.
    double lab[3];
    e->xyz_to_lab(lab, 96.422, 100, 82.521);
    EXPECT_NEAR(lab[0], 100, 1e-9);
    EXPECT_NEAR(lab[1], 0, 1e-9);
    EXPECT_NEAR(lab[2], 0, 1e-9);
    // The linear part of the lightness formula would give about 903.3 x -0.05 = -45 for this Y.
    e->xyz_to_lab(lab, 0, -5, 0);
    EXPECT_EQ(lab[0], 0);
}

TEST_F(Engine, BradfordAgreesWithLittleCms)
{
    const double whites[][3] = {{95.047, 100, 108.883}, {109.85, 100, 35.585},
                                {95.1, 100, 128.5},     {99.99, 100, 99.94}};
    const double d50[3] = {96.422, 100, 82.521};
    const double colours[][3] = {{0.3, 0.4, 0.5}, {0.9, 0.2, 0.05}, {0.1, 0.1, 0.7}};
    for (const auto &w : whites) {
        double m[9];
        // The matrix takes colours seen under w to D50. The whites are on the 0..100 scale and the
        // colours on 0..1, which does not matter: only the ratio of the two whites enters the
        // matrix, and applying it is linear.
        cmm_class::bradford_matrix(m, w, d50);
        for (const auto &c : colours) {
            double out[3];
            cmm_class::apply_matrix(out, m, c[0], c[1], c[2]);
            cmsCIEXYZ src = {w[0] / 100, w[1] / 100, w[2] / 100};
            cmsCIEXYZ dst = {d50[0] / 100, d50[1] / 100, d50[2] / 100};
            cmsCIEXYZ in = {c[0], c[1], c[2]}, ref;
            ASSERT_TRUE(cmsAdaptToIlluminant(&ref, &src, &dst, &in));
            EXPECT_NEAR(out[0], ref.X, 1e-5);
            EXPECT_NEAR(out[1], ref.Y, 1e-5);
            EXPECT_NEAR(out[2], ref.Z, 1e-5);
        }
    }
}

TEST_F(Engine, SrgbAgreesWithLittleCms)
{
    auto e = make_engine();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyzp = cmsCreateXYZProfile();
    // Relative colorimetric intent gives XYZ relative to D50, the white the engine works with.
    // Switching off the optimisation keeps Little CMS from replacing the curves and matrices with
    // precalculated approximations, whose error would add to the difference measured.
    cmsHTRANSFORM to_rgb = cmsCreateTransform(xyzp, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM to_xyz = cmsCreateTransform(srgb, TYPE_RGB_DBL, xyzp, TYPE_XYZ_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(to_rgb && to_xyz);
    for (int r = 0; r <= 4; r++)
        for (int g = 0; g <= 4; g++)
            for (int b = 0; b <= 4; b++) {
                double rgb[3] = {r / 4.0, g / 4.0, b / 4.0}, ref[3], xyz[3];
                cmsDoTransform(to_xyz, rgb, ref, 1);
                e->srgb_to_xyz(xyz, rgb[0] * 255, rgb[1] * 255, rgb[2] * 255, 2.2);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(xyz[i] / 100, ref[i], 1e-3);
                double back[3], lrgb[3];
                cmsDoTransform(to_rgb, ref, lrgb, 1);
                // Both libraries start from the same reference XYZ, so this checks the inverse on
                // its own, whatever error the forward conversion above has.
                e->xyz_to_srgb(back, ref[0] * 100, ref[1] * 100, ref[2] * 100, 2.2);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(back[i] / 255, lrgb[i], 1e-3);
            }
    cmsDeleteTransform(to_rgb);
    cmsDeleteTransform(to_xyz);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyzp);
    // Below 0.00304 every channel takes the linear segment 12.92 v.
    double out[3], lin[3];
    // These values are dark enough for the linear segment in all three channels. Red, for
    // instance, is (0.1567 - 0.0970 - 0.0245) / 100 = 0.00035, which gives 255 x 12.92 x 0.00035,
    // or about 1.16.
    const double x = 0.05, y = 0.06, z = 0.05;
    const double m[9] = {3.134096, -1.6174, -0.490637, -0.978792, 1.916294,
                         0.033454, 0.071971, -0.228899, 1.40538};
    for (int i = 0; i < 3; i++)
        lin[i] = (m[i * 3] * x + m[i * 3 + 1] * y + m[i * 3 + 2] * z) / 100;
    e->xyz_to_srgb(out, x, y, z, 2.2);
    for (int i = 0; i < 3; i++) {
        // The expected value holds only inside the linear segment, so the test stops here if a
        // changed sample or matrix leaves it.
        ASSERT_GT(lin[i], 0);
        ASSERT_LT(lin[i], 0.00304);
        EXPECT_NEAR(out[i], 255 * 12.92 * lin[i], 1e-9);
    }
}

TEST_F(Engine, WorkingSpacesAgreeWithLittleCmsProfiles)
{
    cmsHPROFILE xyzp = cmsCreateXYZProfile();
    // Space 8 pairs primaries that add up to D50 with a D65 adaptation: no profile has that.
    for (int space = 0; space <= 7; space++) {
        SCOPED_TRACE(space);
        auto e = make_engine();
        ASSERT_EQ(e->setup_anyrgb(space, 12, 0), 0);
        const rgbmatrix_struct *row = cmm_class::rgb_space_row(space);
        const double *w = cmm_class::white_point_row(row->white_point)->xyz;
        // Turns an XYZ triple into chromaticities by dividing by its sum; D50, for example, gives
        // x = 96.422 / 278.943 = 0.3457. The scale drops out, so the 0..100 whites and the 0..1
        // primaries can share the function.
        auto xy = [](const double *v, cmsCIExyY *out) {
            double s = v[0] + v[1] + v[2];
            out->x = v[0] / s;
            out->y = v[1] / s;
            out->Y = 1;
        };
        cmsCIExyY white;
        xy(w, &white);
        cmsCIExyYTRIPLE primaries;
        // The primaries come from the stored row, not from the engine's matrix: the row still
        // refers to the space's own white, and Little CMS does the adaptation to D50 itself.
        xy(row->rgb_to_xyz, &primaries.Red);
        xy(row->rgb_to_xyz + 3, &primaries.Green);
        xy(row->rgb_to_xyz + 6, &primaries.Blue);
        cmsToneCurve *curve;
        if (space == 5) {
            // The sRGB curve (the engine's threshold 0.03928 against 0.04045 here).
            const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
            // Parametric type 4 is (a x + b)^g from d upwards and c x below it, with the
            // parameters in the order g, a, b, c, d.
            curve = cmsBuildParametricToneCurve(nullptr, 4, p);
        } else {
            curve = cmsBuildGamma(nullptr, row->gamma);
        }
        // All three channels share one curve object, which is why it is freed once at the end of
        // the loop and not per channel.
        cmsToneCurve *curves[3] = {curve, curve, curve};
        cmsHPROFILE rgbp = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsHTRANSFORM t = cmsCreateTransform(rgbp, TYPE_RGB_DBL, xyzp, TYPE_XYZ_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(t, nullptr);
        double worst = 0;
        for (int r = 0; r <= 8; r++)
            for (int g = 0; g <= 8; g++)
                for (int b = 0; b <= 8; b++) {
                    double rgb[3] = {r / 8.0, g / 8.0, b / 8.0}, ref[3], xyz[3];
                    cmsDoTransform(t, rgb, ref, 1);
                    // The final 0 again selects the gamma of the working space, which has to match
                    // the curve built above.
                    e->rgb_to_xyz(xyz, rgb[0] * 255, rgb[1] * 255, rgb[2] * 255, 0);
                    // Each Lab relative to its own D50: Little CMS keeps 0.9642/0.8249.
                    double l1[3];
                    e->xyz_to_lab(l1, xyz[0], xyz[1], xyz[2]);
                    cmsCIEXYZ rx = {ref[0], ref[1], ref[2]};
                    cmsCIELab a = {l1[0], l1[1], l1[2]}, c;
                    cmsXYZ2Lab(nullptr, &c, &rx);
                    double d = cmsDeltaE(&a, &c);
                    // Only the largest difference over the 729 colours is kept, so a failing space
                    // reports one figure instead of hundreds of lines.
                    worst = d > worst ? d : worst;
                }
        // The stored primaries of spaces 1 and 2 do not add up exactly to their listed whites
        // (equal energy is 99.99/100/99.94, C's Z differs by 0.1 %); Little CMS scales the
        // primaries to the white, the engine keeps the stored values.
        EXPECT_LE(worst, space == 1 || space == 2 ? 0.1 : 0.05);
        std::printf("working space %d: worst dE %.4f against Little CMS\n", space, worst);
        cmsDeleteTransform(t);
        cmsCloseProfile(rgbp);
        cmsFreeToneCurve(curve);
    }
    cmsCloseProfile(xyzp);
}

TEST_F(Engine, OpenRgbProfileReplacesTheMatrices)
{
    const std::string path = env_->path("srgb.icc");
    ASSERT_TRUE(lcms_oracle::save_srgb(path, 2.1));
    icc_test::icc_holder profile;
    ASSERT_EQ(profile->open(path.c_str(), 1), 0);
    auto e = make_engine();
    e->setup_anyrgb(0, 12, 0);  // a working space the profile must replace
    // From here on the conversions of the engine go through the profile. The engine is only lent
    // the pointer, which has to stay open for as long as it is set.
    e->rgb_profile = profile.p;
    cmsHPROFILE srgb = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHPROFILE xyzp = cmsCreateXYZProfile();
    cmsHTRANSFORM to_rgb = cmsCreateTransform(xyzp, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(to_rgb, nullptr);
    const double colours[][3] = {{40, 30, 20}, {20, 21, 18}, {60, 70, 50}, {30, 20, 60}};
    for (const auto &c : colours) {
        double ref[3], out[3];
        const double xyz[3] = {c[0] / 100, c[1] / 100, c[2] / 100};
        cmsDoTransform(to_rgb, xyz, ref, 1);
        e->xyz_to_rgb(out, c[0], c[1], c[2], 0);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i] / 255, ref[i], 1e-3) << i;
        double back[3];
        // The RGB just computed goes back through the profile in the other direction, so a profile
        // used for one direction only would show as a mismatch. The tolerance is in units of Y
        // 100.
        e->rgb_to_xyz(back, out[0], out[1], out[2], 0);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(back[i], c[i], 0.05) << i;
    }
    cmsDeleteTransform(to_rgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyzp);
    // Locals are destroyed in reverse order, the engine before the profile holder, so the lent
    // pointer is withdrawn first and the engine's destructor finds null.
    e->rgb_profile = nullptr;
}

TEST_F(Engine, RoundTripsPerSpace)
{
    const double colours[][3] = {{20, 21, 18}, {50, 40, 30}, {10, 5, 30}, {80, 90, 70}};
    // Space 8 is included here, unlike in the comparison with Little CMS, because a round trip
    // needs no matching reference profile.
    for (int space = 0; space <= 8; space++) {
        SCOPED_TRACE(space);
        auto e = make_engine();
        ASSERT_EQ(e->setup_anyrgb(space, 12, 0), 0);
        for (const auto &c : colours) {
            double lab[3], xyz[3], rgb[3];
            e->xyz_to_lab(lab, c[0], c[1], c[2]);
            e->lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(xyz[i], c[i], 1e-9);
            e->xyz_to_rgb(rgb, c[0], c[1], c[2], 0);
            // A colour outside the gamut of the space has a channel at or below 0 and is not
            // required to come back, so only colours with three positive channels are checked.
            bool inside = rgb[0] > 0 && rgb[1] > 0 && rgb[2] > 0;
            if (inside) {
                e->rgb_to_xyz(xyz, rgb[0], rgb[1], rgb[2], 0);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(xyz[i], c[i], 0.01);
            }
            int16_t t[3];
            e->xyz_to_logrgb10(t, c[0], c[1], c[2]);
            e->logrgb10_to_xyz(xyz, t);
            int16_t again[3];
            // The 16-bit values are rounded to tenths, so the XYZ cannot come back exactly.
            // Encoding a second time compares code with code and allows one step, 0.1, of
            // difference.
            e->xyz_to_logrgb10(again, xyz[0], xyz[1], xyz[2]);
            for (int i = 0; i < 3; i++)
                EXPECT_LE(std::abs(again[i] - t[i]), 1);
        }
    }
}

TEST_F(Engine, ConversionAnchors)
{
    auto e = make_engine();
    // The working-space curve: sRGB at gamma 2.2, a plain power otherwise.
    double lin[3], v22[3], v20[3];
    // Gamma 1.0 returns the linear channels times 255; the expected values of the other two calls
    // are computed from them, which keeps the matrix out of the comparison.
    e->xyz_to_rgb(lin, 96.422, 100, 82.521, 1.0);
    e->xyz_to_rgb(v22, 96.422, 100, 82.521, 2.2);
    e->xyz_to_rgb(v20, 96.422, 100, 82.521, 2.0);
    for (int i = 0; i < 3; i++) {
        double v = lin[i] / 255;
        // The switch at linear 0.00304 corresponds to the encoded threshold 0.03928, as 12.92 x
        // 0.00304 = 0.0393.
        double srgb = v > 0.00304 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
        EXPECT_NEAR(v22[i], 255 * srgb, 1e-9);
        EXPECT_NEAR(v20[i], 255 * std::sqrt(v), 1e-9);
    }
    // Logarithmic RGB: black is 0, linear 0.9 is 255 (2550 in tenths), whatever the space.
    e->setup_anyrgb(2, 12, 0);
    int16_t t[3];
    e->xyz_to_logrgb10(t, 0, 0, 0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
    double xyz[3];
    e->logrgb_to_xyz(xyz, 255, 255, 255, 6.0);
    double rgb[3];
    e->xyz_to_logrgb(rgb, xyz[0], xyz[1], xyz[2], 6.0);
    // The stored matrices of space 7 are inverse to about 1e-4.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(rgb[i], 255, 0.01);
    // The factor raises every linear channel by 0.05 %, more than the error of about 1e-4 left by
    // the matrices, so the integer result can't end just below the mark and come out as 2549.
    e->xyz_to_logrgb10(t, xyz[0] * 1.0005, xyz[1] * 1.0005, xyz[2] * 1.0005);
    EXPECT_EQ(t[0], 2550);
    EXPECT_EQ(t[1], 2550);
    EXPECT_EQ(t[2], 2550);
    // Daylight whites.
    struct {
        int kelvin;
        double x, y, z;
    } days[] = {{5000, 96.422, 100, 82.521}, {6500, 95.047, 100, 108.883}, {8000, 95.1, 100, 128.5}};
    for (const auto &d : days) {
        double w[3];
        cmm_class::daylight_white(w, d.kelvin);
        EXPECT_NEAR(w[0], d.x, 1e-9);
        EXPECT_NEAR(w[1], d.y, 1e-9);
        EXPECT_NEAR(w[2], d.z, 1e-9);
    }
    // Densities: a grey density and back.
    double g[3], dens[4];
    // Densities are in hundredths: 150 means 1.5, so Y is 100 x 10^-1.5, about 3.16. The colour is
    // neutral, hence all four densities computed from it must return to 150.
    e->density_to_xyz(g, 150);
    EXPECT_NEAR(g[1], 100 * std::pow(10.0, -1.5), 1e-9);
    e->xyz_to_density(dens, g[0], g[1], g[2]);
    for (double d : dens)
        EXPECT_NEAR(d, 150, 1e-9);
    // 8-bit working-space RGB from logarithmic RGB is clamped to 0..255.
    e->setup_anyrgb(5, 12, 0);
    unsigned char b8[3];
    // The white code lies above 2550, the code of linear 0.9, and has to reach the full 255. The
    // space was set back to 5 first because the engine still held space 2 from the logarithmic
    // checks.
    const int16_t white10[3] = {2656, 2656, 2656}, black10[3] = {0, 0, 0};
    e->logrgb10_to_rgb8(b8, white10);
    EXPECT_EQ(b8[0], 255);
    e->logrgb10_to_rgb8(b8, black10);
    EXPECT_EQ(b8[0], 0);
    EXPECT_EQ(b8[2], 0);
}

TEST_F(Engine, LuvAndLchConversions)
{
    auto e = make_engine();
    // The samples put the hue in the second, third and fourth quadrants, on the positive b axis
    // and at the neutral point, where an arctangent without quadrant handling would go wrong.
    const double labs[][3] = {{50, 20, -30}, {70, -40, 10}, {30, -5, -25}, {60, 0, 0},
                              {40, 0, 12}};
    for (const auto &l : labs) {
        double lch[3], back[3];
        e->lab_to_lch(lch, l[0], l[1], l[2]);
        cmsCIELab in = {l[0], l[1], l[2]};
        cmsCIELCh ref;
        cmsLab2LCh(&ref, &in);
        EXPECT_NEAR(lch[1], ref.C, 1e-6);
        // Adding 360 before the remainder makes a signed angle comparable with one in 0..360: the
        // first sample's hue of -56.3 becomes 303.7.
        EXPECT_NEAR(std::fmod(lch[2] + 360, 360), std::fmod(ref.h, 360), 1e-6);
        e->lch_to_lab(back, lch[0], lch[1], lch[2]);
        EXPECT_NEAR(back[1], l[1], 1e-6);
        EXPECT_NEAR(back[2], l[2], 1e-6);
    }
    // A neutral colour has hue 0.
    double lch[3];
    // With a and b both 0 the angle is undefined, so the exact 0 is a convention that callers can
    // rely on.
    e->lab_to_lch(lch, 50, 0, 0);
    EXPECT_EQ(lch[2], 0);
    // CIELUV: the white has u* = v* = 0, black is all zero, and colours come back.
    double luv[3], xyz[3];
    e->xyz_to_luv(luv, 96.422, 100, 82.521);
    EXPECT_NEAR(luv[0], 100, 1e-6);
    EXPECT_NEAR(luv[1], 0, 1e-3);
    EXPECT_NEAR(luv[2], 0, 1e-3);
    // The plain formula would give a lightness of about 903.3 x 0.00005 = 0.045. Expecting exactly
    // 0 shows that colours this close to black are cut to black, whereas Y 0.5 in the list below
    // must still survive the round trip.
    e->xyz_to_luv(luv, 0.001, 0.005, 0.002);
    EXPECT_EQ(luv[0], 0);
    const double colours[][3] = {{20, 21, 18}, {50, 40, 30}, {0.3, 0.5, 0.4}};
    for (const auto &c : colours) {
        e->xyz_to_luv(luv, c[0], c[1], c[2]);
        e->luv_to_xyz(xyz, luv[0], luv[1], luv[2]);
        // The tolerance grows with the value, from 0.0013 for a component of 0.3 to 0.051 for one
        // of 50, so dark colours are held to a tighter absolute limit.
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(xyz[i], c[i], 1e-3 * (1 + c[i]));
    }
}

} // namespace
