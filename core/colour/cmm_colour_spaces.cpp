// Colour conversions of the colour matching engine: XYZ, CIELAB, working-space RGB, sRGB, the
// engine's logarithmic RGB, grey densities, CIELUV and LCh, and the 3x3 matrix helpers.
#include <cmath>
#include <cstdio>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "colour/colour_space.h"
#include "colour/icc.h"
#include "system/os_class.h"

namespace {

// White points in XYZ, scaled so that Y is 100. The Lab, Luv and density conversions below all
// refer to D50.
const double d50[3] = {96.422, 100, 82.521};
const double d65[3] = {95.047, 100, 108.883};
// Upper end of the scale in daylight_white, reached at t = 8000.
const double bluish[3] = {95.1, 100, 128.5};

// Fixed D50-adapted sRGB matrices, one row per output component.
const double srgb_from_xyz[9] = {3.134096, -1.6174,   -0.490637, -0.978792, 1.916294,
                                 0.033454, 0.071971,  -0.228899, 1.40538};
// Each row adds up to the D50 white divided by 100, within rounding: 0.43607 + 0.38515 + 0.14307 =
// 0.96429. Full equal RGB therefore lands on that white.
const double srgb_to_xyz_rows[9] = {0.43607, 0.38515, 0.14307, 0.22249, 0.71687,
                                    0.06061, 0.01392, 0.09708, 0.7141};

double srgb_forward(double v)
{
    // The branches meet at about 0.0393. A negative v takes the linear branch, so pow gets no
    // negative base, but the result stays negative and is left to the caller to clamp.
    return v > 0.00304 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
}

double srgb_inverse(double v)
{
    // The threshold is the encoded side of the one in srgb_forward: 0.03928 / 12.92 is about
    // 0.00304.
    return v > 0.03928 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

// Rows applied to a column vector: out[i] = sum of rows[i*3+j] * in[j].
void apply_rows(double *out, const double *rows, double x, double y, double z)
{
    // The inputs arrive by value, so out may be the array they were read from.
    for (int i = 0; i < 3; i++)
        out[i] = rows[i * 3] * x + rows[i * 3 + 1] * y + rows[i * 3 + 2] * z;
}

double logrgb_encode(double v)
{
    // With v held at 0 or above the logarithm's argument is at least 0.1, so the code starts at 0.
    // 0.9 gives 255 and 1.0 about 265.6, so white lies above 255.
    if (v < 0)
        v = 0;
    return 255 * (1 - std::log10(1 / (v + 0.1)));
}

double logrgb_decode(double c)
{
    // Undoes logrgb_encode for values it did not clamp: 0 gives 0 and 255 gives 0.9.
    return std::pow(10.0, c / 255 - 1) - 0.1;
}

} // namespace

void cmm_class::apply_matrix(double *out, const double *m, double x, double y, double z)
{
    // The shared helpers take their output last, while the engine's own wrappers take it first;
    // keep this in mind when moving calls between them.
    const double in[3] = {x, y, z};
    colour_space::apply_matrix(m, in, out);
}

void cmm_class::matrix_multiply(double *out, const double *a, const double *b)
{
    colour_space::matrix_multiply(a, b, out);
}

void cmm_class::bradford_matrix(double *out, const double *source, const double *dest)
{
    colour_space::bradford_matrix(source, dest, out);
}

void cmm_class::daylight_white(double *out, int t)
{
    // Blends linearly between whites at 5000, 6500 and 8000. The two weights add up to 1500, so t
    // = 5750 takes 750 of each and gives X = 95.7345. At 6500 both branches would give exactly
    // d65. Beyond 5000..8000 one weight turns negative and the result is an extrapolation.
    const double *lo = d50, *hi = d65;
    double wl = 6500.0 - t, wh = t - 5000.0;
    if (t > 6500) {
        lo = d65;
        hi = bluish;
        wl = 8000.0 - t;
        wh = t - 6500.0;
    }
    for (int i = 0; i < 3; i++)
        out[i] = (lo[i] * wl + hi[i] * wh) / 1500;
}

void cmm_class::log_matrix(const double *m)
{
    char line[160];
    for (int i = 0; i < 3; i++) {
        std::snprintf(line, sizeof(line), " %f %f %f", m[i * 3], m[i * 3 + 1], m[i * 3 + 2]);
        g_os->printlog_text(line);
    }
}

void cmm_class::xyz_to_lab(double *out, double x, double y, double z) const
{
    const double xyz[3] = {x, y, z};
    colour_space::xyz_to_lab(xyz, d50, out);
    // Only the lightness is clamped; a and b keep what the conversion gave.
    if (out[0] < 0)
        out[0] = 0;
}

void cmm_class::lab_to_xyz(double *out, double l, double a, double b) const
{
    const double lab[3] = {l, a, b};
    colour_space::lab_to_xyz(lab, d50, out);
}

void cmm_class::xyz_to_rgb(double *out, double x, double y, double z, double gamma) const
{
    // Input is on the 0..100 scale, output on 0..255. On this path gamma is ignored and the
    // profile's result is scaled without clamping.
    if (rgb_profile) {
        // An open RGB profile takes the place of the working-space matrices.
        const double xyz[3] = {x / 100, y / 100, z / 100};
        rgb_profile->pcs_to_rgb(xyz, out);
        for (int i = 0; i < 3; i++)
            out[i] *= 255;
        return;
    }
    // A gamma of 0 asks for the engine's own setting.
    if (gamma == 0)
        gamma = rgb_gamma;
    double v[3];
    apply_matrix(v, xyz_to_rgb_matrix, x / 100, y / 100, z / 100);
    // The comparison is exact: a gamma only close to 2.2 gets the plain power curve even in space
    // 5.
    bool srgb = rgb_space == 5 && gamma == 2.2;
    for (int i = 0; i < 3; i++) {
        // A colour outside the working space can give negative components, and pow would turn
        // those into NaN. Nothing limits the top, so results above 255 reach the caller.
        double c = v[i] < 0 ? 0 : v[i];
        c = srgb ? srgb_forward(c) : std::pow(c, 1 / gamma);
        out[i] = 255 * c;
    }
}

void cmm_class::rgb_to_xyz(double *out, double r, double g, double b, double gamma) const
{
    double in[3] = {r / 255, g / 255, b / 255};
    if (rgb_profile) {
        rgb_profile->rgb_to_pcs(in, out);
        for (int i = 0; i < 3; i++)
            out[i] *= 100;
        return;
    }
    if (gamma == 0)
        gamma = rgb_gamma;
    // Must choose the curve by the same test as xyz_to_rgb, or a round trip would not return the
    // starting colour.
    bool srgb = rgb_space == 5 && gamma == 2.2;
    for (double &c : in) {
        if (c < 0)
            c = 0;
        c = srgb ? srgb_inverse(c) : std::pow(c, gamma);
    }
    apply_matrix(out, rgb_to_xyz_matrix, in[0], in[1], in[2]);
    for (int i = 0; i < 3; i++)
        out[i] *= 100;
}

void cmm_class::xyz_to_srgb(double *out, double x, double y, double z, double gamma) const
{
    double v[3];
    apply_rows(v, srgb_from_xyz, x / 100, y / 100, z / 100);
    for (int i = 0; i < 3; i++) {
        double c = srgb_forward(v[i]);
        if (c < 0)
            c = 0;
        // The curve already stands for gamma 2.2, so another gamma only adds the ratio as an
        // exponent: with 1.1 a value of 0.5 becomes 0.25. The clamp has to come first because of
        // pow. Here 0 does not mean the engine's gamma, so gamma must not be 0.
        if (gamma != 2.2)
            c = std::pow(c, 2.2 / gamma);
        out[i] = 255 * c;
    }
}

void cmm_class::srgb_to_xyz(double *out, double r, double g, double b, double gamma) const
{
    double v[3] = {r / 255, g / 255, b / 255};
    for (double &c : v) {
        // Reverses the order of xyz_to_srgb: the extra exponent comes off before the sRGB curve.
        // With gamma 1.1, 0.25 returns to 0.5.
        if (gamma != 2.2)
            c = std::pow(c, gamma / 2.2);
        c = srgb_inverse(c);
    }
    apply_rows(out, srgb_to_xyz_rows, v[0], v[1], v[2]);
    for (int i = 0; i < 3; i++)
        out[i] *= 100;
}

void cmm_class::xyz_to_logrgb(double *out, double x, double y, double z, double) const
{
    double v[3];
    // Takes row 7 of the RGB spaces whatever working space is set, so stored log RGB values do not
    // depend on rgb_space. The last parameter is unused.
    apply_matrix(v, rgb_space_row(7)->xyz_to_rgb, x / 100, y / 100, z / 100);
    for (int i = 0; i < 3; i++)
        out[i] = logrgb_encode(v[i]);
}

void cmm_class::logrgb_to_xyz(double *out, double r, double g, double b, double) const
{
    apply_matrix(out, rgb_space_row(7)->rgb_to_xyz, logrgb_decode(r), logrgb_decode(g),
                 logrgb_decode(b));
    for (int i = 0; i < 3; i++)
        out[i] *= 100;
}

void cmm_class::xyz_to_logrgb10(int16_t *out, double x, double y, double z) const
{
    double v[3];
    xyz_to_logrgb(v, x, y, z, logrgb_reserved);
    // Stored in tenths, so a code of 255 becomes 2550.
    for (int i = 0; i < 3; i++)
        out[i] = cmm_int16(10 * v[i]);
}

void cmm_class::logrgb10_to_xyz(double *out, const int16_t *rgb) const
{
    logrgb_to_xyz(out, rgb[0] / 10.0, rgb[1] / 10.0, rgb[2] / 10.0, logrgb_reserved);
}

void cmm_class::logrgb10_to_rgb8(unsigned char *out, const int16_t *rgb) const
{
    double xyz[3], v[3];
    logrgb10_to_xyz(xyz, rgb);
    xyz_to_rgb(v, xyz[0], xyz[1], xyz[2], 0);
    for (int i = 0; i < 3; i++) {
        double c = v[i];
        // NaN fails both range comparisons and needs its own test; converting it or an
        // out-of-range value to unsigned char would be undefined. The cast drops the fraction, so
        // 254.9 becomes 254.
        c = c > 255 ? 255 : c < 0 || std::isnan(c) ? 0 : c;
        out[i] = (unsigned char)c;
    }
}

void cmm_class::density_to_xyz(double *out, double density) const
{
    // Density is in hundredths: 100 means a factor of 0.1 and Y = 10, with the hue of the D50
    // white.
    double x = std::pow(10.0, -density / 100);
    out[0] = d50[0] * x;
    out[1] = d50[1] * x;
    out[2] = d50[2] * x;
}

void cmm_class::xyz_to_density(double *out, double, double y, double z) const
{
    // Writes four values, so out needs room for four. Three come from Y and the third from Z
    // against the D50 white; X is not used. Both y and z must be above 0 for a finite result.
    double dy = 100 * std::log10(100 / y);
    out[0] = dy;
    out[1] = dy;
    out[2] = 100 * std::log10(82.521 / z);
    out[3] = dy;
}

void cmm_class::xyz_to_luv(double *out, double x, double y, double z) const
{
    // Chromaticity of the D50 white: 4 * 96.422 / (96.422 + 15 * 100 + 3 * 82.521) = 0.20916.
    // luv_to_xyz must use the same pair.
    const double un = 0.20916005282038624, vn = 0.488073384544885;
    // Near black the divisor d approaches 0 and the chromaticity loses meaning, so the colour is
    // set to pure black.
    if (y <= 0.01) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    double yr = y / 100;
    double l = yr < 0.008856 ? 903.3 * yr : 116 * std::cbrt(yr) - 16;
    double d = x + 15 * y + 3 * z;
    out[0] = l;
    out[1] = 13 * l * (4 * x / d - un);
    out[2] = 13 * l * (9 * y / d - vn);
}

void cmm_class::luv_to_xyz(double *out, double l, double u, double v) const
{
    const double un = 0.20916005282038624, vn = 0.488073384544885;
    // Dividing by 13 * l below needs a lightness other than 0.
    if (l == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    double y = l < 8 ? 100 * l / 903.3 : 100 * std::pow((l + 16) / 116, 3);
    double up = u / (13 * l) + un, vp = v / (13 * l) + vn;
    double x = 9 * y * up / (4 * vp);
    out[0] = x;
    out[1] = y;
    // Solves v' = 9y / (x + 15y + 3z) for z, so x must be known first. For l = 50 and u = v = 0, y
    // is about 18.42 and x about 17.76.
    out[2] = ((9 / vp - 15) * y - x) / 3;
}

void cmm_class::lab_to_lch(double *out, double l, double a, double b) const
{
    const double pi = 3.141592654;
    double h = 0;
    if (a != 0 || b != 0) {
        // Finds the angle in the first quadrant and mirrors it by the signs: a = -1, b = 1 goes
        // from 45 to 135 degrees, and b = -1 makes it -135. Hue therefore runs from -180 to 180,
        // not 0 to 360, and a neutral colour gets 0.
        h = std::atan2(std::fabs(b), std::fabs(a));
        if (a < 0)
            h = pi - h;
        if (b < 0)
            h = -h;
    }
    out[0] = l;
    out[1] = std::sqrt(a * a + b * b);
    out[2] = h * 180 / pi;
}

void cmm_class::lch_to_lab(double *out, double l, double c, double h) const
{
    const double pi = 3.141592654;
    out[0] = l;
    // Sine and cosine are periodic, so hues given as -90 or 270 lead to the same colour.
    out[1] = c * std::cos(h * pi / 180);
    out[2] = c * std::sin(h * pi / 180);
}
