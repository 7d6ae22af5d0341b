// The preflight of a job: the colour mode, the render format and the profiles the page
// composer renders with, chosen from the job's paper, screen printing and documents.
#include "job/qffilter_class.h"

#include "job/pagerender_class.h"
#include "support/support.h"

#include <string>

// Settles how a job's colours are rendered. The method puts default profiles into the settings,
// asks the composer which profiles the documents carry, then takes the first branch that fits: DTF
// paper, halftone, colour printing, or the rest. An RGB profile picked in a branch goes both to
// the composer and into settings_, so the two must be changed together.
static const char *const rgb_proof_profile = "eciRGB_v2.icc";
static const char *const cmyk_proof_profile = "eciCMYK_v2.icc";
static const char *const srgb_profile = "srgb.icc";

// Logs a line made of a text, a name and a closing quote.
static void log_named(const char *text, const char *name)
{
    // The text brings the opening quote. A null name logs as an empty one, because building a
    // string from a null pointer is undefined.
    std::string line = std::string(text) + (name ? name : "") + "'";
    g_os->printlog_text(line.c_str());
}

// print_job calls this once the options are loaded and before it opens the driver and the
// composer's pages. Every path returns QF_OK.
int qffilter_class::preflight(pagerender_class *composer)
{
    composer->set_plain_rgb_source(negative_);
    // Without preferences from the window, none of the choices below is made and the settings keep
    // their profiles.
    if (!prefs_from_window_) {
        composer->set_cmyk_input_profile("");
        return QF_OK;
    }
    // Both profiles start from these defaults; a branch below overwrites one only when it has a
    // better match.
    support::safe_strncpy(settings_.rgb_profile, rgb_proof_profile, QF_PATH_MAX);
    support::safe_strncpy(settings_.cmyk_profile, cmyk_proof_profile, QF_PATH_MAX);
    profile_list_result list{};
    composer->get_profile_list(&list);
    // Sixteen bits in either record is enough. It picks the higher render format of each pair: 2
    // over 1, 4 over 3, 6 over 5.
    bool sixteen = colour_->color_bits == 16 || settings_.color_bits == 16;
    int mode = page_->color_mode;
    bool colour_mode_of_rgb = mode == 2 || mode == 4 || mode == 6;

    if (page_->dtf_paper) {
        if (page_->use_profile_quality)
            composer->set_color_management(0);
        page_->color_mode = 2;
        composer->set_render_format(sixteen ? 4 : 3);
        composer->set_rgb_output_profile(rgb_proof_profile);
        build_color_adjustments();
    } else if (page_->halftone != 0) {
        // Cleared first, so that a switch made by an earlier run does not linger when this job has
        // other content.
        settings_.screen_cmyk_switched = 0;
        int screen = colour_->screen_mode;
        composer->set_eps_black_white(screen == 3 || screen == 4 ? 1 : 0);
        composer->set_cmyk_input_profile("");
        if (list.only_cmyk) {
            g_os->printlog("qfpfilter::preflight: screen printing only CMYK objects, switching to "
                           "CMYK mode");
            composer->set_render_format(sixteen ? 6 : 5);
            settings_.screen_cmyk_switched = 1;
        } else {
            composer->set_render_format(sixteen ? 2 : 1);
            support::safe_strncpy(settings_.rgb_profile, srgb_profile, QF_PATH_MAX);
            composer->set_rgb_output_profile(srgb_profile);
        }
        build_color_adjustments();
    } else if (mode != 0 && mode != 1 && mode != 5 && mode != 7 && page_->cartridge_color) {
        if (page_->use_profile_quality)
            composer->set_color_management(0);
        bool cmyk_content = false;
        if (list.single_profile && colour_mode_of_rgb) {
            if (list.only_cmyk) {
                cmyk_content = true;
            } else {
                log_named("qfpfilter::preflight: single object, switching to RGB profile '",
                          list.description);
                page_->color_mode = 2;
                support::safe_strncpy(settings_.rgb_profile, list.profile_path, QF_PATH_MAX);
                composer->set_rgb_output_profile(list.profile_path);
                composer->set_render_format(sixteen ? 4 : 3);
                build_color_adjustments();
            }
        } else if (!list.single_profile && list.only_cmyk && colour_mode_of_rgb) {
            cmyk_content = true;
        }
        // Two objects, both CMYK, in mode 2 at eight bits arrive here with the flag set: the mode
        // becomes 4, the render format 5, and the default CMYK profile stays. Mixed objects leave
        // the flag off and change nothing here.
        if (cmyk_content) {
            // Modes 4 and 6 keep their mode and render format; only the profile may still change.
            if (page_->color_mode == 2) {
                g_os->printlog("qfpfilter::preflight: only CMYK objects, switching to CMYK mode");
                page_->color_mode = 4;
                composer->set_render_format(sixteen ? 6 : 5);
            }
            if (list.single_profile) {
                log_named("qfpfilter::preflight: single object, switching to CMYK profile '",
                          list.description);
                support::safe_strncpy(settings_.cmyk_profile, list.profile_path, QF_PATH_MAX);
                composer->set_cmyk_input_profile("");
                composer->set_cmyk_output_profile(list.profile_path);
            }
            build_color_adjustments();
        }
    } else {
        // Modes 0, 1, 5 and 7, and any job without cartridge colour, replace the default RGB
        // profile with sRGB.
        support::safe_strncpy(settings_.rgb_profile, srgb_profile, QF_PATH_MAX);
        composer->set_rgb_output_profile(srgb_profile);
        build_color_adjustments();
    }
    return QF_OK;
}
