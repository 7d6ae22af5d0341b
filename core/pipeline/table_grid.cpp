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

// The order of the axes (two bits each, r = 0, g = 1, b = 2) along which the path from the
// cell's first corner to its far corner runs, by the comparisons of the three fractions
// (bit 0 fr >= fg, 1 fr >= fb, 2 fg >= fb, 3 fg >= fr, 4 fb >= fr, 5 fb >= fg); ties go as in
// grid_rgb's scalar form.
struct axis_orders {
    uint8_t order[64];
    constexpr axis_orders() : order()
    {
        for (int code = 0; code < 64; code++) {
            const bool xy = code & 1, xz = code & 2, yz = code & 4, yx = code & 8, zx = code & 16,
                       zy = code & 32;
            int a = 1, b = 2, c = 0;
            if (xy && yz)
                a = 0, b = 1, c = 2;
            else if (xz && zy)
                a = 0, b = 2, c = 1;
            else if (zx && xy)
                a = 2, b = 0, c = 1;
            else if (yx && xz)
                a = 1, b = 0, c = 2;
            else if (zy && yx)
                a = 2, b = 1, c = 0;
            order[code] = (uint8_t)(a | b << 2 | c << 4);
        }
    }
};
constexpr axis_orders orders;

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
#endif

} // namespace

void table_class::prepare_pixel_grid()
{
    pixel_grid_channels_ = 0;
    const int n = grid_channels_;
    if (!pixel_grid_ || !grid_position_ || !userbrightness_ || n < 1 || n > 16)
        return;
    for (int c = 0; c < n; c++) {
        if (!table_.data[c])
            return;
        for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++)
            if (table_.data[c][i] < lane_low || table_.data[c][i] > lane_high)
                return;
    }
    const int stride = n > 8 ? 16 : 8;
    std::memset(pixel_grid_, 0, sizeof(int16_t) * (size_t)QF_RGB_TABLE_ENTRIES * (size_t)stride);
    for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++)
        for (int c = 0; c < n; c++)
            pixel_grid_[(size_t)i * (size_t)stride + (size_t)c] = table_.data[c][i];
    for (int x = 0; x < 4096; x++)
        grid_position_[x] = (int32_t)((int64_t)(4095 - userbrightness_[x]) * 1048576 / 4095);
    pixel_grid_stride_ = stride;
    pixel_grid_channels_ = n;
}

void table_class::grid_rgb(int r, int g, int b, int32_t *v) const
{
#if defined(__SSE2__)
    if (pixel_grid_channels_ == grid_channels_ && pixel_grid_channels_ > 0) {
        grid_rgb_lanes(r, g, b, v);
        return;
    }
#endif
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
void table_class::grid_rgb_lanes(int r, int g, int b, int32_t *v) const
{
    const int32_t p[3] = {grid_position_[clamp12(r)], grid_position_[clamp12(g)],
                          grid_position_[clamp12(b)]};
    const int f[3] = {p[0] & 0xFFFF, p[1] & 0xFFFF, p[2] & 0xFFFF};
    const int cell[3] = {p[0] >> 16, p[1] >> 16, p[2] >> 16};
    // a point past the grid's last one (fraction 0) stays on it
    const int step[3] = {cell[0] < 16 ? 289 : 0, cell[1] < 16 ? 17 : 0, cell[2] < 16 ? 1 : 0};
    const int code = (f[0] >= f[1]) | (f[0] >= f[2]) << 1 | (f[1] >= f[2]) << 2 |
                     (f[1] >= f[0]) << 3 | (f[2] >= f[0]) << 4 | (f[2] >= f[1]) << 5;
    const int order = orders.order[code];
    const int o1 = order & 3, o2 = (order >> 2) & 3, o3 = order >> 4;
    const int s = cell[0] * 289 + cell[1] * 17 + cell[2];
    const int a1 = s + step[o1], a2 = a1 + step[o2], a3 = a2 + step[o3];
    const __m128i w1 = _mm_set1_epi16((int16_t)f[o1]), w2 = _mm_set1_epi16((int16_t)f[o2]),
                  w3 = _mm_set1_epi16((int16_t)f[o3]);
    const size_t st = (size_t)pixel_grid_stride_;
    const int16_t *g0 = pixel_grid_ + (size_t)s * st, *g1 = pixel_grid_ + (size_t)a1 * st,
                  *g2 = pixel_grid_ + (size_t)a2 * st, *g3 = pixel_grid_ + (size_t)a3 * st;
    const __m128i zero = _mm_setzero_si128();
    for (size_t k = 0; k < st; k += 8) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g0 + k));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g1 + k));
        const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g2 + k));
        const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g3 + k));
        __m128i val = _mm_add_epi16(c0, scale_lanes(w1, _mm_sub_epi16(c1, c0)));
        val = _mm_add_epi16(val, scale_lanes(w2, _mm_sub_epi16(c2, c1)));
        val = _mm_add_epi16(val, scale_lanes(w3, _mm_sub_epi16(c3, c2)));
        val = _mm_max_epi16(val, zero);
        if (k == 0) {
            // the padding lanes of a grid of up to 8 channels are 0, as v's unused values
            _mm_storeu_si128(reinterpret_cast<__m128i *>(v), _mm_unpacklo_epi16(val, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(v + 4), _mm_unpackhi_epi16(val, zero));
        } else {
            // v[9] onwards carry the first component and the table format
            alignas(16) int16_t rest[8];
            _mm_store_si128(reinterpret_cast<__m128i *>(rest), val);
            for (int c = 8; c < grid_channels_; c++)
                v[c] = rest[c - 8];
        }
    }
}
#endif
