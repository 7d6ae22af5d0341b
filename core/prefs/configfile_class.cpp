// configfile_class: the configuration list with the reader and the writer of "quillforge.cfg".
// Keys, their order and their defaults are tables; the steps follow the file's sections.
#include "prefs/configfile_class.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "prefs/pref_items.h"
#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

#define F(f) static_cast<int32_t>(offsetof(printer_config, f))
// A value position that is read and dropped, or written as 0.
#define ZERO -2
#define NONE -1

namespace {

// How a key of the user part is read.
enum user_key_mode {
    UK_REQUIRED,   // one value; a missing key ends the part (the cursor logs it)
    UK_OPTIONAL,   // one value; a missing key keeps the default
    UK_ALL,        // optional, but once present every value is required (messages)
    UK_PARTIAL,    // optional; as many values as are present
    UK_REQ_ALL,    // required with every value (messages)
    UK_FIRST_REQ   // the first value required, the others optional
};

struct user_key {
    const char *key;
    int mode;
    int count;
    int32_t fields[4];       // NONE: no more values; ZERO: read and dropped
    int32_t defaults[4];     // set before the key is read (not for required values)
    int has_defaults;
    const char *messages[4]; // a missing value of UK_ALL / UK_REQ_ALL
    const char *item_message; // a missing key of UK_REQ_ALL
};

#define MSG "configfile_class::read_user_part: "
#define REQ(key, field) {key, UK_REQUIRED, 1, {field, NONE, NONE, NONE}, {0}, 0, {nullptr}, nullptr}
#define OPT(key, field, def)                                                                    \
    {key, UK_OPTIONAL, 1, {field, NONE, NONE, NONE}, {def}, 1, {nullptr}, nullptr}

// The user part in reading order.
const user_key user_keys_read[] = {
    REQ("Colormode", F(colormode_id)),
    REQ("Preview", F(preview_id)),
    REQ("Cartridge", F(cartridge_id)),
    REQ("Paper", F(paper_id)),
    REQ("Quality", F(quality_id)),
    REQ("Pagesize", F(pagesize_id)),
    {"Borderlessexpand", UK_ALL, 1, {F(borderless_expand), NONE, NONE, NONE}, {2}, 1,
     {MSG "param 'borderlessexpand' not found"}, nullptr},
    {"Customsize", UK_ALL, 2, {F(custom_width), F(custom_height), NONE, NONE}, {5000, 7000}, 1,
     {MSG "param 'customwidth' not found", MSG "param 'customheight' not found"}, nullptr},
    REQ("Feed", F(feed_id)),
    REQ("Tray", F(tray_id)),
    {"Duplex", UK_FIRST_REQ, 3, {F(duplex_id), F(duplex_adjust), F(duplexmode_id), NONE},
     {0, 0, 0}, 1, {nullptr}, nullptr},
    OPT("Copies", F(copies), 1),
    REQ("Dithering", F(dithering_id)),
    OPT("Truematch", F(truematch), 1),
    OPT("Mirror", F(mirror), 0),
    OPT("Usercolor", F(usercolor), 0),
    OPT("Brightness", F(brightness), 0),
    OPT("Contrast", F(contrast), 0),
    OPT("Screengamma", F(screengamma), 180),
    OPT("Inkvolume", F(inkvolume), 0),
    OPT("Flip", F(flip), 0),
    OPT("Rotate", F(rotate), 0),
    OPT("Autorotate", F(autorotate), 0),
    OPT("Rollwidth", F(rollwidth), 0),
    OPT("Shadows", F(shadows), 0),
    OPT("DriverGuiMode", F(driver_gui_mode), 1),
    OPT("ScreenEnabled", F(screen_enabled), 0),
    OPT("ScreenHalftone", F(screen_halftone), 0),
    OPT("ScreenMultiblack", F(screen_multiblack), 0),
    OPT("ScreenInksaturation", F(screen_inksaturation), 100),
    OPT("ScreenHalftonePreset", F(screen_halftone_preset), 0),
    {"ScreenLPI_KCMY", UK_PARTIAL, 4,
     {F(screen_lpi_k), F(screen_lpi_c), F(screen_lpi_m), F(screen_lpi_y)},
     {50000, 50000, 50000, 50000}, 1, {nullptr}, nullptr},
    {"ScreenAngle_KCMY", UK_PARTIAL, 4,
     {F(screen_angle_k), F(screen_angle_c), F(screen_angle_m), F(screen_angle_y)},
     {45000, 15000, 75000, 0}, 1, {nullptr}, nullptr},
    OPT("ScreenAllblackbits", F(screen_allblack_bits), QF_ALL_BITS_28),
    OPT("ScreenSeparationbits", F(screen_separation_bits), 0),
    OPT("ScreenInkdropsize", F(screen_inkdropsize), 0),
    OPT("ScreenShape", F(screen_shape), 3),
    OPT("WidthCorrection", F(width_correction), 0),
    OPT("HeightCorrection", F(height_correction), 0),
    OPT("DTFWhiteIntensity", F(dtf_white_intensity), 100),
    OPT("DTFBlackIntensity", F(dtf_black_intensity), 60),
    OPT("DTFChoke", F(dtf_choke), 0),
    OPT("DTFThreshold", F(dtf_threshold), 255),
    OPT("DTFMaskMode", F(dtf_maskmode), 0),
    OPT("DTFWhiteOnTop", F(dtf_white_on_top), 1),
    OPT("DTFWhiteBits", F(dtf_white_bits), QF_ALL_BITS_28),
    OPT("Colorsaturation", F(gamut), 0),
    {"Intensity_KCMY", UK_ALL, 4, {F(adjust_k), F(adjust_c), F(adjust_m), F(adjust_y)},
     {0, 0, 0, 0}, 1,
     {MSG "param 'black_intensity not found", MSG "param 'cyan_intensity' not found",
      MSG "param 'magenta_intensity' not found", MSG "param 'yellow_intensity' not found"},
     nullptr},
    {"Limit_KCMY", UK_ALL, 4, {F(limit_k), F(limit_c), F(limit_m), F(limit_y)}, {0, 0, 0, 0}, 1,
     {MSG "param 'black_limit not found", MSG "param 'cyan_limit' not found",
      MSG "param 'magenta_limit' not found", MSG "param 'yellow_limit' not found"},
     nullptr},
    {"Bright_KCMY", UK_ALL, 4, {ZERO, F(bright_c), F(bright_m), ZERO}, {0, 0, 0, 0}, 1,
     {MSG "param 'bright_black not found", MSG "param 'bright_cyan' not found",
      MSG "param 'bright_magenta' not found", MSG "param 'bright_yellow' not found"},
     nullptr},
    OPT("Inklimit", F(inklimit), 0),
    OPT("UCR", F(ucr), 0),
    OPT("TAC", F(tac), 0),
    OPT("Colorspace", F(colorspace_id), 0),
    OPT("CMYKspace", F(cmykspace_id), 0),
    OPT("Intent", F(intent), 1),
    {"Greytone_AB", UK_ALL, 2, {F(greytone_a), F(greytone_b), NONE, NONE}, {0, 0}, 1,
     {MSG "param 'greytone_a' not found", MSG "param 'greytone_b' not found"}, nullptr},
    OPT("RefLight", F(reflight), 6500),
    REQ("GS_X_Scale", F(gs_xscale)),
    REQ("GS_Y_Scale", F(gs_yscale)),
    REQ("GS_X_Offset", F(gs_xoffset)),
    REQ("GS_Y_Offset", F(gs_yoffset)),
    REQ("GS_Screen_Lpi", F(gs_screenlpi)),
    REQ("GS_Buffer", F(gs_buffer)),
    REQ("PIC_Ignore_Margins", F(pic_nomargins)),
    {"PIC_Position", UK_REQ_ALL, 2, {F(pic_left), F(pic_top), NONE, NONE}, {0}, 0,
     {MSG "param 'pic_left' not found", MSG "param 'pic_top' not found"},
     MSG "item 'pic_position' not found"},
    {"PIC_Size", UK_REQ_ALL, 2, {F(pic_width), F(pic_height), NONE, NONE}, {0}, 0,
     {MSG "param 'pic_width' not found", MSG "param 'pic_height' not found"},
     MSG "item 'pic_size' not found"},
    {"PIC_Center", UK_REQ_ALL, 2, {F(pic_centerx), F(pic_centery), NONE, NONE}, {0}, 0,
     {MSG "param 'pic_center_x' not found", MSG "param 'pic_center_y' not found"},
     MSG "item 'pic_center' not found"},
    REQ("PIC_Aspect", F(pic_aspect)),
    REQ("A2PS_Defaults", F(a2ps_defaults)),
    REQ("A2PS_Landscape", F(a2ps_landscape)),
    OPT("A2PS_Borders", F(a2ps_borders), 1),
    OPT("A2PS_Headers", F(a2ps_headers), 1),
    REQ("A2PS_Columns", F(a2ps_columns)),
    OPT("Landscape", F(landscape), 0),
    OPT("Number_Up", F(number_up), 1),
    OPT("Image_X", F(image_x), 1),
    OPT("Image_Y", F(image_y), 1),
    OPT("Image_Scaling", F(image_scaling), 100),
    OPT("Use_Image_Scaling", F(use_image_scaling), 0),
    OPT("Image_DPI", F(image_dpi), 300),
    OPT("Use_Image_DPI", F(use_image_dpi), 0),
    OPT("Text_CPI", F(text_cpi), 10),
    OPT("Text_LPI", F(text_lpi), 6),
    OPT("Pretty_Print", F(prettyprint), 0),
};

// One key of the user part in writing order: its values (ZERO writes 0).
struct write_key {
    const char *key;
    int count;
    int32_t fields[4];
};

#define W1(key, field) {key, 1, {field, NONE, NONE, NONE}}

const write_key user_keys_write[] = {
    W1("Colormode", F(colormode_id)),
    W1("Preview", F(preview_id)),
    W1("Cartridge", F(cartridge_id)),
    W1("Paper", F(paper_id)),
    W1("Quality", F(quality_id)),
    W1("Pagesize", F(pagesize_id)),
    W1("Borderlessexpand", F(borderless_expand)),
    {"Customsize", 2, {F(custom_width), F(custom_height), NONE, NONE}},
    W1("Feed", F(feed_id)),
    W1("Tray", F(tray_id)),
    {"Duplex", 3, {F(duplex_id), F(duplex_adjust), F(duplexmode_id), NONE}},
    W1("Copies", F(copies)),
    W1("Dithering", F(dithering_id)),
    W1("Truematch", F(truematch)),
    W1("Mirror", F(mirror)),
    W1("Flip", F(flip)),
    W1("Rotate", F(rotate)),
    W1("Autorotate", F(autorotate)),
    W1("Rollwidth", F(rollwidth)),
    W1("Usercolor", F(usercolor)),
    W1("Brightness", F(brightness)),
    W1("Contrast", F(contrast)),
    W1("Screengamma", F(screengamma)),
    W1("Inkvolume", F(inkvolume)),
    W1("Shadows", F(shadows)),
    W1("DriverGuiMode", F(driver_gui_mode)),
    W1("ScreenEnabled", F(screen_enabled)),
    W1("ScreenHalftone", F(screen_halftone)),
    W1("ScreenMultiblack", F(screen_multiblack)),
    W1("ScreenInksaturation", F(screen_inksaturation)),
    W1("ScreenHalftonePreset", F(screen_halftone_preset)),
    {"ScreenLPI_KCMY", 4, {F(screen_lpi_k), F(screen_lpi_c), F(screen_lpi_m), F(screen_lpi_y)}},
    {"ScreenAngle_KCMY", 4,
     {F(screen_angle_k), F(screen_angle_c), F(screen_angle_m), F(screen_angle_y)}},
    W1("ScreenAllblackbits", F(screen_allblack_bits)),
    W1("ScreenSeparationbits", F(screen_separation_bits)),
    W1("ScreenInkdropsize", F(screen_inkdropsize)),
    W1("ScreenShape", F(screen_shape)),
    W1("DTFWhiteIntensity", F(dtf_white_intensity)),
    W1("DTFBlackIntensity", F(dtf_black_intensity)),
    W1("DTFChoke", F(dtf_choke)),
    W1("DTFThreshold", F(dtf_threshold)),
    W1("DTFMaskMode", F(dtf_maskmode)),
    W1("DTFWhiteOnTop", F(dtf_white_on_top)),
    W1("DTFWhiteBits", F(dtf_white_bits)),
    W1("WidthCorrection", F(width_correction)),
    W1("HeightCorrection", F(height_correction)),
    W1("Colorsaturation", F(gamut)),
    {"Intensity_KCMY", 4, {F(adjust_k), F(adjust_c), F(adjust_m), F(adjust_y)}},
    {"Limit_KCMY", 4, {F(limit_k), F(limit_c), F(limit_m), F(limit_y)}},
    W1("Inklimit", F(inklimit)),
    {"Bright_KCMY", 4, {ZERO, F(bright_c), F(bright_m), ZERO}},
    W1("UCR", F(ucr)),
    W1("TAC", F(tac)),
    W1("Colorspace", F(colorspace_id)),
    W1("CMYKspace", F(cmykspace_id)),
    W1("Intent", F(intent)),
    {"Greytone_AB", 2, {F(greytone_a), F(greytone_b), NONE, NONE}},
    W1("RefLight", F(reflight)),
    W1("GS_X_Scale", F(gs_xscale)),
    W1("GS_Y_Scale", F(gs_yscale)),
    W1("GS_X_Offset", F(gs_xoffset)),
    W1("GS_Y_Offset", F(gs_yoffset)),
    W1("GS_Screen_Lpi", F(gs_screenlpi)),
    W1("GS_Buffer", F(gs_buffer)),
    W1("PIC_Ignore_Margins", F(pic_nomargins)),
    {"PIC_Position", 2, {F(pic_left), F(pic_top), NONE, NONE}},
    {"PIC_Size", 2, {F(pic_width), F(pic_height), NONE, NONE}},
    {"PIC_Center", 2, {F(pic_centerx), F(pic_centery), NONE, NONE}},
    W1("PIC_Aspect", F(pic_aspect)),
    W1("A2PS_Defaults", F(a2ps_defaults)),
    W1("A2PS_Landscape", F(a2ps_landscape)),
    W1("A2PS_Borders", F(a2ps_borders)),
    W1("A2PS_Headers", F(a2ps_headers)),
    W1("A2PS_Columns", F(a2ps_columns)),
    W1("Landscape", F(landscape)),
    W1("Number_Up", F(number_up)),
    W1("Image_X", F(image_x)),
    W1("Image_Y", F(image_y)),
    W1("Image_Scaling", F(image_scaling)),
    W1("Use_Image_Scaling", F(use_image_scaling)),
    W1("Image_DPI", F(image_dpi)),
    W1("Use_Image_DPI", F(use_image_dpi)),
    W1("Text_CPI", F(text_cpi)),
    W1("Text_LPI", F(text_lpi)),
    W1("Pretty_Print", F(prettyprint)),
};

// The text keys of the administrator part in writing order ("Remotepassword" is scrambled).
struct admin_text {
    const char *key;
    int32_t field;
};

#define T(key, field) {key, static_cast<int32_t>(offsetof(printer_config, field))}

const admin_text admin_texts_write[] = {
    T("Devicename", device_name),       T("Filename", file_name),
    T("Remoteprinter", remote_printer), T("Remoteserver", remote_server),
    T("Remoteuser", remote_user),       T("Remotepassword", remote_password),
    T("Remoteworkgroup", remote_workgroup), T("Remoteip", remote_ip),
    T("Remotesocket", remote_socket),   T("Remoteuri", remote_uri),
    T("Driver", driver),                T("Redirectqueue", redirect_queue),
    T("Redirectmonitor", redirect_monitor),
};

int32_t *int_at(printer_config *rec, int32_t offset)
{
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(rec) + offset);
}

int32_t int_of(const printer_config *rec, int32_t offset)
{
    return *reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(rec) + offset);
}

const char *text_of(const printer_config *rec, int32_t offset)
{
    return reinterpret_cast<const char *>(rec) + offset;
}

// Stores a value read for one position of a key (dropped for ZERO).
void store_value(printer_config *rec, int32_t field, int32_t value)
{
    if (field >= 0)
        *int_at(rec, field) = value;
}

// What take_value found.
enum { TV_VALUE = 0, TV_NONE = 1, TV_EMPTY = 2 };

// The first (or next) value of the current item as a number: TV_VALUE; TV_NONE when the item
// has no more values; TV_EMPTY for a value written as nothing ("Key=", "Key=1,,3"), which is
// read as if it were missing.
int take_value(ini_class *ini, int first, int32_t *v)
{
    const char *text = first ? ini->first_param() : ini->next_param();
    if (!text || !ini->get_param())
        return TV_NONE;
    if (!text[0])
        return TV_EMPTY;
    *v = static_cast<int32_t>(ini->get_param()->get_number());
    return TV_VALUE;
}

// Reads one key of the user part: 0, or 1 when the part must end. An empty value counts as a
// missing one: a missing required key ends the part, an optional key or one value of several
// keeps its default.
int read_user_key(ini_class *ini, printer_config *rec, const user_key &k)
{
    int32_t v = 0;
    if (k.mode == UK_REQUIRED || k.mode == UK_FIRST_REQ) {
        if (ini->getitemstring(k.key, &v) != 0)
            return 1;
        if (ini->get_param() && !ini->get_param()->text[0]) {
            g_os->printlog_nolf("configfile_class::read_user_part: no value for ");
            g_os->printlog_text(k.key);
            return 1;
        }
        store_value(rec, k.fields[0], v);
        for (int i = 1; i < k.count; i++) {
            int found = take_value(ini, 0, &v);
            if (found == TV_NONE)
                break;
            if (found == TV_VALUE)
                store_value(rec, k.fields[i], v);
        }
        return 0;
    }

    int values = 0;
    if (ini->select_item(k.key) == 0) {
        for (int i = 0; i < k.count; i++) {
            int found = take_value(ini, i == 0, &v);
            if (found == TV_EMPTY)
                continue;
            if (found == TV_VALUE) {
                store_value(rec, k.fields[i], v);
                values++;
                continue;
            }
            // Fewer values than the key has: a key that needs them all ends the part, unless
            // it held no value at all and so counts as missing.
            if (values && (k.mode == UK_ALL || k.mode == UK_REQ_ALL)) {
                g_os->printlog(k.messages[i]);
                return 1;
            }
            // An optional single value or a partial list keeps its defaults.
            break;
        }
    }
    if (!values && k.mode == UK_REQ_ALL) {
        g_os->printlog(k.item_message);
        return 1;
    }
    return 0;
}

// The keys that begin the groups of the user part: before each group every field of the group
// takes its default, so a part that ends within a group leaves the whole group at defaults.
const char *const user_group_starts[] = {
    "Colormode", "Borderlessexpand", "Customsize", "Feed", "Truematch", "Intensity_KCMY",
    "Limit_KCMY", "Bright_KCMY", "Inklimit", "GS_X_Scale", "PIC_Position", "PIC_Aspect",
    "Landscape",
};

int starts_group(const char *key)
{
    for (const char *start : user_group_starts)
        if (strcmp(start, key) == 0)
            return 1;
    return 0;
}

// Gives the fields of the group that begins at keys[first] their defaults.
void set_group_defaults(printer_config *rec, const user_key *keys, size_t count, size_t first)
{
    for (size_t j = first; j < count && (j == first || !starts_group(keys[j].key)); j++)
        if (keys[j].has_defaults)
            for (int i = 0; i < keys[j].count; i++)
                store_value(rec, keys[j].fields[i], keys[j].defaults[i]);
}

// Copies a required text of the administrator part: 0, or 1 when it is missing.
int read_text(ini_class *ini, const char *key, char *dst)
{
    const char *text = ini->getitemstring(key);
    if (!text)
        return 1;
    support::safe_strncpy(dst, text, QF_CONFIG_TEXT);
    return 0;
}

// Copies an optional text when the key is present with a value.
void read_optional_text(ini_class *ini, const char *key, char *dst)
{
    if (ini->select_item(key) != 0)
        return;
    const char *text = ini->first_param();
    if (text)
        support::safe_strncpy(dst, text, QF_CONFIG_TEXT);
}

int put_number(ini_class *ini, const char *key, int64_t value)
{
    int result = ini->add_item(key);
    return result ? result : ini->add_number(value);
}

int put_string(ini_class *ini, const char *key, const char *text)
{
    int result = ini->add_item(key);
    return result ? result : ini->add_string(text);
}

// The parser restores scrambled values in place; before a read file is written back, every
// stored password gets its scrambled form again.
int rescramble_passwords(ini_class *ini)
{
    for (const char *name = ini->first_section(); name; name = ini->next_section()) {
        if (ini->select_item("Remotepassword") != 0)
            continue;
        const char *text = ini->first_param();
        if (!text || !text[0])
            continue;
        char clear[QF_CONFIG_TEXT];
        support::safe_strncpy(clear, text, sizeof(clear));
        int result = ini->delete_param();
        if (result == QF_OK)
            result = ini->add_cryptstring(clear);
        memset(clear, 0, sizeof(clear));
        if (result != QF_OK)
            return result;
    }
    return QF_OK;
}

} // namespace

configfile_class::configfile_class()
    : count_(0), foreign_count_(0), admin_mode_(0), highest_number_(0), records_(nullptr)
{
    path_[0] = 0;
}

configfile_class::~configfile_class()
{
    close();
}

int configfile_class::init_list()
{
    if (records_)
        return QF_OK;
    records_ = static_cast<printer_config **>(malloc_ff(sizeof(printer_config *) * QF_MAX_CONFIGS));
    if (!records_)
        return QF_NO_MEMORY;
    return QF_OK;
}

void configfile_class::close()
{
    if (records_) {
        for (int i = 0; i < count_; i++)
            free(records_[i]);
        free(records_);
    }
    records_ = nullptr;
    count_ = 0;
    foreign_count_ = 0;
}

int configfile_class::read(int admin_mode)
{
    close();
    admin_mode_ = admin_mode;
    highest_number_ = 0;
    int result = init_list();
    if (result != QF_OK)
        return result;

    g_os->get_config_dir(path_);
    os_class::append_path(path_, QF_CONFIG_FILE);
    result = open_config_file(path_, 1);
    if (result == QF_NO_MEMORY)
        return result;
    if (result != QF_OK || admin_mode)
        return QF_OK;

    g_os->create_user_dir();
    g_os->get_user_dir(path_);
    os_class::append_path(path_, QF_CONFIG_FILE);
    open_config_file(path_, 0);
    return QF_OK;
}

int configfile_class::open_config_file(const char *path, int flag)
{
    ini_class ini;
    if (ini.open(path) != 0)
        return QF_OK;
    if (ini.select_section(QF_CONFIG_HEADER) != 0) {
        g_os->printlog("configfile_class::open_config_file: wrong file contents");
        return QF_NOT_FOUND;
    }

    if (flag) {
        for (;;) {
            // The record is filled in a block of its own and enters the list only when it was
            // read completely and the list has room for it.
            printer_config *rec = static_cast<printer_config *>(malloc_ff(sizeof(printer_config)));
            if (!rec)
                return QF_NO_MEMORY;
            memset(rec, 0, sizeof(*rec));
            if (read_next_config(&ini, rec) != 0) {
                free(rec);
                break;
            }
            rec->reserved_flag = 0;
            rec->user_file = 0;
            rec->number = 0;
            if (strlen(rec->section_name) > 5)
                rec->number = static_cast<int32_t>(strtol(rec->section_name + 5, nullptr, 10));
            if (rec->number > highest_number_)
                highest_number_ = rec->number;
            records_[count_++] = rec;
        }
        return QF_OK;
    }

    for (int i = 0; i < count_; i++) {
        if (records_[i]->foreign || ini.select_section(records_[i]->section_name) != 0)
            continue;
        read_user_part(&ini, records_[i]);
        records_[i]->user_file = 1;
    }
    return QF_OK;
}

int configfile_class::read_next_config(ini_class *ini, printer_config *rec)
{
    if (count_ >= QF_MAX_CONFIGS) {
        g_os->printlog("configfile_class::read_next_config: max number of configs reached");
        return QF_NOT_FOUND;
    }
    const char *name = ini->next_section();
    if (!name)
        return QF_FAILED;
    support::safe_strncpy(rec->section_name, name, sizeof(rec->section_name));
    int result = read_admin_part(ini, rec);
    if (result == QF_OK)
        result = read_user_part(ini, rec);
    return result;
}

int configfile_class::read_admin_part(ini_class *ini, printer_config *rec)
{
    ini->set_name("config_class::read_admin_part");
    rec->changed = 0;
    rec->reset_ink_counter = 0;
    rec->foreign = 0;

    const char *flag_keys[2] = {"Changed", "Resetinkcounter"};
    int32_t *flag_fields[2] = {&rec->changed, &rec->reset_ink_counter};
    for (int i = 0; i < 2; i++) {
        if (ini->select_item(flag_keys[i]) != 0)
            continue;
        int32_t v;
        if (take_value(ini, 1, &v) == TV_VALUE)
            *flag_fields[i] = v;
    }

    int32_t v;
    if (ini->getitemstring("Default", &v) != 0)
        return 1;
    rec->is_default = v;
    if (read_text(ini, "Name", rec->name) || read_text(ini, "Short", rec->short_name))
        return 1;

    const char *port = ini->getitemstring("Port");
    if (!port)
        return 1;
    rec->port_type = pref_porttype_index(port);
    rec->device_choice = 0;

    if (ini->select_item("Devicename") == 0) {
        if (read_text(ini, "Devicename", rec->device_name) ||
            read_text(ini, "Filename", rec->file_name) ||
            read_text(ini, "Remoteprinter", rec->remote_printer))
            return 1;
    } else {
        if (read_text(ini, "Portname", rec->device_name))
            return 1;
        support::safe_strncpy(rec->file_name, rec->device_name, sizeof(rec->file_name));
        support::safe_strncpy(rec->remote_printer, rec->device_name, sizeof(rec->remote_printer));
    }

    const char *server_key = ini->select_item("Remoteserver") == 0 ? "Remoteserver" : "Remotename";
    if (read_text(ini, server_key, rec->remote_server) ||
        read_text(ini, "Remoteuser", rec->remote_user) ||
        read_text(ini, "Remotepassword", rec->remote_password) ||
        read_text(ini, "Remoteworkgroup", rec->remote_workgroup) ||
        read_text(ini, "Remoteip", rec->remote_ip))
        return 1;

    support::safe_strncpy(rec->remote_socket, "9100", sizeof(rec->remote_socket));
    read_optional_text(ini, "Remotesocket", rec->remote_socket);
    rec->remote_uri[0] = 0;
    rec->queue_uri[0] = 0;
    rec->redirect_queue[0] = 0;
    rec->redirect_monitor[0] = 0;
    read_optional_text(ini, "Remoteuri", rec->remote_uri);

    if (read_text(ini, "Driver", rec->driver))
        return 1;

    for (int i = 0; i < 4; i++)
        rec->queue_status[i] = 0;
    rec->state_message[0] = 0;
    read_optional_text(ini, "Redirectqueue", rec->redirect_queue);
    read_optional_text(ini, "Redirectmonitor", rec->redirect_monitor);
    return 0;
}

int configfile_class::read_user_part(ini_class *ini, printer_config *rec)
{
    ini->set_name("config_class::read_user_part");
    const size_t key_count = sizeof(user_keys_read) / sizeof(user_keys_read[0]);
    for (size_t n = 0; n < key_count; n++) {
        const user_key &k = user_keys_read[n];
        if (starts_group(k.key))
            set_group_defaults(rec, user_keys_read, key_count, n);
        if (read_user_key(ini, rec, k) != 0)
            return 1;
        if (k.fields[0] == F(copies))
            rec->collate = 0;
        if (k.fields[0] == F(screen_halftone_preset))
            rec->screen_lpi = 20000;
    }

    for (int i = 0; i < QF_CONFIG_SETTINGS; i++)
        rec->settings[i] = 0;
    int32_t v;
    if (ini->select_item("Settings") == 0) {
        for (int i = 0; i < QF_CONFIG_SETTINGS; i++) {
            int found = take_value(ini, i == 0, &v);
            if (found == TV_NONE)
                break;
            if (found == TV_VALUE)
                rec->settings[i] = v;
        }
    }

    rec->cur_profilepaper = 1;
    for (int i = 0; i < QF_CONFIG_PROFILE_TEXTS; i++)
        rec->profile_texts[i][0] = 0;
    rec->newpaper_maxink = -1;
    rec->spare_ink = 0;
    return 0;
}

// ---- writing ----

int configfile_class::write_admin_part(ini_class *ini, const printer_config *rec)
{
    int result = 0;
    if (g_os->get_save_as_root()) {
        if ((result = put_number(ini, "Changed", rec->changed)) != 0 ||
            (result = put_number(ini, "Resetinkcounter", rec->reset_ink_counter)) != 0)
            return result;
    }
    int port = rec->port_type >= 0 && rec->port_type < qf_porttype_list.count ? rec->port_type : 0;
    if ((result = put_number(ini, "Default", rec->is_default)) != 0 ||
        (result = put_string(ini, "Name", rec->name)) != 0 ||
        (result = put_string(ini, "Short", rec->short_name)) != 0 ||
        (result = put_string(ini, "Port", qf_porttype_list.entries[port].key)) != 0)
        return result;
    for (const admin_text &t : admin_texts_write) {
        const char *text = text_of(rec, t.field);
        if ((result = ini->add_item(t.key)) != 0)
            return result;
        if (t.field == static_cast<int32_t>(offsetof(printer_config, remote_password)) && text[0])
            result = ini->add_cryptstring(text);
        else
            result = ini->add_string(text);
        if (result != QF_OK)
            return result;
    }
    return QF_OK;
}

int configfile_class::write_user_part(ini_class *ini, const printer_config *rec)
{
    int result = 0;
    for (const write_key &k : user_keys_write) {
        if ((result = ini->add_item(k.key)) != 0)
            return result;
        for (int i = 0; i < k.count; i++) {
            int32_t v = k.fields[i] >= 0 ? int_of(rec, k.fields[i]) : 0;
            if ((result = ini->add_number(v)) != 0)
                return result;
        }
    }
    if ((result = ini->add_item("Settings")) != 0)
        return result;
    for (int i = 0; i < QF_CONFIG_SETTINGS; i++)
        if ((result = ini->add_number(rec->settings[i])) != 0)
            return result;
    return 0;
}

int configfile_class::write_section(ini_class *ini, const printer_config *rec, int with_admin)
{
    int result = ini->add_section(rec->section_name);
    if (result == QF_OK && with_admin)
        result = write_admin_part(ini, rec);
    if (result == QF_OK)
        result = write_user_part(ini, rec);
    return result;
}

int configfile_class::holds_section(const char *name) const
{
    for (int i = 0; i < count_; i++)
        if (!records_[i]->foreign && strcmp(records_[i]->section_name, name) == 0)
            return 1;
    return 0;
}

int configfile_class::keep_unheld_sections(ini_class *ini, const char *path) const
{
    if (ini->open(path) != 0)
        return QF_NOT_FOUND;
    if (ini->select_section(QF_CONFIG_HEADER) != 0) {
        ini->close();
        return QF_NOT_FOUND;
    }
    int result = rescramble_passwords(ini);
    if (result != QF_OK)
        return result;
    int at_front = 1;
    const char *name = ini->first_section();
    while (name) {
        if (strcmp(name, QF_CONFIG_HEADER) == 0 || !holds_section(name)) {
            name = ini->next_section();
            at_front = 0;
            continue;
        }
        if ((result = ini->delete_section()) != QF_OK)
            return result;
        // Deleting the first section makes its successor current, any other its predecessor.
        name = at_front ? ini->get_section_name() : ini->next_section();
    }
    ini->select_section(QF_CONFIG_HEADER);
    return QF_OK;
}

int configfile_class::write_file(const char *path, int admin_mode)
{
    ini_class ini;
    // A user's save keeps the sections of configurations the list does not hold, so a list
    // that could not read the configuration file never empties the user's file.
    int result = admin_mode ? QF_NOT_FOUND : keep_unheld_sections(&ini, path);
    if (result == QF_NOT_FOUND) {
        result = ini.new_file();
        if (result == QF_OK)
            result = ini.add_section(QF_CONFIG_HEADER);
    }
    for (int i = 0; result == QF_OK && i < count_; i++) {
        const printer_config *rec = records_[i];
        if (rec->foreign || (!admin_mode && !rec->user_file))
            continue;
        result = write_section(&ini, rec, admin_mode);
    }
    // The configuration file is read by every user's programs and by the print system's
    // filter; the user's own file stays readable by the user only.
    if (result == QF_OK)
        result = admin_mode ? ini.write_shared(path) : ini.write(path);
    if (result != QF_OK) {
        g_os->printlog_nolf("configfile_class::write_file: could not write ");
        g_os->printlog_text(path);
    }
    return result;
}

void configfile_class::build_write_path(int admin_mode)
{
    if (admin_mode) {
        g_os->get_config_dir_for_write(path_);
    } else {
        g_os->create_user_dir();
        g_os->get_user_dir(path_);
    }
    os_class::append_path(path_, QF_CONFIG_FILE);
}

int configfile_class::write(int admin_mode)
{
    build_write_path(admin_mode);
    char path[sizeof(path_)];
    support::safe_strncpy(path, path_, sizeof(path));
    return write_file(path, admin_mode);
}

int configfile_class::write_config(int n, int admin_mode)
{
    if (n < 0 || n >= count_)
        return QF_FAILED;
    const printer_config *rec = records_[n];
    build_write_path(admin_mode);

    ini_class ini;
    int result = 0;
    if (ini.open(path_) != 0) {
        result = ini.new_file();
        if (result == QF_OK)
            result = ini.add_section(QF_CONFIG_HEADER);
    } else {
        result = rescramble_passwords(&ini);
    }
    if (result != QF_OK)
        return result;

    if (ini.select_section(rec->section_name) == 0) {
        result = ini.delete_items();
    } else {
        ini.first_section();
        result = ini.add_section(rec->section_name);
    }
    if (result == QF_OK && admin_mode)
        result = write_admin_part(&ini, rec);
    if (result == QF_OK)
        result = write_user_part(&ini, rec);
    if (result == QF_OK)
        result = admin_mode ? ini.write_shared(path_) : ini.write(path_);
    if (result != QF_OK) {
        g_os->printlog_nolf("configfile_class::write_config: could not write ");
        g_os->printlog_text(path_);
    }
    return result;
}

// ---- the list ----

int configfile_class::get_config(int n, printer_config *out) const
{
    if (n < 0 || n >= count_ || !out)
        return QF_FAILED;
    *out = *records_[n];
    return QF_OK;
}

int configfile_class::set_config(int n, const printer_config *rec, int changed)
{
    if (n < 0 || n >= count_ || !rec)
        return QF_FAILED;
    *records_[n] = *rec;
    records_[n]->changed = changed;
    if (!admin_mode_)
        records_[n]->user_file = 1;
    return QF_OK;
}

void configfile_class::set_changed(int n)
{
    if (n >= 0 && n < count_)
        records_[n]->changed = 1;
}

int configfile_class::get_default_config() const
{
    for (int i = 0; i < count_; i++)
        if (records_[i]->is_default)
            return i;
    return 0;
}

void configfile_class::set_default_config(int n)
{
    for (int i = 0; i < count_; i++)
        records_[i]->is_default = i == n ? 1 : 0;
}

const char *configfile_class::get_config_strval(int n, int item) const
{
    if (n < 0 || n >= count_)
        return "";
    const printer_config *rec = records_[n];
    switch (item) {
    case QFI_NAME:
        return rec->name;
    case QFI_SHORT:
        return rec->short_name;
    case QFI_SPOOLNAME:
        return rec->section_name;
    case QFI_REDIRECTQUEUE:
        return rec->redirect_queue;
    case QFI_REDIRECTMONITOR:
        return rec->redirect_monitor;
    case QFI_REMOTEURI:
        return rec->remote_uri;
    case QFI_DRIVER:
        return rec->driver;
    default:
        return "";
    }
}

int configfile_class::printer_is_free(int printer) const
{
    for (int i = 0; i < count_; i++)
        if (records_[i]->cur_printer == printer)
            return 0;
    return 1;
}

int configfile_class::insert_config(int p, printer_config *rec, int *index)
{
    if (count_ >= QF_MAX_CONFIGS) {
        g_os->printlog("configfile_class::insert_config: max number of configs reached");
        return QF_NOT_FOUND;
    }
    if (!records_ && init_list() != 0)
        return QF_NO_MEMORY;

    int first_foreign = count_ - foreign_count_;
    int place = p < 0 ? 0 : (p > count_ ? count_ : p);
    if (rec->foreign) {
        if (place < first_foreign)
            place = first_foreign;
    } else if (place > first_foreign) {
        place = first_foreign;
    }

    printer_config *block = static_cast<printer_config *>(malloc_ff(sizeof(printer_config)));
    if (!block)
        return QF_NO_MEMORY;

    if (!rec->foreign) {
        rec->number = ++highest_number_;
        snprintf(rec->section_name, sizeof(rec->section_name), "quill%d", rec->number);
    }
    *block = *rec;
    memmove(&records_[place + 1], &records_[place],
            sizeof(printer_config *) * static_cast<size_t>(count_ - place));
    records_[place] = block;
    count_++;
    if (rec->foreign)
        foreign_count_++;
    if (index)
        *index = place;
    return QF_OK;
}

int configfile_class::delete_config(int n)
{
    if (count_ <= 0) {
        g_os->printlog("configfile_class::delete_config: no config to delete");
        return QF_NOT_FOUND;
    }
    if (n < 0 || n >= count_)
        return QF_FAILED;
    if (records_[n]->foreign)
        foreign_count_--;
    free(records_[n]);
    memmove(&records_[n], &records_[n + 1],
            sizeof(printer_config *) * static_cast<size_t>(count_ - n - 1));
    count_--;
    return QF_OK;
}
