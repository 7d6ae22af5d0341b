// cmmtarget: separation of chart patches from the generic ink model (K, C, M, Y, light cyan,
// light magenta and an extra value) into the channels of the printer's ink set.
#include "calibration/cmmtarget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pipeline/colour_records.h"
#include "pipeline/job_records.h"
#include "pipeline/pdrive_class.h"
#include "system/os_class.h"

namespace {

// Channel colour codes the split looks for.
enum split_code {
    CODE_BLACK = 4,
    CODE_LIGHT_CYAN = 8,
    CODE_LIGHT_MAGENTA = 9,
    CODE_LIGHT_BLACK = 11,
    CODE_BLACK_12 = 12,
    CODE_BLACK_13 = 13,
    CODE_PHOTO_BLUE = 17
};

struct ink_set_key {
    int channels, ink_set;
};

// Ink sets whose light and grey inks come from the multichannel split even without HQ mode.
const ink_set_key split_ink_sets[] = {
    {5, 16}, {5, 25}, {6, 26}, {6, 29}, {7, 14}, {7, 30}, {8, 13}, {9, 15},
    {9, 20}, {9, 27}, {9, 31}, {10, 19}, {10, 21}, {10, 32}, {11, 23}, {12, 24},
};

// The ink sets with a mode of their own: its name and the main-ink count.
struct ink_mode {
    int channels, ink_set;
    const char *name;
    int main_inks;
};

// A pair found in no row, such as {6, 29} or {9, 15}, leaves the main_inks output of
// setup_separation as the caller had it.
const ink_mode ink_modes[] = {
    {5, 16, "KCMYg", 5},        {5, 25, "KCMYb", 5},        {6, 11, "KCMYRB", 4},
    {6, 17, "KCMYRO", 4},       {6, 26, "KCMYgR", 5},       {7, 12, "KCMYRBW", 4},
    {7, 18, "KCMYROW", 4},      {7, 8, "KCMYkcm", 6},       {7, 14, "KCMYcmg", 7},
    {8, 13, "KCMYkcmg", 8},     {9, 20, "KCMYcmgRW", 7},    {9, 27, "KCMYkcmgB", 9},
    {9, 31, "KCMYcmgOG", 8},    {10, 21, "KCMYcmgRWX", 7},  {10, 32, "KCMYcmgOGV", 8},
    {10, 19, "KCMYkcmgOG", 8},  {11, 23, "KCMYkcmghRW", 9}, {12, 24, "KCMYkcmghRWX", 9},
};

// The inks of a record after limiting and splitting, by name.
struct inks {
    // Filled by separate_patch once any split has run; k, g and h take the slots CMM_INK_LK,
    // CMM_INK_G2 and CMM_INK_G3.
    int32_t K, C, M, Y, c, m, k, g, h;
};

inline int32_t max0(int32_t v)
{
    return v < 0 ? 0 : v;
}

// Halving and quartering as arithmetic shifts, as the rules are defined.
inline int32_t half(int32_t v)
{
    // -3 gives -2 here, where a division by 2 would give -1, so replacing the shift would change
    // results for odd negative values.
    return v >> 1;
}

inline int32_t min3(int32_t a, int32_t b, int32_t c)
{
    return std::min(a, std::min(b, c));
}

// The orange that Y and M share, cancelled by cyan: Y=200, M=100, C=20, c=0 gives min(100, 100) -
// 20 = 80. For inks of zero or more the result is at most half of Y, and 0 unless C is below M.
inline int32_t orange(const inks &v)
{
    return max0(std::min(half(v.Y), v.M) - std::min(v.C + half(v.c), std::min(v.Y, v.M)));
}

// Orange with C and M exchanged, so it needs M below C; for inks of zero or more, one patch cannot
// have both orange and green above 0.
inline int32_t green(const inks &v)
{
    return max0(std::min(half(v.Y), v.C) - std::min(v.M + half(v.m), std::min(v.Y, v.C)));
}

// Counts the full common part of M and Y, not half of Y: M=200, Y=180, C=30, c=20 gives 180 - 40 =
// 140.
inline int32_t red(const inks &v)
{
    return max0(std::min(v.M, v.Y) - std::min(v.C + half(v.c), std::min(v.M, v.Y)));
}

// Writes from index 0 on, so the K, C, M and Y that separate_patch copied before the split give
// way to the values after it.
void set_out(int32_t *out, std::initializer_list<int32_t> values)
{
    int i = 0;
    for (int32_t v : values)
        out[i++] = v;
}

// ---- the rules, one per ink set family ----

void rule_light_black_grey(const inks &v, int32_t *out, int)
{
    out[4] = v.k;
    out[5] = v.g;
}

void rule_light_black_two_greys(const inks &v, int32_t *out, int)
{
    out[4] = v.k;
    out[5] = v.g;
    out[6] = v.h;
}

void rule_light_inks(const inks &v, int32_t *out, int)
{
    out[4] = v.c;
    out[5] = v.m;
}

void rule_grey_red(const inks &v, int32_t *out, int)
{
    out[4] = v.g;
    // The grey part and a margin of 16 stay in the normal inks. C=20, M=200, Y=180 gives 180 - 20
    // - 16 = 144, and M and Y each lose 72.
    const int32_t r = max0(std::min(v.M, v.Y) - min3(v.C, v.M, v.Y) - 16);
    out[2] = max0(out[2] - half(r));
    out[3] = max0(out[3] - half(r));
    out[5] = r;
}

void rule_light_orange(const inks &v, int32_t *out, int)
{
    out[4] = v.c;
    out[5] = v.m;
    // For o=80 from Y=200 and M=100, Y falls to 120, M to 60 and the orange channel gets 120.
    const int32_t o = orange(v);
    out[3] -= o;
    out[2] -= half(o);
    out[6] = o + half(o);
}

void rule_light_orange_green(const inks &v, int32_t *out, int set)
{
    rule_light_orange(v, out, set);
    // Orange and green each take at most half of Y, so out[3] stays at zero or above for inks of
    // zero or more.
    const int32_t g = green(v);
    out[3] -= g;
    out[1] -= half(g);
    out[7] = g + half(g);
}

void rule_grey_orange_green(const inks &v, int32_t *out, int)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.c, v.m, v.g});
    const int32_t o = orange(v);
    out[3] = v.Y - o;
    out[2] = v.M - half(o);
    out[7] = o + half(o);
    const int32_t g = green(v);
    out[3] -= g;
    out[1] = v.C - half(g);
    out[8] = g + half(g);
}

void rule_red_white(const inks &v, int32_t *out, int set)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.c, v.m, v.g});
    const int32_t r = red(v);
    out[7] = r;
    // M and Y each give up seven eighths of the red ink laid down: r=80 takes 70 from both.
    const int32_t t = r - (r >> 3);
    out[2] = v.M - t;
    out[3] = v.Y - t;
    // A constant 1, which separate_patch turns into 255 if the bit of this channel is set in
    // sep_white_channels.
    out[8] = 1;
    if (set == 21)
        out[9] = 1;
}

void rule_two_greys_red_white(const inks &v, int32_t *out, int set)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.k, v.c, v.m, v.g, v.h});
    const int32_t r = red(v);
    out[9] = r;
    out[10] = 1;
    const int32_t t = r - (r >> 3);
    out[2] = v.M - t;
    out[3] = v.Y - t;
    if (set == 24)
        out[11] = 1;
}

void rule_light_black_blue(const inks &v, int32_t *out, int)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.k, v.c, v.m, v.g});
    // Blue is what C and M share beyond Y, so it is 0 unless Y is below both. C=200, M=160, Y=40
    // gives 120, leaving C at 185 and M at 130.
    const int32_t b = max0(std::min(v.C, v.M) - min3(v.C, v.M, v.Y));
    out[1] = max0(v.C - (b >> 3));
    out[2] = max0(v.M - (b >> 2));
    out[8] = b;
}

// Orange and green doubled into out[first] and out[first + 1].
void orange_green_doubled(const inks &v, int32_t *out, int first)
{
    // At most half of Y, so the doubled ink does not exceed Y. Y=200, M=100, C=20, c=0 gives o=80:
    // orange 160, M 60, Y 160.
    const int32_t o = orange(v);
    out[first] = 2 * o;
    out[2] = v.M - half(o);
    out[3] = v.Y - half(o);
    const int32_t g = green(v);
    out[first + 1] = 2 * g;
    out[1] = v.C - half(g);
    out[3] -= half(g);
}

void rule_grey_orange_green_doubled(const inks &v, int32_t *out, int set)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.c, v.m, v.g});
    orange_green_doubled(v, out, 7);
    if (set == 32)
        out[9] = 0;
}

void rule_light_black_orange_green(const inks &v, int32_t *out, int)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.k, v.c, v.m, v.g});
    orange_green_doubled(v, out, 8);
}

void rule_red_blue(const inks &v, int32_t *out, int set)
{
    const int32_t m0 = min3(v.C, v.M, v.Y);
    // Half of M must exceed the common part by more than 16 before red appears. C=10, M=200, Y=120
    // gives 100 - 10 - 16 = 74, so M becomes 126 and Y 83; b is 0, as C is itself the common part.
    const int32_t r = max0(std::min(v.Y, half(v.M)) - m0 - 16);
    const int32_t b = max0(std::min(v.C, half(v.M)) - m0 - 16);
    out[4] = r;
    out[5] = b;
    out[1] -= half(b);
    out[2] = max0(out[2] - r - b);
    out[3] -= half(r);
    if (set == 12)
        out[6] = 1;
}

void rule_red_orange(const inks &v, int32_t *out, int set)
{
    const int32_t m0 = min3(v.C, v.M, v.Y);
    // Orange is taken first and red from what it leaves, both against the common part of the
    // original inks. C=20, M=180, Y=200: o=80, y1=120, m1=120, r=40, so M ends at 80, Y at 100,
    // red at 60 and orange at 120.
    const int32_t o = max0(std::min(half(v.Y), v.M) - m0);
    const int32_t y1 = out[3] - o;
    const int32_t m1 = out[2] - (o - (o >> 2));
    const int32_t r = max0(std::min(half(m1), y1) - m0);
    out[2] = max0(m1 - r);
    out[3] = max0(y1 - half(r));
    out[4] = r + half(r);
    out[5] = o + half(o);
    if (set == 18)
        out[6] = 1;
}

void rule_light_black_from_black(const inks &v, int32_t *out, int)
{
    const int32_t k = v.K;
    // The three ranges meet at their ends, so a black ramp has no jump. k=64 gives light black 96
    // without black, k=65 gives 95 and 1, k=112 gives 48 + 12 = 60 and 80, and k=160 gives 0 and
    // 160, which the last range continues.
    if (k <= 64) {
        out[0] = 0;
        out[4] = k * 3 / 2;
    } else if (k <= 160) {
        const int32_t u = (k - 64) * 10;
        out[0] = u / 6;
        out[4] = (160 - k) + ((160 - k) <= u / 6 ? (160 - k) / 4 : u / 24);
    } else {
        out[0] = k;
        out[4] = 0;
    }
    out[5] = v.c;
    out[6] = v.m;
}

void rule_light_black_light_inks_grey(const inks &v, int32_t *out, int)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.k, v.c, v.m, v.g});
}

void rule_light_inks_grey(const inks &v, int32_t *out, int)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.c, v.m, v.g});
}

void rule_grey(const inks &v, int32_t *out, int)
{
    set_out(out, {v.K, v.C, v.M, v.Y, v.g});
}

void rule_blue(const inks &v, int32_t *out, int)
{
    // The fifth channel is fed from the light cyan slot, whose ratio setup_separation takes from
    // the blue curve when that has a span.
    set_out(out, {v.K, v.C, v.M, v.Y, v.c});
    g_os->printlog("y=%d b2=%d", v.Y, v.c);
}

// One row of the rule table: which ink sets it takes (0 or -1: any), whether the split runs
// first, and the rule. The first row that matches applies.
struct separation_rule {
    int channels;          // 0: any
    int ink_set_a, ink_set_b;   // -1: any
    int main_inks;         // 0: any
    // Without effect in HQ mode, where cmy_to_multichannel has already run for the patch.
    int split;
    void (*apply)(const inks &v, int32_t *out, int ink_set);
};

// Order matters for six channels: set 29 is caught before the row for six main inks, while set 26
// reaches its own row only with another main-ink count, such as the 5 in ink_modes.
const separation_rule separation_rules[] = {
    {6, 29, 29, 0, 0, rule_light_black_grey},
    {7, 30, 30, 0, 0, rule_light_black_two_greys},
    {6, -1, -1, 6, 0, rule_light_inks},
    {6, 26, 26, 0, 1, rule_grey_red},
    {7, 9, 9, 0, 0, rule_light_orange},
    {8, 10, 10, 0, 0, rule_light_orange_green},
    {9, 15, 15, 0, 1, rule_grey_orange_green},
    {0, 20, 21, 0, 1, rule_red_white},
    {0, 23, 24, 0, 1, rule_two_greys_red_white},
    {9, 27, 27, 0, 1, rule_light_black_blue},
    {9, 31, 31, 0, 1, rule_grey_orange_green_doubled},
    {10, 32, 32, 0, 1, rule_grey_orange_green_doubled},
    {10, 19, 19, 0, 1, rule_light_black_orange_green},
    {0, 11, 12, 0, 0, rule_red_blue},
    {0, 17, 18, 0, 0, rule_red_orange},
    {7, 8, 8, 0, 0, rule_light_black_from_black},
    {8, 13, 13, 0, 1, rule_light_black_light_inks_grey},
    {7, 14, 14, 0, 1, rule_light_inks_grey},
    {5, 16, 16, 0, 1, rule_grey},
    {5, 25, 25, 0, 1, rule_blue},
};

const separation_rule *find_rule(int channels, int ink_set, int main_inks)
{
    for (const separation_rule &r : separation_rules) {
        if (r.channels && r.channels != channels)
            continue;
        if (r.ink_set_a >= 0 && ink_set != r.ink_set_a && ink_set != r.ink_set_b)
            continue;
        if (r.main_inks && r.main_inks != main_inks)
            continue;
        return &r;
    }
    // Without a rule separate_patch keeps the plain channels it has already copied.
    return nullptr;
}

// First minus last value of the channel's measured curve for the linearisation mode.
int32_t curve_span(const channelcurve &c, int linmode)
{
    // Stays null for other linearisation modes, which makes the span 0 and, through span_ratio,
    // the ratios built on it 0 too.
    const int16_t *values = nullptr;
    int count = 0;
    if (linmode == 3 || linmode == 4) {
        values = c.density;
        count = c.density_count;
    } else if (linmode == 2) {
        values = c.lvalues;
        count = c.lvalue_count;
    }
    count = std::min(count, int(QF_CURVE_POINTS));
    return values && count > 0 ? values[0] - values[count - 1] : 0;
}

// a x 100 / b, 0 without a divisor.
int32_t span_ratio(int32_t a, int32_t b)
{
    // The product is formed in 64 bits so that it cannot overflow; 150 and 60 give 250.
    return b == 0 ? 0 : int32_t(int64_t(a) * 100 / b);
}

} // namespace

void cmmtarget::setup_separation(int limit, int *main_inks)
{
    setup_separation(driver->page_channels, driver->get_curves(), limit, main_inks);
}

// Must run before separate_patch, which reads the sep_ fields and relies on the split prepared
// here in cmm. curves may be null: the spans and ratios are then 0 and no channel is marked for
// the fixed 255.
void cmmtarget::setup_separation(const channelset &set, const channelcurves *curves, int limit,
                                 int *main_inks)
{
    const int n = set.numchannels;
    const int s = set.channelformat;
    sep_channels = n;
    sep_ink_set = s;
    sep_white_channels = 0;
    const int curve_count = curves ? std::min<int>(curves->numchannels, QF_MAX_INK_CHANNELS) : 0;
    if (curves && curves->dtf_given)
        for (int i = 0; i < curve_count; i++)
            if (curves->channel[i].dtf)
                sep_white_channels |= 1u << i;

    bool split = false;
    if (hq_mode) {
        g_os->printlog("cmmtarget::print_profile_quillforge: HQ mode %d", hq_mode);
        split = true;
    } else {
        for (const ink_set_key &k : split_ink_sets)
            if (k.channels == n && k.ink_set == s)
                split = true;
    }
    if (split) {
        int32_t span[QF_MAX_INK_CHANNELS] = {};
        for (int i = 0; i < curve_count; i++)
            span[i] = curve_span(curves->channel[i], curves->linmode);
        auto find = [&](int code) {
            for (int i = 0; i < curve_count; i++)
                if (curves->channel[i].color == code)
                    return i;
            return -1;
        };
        const int lc = find(CODE_LIGHT_CYAN), lm = find(CODE_LIGHT_MAGENTA);
        const int lk = find(CODE_LIGHT_BLACK), k12 = find(CODE_BLACK_12), k13 = find(CODE_BLACK_13);
        int blue = find(CODE_PHOTO_BLUE);
        // A blue curve without a span would turn both ratios into 0, so it counts as absent and
        // the light ink ratios below stand.
        if (blue >= 0 && span[blue] == 0)
            blue = -1;
        // Spans 0, 1 and 2 are taken as K, C and M by position, not by colour code, so the curves
        // must come in that order.
        int32_t lc_ratio = lc >= 0 ? span_ratio(span[1], span[lc]) : 0;
        int32_t lm_ratio = lm >= 0 ? span_ratio(span[2], span[lm]) : 0;
        if (blue >= 0) {
            lc_ratio = span_ratio(span[1], span[blue]);
            lm_ratio = span_ratio(span[2], span[blue]);
        }
        const int32_t black = find(CODE_BLACK) >= 0 ? 100 : 0;
        const int32_t lk_ratio = lk >= 0 ? span_ratio(span[0], span[lk]) : 0;
        int32_t k12_ratio = 0, k13_ratio = 0;
        // The blacks form a chain, each set against the one before it: K to light black, light
        // black to code 12, code 12 to code 13. Without a light black, code 12 is set against K.
        if (k12 >= 0)
            k12_ratio = lk >= 0 ? span_ratio(span[lk], span[k12]) : span_ratio(span[0], span[k12]);
        if (k12 >= 0 && k13 >= 0)
            k13_ratio = span_ratio(span[k12], span[k13]);
        // The limit is a percentage rescaled so that 100 becomes 256; 300 gives 768. A missing
        // blue is passed as 0.
        cmm.init_cmyk2multichannel(lc_ratio, lm_ratio, black, lk_ratio, k12_ratio, k13_ratio,
                                   blue >= 0 ? blue : 0, limit * 256 / 100, 10, hq_flags);
    }

    for (const ink_mode &m : ink_modes)
        if (m.channels == n && m.ink_set == s) {
            char line[80];
            std::snprintf(line, sizeof(line), "cmmtarget::print_profile_quillforge: %s mode", m.name);
            g_os->printlog_text(line);
            if (main_inks)
                *main_inks = m.main_inks;
            break;
        }
}

// Limits or splits ink in place, so a caller that needs the original values must keep a copy. out
// must have room for TARGET_SEPARATION_CHANNELS entries.
void cmmtarget::separate_patch(multichannel_ink *ink, int extra, int limit, int main_inks,
                               int32_t *out)
{
    if (hq_mode) {
        if (extra == 0) {
            cmm.cmy_to_multichannel(ink, 255, 0);
        } else {
            const int grey = hq_mode == 2 ? 255 : (hq_mode == 3 ? 192 : 0);
            // extra 1 gives the full 255 and 7 gives 0, with even steps between: 2 gives 212, 4
            // gives 127.
            const int light = extra == 1 ? 255 : (7 - extra) * 255 / 6;
            cmm.cmy_to_multichannel(ink, grey, light);
        }
    } else {
        cmm.limit_total_ink(ink, limit * 256 / 100, 0);
    }

    // Points into ink rather than copying it, so the reads for the rule further down see what
    // kcmy_to_multichannel has written.
    const int32_t *v = ink->ink;
    for (int i = 0; i < TARGET_SEPARATION_CHANNELS; i++)
        out[i] = 0;
    if (sep_channels > 3) {
        for (int i = 0; i < 4; i++)
            out[i] = v[i];
    } else if (sep_channels == 3) {
        // Black has no channel of its own here, so with more than three main inks it is added to
        // all three colours.
        for (int i = 0; i < 3; i++)
            out[i] = v[CMM_INK_C + i] + (main_inks > 3 ? v[CMM_INK_K] : 0);
        if (main_inks == 6) {
            // A light ink counts as a third of its dark partner: 90 of light cyan adds 30 to cyan.
            out[0] += v[CMM_INK_LC] / 3;
            out[1] += v[CMM_INK_LM] / 3;
        }
    }

    const separation_rule *rule = find_rule(sep_channels, sep_ink_set, main_inks);
    if (rule) {
        // Runs after the copy to out, so a rule that edits out in place starts from the unsplit
        // inks. HQ mode has split above and must not do so twice.
        if (rule->split && !hq_mode)
            cmm.kcmy_to_multichannel(ink, extra ? 255 : 0, 0);
        const inks named = {v[CMM_INK_K],  v[CMM_INK_C],  v[CMM_INK_M],
                            v[CMM_INK_Y],  v[CMM_INK_LC], v[CMM_INK_LM],
                            v[CMM_INK_LK], v[CMM_INK_G2], v[CMM_INK_G3]};
        rule->apply(named, out, sep_ink_set);
    }

    // Comes last so that 255 replaces whatever the copy or the rule put in these channels.
    for (int i = 0; i < TARGET_SEPARATION_CHANNELS; i++)
        if (sep_white_channels & (1u << i))
            out[i] = 255;
}
