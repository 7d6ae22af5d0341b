// White and black point mapping of the colour matching engine: the printer white and black,
// the mapping of a Lab value by intent, the black start of the black generation and the
// RGB-input grey profile.
#include <cmath>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "system/os_class.h"

namespace {

// Maps requested colours into the range between the printer's white and black. find_printer_black
// picks the two end points from the measured tables, or hands over to setup_mapping_grey, and both
// go through setup_mapping, which fills the shared whites, black point and lightness ranges.
// map_lab and lightness_level read those members, so they must be set first. On top of them
// black_start turns a colour into a black amount, and build_grey_rgb_profile fills the 17x17x17
// table.
const double d50[3] = {96.422, 100, 82.521};

void log_colour(const char *format, const int32_t *c)
{
    g_os->printlog(format, c[0], c[1], c[2]);
}

bool darker(const int32_t *c, const int32_t *than)
{
    return c[0] < than[0] && c[1] < than[1] && c[2] < than[2];
}

int six_inks(const multichannel_ink &r)
{
    return r.ink[0] + r.ink[1] + r.ink[2] + r.ink[3] + r.ink[4] + r.ink[5];
}

int diagonal(int k)
{
    // Index of the entry with all three inks at level k in a 9x9x9 table; k = 6 gives 546.
    return k * 81 + k * 9 + k;
}

} // namespace

// Averages t^p and 1 - (1-t)^(1/p), so both ends stay fixed and p = 1 changes nothing. With p = 2
// over 0 to 100, 50 becomes about 27. lo and hi must differ, as their distance divides.
double cmm_class::s_curve(double x, double lo, double hi, double p)
{
    double v = x < lo ? lo : x > hi ? hi : x;
    double t = (v - lo) / (hi - lo);
    return lo + (hi - lo) * (std::pow(t, p) + 1 - std::pow(1 - t, 1 / p)) / 2;
}

void cmm_class::adjust_lab(double *out, double l, double a, double b) const
{
    if (neutral_output == 1)
        a = b = 0;
    // The grey offsets come after the zeroing above, so neutral output still carries the set tint.
    a = chroma_factor * a + grey_a;
    b = chroma_factor * b + grey_b;
    if (intent < 5 || intent > 7) {
        if (shadow_adjust != 100) {
            double m = shadow_min, d = shadow_max;
            // Two straight pieces meet at m and rejoin the identity at d. With m = 10, d = 30 and
            // shadow_adjust = 80, s is 40, so L 10 becomes 4, L 20 becomes 17 and L 30 stays.
            double s = shadow_adjust * 5 / m;
            if (l < m)
                l = l * s / 100;
            else if (l <= d)
                l = ((l - m) * d + (d - l) * m * s / 100) / (d - m);
        }
        l = s_curve(l, 0, 100, 1 / lightness_exponent);
    }
    out[0] = l;
    out[1] = a;
    out[2] = b;
}

// l, a and b are copies and out is written last, so out may be the array they came from, as in
// build_grey_rgb_profile.
void cmm_class::map_lab(double *out, double l, double a, double b) const
{
    double lab[3], xyz[3];
    adjust_lab(lab, l, a, b);
    lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
    for (int i = 0; i < 3; i++)
        xyz[i] = black_point[i] + (source_white[i] - black_point[i]) * xyz[i] / d50[i];
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    if (intent < 5 || intent > 7) {
        double span = source_white_lightness - source_black_lightness;
        // Equal source lightnesses leave L as it is.
        if (span != 0)
            lab[0] = (lab[0] - source_black_lightness) * (white_lightness - black_lightness) /
                         span +
                     black_lightness;
        // Chroma shrinks by half of what the lightness range loses: white 95 and black 15 scale a
        // and b by 0.9.
        if (intent != 2)
            for (int i = 1; i < 3; i++)
                lab[i] = (lab[i] * (white_lightness - black_lightness) / 100 + lab[i]) / 2;
        if (intent == 3 && no_patches == 0)
            lab[2] -= 6;
    }
    lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
    for (int i = 0; i < 3; i++)
        xyz[i] = xyz[i] * printer_white[i] / source_white[i];
    xyz_to_lab(out, xyz[0], xyz[1], xyz[2]);
    out[0] = out[0] < 0 ? 0 : out[0] > 100 ? 100 : out[0];
}

void cmm_class::lab_to_logrgb_mapped(int16_t *out, double l, double a, double b) const
{
    double lab[3], xyz[3];
    map_lab(lab, l, a, b);
    lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
    xyz_to_logrgb10(out, xyz[0], xyz[1], xyz[2]);
}

void cmm_class::rgb_to_logrgb_mapped(int r, int g, int b, int16_t *out) const
{
    double xyz[3], lab[3];
    rgb_to_xyz(xyz, r, g, b, 0);
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    lab_to_logrgb_mapped(out, lab[0], lab[1], lab[2]);
}

// Takes the black first, then the white, as XYZ with Y on a 0..100 scale. The defaults set here
// make the white and black steps of map_lab neutral and stay in force when there are neither
// patches nor a grey paper ramp.
void cmm_class::setup_mapping(double bx, double by, double bz, double wx, double wy, double wz)
{
    for (int i = 0; i < 3; i++) {
        printer_white[i] = d50[i];
        source_white[i] = d50[i];
        black_point[i] = 0;
    }
    white_lightness = 100;
    black_lightness = 0;
    source_white_lightness = 100;
    source_black_lightness = 0;
    const bool paper_ramp = table && table->grey_profile;
    if (!paper_ramp && no_patches != 0)
        return;
    const double white[3] = {wx, wy, wz};
    const double black[3] = {bx, by, bz};
    double lab[3];
    if (intent == 6 || intent == 7)
        for (int i = 0; i < 3; i++) {
            printer_white[i] = white[i];
            source_white[i] = d50[i] * wy / 100;
        }
    double n[3];
    for (int i = 0; i < 3; i++)
        n[i] = d50[i] * by / 100;
    if (intent < 5 || intent > 7) {
        for (int i = 0; i < 3; i++) {
            printer_white[i] = white[i];
            normalised_white[i] = white[i] * 100 / wy;
            black_point[i] = n[i];
        }
        xyz_to_lab(lab, n[0], n[1], n[2]);
        black_lightness = lab[0];
        double wlab[3];
        xyz_to_lab(wlab, wx, wy, wz);
        white_lightness = wlab[0];
        // Intent 2 moves the black halfway to L 7 and gives it the paper's a and b; a black of L
        // 15 becomes 11.
        if (intent == 2) {
            black_lightness = (7 + black_lightness) / 2;
            lab_to_xyz(black_point, black_lightness, wlab[1], wlab[2]);
        }
        // Quartering the black point and moving the white halfway to Y 100 gives the source range,
        // from which map_lab rescales L to the printer range. A white with Y 80 gets 90 here.
        // source_white and both source lightnesses derive from these new values, so they must
        // follow this loop.
        for (int i = 0; i < 3; i++) {
            black_point[i] /= 4;
            printer_white[i] = (printer_white[i] + normalised_white[i]) / 2;
        }
        // Same Y as printer_white, so the white scaling at the end of map_lab shifts the colour
        // but not the luminance.
        for (int i = 0; i < 3; i++)
            source_white[i] = d50[i] * printer_white[1] / 100;
        xyz_to_lab(lab, black_point[0], black_point[1], black_point[2]);
        source_black_lightness = lab[0];
        xyz_to_lab(lab, printer_white[0], printer_white[1], printer_white[2]);
        source_white_lightness = lab[0];
    } else {
        xyz_to_lab(lab, black[0], black[1], black[2]);
        black_lightness = lab[0];
        xyz_to_lab(lab, wx, wy, wz);
        white_lightness = lab[0];
        if (intent == 7)
            for (int i = 0; i < 3; i++)
                black_point[i] = n[i];
    }
}

void cmm_class::setup_mapping_grey()
{
    double black[3] = {0, 0, 0}, white[3] = {96.422, 96.422, 96.422};
    // L values, stored in tenths, take precedence over densities. In both lists the first entry
    // serves as white and the last as black; a count out of range leaves the defaults above.
    if (table && table->grey_lvalue_count >= 2 && table->grey_lvalue_count <= QF_CURVE_POINTS) {
        int first = table->grey_lvalues[0], last = table->grey_lvalues[table->grey_lvalue_count - 1];
        lab_to_xyz(black, last / 10.0, 0, 0);
        lab_to_xyz(white, first / 10.0, 0, 0);
        g_os->printlog("using lvalues %d and %d", first, last);
    } else if (table && table->grey_density_count >= 2 &&
               table->grey_density_count <= QF_CURVE_POINTS) {
        int first = table->grey_density[0], last = table->grey_density[table->grey_density_count - 1];
        density_to_xyz(black, last);
        density_to_xyz(white, first);
        g_os->printlog("using density %d and %d", first, last);
    }
    double lab[3];
    xyz_to_lab(lab, white[0], white[1], white[2]);
    g_os->printlog("printer white (grey): l=%d", cmm_int(lab[0]));
    xyz_to_lab(lab, black[0], black[1], black[2]);
    g_os->printlog("printer black (grey): l=%d", cmm_int(lab[0]));
    setup_mapping(black[0], black[1], black[2], white[0], white[1], white[2]);
    build_density_curve();
}

void cmm_class::find_printer_black(int from_grid)
{
    if (table && table->grey_profile) {
        setup_mapping_grey();
        return;
    }
    if (no_patches != 0) {
        // setup_mapping returns after its defaults here, so the white passed has no effect.
        setup_mapping(0, 0, 0, 96.422, 96.422, 96.422);
        return;
    }
    const int32_t *white = nullptr, *black = nullptr;
    if (from_grid) {
        const multichannel_ink &first = cmytable[0], &last = cmytable[grid_points - 1];
        log_colour("printer white: %d %d %d", paper_white.colour);
        log_colour("printer white poly: %d %d %d", first.colour);
        if (black_patch >= 0)
            log_colour("printer black: %d %d %d", solid_black.colour);
        log_colour("printer black poly: %d %d %d", last.colour);
        white = first.colour;
        black = last.colour;
        // The last entry need not be the darkest, so the whole table is searched for one that is
        // lower in all three channels.
        for (int i = 0; i < grid_points; i++)
            if (darker(cmytable[i].colour, black))
                black = cmytable[i].colour;
        log_colour("printer darkest poly: %d %d %d", black);
    } else {
        const multichannel_ink *t0 = stable_black(0), *t8 = stable_black(8);
        log_colour("printer white  : %d %d %d", t0[0].colour);
        log_colour("printer black  : %d %d %d", t8[0].colour);
        log_colour("printer cmy    : %d %d %d", t0[CMM_STABLE_SIZE - 1].colour);
        log_colour("printer k+cmy  : %d %d %d", t8[CMM_STABLE_SIZE - 1].colour);
        white = t0[0].colour;
        // With ucr_up at 255 black_start yields no black, so the darkest point is sought in the
        // table without black ink, starting on the diagonal. A max_ink of 600 starts at k = (200 *
        // 8 + 128) / 255 = 6.
        if (ucr_up == 255) {
            // The diagonal of the nine levels ends at level 8, also for ink limits past 300 %.
            int k = (max_ink / 3 * 8 + 128) / 255;
            k = k < 0 ? 0 : k > 8 ? 8 : k;
            black = t0[diagonal(k)].colour;
            for (int i = 0; i < CMM_STABLE_SIZE; i++)
                if (darker(t0[i].colour, black) && six_inks(t0[i]) <= max_ink)
                    black = t0[i].colour;
        } else {
            // Both limits become grid levels: ucr_add 128 gives 4, black_max 255 gives 8. Black
            // ink without colour wins if it is darker and within max_ink.
            int k = (ucr_add * 8 + 128) / 255;
            int level = (black_max * 8 + 128) / 255;
            k = k < 0 ? 0 : k > 8 ? 8 : k;
            level = level < 0 ? 0 : level > 8 ? 8 : level;
            const multichannel_ink *t = stable_black(level);
            black = t[diagonal(k)].colour;
            if (darker(t[0].colour, black) && six_inks(t[0]) <= max_ink)
                black = t[0].colour;
        }
    }
    int16_t w10[3], b10[3];
    for (int i = 0; i < 3; i++) {
        w10[i] = (int16_t)white[i];
        b10[i] = (int16_t)black[i];
    }
    double wxyz[3], bxyz[3];
    logrgb10_to_xyz(wxyz, w10);
    logrgb10_to_xyz(bxyz, b10);
    setup_mapping(bxyz[0], bxyz[1], bxyz[2], wxyz[0], wxyz[1], wxyz[2]);
}

// Darkness from 0 at the printer white to 255 at its black, clamped at both ends: with white 95
// and black 15, L 55 gives 127. An empty range is reported once and gives 0.
int cmm_class::lightness_level(double l)
{
    double span = white_lightness - black_lightness;
    if (span == 0) {
        if (!flat_lightness_logged)
            g_os->printerror("cmm_class: printer white and black have the same lightness");
        flat_lightness_logged = 1;
        return 0;
    }
    int o = cmm_int((white_lightness - l) * 255 / span);
    return o < 0 ? 0 : o > 255 ? 255 : o;
}

int cmm_class::black_start(double l, double a, double b)
{
    double lab[3], xyz[3];
    map_lab(lab, l, a, b);
    lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
    // The largest of X, Y and Z sets the lightness, so a saturated colour gets no more black than
    // its Y alone would give.
    double g = xyz[0] > xyz[1] ? xyz[0] : xyz[1];
    g = xyz[2] > g ? xyz[2] : g;
    xyz_to_lab(lab, g, g, g);
    int o = lightness_level(lab[0]);
    int m = ucr_up;
    if (m >= o)
        return 0;
    // A ramp of two slopes that meet in t at r. For ucr_up 55, r is 155 and t is 133: o = 105
    // gives 67, o = 155 gives 133 and o = 255 gives 255. Because o > m here, the divisor of the
    // branch taken is not zero.
    int r = (m + 255) / 2, t = (r + 510) / 5, u;
    if (o > r)
        u = ((o - r) * 255 + t * (255 - o) + (255 - r) / 2) / (255 - r);
    else
        u = ((o - m) * t + (r - m) / 2) / (r - m);
    if (u == 0)
        return 0;
    int v = black_max;
    int w = curve_at(lin_inverse[CMM_SLOT_K], 10 * ((u * v + 127) / 255)) / 10;
    return v < w ? v : w;
}

int cmm_class::black_start_rgb(int r, int g, int b)
{
    double xyz[3], lab[3];
    rgb_to_xyz(xyz, r & 255, g & 255, b & 255, 0);
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    return black_start(lab[0], lab[1], lab[2]);
}

void cmm_class::build_grey_rgb_profile()
{
    // Shares, in 25ths of the darkness level, of light magenta (b), yellow (c) and light cyan (d).
    // A negative b turns into yellow and more light cyan; a negative d is added to the yellow
    // below. Zero offsets give 3, 0 and 6, while grey_a -5 gives 0, 2 and 8.
    int b = (int)grey_a + 3, c, d;
    if (b < 0) {
        c = -(int)grey_a - 3;
        d = 6 - (int)grey_b - b;
        b = 0;
    } else {
        c = 0;
        d = 6 - (int)grey_b;
    }
    for (int ri = 0; ri <= 16; ri++)
        for (int gi = 0; gi <= 16; gi++)
            for (int bi = 0; bi <= 16; bi++) {
                double xyz[3], lab[3];
                rgb_to_xyz(xyz, (8 + 255 * ri) >> 4, (8 + 255 * gi) >> 4, (8 + 255 * bi) >> 4, 0);
                xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
                map_lab(lab, lab[0], lab[1], lab[2]);
                int o = lightness_level(lab[0]);
                multichannel_ink &r = profile[ri * 289 + gi * 17 + bi];
                r = multichannel_ink{};
                r.flags[0] = 1;
                // The curves work in tenths. The division cuts the amounts to whole units, and the
                // loop below brings them back to tenths.
                r.ink[CMM_INK_K] = curve_at(lin_inverse[CMM_SLOT_K], 10 * o) / 10;
                r.ink[CMM_INK_Y] =
                    curve_at(lin_inverse[CMM_SLOT_Y], 10 * o * (d < 0 ? c - d : c) / 25) / 10;
                r.ink[CMM_INK_LC] =
                    d < 0 ? 0 : curve_at(lin_inverse[CMM_SLOT_LC], 10 * o * d / 25) / 10;
                r.ink[CMM_INK_LM] = curve_at(lin_inverse[CMM_SLOT_LM], 10 * o * b / 25) / 10;
                for (int32_t &ink : r.ink)
                    ink *= 10;
                lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
                int16_t rgb[3];
                xyz_to_logrgb10(rgb, xyz[0], xyz[1], xyz[2]);
                for (int i = 0; i < 3; i++)
                    r.colour[i] = rgb[i];
            }
}
