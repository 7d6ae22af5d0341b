// The colour records of a page: the colour match curves of the print mode, the colour match
// table with its patch samples, and the user's colour adjustments of a job.
#ifndef QF_PIPELINE_COLOUR_RECORDS_H
#define QF_PIPELINE_COLOUR_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "pipeline/job_records.h"

// Values of a measured curve, grey values of a channel.
#define QF_CURVE_POINTS 50
#define QF_GREY_POINTS 256
// Entries of a grid of the colour table: 11 points per axis for four-colour input, 17 for
// RGB input.
#define QF_TABLE_ENTRIES 14641
#define QF_RGB_TABLE_ENTRIES 4913
// Points per axis of the largest grid a colour match file may hold.
#define QF_TABLE_MAX_GRID 17
// Reference combinations of the measured patch lists.
#define QF_REFERENCE_PATCHES 32

// Bits of a channel's curve_flags: which value lists the curves section gives.
#define QF_CURVE_GAMMA 1
#define QF_CURVE_LVALUES 2
#define QF_CURVE_DENSITY 4
#define QF_CURVE_HVALUES 8

// The curves of one ink channel of a print mode. Percentages: 100 means unchanged.
struct channelcurve {
    uint8_t color;              // colour id of the ink
    uint8_t print_channel;      // colour id used for output
    uint8_t light;              // a light ink split from its dark partner
    int16_t gamma;
    int16_t max;
    int16_t saturation;
    int16_t level;              // light-ink split points
    int16_t up;
    int16_t hold;
    int16_t down;
    int32_t curve_flags;
    int16_t density_count;
    int16_t density[QF_CURVE_POINTS];
    int32_t density_range[2];   // "DRange"
    int16_t lvalue_count;
    int16_t lvalues[QF_CURVE_POINTS];
    int32_t lvalue_range[2];    // "LRange"
    int16_t hvalue_count;
    int16_t hvalues[QF_CURVE_POINTS];
    int32_t hvalue_range[2];    // "HRange"
    int16_t dtf;                // a channel of the DTF ink set
    int16_t num_grey;
    uint16_t grey[QF_GREY_POINTS];
};

// The colour match curves of the print mode of a page: 12 channel records, then the fields
// that hold for all channels.
struct channelcurves {
    channelcurve channel[QF_MAX_INK_CHANNELS];
    int16_t kind;               // the page's colour mode as the curves take it
    uint16_t numchannels;
    int16_t channelformat;      // the ink set of the print mode
    int16_t ucr_up;
    int16_t ucr_hold;
    int16_t ucr_down;
    int16_t ucr_add;
    int16_t rgb_profile_gamma;  // gamma factor of special tables (0 none)
    int16_t paper_gamma;        // gamma factor of all tables
    int16_t screen_gamma;       // user gamma factor
    int32_t grey_photo_in_printer;
    int16_t gamma;              // gamma factor of patch tables (match section)
    int16_t paper_saturation;   // saturation factor
    int16_t saturation;         // global saturation (match section)
    int32_t linmode;            // linearisation mode, chosen by the colour table
    int32_t lin_lists;          // value lists present for all channels, set by the colour table
    int16_t linclass;           // printer variant: 1 "HP130", 2 "B9180", else 0
    // Values of the page record carried for the colour table: halftone, halftone_cartridge,
    // separations, simulation, then the DTF mask, white intensities, threshold and mask mode.
    int16_t halftone_test;
    int32_t kind7_channel_mask;
    int32_t single_channel_source;
    int32_t direct;
    int16_t dtf_given;          // the print mode names DTF channels
    int32_t dtf_channel_mask;
    int32_t white_bright;
    int32_t white_dark;
    int32_t white_threshold;
    int32_t dtf_mask_mode;
    int32_t has_grey;           // some channel has a grey table
};

// One measured patch: the inks printed (K, C, M, Y, light cyan, light magenta, set marker),
// X, Y, Z in tenths under three illuminants, and an additive part of those nine values.
struct patch_record {
    uint8_t device[7];
    int16_t values[9];
    uint8_t m0[9];
};

// One entry of the colour table's reference lists: six ink (or channel) bytes, six bytes the
// lists leave unused, L, a, b and (second list only) R, G, B.
struct matchtable_reference {
    uint8_t ink[6];
    uint8_t spare[6];
    int16_t lab[3];
    int16_t rgb[3];
};

// Kinds of a colour match table.
#define QF_TABLE_NONE 0
#define QF_TABLE_GRID 1
#define QF_TABLE_PATCHES 2
#define QF_TABLE_ICC 3
#define QF_TABLE_NO_DATA 4

// The colour match table of a page. The driver data reader fills the header and, for a grid,
// `data` with tablesize^3 entries per channel that it owns; the colour table copies the record
// whole at page start and then replaces every pointer by storage of its own (14641 entries
// per channel), so no copy may keep the reader's smaller arrays.
struct matchtable {
    int16_t kind;               // QF_TABLE_*
    int16_t source_kind;
    uint16_t numchannels;
    uint16_t channelformat;
    int32_t cmyk_input;
    uint16_t tablesize[3];
    uint8_t levels[QF_TABLE_MAX_GRID];   // 1 at the 17-step grid positions the grid holds
    uint8_t channel_colors[QF_MAX_INK_CHANNELS];
    int16_t *data[QF_MAX_INK_CHANNELS];
    int32_t lab_preview_valid;
    int16_t *lab_preview[3];
    uint16_t channel_max[QF_MAX_INK_CHANNELS];
    uint16_t tac_limit;         // total ink limit in percent (300)
    int16_t profile_datafile_version;
    int32_t multichannel_mode;  // 90000 to 99999: the engine's multichannel mode
    uint16_t tac_limit2;        // second ink limit (the patch limit mode)
    int16_t dmin[QF_MAX_INK_CHANNELS];
    int16_t dmax[QF_MAX_INK_CHANNELS];
    int32_t linmode;
    uint16_t **gamma_tables;
    // The measured patch lists read by the chart pages: 32 reference combinations, then the
    // same combinations through the old-format tables.
    int16_t num_measured;
    matchtable_reference measured[QF_REFERENCE_PATCHES];
    int16_t num_old_measured;
    matchtable_reference old_measured[QF_REFERENCE_PATCHES];
    uint16_t *grey_table[QF_MAX_INK_CHANNELS];
    int16_t *grey_data[QF_MAX_INK_CHANNELS];

    // Carried unchanged from the driver data to the colour matching engine.
    int16_t colour_mode;        // 5 grey output, 6 CMYK proof
    uint16_t patch_count;
    int16_t profile_3c;
    int16_t default_bright_ink;
    int16_t default_max_ink;
    int16_t default_black_start;
    int16_t default_black_add;
    patch_record *patches;
    char icc_file[QF_PATH_MAX];
    int32_t grey_profile;
    int16_t grey_density_count;
    int16_t grey_density[QF_CURVE_POINTS];
    int16_t grey_lvalue_count;
    int16_t grey_lvalues[QF_CURVE_POINTS];
    int16_t ramp_ranges[2 * QF_MAX_INK_CHANNELS];
    uint32_t paper_densities;
    uint64_t data_reference;
};

static_assert(sizeof(matchtable_reference) == 24, "a reference entry is 24 bytes");
static_assert(offsetof(matchtable, old_measured) - offsetof(matchtable, measured) == 770,
              "the second reference list starts 770 bytes after the first");

// Bits of the colour table's flags word.
#define QF_TABLE_INPUT_MASK 0xFu       // input kind: 0 RGB, 1 four-colour
#define QF_TABLE_DENSITY_CHART 0x10u   // density measurement chart
#define QF_TABLE_MIX_BLACK 0x20u       // black mixed into the colours
#define QF_TABLE_PROFILE_TARGET 0x40u  // profile target: no colour correction
#define QF_TABLE_INK_VOLUME_TEST 0x80u // screen ink volume test page
#define QF_TABLE_OVERLAY_MASK 0xF0000u // overlay mode of the page

// The colour table as the preview and the ICC export see it. The table leaves the four flags
// of the second word 0; the job engine's preview copy sets them.
struct color_table_export {
    int32_t cmyk_input;         // a four-component grid, black first
    int16_t grey;               // the preview shows grey only
    int16_t grey_photo;         // grey photo mode
    int16_t negative;           // plain RGB source: the preview renders RGB only
    int16_t cmyk_job;           // the job prints CMYK documents
    uint16_t points;            // points per axis: 11 four-colour, 17 RGB
    int32_t grid_points;        // 14641 or 4913
    int32_t entries;            // 14641
    int32_t lab_preview_valid;
    int16_t *lab_preview[3];
    uint8_t tone[256];          // preview tone curve
};

// The user settings block of the colour adjustments, handed to the colour matching engine.
struct colour_settings {
    int16_t engine_correction;  // the match method; receives `correction` before a generation
    int32_t brightness;
    int32_t contrast;
    int32_t gamma;
    int32_t gamut;
    int32_t intensity;
    int32_t shadows;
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
    int32_t mode;               // measurement condition 0 to 2
    int32_t ucr;
    int32_t tac;
    int32_t colorspace;         // RGB input colour space id
    int32_t cmykspace;          // CMYK input colour space id
    int32_t intent;
    int32_t grey_tone_a;
    int32_t grey_tone_b;
    int32_t ref_light;
    int16_t use_profile;
    char profile_path[QF_PATH_MAX];
    int16_t preview;            // the table is built for the screen preview
};

// The user's colour adjustments of a job. Percentages: 100 means unchanged.
struct color_adjustments {
    int16_t correction;         // 0 switches colour matching off
    uint16_t black_point;
    uint16_t contrast_factor;
    uint16_t brightness_factor;
    int16_t gamut_factor;
    int16_t ink_factor;
    int16_t shadow_factor;
    int16_t y_factor;
    int16_t m_factor;
    int16_t c_factor;
    int16_t k_factor;
    uint8_t grey_weight;
    uint8_t red_weight;
    uint8_t green_weight;
    uint8_t blue_weight;
    int16_t reserved_a;         // not 0 switches the UCR override on
    int16_t ucr_override;
    uint8_t flag_a;             // yellow, magenta, cyan and black ink switches
    uint8_t flag_b;
    uint8_t flag_c;
    uint8_t flag_d;
    uint16_t multi_saturation;
    uint16_t multi_gamma;
    colour_settings settings;
};

#endif
