// Tests of single-colour evaluation on built profiles: the anchors of the Lab and matrix paths,
// the grid interpolation (tetrahedra, last grid point, fixed-point rounding), the curve
// inverse, absolute colorimetric scaling and the XYZ encoding of both table kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "colour/icc.h"
#include "common/test_env.h"
#include "icc_builder.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"

using namespace icc_test;

namespace {

class IccEvaluate : public qf_test::env_test {
protected:
    void open(icc_holder &h, const profile &p, int intent = 0)
    {
        std::string path = env_->path("p.icc");
        ASSERT_TRUE(qf_test::write_file(path, p.build()));
        ASSERT_EQ(h->open(path.c_str(), intent), QF_OK);
    }
    // Lab of the A2B result for device values d.
    void device_lab(icc_holder &h, const double *d, double *lab)
    {
        double in[4] = {d[0], d[1], d[2], d[3]}, xyz[3];
        h->device_to_pcs(in, xyz);
        h->xyz_to_lab(xyz, lab);
    }
};

// A three-input Lab table whose grid is given; the B2A table repeats it.
profile grid_profile(int g, const std::vector<uint16_t> &clut, int outputs = 3)
{
    mft_layout m;
    m.grid = g;
    m.clut = clut;
    mft_layout b = m;
    b.outputs = outputs;
    profile p;
    p.add("wtpt", xyz_tag(0.96422, 1, 0.82521));
    p.add("A2B0", mft_tag(m));
    if (outputs != 3) {
        std::vector<uint16_t> four;
        for (size_t i = 0; i < clut.size(); i += 3) {
            four.insert(four.end(), clut.begin() + i, clut.begin() + i + 3);
            four.push_back(0x4000);
        }
        b.clut = four;
    }
    p.add("B2A0", mft_tag(b));
    return p;
}

TEST_F(IccEvaluate, LabEncodingOfVersionTwoTables)
{
    // A grid output of (1, 0.5, 0.5): L 100 after x 1.0039 and the limit, a and b about 0.
    std::vector<uint16_t> clut(8 * 3);
    for (size_t i = 0; i < clut.size(); i += 3) {
        clut[i] = 65535;
        clut[i + 1] = clut[i + 2] = 32768;
    }
    icc_holder h;
    open(h, grid_profile(2, clut));
    double d[4] = {0.3, 0.3, 0.3, 0}, lab[3];
    device_lab(h, d, lab);
    EXPECT_NEAR(lab[0], 100.0, 1e-9);
    EXPECT_NEAR(lab[1], 255 * 32768 / 65535.0 * 1.0039 - 128, 1e-6);
    EXPECT_NEAR(lab[1], 0.0, 0.01);
    EXPECT_NEAR(lab[2], lab[1], 1e-12);
    // Back through the identity B2A table: the inputs are divided by 1.0039.
    profile id = identity_lut_profile(3, 2);
    icc_holder k;
    open(k, id);
    double labs[3] = {50, 10, -20}, xyz[3], out[4];
    k->lab_to_xyz(labs, xyz);
    k->pcs_to_device(xyz, out);
    EXPECT_NEAR(out[0], 0.5 / 1.0039, 3e-5);
    EXPECT_NEAR(out[1], (10 + 128) / 255.0 / 1.0039, 3e-5);
    EXPECT_NEAR(out[2], (-20 + 128) / 255.0 / 1.0039, 3e-5);
    EXPECT_EQ(out[3], 0.0);  // three outputs: the fourth is 0
}

// Tetrahedral interpolation by its definition: from the cell's first corner, step along the
// axes in the order of decreasing fraction.
double simplex(const double corner[2][2][2], const double f[3])
{
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
    int at[3] = {0, 0, 0};
    double v = corner[0][0][0];
    for (int s = 0; s < 3; s++) {
        double before = corner[at[0]][at[1]][at[2]];
        at[order[s]] = 1;
        v += f[order[s]] * (corner[at[0]][at[1]][at[2]] - before);
    }
    return v;
}

TEST_F(IccEvaluate, EachTetrahedronOfTheCell)
{
    // Corner values of a 2-point grid, chosen so every tetrahedron gives another result.
    double corner[2][2][2];
    std::vector<uint16_t> clut;
    const double values[8] = {0.10, 0.90, 0.30, 0.55, 0.70, 0.20, 0.95, 0.40};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 2; k++) {
                corner[i][j][k] = values[i * 4 + j * 2 + k];
                for (int o = 0; o < 3; o++)
                    clut.push_back((uint16_t)std::lround(corner[i][j][k] * 65535));
            }
    // The B2A side has the XYZ connection space and no Lab conversion in the way.
    profile p = grid_profile(2, clut);
    p.pcs = "XYZ ";
    icc_holder h;
    open(h, p);
    const double points[6][3] = {{0.7, 0.5, 0.2}, {0.7, 0.2, 0.5}, {0.5, 0.2, 0.7},
                                 {0.5, 0.7, 0.2}, {0.2, 0.7, 0.5}, {0.2, 0.5, 0.7}};
    for (const auto &pt : points) {
        double out[4];
        // XYZ input is halved (and the identity matrix applied) before the grid.
        double xyz[3] = {2 * pt[0], 2 * pt[1], 2 * pt[2]};
        h->pcs_to_device(xyz, out);
        EXPECT_NEAR(out[0], simplex(corner, pt), 2e-4) << pt[0] << " " << pt[1] << " " << pt[2];
    }
}

TEST_F(IccEvaluate, FixedPointGridArithmetic)
{
    // A ramp along the first input over 17 grid points (the others constant).
    std::vector<uint16_t> ramp = make_grid(3, 3, 17, [](const double *x, double *v) {
        v[0] = x[0];
        v[1] = 1 - x[0];
        v[2] = 0.5;
    });
    profile p = grid_profile(17, ramp);
    p.pcs = "XYZ ";
    icc_holder h;
    open(h, p);
    double out[4];
    // Input 65534: the multiplier is the integer 16 (not 16.0002), giving cell 15 and
    // fraction 65504; node 15 = 61439, node 16 = 65535; (65504 x 4096 + 0x8000) >> 16 = 4094.
    double x = 65534.5 / 65535.0;  // iv 65534
    double in[3] = {2 * x, 2 * 0.3, 2 * 0.3};
    h->pcs_to_device(in, out);
    EXPECT_NEAR(out[0], 65533 / 65535.0, 1e-12);
    // The falling ramp: the rounding shift floors negative products.
    // Node 15 = 4096, node 16 = 0: 4096 + ((65504 x -4096 + 0x8000) >> 16) = 4096 - 4094 = 2.
    EXPECT_NEAR(out[1], 2 / 65535.0, 1e-12);

    // Two grid points, 65535 down to 0 at input 0.5 (iv 32767, fraction 32767):
    // (32767 x -65535 + 0x8000) >> 16 is -32767 (truncation would give -32766).
    std::vector<uint16_t> fall = make_grid(3, 3, 2, [](const double *x, double *v) {
        v[0] = 1 - x[0];
        v[1] = v[2] = 0;
    });
    profile q = grid_profile(2, fall);
    q.pcs = "XYZ ";
    icc_holder k;
    open(k, q);
    double half[3] = {1.0, 0, 0};
    k->pcs_to_device(half, out);
    EXPECT_NEAR(out[0], 32768 / 65535.0, 1e-12);
}

TEST_F(IccEvaluate, LastGridPointIsNotInterpolated)
{
    // The last node along every axis holds 0.3 while the ramp towards it would give more.
    std::vector<uint16_t> clut = make_grid(3, 3, 3, [](const double *x, double *v) {
        bool last = x[0] == 1 && x[1] == 1 && x[2] == 1;
        v[0] = last ? 0.3 : x[0] * 0.5;
        v[1] = last ? 0.3 : x[1] * 0.5;
        v[2] = last ? 0.3 : x[2] * 0.5;
    });
    profile p = grid_profile(3, clut, 4);
    p.pcs = "XYZ ";
    icc_holder h;
    open(h, p);
    double out[4];
    double one[3] = {2, 2, 2};  // 1 after halving: the last grid point, fraction 0
    h->pcs_to_device(one, out);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(out[c], std::lround(0.3 * 65535) / 65535.0, 1e-12);
    EXPECT_NEAR(out[3], 0x4000 / 65535.0, 1e-12);
    // Above 1 is limited to 1.
    double more[3] = {5, 5, 5};
    h->pcs_to_device(more, out);
    EXPECT_NEAR(out[0], std::lround(0.3 * 65535) / 65535.0, 1e-12);
}

TEST_F(IccEvaluate, FourInputGridAtBlackLevels)
{
    // Lab encoded linearly in C, M, Y inside each K cell, K non-linear across the cells.
    auto f = [](const double *x, double *v) {
        double k = x[3] * x[3];
        v[0] = 1 - 0.3 * x[0] - 0.2 * x[1] - 0.1 * x[2] - 0.3 * k;
        v[1] = 0.5 + 0.2 * x[1] - 0.3 * x[0];
        v[2] = 0.5 + 0.1 * x[2] - 0.2 * x[1];
    };
    mft_layout a;
    a.inputs = 4;
    a.grid = 3;
    a.clut = make_grid(4, 3, 3, f);
    profile p = identity_lut_profile();
    p.colour_space = "CMYK";
    p.pcs = "XYZ ";
    p.tags[2].data = mft_tag(a);
    icc_holder h;
    open(h, p);
    struct row {
        double d[4];
        double k_expected;  // the blended K term
    } rows[] = {
        {{0.2, 0.4, 0.6, 0.0}, 0.0},
        {{0.2, 0.4, 0.6, 1.0}, 1.0},
        {{0.7, 0.1, 0.3, 0.5}, 0.25},
        {{0.7, 0.1, 0.3, 0.75}, 0.25 + 0.5 * 0.75},  // between the nodes 0.25 and 1
    };
    for (const auto &r : rows) {
        double xyz[3];
        h->device_to_pcs(r.d, xyz);
        double c = r.d[0], m = r.d[1], y = r.d[2];
        EXPECT_NEAR(xyz[0] / 2, 1 - 0.3 * c - 0.2 * m - 0.1 * y - 0.3 * r.k_expected, 1e-4);
        EXPECT_NEAR(xyz[1] / 2, 0.5 + 0.2 * m - 0.3 * c, 1e-4);
        EXPECT_NEAR(xyz[2] / 2, 0.5 + 0.1 * y - 0.2 * m, 1e-4);
    }
}

TEST_F(IccEvaluate, MatrixProfileWithGamma)
{
    icc_holder h;
    open(h, matrix_profile(0x0233));  // gamma 563/256
    double gamma = 563 / 256.0;
    ASSERT_DOUBLE_EQ(h->trc[0].gamma, gamma);
    double xyz[3];
    double white[3] = {1, 1, 1};
    h->rgb_to_pcs(white, xyz);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(xyz[i], h->red[i] + h->green[i] + h->blue[i], 1e-12);
    double grey[3] = {0.5, 0.5, 0.5};
    h->rgb_to_pcs(grey, xyz);
    double w = std::pow(0.5, gamma);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(xyz[i], w * (h->red[i] + h->green[i] + h->blue[i]), 1e-12);
    double back[3];
    h->pcs_to_rgb(xyz, back);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(back[i], 0.5, 1e-9);
    // The colorants are adapted from the illuminant to itself: close to the file's values.
    EXPECT_NEAR(h->red[0], 0.4361, 1e-4);
    EXPECT_NEAR(h->blue[2], 0.7141, 1e-4);
}

TEST_F(IccEvaluate, CurveInverseDividesByEntryCount)
{
    profile p = matrix_profile();
    p.tags[5].data = curv_table({0, 32768, 65535});
    p.tags[6] = {"gTRC", curv_table({0, 32768, 65535}), "", -1, -1};
    p.tags[7] = {"bTRC", curv_table({0, 32768, 65535}), "", -1, -1};
    icc_holder h;
    open(h, p);
    // Linear red 0.75: a = 49151, between entries 1 and 2 at 1.49998, divided by n = 3.
    double xyz[3] = {0.75 * h->red[0], 0.75 * h->red[1], 0.75 * h->red[2]}, rgb[3];
    h->pcs_to_rgb(xyz, rgb);
    EXPECT_NEAR(rgb[0], (1 + (49151 - 32768) / 32767.0) / 3, 1e-9);
    EXPECT_NEAR(rgb[1], 0.0, 1e-9);  // at or below the first entry
    double bright[3] = {2 * h->red[0] + 2 * h->green[0] + 2 * h->blue[0],
                        2 * h->red[1] + 2 * h->green[1] + 2 * h->blue[1],
                        2 * h->red[2] + 2 * h->green[2] + 2 * h->blue[2]};
    h->pcs_to_rgb(bright, rgb);
    // Limited to 1 first; the last entry itself is at position 2 of 3 entries: 2/3.
    EXPECT_NEAR(rgb[2], 2.0 / 3.0, 1e-9);
    // Forward through the same table interpolates linearly.
    double in[3] = {0.25, 0.5, 1.0};
    h->rgb_to_pcs(in, xyz);
    double expected_r = 16384 / 65535.0;
    EXPECT_NEAR(xyz[0], expected_r * h->red[0] + 32768 / 65535.0 * h->green[0] + h->blue[0],
                1e-9);
}

TEST_F(IccEvaluate, AbsoluteColorimetricScalesByMediaWhite)
{
    std::vector<uint16_t> clut = make_grid(3, 3, 5, [](const double *x, double *v) {
        v[0] = 0.2 + 0.7 * x[0] * x[0];
        v[1] = 0.3 + 0.4 * x[1] * x[2];
        v[2] = 0.6 - 0.5 * x[2];
    });
    profile p = grid_profile(5, clut);
    p.tags[0].data = xyz_tag(0.9, 0.95, 0.7);
    p.add("A2B1", p.tags[1].data).add("B2A1", p.tags[2].data);
    icc_holder rel, abs;
    open(rel, p, 1);
    open(abs, p, 3);
    const double *media = abs->white_point;
    double out_abs[4], out_rel[4];
    abs->pcs_to_device(media, out_abs);
    rel->pcs_to_device(rel->illuminant, out_rel);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(out_abs[i], out_rel[i], 1e-9);
    double d[4] = {0.4, 0.6, 0.2, 0}, x_abs[3], x_rel[3];
    abs->device_to_pcs(d, x_abs);
    rel->device_to_pcs(d, x_rel);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(x_abs[i], x_rel[i] * media[i] / rel->illuminant[i], 1e-12);
}

TEST_F(IccEvaluate, XyzConnectionSpaceRoundTripsForBothTableKinds)
{
    // Identity tables: device v gives XYZ 2v, and XYZ 2v gives v back, for "mft2" and for
    // "mAB "/"mBA " alike.
    profile mft = identity_lut_profile(3, 2);
    mft.pcs = "XYZ ";
    mab_layout a;
    a.a_curves = {curv_table({}), curv_table({}), curv_table({})};
    a.b_curves = a.a_curves;
    a.grid = {2, 2, 2};
    a.clut = make_grid(3, 3, 2, [](const double *x, double *v) {
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
    });
    mab_layout b = a;
    b.mba = true;
    profile mab;
    mab.version = 0x04200000;
    mab.pcs = "XYZ ";
    mab.add("wtpt", xyz_tag(0.96422, 1, 0.82521)).add("A2B0", mab_tag(a)).add("B2A0", mab_tag(b));
    for (const profile *p : {&mft, &mab}) {
        icc_holder h;
        open(h, *p);
        double d[4] = {0.2, 0.45, 0.4, 0}, xyz[3], back[4];
        h->device_to_pcs(d, xyz);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(xyz[i], 2 * d[i], 1e-4);
        h->pcs_to_device(xyz, back);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(back[i], d[i], 1e-4);
    }
}

}  // namespace
