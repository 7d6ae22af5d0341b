// Colour prediction helpers of the colour matching engine: interpolation between measured
// patches, the weighted Lab search scale, smoothing of record tables and the hole filling of
// the fine CMY grid.
#include <cstring>

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "colour/cmm_numeric.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// One corner of the interpolation cube: coordinates k c m y c2 m2, colour and distance.
struct corner {
    bool present;
    int64_t distance;
    int32_t v[6];
    int32_t colour[3];
};

// Dimension of each merge pass: c, m, y, c2, m2, k (positions in corner::v).
const int pass_dimension[6] = {1, 2, 3, 4, 5, 0};

// Only the exact value 1 counts as valid; smooth_profile and fill_grid_holes write that same value
// when they complete a record.
bool valid(const multichannel_ink &r)
{
    return r.flags[0] == 1;
}

} // namespace

// Puts the mean of the three inks first and two differences after it, in integer arithmetic. For
// c=100, m=50, y=30 the result is 60, 50, 20. The differences can be negative, so these
// coordinates are signed.
void cmm_class::cmy_to_opponent(int c, int m, int y, int *out)
{
    out[0] = (c + m + y) / 3;
    out[1] = c - m;
    out[2] = m - y;
}

// Finds the nearest patch for each of the 64 corners around the target, then merges the corners
// pairwise until corners[0] holds the estimate. Returns 0 when no corner was empty. A return of 1
// means either no patch at all, with the record left untouched, or an estimate from an incomplete
// cube, which is still stored.
int cmm_class::interpolate_patches(multichannel_ink *record, int verbose, int mode)
{
    // Mode bit 256 marks the retry in plain ink coordinates, so the recursion below goes one level
    // deep at most.
    const bool opponent = multi3c_mode && !(mode & 256);
    // Target and patch coordinates in the order k, c, m, y, c2, m2.
    int32_t target[6];
    for (int i = 0; i < 6; i++)
        target[i] = record->ink[i];
    if (opponent) {
        int o[3];
        cmy_to_opponent(target[1], target[2], target[3], o);
        target[1] = o[0];
        target[2] = o[1];
        target[3] = o[2];
    }
    corner corners[64];
    for (corner &c : corners)
        c.present = false;
    for (int n = 0; n < patch_count; n++) {
        const multichannel_ink &p = patch[n];
        // This ink entry is compared as a set number here: mode bit 2 keeps set 0 and bit 4 keeps
        // set 1. Patches without C, M and Y pass both filters, so they serve either set.
        const int set = p.ink[CMM_INK_LK];
        const bool no_cmy = p.ink[CMM_INK_C] == 0 && p.ink[CMM_INK_M] == 0 && p.ink[CMM_INK_Y] == 0;
        if ((mode & 2) && set != 0 && !no_cmy)
            continue;
        if ((mode & 4) && set != 1 && !no_cmy)
            continue;
        int32_t v[6];
        for (int i = 0; i < 6; i++)
            v[i] = p.ink[i];
        if (opponent) {
            int o[3];
            cmy_to_opponent(v[1], v[2], v[3], o);
            v[1] = o[0];
            v[2] = o[1];
            v[3] = o[2];
        }
        int64_t dist = 0;
        // Per corner bit (c 1, m 2, y 4, c2 8, m2 16, k 32): the sides the patch lies on.
        int must_set = 0, must_clear = 0;
        // A patch below the target gets the corner bit set, one above gets it clear, and an equal
        // one lies on both sides. With target c=100, a patch at c=80 can only fill corners with
        // bit 0 set. A patch equal in six dimensions is a candidate for all 64 corners at distance
        // 0.
        for (int b = 0; b < 6; b++) {
            int dim = pass_dimension[b];
            int64_t d = (int64_t)v[dim] - target[dim];
            dist += d * d;
            if (d < 0)
                must_set |= 1 << b;
            else if (d > 0)
                must_clear |= 1 << b;
        }
        for (int c = 0; c < 64; c++) {
            if ((c & must_set) != must_set || (c & must_clear) != 0)
                continue;
            corner &k = corners[c];
            // On equal distance the earlier patch stays, so the order of the patch array decides
            // ties.
            if (k.present && k.distance <= dist)
                continue;
            k.present = true;
            k.distance = dist;
            std::memcpy(k.v, v, sizeof(v));
            for (int i = 0; i < 3; i++)
                k.colour[i] = p.colour[i];
        }
    }
    int missing = 0;
    for (int c = 0; c < 64; c++) {
        if (corners[c].present)
            continue;
        missing++;
        // The first empty corner abandons the opponent form. The record has not been written yet,
        // so the retry starts from the original inks.
        if (opponent)
            return interpolate_patches(record, verbose, mode | 256);
        g_os->printlog_nolf("not all surrounding patches found: k=%d c=%d m=%d y=%d ",
                            record->ink[0], record->ink[1], record->ink[2], record->ink[3]);
        g_os->printlog("c2=%d m2=%d mode=%d", record->ink[4], record->ink[5], mode);
    }
    if (missing == 64)
        return 1;
    // Pass b folds corner i + s (below the target) into corner i (above it), where only bit b
    // differs. Pass 0 joins 0 with 1 and 2 with 3, pass 1 joins 0 with 2, and after six passes
    // corners[0] is the result.
    for (int b = 0; b < 6; b++) {
        const int s = 1 << b, dim = pass_dimension[b];
        for (int i = 0; i < 64; i += 2 * s) {
            corner &high = corners[i];
            const corner &low = corners[i + s];
            if (verbose && high.present && low.present) {
                for (const corner *c : {(const corner *)&high, &low}) {
                    g_os->printlog_nolf("k%d c%d m%d y%d ", c->v[0], c->v[1], c->v[2], c->v[3]);
                    g_os->printlog("c2=%d m2=%d (%d)", c->v[4], c->v[5], (int)c->distance);
                }
            }
            // With one side missing the other is taken unchanged; nothing is extrapolated.
            if (!high.present) {
                high = low;
                continue;
            }
            if (!low.present || high.v[dim] == target[dim])
                continue;
            if (low.v[dim] == target[dim]) {
                high = low;
                continue;
            }
            // Each side is weighted by the distance of the other one, so the nearer counts more.
            // For target 100, high 120 with colour 500 and low 90 with colour 600, h is 20 and l
            // is 10, giving (5000 + 12000 + 15) / 30 = 567.
            const int64_t h = (int64_t)high.v[dim] - target[dim];
            const int64_t l = (int64_t)target[dim] - low.v[dim];
            auto mix = [&](int32_t hv, int32_t lv) {
                return (int32_t)(((int64_t)hv * l + (int64_t)lv * h + (h + l) / 2) / (h + l));
            };
            for (int k = 0; k < 6; k++)
                high.v[k] = mix(high.v[k], low.v[k]);
            for (int k = 0; k < 3; k++)
                high.colour[k] = mix(high.colour[k], low.colour[k]);
        }
    }
    // In the opponent form the record keeps its plain inks and takes only the colour.
    if (!opponent)
        for (int i = 0; i < 6; i++)
            record->ink[i] = corners[0].v[i];
    for (int i = 0; i < 3; i++)
        record->colour[i] = corners[0].colour[i];
    return missing ? 1 : 0;
}

// Replaces the log RGB colour in place by weighted Lab. Nothing in the record tells which form it
// holds, so a second call would convert Lab values as if they were RGB.
void cmm_class::to_search_lab(multichannel_ink *r) const
{
    if (!lab_search)
        return;
    const int16_t rgb[3] = {(int16_t)r->colour[0], (int16_t)r->colour[1], (int16_t)r->colour[2]};
    double xyz[3], lab[3];
    logrgb10_to_xyz(xyz, rgb);
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    r->colour[0] = cmm_int(lightness_weight * lab[0]);
    r->colour[1] = cmm_int(10 * lab[1]);
    r->colour[2] = cmm_int(10 * lab[2]);
}

// Undoes to_search_lab, so lab_search and lightness_weight must be the same as at that call. Both
// directions store whole numbers, so a round trip may differ slightly.
void cmm_class::from_search_lab(multichannel_ink *r) const
{
    if (!lab_search)
        return;
    double xyz[3];
    lab_to_xyz(xyz, (double)r->colour[0] / lightness_weight, r->colour[1] / 10.0,
               r->colour[2] / 10.0);
    int16_t rgb[3];
    xyz_to_logrgb10(rgb, xyz[0], xyz[1], xyz[2]);
    for (int i = 0; i < 3; i++)
        r->colour[i] = rgb[i];
}

void cmm_class::prepare_cmy_grid()
{
    for (int i = 0; i < grid_points; i++)
        to_search_lab(&cmytable[i]);
}

// Replaces each record by the mean of a window reaching up to n steps along each axis. The records
// are changed only after the sums are complete, so a failed allocation leaves them as they were.
int cmm_class::smooth_profile(multichannel_ink *records, int a, int dims, int n)
{
    if (table && table->paper_densities)
        return 0;
    // (the lines of the window sums are at most 64 records long)
    if ((dims != 3 && dims != 4) || a < 1 || a > 64)
        return QF_FAILED;
    const int count = dims == 3 ? a * a * a : a * a * a * a;
    // The window sums are built one axis after the other (the window of each axis depends
    // only on the position along it), exact in 64 bits, so every mean is the same as that of
    // the whole window taken at once.
    const int values = 15;
    // The largest case, 64 to the power of 4 records of 120 bytes, is 2013265920 bytes and still
    // fits the 32-bit size.
    int64_t *sum = static_cast<int64_t *>(
        g_support->memalloc((uint32_t)((size_t)count * values * sizeof(int64_t)),
                            "cmm::smooth_profile(temp)"));
    if (!sum)
        return QF_NO_MEMORY;
    for (int idx = 0; idx < count; idx++) {
        const multichannel_ink &r = records[idx];
        int64_t *v = sum + (size_t)idx * values;
        for (int i = 0; i < 9; i++)
            v[i] = r.ink[i];
        for (int i = 0; i < 3; i++) {
            v[9 + i] = r.colour[i];
            v[12 + i] = r.extra[i];
        }
    }
    // The half width shrinks near both ends to keep the window centred. With a=17 and n=2,
    // position 1 averages 0 to 2 and position 0 only itself, so the corner records of the grid
    // keep their values.
    auto window = [&](int x) {
        int w = n;
        if (x < w)
            w = x;
        if (a - 1 - x < w)
            w = a - 1 - x;
        return w;
    };
    int64_t line[64 * 15];
    for (int d = 0, stride = 1; d < dims; d++, stride *= a) {
        for (int start = 0; start < count; start++) {
            // Only records at position 0 along this axis start a line; the others are reached
            // through the stride.
            if (start / stride % a != 0)
                continue;
            // One line along axis d: copy, then each position takes the sum of its window.
            for (int x = 0; x < a; x++)
                std::memcpy(line + x * values, sum + ((size_t)start + (size_t)x * stride) * values,
                            values * sizeof(int64_t));
            for (int x = 0; x < a; x++) {
                const int w = window(x);
                int64_t *out = sum + ((size_t)start + (size_t)x * stride) * values;
                for (int i = 0; i < values; i++)
                    out[i] = 0;
                for (int p = x - w; p <= x + w; p++)
                    for (int i = 0; i < values; i++)
                        out[i] += line[p * values + i];
            }
        }
    }
    int x[4] = {0, 0, 0, 0};
    // The divisor is the product of the window widths: positions 0, 1 and 5 with n=2 and a=17 give
    // 1 * 3 * 5 = 15 points.
    for (int idx = 0; idx < count; idx++) {
        int rest = idx;
        int64_t points = 1;
        for (int d = 0; d < dims; d++) {
            x[d] = rest % a;
            rest /= a;
            points *= 2 * window(x[d]) + 1;
        }
        const int64_t *v = sum + (size_t)idx * values;
        multichannel_ink &out = records[idx];
        for (int i = 0; i < 9; i++)
            out.ink[i] = (int32_t)(v[i] / points);
        for (int i = 0; i < 3; i++) {
            out.colour[i] = (int32_t)(v[9 + i] / points);
            out.extra[i] = (int32_t)(v[12 + i] / points);
        }
        out.flags[0] = 1;
    }
    g_support->memfree(sum);
    return 0;
}

void cmm_class::fill_grid_holes(multichannel_ink *grid)
{
    const int n = grid_size, count = grid_points;
    // Validity before the filling: only those records lend their colour.
    static thread_local unsigned char was_valid[35937];
    // A snapshot keeps freshly filled holes from feeding their neighbours, so the result does not
    // depend on the visiting order. The buffer covers 33 steps per ink, which grid_points must not
    // exceed.
    for (int i = 0; i < count && i < 35937; i++)
        was_valid[i] = valid(grid[i]);
    for (int i = 0; i < count; i++) {
        if (was_valid[i])
            continue;
        const int ci = i / (n * n), mi = i / n % n, yi = i % n;
        int64_t sum[6] = {0};
        int found = 0;
        for (int a = ci - 1; a <= ci + 1; a++)
            for (int b = mi - 1; b <= mi + 1; b++)
                for (int c = yi - 1; c <= yi + 1; c++) {
                    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
                        continue;
                    const int j = (a * n + b) * n + c;
                    if (!was_valid[j])
                        continue;
                    for (int k = 0; k < 3; k++) {
                        sum[k] += grid[j].colour[k];
                        sum[3 + k] += grid[j].extra[k];
                    }
                    found++;
                }
        // A hole without valid neighbours gets zero colour, and the last loop then leaves its flag
        // alone. Its inks are not touched in either case.
        for (int k = 0; k < 3; k++) {
            grid[i].colour[k] = found ? (int32_t)(sum[k] / found) : 0;
            grid[i].extra[k] = found ? (int32_t)(sum[3 + k] / found) : 0;
        }
    }
    for (int i = 0; i < count; i++)
        if (grid[i].colour[0] || grid[i].colour[1] || grid[i].colour[2])
            grid[i].flags[0] = 1;
}
