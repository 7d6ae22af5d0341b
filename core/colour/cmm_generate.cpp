// The generation of a page's colour table: work tables, profiles, measured data, curves and
// models or patch tables, the white and black points, the table contents by the way the data
// allows, the store into the colour table, and the release of all work.
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/icc.h"
#include "system/os_class.h"

namespace {

int minimum(int a, int b)
{
    return a < b ? a : b;
}

} // namespace

int cmm_class::fit_models()
{
    const int channels = table->numchannels;
    if (multi3c_mode) {
        polyfit(3, 52, 2);
        polyfit(3, 40, 4);
    } else if (multichannel_mode) {
        g_os->printlog("cmm::generate_memory_profiles: 8 channels");
        polyfit(4, 57, 2);
        polyfit(4, 57, 4);
    } else if (channels == 3) {
        polyfit(3, 32, 0);
    } else if (channels == 4) {
        polyfit(4, 57, 0);
    } else {
        polyfit(4, 57, 0);
        if (polyfit(5, 70, 0) != 0)
            use_light_inks = 0;
    }
    return 0;
}

int cmm_class::generate_memory_profile(matchtable *t, colour_settings *s, cmm_lab_result *target)
{
    // 1 to 13: modes, settings, ink set, spaces and limits.
    int result = setup_generation(t, s);
    if (result != 0)
        return result;
    // 14. Work tables; the old tables' way (step 22) has no use for the stable tables.
    result = alloc_work_tables(!(no_patches && profile_mode == 0));
    if (result != 0)
        return result;
    // 15. Profiles of the job's input.
    char path[QF_PATH_MAX];
    std::memcpy(path, s->profile_path, sizeof(path));
    path[sizeof(path) - 1] = 0;
    if (cmyk_input) {
        result = read_kcmy_profile(s->use_profile ? path : nullptr);
        if (result != 0) {
            g_os->printlog("cmm::generate_memory_profile: read_kcmy_profile failed");
            free_work_tables();
            return result;
        }
    } else if (s->use_profile) {
        open_rgb_profile(path);
    }
    // 16 and 17. Measured data and the linearisation curves.
    if (!no_patches)
        load_patches(t);
    if (!no_patches || profile_mode != 0) {
        build_lin_table(1);
        result = build_smoothed_curves();
        if (result != 0) {
            free_work_tables();
            return result;
        }
    }
    int printer_cmyk = 0;
    if (!no_patches) {
        // 18. The model path: curves from lightness, patches in the engine's colour, limits.
        build_lin_table(0);
        patches_to_logrgb();
        patch_ink_limit = (t->tac_limit * 256 + 50) / 100;
        if (s->engine_correction == 2)
            limit_patches(patch_ink_limit, t->tac_limit2);
        max_ink = minimum(max_ink, patch_ink_limit);
        if (max_ink < 638) {
            const int g = max_ink / 3 + 43;
            light_cyan_max = minimum(light_cyan_max, g);
            light_magenta_max = minimum(light_magenta_max, g);
        }
        g_os->printlog("ucr_up=%d; max_ink=%d; ucr_add=%d", ucr_up, max_ink, ucr_add);
        if (s->engine_correction == 2) {
            result = spline_tables(0);
            if (result == 0 && (light_cyan_max != 0 || light_magenta_max != 0))
                result = spline_tables(1);
            if (result != 0) {
                free_work_tables();
                return result;
            }
        } else {
            fit_models();
        }
    } else {
        // 19. No measured data: direct values, or a printer profile.
        if (profile_mode == 0) {
            s->engine_correction = 2;
        } else {
            s->engine_correction = 1;
            print_color_chart_mode = 1;
            if (t->kind != QF_TABLE_NO_DATA && t->icc_file[0] &&
                open_printer_profile(t->icc_file) == 0) {
                print_color_chart_mode = 0;
                if (dedeziri_mode && printer_profile &&
                    std::strncmp(printer_profile->colour_space, "CMYK", 4) == 0)
                    printer_cmyk = 1;
            }
        }
        g_os->printlog("print_color_chart_mode=%d", print_color_chart_mode);
    }
    // 20. The multichannel profile modes.
    if (dedeziri_mode) {
        if ((print_color_chart_mode && cmyk_input) || printer_cmyk) {
            multi_max_ink = 1024;
            dedeziri_mode = 90001;
            multi3c_k_grey = 1;
            g_os->printlog("Dedeziri CMM mode 0");
        } else if (dedeziri_mode == 90001) {
            multi_max_ink = 512;
            multi3c_k_grey = 1;
            g_os->printlog("Dedeziri CMM mode 1");
        } else if (dedeziri_mode == 90002) {
            multi_max_ink = 1024;
            multi3c_k_grey = 2;
            g_os->printlog("Dedeziri CMM mode 2");
        } else {
            multi_max_ink = 1024;
            multi3c_k_grey = 3;
            g_os->printlog("Dedeziri CMM mode 3");
        }
    }
    // 21. White and black without a model, or the light-ink factors.
    if (s->engine_correction == 2)
        find_printer_black(0);
    else
        init_light_ink_factors(t);
    // 22. The table contents; the first matching way wins.
    const bool patch_method = s->engine_correction == 2;
    if (no_patches && profile_mode == 0) {
        find_printer_black(0);
        result = adjust_old_profile(t);
    } else if (cmyk_input && patch_method) {
        patch_cmyk_pass1();
        smooth_light_inks_cmyk();
        profile_pass3_cmyk();
    } else if (cmyk_input) {
        build_cmy_grid(0);
        find_printer_black(1);
        prepare_cmy_grid();
        build_cmyk_table();
    } else if (neutral_output && t->numchannels == 7 && t->channelformat == 8) {
        build_cmy_grid(0);
        find_printer_black(1);
        build_grey_rgb_profile();
    } else if (patch_method) {
        patch_rgb_pass1();
        smooth_light_inks_rgb();
        profile_pass3_rgb();
    } else {
        build_cmy_grid(0);
        find_printer_black(1);
        prepare_cmy_grid();
        build_rgb_table();
    }
    // 23. The store; a failed step before it is the result.
    if (result == 0) {
        result = store_memory_profile(t);
        if (result == 0)
            store_reference_patches(t);
    }
    if (target && white_patch >= 0)
        log_patch_lab(nullptr, &paper_white, target, result);
    // 24. Release everything.
    free_work_tables();
    debug_print = 0;
    return result;
}
