// Multichannel split of the colour engine: dark inks moved in part to light cyan, light
// magenta and the grey inks by their density ratios, the blend weight and the blend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "colour/icc.h"
#include "system/os_class.h"

namespace {

// Splits dark inks into dark and light ones and mixes that split with one that uses dark inks
// alone. blend_multichannel converts a record twice, with the light inks at level 0 and at 255,
// and mixes the two by multichannel_weight. CMY input goes through cmy_to_multichannel, which
// generates the black and then calls kcmy_to_multichannel; other input goes there directly. The
// splits compute in tenths, with 2550 as full ink, and need the factors and limits set by
// init_cmyk2multichannel.
typedef long long wide;

// Ceiling of amount x 100 / f: the dark ink a light amount replaces.
inline int replaced(int amount, int f)
{
    return (int)((f - 1 + (wide)amount * 100) / f);
}

// Scales v by p percent.
inline int percent(int v, int p)
{
    return (int)((wide)v * p / 100);
}

// Fade with the total: 0 above hi, 100 at or below lo, linear between.
inline int fade(int total, int hi, int lo)
{
    if (total > hi)
        return 0;
    if (total <= lo)
        return 100;
    return (int)((wide)(hi - total) * 100 / (hi - lo));
}

} // namespace

void cmm_class::init_cmyk2multichannel(int c2, int m2, int k, int k2, int k3, int k4,
                                       int blue, int max_ink_255, int scale, int bits)
{
    c2fac = c2;
    m2fac = m2;
    kfac = k;
    k2fac = k2;
    k3fac = k3;
    k4fac = k4;
    mc_photoblue = blue;
    mc_max_ink = max_ink_255;
    ink_scale = scale > 0 ? scale : 1;
    grey_mode_bits = bits;
    // Between these two sums, in tenths, cmy_to_multichannel brings in the black. A max_ink_255 of
    // 383 gives a grey_start of 4080 and a black_floor of 13.
    grey_start = (((max_ink_255 - 383) * 40 / 383 + 40) * 255 + 50) / 100 * 40;
    grey_full = 10200;
    black_floor = (((max_ink_255 - 383) * 30 / 383 + 5) * 255 + 50) / 100;
    black_floor_mode = bits > 0 ? black_floor : 0;
    grey_ink_limit = max_ink_255 * 10;
    g_os->printlog_nolf("init_cmyk2multichannel: c2fac=%d m2fac=%d kfac=%d photoblue=%d ", c2, m2,
                        k, blue);
    g_os->printlog("k2fac=%d k3fac=%d k4fac=%d multi_max_ink=%d", k2, k3, k4, max_ink_255);
}

// The light ink rises with the dark amount up to m, then falls to zero at full dark ink; the peak
// is flattened above 5/6 of m. With f = 200 and cap 2550, dark 637 gives 1274, 1275 gives 2231 and
// 2550 gives 0. out is written just on the falling side, so callers must preset it.
int cmm_class::light_ink_share(int dark, int f, int cap, int extra, int *out)
{
    wide e = (wide)dark * f / 100;
    wide top = (wide)f * 2550 / 100;
    wide m = std::min((wide)cap, (wide)f * 2550 / 200);
    wide knee = m * 5 / 6;
    if (e > m && top != m) {
        if (out)
            *out = (int)((e - m) * extra / (top - m));
        e = (top - e) * m / (top - m);
    }
    if (e > knee)
        e = std::min(knee + (e - knee) / 2, knee + (m - knee) / 4);
    return (int)std::max((wide)0, e);
}

// Raises the dark ink where both inks overlap, then caps both at full ink: with light and dark at
// 1275 the dark becomes 1593.
void cmm_class::merge_light_ink(int *light, int *dark, int f)
{
    if (f != 0)
        *dark = (int)(*dark + ((wide)*dark * *dark / 2550) * *light / 2550);
    *light = std::min(*light, 2550);
    *dark = std::min(*dark, 2550);
}

void cmm_class::kcmy_to_multichannel(multichannel_ink *record, int light_level, int floor_level)
{
    int32_t *ink = record->ink;
    // Factor of the second grey against black, chained through the first grey when both exist: 250
    // and 300 give 750.
    int d = (k3fac && k2fac) ? k3fac * k2fac / 100 : (k3fac ? k3fac : 100);
    int k = ink[CMM_INK_K] * ink_scale, c = ink[CMM_INK_C] * ink_scale;
    int m = ink[CMM_INK_M] * ink_scale, y = ink[CMM_INK_Y] * ink_scale;
    int total = c + 2 * k + m + y;
    int limit = mc_max_ink;
    int cap = light_level * 10;
    int lc = light_ink_share(c, c2fac, cap, 0, nullptr);
    int lm = light_ink_share(m, m2fac, cap, 0, nullptr);
    int x = floor_level ? black_floor_mode * 10 * light_level / 255 : 0;
    int g1 = 0, g2 = 0, g3 = 0, r2 = 0, r3 = 0;
    // Without k3fac no grey ink is made, even if k2fac is set. r2 and r3 hold extra grey for deep
    // blacks; they are added at the end and do not reduce the black.
    if (k3fac && !k2fac) {
        light_ink_share(k, d, cap, x, &r3);
        g2 = light_ink_share(k, d, cap, 0, nullptr);
    } else if (k3fac) {
        g1 = light_ink_share(k, k2fac, cap, x, &r2);
        g2 = light_ink_share(k, d, light_level * 5, 0, nullptr);
        if (k4fac) {
            if (k4fac <= 400)
                g3 = (int)((wide)light_ink_share(k, d, light_level * 2, 0, nullptr) * k4fac / 100);
            else
                g3 = light_ink_share((int)((wide)k4fac * k / 100), d, cap, 0, nullptr);
            g3 = std::min(g3, 2550);
        }
    }
    int p = fade(total, 10 * limit, 5 * limit);
    lc = percent(lc, p);
    lm = percent(lm, p);
    if (grey_mode_bits != 8)
        g1 = percent(g1, p);
    // With both factors set, the second and third grey fade over a lower range: for a limit of
    // 400, from 1320 to 2640 instead of 2000 to 4000.
    if (k2fac && k3fac)
        p = fade(total, limit * 660 / 100, limit * 330 / 100);
    g2 = percent(g2, p);
    g3 = percent(g3, p);
    // The first grey gives up what the second takes over before black is reduced. The second
    // yields to the third after that step, so the black removed still counts its whole amount.
    if (k3fac)
        g1 = std::max(0, g1 - (g2 * 100 + k3fac) / k3fac);
    if (mc_photoblue)
        lc = lm = std::min(lc, lm);
    if (c2fac)
        c -= replaced(lc, c2fac);
    if (m2fac)
        m -= replaced(lm, m2fac);
    if (k2fac)
        k -= replaced(g1, k2fac);
    if (d)
        k -= replaced(g2, d);
    c = std::max(c, 0);
    m = std::max(m, 0);
    k = std::max(k, 0);
    if (k4fac)
        g2 = std::max(0, g2 - (g3 * 100 + k4fac) / k4fac);
    merge_light_ink(&lc, &c, c2fac);
    merge_light_ink(&lm, &m, m2fac);
    merge_light_ink(&g1, &k, k2fac);
    ink[CMM_INK_K] = k / ink_scale;
    ink[CMM_INK_C] = c / ink_scale;
    ink[CMM_INK_M] = m / ink_scale;
    ink[CMM_INK_Y] = y / ink_scale;
    ink[CMM_INK_LC] = lc / ink_scale;
    ink[CMM_INK_LM] = lm / ink_scale;
    ink[CMM_INK_LK] = (g1 + r2) / ink_scale;
    ink[CMM_INK_G2] = (g2 + r3) / ink_scale;
    ink[CMM_INK_G3] = g3 / ink_scale;
}

void cmm_class::cmy_to_multichannel(multichannel_ink *record, int grey, int light_level)
{
    int32_t *ink = record->ink;
    int c = ink[CMM_INK_C] * ink_scale, m = ink[CMM_INK_M] * ink_scale;
    int y = ink[CMM_INK_Y] * ink_scale, k = ink[CMM_INK_K] * ink_scale;
    // The full-ink test near the end needs the amounts from before the curve and the removal.
    const int c_in = c, m_in = m, y_in = y;
    if (profile_mode == 2 && !ink_curve) {
        bool cmyk_printer = printer_profile && std::strcmp(printer_profile->colour_space, "CMYK") == 0;
        if ((print_color_chart_mode == 0 && cmyk_printer) || (print_color_chart_mode && cmyk_input))
            grey = 0;
    }
    if (profile_mode == 2 || ink_curve) {
        double e = ink_curve_exponent;
        auto bend = [e](int v) {
            double x = v / 2550.0;
            return cmm_int((std::pow(x, e) + 1 - std::pow(1 - x, 1 / e)) * 2550 * 0.5);
        };
        c = bend(c);
        m = bend(m);
        y = bend(y);
        k = bend(k);
    }
    int lg = grey_ink_limit;
    wide removal = 0;
    int black_out = 0;
    bool no_removal = false;
    if (!kfac) {
        wide q = (wide)c * c / 2550 + (wide)m * m / 2550 + (wide)y * y / 2550;
        // Scales the squares, not the amounts, to the limit: three inks at 2550 with a limit of
        // 3830 become 1803 each.
        if (q > lg) {
            auto shrink = [q, lg](int v) {
                return (int)std::sqrt((double)(((wide)v * v / 2550 * lg / q) * 2550));
            };
            c = shrink(c);
            m = shrink(m);
            y = shrink(y);
        }
    } else {
        // removal is the total taken from C, M and Y together, black_out the black put in. Mode
        // 90003 leaves the CMY whole and sets no black.
        int g = std::max(std::min(c, std::min(m, y)), k);
        removal = 3 * (wide)g;
        black_out = g;
        if (dedeziri_mode == 90002) {
            removal = 3 * (wide)g;
        } else if (dedeziri_mode == 90003) {
            removal = (wide)c + m + y;
            no_removal = true;
        } else if (grey == 0) {
            wide s = (wide)c + m + y;
            wide kb = 0;
            // The ramp can be empty: a max ink of 1020 puts grey_start at 10800, above grey_full,
            // and the black then comes from the input k alone.
            if (s + g > grey_start && grey_full - grey_start > 0)
                kb = (s + g - grey_start) * 2550 / (grey_full - grey_start);
            if (std::max(kb, (wide)0) < k) {
                s += k - kb;
                kb = k;
            }
            // At a grey ink limit of exactly 10200 the removal has no cap.
            wide cap = lg == 10200 ? s : std::min(s, (wide)(19507500 / (10200 - lg)));
            // The cap brings full CMY down to the limit: with s = 7650, kb = 2550 and a limit of
            // 3830, cap is 3062 and removal 6370, leaving 1280 of CMY beside 2550 of black.
            removal = cap ? s * kb / cap : 0;
            black_out = (int)kb;
        } else {
            wide r = g;
            if (grey_mode_bits == 0)
                r = std::min(r, (wide)(2550 - 10 * black_floor));
            if (grey < 255)
                r = r * 9 / 10;
            removal = 3 * r;
        }
    }
    if (no_removal) {
        black_out = 0;
    } else if (removal != 0) {
        // The less there is of an ink, the larger its share of the removal: an amount of 2550
        // weighs 200, one of 600 weighs 2000. A share can exceed its ink, hence the clamp to 0
        // below.
        wide wc = std::max(200, 2600 - c), wm = std::max(200, 2600 - m),
             wy = std::max(200, 2600 - y);
        wide sum = wc + wm + wy;
        c -= (int)(removal * wc / sum);
        m -= (int)(removal * wm / sum);
        y -= (int)(removal * wy / sum);
    }
    c = std::max(0, std::min(c, 2550));
    m = std::max(0, std::min(m, 2550));
    y = std::max(0, std::min(y, 2550));
    if (kfac && c + m + y > lg) {
        int sum = c + m + y;
        c = (int)((wide)c * lg / sum);
        m = (int)((wide)m * lg / sum);
        y = (int)((wide)y * lg / sum);
    }
    if (mc_max_ink < 1024 && kfac && c_in >= 2550 && m_in >= 2550 && y_in >= 2550) {
        if (grey_mode_bits == 0)
            c = m = y = black_floor * 10;
        else if (grey == 0)
            c = m = y = black_floor * 10 * light_level / 255;
    }
    // Back to the scale of the record, as kcmy_to_multichannel multiplies by ink_scale again.
    ink[CMM_INK_K] = black_out / ink_scale;
    ink[CMM_INK_C] = c / ink_scale;
    ink[CMM_INK_M] = m / ink_scale;
    ink[CMM_INK_Y] = y / ink_scale;
    for (int i = CMM_INK_LC; i <= CMM_INK_G3; i++)
        ink[i] = 0;
    kcmy_to_multichannel(record, light_level, grey);
}

int cmm_class::multichannel_weight(int c, int m, int y, int k) const
{
    if (black_point_search)
        return 0;
    if (no_cmy_black_patch)
        return 255;
    if (!multichannel_mode)
        return 0;
    c &= 0xFFFF;
    m &= 0xFFFF;
    y &= 0xFFFF;
    k &= 0xFFFF;
    int s = c + 2 * k + m + y;
    // Weight 255 selects the light-ink split, 0 the dark one. With the smaller switch at 50 and
    // mc_max_ink at 400, lo is 2000 and hi 4000, so a sum of 3000 gives 127.
    int lo = std::min(multi_profile_switch * 10 * mc_max_ink / 100,
                      black_switch * 10 * mc_max_ink / 100);
    int hi = std::min(multi_profile_switch * 20 * mc_max_ink / 100,
                      black_switch * 20 * mc_max_ink / 100);
    int w;
    if (s <= lo)
        w = 255;
    else if (s >= hi || lo == hi)
        w = 0;
    else
        w = (int)((wide)(hi - s) * 255 / (hi - lo));
    int n = k + std::min(c, std::min(m, y));
    // Cyan well above the grey part lowers the weight: c = 1000, n = 0 and a switch of 80 take off
    // 20. Magenta follows the same rule.
    if (c - 2 * n > 0)
        w += (100 - multi_c2_switch) * (c - 2 * n) / -1000;
    if (m - 2 * n > 0)
        w += (100 - multi_m2_switch) * (m - 2 * n) / -1000;
    return std::max(0, std::min(w, 255));
}

void cmm_class::blend_multichannel(multichannel_ink *record)
{
    multichannel_ink copy = *record;
    int w;
    if (multi3c_mode || profile_mode == 2) {
        // Taken before the conversions, because they overwrite the C, M and Y it reads.
        w = multichannel_weight(record->ink[CMM_INK_C], record->ink[CMM_INK_M],
                                record->ink[CMM_INK_Y], 0);
        int grey = multi3c_k_grey == 2 ? 255 : multi3c_k_grey == 3 ? 192 : 0;
        cmy_to_multichannel(record, 255, 0);
        cmy_to_multichannel(&copy, grey, 255);
    } else if (multichannel_mode) {
        // Light level 0 yields no light ink, so the weight below still sees the undivided dark
        // inks.
        kcmy_to_multichannel(record, 0, 0);
        kcmy_to_multichannel(&copy, 255, 0);
        w = multichannel_weight(record->ink[CMM_INK_C], record->ink[CMM_INK_M],
                                record->ink[CMM_INK_Y], record->ink[CMM_INK_K]);
    } else {
        return;
    }
    for (int i = 0; i < 9; i++)
        record->ink[i] = (w * copy.ink[i] + (255 - w) * record->ink[i] + 127) / 255;
}
