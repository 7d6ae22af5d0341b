// Inverse search of the colour matching engine: the nearest record of a table, with or
// without ink limits, and the successive 5x5x5 refinement over the CMY grid or a stable table.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "colour/cmm_class.h"
#include "system/os_class.h"
#include "support/support.h"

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

// nearest_lab over the packed grid: records of (first colour component, second, third, index)
// sorted by the first component. The scan runs outward from the target's first component and
// stops on each side where that component alone is farther than the best so far, which starts
// at the distance of a guess (the previous search's result, usually close). Same distance and
// the same record as nearest_lab: the lowest index of equals.
int nearest_colour(const int32_t *sorted, int count, const int32_t *target, int guess)
{
    if (count <= 0)
        return -1;
    const int64_t t0 = target[0], t1 = target[1], t2 = target[2];
    int best = guess >= 0 && guess < count ? guess : 0;
    int64_t best_d = INT64_MAX;
    auto consider = [&](const int32_t *r) {
        const int64_t e0 = r[0] - t0, e1 = r[1] - t1, e2 = r[2] - t2;
        const int64_t d = e0 * e0 + e1 * e1 + e2 * e2;
        if (d < best_d || (d == best_d && r[3] < best)) {
            best_d = d;
            best = r[3];
        }
    };
    // The first position whose first component is not below the target's.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (sorted[4 * mid] < t0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The guess's distance bounds the scan from the start.
    for (int i = 0; i < count && best_d == INT64_MAX; i++)
        if (sorted[4 * i + 3] == best)
            consider(sorted + 4 * i);
    for (int up = lo, down = lo - 1; up < count || down >= 0;) {
        if (up < count) {
            const int64_t e0 = sorted[4 * up] - t0;
            if (e0 * e0 > best_d)
                up = count;
            else
                consider(sorted + 4 * up++);
        }
        if (down >= 0) {
            const int64_t e0 = sorted[4 * down] - t0;
            if (e0 * e0 > best_d)
                down = -1;
            else
                consider(sorted + 4 * down--);
        }
    }
    return best;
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

void cmm_class::pack_cmy_grid(const char *owner)
{
    struct packed {
        int32_t v[4];
    };
    static_assert(sizeof(packed) == 4 * sizeof(int32_t), "packed records");
    if (!cmy_colours)
        cmy_colours = (int32_t *)g_support->memalloc((size_t)grid_points * sizeof(packed), owner);
    if (!cmy_colours)
        return;
    packed *p = reinterpret_cast<packed *>(cmy_colours);
    for (int i = 0; i < grid_points; i++)
        p[i] = packed{{cmytable[i].colour[0], cmytable[i].colour[1], cmytable[i].colour[2], i}};
    std::sort(p, p + grid_points,
              [](const packed &a, const packed &b) { return a.v[0] < b.v[0]; });
}

void cmm_class::unpack_cmy_grid()
{
    if (cmy_colours)
        g_support->memfree(cmy_colours);
    cmy_colours = nullptr;
}

void cmm_class::search_cmy_grid(multichannel_ink *target)
{
    multichannel_ink *grids[2] = {stable_scratch(1), stable_scratch(2)};
    int i = cmy_colours ? nearest_colour(cmy_colours, grid_points, target->colour, cmy_guess)
                        : nearest_lab(cmytable, grid_points, target);
    cmy_guess = i;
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
