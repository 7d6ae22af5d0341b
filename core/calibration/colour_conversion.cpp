// Colour conversions of the measurement readers: CIE 1931 observer, CIE daylight spectra
// built from the daylight basis functions, Lab under D50 and Bradford adaptation.
#include "calibration/colour_conversion.h"

#include <cmath>

namespace colour_conversion {

// White of the Lab scale here and source white of the Bradford matrix. XYZ given to xyz_to_lab
// must be on the same scale, Y of 100 for white, so values in tenths are divided by 10 first.
const double d50_white[3] = {96.422, 100.0, 82.521};

namespace {

// CIE 1931 2-degree standard observer, 380 nm to 730 nm at 10 nm.
const double observer[spectrum_size][3] = {
    {0.001368, 0.000039, 0.006450}, {0.004243, 0.000120, 0.020050},
    {0.014310, 0.000396, 0.067850}, {0.043510, 0.001210, 0.207400},
    {0.134380, 0.004000, 0.645600}, {0.283900, 0.011600, 1.385600},
    {0.348280, 0.023000, 1.747060}, {0.336200, 0.038000, 1.772110},
    {0.290800, 0.060000, 1.669200}, {0.195360, 0.090980, 1.287640},
    {0.095640, 0.139020, 0.812950}, {0.032010, 0.208020, 0.465180},
    {0.004900, 0.323000, 0.272000}, {0.009300, 0.503000, 0.158200},
    {0.063270, 0.710000, 0.078250}, {0.165500, 0.862000, 0.042160},
    {0.290400, 0.954000, 0.020300}, {0.433450, 0.994950, 0.008750},
    {0.594500, 0.995000, 0.003900}, {0.762100, 0.952000, 0.002100},
    {0.916300, 0.870000, 0.001650}, {1.026300, 0.757000, 0.001100},
    {1.062200, 0.631000, 0.000800}, {1.002600, 0.503000, 0.000340},
    {0.854450, 0.381000, 0.000190}, {0.642400, 0.265000, 0.000050},
    {0.447900, 0.175000, 0.000020}, {0.283500, 0.107000, 0.000000},
    {0.164900, 0.061000, 0.000000}, {0.087400, 0.032000, 0.000000},
    {0.046770, 0.017000, 0.000000}, {0.022700, 0.008210, 0.000000},
    {0.011359, 0.004102, 0.000000}, {0.005790, 0.002091, 0.000000},
    {0.002899, 0.001047, 0.000000}, {0.001440, 0.000520, 0.000000},
};

// CIE daylight basis functions S0, S1, S2, 380 nm to 730 nm at 10 nm.
const double daylight_basis[spectrum_size][3] = {
    {63.4, 38.5, 3.0},   {65.8, 35.0, 1.2},   {94.8, 43.4, -1.1},  {104.8, 46.3, -0.5},
    {105.9, 43.9, -0.7}, {96.8, 37.1, -1.2},  {113.9, 36.7, -2.6}, {125.6, 35.9, -2.9},
    {125.5, 32.6, -2.8}, {121.3, 27.9, -2.6}, {121.3, 24.3, -2.6}, {113.5, 20.1, -1.8},
    {113.1, 16.2, -1.5}, {110.8, 13.2, -1.3}, {106.5, 8.6, -1.2},  {108.8, 6.1, -1.0},
    {105.3, 4.2, -0.5},  {104.4, 1.9, -0.3},  {100.0, 0.0, 0.0},   {96.0, -1.6, 0.2},
    {95.1, -3.5, 0.5},   {89.1, -3.5, 2.1},   {90.5, -5.8, 3.2},   {90.3, -7.2, 4.1},
    {88.4, -8.6, 4.7},   {84.0, -9.5, 5.1},   {85.1, -10.9, 6.7},  {81.9, -10.7, 7.3},
    {82.6, -12.0, 8.6},  {84.9, -14.0, 9.8},  {81.3, -13.6, 10.2}, {71.9, -12.0, 8.3},
    {74.3, -13.3, 9.6},  {76.4, -12.9, 8.5},  {63.3, -10.6, 7.0},  {71.7, -11.6, 7.6},
};

// Colour temperature and normalising factor of each illuminant.
struct daylight_entry {
    double kelvin;
    // Scales the sum over the 36 samples so that a reflectance of 1 throughout ends with Y near
    // 1000.
    double k;
};
// The daylight enum indexes this table and the power table alike, so the rows must stay in the
// order of its values.
const daylight_entry daylights[3] = {{5000.0, 0.952}, {6500.0, 0.946}, {8000.0, 0.936}};

// Relative power of the daylight illuminants (100 at 560 nm), built once.
struct daylight_tables {
    double power[3][spectrum_size];
    daylight_tables()
    {
        for (int d = 0; d < 3; d++) {
            const double t = daylights[d].kelvin;
            // Chromaticity x on the daylight locus, a polynomial in 1/t with separate coefficients
            // above 7000 K: 5000 and 6500 take the first, 8000 the second. For 5000 K, x is about
            // 0.3466.
            const double xd = t <= 7000.0
                ? -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040
                : -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063;
            // Chromaticity y follows from x on the locus; 0.3466 gives about 0.3593.
            const double yd = -3.0 * xd * xd + 2.870 * xd - 0.275;
            // Common divisor of both weights. For 5000 K it is about -0.151, which makes m1 about
            // -1.05 and m2 about 0.41. At 560 nm the second and third basis values are 0, so the
            // power there is 100 whatever the weights.
            const double m = 0.0241 + 0.2562 * xd - 0.7341 * yd;
            const double m1 = (-1.3515 - 1.7703 * xd + 5.9114 * yd) / m;
            const double m2 = (0.0300 - 31.4424 * xd + 30.0717 * yd) / m;
            for (int i = 0; i < spectrum_size; i++)
                power[d][i] = daylight_basis[i][0] + m1 * daylight_basis[i][1] +
                              m2 * daylight_basis[i][2];
        }
    }
};

const daylight_tables &tables()
{
    // Built on the first call; the language makes concurrent first calls wait until it is
    // complete.
    static const daylight_tables built;
    return built;
}

const double cone[3][3] = {
    {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
// Inverse of cone, rounded to six places. The two matrices must change together, or adapting D50
// to itself would no longer return nearly the same colour.
const double cone_inverse[3][3] = {
    {0.986993, -0.147054, 0.159963}, {0.432305, 0.51836, 0.049291}, {-0.008529, 0.040043, 0.968487}};

// in and out must be different arrays: out[0] is written while the later rows still need in[0].
void multiply(const double m[3][3], const double in[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
}

// Cube root for normal values, a straight line near black. The pieces meet at the threshold, where
// both give about 0.2069, and 0 gives 16/116, which becomes L 0.
double lab_f(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double lab_g(double t)
{
    const double cube = t * t * t;
    // The branch is chosen by the result, not by t, so that it matches the one lab_f took: 0.5
    // gives 0.125 by the cube, while 0.2 has the cube 0.008 and takes the line to about 0.00797.
    return cube > 0.008856 ? cube : (t - 16.0 / 116.0) / 7.787;
}

} // namespace

void xyz_to_lab(const double xyz[3], double lab[3])
{
    const double fx = lab_f(xyz[0] / d50_white[0]);
    const double fy = lab_f(xyz[1] / d50_white[1]);
    const double fz = lab_f(xyz[2] / d50_white[2]);
    // A negative Y would put L below 0, so L stops there; a and b still use the unclamped fy.
    lab[0] = 116.0 * fy - 16.0;
    if (lab[0] < 0.0)
        lab[0] = 0.0;
    lab[1] = 500.0 * (fx - fy);
    lab[2] = 200.0 * (fy - fz);
}

void lab_to_xyz(const double lab[3], double xyz[3])
{
    // Solves the L formula for fy, then takes fx and fz from it. L 50 gives fy of about 0.569 and
    // Y of about 18.4.
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = fy + lab[1] / 500.0;
    const double fz = fy - lab[2] / 200.0;
    xyz[0] = d50_white[0] * lab_g(fx);
    xyz[1] = d50_white[1] * lab_g(fy);
    xyz[2] = d50_white[2] * lab_g(fz);
}

// Folds the three steps, to cone responses, scaling by the ratio of the whites and back to XYZ,
// into one matrix. The destination white needs Y near 100 like d50_white, since a different scale
// would also change the brightness.
bradford::bradford(const double destination_white[3])
{
    double source_cone[3], destination_cone[3];
    multiply(cone, d50_white, source_cone);
    multiply(cone, destination_white, destination_cone);
    double scaled[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            scaled[i][j] = destination_cone[i] / source_cone[i] * cone[i][j];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m_[i][j] = cone_inverse[i][0] * scaled[0][j] + cone_inverse[i][1] * scaled[1][j] +
                       cone_inverse[i][2] * scaled[2][j];
}

void bradford::apply(const double in[3], double out[3]) const
{
    // Because of multiply, the caller's in and out must not be the same array.
    multiply(m_, in, out);
}

// Sums observer times light times reflectance over the samples. No adaptation takes place, so a
// perfect white comes out as the white of the chosen daylight, not as D50.
void spectral_xyz(const double reflectance[spectrum_size], daylight light, double xyz[3])
{
    const double *power = tables().power[light];
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < spectrum_size; i++) {
        const double weight = power[i] * reflectance[i];
        for (int c = 0; c < 3; c++)
            sum[c] += observer[i][c] * weight;
    }
    for (int c = 0; c < 3; c++)
        xyz[c] = daylights[light].k * sum[c];
}

} // namespace colour_conversion
