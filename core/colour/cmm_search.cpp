// Inverse search of the colour matching engine: the nearest record of a table, with or
// without ink limits, and the successive 5x5x5 refinement over the CMY grid or a stable table.
#include <climits>
#include <cstddef>
#include <cstring>

#include "colour/cmm_class.h"
#include "system/os_class.h"

namespace {

int64_t colour_distance(const multichannel_ink &a, const multichannel_ink &b)
{
    int64_t d = 0;
    for (int i = 0; i < 3; i++) {
        int64_t e = (int64_t)a.colour[i] - b.colour[i];
        d += e * e;
    }
    return d;
}

bool valid(const multichannel_ink &r)
{
    return r.flags[0] == 1;
}

// The mean of n = 2, 4 or 8 records: each ink and colour value (sum + n/2) >> log2 n. The
// nine inks and the colour triple are twelve consecutive values of a record.
void mean_of(multichannel_ink *out, const multichannel_ink *const *r, int n, int shift)
{
    static_assert(offsetof(multichannel_ink, colour) == offsetof(multichannel_ink, ink) + 36,
                  "the colour follows the inks");
    const size_t at = offsetof(multichannel_ink, ink);
    bool all_valid = true;
    int32_t sum[12] = {0}, v[12];
    for (int j = 0; j < n; j++) {
        all_valid = all_valid && valid(*r[j]);
        std::memcpy(v, reinterpret_cast<const char *>(r[j]) + at, sizeof(v));
        for (int i = 0; i < 12; i++)
            sum[i] += v[i];
    }
    if (out != r[0])
        *out = *r[0];
    for (int i = 0; i < 12; i++)
        sum[i] = (sum[i] + n / 2) >> shift;
    std::memcpy(reinterpret_cast<char *>(out) + at, sum, sizeof(sum));
    out->flags[0] = all_valid ? 1 : 0;
    out->flags[1] = 0;
}

} // namespace

void cmm_class::mean_of_two(multichannel_ink *out, const multichannel_ink *a,
                            const multichannel_ink *b)
{
    const multichannel_ink *r[2] = {a, b};
    mean_of(out, r, 2, 1);
}

void cmm_class::mean_of_four(multichannel_ink *out, const multichannel_ink *const *r)
{
    mean_of(out, r, 4, 2);
}

void cmm_class::mean_of_eight(multichannel_ink *out, const multichannel_ink *const *r)
{
    mean_of(out, r, 8, 3);
}

int cmm_class::nearest_lab(const multichannel_ink *records, int count,
                           const multichannel_ink *target)
{
    int best = -1;
    int64_t best_d = INT64_MAX;
    for (int i = 0; i < count; i++) {
        int64_t d = colour_distance(records[i], *target);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

int cmm_class::nearest_lab_limited(const multichannel_ink *records, int count,
                                   const multichannel_ink *target, int limit, int hint) const
{
    int best = -1;
    int64_t best_d = INT64_MAX;
    for (int i = 0; i < count; i++) {
        const multichannel_ink &r = records[i];
        if (!valid(r))
            continue;
        const int32_t *ink = r.ink;
        int64_t d = colour_distance(r, *target);
        if (hint >= 0) {
            int64_t e0 = hint - ink[CMM_INK_C], e1 = hint - ink[CMM_INK_M], e2 = hint - ink[CMM_INK_Y];
            d += (e0 * e0 + e1 * e1 + e2 * e2) >> 2;
        }
        if (d >= best_d)
            continue;
        if (ink[0] + ink[1] + ink[2] + ink[3] + ink[4] + ink[5] > limit)
            continue;
        if (ink[CMM_INK_K] > black_max || ink[CMM_INK_C] > cyan_max ||
            ink[CMM_INK_M] > magenta_max || ink[CMM_INK_Y] > yellow_max)
            continue;
        if (hint == 0 && (ink[CMM_INK_C] || ink[CMM_INK_M] || ink[CMM_INK_Y]))
            continue;
        best_d = d;
        best = i;
    }
    return best;
}

void cmm_class::refine_cell(const multichannel_ink *src, int n, multichannel_ink *dst, int index)
{
    int c[3] = {index / (n * n), index / n % n, index % n};
    for (int &v : c)
        v = v < 1 ? 1 : v > n - 2 ? n - 2 : v;
    // A destination position on an axis takes source position p / 2 when even and the two
    // neighbours (p - 1) / 2 and (p + 1) / 2 when odd (of the three around the cell centre).
    // The sums of the 2, 4 or 8 records are built one axis after the other; the mean is
    // (sum + n/2) >> log2 n over the whole set, as for one mean of all of them.
    const size_t at = offsetof(multichannel_ink, ink);
    const multichannel_ink *cell[3][3][3];
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            for (int d = 0; d < 3; d++)
                cell[a][b][d] = &src[((c[0] - 1 + a) * n + c[1] - 1 + b) * n + c[2] - 1 + d];
    struct partial {
        int32_t sum[12];
        bool valid;
    };
    partial along_r[3][3][5], along_q[3][5][5];
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            for (int r = 0; r < 5; r++) {
                partial &x = along_r[a][b][r];
                int32_t v[12];
                std::memcpy(x.sum, reinterpret_cast<const char *>(cell[a][b][r / 2]) + at,
                            sizeof(x.sum));
                x.valid = valid(*cell[a][b][r / 2]);
                if (r % 2) {
                    const multichannel_ink *o = cell[a][b][r / 2 + 1];
                    std::memcpy(v, reinterpret_cast<const char *>(o) + at, sizeof(v));
                    for (int i = 0; i < 12; i++)
                        x.sum[i] += v[i];
                    x.valid = x.valid && valid(*o);
                }
            }
    for (int a = 0; a < 3; a++)
        for (int q = 0; q < 5; q++)
            for (int r = 0; r < 5; r++) {
                partial &x = along_q[a][q][r];
                x = along_r[a][q / 2][r];
                if (q % 2) {
                    const partial &o = along_r[a][q / 2 + 1][r];
                    for (int i = 0; i < 12; i++)
                        x.sum[i] += o.sum[i];
                    x.valid = x.valid && o.valid;
                }
            }
    for (int p = 0; p < 5; p++)
        for (int q = 0; q < 5; q++)
            for (int r = 0; r < 5; r++) {
                multichannel_ink &out = dst[(p * 5 + q) * 5 + r];
                const multichannel_ink *first = cell[p / 2][q / 2][r / 2];
                const int shift = p % 2 + q % 2 + r % 2;
                out = *first;
                if (shift == 0)
                    continue;
                partial x = along_q[p / 2][q][r];
                if (p % 2) {
                    const partial &o = along_q[p / 2 + 1][q][r];
                    for (int i = 0; i < 12; i++)
                        x.sum[i] += o.sum[i];
                    x.valid = x.valid && o.valid;
                }
                const int half = (1 << shift) / 2;
                for (int i = 0; i < 12; i++)
                    x.sum[i] = (x.sum[i] + half) >> shift;
                std::memcpy(reinterpret_cast<char *>(&out) + at, x.sum, sizeof(x.sum));
                out.flags[0] = x.valid ? 1 : 0;
                out.flags[1] = 0;
            }
}

void cmm_class::search_cmy_grid(multichannel_ink *target)
{
    multichannel_ink *grids[2] = {stable_scratch(1), stable_scratch(2)};
    int i = nearest_lab(cmytable, grid_points, target);
    if (i < 0)
        return;
    refine_cell(cmytable, grid_size, grids[0], i);
    int cur = 0;
    for (int step = 0; step < 5; step++) {
        i = nearest_lab(grids[cur], 125, target);
        refine_cell(grids[cur], 5, grids[1 - cur], i);
        cur = 1 - cur;
    }
    i = nearest_lab(grids[cur], 125, target);
    *target = grids[cur][i];
}

void cmm_class::search_stable(multichannel_ink *target, int limit, int hint)
{
    multichannel_ink *grids[2] = {stable_scratch(1), stable_scratch(2)};
    // Without a record within the limits the search takes the nearest record of the table.
    auto nearest = [&](const multichannel_ink *t, int count) {
        int i = nearest_lab_limited(t, count, target, limit, hint);
        if (i < 0) {
            g_os->printlog("cmm_class::search_stable: no record within the ink limit %d, "
                           "nearest colour taken",
                           limit);
            i = nearest_lab(t, count, target);
        }
        return i;
    };
    int i = nearest(stable_scratch(0), CMM_STABLE_SIZE);
    if (i < 0)
        return;
    refine_cell(stable_scratch(0), 9, grids[0], i);
    int cur = 0;
    for (int step = 0; step < 4; step++) {
        i = nearest(grids[cur], 125);
        refine_cell(grids[cur], 5, grids[1 - cur], i);
        cur = 1 - cur;
    }
    i = nearest(grids[cur], 125);
    *target = grids[cur][i];
}

void cmm_class::match_device_rgb(int r, int g, int b, multichannel_ink *record, int limit,
                                 int hint)
{
    int16_t rgb[3];
    rgb_to_logrgb_mapped(r, g, b, rgb);
    for (int i = 0; i < 3; i++)
        record->colour[i] = rgb[i];
    search_stable(record, limit, hint);
}

void cmm_class::match_lab(double l, double a, double b, multichannel_ink *record, int limit,
                          int hint)
{
    int16_t rgb[3];
    lab_to_logrgb_mapped(rgb, l, a, b);
    for (int i = 0; i < 3; i++)
        record->colour[i] = rgb[i];
    search_stable(record, limit, hint);
}
