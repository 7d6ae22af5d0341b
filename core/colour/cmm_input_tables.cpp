// The result tables of the model method: for every point of the 11^4 CMYK-input or the 17^3
// RGB-input grid a target colour, the search of the CMY grid (or the paper curve, the chart
// values or the printer profile) and the separation of the found coordinates into inks.
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "colour/icc.h"
#include "system/os_class.h"

namespace {

// White in the scaling of printer_profile_point and its fixed point.
const double d50[3] = {96.422, 100, 82.521};

bool cmyk_profile(const icc *p)
{
    // Compares just the four characters of the ICC colour space signature; a missing profile
    // counts as not CMYK.
    return p && std::strncmp(p->colour_space, "CMYK", 4) == 0;
}

// The values of three inputs, or the coordinates a search found.
void set_cmy(int *cmy, int c, int m, int y)
{
    cmy[0] = c;
    cmy[1] = m;
    cmy[2] = y;
}

void found_cmy(int *cmy, const multichannel_ink &r)
{
    // The search leaves the grid coordinates it found in the ink fields of the target itself.
    set_cmy(cmy, r.ink[CMM_INK_C], r.ink[CMM_INK_M], r.ink[CMM_INK_Y]);
}

} // namespace

void cmm_class::target_from_lab(multichannel_ink *r, const double *lab) const
{
    // The target colour is the engine's log RGB in tenths, the form that paper_level decodes and
    // to_search_lab starts from.
    int16_t rgb[3];
    lab_to_logrgb_mapped(rgb, lab[0], lab[1], lab[2]);
    for (int i = 0; i < 3; i++)
        r->colour[i] = rgb[i];
}

// Turns a target colour into one position on the paper's grey ramp. It must see the target before
// to_search_lab changes its colour fields.
int cmm_class::paper_level(const multichannel_ink *target, int input)
{
    const int16_t rgb[3] = {(int16_t)target->colour[0], (int16_t)target->colour[1],
                            (int16_t)target->colour[2]};
    double xyz[3], lab[3];
    logrgb10_to_xyz(xyz, rgb);
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    // Intent 0 bypasses the paper curve and passes the input position through.
    if (intent == 0)
        return input;
    const int v = cmm_int((2550 * lab[0] + 50) / 100);
    // The curve is indexed by darkness: L = 60 is about 1530 on the 2550 scale, so entry 1020 or
    // so is read.
    const int g = curve_at(paper_curve, 2550 - v);
    return g < 0 ? 0 : g > 2550 ? 2550 : g;
}

// Gets the device values from the profile, then runs them back to learn the colour they print,
// which replaces the target in r. cmy receives the three coordinates, and the return value is the
// black to start from.
int cmm_class::printer_profile_point(const double *lab, multichannel_ink *r, int *cmy)
{
    double xyz[3];
    lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
    if ((intent >= 1 && intent <= 4) || intent == 7) {
        const double *b = profile_black;
        // Compresses the range linearly so that 0 lands on the profile's black while white stays
        // put. With a black of Y = 5, Y = 50 becomes 95 * 50 / 100 + 5 = 52.5.
        for (int i = 0; i < 3; i++)
            xyz[i] = (d50[i] - b[i]) * xyz[i] / d50[i] + b[i];
    }
    const double in[3] = {xyz[0] / 100, xyz[1] / 100, xyz[2] / 100};
    double device[4] = {0, 0, 0, 0}, back[3];
    printer_profile->pcs_to_device(in, device);
    // The way back prefers the absolute profile and falls back to the one used for the way out.
    const icc *absolute = printer_profile_absolute ? printer_profile_absolute : printer_profile;
    absolute->device_to_pcs(device, back);
    double blab[3];
    xyz_to_lab(blab, back[0] * 100, back[1] * 100, back[2] * 100);
    target_from_lab(r, blab);
    if (cmyk_profile(printer_profile)) {
        for (int i = 0; i < 3; i++)
            cmy[i] = cmm_int(device[i] * 2550 + 0.5);
        // Black is returned on its own because cmy has room for three values only.
        return cmm_int(device[3] * 2550 + 0.5);
    }
    for (int i = 0; i < 3; i++)
        cmy[i] = 2550 - cmm_int(device[i] * 2550 + 0.5);
    return 0;
}

void cmm_class::finish_point(int c, int m, int y, int start, multichannel_ink *found,
                             multichannel_ink *out)
{
    // Built in a zeroed local record and copied out whole, so nothing of the old entry survives.
    // The found colour goes in after the separation and before the blending, which therefore works
    // on a record with its colour set.
    multichannel_ink r{};
    separate_cmy(c, m, y, start, &r);
    for (int i = 0; i < 3; i++)
        r.colour[i] = found->colour[i];
    blend_multichannel(&r);
    r.flags[0] = 1;
    *out = r;
}

// Estimates how much black to print under the CMY grid of input black layer i, from the colour the
// model predicts for black alone.
int cmm_class::cmyk_black_start(int i)
{
    if (!use_black || i == 0 || black_axis)
        return 0;
    multichannel_ink target{};
    // The first point of layer i has no cyan, magenta or yellow; each layer holds 1331 points of
    // three values.
    target_from_lab(&target, kcmy_profile + (size_t)i * 1331 * 3);
    int start = 2525;
    for (int k = 0; k < 2550; k += 25) {
        int16_t model_colour[3];
        predict_lab4(0, 0, 0, k, model_colour);
        // The colour values drop as black grows. The first step at which one component is no
        // longer above the target is too dark, so the step before it is taken; if none is, 2525
        // stays.
        if (model_colour[0] <= target.colour[0] || model_colour[1] <= target.colour[1] ||
            model_colour[2] <= target.colour[2]) {
            start = k == 0 ? 0 : k - 25;
            break;
        }
    }
    // Only three quarters are used, which leaves the rest to the search: a step of 975 becomes
    // 731. black_max is on the 0..255 scale, hence the factor of ten.
    start = start * 3 / 4;
    return start > black_max * 10 ? black_max * 10 : start;
}

void cmm_class::build_cmyk_table()
{
    // Only this way searches the grid, so only it needs the grid colours packed.
    const bool searched = !(table && table->paper_densities) && profile_mode == 0;
    if (searched)
        pack_cmy_grid("cmm::build_cmyk_table(grid colours)");
    for (int i = 0; i <= 10; i++) {
        const int start = cmyk_black_start(i);
        // Colours printed over black differ from those without it, so the grid must be rebuilt
        // with this start before the layer's points are searched. Each rebuild replaces the
        // colours and calls for packing again.
        if (start > 0) {
            build_cmy_grid(start);
            prepare_cmy_grid();
            if (searched && cmy_colours)
                pack_cmy_grid("cmm::build_cmyk_table(grid colours)");
        }
        for (int p = 0; p < 1331; p++) {
            const int idx = i * 1331 + p;
            // Splits the point number into base 11 digits, cyan slowest: 255 gives 2, 1, 2.
            const int ci = p / 121, mi = p / 11 % 11, yi = p % 11;
            const double *lab = kcmy_profile + (size_t)idx * 3;
            multichannel_ink target{};
            target_from_lab(&target, lab);
            int cmy[3], k0 = start;
            if (table && table->paper_densities) {
                cmy[0] = cmy[1] = cmy[2] = paper_level(&target, ci * 255);
            } else if (profile_mode == 0) {
                // The search works in its own coordinates. The conversion back is needed because
                // finish_point stores the target's colour in the table.
                to_search_lab(&target);
                search_cmy_grid(&target);
                from_search_lab(&target);
                found_cmy(cmy, target);
            } else if (print_color_chart_mode) {
                set_cmy(cmy, ci * 255, mi * 255, yi * 255);
                k0 = i * 255;
            } else {
                k0 = printer_profile_point(lab, &target, cmy);
            }
            finish_point(cmy[0], cmy[1], cmy[2], k0, &target, &profile[idx]);
        }
    }
    // Chart values and profile results stay as they are, with neither black matching nor
    // smoothing.
    if (profile_mode != 0)
        return;
    // Comes before the smoothing, so that the replaced black point is smoothed together with its
    // neighbours.
    if (use_black_point)
        match_black_point();
    unpack_cmy_grid();
    smooth_profile(profile, 11, 4, 1);
}

void cmm_class::build_rgb_table()
{
    if (!(table && table->paper_densities) && profile_mode == 0)
        pack_cmy_grid("cmm::build_rgb_table(grid colours)");
    for (int ri = 0; ri <= 16; ri++)
        for (int gi = 0; gi <= 16; gi++)
            for (int bi = 0; bi <= 16; bi++) {
                const int idx = ri * 289 + gi * 17 + bi;
                // Rounded 8-bit input levels and, below, their complement as ink: ri = 8 gives r =
                // 128 and cr = 1275.
                const int r = (ri * 255 + 8) / 16, g = (gi * 255 + 8) / 16, b = (bi * 255 + 8) / 16;
                const int cr = 2550 - ri * 2550 / 16, cg = 2550 - gi * 2550 / 16,
                          cb = 2550 - bi * 2550 / 16;
                multichannel_ink target{};
                int16_t rgb[3];
                rgb_to_logrgb_mapped(r, g, b, rgb);
                for (int i = 0; i < 3; i++)
                    target.colour[i] = rgb[i];
                int cmy[3], k0 = 0;
                if (table && table->paper_densities) {
                    cmy[0] = cmy[1] = cmy[2] = paper_level(&target, cg);
                } else if (profile_mode == 0) {
                    // The black corner takes the last grid record instead of a search result,
                    // provided black may be used.
                    if (idx == 0 && use_black) {
                        target = cmytable[grid_points - 1];
                    } else if (idx == 4912 && intent < 5) {
                        // These intents map white onto the paper: no ink. A search would
                        // chase the last tenth the mapping rounds off with a trace of ink
                        // that the steep start of light-ink curves makes visible.
                        target = cmytable[0];
                    } else {
                        to_search_lab(&target);
                        search_cmy_grid(&target);
                    }
                    // Applies to the copied grid records too, since they hold search coordinates
                    // like a searched target.
                    from_search_lab(&target);
                    found_cmy(cmy, target);
                } else if (print_color_chart_mode) {
                    set_cmy(cmy, cr, cg, cb);
                } else {
                    double xyz[3], lab[3];
                    // The profile needs Lab, so this way goes through the working space, with
                    // gamma 0 for the engine's setting, and adjusts the result in place.
                    rgb_to_xyz(xyz, r, g, b, 0);
                    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
                    adjust_lab(lab, lab[0], lab[1], lab[2]);
                    k0 = printer_profile_point(lab, &target, cmy);
                }
                finish_point(cmy[0], cmy[1], cmy[2], k0, &target, &profile[idx]);
            }
    unpack_cmy_grid();
    // Smoothing is left out only when a profile mode and dedeziri_mode are both on.
    if (!(profile_mode != 0 && dedeziri_mode))
        smooth_profile(profile, 17, 3, 1);
}

// Searches again for the entry of full black without other inks, number 10 * 1331 = 13310, and
// replaces it. The grid's colours are overwritten on the way, so this has to follow all other
// searches of the table.
void cmm_class::match_black_point()
{
    for (int i = 0; i < grid_points; i++) {
        multichannel_ink &r = cmytable[i];
        for (int k = 0; k < 3; k++)
            r.colour[k] = r.extra[k];
        to_search_lab(&r);
    }
    // Holds for this one search and must be reset afterwards, or later searches would run in the
    // black point mode as well.
    black_point_search = 1;
    multichannel_ink target{};
    target_from_lab(&target, kcmy_profile + (size_t)13310 * 3);
    to_search_lab(&target);
    search_cmy_grid(&target);
    from_search_lab(&target);
    // Starts with no black of its own, leaving the amount to the separation of the coordinates
    // found.
    finish_point(target.ink[CMM_INK_C], target.ink[CMM_INK_M], target.ink[CMM_INK_Y], 0, &target,
                 &profile[13310]);
    black_point_search = 0;
}
