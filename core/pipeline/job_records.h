// The document, control and page records of a print job and the channel set of a page: filled
// by the job engine, completed from the driver data, copied into the printer object.
#ifndef QF_PIPELINE_JOB_RECORDS_H
#define QF_PIPELINE_JOB_RECORDS_H

#include <cstdint>

#include "system/os_class.h"

// Ink channels of one page, printer settings of a description, control parameters.
#define QF_MAX_INK_CHANNELS 12
#define QF_PAGE_SETTINGS 20
#define QF_CONTROL_PARAMS 32
// Length of the short texts of the records (names, keywords), terminator included.
#define QF_NAME_MAX 32

// The document record of a job (copied into the printer object at begin_document and
// begin_control). Lengths in 1/1000 inch.
struct docinfo {
    char job_name[64];
    char user_name[64];
    uint32_t pages;
    int32_t copies;            // copies the printer data must produce
    int32_t copies_extra;
    int32_t duplex;            // 0 simplex, 1 long edge, 2 short edge: section "duplex%d"
    int32_t duplex_adjust;     // 1: no margin-difference shift of turned back sides
    int32_t doc_flags;         // not 0: manual duplex (2 landscape)
    char driver[40];           // name of the printer description
    char duplex_name[32];
    int32_t printer_copies;    // [Driver] "PrinterCopies": the printer makes copies itself
    char module[20];           // printer family, selects the command generator
    char id[20];               // model id the generators compare against
    int32_t number;
    int32_t driver_param[4];
    int32_t duplex_param[4];
    int16_t dump_mode;
    int32_t collate;           // the printer makes the copies as whole documents (1 2 1 2)
};

// A printer control (maintenance) command of a job (copied at begin_control).
struct controlinfo {
    int32_t control;           // selects section "Control%d"
    int32_t type;              // from the control type table
    int32_t param[QF_CONTROL_PARAMS];
};

// The page record: the job's choices as ids, completed from the printer description at each
// page and copied into the printer object by begin_page. Lengths in 1/1000 inch, resolutions
// in dots per inch, scales in 1/100 percent (10000 = 100 %).
struct pageinfo {
    int32_t page;
    int32_t mirror;
    int32_t flip;
    int32_t job_page_word;     // copied by the job engine from its page settings; not read here
    int32_t color_mode;        // 0 Black, 1 Gray, 2 RGB, 3 RGB64, 4 CMYKproof, 5 GrayPhoto, ...
    int32_t color_param1;      // grey tone A and B of the colour adjustments
    int32_t color_param2;
    int32_t left_px;
    int32_t top_px;
    int32_t raster_width;
    int32_t raster_height;
    int32_t image_width;
    int32_t image_height;
    int32_t raster_width_override;
    int32_t raster_height_override;
    int32_t printer_width;
    int32_t printer_height;

    char size_name[QF_NAME_MAX];
    char feed_name[QF_NAME_MAX];
    char tray_name[QF_NAME_MAX];
    char cartridge_name[QF_NAME_MAX];
    char paper_name[QF_NAME_MAX];
    char media_id[QF_NAME_MAX];       // paper "Mediaid"
    char size_id[QF_NAME_MAX];        // size "Sizeid"
    char feed_id[QF_NAME_MAX];        // feed "Feedid"
    char mode_description[QF_NAME_MAX];
    char mode_name[QF_NAME_MAX];

    int32_t width;
    int32_t height;
    int32_t min_width;
    int32_t min_height;
    int32_t margin_left;
    int32_t margin_right;
    int32_t margin_top;
    int32_t margin_bottom;
    int32_t margin_bottom2;           // fifth "Margins" value, else margin_bottom
    int32_t min_margin_left;
    int32_t min_margin_right;
    int32_t min_margin_top;
    int32_t min_margin_bottom;

    int32_t app_dpi_x;                // requested on input, the mode's on output
    int32_t app_dpi_y;
    int32_t printer_dpi_x;
    int32_t printer_dpi_y;
    int32_t dither_dpi_x;
    int32_t dither_dpi_y;
    int32_t color_dpi_x;
    int32_t color_dpi_y;

    int32_t cartridge_id;
    int32_t cartridge_color;
    char match_table[QF_NAME_MAX];    // name of the cartridge's colour match file
    int32_t overlay;
    int32_t cartridge_param[4];

    int32_t paper_id;                 // requested: a description paper or a profile from 1000
    int32_t paper_number;             // the description paper section used
    int32_t rgb_profile_gamma;
    int32_t profile_icc_mode;
    int32_t gamma;
    int32_t screen_gamma;
    int32_t grey_photo_in_printer;
    int32_t paper_mix_black;
    int32_t saturation;
    int32_t paper_mirror;
    char match[QF_NAME_MAX];          // the paper's match section in the colour match file
    char match_name[QF_PATH_MAX];     // the match section, or a profile's data file name
    int32_t paper_param[5];

    int32_t quality_id;
    // How the mode is chosen: by application resolution, which of several modes of that
    // resolution, keep the caller's page size, take a profile's quality; the result flag.
    int32_t quality_by_resolution;
    int32_t resolution_variant;
    int32_t keep_size;
    int32_t use_profile_quality;
    int32_t exact_mode_match;
    char curves[QF_NAME_MAX];         // the mode's curves section in the colour match file
    char weave[512];
    int32_t mode_param[5];

    int32_t feed_number;
    int32_t feed_param[4];
    int32_t tray_number;
    int32_t tray_param[4];
    int32_t size_number;              // description size, or a user size from 1000
    int32_t size_mix_black;
    int32_t borderless;
    int32_t size_param[4];
    int32_t offset_left;
    int32_t offset_top;
    int32_t scale_x;
    int32_t scale_y;

    int32_t dithering;
    int32_t halftone;
    int32_t chart_ink_limit;
    int32_t chart_lpi;
    int32_t screen_set;
    int32_t lpi[4];
    int32_t angle[4];
    int32_t shape;
    uint32_t halftone_cartridge;
    int32_t separations;
    int32_t simulation;
    int32_t dtf_paper;
    uint32_t dtf_cartridge;
    int32_t dtf_white_on_white;
    int32_t dtf_white_on_black;
    int32_t choke;
    int32_t dtf_threshold;
    int32_t dtf_mask_mode;
    int32_t dtf_on_top;
    int32_t min_drop_size;
    int32_t x_stretch;
    int32_t y_stretch;
    int32_t cd_mask[2];               // "CDMask" second value first: outer, inner diameter

    int32_t setting_choice[QF_PAGE_SETTINGS];       // the job's choice of settings A to T
    char setting_name[QF_PAGE_SETTINGS][QF_NAME_MAX];
    char choice_name[QF_PAGE_SETTINGS][QF_NAME_MAX];
    int32_t setting_value[QF_PAGE_SETTINGS][4];

    // Label printer block (written by the HP generator as its label job settings).
    int32_t nlp_cut_after_present;
    int32_t nlp_mode;
    int32_t nlp_units;
    int32_t nlp_mark_adjustment;
    int32_t nlp_word1;
    int32_t nlp_leading_edge_adjustment;
    int32_t nlp_left_offset;
    int32_t nlp_edge_detection;
    int32_t nlp_mark_mode;
    int32_t nlp_gap_between_labels;
    int32_t nlp_ink_level;
    int32_t nlp_background_spitting;
    int32_t nlp_rotate_labels;
    int32_t nlp_print_head_height;
    int32_t nlp_start_print;
    int32_t nlp_job_hold;
    int32_t nlp_leading_blank_pages;
    int32_t nlp_pause_after_leading_blanks;
    int32_t nlp_trailing_blank_pages;
    int32_t nlp_print_speed;
    int32_t nlp_auto_present;
    int32_t nlp_auto_present_time;
    int32_t nlp_auto_present_distance;
    int32_t nlp_present_speed;
    int32_t nlp_color_mode;
    int32_t nlp_full_bleed_overspray;
    int32_t nlp_brightness;
    int32_t nlp_contrast;
    int32_t nlp_cyan;
    int32_t nlp_magenta;
    int32_t nlp_yellow;
    int32_t nlp_black_level;
    int32_t nlp_words2[3];
    int32_t nlp_printer_setting;
    int32_t nlp_word3;
};

// One ink channel of the screening: its ink, dot depth and levels.
struct channelinfo {
    uint8_t id;                 // colour id of the ink
    uint8_t print_channel;      // colour id used for output (a renamed channel)
    uint8_t bits;               // bits per dot in the dithered line
    uint8_t planes;             // bit planes of the dithered line
    uint8_t levels;             // number of levels, the level without a dot included
    uint8_t spare;
    uint8_t black_percent;      // share of this ink in the printer's black, set at page start
    uint8_t drop_size0;         // drop size of level 0
    uint8_t drop_size[255];     // entry L-1: drop of level L in percent of the largest drop
    uint8_t level_value[256];   // entry L: the value level L writes into the dithered line
    uint8_t zpass_code;         // how a pixel's value codes its dots over z passes
    uint8_t dtf;                // a channel of the DTF ink set
};

// The drop size of level j (0 to 255) of a channel.
inline uint8_t &channel_drop_size(channelinfo &c, int j)
{
    return j == 0 ? c.drop_size0 : c.drop_size[j - 1];
}

// The channel set of a page (the screening information of the driver data).
struct channelset {
    uint16_t numchannels;       // channels printed (at most 12)
    uint16_t orgchannels;       // channels before a black-only reduction
    uint16_t channelformat;     // the ink set of the print mode
    channelinfo channel[QF_MAX_INK_CHANNELS];
    uint8_t black_type;         // set by the generator for the ink accounting
    uint8_t rgb_mode;
    uint8_t dtf;                // DTF mode: 1 when the print mode names DTF channels
    uint8_t spare;
};

// Indexes of the control command record that the maintenance commands of every family share.
#define QF_CTRL_ALIGN_FIRST 1        // from 1 up: the alignment values the user chose
#define QF_CTRL_FINISHED 17          // finished flag
#define QF_CTRL_NEXT_ACTION 18       // next action for the caller
#define QF_CTRL_COUNT 20             // alignment count or parameter of the command
#define QF_CTRL_PATTERN_FIRST 21     // 21 to 68: per-pattern numbers and limits
#define QF_CTRL_PATTERN_LAST 68
#define QF_CTRL_INK_FIRST 69         // 69 to 80: ink levels in tenths of a percent, -1 unknown
#define QF_CTRL_INK_LAST 80
#define QF_CTRL_STEP 81              // step counter of multi-step commands
#define QF_CONTROL_RECORD_SIZE 82

// The control command record: signed values by index that the caller of a maintenance
// command passes with control and the printer family reads and fills.
struct control_record {
    int32_t value[QF_CONTROL_RECORD_SIZE];
};

// One channel of a dithered line: the channel's record as the line carries it, then its data.
struct channelline {
    channelinfo info;           // id, bits, planes and levels as this line carries them
    uint32_t len;               // bytes of line data (one byte a pixel for z-pass dot codes)
    uint8_t *data;              // the line data of a single-plane channel
    uint32_t plane_len[8];      // bytes of each bit plane when planes is above 1
    uint8_t *plane_data[8];     // the bit planes when planes is above 1
};

// The dithered line: what the ditherer hands to the printer object for one raster line.
struct ditheredline {
    uint16_t count;             // channels in the line
    uint16_t header[3];         // the ditherer's header words
    channelline channel[QF_MAX_INK_CHANNELS];
};

// The ink used on one printed page, as the page loop reports it for the ink statistics.
struct ink_page_usage {
    uint64_t pixels;
    int32_t channels;                          // ink channels of the page (at most 12)
    uint8_t ids[QF_MAX_INK_CHANNELS];          // colour id of each channel
    uint32_t amount[QF_MAX_INK_CHANNELS];      // coverage in 1/1000 of full ink per pixel
    uint8_t black_type;
    uint8_t rgb_mode;
    int64_t page_width;                        // 1/1000 inch
    int64_t page_height;
};

#endif
