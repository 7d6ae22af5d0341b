// Inverse search of the colour matching engine: the nearest record of a table, with or
// without ink limits, and the successive 5x5x5 refinement over the CMY grid or a stable table.
#include <climits>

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

// The mean of n = 2, 4 or 8 records: each ink and colour value (sum + n/2) >> log2 n.
void mean_of(multichannel_ink *out, const multichannel_ink *const *r, int n, int shift)
{
    bool all_valid = true;
    int64_t ink[9] = {0}, colour[3] = {0};
    for (int j = 0; j < n; j++) {
        all_valid = all_valid && valid(*r[j]);
        for (int i = 0; i < 9; i++)
            ink[i] += r[j]->ink[i];
        for (int i = 0; i < 3; i++)
            colour[i] += r[j]->colour[i];
    }
    multichannel_ink m = *r[0];
    for (int i = 0; i < 9; i++)
        m.ink[i] = (int32_t)((ink[i] + n / 2) >> shift);
    for (int i = 0; i < 3; i++)
        m.colour[i] = (int32_t)((colour[i] + n / 2) >> shift);
    m.flags[0] = all_valid ? 1 : 0;
    m.flags[1] = 0;
    *out = m;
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
    for (int p = 0; p < 5; p++)
        for (int q = 0; q < 5; q++)
            for (int r = 0; r < 5; r++) {
                const int pos[3] = {p, q, r};
                // The source points around the destination point: one choice on an even
                // position, the two neighbours on an odd one.
                const multichannel_ink *pick[8];
                int count = 0;
                int lo[3], hi[3];
                for (int a = 0; a < 3; a++) {
                    lo[a] = c[a] - 1 + pos[a] / 2;
                    hi[a] = pos[a] % 2 ? lo[a] + 1 : lo[a];
                }
                for (int a = lo[0]; a <= hi[0]; a++)
                    for (int b = lo[1]; b <= hi[1]; b++)
                        for (int d = lo[2]; d <= hi[2]; d++)
                            pick[count++] = &src[(a * n + b) * n + d];
                multichannel_ink &out = dst[(p * 5 + q) * 5 + r];
                if (count == 1)
                    out = *pick[0];
                else if (count == 2)
                    mean_of_two(&out, pick[0], pick[1]);
                else if (count == 4)
                    mean_of_four(&out, pick);
                else
                    mean_of_eight(&out, pick);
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
