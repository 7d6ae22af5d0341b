// Colour-space maths shared by the ICC profile object and the colour matching engine:
// CIELAB from and to XYZ for any reference white, Bradford adaptation and 3x3 matrix helpers.
#ifndef QF_COLOUR_COLOUR_SPACE_H
#define QF_COLOUR_COLOUR_SPACE_H

// All 3x3 matrices are nine doubles, row-major (m[row * 3 + column]), and are used with row
// vectors: a colour (x, y, z) times the matrix gives x * row 0 + y * row 1 + z * row 2.
namespace colour_space {

// The D50 white of the connection space with Y = 1 (X 0.96422, Y 1, Z 0.82521).
extern const double d50_white[3];
// The Bradford cone matrix and its inverse as published to six decimals.
extern const double bradford[9];
extern const double bradford_inverse[9];

// out = a x b. out may be a or b.
void matrix_multiply(const double a[9], const double b[9], double out[9]);
// out = the row vector in times m. out may be in.
void apply_matrix(const double m[9], const double in[3], double out[3]);
// Bradford adaptation matrix from white src to white dst (both XYZ on one scale), for row
// vectors: transpose(B) x diag(dst cone / src cone) x transpose(B inverse). An XYZ row vector
// times it is adapted. From a white to itself it is transpose(B) x transpose(B inverse), the
// identity only to the six decimals of the stored inverse.
void bradford_matrix(const double src_white[3], const double dst_white[3], double out[9]);

// CIELAB of an XYZ colour relative to the reference white (same scale as the colour):
// f(t) = cube root of t above 0.008856, else 7.787 t + 16/116; L = 116 f(Y) - 16,
// a = 500 (f(X) - f(Y)), b = 200 (f(Y) - f(Z)). L is not limited.
void xyz_to_lab(const double xyz[3], const double white[3], double lab[3]);
// XYZ of a CIELAB colour relative to the reference white (the inverse of xyz_to_lab).
void lab_to_xyz(const double lab[3], const double white[3], double xyz[3]);

}  // namespace colour_space

#endif
