// Curve services of the support object: 16-bit curve inversion and smoothing, look-up of
// tables spread over x points with linear interpolation, and small polynomial helpers.
#include "support/support.h"

// Finds, for each output index i, the first step of the curve whose two ends enclose i, with 0
// standing before the first point, and rescales that fractional position from n points to 0..m -
// 1. With curve {0, 4, 20}, m = 21 and i = 2: j = 1, d = 2 * 20 / 4 = 10, so out[2] = (20 - 10) /
// 2 = 5.
void support::invert_curve(const int16_t *curve, int n, int16_t *out, int m)
{
    // The result divides by n - 1: a curve needs two points.
    if (n < 2 || m < 1)
        return;
    for (int i = 0; i < m; i++) {
        int32_t c = 0, a = 0;
        int j = 0;
        for (; j < n; j++) {
            a = curve[j];
            if (c <= i && i <= a)
                break;
            c = a;
        }
        if (j == n)
            a = c;
        // Wide products: the same values as 32-bit arithmetic wherever that does not overflow.
        int64_t d = a == c ? 0 : (int64_t)(a - i) * (m - 1) / (a - c);
        out[i] = (int16_t)(((int64_t)(m - 1) * j - d) / (n - 1));
    }
}

// Replaces each value by the mean of a centred window, taken as a difference of two running sums,
// so the cost doesn't grow with the window.
int support::smooth_curve(int16_t *curve, int n, int divisor)
{
    if (divisor < 1)
        return QF_FAILED;
    if (n <= 0)
        return QF_OK;
    // One work block: the running sums of the old curve, then the new values.
    uint64_t bytes = (uint64_t)(n + 1) * sizeof(int64_t) + (uint64_t)n * sizeof(int16_t);
    if (bytes > 0xFFFFFF00ull)
        return QF_NO_MEMORY;
    int64_t *sums = (int64_t *)memalloc((uint32_t)bytes, "support::smooth_curve: data2");
    if (!sums)
        return QF_NO_MEMORY;
    // The 64-bit sums come first in the block so that both arrays are aligned.
    int16_t *smoothed = (int16_t *)(sums + n + 1);
    sums[0] = 0;
    for (int i = 0; i < n; i++)
        sums[i + 1] = sums[i] + curve[i];
    int reach = n / divisor;
    for (int i = 0; i < n; i++) {
        int w = reach;
        // The window shrinks equally on both sides near an end, so it stays inside the curve and
        // the two end values are unchanged.
        if (i < w)
            w = i;
        if (n - 1 - i < w)
            w = n - 1 - i;
        int64_t width = 2 * (int64_t)w + 1;
        int64_t sum = sums[i + w + 1] - sums[i - w];
        smoothed[i] = (int16_t)((sum + width / 2) / width);
    }
    for (int i = 0; i < n; i++)
        curve[i] = smoothed[i];
    memfree(sums);
    return QF_OK;
}

// Spreads the t entries evenly over the c points, whatever their x spacing. With points {0, 10,
// 30}, t = 5 and x = 15: i = 1, f = 0.25, p = 5, e = 2, q = 5000, halfway between table[2] and
// table[3].
uint32_t support::interpolate_curve(const int32_t *xpoints, int c, const uint32_t *table, int t,
                                    int32_t x)
{
    if (c < 1 || t < 1)
        return 0xFFFFFFFFu;
    int32_t first = xpoints[0], last = xpoints[c - 1];
    bool decreasing = last < first;
    if (decreasing ? x < last : x > last)
        return table[t - 1];
    int i = 0;
    for (; i < c - 1; i++) {
        int32_t lo = xpoints[i], hi = xpoints[i + 1];
        if (decreasing ? (x <= lo && x >= hi) : (x >= lo && x <= hi))
            break;
    }
    // An x before the first point lies in no segment and gives the error value.
    if (i >= c - 1)
        return 0xFFFFFFFFu;
    int32_t xi = xpoints[i], xj = xpoints[i + 1];
    // Equal neighbours would divide by zero, so their midpoint is used.
    double f = xi == xj ? 0.5 : ((double)x - xi) / ((double)xj - xi);
    double p = (double)(t - 1) * (i + f);
    int64_t e = (int64_t)(p / (c - 1));
    int64_t q = (int64_t)(p * 10000 / (c - 1)) - e * 10000;
    if (e >= t - 1)
        return table[t - 1];
    if (q <= 0)
        return table[e];
    return (uint32_t)(((10000 - q) * (uint64_t)table[e] + q * (uint64_t)table[e + 1] + 5000) /
                      10000);
}

uint32_t support::interpolate_range(const uint32_t *table, int t, int32_t first, int32_t last,
                                    int32_t x)
{
    const int32_t points[2] = {first, last};
    return interpolate_curve(points, 2, table, t, x);
}

// An exponent of 0 or below gives 1.
double support::power(double x, int exponent)
{
    double r = 1;
    for (int i = 0; i < exponent; i++)
        r *= x;
    return r;
}

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the slopes.
double support::cubic_catmull_rom(double p0, double p1, double p2, double p3, double t)
{
    double t2 = t * t, t3 = t2 * t;
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                  (3 * p1 - p0 - 3 * p2 + p3) * t3);
}

double support::cubic_bezier(double p0, double p1, double p2, double p3, double t)
{
    // Inner control points along the neighbour tangents, scaled by 0.33.
    double b1 = p1 + 0.33 * (p2 - p0) / 2;
    double b2 = p2 - 0.33 * (p3 - p1) / 2;
    double u = 1 - t;
    return u * u * u * p1 + 3 * u * u * t * b1 + 3 * u * t * t * b2 + t * t * t * p2;
}
