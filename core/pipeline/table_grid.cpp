// The tetrahedral interpolation of the 17-point RGB grid: the grid's channels copied point by
// point for the pixel path, which interpolates all of a point's channels at once.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pipeline/table_class.h"

namespace {

inline int scaled(int64_t f, int64_t d)
{
    return (int)((f * d + 0x8000) >> 16);
}

// Grid values the pixel path takes: every difference of two of them and every rounded
// interpolation between them fits a signed 16-bit lane.
const int lane_low = -16384;
const int lane_high = 16383;

// The copy has 18 points per axis, the last a repeat of the 17th: a component on the grid's
// last point (fraction 0) then steps onto the same values, as the scalar form's path stays.
const int copy_points = 18;
const int copy_entries = copy_points * copy_points * copy_points;
const int copy_stride[3] = {copy_points * copy_points, copy_points, 1};

// The offsets of the second and third corner of the path from a cell's first corner to its
// far corner, by the comparisons of the three fractions (bit 0 fr >= fg, 1 fr >= fb,
// 2 fg >= fb, 3 fg >= fr, 4 fb >= fr, 5 fb >= fg): the path runs along the axes in the
// order of falling fractions, ties going as in grid_rgb's scalar form. Low 16 bits the
// second corner, high 16 bits the third.
struct path_offsets {
    uint32_t offsets[64];
    constexpr path_offsets() : offsets()
    {
        for (int code = 0; code < 64; code++) {
            const bool xy = code & 1, xz = code & 2, yz = code & 4, yx = code & 8, zx = code & 16,
                       zy = code & 32;
            int a = 1, b = 2;
            if (xy && yz)
                a = 0, b = 1;
            else if (xz && zy)
                a = 0, b = 2;
            else if (zx && xy)
                a = 2, b = 0;
            else if (yx && xz)
                a = 1, b = 0;
            else if (zy && yx)
                a = 2, b = 1;
            const int first = a == 0 ? 324 : a == 1 ? 18 : 1;
            const int second = first + (b == 0 ? 324 : b == 1 ? 18 : 1);
            offsets[code] = (uint32_t)first | (uint32_t)second << 16;
        }
    }
};
constexpr path_offsets paths;

#if defined(__SSE2__)
// (w * d + 0x8000) >> 16 in each lane, w a fraction below 2^16, d a signed difference.
inline __m128i scale_lanes(__m128i w, __m128i d)
{
    const __m128i lo = _mm_mullo_epi16(d, w);
    // the signed high half reads w from 2^15 as w - 2^16: add d back for those
    __m128i hi = _mm_mulhi_epi16(d, w);
    hi = _mm_add_epi16(hi, _mm_and_si128(d, _mm_srai_epi16(w, 15)));
    return _mm_add_epi16(hi, _mm_srli_epi16(lo, 15));
}

// The interpolation of eight channels from the path's four corners.
inline __m128i interpolate_lanes(const int16_t *g0, const int16_t *g1, const int16_t *g2,
                                 const int16_t *g3, __m128i w1, __m128i w2, __m128i w3)
{
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g0));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g1));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g2));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g3));
    __m128i val = _mm_add_epi16(c0, scale_lanes(w1, _mm_sub_epi16(c1, c0)));
    val = _mm_add_epi16(val, scale_lanes(w2, _mm_sub_epi16(c2, c1)));
    val = _mm_add_epi16(val, scale_lanes(w3, _mm_sub_epi16(c3, c2)));
    return _mm_max_epi16(val, _mm_setzero_si128());
}
#endif

} // namespace

void table_class::prepare_pixel_grid()
{
    pixel_grid_channels_ = 0;
    const int n = grid_channels_;
    if (!pixel_grid_ || !grid_position_ || !userbrightness_ || n < 1 || n > 9)
        return;
    for (int c = 0; c < n; c++) {
        if (!table_.data[c])
            return;
        for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++)
            if (table_.data[c][i] < lane_low || table_.data[c][i] > lane_high)
                return;
    }
    const size_t stride = n > 8 ? 16 : 8;
    std::memset(pixel_grid_, 0, sizeof(int16_t) * (size_t)copy_entries * stride);
    auto last = [](int i) { return i > 16 ? 16 : i; };
    for (int r = 0; r < copy_points; r++)
        for (int g = 0; g < copy_points; g++)
            for (int b = 0; b < copy_points; b++) {
                const int from = last(r) * 289 + last(g) * 17 + last(b);
                int16_t *to = pixel_grid_ + (size_t)(r * copy_stride[0] + g * copy_stride[1] + b) *
                                                stride;
                for (int c = 0; c < n; c++)
                    to[c] = table_.data[c][from];
            }
    for (int x = 0; x < 4096; x++)
        grid_position_[x] = (int32_t)((int64_t)(4095 - userbrightness_[x]) * 1048576 / 4095);
    // after them, each 8-bit component's position, through its 12-bit value as convert rounds it
    for (int x = 0; x < 256; x++)
        grid_position_[4096 + x] = grid_position_[(x * 4095 + 127) / 255];
    pixel_grid_stride_ = (int)stride;
    pixel_grid_channels_ = n;
}

size_t table_class::pixel_grid_bytes()
{
    return sizeof(int16_t) * 16 * (size_t)copy_entries;
}

void table_class::grid_rgb(int r, int g, int b, int32_t *v) const
{
    int64_t p[3];
    const int x[3] = {r, g, b};
    int cell[3], up[3];
    int64_t f[3];
    for (int i = 0; i < 3; i++) {
        p[i] = (int64_t)(4095 - userbrightness_[clamp12(x[i])]) * 1048576 / 4095;
        cell[i] = (int)(p[i] >> 16);
        f[i] = p[i] & 0xFFFF;
        up[i] = cell[i] + 1 > 16 ? 16 : cell[i] + 1;
    }
    auto idx = [](int a, int bb, int c) { return a * 289 + bb * 17 + c; };
    const int S = idx(cell[0], cell[1], cell[2]);
    const int X = idx(up[0], cell[1], cell[2]), Y = idx(cell[0], up[1], cell[2]),
              Z = idx(cell[0], cell[1], up[2]);
    const int XY = idx(up[0], up[1], cell[2]), XZ = idx(up[0], cell[1], up[2]),
              YZ = idx(cell[0], up[1], up[2]), XYZ = idx(up[0], up[1], up[2]);
    const int64_t fx = f[0], fy = f[1], fz = f[2];
    // the path from S to the far corner through the tetrahedron of the fractions' order
    int a1, a2;
    int64_t w1, w2, w3;
    if (fx >= fy && fy >= fz) {
        a1 = X, a2 = XY, w1 = fx, w2 = fy, w3 = fz;
    } else if (fx >= fz && fz >= fy) {
        a1 = X, a2 = XZ, w1 = fx, w2 = fz, w3 = fy;
    } else if (fz >= fx && fx >= fy) {
        a1 = Z, a2 = XZ, w1 = fz, w2 = fx, w3 = fy;
    } else if (fy >= fx && fx >= fz) {
        a1 = Y, a2 = XY, w1 = fy, w2 = fx, w3 = fz;
    } else if (fz >= fy && fy >= fx) {
        a1 = Z, a2 = YZ, w1 = fz, w2 = fy, w3 = fx;
    } else {
        a1 = Y, a2 = YZ, w1 = fy, w2 = fz, w3 = fx;
    }
    for (int c = 0; c < grid_channels_; c++) {
        const int16_t *d = table_.data[c];
        int s = d[S], v1 = d[a1], v2 = d[a2], v3 = d[XYZ];
        int val = s + scaled(w1, v1 - s) + scaled(w2, v2 - v1) + scaled(w3, v3 - v2);
        v[c] = val < 0 ? 0 : val > 65535 ? 65535 : val;
    }
}

#if defined(__SSE2__)
inline table_class::grid_cell table_class::cell_at(int32_t p0, int32_t p1, int32_t p2) const
{
    const int f0 = p0 & 0xFFFF, f1 = p1 & 0xFFFF, f2 = p2 & 0xFFFF;
    const int code = (f0 >= f1) | (f0 >= f2) << 1 | (f1 >= f2) << 2 | (f1 >= f0) << 3 |
                     (f2 >= f0) << 4 | (f2 >= f1) << 5;
    const uint32_t path = paths.offsets[code];
    const int s = (p0 >> 16) * copy_stride[0] + (p1 >> 16) * copy_stride[1] + (p2 >> 16);
    // the fractions along the path: falling, whichever axes they belong to
    const int hi = f0 > f1 ? f0 : f1, lo = f0 > f1 ? f1 : f0;
    grid_cell cell;
    cell.w1 = hi > f2 ? hi : f2;
    cell.w3 = lo < f2 ? lo : f2;
    cell.w2 = f0 + f1 + f2 - cell.w1 - cell.w3;
    const size_t st = (size_t)pixel_grid_stride_;
    cell.g0 = pixel_grid_ + (size_t)s * st;
    cell.g1 = cell.g0 + (size_t)(path & 0xFFFF) * st;
    cell.g2 = cell.g0 + (size_t)(path >> 16) * st;
    cell.g3 = cell.g0 + (size_t)(copy_stride[0] + copy_stride[1] + 1) * st;
    return cell;
}

inline void table_class::curves_at(int32_t p0, int32_t p1, int32_t p2, uint16_t *out) const
{
    const grid_cell k = cell_at(p0, p1, p2);
    __m128i val = interpolate_lanes(k.g0, k.g1, k.g2, k.g3, _mm_set1_epi16((int16_t)k.w1),
                                    _mm_set1_epi16((int16_t)k.w2), _mm_set1_epi16((int16_t)k.w3));
    // the curves take 12-bit values
    val = _mm_min_epi16(val, _mm_set1_epi16(4095));
    alignas(16) uint16_t x[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(x), val);
    for (int c = 0; c < straight_channels_; c++)
        out[c] = gamma_table_[c][x[c]];
}

void table_class::grid_rgb_curves(int r, int g, int b, uint16_t *out) const
{
    curves_at(grid_position_[clamp12(r)], grid_position_[clamp12(g)], grid_position_[clamp12(b)],
              out);
}

void table_class::convert_straight8(const uint8_t *in, uint16_t *out) const
{
    const int32_t *eight = grid_position_ + 4096;
    curves_at(eight[in[1]], eight[in[2]], eight[in[3]], out);
    if (ink_switches_on_)
        apply_ink_switches(out);
}

void table_class::grid_rgb_lanes(int r, int g, int b, int32_t *v) const
{
    const grid_cell k = cell_at(grid_position_[clamp12(r)], grid_position_[clamp12(g)],
                                grid_position_[clamp12(b)]);
    const __m128i m1 = _mm_set1_epi16((int16_t)k.w1), m2 = _mm_set1_epi16((int16_t)k.w2),
                  m3 = _mm_set1_epi16((int16_t)k.w3);
    const int16_t *g0 = k.g0, *g1 = k.g1, *g2 = k.g2, *g3 = k.g3;
    const size_t st = (size_t)pixel_grid_stride_;
    const __m128i zero = _mm_setzero_si128();
    const __m128i val = interpolate_lanes(g0, g1, g2, g3, m1, m2, m3);
    // the padding lanes of a grid of up to 8 channels are 0, as v's unused values
    _mm_storeu_si128(reinterpret_cast<__m128i *>(v), _mm_unpacklo_epi16(val, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(v + 4), _mm_unpackhi_epi16(val, zero));
    if (st > 8) {
        // the ninth channel alone: v[9] onwards carry the first component and the table format
        const __m128i rest = interpolate_lanes(g0 + 8, g1 + 8, g2 + 8, g3 + 8, m1, m2, m3);
        v[8] = _mm_cvtsi128_si32(rest) & 0xFFFF;
    }
}
#endif

#if !defined(__SSE2__)
void table_class::convert_straight8(const uint8_t *in, uint16_t *out) const
{
    convert(in, out);
}
#endif
