// printer_description: everything scanned from one printer description and the user's lists
// beside it, as one plain record with fixed capacities, filled by qffile_class::scan_description.
#ifndef QF_DRIVERDATA_PRINTER_DESCRIPTION_H
#define QF_DRIVERDATA_PRINTER_DESCRIPTION_H

#include <cstdint>

// Capacities of the lists of the record. A description (or list file) with more entries than
// a capacity is refused by the scanner that fills the list.
#define QF_DESC_MAX_CHANNELS 20
#define QF_DESC_MAX_CARTRIDGES 10
#define QF_DESC_MAX_PAPERS 100
#define QF_DESC_MAX_PAPERCLASSES 100
#define QF_DESC_MAX_MODES 80
#define QF_DESC_MAX_PAGESIZES 80
#define QF_DESC_MAX_FEEDS 10
#define QF_DESC_MAX_TRAYS 10
#define QF_DESC_MAX_DUPLEX 10
#define QF_DESC_MAX_DUPLEX_ADJUST 3
#define QF_DESC_MAX_CONTROLS 20
#define QF_DESC_MAX_CONTROL_PARAMS 32
#define QF_DESC_MAX_COLORSPACES 20
#define QF_DESC_MAX_SETTINGS 20
#define QF_DESC_MAX_CHOICES 20
#define QF_DESC_MAX_SCREENS 20
#define QF_DESC_MAX_BORDERLESS_WIDTHS 80
#define QF_DESC_MAX_ROLL_WIDTHS 12

// Every text of the record points into the open description or list files, into the reader's
// string pool, or to a constant text; all stay valid until the description is closed. A
// display name is nullptr when the section gives none.

// One ink cartridge: section "Cartridge<id>".
struct desc_cartridge {
    int32_t id;
    const char *name;
    const char *display;     // nullptr; the preferences store gives a translated text
    const char *matchtable;  // name of the cartridge's colour match file
    int32_t color;
};

// One paper: a description paper ("Paper<id>") or a user profile ("Profile<id>", id >= 1000).
struct desc_paper {
    int32_t id;
    int32_t base_paper;
    int32_t cartridge;
    int32_t quality;
    int32_t param;
    int32_t channel_class;
    int32_t profile_state;
    int32_t max_ink;
    int32_t three_colour;
    int32_t datafile_version;
    int32_t usable;
    int32_t mirror;
    int32_t dtf;
    int32_t devmode_flag;
    int32_t devmode_id;
    int32_t flags;          // the paper's "Flags" word, default 0 (0 for profiles)
    const char *name;
    const char *label;
    const char *display_name;
    const char *match;
    // Profile texts; empty texts for description papers.
    const char *file;
    const char *printer;
    const char *ordernumber;
    const char *user;
    const char *email;
    const char *papername;
    const char *manufacturer;
    const char *inkname;
    const char *inkmanufacturer;
    const char *icc_filename;
    const char *icc_description;
    const char *icc_copyright;
    const char *creation_date;
    const char *linearization_date;
    const char *paperclass;
};

// One paper class (plain, inkjet, glossy, ...) and the description paper it stands for.
struct desc_paperclass {
    int32_t class_id;  // 0 plain, 1 inkjet, 2 glossy, 3 transparency, 4 fineart, 6 other,
                       // 7 dtf, 95 cd
    const char *keyword;
    const char *name;
    const char *display_name;
    int32_t base_paper;
    int32_t devmode_flag;
    int32_t devmode_id;
};

// One print mode: section "Mode<cartridge>_<paper>_<quality id>", -1 standing for "any".
struct desc_mode {
    int32_t cartridge;
    int32_t paper;
    int32_t quality_id;
    int32_t quality;
    int32_t devmode_id;
    const char *name;
    int32_t app_dpi_x;
    int32_t app_dpi_y;
    int32_t printer_dpi_x;
    int32_t printer_dpi_y;
    const char *label;
    const char *display_name;
    const char *description;
    const char *curves;  // name of the mode's curves section in the colour match file
    int32_t flags;       // the mode's "Flags" word, default 0
};

// One page size: a description size ("Size<id>") or a user size (id >= 1000).
struct desc_pagesize {
    int32_t id;
    int32_t custom;
    int32_t type;          // 0 normal, 1 borderless, 2 CD, ...
    int32_t wnumber;       // Windows paper number
    int32_t devmode_id;
    const char *name;
    int32_t min_width;
    int32_t min_height;
    int32_t width;         // for a borderless description size: reduced by the overprint
    int32_t height;
    int32_t max_width;
    int32_t max_height;
    int32_t margin_left;
    int32_t margin_right;
    int32_t margin_top;
    int32_t margin_bottom;
    int32_t offset_x;
    int32_t offset_y;
    int32_t scale_x;
    int32_t scale_y;
    int32_t cd_inner;
    int32_t cd_outer;
    int32_t base_id;
    int32_t choice_index;  // index into the size choice list, -1 when the size is no choice
    int32_t borderless_member;
    const char *label;
    const char *display_name;
};

// Kinds of a size choice.
#define QF_SIZE_CHOICE_NORMAL 1
#define QF_SIZE_CHOICE_BORDERLESS 2
#define QF_SIZE_CHOICE_PAIRED 3
#define QF_SIZE_CHOICE_TYPE2 4

// One entry of the size choice list derived from the page sizes.
struct desc_size_choice {
    int32_t kind;
    int32_t width;
    int32_t height;
    int32_t normal_index;      // index into the page size list, -1 none
    int32_t borderless_index;  // index into the page size list, -1 none
    int32_t devmode_id;
    const char *name;
    const char *label;
    const char *display_name;
};

// A paper feed: section "Feed<id>".
struct desc_feed {
    int32_t id;
    int32_t devmode_id;
    int32_t roll;
    const char *name;
    const char *label;
    const char *display_name;
};

// An output tray: section "Tray<id>".
struct desc_tray {
    int32_t id;
    const char *name;
    const char *display_name;
};

// A duplex mode: section "Duplex<id>", or one of the appended manual modes.
struct desc_duplex {
    int32_t id;
    const char *name;
};

// A duplex adjustment choice (0 auto, 1 manual, 2 manual-compatible, 3 manual-reverse).
struct desc_duplex_adjust {
    int32_t id;
    const char *keyword;
};

// A maintenance control: section "Control<id>".
struct desc_control {
    int32_t id;
    int32_t type;
    const char *name;
    int32_t param[QF_DESC_MAX_CONTROL_PARAMS];
    int32_t pages;
    int32_t bidi;
};

// An input colour space: a built-in one or a user one of profiles.lst.
struct desc_colorspace {
    int32_t id;
    const char *name;
    const char *file;
    const char *description;
};

// One choice of a printer setting: the number n of its item "Choice<n>" and its text.
struct desc_setting_choice {
    int32_t value;
    const char *text;
};

// A printer setting: section "Setting<letter>", letters A to T.
struct desc_setting {
    int32_t letter_index;
    const char *name;
    int32_t choice_count;
    desc_setting_choice choices[QF_DESC_MAX_CHOICES];
};

// A halftone screen of screens.lst.
struct desc_screen {
    int32_t id;
    const char *name;
    int32_t cartridge_id;
    int32_t paper_id;
    int32_t quality_id;
    int32_t halftone_mode;
    int32_t ink_saturation;
    int32_t lpi;
    int32_t angle;
    int32_t shape;
    int32_t multiblack;
    int32_t min_inkdrop_size;
    int32_t width_correction;
    int32_t length_correction;
};

// A roll width offered on roll feeds.
struct desc_roll_width {
    const char *name;
    int32_t width;
};

struct printer_description {
    // ---- printer and driver ----
    const char *module;        // printer family: "Canon", "Epson", "HP", "Image", ...
    const char *printer_id;
    int32_t printer_number;
    int32_t colour_printer;
    int32_t cmyk_proof;
    int32_t dtf;
    int32_t model_variant;
    int32_t roll_feed;
    int32_t cut_roll_feed;
    int32_t capability[3];
    int32_t custom_pagesize;
    int32_t custom_borderless;
    int32_t channel_count;
    int32_t channel_ids[QF_DESC_MAX_CHANNELS];
    int32_t dtf_channel_count;
    int32_t dtf_channel_ids[QF_DESC_MAX_CHANNELS];
    int32_t max_ink_levels;
    int32_t gdi_driver;
    const char *gdi_driver_text;
    int32_t public_devmode_len;
    int32_t private_devmode_len;

    // ---- GUI section ----
    const char *gui_mode;
    const char *gui_flags;
    const char *oem_dir;       // the reader's oem subdirectory name (empty when none)
    const char *gui_label;
    const char *gui_icon;
    const char *ink_factor;
    const char *ink_unit;
    uint32_t gui_flag_bits;

    // ---- default choices ([Default]) ----
    int32_t def_cartridge;
    int32_t def_paper;
    int32_t def_quality;
    int32_t def_pagesize;
    int32_t def_feed;
    int32_t def_tray;
    int32_t def_duplex;
    int32_t def_duplex_adjust;
    int32_t def_colormode;
    int32_t def_dithering;
    int32_t profile_3c;
    int32_t profile_max_ink;
    int32_t profile_icc_mode;
    int32_t rotate_page;
    int32_t def_customborderless;
    int32_t force_mirror;
    int32_t screen_mode;
    int32_t screen_lpi;
    int32_t screen_angle;
    int32_t screen_shape;

    // ---- cartridges ----
    int32_t cartridge_count;
    desc_cartridge cartridges[QF_DESC_MAX_CARTRIDGES];

    // ---- papers (description papers, then profile papers) ----
    int32_t paper_first_shown;
    int32_t paper_shown_count;
    int32_t paper_count;
    desc_paper papers[QF_DESC_MAX_PAPERS];

    // ---- paper classes ----
    int32_t paperclass_count;
    desc_paperclass paperclasses[QF_DESC_MAX_PAPERCLASSES];

    // ---- print modes ----
    int32_t mode_count;
    desc_mode modes[QF_DESC_MAX_MODES];

    // ---- page sizes and the size choice list ----
    int32_t pagesize_count;
    desc_pagesize pagesizes[QF_DESC_MAX_PAGESIZES];
    int32_t size_choice_count;
    desc_size_choice size_choices[QF_DESC_MAX_PAGESIZES];

    // ---- feeds, trays, duplex modes ----
    int32_t feed_count;
    desc_feed feeds[QF_DESC_MAX_FEEDS];
    int32_t tray_count;
    desc_tray trays[QF_DESC_MAX_TRAYS];
    int32_t duplex_count;
    desc_duplex duplex[QF_DESC_MAX_DUPLEX];
    int32_t duplex_adjust_count;
    desc_duplex_adjust duplex_adjust[QF_DESC_MAX_DUPLEX_ADJUST];

    // ---- controls ----
    int32_t control_count;
    desc_control controls[QF_DESC_MAX_CONTROLS];

    // ---- colour spaces ----
    int32_t rgb_count;
    desc_colorspace rgb[QF_DESC_MAX_COLORSPACES];
    int32_t cmyk_count;
    desc_colorspace cmyk[QF_DESC_MAX_COLORSPACES];

    // ---- settings ----
    int32_t setting_count;
    desc_setting settings[QF_DESC_MAX_SETTINGS];

    // ---- screens ----
    int32_t screen_count;
    desc_screen screens[QF_DESC_MAX_SCREENS];

    // ---- borderless and roll data ----
    int32_t cd_size_id;             // 0 when the description has no CD size
    int32_t first_borderless_id;    // 0 when the description has no borderless size
    int32_t overprint[4];           // left, right, top, bottom
    int32_t borderless_width_count;
    int32_t borderless_widths[QF_DESC_MAX_BORDERLESS_WIDTHS];
    int32_t roll_width_count;
    desc_roll_width roll_widths[QF_DESC_MAX_ROLL_WIDTHS];
};

#endif
