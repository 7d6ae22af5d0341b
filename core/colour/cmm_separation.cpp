// CMY separation of the colour engine: black generation by grey component replacement, the
// share of light cyan and magenta, channel and total ink limits, and the light-ink factors.
#include <algorithm>
#include <cstdint>

#include "colour/cmm_class.h"
#include "pipeline/colour_records.h"
#include "system/os_class.h"

namespace {

// 64-bit, so products such as a factor times an ink amount times 2550 don't overflow int before
// the division.
typedef long long wide;

// Amounts in this file run from 0 to 2550, tenths of the 0..255 ink scale.
inline int clamp_ink(wide v)
{
    return (int)(v < 0 ? 0 : v > 2550 ? 2550 : v);
}

// Lowers each of three amounts by a third of their excess over the limit, each at least 0.
void limit_three(int &c, int &m, int &y, int limit)
{
    int sum = c + m + y;
    if (sum > limit) {
        // The part cut off at zero is not passed to the other inks, so the sum can stay above the
        // limit: 2550, 2000 and 100 with limit 3000 give d = 550 and 2000, 1450 and 0, still 3450.
        int d = (sum - limit) / 3;
        c = std::max(0, c - d);
        m = std::max(0, m - d);
        y = std::max(0, y - d);
    }
}

// The light-ink amount that replaces a dark amount, with the soft cap and the fade by the
// grey amount w.
int light_amount(int dark, int fac, int max_ink10, int threshold, int switch_u, int w, int k0)
{
    wide a = (wide)fac * dark / 100;
    if (max_ink10 != 0 && a > max_ink10) {
        // t is the light amount for full dark ink. Past the cap the light falls along a parabola,
        // from max_ink10 at the cap to 0 at full dark: with fac 250 and cap 2000, dark 800 gives
        // 2000, dark 1675 gives 1500 and dark 2550 gives 0.
        wide t = (wide)fac * 2550 / 100;
        if (t != max_ink10) {
            wide r = max_ink10 - (t - a) * max_ink10 / (t - max_ink10);
            a = max_ink10 - r * r / max_ink10;
        }
    }
    if (a < 0)
        a = 0;
    // f is a percentage: 100 up to the threshold, then falling in a line to 0 at switch_u. Equal
    // bounds, as when the light ink is switched off and both are 0, would divide by zero and give
    // 0 instead.
    wide f;
    if (switch_u == threshold)
        f = 0;
    else if (w <= threshold)
        f = 100;
    else
        f = (wide)(switch_u - w) * 100 / (switch_u - threshold);
    // A second bound falls from 2550 at w = 0 to 0 at switch_u. The larger of the two results
    // counts, so small light amounts survive the fade longer.
    wide g = switch_u == 0 ? 0 : std::min(a, (wide)(switch_u - w) * 2550 / switch_u);
    wide l = std::max(f * a / 100, g) * (250 - k0) / 250;
    return (int)(l < 0 ? 0 : l);
}

// Moves part of the light ink back onto the dark ink: dark and light amounts in and out.
void replace_dark(int &dark, int &light, int fac)
{
    // The dark ink that the light amount stands for: light 1000 at fac 250 is 400. Factor 0 gives
    // 0 and leaves both amounts as they are.
    int d = fac ? (int)((wide)light * 100 / fac) : 0;
    int rest = dark - d;
    // e is 0 when the light ink carries the whole tone or none of it, so just mixed tones change.
    // Dark 1000 and light 1000 at fac 250 end as dark 700 and light 1100.
    int e = std::min(d, rest);
    light += e / 4;
    dark = rest + e / 4;
}

} // namespace

void cmm_class::separate_cmy(int c, int m, int y, int k0, multichannel_ink *record)
{
    // The grey amount w at which black starts. Its scale ends at 10200, four times 2550: max_ink
    // 765 and ucr_up 255 give 10200, which w cannot exceed for inks up to 2550, so no black is
    // generated.
    int u = 40 * std::min(max_ink / 3, ucr_up);
    int tc = (int)((wide)light_cyan_switch * u * 10 / 2000);
    int tm = (int)((wide)light_magenta_switch * u * 10 / 2000);
    // A light ink with threshold 0 also gets onset 0, which makes light_amount return 0 for it
    // while the other one may still be used.
    int uc = tc ? u : 0;
    int um = tm ? u : 0;
    int32_t *ink = record->ink;
    for (int i = 0; i < 9; i++)
        ink[i] = 0;
    // These modes take the amounts as they come, without limits or curves.
    if (multi3c_mode || profile_mode == 2) {
        ink[CMM_INK_K] = k0;
        ink[CMM_INK_C] = c;
        ink[CMM_INK_M] = m;
        ink[CMM_INK_Y] = y;
        return;
    }
    int limit = max_ink * 10;
    // Without a black ink, k0 is added to all three colours before the limit.
    if (!use_black) {
        int c1 = std::min(c + k0, 2550), m1 = std::min(m + k0, 2550), y1 = std::min(y + k0, 2550);
        limit_three(c1, m1, y1, limit);
        ink[CMM_INK_C] = curve_at(smooth_inverse[CMM_SLOT_C], c1);
        ink[CMM_INK_M] = curve_at(smooth_inverse[CMM_SLOT_M], m1);
        ink[CMM_INK_Y] = curve_at(smooth_inverse[CMM_SLOT_Y], y1);
        return;
    }
    int v = std::min(c, std::min(m, y));
    int s = c + m + y;
    // The smallest ink counts twice, so neutral tones reach the onset before saturated ones: 1500
    // of each gives 6000, while full cyan and magenta without yellow give 5100.
    int w = s + v;
    int black, c1, m1, y1;
    if (!multichannel_mode && w <= u && k0 < 1) {
        black = 0;
        c1 = c;
        m1 = m;
        y1 = y;
    } else {
        wide grey;
        if (!multichannel_mode || (cmyk_input && profile_mode != 0)) {
            // Black rises in a line from 0 at the onset to 2550 at 10200: u = 6000 and w = 8100
            // give 1275.
            black = (w > u && 10200 - u > 0) ? (int)((wide)(w - u) * 2550 / (10200 - u)) : 0;
            // The incoming black is a lower bound; what it adds also counts in the ink sum.
            if (std::max(black, 0) < k0) {
                s += k0 - black;
                black = k0;
            }
            int lower = std::min(s, limit);
            // Within the limit grey equals black. Above it grey grows by the overshoot: s = 7650,
            // limit 5100 and black 1000 remove 1500.
            grey = lower ? (wide)s * black / lower : 0;
        } else {
            black = v;
            // Holding v below 2550 leaves colour under solid black: ucr_add 50 takes 2050 from
            // each full ink and leaves 500.
            grey = 3 * (wide)std::min(v, 2550 - 10 * ucr_add);
        }
        // Inks with less coverage give up a larger share of the grey. The minimum of 200 keeps the
        // divisor positive.
        wide wc = std::max(200, 2600 - c), wm = std::max(200, 2600 - m),
             wy = std::max(200, 2600 - y);
        wide sum = wc + wm + wy;
        c1 = clamp_ink(c - grey * wc / sum);
        m1 = clamp_ink(m - grey * wm / sum);
        y1 = clamp_ink(y - grey * wy / sum);
    }
    int lc = 0, lm = 0;
    if (use_light_inks && k0 <= 249 && (w < uc || w < um)) {
        lc = light_amount(c1, bright_cyan_fac, light_cyan_max * 10, tc, uc, w, k0);
        lm = light_amount(m1, bright_magenta_fac, light_magenta_max * 10, tm, um, w, k0);
        replace_dark(c1, lc, bright_cyan_fac);
        replace_dark(m1, lm, bright_magenta_fac);
        c1 = std::max(0, std::min(c1, 2550));
        m1 = std::max(0, std::min(m1, 2550));
        lm = std::min(lm, 2550);
        lc = clamp_ink(lc);
    }
    limit_three(c1, m1, y1, limit);
    // Must follow limit_three, since it replaces the limited colours under solid black; the
    // channel maxima below still apply.
    if (!cmyk_input && c == 2550 && m == 2550 && y == 2550 && black == 2550)
        c1 = m1 = y1 = ucr_add * 10;
    c1 = std::min(c1, cyan_max * 10);
    m1 = std::min(m1, magenta_max * 10);
    y1 = std::min(y1, yellow_max * 10);
    black = std::min(black, black_max * 10);
    // The limits hold for amounts before the inverse curves, so the curves come last.
    ink[CMM_INK_K] = curve_at(smooth_inverse[CMM_SLOT_K], black);
    ink[CMM_INK_C] = curve_at(smooth_inverse[CMM_SLOT_C], c1);
    ink[CMM_INK_M] = curve_at(smooth_inverse[CMM_SLOT_M], m1);
    ink[CMM_INK_Y] = curve_at(smooth_inverse[CMM_SLOT_Y], y1);
    if (use_light_inks) {
        ink[CMM_INK_LC] = curve_at(smooth_inverse[CMM_SLOT_LC], lc);
        ink[CMM_INK_LM] = curve_at(smooth_inverse[CMM_SLOT_LM], lm);
    }
    // These checks only log a curve that turns zero into ink; the record stays as it is.
    if (black == 0 && ink[CMM_INK_K] != 0)
        g_os->printlog("error: black=%d => %d", black, ink[CMM_INK_K]);
    if (lc == 0 && ink[CMM_INK_LC] != 0)
        g_os->printlog("error: c2=%d => %d", lc, ink[CMM_INK_LC]);
    if (lm <= 0 && ink[CMM_INK_LM] != 0)
        g_os->printlog("error: m2=%d => %d", lm, ink[CMM_INK_LM]);
}

void cmm_class::init_light_ink_factors(const matchtable *t)
{
    // Each factor is a ratio of two density ranges in percent: cyan 100 against light cyan 40
    // gives 250, the light ink needed per 100 of dark ink.
    auto range = [this](int slot) { return (int)lin_max[slot] - (int)lin_min[slot]; };
    const int black = 4, cyan = 5, magenta = 6, yellow = 7, light_cyan = 8, light_magenta = 9,
              grey = 11, light_grey = 12, lighter_grey = 13, light_blue = 17;
    bright_cyan_fac = bright_magenta_fac = 0;
    // One light blue ink serves both cyan and magenta here, so both factors divide by its range.
    if (photoblue && light_cyan_max > 0 && light_magenta_max > 0 && range(light_blue) != 0) {
        bright_cyan_fac = range(cyan) * 100 / range(light_blue);
        bright_magenta_fac = range(magenta) * 100 / range(light_blue);
    } else {
        if (light_cyan_max > 0 && range(light_cyan) != 0)
            bright_cyan_fac = range(cyan) * 100 / range(light_cyan);
        if (light_magenta_max > 0 && range(light_magenta) != 0)
            bright_magenta_fac = range(magenta) * 100 / range(light_magenta);
    }
    grey_fac = light_grey_fac = brighter_grey_fac = 0;
    // Each grey is measured against the next darker ink; without the middle grey, light grey is
    // measured against black.
    if (has_grey && has_light_grey && range(grey) != 0) {
        grey_fac = range(black) * 100 / range(grey);
        if (range(light_grey) != 0)
            light_grey_fac = range(grey) * 100 / range(light_grey);
    } else if (has_light_grey && range(light_grey) != 0) {
        light_grey_fac = range(black) * 100 / range(light_grey);
    }
    g_os->printlog("have_brighter_grey=%d", have_brighter_grey);
    g_os->printlog("max_dens_val[GREY_BRIGHT]=%d min_dens_val[GREY_BRIGHT]=%d "
                   "max_dens_val[GREY_BRIGHTER]=%d min_dens_val[GREY_BRIGHTER]=%d",
                   lin_max[light_grey], lin_min[light_grey], lin_max[lighter_grey],
                   lin_min[lighter_grey]);
    if (have_brighter_grey && range(lighter_grey) != 0)
        brighter_grey_fac = range(light_grey) * 100 / range(lighter_grey);
    black_fac = 0;
    // For three channels or no table, the cyan, magenta and yellow factors keep their earlier
    // values.
    if (t && t->numchannels > 3) {
        if (range(black) == 0) {
            black_fac = cyan_fac = magenta_fac = yellow_fac = 100;
        } else {
            black_fac = 100;
            cyan_fac = range(cyan) * 100 / range(black);
            magenta_fac = range(magenta) * 100 / range(black);
            yellow_fac = range(yellow) * 100 / range(black);
        }
    }
    g_os->printlog("bright_cyan_fac=%d  bright_magenta_fac=%d ", bright_cyan_fac,
                   bright_magenta_fac);
    g_os->printlog("black_fac=%d cyan_fac=%d  magenta_fac=%d yellow_fac=%d", black_fac, cyan_fac,
                   magenta_fac, yellow_fac);
    // Comes last because it hands on the factors computed above.
    if (multichannel_mode || profile_mode == 2)
        init_cmyk2multichannel(bright_cyan_fac, bright_magenta_fac, black_fac, grey_fac,
                               light_grey_fac, brighter_grey_fac, photoblue, multi_max_ink, 1,
                               grey_mode_bits & 12);
}

void cmm_class::reduce_ink_step(multichannel_ink *record, int limit, int ink)
{
    int32_t *v = record->ink;
    int total = v[CMM_INK_K] + v[CMM_INK_C] + v[CMM_INK_M] + v[CMM_INK_Y] + v[CMM_INK_LC] +
                v[CMM_INK_LM];
    if (total <= limit)
        return;
    // 255 goes to 224, a multiple of 32, so later steps end exactly at 0. Values under 32 stay.
    if (v[ink] == 255)
        v[ink] = 224;
    else if (v[ink] >= 32)
        v[ink] -= 32;
}

int cmm_class::limit_total_ink(multichannel_ink *record, int limit, int mode)
{
    if (limit < 512)
        limit = 512;
    int32_t *v = record->ink;
    auto total = [v]() {
        return v[CMM_INK_K] + v[CMM_INK_C] + v[CMM_INK_M] + v[CMM_INK_Y] + v[CMM_INK_LC] +
               v[CMM_INK_LM];
    };
    int t = total();
    if (t <= limit)
        return 0;
    if (mode == 1) {
        // All nine inks shrink, though the total counts six. Rounding down keeps the total within
        // the limit.
        for (int i = 0; i < 9; i++)
            v[i] = (int32_t)((wide)v[i] * limit / t);
        return 1;
    }
    // Yellow, cyan and magenta step down until the total fits; a pass that changes nothing
    // (all three below one step) ends the loop with the record as far as it came.
    while (total() > limit) {
        int before[3] = {v[CMM_INK_Y], v[CMM_INK_C], v[CMM_INK_M]};
        // Each step checks the total again, so the pass stops reducing as soon as it fits: four
        // inks of 255 with limit 900 end at 895, with yellow 192 and cyan and magenta 224.
        reduce_ink_step(record, limit, CMM_INK_Y);
        reduce_ink_step(record, limit, CMM_INK_C);
        reduce_ink_step(record, limit, CMM_INK_M);
        if (before[0] == v[CMM_INK_Y] && before[1] == v[CMM_INK_C] && before[2] == v[CMM_INK_M])
            break;
    }
    return 1;
}
