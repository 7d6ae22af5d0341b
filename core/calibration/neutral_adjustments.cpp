// The neutral colour adjustments of chart pages and of the ICC export.
#include "calibration/neutral_adjustments.h"

#include <cstring>

// Overwrites the caller's whole record without reading it, so nothing of an earlier job survives;
// the pointer must not be null.
void fill_neutral_adjustments(color_adjustments *a, int max_ink)
{
    std::memset(a, 0, sizeof(*a));
    a->correction = 1;
    a->black_point = a->contrast_factor = a->brightness_factor = 100;
    a->gamut_factor = 100;
    // Narrowed to 16 bits, so max_ink must fit that range.
    a->ink_factor = int16_t(max_ink);
    a->shadow_factor = a->y_factor = a->m_factor = a->c_factor = a->k_factor = 100;
    a->grey_weight = 50;
    a->red_weight = 30;
    a->green_weight = 59;
    a->blue_weight = 11;
    a->reserved_a = 0;
    a->ucr_override = 0;
    a->flag_a = a->flag_b = a->flag_c = a->flag_d = 1;
    a->settings.mode = 2;
    a->settings.colorspace = 7;
    a->settings.intent = 5;
    a->settings.ref_light = 50;
}
