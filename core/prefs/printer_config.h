// printer_config: one printer configuration (one print queue of this driver), with the
// administrator part (names, port, driver) and the user part (the driver settings).
#ifndef QF_PREFS_PRINTER_CONFIG_H
#define QF_PREFS_PRINTER_CONFIG_H

#include <cstdint>

// Capacity of the configuration texts and of the queue state message.
#define QF_CONFIG_TEXT 128
#define QF_CONFIG_MESSAGE 260
// Number of printer settings a configuration keeps.
#define QF_CONFIG_SETTINGS 20
// Number of profile description texts (order number ... paper name).
#define QF_CONFIG_PROFILE_TEXTS 7

// Value of the screen all-black bits and the white-ink bits of a new configuration.
#define QF_ALL_BITS_28 268435455

// Positions of the queue status values.
enum { QF_QSTAT_ACCEPTING = 0, QF_QSTAT_STATE = 1, QF_QSTAT_JOBCOUNT = 2, QF_QSTAT_PURGE = 3 };

// Positions of the profile description texts.
enum {
    QF_PTEXT_ORDERNUMBER = 0,
    QF_PTEXT_USERNAME,
    QF_PTEXT_EMAIL,
    QF_PTEXT_INKMAKER,
    QF_PTEXT_INKNAME,
    QF_PTEXT_PAPERMAKER,
    QF_PTEXT_PAPERNAME
};

struct printer_config {
    // ---- administrator part ----
    int32_t changed;             // "Changed": queue must be set up again
    int32_t reset_ink_counter;   // "Resetinkcounter"
    int32_t reserved_flag;       // cleared on load
    int32_t foreign;             // a queue of another driver; never written
    int32_t user_file;           // the user part belongs to the user's own file
    int32_t number;              // number of the section name
    char section_name[QF_CONFIG_TEXT];
    char spool_dir[QF_CONFIG_TEXT]; // built on request
    int32_t is_default;          // "Default"
    char short_name[QF_CONFIG_TEXT]; // "Short": the queue name
    char name[QF_CONFIG_TEXT];   // "Name": the display name
    int32_t port_type;           // "Port": index of the port keyword, 0..6
    int32_t device_choice;       // row of the device list
    int32_t queue_status[4];     // accepting, state, job count, purge request
    char state_message[QF_CONFIG_MESSAGE];
    char device_name[QF_CONFIG_TEXT];      // "Devicename"
    char file_name[QF_CONFIG_TEXT];        // "Filename"
    char remote_printer[QF_CONFIG_TEXT];   // "Remoteprinter"
    char remote_server[QF_CONFIG_TEXT];    // "Remoteserver"
    char remote_user[QF_CONFIG_TEXT];      // "Remoteuser"
    char remote_password[QF_CONFIG_TEXT];  // "Remotepassword": clear in memory, scrambled on disk
    char remote_workgroup[QF_CONFIG_TEXT]; // "Remoteworkgroup"
    char remote_ip[QF_CONFIG_TEXT];        // "Remoteip"
    char remote_socket[QF_CONFIG_TEXT];    // "Remotesocket"
    char remote_uri[QF_CONFIG_TEXT];       // "Remoteuri"
    char queue_uri[QF_CONFIG_TEXT];        // device URI reported by the print server
    char redirect_queue[QF_CONFIG_TEXT];   // "Redirectqueue"
    char redirect_monitor[QF_CONFIG_TEXT]; // "Redirectmonitor"
    char driver[QF_CONFIG_TEXT];           // "Driver": name of the printer description

    // ---- user part ----
    int32_t colormode_id;
    int32_t cartridge_id;
    int32_t paper_id;
    int32_t quality_id;
    int32_t pagesize_id;
    int32_t custom_width;
    int32_t custom_height;
    int32_t feed_id;
    int32_t tray_id;
    int32_t duplex_id;
    int32_t duplexmode_id;
    int32_t duplex_adjust;
    int32_t copies;
    int32_t collate;
    int32_t dithering_id;
    int32_t mirror;
    int32_t flip;
    int32_t rotate;
    int32_t autorotate;
    int32_t rollwidth;
    int32_t colorspace_id;
    int32_t cmykspace_id;
    int32_t num_settings;
    int32_t settings[QF_CONFIG_SETTINGS];
    int32_t preview_id;
    int32_t truematch;
    int32_t usercolor;
    int32_t brightness;
    int32_t contrast;
    int32_t inkvolume;
    int32_t shadows;
    int32_t screengamma;
    int32_t gamut;
    int32_t adjust_y;
    int32_t adjust_m;
    int32_t adjust_c;
    int32_t adjust_k;
    int32_t limit_y;
    int32_t limit_m;
    int32_t limit_c;
    int32_t limit_k;
    int32_t inklimit;
    int32_t spare_ink;
    int32_t bright_c;
    int32_t bright_m;
    int32_t ucr;
    int32_t tac;
    int32_t intent;
    int32_t greytone_a;
    int32_t greytone_b;
    int32_t reflight;
    int32_t gs_xscale;
    int32_t gs_yscale;
    int32_t gs_xoffset;
    int32_t gs_yoffset;
    int32_t gs_screenlpi;
    int32_t gs_buffer;
    int32_t pic_nomargins;
    int32_t pic_left;
    int32_t pic_top;
    int32_t pic_width;
    int32_t pic_height;
    int32_t pic_centerx;
    int32_t pic_centery;
    int32_t pic_aspect;
    int32_t a2ps_defaults;
    int32_t a2ps_landscape;
    int32_t a2ps_borders;
    int32_t a2ps_headers;
    int32_t a2ps_columns;
    int32_t landscape;
    int32_t number_up;
    int32_t text_cpi;
    int32_t text_lpi;
    int32_t prettyprint;
    int32_t image_x;
    int32_t image_y;
    int32_t image_scaling;
    int32_t use_image_scaling;
    int32_t image_dpi;
    int32_t use_image_dpi;
    int32_t driver_gui_mode;
    int32_t current_screen;      // index of the current screen preset
    int32_t screen_enabled;
    int32_t screen_halftone;
    int32_t screen_multiblack;
    int32_t screen_inksaturation;
    int32_t screen_halftone_preset;
    int32_t screen_lpi;          // working value of the store (item 225)
    int32_t screen_lpi_k;
    int32_t screen_lpi_c;
    int32_t screen_lpi_m;
    int32_t screen_lpi_y;
    int32_t screen_angle_k;
    int32_t screen_angle_c;
    int32_t screen_angle_m;
    int32_t screen_angle_y;
    int32_t screen_shape;
    int32_t screen_allblack_bits;
    int32_t screen_separation_bits;
    int32_t screen_inkdropsize;
    int32_t dtf_white_intensity;
    int32_t dtf_black_intensity;
    int32_t dtf_choke;
    int32_t dtf_threshold;
    int32_t dtf_maskmode;
    int32_t dtf_white_on_top;
    int32_t dtf_white_bits;
    int32_t width_correction;
    int32_t height_correction;
    char profile_texts[QF_CONFIG_PROFILE_TEXTS][QF_CONFIG_TEXT];
    int32_t newpaper_maxink;     // item 170; -1: the description's value

    // ---- current choices (indexes of the store's lists) ----
    int32_t cur_porttype;
    int32_t cur_printer;
    int32_t cur_colormode;
    int32_t cur_preview;
    int32_t cur_cartridge;
    int32_t cur_paper;
    int32_t cur_quality;
    int32_t cur_pagesize;
    int32_t cur_newsize;
    int32_t borderless_expand;   // "Borderlessexpand", 0..4
    int32_t cur_feed;
    int32_t cur_tray;
    int32_t cur_duplex;
    int32_t cur_duplexmode;
    int32_t cur_dithering;
    int32_t cur_profilepaper;
    int32_t cur_colorspace;
    int32_t cur_cmykspace;

    // ---- working fields of the store ----
    int32_t borderless;          // item 46: borderless member of the size choice
    int32_t profile3c;           // item 171 as set
    char port_address[QF_CONFIG_TEXT]; // item 18
};

#endif
