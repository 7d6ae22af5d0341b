// Tests of the shared colour-space maths: CIELAB against Little CMS, anchors of the Lab
// formulas, Bradford adaptation against Little CMS and the row-vector matrix helpers.
#include <gtest/gtest.h>
#include <lcms2.h>

#include "colour/colour_space.h"

namespace {

TEST(ColourSpace, LabAnchors)
{
    double lab[3];
    colour_space::xyz_to_lab(colour_space::d50_white, colour_space::d50_white, lab);
    EXPECT_NEAR(lab[0], 100.0, 1e-9);
    EXPECT_NEAR(lab[1], 0.0, 1e-9);
    EXPECT_NEAR(lab[2], 0.0, 1e-9);
    const double black[3] = {0, 0, 0};
    colour_space::xyz_to_lab(black, colour_space::d50_white, lab);
    EXPECT_NEAR(lab[0], 0.0, 1e-9);  // the linear segment gives 16/116 for each f
    EXPECT_NEAR(lab[1], 0.0, 1e-9);
    EXPECT_NEAR(lab[2], 0.0, 1e-9);
    // A white on another scale: the reference white itself is L 100.
    const double white100[3] = {96.422, 100.0, 82.521};
    colour_space::xyz_to_lab(white100, white100, lab);
    EXPECT_NEAR(lab[0], 100.0, 1e-9);
}

TEST(ColourSpace, LabMatchesLittleCmsBothWays)
{
    const double colours[][3] = {
        {0.5, 0.4, 0.3},   {0.01, 0.02, 0.005}, {0.9, 1.0, 0.7},    {0.2, 0.1, 0.6},
        {0.001, 0.0, 0.0}, {0.3, 0.3, 0.3},     {0.05, 0.08, 0.02}, {0.96422, 1.0, 0.82521},
    };
    cmsCIEXYZ white = {0.96422, 1.0, 0.82521};
    for (const auto &c : colours) {
        double lab[3];
        colour_space::xyz_to_lab(c, colour_space::d50_white, lab);
        cmsCIEXYZ xyz = {c[0], c[1], c[2]};
        cmsCIELab ref;
        cmsXYZ2Lab(&white, &ref, &xyz);
        EXPECT_NEAR(lab[0], ref.L, 1e-4) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(lab[1], ref.a, 1e-4);
        EXPECT_NEAR(lab[2], ref.b, 1e-4);
        double back[3];
        colour_space::lab_to_xyz(lab, colour_space::d50_white, back);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(back[k], c[k], 1e-9);
        }
    }
}

TEST(ColourSpace, BradfordMatchesLittleCms)
{
    const double d65[3] = {0.95047, 1.0, 1.08883};
    const double a_white[3] = {1.09850, 1.0, 0.35585};
    struct adaptation {
        const double *src;
        const double *dst;
    } cases[] = {{d65, colour_space::d50_white},
                 {colour_space::d50_white, d65},
                 {a_white, colour_space::d50_white}};
    const double colours[][3] = {{0.4, 0.3, 0.2}, {0.1, 0.7, 0.05}, {0.2, 0.1, 0.9}};
    for (const auto &t : cases) {
        double m[9];
        colour_space::bradford_matrix(t.src, t.dst, m);
        cmsCIEXYZ src = {t.src[0], t.src[1], t.src[2]};
        cmsCIEXYZ dst = {t.dst[0], t.dst[1], t.dst[2]};
        for (const auto &c : colours) {
            double out[3];
            colour_space::apply_matrix(m, c, out);
            cmsCIEXYZ value = {c[0], c[1], c[2]};
            cmsCIEXYZ ref;
            ASSERT_TRUE(cmsAdaptToIlluminant(&ref, &src, &dst, &value));
            EXPECT_NEAR(out[0], ref.X, 1e-4);
            EXPECT_NEAR(out[1], ref.Y, 1e-4);
            EXPECT_NEAR(out[2], ref.Z, 1e-4);
        }
        // The source white goes to the destination white.
        double w[3];
        colour_space::apply_matrix(m, t.src, w);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(w[k], t.dst[k], 1e-5);
        }
    }
}

TEST(ColourSpace, SelfAdaptationIsOnlyNearIdentity)
{
    // From a white to itself the matrix is transpose(B) x transpose(stored inverse): close
    // to the identity, but not exactly, because the inverse has six decimals only.
    double m[9];
    colour_space::bradford_matrix(colour_space::d50_white, colour_space::d50_white, m);
    double bt_bit[9], bt[9], bit[9];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            bt[j * 3 + i] = colour_space::bradford[i * 3 + j];
            bit[j * 3 + i] = colour_space::bradford_inverse[i * 3 + j];
        }
    }
    colour_space::matrix_multiply(bt, bit, bt_bit);
    bool exact = true;
    for (int k = 0; k < 9; k++) {
        EXPECT_NEAR(m[k], bt_bit[k], 1e-12);
        EXPECT_NEAR(m[k], k % 4 == 0 ? 1.0 : 0.0, 1e-5);
        if (m[k] != (k % 4 == 0 ? 1.0 : 0.0)) {
            exact = false;
        }
    }
    EXPECT_FALSE(exact);
}

TEST(ColourSpace, MatrixHelpersUseRowVectors)
{
    const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const double b[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    double c[9];
    colour_space::matrix_multiply(a, b, c);
    const double expected[9] = {4, 9, 13, 13, 21, 28, 22, 34, 47};
    for (int k = 0; k < 9; k++) {
        EXPECT_DOUBLE_EQ(c[k], expected[k]);
    }
    // In place: out may be the first operand.
    double a2[9];
    for (int k = 0; k < 9; k++) {
        a2[k] = a[k];
    }
    colour_space::matrix_multiply(a2, b, a2);
    for (int k = 0; k < 9; k++) {
        EXPECT_DOUBLE_EQ(a2[k], expected[k]);
    }
    // (1, 0, 0) times a matrix is its first row; (x, y, z) x (A x B) = ((x, y, z) x A) x B.
    double v[3] = {1, 0, 0}, out[3];
    colour_space::apply_matrix(a, v, out);
    EXPECT_DOUBLE_EQ(out[0], 1);
    EXPECT_DOUBLE_EQ(out[1], 2);
    EXPECT_DOUBLE_EQ(out[2], 3);
    double w[3] = {0.5, -1, 2}, ab[3], step[3];
    colour_space::apply_matrix(c, w, ab);
    colour_space::apply_matrix(a, w, step);
    colour_space::apply_matrix(b, step, step);
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(ab[k], step[k]);
    }
}

}  // namespace
