// The job colour options: the colour, screen and layout switches of a job's options, read by
// the job engine and turned into the colour adjustments of the pipeline.
#ifndef QF_JOB_JOB_COLOR_OPTIONS_H
#define QF_JOB_JOB_COLOR_OPTIONS_H

#include <cstdint>

struct job_color_options {
    int32_t duplex_advanced;
    int32_t borderless_expand;
    int32_t color_bits;
    int32_t autorotate_on_roll;
    int32_t no_print;
    int32_t color_correction;
    int32_t brightness;
    int32_t contrast;
    int32_t gamut;
    int32_t gamma;
    int32_t intensity;
    int32_t screen_ink_saturation;
    int32_t screen_mode;
    int32_t shadows;
    int32_t color_gamma;
    int32_t adjust_y;
    int32_t adjust_m;
    int32_t adjust_c;
    int32_t adjust_k;
    int32_t inklimit_y;
    int32_t inklimit_m;
    int32_t inklimit_c;
    int32_t inklimit_k;
    int32_t inklimit;
    int32_t bright_c;
    int32_t bright_m;
    int32_t ucr;
    int32_t tac;
    int32_t colorspace;
    int32_t cmykspace;
    int32_t intent;
    int32_t grey_tone_a;
    int32_t grey_tone_b;
    int32_t ref_light;
};

#endif
