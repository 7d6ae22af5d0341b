// The start of a colour table generation: the engine's modes from the colour match table, the
// user's colour settings mapped onto limits, factors and switches, the ink set by channel count,
// the working space, the intent and the daylight, each decision logged.
#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Switches of an ink set.
enum ink_set_flag {
    SET_GREY = 1,
    SET_LIGHT_GREY = 2,
    SET_BRIGHTER_GREY = 4,
    SET_MULTI = 8,
    SET_PHOTOBLUE = 16,
    // Clears use_light_inks but keeps the light maxima, so init_light_ink_factors can still
    // compute the light factors; SET_LIGHT_MAX_0 zeroes the maxima as well.
    SET_LIGHT_OFF = 32,
    SET_LIGHT_MAX_0 = 64,
    SET_SWITCH = 128,
    SET_NO_BLACK = 256,
};

// The ink sets by channel count and channel format (-1 any format of that count).
struct ink_set_row {
    // A null log means that the set has no message of its own.
    int channels, format, flags;
    const char *log;
};

// The first matching row wins, so rows with a format must stand before the -1 row of the same
// channel count. Seven channels of format 30 take the 4K row, and a format not listed falls
// through to the last row.
const ink_set_row ink_sets[] = {
    {3, -1, SET_NO_BLACK | SET_LIGHT_OFF | SET_LIGHT_MAX_0, nullptr},
    {4, -1, SET_LIGHT_OFF | SET_LIGHT_MAX_0, nullptr},
    {5, 16, SET_LIGHT_GREY | SET_MULTI | SET_LIGHT_OFF | SET_LIGHT_MAX_0 | SET_SWITCH,
     "cmm::generate_memory_profile: multichannel_mode=TRUE (KCMYg)"},
    {5, 25, SET_MULTI | SET_PHOTOBLUE | SET_LIGHT_OFF | SET_SWITCH,
     "cmm::generate_memory_profile: multichannel_mode=TRUE (KCMYb)"},
    {6, 29, SET_GREY | SET_LIGHT_GREY | SET_MULTI | SET_LIGHT_OFF | SET_LIGHT_MAX_0 | SET_SWITCH,
     "cmm::generate_memory_profile: 3K, multichannel_mode=TRUE"},
    {7, 30,
     SET_GREY | SET_LIGHT_GREY | SET_BRIGHTER_GREY | SET_MULTI | SET_LIGHT_OFF | SET_LIGHT_MAX_0 |
         SET_SWITCH,
     "cmm::generate_memory_profile: 4K, multichannel_mode=TRUE"},
    {7, 14, SET_LIGHT_GREY | SET_MULTI | SET_LIGHT_OFF | SET_SWITCH,
     "cmm::generate_memory_profile: multichannel_mode=TRUE (KCMYcmg)"},
    {8, -1, SET_GREY | SET_LIGHT_GREY | SET_MULTI | SET_LIGHT_OFF | SET_SWITCH,
     "cmm::generate_memory_profile: multichannel_mode=TRUE"},
    {9, -1, SET_GREY | SET_LIGHT_GREY | SET_BRIGHTER_GREY | SET_MULTI | SET_LIGHT_OFF | SET_SWITCH,
     "cmm::generate_memory_profile: 4K, multichannel_mode=TRUE"},
    // Five, six and seven channels of other formats keep their light inks.
    {5, -1, 0, nullptr},
    {6, -1, 0, nullptr},
    {7, -1, 0, nullptr},
};

const char *const cmyk_space_names[3] = {"euro", "swop", "toyo"};

// Percent on the 0..255 scale.
int scale255(int percent)
{
    // Rounds to nearest: 50 percent gives 128. Totals above 100 percent are allowed, so 400 gives
    // 1020.
    return (percent * 255 + 50) / 100;
}

int minimum(int a, int b)
{
    return a < b ? a : b;
}

} // namespace

// Two straight lines through e at b, f at c and g at d, with half the divisor added for rounding.
// A value outside b..d gives the middle f, not the nearer end. For example, 25 on -50, 0, 50 with
// 0, 100, 150 gives (2500 + 25 + 3750) / 50 = 125.
int cmm_class::map_adjustment(int v, int b, int c, int d, int e, int f, int g)
{
    if (b <= v && v < c)
        return (f * (v - b) + (c - b) / 2 + e * (c - v)) / (c - b);
    if (c < v && v <= d)
        return (f * (d - v) + (d - c) / 2 + g * (v - c)) / (d - c);
    return f;
}

const char *cmm_class::cmyk_space_name(int space)
{
    // Null marks an unknown space; setup_generation relies on it to fall back to 0.
    return space >= 0 && space < 3 ? cmyk_space_names[space] : nullptr;
}

// The steps build on each other: table modes first, then the mapped settings, the limits, the ink
// set that overrides them, and the per-mille scaling last. Returns 0, or QF_FAILED for an
// unsupported channel count, by which time many fields have already been changed.
int cmm_class::setup_generation(matchtable *t, colour_settings *s)
{
    // 1. Reset and the modes of the table.
    patch_count = 0;
    use_black = use_light_inks = photoblue = has_grey = has_light_grey = have_brighter_grey = 0;
    print_color_chart_mode = 0;
    multi3c_mode = multi3c_k_grey = 0;
    grey_mode_bits = 0;
    ink_curve = 0;
    table = t;
    cmyk_input = t->cmyk_input;
    neutral_output = t->colour_mode == 5;
    black_axis = t->colour_mode == 6;
    no_patches = t->kind != QF_TABLE_PATCHES;
    // Only table modes from 90000 to 99999 are kept here. The engine's own multichannel_mode
    // starts at 0 and is set by the three-colour mode or the ink set.
    dedeziri_mode =
        t->multichannel_mode >= 90000 && t->multichannel_mode <= 99999 ? t->multichannel_mode : 0;
    multichannel_mode = 0;
    intent = s->intent;

    // 2. Profile mode and the ink curve.
    const int version = t->profile_datafile_version;
    // Mode 2 makes separate_cmy pass its inks through unchanged. It applies to tables without data
    // and to ICC tables of versions 2 to 4; other ICC tables get 1. The remaining kinds keep 0 and
    // may use the ink curve.
    profile_mode = 0;
    if (t->kind == QF_TABLE_NO_DATA)
        profile_mode = 2;
    else if (t->kind == QF_TABLE_ICC)
        profile_mode = version >= 2 && version <= 4 ? 2 : 1;
    else
        ink_curve = version == 2 || version == 3;
    g_os->printlog("matchtable->profile_datafile_version = %d", version);
    // In other cases the exponent keeps the value it had before this call.
    if (version == 3 || version == 4 || t->paper_densities)
        ink_curve_exponent = 1.0;

    // 3. Search metric.
    lab_search = cmyk_input || intent == 4;
    lightness_weight = intent == 4 ? 10 : intent >= 5 && intent <= 7 ? 15 : 20;

    // 4. Linearisation mode, ramps and the table's data reference.
    lin_mode = t->linmode;
    for (int i = 0; i < 12; i++) {
        lin_range_start[i] = t->dmin[i];
        lin_range_end[i] = t->dmax[i];
    }
    matchtable_data = t->data_reference;

    // 5. The three-colour grid mode.
    if (t->profile_3c != 0) {
        // profile_3c packs two fields: bits 2 and 3 go to grey_mode_bits, bits 0 and 1 to
        // multi3c_k_grey. A value of 6 gives 4 and 2.
        grey_mode_bits = t->profile_3c & 12;
        multichannel_mode = multi3c_mode = 1;
        lin_mode = 3;
        multi3c_k_grey = t->profile_3c & 3;
        use_light_inks = 0;
        g_os->printlog("cmm::generate_memory_profile: multi3c_k_grey=%d lin_mode set to density",
                       multi3c_k_grey);
    }

    // 6. The settings mapped around the middles of the table.
    const int channels = t->numchannels;
    // The table's defaults are the middles, the result of a user setting of 0.
    int k0 = t->default_black_add, l0 = t->default_bright_ink, u0 = t->default_black_start,
        t0 = t->default_max_ink;
    int cyan_mid = 100, magenta_mid = 100, yellow_mid = 100;
    // This intent starts from lower colour maxima, an earlier black onset and less light ink; the
    // subtractions stop at 0.
    if (intent == 3 && channels > 3) {
        cyan_mid = 75;
        magenta_mid = 85;
        yellow_mid = 65;
        u0 = u0 - 20 < 0 ? 0 : u0 - 20;
        l0 = l0 - 30 < 0 ? 0 : l0 - 30;
    }
    // User settings run from -50 to 50, with 0 giving the middle value.
    auto adj = [](int v, int lo, int mid, int hi) { return map_adjustment(v, -50, 0, 50, lo, mid, hi); };
    const int kp = adj(s->inklimit_k, 0, k0, 66);
    // The common ink limit is added to the setting of each colour before mapping.
    const int cyan_pc = adj(s->inklimit + s->inklimit_c, 60, cyan_mid, 100);
    const int magenta_pc = adj(s->inklimit + s->inklimit_m, 65, magenta_mid, 100);
    const int yellow_pc = adj(s->inklimit + s->inklimit_y, 50, yellow_mid, 100);
    const int lc = adj(s->bright_c, 1, l0, 100);
    const int lm = adj(s->bright_m, 1, l0, 100);
    // The light amount just computed is the middle here, so the setting acts twice: with l0 = 60,
    // a setting of 25 gives lc = 80 and a switch of 115.
    light_cyan_switch = adj(s->bright_c, 0, lc, 150);
    light_magenta_switch = adj(s->bright_m, 0, lm, 150);
    const int tac_pc = adj(s->tac, 200, t0, 400);
    // Runs downwards: a higher setting lowers the onset, so separate_cmy starts black sooner.
    const int ucr_pc = adj(s->ucr, 100, u0, 0);
    multi_profile_switch = adj(s->ucr, 200, 150, 0);
    black_switch = adj(s->inklimit_k, 50, 150, 200);
    multi_c2_switch = adj(s->bright_c, 0, 100, 100);
    multi_m2_switch = adj(s->bright_m, 0, 100, 100);
    const int shadow = adj(s->shadows, 25, 100, 400);
    // Held in tenths because the mapping works in whole numbers; divided by 10.0 below.
    const int shadow_min_tenths = adj(s->shadows, 100, 50, 5);
    const int shadow_top = adj(s->shadows, 75, 50, 75);
    grey_a = adj(s->grey_tone_a, -10, 0, 10);
    grey_b = adj(s->grey_tone_b, -10, 0, 10);
    const int gamut_pc = adj(s->gamut, 60, 100, 120);
    shadow_adjust = shadow;
    shadow_min = shadow_min_tenths / 10.0;
    shadow_max = shadow_top;
    chroma_factor = gamut_pc / 100.0;
    lightness_exponent = 1.0;
    g_os->printlog_nolf("shadow: %d => adjust %d min %d/10 max %d; ", s->shadows, shadow,
                        shadow_min_tenths, shadow_top);
    g_os->printlog_nolf("grey: a=%d b=%d; ", s->grey_tone_a, s->grey_tone_b);

    // 7. Working space, CMYK space and intent.
    g_os->printlog_nolf("colorspace=");
    if (s->use_profile) {
        char path[QF_PATH_MAX + 4];
        int n = 0;
        // Copies at most QF_PATH_MAX - 1 characters, which leaves room for the terminator even if
        // the source has none in that range.
        for (; n < QF_PATH_MAX - 1 && s->profile_path[n]; n++)
            path[n] = s->profile_path[n];
        path[n] = 0;
        g_os->writelogfile(path);
        g_os->printlog_nolf("; ");
        cmyk_space = 0;
    } else {
        // An unknown number skips the setup call, so the working space already in place stays.
        if (s->colorspace >= 0 && s->colorspace <= 8) {
            setup_anyrgb(s->colorspace, 12, 0);
            g_os->writelogfile(rgb_space_row(s->colorspace)->name);
        } else {
            g_os->printlog_nolf("%d (unknown, SRGB kept)", s->colorspace);
        }
        cmyk_space = s->cmykspace;
        if (!cmyk_space_name(cmyk_space)) {
            g_os->printlog_nolf(" (cmykspace %d unknown, 0 taken)", cmyk_space);
            cmyk_space = 0;
        }
        g_os->printlog_nolf("; cmykspace=");
        g_os->printlog_nolf("%d; ", cmyk_space);
    }
    g_os->printlog_nolf("intent=");
    if (intent_name(intent))
        g_os->writelogfile(intent_name(intent));
    else
        g_os->printlog_nolf("%d", intent);
    g_os->printlog_nolf("; ");

    // 8. Daylight and measurement condition.
    daylight = map_adjustment(s->ref_light, 50, 65, 80, 5000, 6500, 8000);
    measurement_condition = s->mode;
    g_os->printlog_nolf("M%d; ", measurement_condition);
    const double d50[3] = {96.422, 100, 82.521};
    // The white has to be computed first, since the matrix to D50 is built from it.
    daylight_white(daylight_white_xyz, daylight);
    bradford_matrix(daylight_to_d50, daylight_white_xyz, d50);
    g_os->printlog("daylight = %dK", daylight);

    // 9. The raw limit settings.
    g_os->printlog_nolf("limit k=%d; ", s->inklimit_k);
    g_os->printlog_nolf("y=%d; ", s->inklimit_y);
    g_os->printlog_nolf("m=%d; ", s->inklimit_m);
    g_os->printlog_nolf("c=%d; ", s->inklimit_c);
    g_os->printlog_nolf("ucr=%d; ", s->ucr);
    g_os->printlog_nolf("gamut=%d; ", s->gamut);
    g_os->printlog("tac=%d; ", s->tac);

    // 10. Limits on the 0..255 scale.
    yellow_max = scale255(yellow_pc);
    magenta_max = scale255(magenta_pc);
    cyan_max = scale255(cyan_pc);
    // The floor of 60 keeps the black onset from dropping to zero at the highest ucr setting.
    ucr_up = scale255(ucr_pc) < 60 ? 60 : scale255(ucr_pc);
    ucr_add = scale255(kp);
    max_ink = scale255(tac_pc);
    // This limit comes from the table, not from the user's tac, and is scaled by 256: 300 percent
    // gives 768, against 765 in max_ink.
    multi_max_ink = t->tac_limit * 256 / 100;
    // A light ink may take at most two fifths of the total: a tac of 200 percent gives 510 and a
    // cap of 204.
    light_cyan_max = minimum(scale255(lc), max_ink * 2 / 5);
    light_magenta_max = minimum(scale255(lm), max_ink * 2 / 5);
    black_max = 255;
    light_ink_step = 64;
    light_ink_margin = 16;
    // Both start switched on, and the ink set or the three-colour mode below switches them off.
    use_black = use_light_inks = 1;
    g_os->printlog("matchtable->numchannels=%d", channels);

    // 11. The ink set.
    const ink_set_row *row = nullptr;
    for (const ink_set_row &r : ink_sets)
        if (r.channels == channels && (r.format < 0 || r.format == t->channelformat)) {
            row = &r;
            break;
        }
    if (!row) {
        g_os->printerror("cmm_class::generate_memory_profile: %d channels not supported", channels);
        return QF_FAILED;
    }
    const int f = row->flags;
    if (f & SET_NO_BLACK) {
        // Without black, separate_cmy puts the black amount onto the three colours instead.
        ucr_up = 255;
        use_black = 0;
    }
    has_grey = (f & SET_GREY) != 0;
    has_light_grey = (f & SET_LIGHT_GREY) != 0;
    have_brighter_grey = (f & SET_BRIGHTER_GREY) != 0;
    photoblue = (f & SET_PHOTOBLUE) != 0;
    // Only ever sets the mode, so the 1 from the three-colour grid mode survives a set without
    // this flag.
    if (f & SET_MULTI)
        multichannel_mode = 1;
    if (f & SET_LIGHT_OFF)
        use_light_inks = 0;
    if (f & SET_LIGHT_MAX_0)
        light_cyan_max = light_magenta_max = 0;
    if (f & SET_SWITCH) {
        multi_profile_switch = minimum(multi_profile_switch, light_cyan_switch);
        multi_c2_switch = multi_m2_switch = 100;
    }
    if (row->log)
        g_os->printlog(row->log);
    // Has to come after use_black was set to 1 above, or black would be switched on again.
    if (multi3c_mode) {
        g_os->printlog("cmm::generate_memory_profile: multi3c_mode=TRUE");
        use_black = 0;
    }
    g_os->printlog("multi_profile_switch=%d multi_c2_switch=%d multi_m2_switch=%d",
                   multi_profile_switch, multi_c2_switch, multi_m2_switch);

    // 12. Channel maxima from the table's per-mille values.
    const uint16_t *m = t->channel_max;
    // Rounds to nearest: 255 at 900 per mille gives 230.
    auto per_mille = [](int v, int p) { return (v * p + 500) / 1000; };
    // Three-channel tables list cyan, magenta and yellow; larger ones put black first and the
    // light inks at 4 and 5. Six-channel sets with zeroed light maxima stay at 0 here.
    if (channels == 3) {
        cyan_max = per_mille(cyan_max, m[0]);
        magenta_max = per_mille(magenta_max, m[1]);
        yellow_max = per_mille(yellow_max, m[2]);
    } else {
        if (channels >= 6) {
            light_cyan_max = per_mille(light_cyan_max, m[4]);
            light_magenta_max = per_mille(light_magenta_max, m[5]);
        }
        black_max = per_mille(black_max, m[0]);
        cyan_max = per_mille(cyan_max, m[1]);
        magenta_max = per_mille(magenta_max, m[2]);
        yellow_max = per_mille(yellow_max, m[3]);
    }

    // 13. The fine grid of the three-colour mode (not for the screen preview).
    multi3c_table = 0;
    grid_size = 17;
    // The number of points is the cube of the grid size, 17 or 33 per axis, and both must change
    // together.
    grid_points = 4913;
    if (multi3c_mode && !s->preview) {
        multi3c_table = 1;
        grid_size = 33;
        grid_points = 35937;
        if (cmyk_input && !black_axis)
            use_black_point = 1;
    }
    return 0;
}
