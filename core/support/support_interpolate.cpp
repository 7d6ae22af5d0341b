// Trilinear and quadrilinear interpolation in colour look-up grids with 16-bit fixed-point
// weights; these run once per pixel, so they use integer arithmetic only and never allocate.
#include "support/support.h"

namespace {

// Grid position of one input: lower and upper index and the 16-bit fraction between them.
struct grid_axis {
    int lo, hi, f;
};

inline grid_axis locate(int x, int max, uint32_t step, int g)
{
    grid_axis a;
    if (x >= max) {
        // The top value sits exactly on the last point; nothing above it is read.
        a.lo = a.hi = g - 1;
        a.f = 0;
        return a;
    }
    uint32_t p = (uint32_t)(x > 0 ? x : 0) * step;
    a.lo = (int)(p >> 16);
    a.hi = a.lo + 1;
    a.f = (int)(p & 0xFFFFu);
    return a;
}

// v0 + f (v1 - v0) with rounding; wide is the type that holds the product.
template <typename wide>
inline int lerp(int v0, int v1, int f)
{
    return v0 + (int)(((wide)f * (v1 - v0) + 0x8000) >> 16);
}

// The cell of a three-input grid that holds one input: the offsets of its four corner rows
// and the fractions along each axis.
struct grid_cell {
    int r00, r01, r10, r11, c_lo, c_hi;
    int fa, fb, fc;
};

inline grid_cell locate_cell(int x1, int x2, int x3, int max, int g)
{
    uint32_t step = (uint32_t)(g - 1) * 65536u / (uint32_t)max;
    grid_axis a = locate(x1, max, step, g);
    grid_axis b = locate(x2, max, step, g);
    grid_axis c = locate(x3, max, step, g);
    const int g2 = g * g;
    return {a.lo * g2 + b.lo * g, a.lo * g2 + b.hi * g, a.hi * g2 + b.lo * g,
            a.hi * g2 + b.hi * g, c.lo, c.hi, a.f, b.f, c.f};
}

template <typename value, typename wide>
inline int in_cell(const grid_cell &k, const value *grid)
{
    const value *p00 = grid + k.r00, *p01 = grid + k.r01, *p10 = grid + k.r10,
                *p11 = grid + k.r11;
    int v00 = lerp<wide>(p00[k.c_lo], p00[k.c_hi], k.fc);
    int v01 = lerp<wide>(p01[k.c_lo], p01[k.c_hi], k.fc);
    int v10 = lerp<wide>(p10[k.c_lo], p10[k.c_hi], k.fc);
    int v11 = lerp<wide>(p11[k.c_lo], p11[k.c_hi], k.fc);
    int v0 = lerp<wide>(v00, v01, k.fb);
    int v1 = lerp<wide>(v10, v11, k.fb);
    return lerp<wide>(v0, v1, k.fa);
}

template <typename value, typename wide>
int lut3(int x1, int x2, int x3, int max, const value *grid, int g)
{
    if (g < 1)
        return 0;
    if (g == 1 || max < 1)
        return grid[(int64_t)g * g * g - 1];
    return in_cell<value, wide>(locate_cell(x1, x2, x3, max, g), grid);
}

} // namespace

int support::interpolate_lut3(int x1, int x2, int x3, int max, const unsigned char *grid, int g)
{
    return lut3<unsigned char, int32_t>(x1, x2, x3, max, grid, g);
}

void support::interpolate_lut3_x3(int x1, int x2, int x3, int max,
                                  const unsigned char *const grids[3], int g, unsigned char *out)
{
    if (g < 1) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    if (g == 1 || max < 1) {
        const int64_t last = (int64_t)g * g * g - 1;
        for (int i = 0; i < 3; i++)
            out[i] = grids[i][last];
        return;
    }
    const grid_cell k = locate_cell(x1, x2, x3, max, g);
    for (int i = 0; i < 3; i++)
        out[i] = (unsigned char)in_cell<unsigned char, int32_t>(k, grids[i]);
}

int support::interpolate_lut3_16(int x1, int x2, int x3, int max, const int16_t *grid, int g)
{
    return lut3<int16_t, int64_t>(x1, x2, x3, max, grid, g);
}

int support::interpolate_lut4(int x1, int x2, int x3, int x4, int max,
                              const unsigned char *grid, int g)
{
    if (g < 1)
        return 0;
    if (g == 1 || max < 1)
        return grid[(int64_t)g * g * g * g - 1];
    uint32_t step = (uint32_t)(g - 1) * 65536u / (uint32_t)max;
    grid_axis a = locate(x1, max, step, g);
    grid_axis b = locate(x2, max, step, g);
    grid_axis c = locate(x3, max, step, g);
    grid_axis d = locate(x4, max, step, g);
    const int g2 = g * g, g3 = g2 * g;
    // Along the fourth input at the eight corners of the first three, then inwards.
    const unsigned char *p0 = grid + a.lo * g3, *p1 = grid + a.hi * g3;
    const int b0 = b.lo * g2, b1 = b.hi * g2, c0 = c.lo * g, c1 = c.hi * g;
    const int dl = d.lo, dh = d.hi, df = d.f;
    auto line = [dl, dh, df](const unsigned char *p) { return lerp<int32_t>(p[dl], p[dh], df); };
    int v000 = line(p0 + b0 + c0), v001 = line(p0 + b0 + c1);
    int v010 = line(p0 + b1 + c0), v011 = line(p0 + b1 + c1);
    int v100 = line(p1 + b0 + c0), v101 = line(p1 + b0 + c1);
    int v110 = line(p1 + b1 + c0), v111 = line(p1 + b1 + c1);
    int v00 = lerp<int32_t>(v000, v001, c.f), v01 = lerp<int32_t>(v010, v011, c.f);
    int v10 = lerp<int32_t>(v100, v101, c.f), v11 = lerp<int32_t>(v110, v111, c.f);
    int v0 = lerp<int32_t>(v00, v01, b.f);
    int v1 = lerp<int32_t>(v10, v11, b.f);
    return lerp<int32_t>(v0, v1, a.f);
}
