// The patch method of the colour matching engine: measured patches placed on 9-level ink
// grids and filled along grid lines into the stable tables, the assembly of a 9x9x9 table for
// the free inks of a point, and the passes that build the result table from them.
#include <cstring>

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "colour/cmm_numeric.h"
#include "support/support.h"
#include "system/os_class.h"

// Turns measured ink patches into complete 9x9x9 colour tables and uses them to find the inks of
// each profile point. spline_tables places the patches on a grid, which fill_lines and
// finish_points complete; select_stable blends the resulting tables into scratch table 0 for the
// inks held fixed. The pass-1 methods write a black amount or flags for the dark inks into
// profile, and the pass-3 methods read these back to select tables and store the final inks. The
// stable tables must therefore be filled before pass 1, and pass 1 must run before pass 3.
const int cmm_class::grid_levels[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

namespace {

bool valid(const multichannel_ink &r)
{
    // A point that still gathers sums has work > 0 and counts as invalid until finish_points sets
    // this flag.
    return r.flags[0] == 1;
}

// Grid index of an ink on the nine levels, or -1 between them: (v + 8) x 16 / 255 even.
int level_index(int v)
{
    // Accepts small deviations: 24 to 39 give index 1, while 40 to 55 count as between levels and
    // give -1.
    int t = (v + 8) * 16 / 255;
    return t % 2 ? -1 : t / 2;
}

// Lower and upper grid indexes around a value 0..255.
void bracket(int v, int *lo, int *hi)
{
    *lo = 0;
    *hi = 8;
    // On a level both indexes are equal, which reaches blend_stable as a step of 0: 32 gives 1 and
    // 1, 40 gives 1 and 2.
    for (int i = 0; i < 9; i++) {
        if (cmm_class::grid_levels[i] <= v)
            *lo = i;
        if (cmm_class::grid_levels[8 - i] >= v)
            *hi = 8 - i;
    }
}

// Index strides of the ink axes, and at the same time the grid sizes for four axes (6561) and five
// (59049).
const int pow9[6] = {1, 9, 81, 729, 6561, 59049};

} // namespace

// Turns the sums gathered by fill_line into averages and makes those points valid. Measured points
// and points not reached yet have work 0 and are passed over.
void cmm_class::finish_points(multichannel_ink *grid, int count)
{
    for (int i = 0; i < count; i++) {
        multichannel_ink &r = grid[i];
        if (r.work <= 0)
            continue;
        r.flags[0] = 1;
        if (r.work > 1) {
            for (int k = 0; k < 3; k++)
                r.colour[k] /= r.work;
            r.work = 1;
        }
    }
}

// Adds to a sum instead of setting the colour, since lines along several axes can reach the same
// point; work counts the contributions. As the point stays invalid until finish_points, results of
// one round do not feed each other. Mode 0 fills between f and e; mode 1 extends the line to index
// 8 and acts when next is -1.
void cmm_class::fill_line(multichannel_ink *line, int step, int f, int e, int next, int channel,
                          int mode)
{
    multichannel_ink &pf = line[f * step], &pe = line[e * step];
    if (!valid(pf) || !valid(pe))
        g_os->printfatal("da ist was faul (valid = 0)!");
    // The measured grid positions take part only when every ramp point was measured.
    auto x = [&](int i) {
        return ipol_weights_complete == 1 && channel >= 0 && channel < CMM_CURVE_SLOTS
                   ? (int)ipol_weights[channel][i]
                   : i;
    };
    if (mode == 0) {
        for (int i = f + 1; i < e; i++) {
            multichannel_ink &p = line[i * step];
            if (valid(p))
                g_os->printfatal("da ist was faul (current->valid = 1)!");
            // Linear by distance: with plain indexes, f = 0, e = 4 and i = 1 give weights of 768
            // for pf and 256 for pe, so pe counts a quarter. Ends at the same measured position
            // give a zero sum and add nothing.
            int64_t w1 = (int64_t)(x(e) - x(i)) * 256, w2 = (int64_t)(x(i) - x(f)) * 256;
            if (w1 + w2 == 0)
                continue;
            for (int k = 0; k < 3; k++)
                p.colour[k] += (int32_t)((pe.colour[k] * w2 + pf.colour[k] * w1) / (w1 + w2));
            p.work++;
        }
    } else if (next == -1 && e < 8) {
        multichannel_ink &p = line[8 * step];
        if (valid(p))
            g_os->printfatal("da ist was faul (current->valid = 1)!");
        // Continues the straight line through f and e in plain grid steps, without the measured
        // positions: f = 0 and e = 4 give 2 * pe - pf.
        const int64_t d = (int64_t)(e - f) * 256;
        for (int k = 0; k < 3; k++)
            p.colour[k] += (int32_t)(((int64_t)pe.colour[k] * (8 - f) * 256 +
                                      (int64_t)pf.colour[k] * (e - 8) * 256) /
                                     d);
        p.work++;
    }
}

// Returns 1 when work was handed to fill_line, which keeps the sweeps in spline_tables going. A
// line with fewer than two valid points is left as it is.
int cmm_class::fill_lines(multichannel_ink *line, int step, int channel, int mode)
{
    int points[9], count = 0;
    for (int i = 0; i < 9; i++)
        if (valid(line[i * step]))
            points[count++] = i;
    if (count < 2)
        return 0;
    int called = 0;
    for (int j = 0; j + 1 < count; j++) {
        int f = points[j], e = points[j + 1];
        if (f + 1 < e) {
            fill_line(line, step, f, e, j + 2 < count ? points[j + 2] : -1, channel, mode);
            called = 1;
        }
    }
    // Neighbouring last points have no gap and are passed over by the loop, yet the line still has
    // to be extended past them.
    if (mode == 1) {
        fill_line(line, step, points[count - 2], points[count - 1], -1, channel, mode);
        called = 1;
    }
    return called;
}

// One call fills one family: the 81 tables for the light ink levels if light is set, otherwise the
// nine for the black levels.
int cmm_class::spline_tables(int light)
{
    const int axes = light ? 5 : 4;
    const int count = pow9[axes];
    multichannel_ink *grid = static_cast<multichannel_ink *>(g_support->memalloc(
        (uint32_t)((size_t)count * sizeof(multichannel_ink)), "cmm::spline_tables(matrix)"));
    if (!grid)
        return QF_NO_MEMORY;
    // The stable tables change below, so a scratch table blended from the old ones must not be
    // reused.
    select_key_valid = 0;
    for (int idx = 0; idx < count; idx++) {
        multichannel_ink &r = grid[idx];
        std::memset(&r, 0, sizeof(r));
        int i[5] = {idx % 9, idx / 9 % 9, idx / 81 % 9, idx / 729 % 9, idx / 6561 % 9};
        r.ink[CMM_INK_C] = grid_levels[i[0]];
        r.ink[CMM_INK_M] = grid_levels[i[1]];
        r.ink[CMM_INK_Y] = grid_levels[i[2]];
        if (light) {
            r.ink[CMM_INK_LC] = grid_levels[i[3]];
            r.ink[CMM_INK_LM] = grid_levels[i[4]];
        } else {
            r.ink[CMM_INK_K] = grid_levels[i[3]];
        }
    }
    // Place the patches whose used inks all lie on the levels.
    for (int n = 0; n < patch_count; n++) {
        const multichannel_ink &p = patch[n];
        if (light ? p.ink[CMM_INK_K] != 0 : (p.ink[CMM_INK_LC] != 0 || p.ink[CMM_INK_LM] != 0))
            continue;
        const int used[5] = {p.ink[CMM_INK_C], p.ink[CMM_INK_M], p.ink[CMM_INK_Y],
                             light ? p.ink[CMM_INK_LC] : p.ink[CMM_INK_K], p.ink[CMM_INK_LM]};
        int idx = 0;
        bool placed = true;
        for (int a = 0; a < axes && placed; a++) {
            int t = level_index(used[a]);
            placed = t >= 0 && t <= 8;
            idx += (t < 0 ? 0 : t) * pow9[a];
        }
        if (!placed)
            continue;
        // A later patch at the same position replaces an earlier one. flags[1] marks a measured
        // record, and work 0 keeps finish_points away from it.
        grid[idx] = p;
        grid[idx].flags[0] = 1;
        grid[idx].flags[1] = 1;
        grid[idx].work = 0;
    }
    const int channel_of[5] = {CMM_SLOT_C, CMM_SLOT_M, CMM_SLOT_Y, light ? CMM_SLOT_LC : CMM_SLOT_K,
                               CMM_SLOT_LM};
    // Edges and diagonals: every set of axes, its lines starting at 0 on those axes and at 0
    // or 8 on every other axis, extrapolated to their end.
    for (int u = 1; u < (1 << axes); u++) {
        int step = 0, first = -1, last = -1;
        for (int a = 0; a < axes; a++)
            if (u & (1 << a)) {
                step += pow9[a];
                if (first < 0)
                    first = a;
                last = a;
            }
        const int channel = first <= 1 ? channel_of[first] : channel_of[last];
        for (int corner = 0; corner < (1 << axes); corner++) {
            if (corner & u)
                continue;
            int start = 0;
            for (int a = 0; a < axes; a++)
                if (corner & (1 << a))
                    start += 8 * pow9[a];
            fill_lines(grid + start, step, channel, 1);
        }
    }
    finish_points(grid, count);
    // Inside: sweeps along every axis until nothing is filled.
    for (int filled = 1; filled;) {
        filled = 0;
        for (int a = 0; a < axes; a++)
            for (int start = 0; start < count; start++) {
                if (start / pow9[a] % 9 != 0)
                    continue;
                filled |= fill_lines(grid + start, pow9[a], channel_of[a], 0);
            }
        finish_points(grid, count);
    }
    if (light) {
        // Reverses the ink order: cyan runs fastest in the grid, yellow in the stable tables (81 *
        // c + 9 * m + y). Entry 81, one step of cyan, comes from grid offset 1.
        for (int i = 0; i < 9; i++)
            for (int j = 0; j < 9; j++)
                for (int s = 0; s < CMM_STABLE_SIZE; s++)
                    stable_light(i, j)[s] =
                        grid[s / 81 + s / 9 % 9 * 9 + s % 9 * 81 + i * 729 + j * 6561];
    } else {
        for (int b = 0; b < 9; b++)
            for (int s = 0; s < CMM_STABLE_SIZE; s++)
                stable_black(b)[s] = grid[s / 81 + s / 9 % 9 * 9 + s % 9 * 81 + b * 729];
    }
    g_support->memfree(grid);
    return 0;
}

// Mixes q into p with weight a / b, the inks as well as the colour, so that a record still tells
// which amounts it stands for. dest may be p itself, which is why r is complete before it is
// stored.
void cmm_class::blend_stable(multichannel_ink *p, const multichannel_ink *q, int a, int b,
                             multichannel_ink *dest)
{
    if (!dest)
        dest = p;
    if (b == 0) {
        if (dest != q)
            std::memmove(dest, q, CMM_STABLE_SIZE * sizeof(multichannel_ink));
        return;
    }
    // The weight needs a non-zero step; on a grid level the tables are copied above.
    const int64_t w = (int64_t)(int16_t)a * 65536 / b;
    // w is the share of q in units of 1/65536: 40 between the levels 32 and 64 gives 16384, a
    // quarter.
    for (int i = 0; i < CMM_STABLE_SIZE; i++) {
        const multichannel_ink &x = p[i], &y = q[i];
        multichannel_ink &out = dest[i];
        // A missing neighbour makes the mixture unusable, so the result keeps the content of p but
        // is marked invalid.
        if (!valid(x) || !valid(y)) {
            if (&out != &x)
                out = x;
            out.flags[0] = 0;
            continue;
        }
        multichannel_ink r = x;
        for (int k = 0; k < 9; k++)
            r.ink[k] = (int32_t)(((int64_t)x.ink[k] * (65536 - w) + (int64_t)y.ink[k] * w + 32768) >> 16);
        for (int k = 0; k < 3; k++)
            r.colour[k] =
                (int32_t)(((int64_t)x.colour[k] * (65536 - w) + (int64_t)y.colour[k] * w + 32768) >> 16);
        r.flags[0] = 1;
        r.flags[1] = 0;
        out = r;
    }
}

// Skips the blending when the same five values are asked for again; the result is still in scratch
// table 0. select_stable clears the flag itself, so the key must be stored after the call.
void cmm_class::select_stable_cached(int k, int c, int m, int c2, int m2)
{
    const int32_t key[5] = {k, c, m, c2, m2};
    if (select_key_valid == 1 && std::memcmp(key, select_key, sizeof(key)) == 0)
        return;
    select_stable(k, c, m, c2, m2);
    std::memcpy(select_key, key, sizeof(key));
    select_key_valid = 1;
}

// A negative value marks an ink as free, others are held at their value. c2 and m2 decide which
// inks span the axes of the result, which ends up in t[0] in each case. k has an effect just where
// c2 and m2 are both 0.
void cmm_class::select_stable(int k, int c, int m, int c2, int m2)
{
    select_key_valid = 0;
    multichannel_ink *t[4] = {stable_scratch(0), stable_scratch(1), stable_scratch(2),
                              stable_scratch(3)};
    int clo, chi, mlo, mhi;
    auto lvl = [](int i) { return grid_levels[i]; };
    // Four assembled tables blended along the second value, then along the first.
    auto blend4 = [&](int v1, int lo1, int hi1, int v2, int lo2, int hi2) {
        blend_stable(t[0], t[1], v2 - lvl(lo2), lvl(hi2) - lvl(lo2));
        blend_stable(t[2], t[3], v2 - lvl(lo2), lvl(hi2) - lvl(lo2));
        blend_stable(t[0], t[2], v1 - lvl(lo1), lvl(hi1) - lvl(lo1));
    };
    // Light cyan takes the place of cyan on the slowest axis and light magenta that of magenta.
    // Here a negative c or m counts as 0, since the light inks are the free ones.
    if (c2 < 0 && m2 < 0) {
        // Light cyan, light magenta and yellow free; cyan and magenta fixed.
        bracket(c < 0 ? 0 : c, &clo, &chi);
        bracket(m < 0 ? 0 : m, &mlo, &mhi);
        // The second value changes fastest, as blend4 expects: tables 0 and 1, like 2 and 3,
        // differ in magenta alone.
        const int ci[4] = {clo, clo, chi, chi}, mi[4] = {mlo, mhi, mlo, mhi};
        for (int n = 0; n < 4; n++)
            for (int s = 0; s < CMM_STABLE_SIZE; s++) {
                int i = s / 81, j = s / 9 % 9, y = s % 9;
                t[n][s] = stable_light(i, j)[81 * ci[n] + 9 * mi[n] + y];
            }
        blend4(c < 0 ? 0 : c, clo, chi, m < 0 ? 0 : m, mlo, mhi);
        return;
    }
    if (c2 < 0) {
        // Light cyan, magenta and yellow free; cyan and light magenta fixed.
        int lo, hi;
        bracket(m2, &lo, &hi);
        bracket(c < 0 ? 0 : c, &clo, &chi);
        const int li[4] = {lo, hi, lo, hi}, ci[4] = {clo, clo, chi, chi};
        for (int n = 0; n < 4; n++)
            for (int s = 0; s < CMM_STABLE_SIZE; s++) {
                int i = s / 81, mb = s / 9 % 9, y = s % 9;
                t[n][s] = stable_light(i, li[n])[81 * ci[n] + 9 * mb + y];
            }
        blend4(c < 0 ? 0 : c, clo, chi, m2, lo, hi);
        return;
    }
    if (m2 < 0) {
        // Cyan, light magenta and yellow free; magenta and light cyan fixed.
        int lo, hi;
        bracket(c2, &lo, &hi);
        bracket(m < 0 ? 0 : m, &mlo, &mhi);
        const int mi[4] = {mlo, mhi, mlo, mhi}, li[4] = {lo, lo, hi, hi};
        for (int n = 0; n < 4; n++)
            for (int s = 0; s < CMM_STABLE_SIZE; s++) {
                int ca = s / 81, j = s / 9 % 9, y = s % 9;
                t[n][s] = stable_light(li[n], j)[81 * ca + 9 * mi[n] + y];
            }
        blend4(c2, lo, hi, m < 0 ? 0 : m, mlo, mhi);
        return;
    }
    if (c2 == 0 && m2 == 0) {
        // Cyan, magenta and yellow free at the black level.
        int lo, hi;
        bracket(k < 0 ? 0 : k, &lo, &hi);
        blend_stable(stable_black(lo), stable_black(hi), (k < 0 ? 0 : k) - lvl(lo),
                     lvl(hi) - lvl(lo), t[0]);
        return;
    }
    // Cyan, magenta and yellow free at fixed light levels.
    int llo, lhi;
    bracket(c2, &llo, &lhi);
    bracket(m2, &mlo, &mhi);
    const int li[4] = {llo, llo, lhi, lhi}, mi[4] = {mlo, mhi, mlo, mhi};
    for (int n = 0; n < 4; n++)
        std::memcpy(t[n], stable_light(li[n], mi[n]), CMM_STABLE_SIZE * sizeof(multichannel_ink));
    blend4(c2, llo, lhi, m2, mlo, mhi);
    // Copies the plane without cyan over the whole cyan axis, so no entry contains cyan; magenta
    // follows below. The source entries map to themselves, so the copy can run in place.
    if (c == 0)
        for (int s = 0; s < CMM_STABLE_SIZE; s++)
            t[0][s] = t[0][s % 81];
    if (m == 0)
        for (int s = 0; s < CMM_STABLE_SIZE; s++)
            t[0][s] = t[0][s / 81 * 81 + s % 9];
}

namespace {

// A pass-1 record without a black or a colour flag is the final record of its point, so it
// keeps the colour of the record found for it (the preview is made from it).
void keep_colour(multichannel_ink &out, const multichannel_ink &found)
{
    for (int i = 0; i < 3; i++) {
        out.colour[i] = found.colour[i];
        out.extra[i] = found.extra[i];
    }
}

} // namespace

void cmm_class::patch_rgb_pass1()
{
    // Light inks and yellow free, cyan and magenta at 0: the selection for points that need no
    // black.
    select_stable(0, 0, 0, -1, -1);
    for (int ri = 0; ri <= 16; ri++)
        for (int gi = 0; gi <= 16; gi++)
            for (int bi = 0; bi <= 16; bi++) {
                const int r = (255 * ri + 8) / 16, g = (255 * gi + 8) / 16, b = (255 * bi + 8) / 16;
                multichannel_ink &out = profile[ri * 289 + gi * 17 + bi];
                out = multichannel_ink{};
                out.flags[0] = 1;
                const int k = black_start_rgb(r, g, b);
                if (k > 0) {
                    out.ink[CMM_INK_K] = k;
                } else if (!use_light_inks) {
                    // The 255 in C and M is a flag that the dark ink is needed, not an amount;
                    // select_for and pass 3 test it for non-zero. Below, a light ink that reaches
                    // its maximum sets the same flag.
                    out.ink[CMM_INK_C] = out.ink[CMM_INK_M] = 255;
                } else {
                    multichannel_ink found{};
                    match_device_rgb(r, g, b, &found, max_ink, -1);
                    const int c2 = found.ink[CMM_INK_LC], m2 = found.ink[CMM_INK_LM];
                    out.ink[CMM_INK_LC] = c2 >= light_cyan_max ? light_cyan_max : c2;
                    out.ink[CMM_INK_C] = c2 >= light_cyan_max ? 255 : 0;
                    out.ink[CMM_INK_LM] = m2 >= light_magenta_max ? light_magenta_max : m2;
                    out.ink[CMM_INK_M] = m2 >= light_magenta_max ? 255 : 0;
                    out.ink[CMM_INK_Y] = found.ink[CMM_INK_Y];
                    keep_colour(out, found);
                }
            }
}

void cmm_class::patch_cmyk_pass1()
{
    select_stable(0, 0, 0, -1, -1);
    for (int i = 0; i <= 10; i++) {
        // The lightness of the black level alone sets the floor of the black.
        int floor_k = 0;
        if (use_black && i > 0 && !black_axis) {
            // First entry of the black level. L 40 gives v = 153, and two thirds of that, 102, go
            // through the curve before the cap at black_max.
            double l = kcmy_profile[(size_t)i * 1331 * 3];
            int v = cmm_int(255 - 255 * l / 100);
            floor_k = curve_at(lin_inverse[CMM_SLOT_K], 10 * (v * 2 / 3)) / 10;
            floor_k = floor_k > black_max ? black_max : floor_k;
        }
        for (int p = 0; p < 1331; p++) {
            const int idx = i * 1331 + p;
            const double *lab = kcmy_profile + (size_t)idx * 3;
            multichannel_ink &out = profile[idx];
            out = multichannel_ink{};
            out.flags[0] = 1;
            int k = black_start(lab[0], lab[1], lab[2]);
            // A point whose own colour asks for less black still gets the floor of its level.
            k = k < floor_k ? floor_k : k;
            if (k > 0) {
                out.ink[CMM_INK_K] = k;
            } else if (!use_light_inks) {
                out.ink[CMM_INK_C] = out.ink[CMM_INK_M] = 255;
            } else {
                multichannel_ink found{};
                match_lab(lab[0], lab[1], lab[2], &found, max_ink, -1);
                const int c2 = found.ink[CMM_INK_LC], m2 = found.ink[CMM_INK_LM];
                out.ink[CMM_INK_LC] = c2 >= light_cyan_max ? light_cyan_max : c2;
                out.ink[CMM_INK_C] = c2 >= light_cyan_max ? 255 : 0;
                out.ink[CMM_INK_LM] = m2 >= light_magenta_max ? light_magenta_max : m2;
                out.ink[CMM_INK_M] = m2 >= light_magenta_max ? 255 : 0;
                out.ink[CMM_INK_Y] = found.ink[CMM_INK_Y];
                keep_colour(out, found);
            }
        }
    }
}

namespace {

// The stable tables to search for a pass-1 record (black or the light-ink flags).
bool select_for(cmm_class *e, const multichannel_ink &p1)
{
    // Without black, a flagged dark ink becomes free and its light ink is fixed at the pass-1
    // amount; an unflagged one stays at 0 while its light ink is free. With no flag at all there
    // is nothing left to search, and false leaves the pass-1 record in place.
    const int k = p1.ink[CMM_INK_K], cf = p1.ink[CMM_INK_C], mf = p1.ink[CMM_INK_M];
    const int c2 = p1.ink[CMM_INK_LC], m2 = p1.ink[CMM_INK_LM];
    if (k > 0)
        e->select_stable_cached(k, -1, -1, 0, 0);
    else if (!cf && !mf)
        return false;
    else if (!mf)
        e->select_stable_cached(0, -1, 0, c2, -1);
    else if (!cf)
        e->select_stable_cached(0, 0, -1, -1, m2);
    else
        e->select_stable_cached(0, -1, -1, c2, m2);
    return true;
}

int six_inks(const multichannel_ink &r)
{
    return r.ink[0] + r.ink[1] + r.ink[2] + r.ink[3] + r.ink[4] + r.ink[5];
}

void times_ten(multichannel_ink &r)
{
    for (int32_t &v : r.ink)
        v *= 10;
}

} // namespace

void cmm_class::profile_pass3_cmyk()
{
    select_key_valid = 0;
    for (int idx = 0; idx < MAX_PROFILE_SIZE; idx++) {
        const multichannel_ink p1 = profile[idx];
        const double *lab = kcmy_profile + (size_t)idx * 3;
        multichannel_ink r = p1;
        if (select_for(this, p1)) {
            match_lab(lab[0], lab[1], lab[2], &r, max_ink, -1);
            const int cf = p1.ink[CMM_INK_C], mf = p1.ink[CMM_INK_M];
            bool rework = false;
            // Light and dark cyan together are held to 160 by cutting the light part: 100 of cyan
            // with 90 of light cyan leaves 60. Magenta follows the same rule. The other inks no
            // longer fit after a cut, so tables are selected and matched again.
            if (r.ink[CMM_INK_LC] != 0 && r.ink[CMM_INK_LC] + r.ink[CMM_INK_C] >= 160) {
                int v = 160 - r.ink[CMM_INK_C];
                r.ink[CMM_INK_LC] = v < 0 ? 0 : v;
                rework = true;
            }
            if (r.ink[CMM_INK_LM] != 0 && r.ink[CMM_INK_LM] + r.ink[CMM_INK_M] >= 160) {
                int v = 160 - r.ink[CMM_INK_M];
                r.ink[CMM_INK_LM] = v < 0 ? 0 : v;
                rework = true;
            }
            if (rework) {
                select_stable_cached(0, cf ? -1 : 0, mf ? -1 : 0, cf ? r.ink[CMM_INK_LC] : -1,
                                     mf ? r.ink[CMM_INK_LM] : -1);
                match_lab(lab[0], lab[1], lab[2], &r, max_ink, -1);
            }
            const int c2 = p1.ink[CMM_INK_LC], m2 = p1.ink[CMM_INK_LM];
            // Searches once more the other way round: the dark amounts just found are fixed and
            // the light inks are free. A light ink that pass 1 left at 0 stays at 0.
            if (p1.ink[CMM_INK_K] == 0 && ((cf && c2 > 0) || (mf && m2 > 0))) {
                select_stable_cached(0, cf ? r.ink[CMM_INK_C] : -1, mf ? r.ink[CMM_INK_M] : -1,
                                     c2 ? -1 : 0, m2 ? -1 : 0);
                match_lab(lab[0], lab[1], lab[2], &r, max_ink, -1);
            }
        }
        const int total = six_inks(r);
        if (total > max_ink)
            g_os->printerror("cmm::profile_pass3: max ink exceeded at k=%d c=%d m=%d y=%d ink=%d%%",
                             idx / 1331, idx / 121 % 11, idx / 11 % 11, idx % 11, total * 100 / 255);
        // Comes after the ink total, which is compared with max_ink in whole units.
        times_ten(r);
        profile[idx] = r;
    }
}

void cmm_class::profile_pass3_rgb()
{
    select_key_valid = 0;
    for (int idx = 0; idx < QF_RGB_TABLE_ENTRIES; idx++) {
        const int ri = idx / 289, gi = idx / 17 % 17, bi = idx % 17;
        const int rv = (255 * ri + 8) / 16, gv = (255 * gi + 8) / 16, bv = (255 * bi + 8) / 16;
        const multichannel_ink p1 = profile[idx];
        multichannel_ink r = p1;
        // Index 0 is RGB 0, 0, 0. If it carries the full black amount, ucr_add goes to the matcher
        // in place of -1, and a ucr_add of 0 clears the coloured inks afterwards, so that black
        // stands alone.
        const bool full_black = idx == 0 && p1.ink[CMM_INK_K] == black_max;
        if (select_for(this, p1))
            match_device_rgb(rv, gv, bv, &r, max_ink, full_black ? ucr_add : -1);
        const int total = six_inks(r);
        if (total > max_ink)
            g_os->printerror("cmm::profile_pass3: max ink exceeded at r=%d g=%d b=%d ink=%d%%", ri,
                             gi, bi, total * 100 / 255);
        if (full_black && ucr_add == 0)
            r.ink[CMM_INK_C] = r.ink[CMM_INK_M] = r.ink[CMM_INK_Y] = r.ink[CMM_INK_LC] =
                r.ink[CMM_INK_LM] = 0;
        times_ten(r);
        profile[idx] = r;
    }
}
