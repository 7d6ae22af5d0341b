// Colour-space maths shared by the ICC profile object and the colour matching engine:
// CIELAB from and to XYZ for any reference white, Bradford adaptation and 3x3 matrix helpers.
#include "colour/colour_space.h"

#include <cmath>

namespace colour_space {

const double d50_white[3] = {0.96422, 1.0, 0.82521};

const double bradford[9] = {
    0.8951, 0.2664, -0.1614,
    -0.7502, 1.7135, 0.0367,
    0.0389, -0.0685, 1.0296,
};

const double bradford_inverse[9] = {
    0.986993, -0.147054, 0.159963,
    0.432305, 0.51836, 0.049291,
    -0.008529, 0.040043, 0.968487,
};

void matrix_multiply(const double a[9], const double b[9], double out[9])
{
    double r[9];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        }
    }
    for (int k = 0; k < 9; k++) {
        out[k] = r[k];
    }
}

void apply_matrix(const double m[9], const double in[3], double out[3])
{
    double x = in[0], y = in[1], z = in[2];
    out[0] = x * m[0] + y * m[3] + z * m[6];
    out[1] = x * m[1] + y * m[4] + z * m[7];
    out[2] = x * m[2] + y * m[5] + z * m[8];
}

// The cone response of a white: B times the white as a column vector.
static void cone_response(const double white[3], double cone[3])
{
    for (int i = 0; i < 3; i++) {
        cone[i] = bradford[i * 3] * white[0] + bradford[i * 3 + 1] * white[1] +
                  bradford[i * 3 + 2] * white[2];
    }
}

static void transpose(const double m[9], double out[9])
{
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            out[j * 3 + i] = m[i * 3 + j];
        }
    }
}

void bradford_matrix(const double src_white[3], const double dst_white[3], double out[9])
{
    double src_cone[3], dst_cone[3];
    cone_response(src_white, src_cone);
    cone_response(dst_white, dst_cone);
    double bt[9], bit[9];
    transpose(bradford, bt);
    transpose(bradford_inverse, bit);
    // transpose(B) x D: column j of transpose(B) scaled by the ratio j.
    double scaled[9];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            scaled[i * 3 + j] = bt[i * 3 + j] * (dst_cone[j] / src_cone[j]);
        }
    }
    matrix_multiply(scaled, bit, out);
}

static double lab_f(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

static double lab_f_inverse(double f)
{
    double f3 = f * f * f;
    return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
}

void xyz_to_lab(const double xyz[3], const double white[3], double lab[3])
{
    double fx = lab_f(xyz[0] / white[0]);
    double fy = lab_f(xyz[1] / white[1]);
    double fz = lab_f(xyz[2] / white[2]);
    lab[0] = 116.0 * fy - 16.0;
    lab[1] = 500.0 * (fx - fy);
    lab[2] = 200.0 * (fy - fz);
}

void lab_to_xyz(const double lab[3], const double white[3], double xyz[3])
{
    double fy = (lab[0] + 16.0) / 116.0;
    double fx = fy + lab[1] / 500.0;
    double fz = fy - lab[2] / 200.0;
    xyz[0] = lab_f_inverse(fx) * white[0];
    xyz[1] = lab_f_inverse(fy) * white[1];
    xyz[2] = lab_f_inverse(fz) * white[2];
}

}  // namespace colour_space
