// Converting single colours through an open profile: device values to XYZ and back through
// the tables (16.16 fixed-point grids) or through the matrix and tone curves.
#include <cmath>

#include "colour/colour_space.h"
#include "colour/icc.h"

namespace {

// The version 2 Lab encoding of "mft1"/"mft2" tables: 0xFF00 stands for L 100.
const double lab_v2_factor = 1.0039;

// A NaN fails the first comparison and gives 0, so the integer conversions that follow in the
// callers get a value in 0..1.
inline double limit01(double v)
{
    return v > 0 ? (v < 1 ? v : 1.0) : 0.0;
}

// A 1-D table of n entries at x (limited to 0..1); without a table x itself.
inline double curve_forward(const uint16_t *t, uint32_t n, double x)
{
    x = limit01(x);
    if (!t || n == 0)
        return x;
    // Position among the n - 1 intervals: with 256 entries, x = 0.5 gives 127.5, the mean of
    // entries 127 and 128.
    double p = (n - 1) * x;
    uint32_t i = (uint32_t)p;
    double fraction = p - i;
    double v = t[i] * (1.0 - fraction);
    // At x = 1 the index is already the last entry, so there is no next one to read.
    if (i < n - 1)
        v += t[i + 1] * fraction;
    return limit01(v / 65535.0);
}

// The inverse of a tone curve table: the position of x in the table, divided by n.
inline double curve_inverse(const uint16_t *t, uint32_t n, double x)
{
    if (!t || n == 0)
        return x;
    uint32_t a = (uint32_t)(limit01(x) * 65535.0);
    if (a <= t[0])
        return 0.0;
    if (a > t[n - 1])
        return 1.0;
    // The two returns above leave t[0] < a <= t[n - 1], so the search ends inside the table. It
    // stops at the first entry that reaches a, which makes t[i] > t[i - 1] and the divisor below
    // nonzero. A table of one entry never gets here.
    uint32_t i = 1;
    while (t[i] < a)
        i++;
    double p = (i - 1) + (double)(a - t[i - 1]) / (double)(t[i] - t[i - 1]);
    return limit01(p / n);
}

// A gamma above 0.01 wins over the table. With neither a gamma nor a table the curve is the
// identity, limited to 0..1.
inline double trc_forward(const icc_trc &c, double x)
{
    if (c.gamma > 0.01)
        return std::pow(limit01(x), c.gamma);
    return curve_forward(c.table, c.count, x);
}

// Makes the same choice between gamma and table as trc_forward, so both directions use the same
// description of the curve.
inline double trc_inverse(const icc_trc &c, double x)
{
    if (c.gamma > 0.01)
        return std::pow(limit01(x), 1.0 / c.gamma);
    return curve_inverse(c.table, c.count, x);
}

// (fraction x difference + 0x8000) >> 16, the shift rounding toward minus infinity for
// negative differences too.
inline int32_t step(int32_t fraction, int32_t difference)
{
    // The product can reach 65535 * 65535, too much for 32 bits. Halves round upward: half of 3
    // gives 2, half of -3 gives -1.
    int64_t v = (int64_t)fraction * difference + 0x8000;
    return (int32_t)(v >= 0 ? v >> 16 : ~((~v) >> 16));
}

// Cell, fraction and the offset to the next grid point along each input.
struct grid_axis {
    uint32_t base;     // cell x stride
    uint32_t next;     // stride, or 0 at the last grid point
    int32_t fraction;  // 0..65535
};

// Splits an input into a grid cell and a 16-bit fraction. stride is the distance in table values
// between neighbouring points along this input. At least two grid points are needed; the table
// readers refuse fewer.
inline grid_axis axis(double v, int grid_points, uint32_t stride)
{
    grid_axis a;
    uint32_t iv = (uint32_t)(limit01(v) * 65535.0);
    uint32_t cell;
    if (iv >= 65535) {
        // The last grid point, no interpolation along this axis.
        cell = (uint32_t)grid_points - 1;
        a.fraction = 0;
    } else {
        // For 9 grid points the multiplier is 8. An input of 0.5 gives iv = 32767 and fx = 262136,
        // which is cell 3 with fraction 65528, just short of point 4. The largest iv here, 65534,
        // lands in cell 7, so the last point is reached only by the branch above.
        uint32_t multiplier = ((uint32_t)(grid_points - 1) * 65536u) / 65535u;
        uint32_t fx = iv * multiplier;
        cell = fx >> 16;
        a.fraction = (int32_t)(fx & 0xFFFF);
    }
    a.base = cell * stride;
    // A zero step at the last point makes the neighbour the point itself, so the interpolation
    // does not read past the grid.
    a.next = cell + 1 < (uint32_t)grid_points ? stride : 0;
    return a;
}

// Tetrahedral interpolation of a three-input grid; out gets the outputs in 0..65535 units.
void interpolate3(const icc_lut &l, const double v[3], int32_t out[4])
{
    uint32_t sz = l.outputs;
    // The outputs of one point lie together and the last input varies fastest, so strides grow
    // from the last input to the first.
    uint32_t sy = sz * l.grid_points[2];
    uint32_t sx = sy * l.grid_points[1];
    grid_axis ax = axis(v[0], l.grid_points[0], sx);
    grid_axis ay = axis(v[1], l.grid_points[1], sy);
    grid_axis az = axis(v[2], l.grid_points[2], sz);
    const uint16_t *c = l.clut + ax.base + ay.base + az.base;
    uint32_t x1 = ax.next, y1 = ay.next, z1 = az.next;
    int32_t rx = ax.fraction, ry = ay.fraction, rz = az.fraction;
    for (uint32_t o = 0; o < sz; o++) {
        const uint16_t *p = c + o;
        int32_t c0 = p[0], c1, c2, c3;
        // The order of the three fractions picks one of six tetrahedra in the cell. Each is a path
        // from the base corner to the opposite one that steps along the largest fraction first;
        // c1, c2 and c3 are the differences along x, y and z on that path. On a tie the first
        // matching case is used, and neighbouring cases agree there apart from rounding.
        if (rx >= ry && ry >= rz) {
            c1 = p[x1] - c0;
            c2 = p[x1 + y1] - p[x1];
            c3 = p[x1 + y1 + z1] - p[x1 + y1];
        } else if (rx >= rz && rz >= ry) {
            c1 = p[x1] - c0;
            c2 = p[x1 + y1 + z1] - p[x1 + z1];
            c3 = p[x1 + z1] - p[x1];
        } else if (rz >= rx && rx >= ry) {
            c1 = p[x1 + z1] - p[z1];
            c2 = p[x1 + y1 + z1] - p[x1 + z1];
            c3 = p[z1] - c0;
        } else if (ry >= rx && rx >= rz) {
            c1 = p[x1 + y1] - p[y1];
            c2 = p[y1] - c0;
            c3 = p[x1 + y1 + z1] - p[x1 + y1];
        } else if (ry >= rz && rz >= rx) {
            c1 = p[x1 + y1 + z1] - p[y1 + z1];
            c2 = p[y1] - c0;
            c3 = p[y1 + z1] - p[y1];
        } else {
            c1 = p[x1 + y1 + z1] - p[y1 + z1];
            c2 = p[y1 + z1] - p[z1];
            c3 = p[z1] - c0;
        }
        // Four of the eight corners take part. With rx = 32768 and the others 0, the result lies
        // halfway between p[0] and p[x1].
        out[o] = c0 + step(rx, c1) + step(ry, c2) + step(rz, c3);
    }
}

// Trilinear interpolation over the last three inputs of a four-input grid at one cell of
// the first input.
inline int32_t trilinear(const uint16_t *p, const grid_axis &ay, const grid_axis &az,
                         const grid_axis &aw)
{
    auto along_w = [&](const uint16_t *q) {
        return (int32_t)q[0] + step(aw.fraction, (int32_t)q[aw.next] - (int32_t)q[0]);
    };
    // Eight corners are reduced to four along the last input, then to two along z and to one along
    // y. A zero next makes both ends equal, so that axis adds nothing.
    int32_t v00 = along_w(p);
    int32_t v01 = along_w(p + az.next);
    int32_t v10 = along_w(p + ay.next);
    int32_t v11 = along_w(p + ay.next + az.next);
    int32_t w0 = v00 + step(az.fraction, v01 - v00);
    int32_t w1 = v10 + step(az.fraction, v11 - v10);
    return w0 + step(ay.fraction, w1 - w0);
}

// Four-input grid: two cells of the first input, each interpolated trilinearly, blended.
void interpolate4(const icc_lut &l, const double v[4], int32_t out[4])
{
    uint32_t sw = l.outputs;
    uint32_t sz = sw * l.grid_points[3];
    uint32_t sy = sz * l.grid_points[2];
    uint32_t sx = sy * l.grid_points[1];
    grid_axis ax = axis(v[0], l.grid_points[0], sx);
    grid_axis ay = axis(v[1], l.grid_points[1], sy);
    grid_axis az = axis(v[2], l.grid_points[2], sz);
    grid_axis aw = axis(v[3], l.grid_points[3], sw);
    const uint16_t *c = l.clut + ax.base + ay.base + az.base + aw.base;
    for (uint32_t o = 0; o < sw; o++) {
        int32_t r0 = trilinear(c + o, ay, az, aw);
        // At the last point of the first input there is no second cell, and the first result is
        // used twice.
        int32_t r1 = ax.next ? trilinear(c + o + ax.next, ay, az, aw) : r0;
        out[o] = r0 + step(ax.fraction, r1 - r0);
    }
}

// The grid of a table at v (inputs values), its outputs back into v as 0..1.
void apply_grid(const icc_lut &l, double v[4])
{
    int32_t out[4] = {0, 0, 0, 0};
    if (l.inputs == 4)
        interpolate4(l, v, out);
    else
        interpolate3(l, v, out);
    // v is both input and output: a table with three inputs and four outputs fills v[3] here for
    // the curves that follow.
    for (int o = 0; o < l.outputs; o++) {
        double d = out[o] / 65535.0;
        v[o] = d > 1 ? 1.0 : (d < 0 ? 0.0 : d);
    }
}

// out = offset + matrix x v, the matrix row-major.
inline void matrix_offset(const icc_lut &l, double v[3])
{
    const double *m = l.matrix;
    double x = v[0], y = v[1], z = v[2];
    v[0] = l.offset[0] + m[0] * x + m[1] * y + m[2] * z;
    v[1] = l.offset[1] + m[3] * x + m[4] * y + m[5] * z;
    v[2] = l.offset[2] + m[6] * x + m[7] * y + m[8] * z;
}

}  // namespace

void icc::device_to_pcs(const double in[4], double xyz[3]) const
{
    // rgb_to_pcs makes the opposite test of lut_mode, so the two functions hand over to each other
    // at most once.
    if (!lut_mode) {
        rgb_to_pcs(in, xyz);
        return;
    }
    const icc_lut &l = a2b;
    // in[3] is read only for a four-channel table.
    double v[4] = {in[0], in[1], in[2], l.inputs > 3 ? in[3] : 0.0};
    if (l.has_input_curves) {
        for (int i = 0; i < l.inputs; i++)
            v[i] = curve_forward(l.input_curves[i], l.input_entries[i], v[i]);
    }
    if (l.has_clut)
        apply_grid(l, v);
    // Kind 1 tables run M curves and then the matrix behind the grid. A kind 0 table also carries
    // a matrix, but this direction does not apply it, since it is meant for XYZ input and the
    // input here is device values.
    if (l.kind == 1) {
        if (l.has_m_curves) {
            for (int i = 0; i < 3; i++)
                v[i] = curve_forward(l.m_curves[i], l.m_entries[i], v[i]);
        }
        if (l.has_matrix)
            matrix_offset(l, v);
    }
    if (l.has_output_curves) {
        for (int i = 0; i < 3; i++)
            v[i] = curve_forward(l.output_curves[i], l.output_entries[i], v[i]);
    }
    if (pcs_is_lab) {
        // Kind 0 tables use the version 2 encoding: 0xFF00 is read as 0.9961, and the factor
        // brings it to about 1, hence L 100.
        if (l.kind == 0) {
            for (int i = 0; i < 3; i++)
                v[i] = limit01(v[i] * lab_v2_factor);
        }
        double lab[3] = {100.0 * v[0], 255.0 * v[1] - 128.0, 255.0 * v[2] - 128.0};
        lab_to_xyz(lab, xyz);
    } else {
        for (int i = 0; i < 3; i++)
            xyz[i] = 2.0 * v[i];
    }
    // Intent 3, absolute colorimetric, rescales from the illuminant to the medium's white: a
    // result equal to illuminant comes out as white_point. pcs_to_device applies the inverse ratio
    // before its table.
    if (intent == 3) {
        for (int i = 0; i < 3; i++)
            xyz[i] = xyz[i] * white_point[i] / illuminant[i];
    }
}

void icc::pcs_to_device(const double xyz_in[3], double out[4]) const
{
    if (!lut_mode) {
        pcs_to_rgb(xyz_in, out);
        out[3] = 0;
        return;
    }
    const icc_lut &l = b2a;
    double xyz[3] = {xyz_in[0], xyz_in[1], xyz_in[2]};
    if (intent == 3) {
        for (int i = 0; i < 3; i++)
            xyz[i] = xyz[i] * illuminant[i] / white_point[i];
    }
    double v[4] = {0, 0, 0, 0};
    if (pcs_is_lab) {
        double lab[3];
        xyz_to_lab(xyz, lab);
        v[0] = lab[0] / 100.0;
        v[1] = (lab[1] + 128.0) / 255.0;
        v[2] = (lab[2] + 128.0) / 255.0;
        // Undoes the factor of device_to_pcs before the value enters a version 2 table.
        if (l.kind == 0) {
            for (int i = 0; i < 3; i++)
                v[i] /= lab_v2_factor;
        }
    } else if (l.kind == 0) {
        // The matrix of a kind 0 table is used only with XYZ as the connection space; the Lab
        // branch above skips it. The 0.5 maps XYZ 0..2 to the table's 0..1.
        const double *m = l.matrix;
        v[0] = 0.5 * (m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2]);
        v[1] = 0.5 * (m[3] * xyz[0] + m[4] * xyz[1] + m[5] * xyz[2]);
        v[2] = 0.5 * (m[6] * xyz[0] + m[7] * xyz[1] + m[8] * xyz[2]);
    } else {
        // The same encoding as the forward direction decodes (XYZ = 2 v).
        for (int i = 0; i < 3; i++)
            v[i] = 0.5 * xyz[i];
    }
    if (l.has_input_curves) {
        for (int i = 0; i < 3; i++)
            v[i] = curve_forward(l.input_curves[i], l.input_entries[i], v[i]);
    }
    // The mirror image of device_to_pcs: matrix first, then M curves, both ahead of the grid.
    if (l.kind == 1) {
        if (l.has_matrix)
            matrix_offset(l, v);
        if (l.has_m_curves) {
            for (int i = 0; i < 3; i++)
                v[i] = curve_forward(l.m_curves[i], l.m_entries[i], v[i]);
        }
    }
    if (l.has_clut)
        apply_grid(l, v);
    int n = l.outputs > 3 ? 4 : 3;
    if (l.has_output_curves) {
        for (int i = 0; i < n; i++)
            v[i] = curve_forward(l.output_curves[i], l.output_entries[i], v[i]);
    }
    // out has four values in every case; the fourth is 0 for a three-channel device.
    for (int i = 0; i < 4; i++)
        out[i] = i < n ? v[i] : 0.0;
}

void icc::rgb_to_pcs(const double rgb[3], double xyz[3]) const
{
    if (lut_mode) {
        double in[4] = {rgb[0], rgb[1], rgb[2], 0.0};
        device_to_pcs(in, xyz);
        return;
    }
    // Each channel is made linear first, because the colorants add up only in linear light.
    double r = trc_forward(trc[0], rgb[0]);
    double g = trc_forward(trc[1], rgb[1]);
    double b = trc_forward(trc[2], rgb[2]);
    for (int i = 0; i < 3; i++)
        xyz[i] = r * red[i] + g * green[i] + b * blue[i];
}

void icc::pcs_to_rgb(const double xyz[3], double rgb[3]) const
{
    if (lut_mode) {
        double out[4];
        pcs_to_device(xyz, out);
        rgb[0] = out[0];
        rgb[1] = out[1];
        rgb[2] = out[2];
        return;
    }
    double linear[3];
    colour_space::apply_matrix(inverse_matrix, xyz, linear);
    // Colours outside the device's range give linear values below 0 or above 1 and are clipped
    // channel by channel before the curve.
    for (int i = 0; i < 3; i++)
        rgb[i] = trc_inverse(trc[i], limit01(linear[i]));
}

void icc::xyz_to_lab(const double xyz[3], double lab[3]) const
{
    colour_space::xyz_to_lab(xyz, illuminant, lab);
}

void icc::lab_to_xyz(const double lab[3], double xyz[3]) const
{
    colour_space::lab_to_xyz(lab, illuminant, xyz);
}
