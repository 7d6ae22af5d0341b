// The item table of the preferences store: one row per item id with its kind, range, the value
// of a new configuration, its stored field, configuration-file key and PPD option; and the fixed lists.
#include "prefs/pref_items.h"

#include <cstddef>

#include "prefs/printer_config.h"
#include "support/support.h"

// Offset and capacity of a field of the configuration record.
#define F(f) static_cast<int32_t>(offsetof(printer_config, f))
// sizeof only names the member, so no configuration object is needed. An indexed member works too:
// TS(profile_texts[QF_PTEXT_EMAIL]) is the size of that one element, not of the whole array. For a
// char array the result includes the terminating byte, so the longest text that fits is one
// character shorter.
#define TS(f) static_cast<int32_t>(sizeof(printer_config::f))
// Yields two initialisers from one id: the constant and its spelling as text. The row macros pass
// x on to Q, and the preprocessor expands it before # is applied, so the text is the id's name
// only while the QFI_ ids are not macros themselves; a #define would turn up here as its
// replacement value.
#define Q(x) x, #x

// Row shapes. Every row spells out its range, new value, field and keys.
#define NUM(x, range, lo, hi, newk, newv, field, key, ppd, label)                               \
    {Q(x), QK_NUMBER, range, lo, hi, newk, newv, nullptr, field, -1, 0, -1, key, ppd, label,    \
     QC_NONE, 0, nullptr}
// A flag is unbounded unless its row says 0..1 (FLAG01).
#define FLAG(x, newk, newv, field, key, ppd, label)                                             \
    {Q(x), QK_FLAG, QR_NONE, 0, 0, newk, newv, nullptr, field, -1, 0, -1, key, ppd, label,      \
     QC_NONE, 0, nullptr}
// Differs from FLAG only in the fixed range 0..1. QFI_BORDERLESS and QFI_COLLATE have that range
// too, but are written out in full because they also carry a check and a message, which this shape
// leaves at QC_NONE and nullptr.
#define FLAG01(x, newk, newv, field, key, ppd, label)                                           \
    {Q(x), QK_FLAG, QR_FIXED, 0, 1, newk, newv, nullptr, field, -1, 0, -1, key, ppd, label,     \
     QC_NONE, 0, nullptr}
// Takes the bare member name, not F(member), because both the offset and the capacity are made
// from it; passing F(...) or NF would not compile. The numeric new value is fixed at 0, and the
// new text goes in the column after it: QN_TEXT rows give a string, possibly empty, while QN_NONE
// rows give nullptr.
#define STR(x, newk, text, field, key)                                                          \
    {Q(x), QK_STRING, QR_NONE, 0, 0, newk, 0, text, F(field), -1, TS(field), -1, key, "", "",   \
     QC_NONE, 0, nullptr}
// The only shape with a second offset. QFI_COLORMODE, for example, pairs cur_colormode with
// colormode_id, and rows without such a partner pass NF. It also exposes check, repl and msg,
// which the other shapes fix at none. The range is a parameter because not every choice is bounded
// by a list: QFI_DUPLEXADJUST has a fixed 0..1 and QFI_SCREENHALFTONEPRESET a fixed 0..3.
#define CHOICE(x, range, lo, hi, newk, newv, field, idfield, key, ppd, label, check, repl, msg)  \
    {Q(x), QK_CHOICE, range, lo, hi, newk, newv, nullptr, field, idfield, 0, -1, key, ppd,      \
     label, check, repl, msg}
// Addresses one bit of a shared integer, so many rows carry the same offset and differ in the bit
// number; QFI_DTFWHITE_0 to QFI_DTFWHITE_15 all point at dtf_white_bits. Those sixteen rows also
// repeat one new value and one file key, so a change to either belongs in all of them. The screen
// bits use QN_NONE instead, because the row of the whole set holds the new value and the key.
#define BIT(x, field, bit, newk, newv, key)                                                     \
    {Q(x), QK_BIT, QR_FIXED, 0, 1, newk, newv, nullptr, F(field), -1, 0, bit, key, "", "",      \
     QC_NONE, 0, nullptr}
// Leaves everything but the id and the kind empty: no range, new value, stored field or key. An
// item that does have a field cannot use this shape, which is why QFI_SCREENALLBLACK is written
// out in braces although its kind is QK_DERIVED.
#define DERIVED(x)                                                                              \
    {Q(x), QK_DERIVED, QR_NONE, 0, 0, QN_NONE, 0, nullptr, -1, -1, 0, -1, "", "", "", QC_NONE,  \
     0, nullptr}
// The caller passes a ready offset, unlike with STR, so that NF is possible: QFI_SPOOLDIR passes
// F(spool_dir), while QFI_PORTSTRING and QFI_GSDRIVER have no field. The capacity column stays 0
// even when there is a field, so these rows cannot serve as the bound for a copy into it.
#define DSTRING(x, field)                                                                       \
    {Q(x), QK_DSTRING, QR_NONE, 0, 0, QN_NONE, 0, nullptr, field, -1, 0, -1, "", "", "",        \
     QC_NONE, 0, nullptr}
// Like DERIVED it has no field, new value or key, but its range is QR_LIST, so its bounds are not
// in the row: lo and hi are both 0 and must not be read as limits.
#define LIST(x)                                                                                 \
    {Q(x), QK_LIST, QR_LIST, 0, 0, QN_NONE, 0, nullptr, -1, -1, 0, -1, "", "", "", QC_NONE, 0,  \
     nullptr}
// Builds the PPD option by joining adjacent literals, so letter has to be a string literal:
// "Setting" "A" becomes "SettingA". Both offsets are the same element of settings, and every such
// row shares the file key "Settings". The number and the letter have to advance together, from 0
// with A to 19 with T. M_ITEM is defined further down, which works because a macro is expanded
// where it is used.
#define SETTING(x, n, letter)                                                                   \
    CHOICE(x, QR_LIST, 0, 0, QN_VALUE, 0, F(settings[n]), F(settings[n]), "Settings",           \
           "Setting" letter, "", QC_COUNT, 0, M_ITEM)

// Marks a row without a stored field. Zero would not do, because it is the valid offset of the
// first member of the record; this is also why the offsets are cast to a signed type. Test for it
// before adding an offset to a record pointer.
#define NF -1

// Messages of the range checks.
#define M_SET "prefs_class::set_item_value: "
// Joined to M_SET at compile time. It holds two %d conversions, the item first and the number
// second, while the other messages in the table hold none. Code that formats it has to supply two
// int arguments in that order. The QFI_DRIVER row does not use M_SET but spells out a prefix of
// its own.
#define M_ITEM M_SET "item %d number %d out of range"

// Columns follow the member order of pref_item, so a change there has to be carried through each
// row macro and each row written in braces. Row order does not matter to lookups by id, but
// callers of pref_item_table see it. Ids have to lie in 0..QFI_LAST and occur once. Fields may be
// shared: QFI_COLORSPACE and QFI_COLORSPACEINFO both use cur_colorspace, QFI_GSXOFFSET and
// QFI_PRINTLEFT both use gs_xoffset. File keys may be shared too: QFI_INKLIMITY, QFI_INKLIMITM,
// QFI_INKLIMITC and QFI_INKLIMITK all name Limit_KCMY.
static const pref_item item_table[] = {
    FLAG(QFI_CHANGED, QN_VALUE, 0, F(changed), "Changed", "", ""),
    FLAG(QFI_RESETINKCOUNTER, QN_VALUE, 0, F(reset_ink_counter), "Resetinkcounter", "", ""),
    FLAG(QFI_FOREIGN, QN_NONE, 0, F(foreign), "", "", ""),
    NUM(QFI_ACCEPTING, QR_NONE, 0, 0, QN_VALUE, 0, F(queue_status[QF_QSTAT_ACCEPTING]), "", "", ""),
    NUM(QFI_QUEUESTATE, QR_NONE, 0, 0, QN_VALUE, 0, F(queue_status[QF_QSTAT_STATE]), "", "", ""),
    NUM(QFI_JOBCOUNT, QR_NONE, 0, 0, QN_VALUE, 0, F(queue_status[QF_QSTAT_JOBCOUNT]), "", "", ""),
    FLAG(QFI_PURGEJOBS, QN_VALUE, 0, F(queue_status[QF_QSTAT_PURGE]), "", "", ""),
    STR(QFI_STATEMESSAGE, QN_TEXT, "", state_message, ""),
    FLAG(QFI_USERFILES, QN_NONE, 0, F(user_file), "", "", ""),
    // The name and short name of a new configuration are made from its driver by the store.
    STR(QFI_NAME, QN_NONE, nullptr, name, "Name"),
    STR(QFI_SHORT, QN_NONE, nullptr, short_name, "Short"),
    DSTRING(QFI_SPOOLDIR, F(spool_dir)),
    STR(QFI_SPOOLNAME, QN_NONE, nullptr, section_name, ""),
    CHOICE(QFI_PORTTYPE, QR_LIST, 0, 0, QN_VALUE, 0, F(cur_porttype), F(port_type), "Port", "",
           "", QC_COUNT, 0, M_SET "porttype number out of range"),
    CHOICE(QFI_DEVICE, QR_LIST, 0, 0, QN_VALUE, 0, F(device_choice), NF, "", "", "", QC_SPECIAL,
           0, nullptr),
    LIST(QFI_DEVICEURI),
    LIST(QFI_DEVICECLASS),
    DSTRING(QFI_PORTSTRING, NF),
    DSTRING(QFI_PORTADDRESS, F(port_address)),
    STR(QFI_REDIRECTQUEUE, QN_TEXT, "", redirect_queue, "Redirectqueue"),
    STR(QFI_REDIRECTMONITOR, QN_TEXT, "", redirect_monitor, "Redirectmonitor"),
    STR(QFI_DEVICENAME, QN_TEXT, "/dev/lp0", device_name, "Devicename"),
    STR(QFI_FILENAME, QN_TEXT, "/tmp/quillforge.prn", file_name, "Filename"),
    STR(QFI_REMOTEPRINTER, QN_TEXT, "", remote_printer, "Remoteprinter"),
    STR(QFI_REMOTESERVER, QN_TEXT, "", remote_server, "Remoteserver"),
    STR(QFI_REMOTEUSER, QN_TEXT, "", remote_user, "Remoteuser"),
    STR(QFI_REMOTEPASSWORD, QN_TEXT, "", remote_password, "Remotepassword"),
    STR(QFI_REMOTEWORKGROUP, QN_TEXT, "", remote_workgroup, "Remoteworkgroup"),
    STR(QFI_REMOTEIP, QN_TEXT, "", remote_ip, "Remoteip"),
    STR(QFI_REMOTESOCKET, QN_TEXT, "", remote_socket, "Remotesocket"),
    STR(QFI_REMOTEURI, QN_TEXT, "", remote_uri, "Remoteuri"),
    STR(QFI_QUEUEURI, QN_TEXT, "", queue_uri, ""),
    CHOICE(QFI_DRIVER, QR_LIST, 0, 0, QN_NONE, 0, F(cur_printer), NF, "Driver", "", "",
           QC_COUNT, 0, "prefs::set_item_value: driver number out of range"),
    LIST(QFI_DRIVERMAKER),
    LIST(QFI_DRIVERMODEL),
    LIST(QFI_DRIVERLABEL),
    NUM(QFI_PRINTERNUMBER, QR_NONE, 0, 0, QN_NONE, 0, NF, "", "", ""),
    CHOICE(QFI_COLORMODE, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_colormode), F(colormode_id),
           "Colormode", "morvColorModel", "Color Mode", QC_COUNT, 0,
           M_SET "colormode number out of range"),
    CHOICE(QFI_CARTRIDGE, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_cartridge), F(cartridge_id),
           "Cartridge", "InkType", "Cartridge", QC_COUNT, 0,
           M_SET "cartridge number out of range"),
    DERIVED(QFI_CARTRIDGECOLOR),
    CHOICE(QFI_PAPER, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_paper), F(paper_id), "Paper", "MediaType",
           "Media Type", QC_SPECIAL, 0, M_SET "paper number out of range"),
    CHOICE(QFI_QUALITY, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_quality), F(quality_id), "Quality",
           "Resolution", "Print Quality", QC_COUNT, 0, M_SET "quality number out of range"),
    CHOICE(QFI_PAGESIZE, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_pagesize), F(pagesize_id), "Pagesize",
           "MediaSize", "Media Size", QC_COUNT, 0, M_SET "pagesize number out of range"),
    CHOICE(QFI_NEWSIZE, QR_LIST, 0, 0, QN_NONE, 0, F(cur_newsize), NF, "", "", "", QC_COUNT, 0,
           M_SET "newsize number out of range"),
    DERIVED(QFI_NEWSIZEFLAGS),
    {Q(QFI_BORDERLESS), QK_FLAG, QR_FIXED, 0, 1, QN_VALUE, 0, nullptr, F(borderless), NF, 0, -1,
     "", "Borderless", "Borderless", QC_SPECIAL, 0, M_SET "borderless out of range"},
    {Q(QFI_BORDERLESSEXPAND), QK_NUMBER, QR_FIXED, 0, 4, QN_VALUE, 2, nullptr,
     F(borderless_expand), NF, 0, -1, "Borderlessexpand", "", "", QC_UMAX, 0,
     M_SET "borderless expand out of range"},
    DERIVED(QFI_PAGETYPE),
    NUM(QFI_PAGEWIDTH, QR_SPECIAL, 0, 0, QN_VALUE, 5000, F(custom_width), "Customsize", "", ""),
    NUM(QFI_PAGEHEIGHT, QR_SPECIAL, 0, 0, QN_VALUE, 7000, F(custom_height), "Customsize", "", ""),
    NUM(QFI_MARGINTOP, QR_SPECIAL, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_MARGINBOTTOM, QR_SPECIAL, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_MARGINLEFT, QR_SPECIAL, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_MARGINRIGHT, QR_SPECIAL, 0, 0, QN_NONE, 0, NF, "", "", ""),
    DERIVED(QFI_XDPI),
    DERIVED(QFI_YDPI),
    DERIVED(QFI_RASTERXDPI),
    DERIVED(QFI_RASTERYDPI),
    DERIVED(QFI_RASTERWIDTH),
    DERIVED(QFI_RASTERHEIGHT),
    CHOICE(QFI_FEED, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_feed), F(feed_id), "Feed", "InputSlot",
           "Media Source", QC_COUNT, 0, M_SET "feed number out of range"),
    DERIVED(QFI_FEEDROLL),
    CHOICE(QFI_TRAY, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_tray), F(tray_id), "Tray", "OutputBin",
           "Output Bin", QC_COUNT, 0, M_SET "tray number out of range"),
    CHOICE(QFI_DUPLEX, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_duplex), F(duplex_id), "Duplex",
           "Duplex", "Duplex Printing", QC_COUNT, 0, M_SET "duplex number out of range"),
    CHOICE(QFI_DUPLEXADVANCED, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_duplexmode), F(duplexmode_id),
           "Duplex", "morvDuplexadvanced", "Duplex Mode", QC_COUNT, 0,
           M_SET "duplexadvanced number out of range"),
    {Q(QFI_COPIES), QK_NUMBER, QR_FIXED, 1, 99, QN_VALUE, 1, nullptr, F(copies), NF, 0, -1,
     "Copies", "Copies", "Copies", QC_MIN, 1, M_SET "copies out of range"},
    {Q(QFI_COLLATE), QK_FLAG, QR_FIXED, 0, 1, QN_VALUE, 0, nullptr, F(collate), NF, 0, -1, "",
     "CollateCopies", "Collate Copies", QC_UMAX, 0, M_SET "collatecopies out of range"},
    FLAG(QFI_MIRROR, QN_VALUE, 0, F(mirror), "Mirror", "morvMirror", "Mirror Output"),
    FLAG(QFI_FLIP, QN_VALUE, 0, F(flip), "Flip", "morvFlip", "Flip Output"),
    FLAG(QFI_ROTATE, QN_VALUE, 0, F(rotate), "Rotate", "morvRotate", "Rotate Output"),
    FLAG(QFI_AUTOROTATE, QN_VALUE, 0, F(autorotate), "Autorotate", "morvAutorotate",
         "Autorotate on Roll"),
    // A new configuration gets the first page size's maximum width.
    NUM(QFI_ROLLWIDTH, QR_SPECIAL, 0, 0, QN_DESCR, 0, F(rollwidth), "Rollwidth", "morvRollwidth",
        "Roll Paper Width"),
    CHOICE(QFI_DITHERING, QR_LIST, 0, 0, QN_DESCR, 0, F(cur_dithering), F(dithering_id),
           "Dithering", "morvDithering", "Dithering", QC_COUNT, 0,
           M_SET "dithering number out of range"),
    FLAG(QFI_TRUEMATCH, QN_VALUE, 1, F(truematch), "Truematch", "", ""),
    FLAG(QFI_USERCOLOR, QN_VALUE, 0, F(usercolor), "Usercolor", "", ""),
    NUM(QFI_BRIGHTNESS, QR_FIXED, -50, 50, QN_VALUE, 0, F(brightness), "Brightness",
        "morvBrightness", "Adjust Brightness"),
    NUM(QFI_CONTRAST, QR_FIXED, -50, 50, QN_VALUE, 0, F(contrast), "Contrast", "morvContrast",
        "Adjust Contrast"),
    NUM(QFI_INKVOLUME, QR_FIXED, -50, 50, QN_VALUE, 0, F(inkvolume), "Inkvolume",
        "morvIntensity", "Save Ink - Reduce Intensity"),
    NUM(QFI_SHADOWS, QR_FIXED, -50, 50, QN_VALUE, 0, F(shadows), "Shadows", "morvShadows",
        "Shadow Adjustment"),
    NUM(QFI_SCREENGAMMA, QR_FIXED, 60, 300, QN_VALUE, 180, F(screengamma), "Screengamma", "", ""),
    NUM(QFI_GAMUT, QR_FIXED, -50, 50, QN_VALUE, 0, F(gamut), "Colorsaturation", "morvGamut",
        "Color Intensity"),
    NUM(QFI_ADJUSTY, QR_FIXED, -50, 50, QN_VALUE, 0, F(adjust_y), "Intensity_KCMY", "morvAdjustY",
        "Intensity Yellow"),
    NUM(QFI_ADJUSTM, QR_FIXED, -50, 50, QN_VALUE, 0, F(adjust_m), "Intensity_KCMY", "morvAdjustM",
        "Intensity Magenta"),
    NUM(QFI_ADJUSTC, QR_FIXED, -50, 50, QN_VALUE, 0, F(adjust_c), "Intensity_KCMY", "morvAdjustC",
        "Intensity Cyan"),
    NUM(QFI_ADJUSTK, QR_FIXED, -50, 50, QN_VALUE, 0, F(adjust_k), "Intensity_KCMY", "morvAdjustK",
        "Intensity Black"),
    NUM(QFI_INKLIMIT, QR_FIXED, -50, 50, QN_VALUE, 0, F(inklimit), "Inklimit", "", ""),
    NUM(QFI_INKLIMITY, QR_FIXED, -50, 50, QN_VALUE, 0, F(limit_y), "Limit_KCMY", "morvInklimitY",
        "Limit Yellow Ink"),
    NUM(QFI_INKLIMITM, QR_FIXED, -50, 50, QN_VALUE, 0, F(limit_m), "Limit_KCMY", "morvInklimitM",
        "Limit Magenta Ink"),
    NUM(QFI_INKLIMITC, QR_FIXED, -50, 50, QN_VALUE, 0, F(limit_c), "Limit_KCMY", "morvInklimitC",
        "Limit Cyan Ink"),
    NUM(QFI_INKLIMITK, QR_FIXED, -50, 50, QN_VALUE, 0, F(limit_k), "Limit_KCMY", "morvInklimitK",
        "Limit Black Ink"),
    NUM(QFI_BRIGHTC, QR_FIXED, -50, 50, QN_VALUE, 0, F(bright_c), "Bright_KCMY", "morvBrightC",
        "Photo-Cyan Usage"),
    NUM(QFI_BRIGHTM, QR_FIXED, -50, 50, QN_VALUE, 0, F(bright_m), "Bright_KCMY", "morvBrightM",
        "Photo-Magenta Usage"),
    NUM(QFI_UCR, QR_FIXED, -50, 50, QN_VALUE, 0, F(ucr), "UCR", "morvUCR", "UCR Black usage"),
    NUM(QFI_TAC, QR_FIXED, -50, 50, QN_VALUE, 0, F(tac), "TAC", "morvTAC",
        "Max. total ink coverage"),
    CHOICE(QFI_COLORSPACE, QR_LIST, 0, 0, QN_VALUE, 5, F(cur_colorspace), F(colorspace_id),
           "Colorspace", "morvColorspace", "RGB Color Space", QC_COUNT, 0, M_ITEM),
    CHOICE(QFI_CMYKSPACE, QR_LIST, 0, 0, QN_VALUE, 0, F(cur_cmykspace), F(cmykspace_id),
           "CMYKspace", "morvCMYKspace", "CMYK Proof Profile", QC_COUNT, 0, M_ITEM),
    CHOICE(QFI_COLORSPACEINFO, QR_LIST, 0, 0, QN_NONE, 0, F(cur_colorspace), NF, "", "", "",
           QC_COUNT, 0, M_ITEM),
    CHOICE(QFI_CMYKSPACEINFO, QR_LIST, 0, 0, QN_NONE, 0, F(cur_cmykspace), NF, "", "", "",
           QC_COUNT, 0, M_ITEM),
    CHOICE(QFI_INTENT, QR_LIST, 0, 0, QN_VALUE, 1, F(intent), NF, "Intent", "morvIntent",
           "Color Rendering Intent", QC_COUNT, 1, M_SET "intent number out of range"),
    NUM(QFI_GREYTONEA, QR_FIXED, -50, 50, QN_VALUE, 0, F(greytone_a), "Greytone_AB",
        "morvGreyToneA", "Grey Tone A Green-Red"),
    NUM(QFI_GREYTONEB, QR_FIXED, -50, 50, QN_VALUE, 0, F(greytone_b), "Greytone_AB",
        "morvGreyToneB", "Grey Tone B Blue-Yellow"),
    NUM(QFI_REFLIGHT, QR_FIXED, 5000, 8000, QN_VALUE, 6500, F(reflight), "RefLight",
        "morvRefLight", "Reference Light"),
    DERIVED(QFI_USECUPS),
    FLAG(QFI_LANDSCAPE, QN_VALUE, 0, F(landscape), "Landscape", "Orientation", "Orientation"),
    NUM(QFI_NUMBERUP, QR_FIXED, 1, 4, QN_VALUE, 1, F(number_up), "Number_Up", "", ""),
    NUM(QFI_TEXTCPI, QR_FIXED, 1, 100, QN_VALUE, 10, F(text_cpi), "Text_CPI", "", ""),
    NUM(QFI_TEXTLPI, QR_FIXED, 1, 100, QN_VALUE, 6, F(text_lpi), "Text_LPI", "", ""),
    FLAG(QFI_PRETTYPRINT, QN_VALUE, 0, F(prettyprint), "Pretty_Print", "", ""),
    CHOICE(QFI_IMAGEX, QR_LIST, 0, 0, QN_VALUE, 1, F(image_x), NF, "Image_X", "", "", QC_COUNT, 0,
           M_ITEM),
    CHOICE(QFI_IMAGEY, QR_LIST, 0, 0, QN_VALUE, 1, F(image_y), NF, "Image_Y", "", "", QC_COUNT, 0,
           M_ITEM),
    NUM(QFI_IMAGESCALING, QR_FIXED, 1, 10000, QN_VALUE, 100, F(image_scaling), "Image_Scaling", "",
        ""),
    FLAG(QFI_USEIMAGESCALING, QN_VALUE, 0, F(use_image_scaling), "Use_Image_Scaling", "", ""),
    NUM(QFI_IMAGEDPI, QR_FIXED, 10, 10000, QN_VALUE, 300, F(image_dpi), "Image_DPI", "", ""),
    FLAG(QFI_USEIMAGEDPI, QN_VALUE, 0, F(use_image_dpi), "Use_Image_DPI", "", ""),
    NUM(QFI_GSXSCALE, QR_NONE, 0, 0, QN_VALUE, 100, F(gs_xscale), "GS_X_Scale", "", ""),
    NUM(QFI_GSYSCALE, QR_NONE, 0, 0, QN_VALUE, 100, F(gs_yscale), "GS_Y_Scale", "", ""),
    NUM(QFI_GSXOFFSET, QR_NONE, 0, 0, QN_VALUE, 0, F(gs_xoffset), "GS_X_Offset", "", ""),
    NUM(QFI_GSYOFFSET, QR_NONE, 0, 0, QN_VALUE, 0, F(gs_yoffset), "GS_Y_Offset", "", ""),
    NUM(QFI_GSSCREENLPI, QR_NONE, 0, 0, QN_VALUE, 0, F(gs_screenlpi), "GS_Screen_Lpi", "", ""),
    NUM(QFI_GSBUFFER, QR_NONE, 0, 0, QN_VALUE, 0, F(gs_buffer), "GS_Buffer", "", ""),
    FLAG(QFI_A2PSDEFAULTS, QN_VALUE, 0, F(a2ps_defaults), "A2PS_Defaults", "", ""),
    FLAG(QFI_A2PSLANDSCAPE, QN_VALUE, 0, F(a2ps_landscape), "A2PS_Landscape", "", ""),
    NUM(QFI_A2PSCOLUMNS, QR_FIXED, 1, 8, QN_VALUE, 1, F(a2ps_columns), "A2PS_Columns", "", ""),
    FLAG(QFI_A2PSBORDERS, QN_VALUE, 1, F(a2ps_borders), "A2PS_Borders", "", ""),
    FLAG(QFI_A2PSHEADERS, QN_VALUE, 1, F(a2ps_headers), "A2PS_Headers", "", ""),
    FLAG(QFI_PICNOMARGINS, QN_VALUE, 0, F(pic_nomargins), "PIC_Ignore_Margins", "", ""),
    NUM(QFI_PICLEFT, QR_NONE, 0, 0, QN_VALUE, 0, F(pic_left), "PIC_Position", "", ""),
    NUM(QFI_PICTOP, QR_NONE, 0, 0, QN_VALUE, 0, F(pic_top), "PIC_Position", "", ""),
    NUM(QFI_PICWIDTH, QR_FROM, 0, 0, QN_VALUE, 7000, F(pic_width), "PIC_Size", "", ""),
    NUM(QFI_PICHEIGHT, QR_FROM, 0, 0, QN_VALUE, 0, F(pic_height), "PIC_Size", "", ""),
    FLAG(QFI_PICCENTERX, QN_VALUE, 1, F(pic_centerx), "PIC_Center", "", ""),
    FLAG(QFI_PICCENTERY, QN_VALUE, 1, F(pic_centery), "PIC_Center", "", ""),
    FLAG(QFI_PICASPECT, QN_VALUE, 1, F(pic_aspect), "PIC_Aspect", "", ""),
    DSTRING(QFI_GSDRIVER, NF),
    DERIVED(QFI_GSWIDTH),
    DERIVED(QFI_GSHEIGHT),
    DERIVED(QFI_PRINTWIDTH),
    DERIVED(QFI_PRINTHEIGHT),
    NUM(QFI_PRINTLEFT, QR_NONE, 0, 0, QN_VALUE, 0, F(gs_xoffset), "", "", ""),
    DERIVED(QFI_PRINTTOP),
    LIST(QFI_CONTROLS),
    LIST(QFI_PAPERFILE),
    DERIVED(QFI_PAPERSTATE),
    DERIVED(QFI_PAPERCARTRIDGE),
    DERIVED(QFI_PAPERQUALITY),
    LIST(QFI_PAPERDRIVER),
    LIST(QFI_PAPERORDERNUMBER),
    LIST(QFI_PAPERUSERNAME),
    LIST(QFI_PAPEREMAIL),
    LIST(QFI_PAPERINKMAKER),
    LIST(QFI_PAPERINKNAME),
    LIST(QFI_PAPERMAKER),
    LIST(QFI_PAPERNAME),
    DERIVED(QFI_PAPERMAXINK),
    DERIVED(QFI_PAPER3C),
    LIST(QFI_PAPERCLASSTEXT),
    LIST(QFI_PAPERCREATIONDATE),
    LIST(QFI_PAPERLINEARIZATIONDATE),
    LIST(QFI_PAPERICCDESCRIPTION),
    LIST(QFI_PAPERICCCOPYRIGHT),
    DERIVED(QFI_PAPERDATAVERSION),
    CHOICE(QFI_PROFILEPAPER, QR_LIST, 0, 0, QN_VALUE, 1, F(cur_profilepaper), NF, "", "", "",
           QC_COUNT, 0, M_SET "profilepaper number out of range"),
    STR(QFI_ORDERNUMBER, QN_TEXT, "", profile_texts[QF_PTEXT_ORDERNUMBER], ""),
    STR(QFI_USERNAME, QN_TEXT, "", profile_texts[QF_PTEXT_USERNAME], ""),
    STR(QFI_EMAIL, QN_TEXT, "", profile_texts[QF_PTEXT_EMAIL], ""),
    STR(QFI_INKMAKER, QN_TEXT, "", profile_texts[QF_PTEXT_INKMAKER], ""),
    STR(QFI_INKNAME, QN_TEXT, "", profile_texts[QF_PTEXT_INKNAME], ""),
    STR(QFI_PAPERMAKERNAME, QN_TEXT, "", profile_texts[QF_PTEXT_PAPERMAKER], ""),
    STR(QFI_PAPERNAMETEXT, QN_TEXT, "", profile_texts[QF_PTEXT_PAPERNAME], ""),
    NUM(QFI_PROFILEMAXINK, QR_FIXED, 100, 300, QN_DESCR, 0, F(newpaper_maxink), "", "", ""),
    NUM(QFI_PROFILE3C, QR_FIXED, 0, 3, QN_DESCR, 0, F(profile3c), "", "", ""),
    LIST(QFI_PAPERBASE),
    DERIVED(QFI_PAPERPARAM),
    DERIVED(QFI_PAPERSIZECLASS),
    {Q(QFI_ROLLPRINTWIDTH), QK_RANGE, QR_SPECIAL, 0, 0, QN_NONE, 0, nullptr, NF, NF, 0, -1, "",
     "", "", QC_NONE, 0, nullptr},
    NUM(QFI_PAGEOFFSETX, QR_NONE, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_PAGEOFFSETY, QR_NONE, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_PAGESCALEX, QR_NONE, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_PAGESCALEY, QR_NONE, 0, 0, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_PAGEBASESIZE, QR_NONE, 0, 0, QN_NONE, 0, NF, "", "", ""),
    CHOICE(QFI_PAGESIZE2, QR_LIST, 0, 0, QN_NONE, 0, F(cur_pagesize), NF, "", "", "", QC_COUNT,
           0, M_SET "pagesize number out of range"),
    CHOICE(QFI_DUPLEXADJUST, QR_FIXED, 0, 1, QN_VALUE, 0, F(duplex_adjust), NF, "Duplex",
           "morvDuplexAdjust", "Duplex Adjust", QC_UMAX, 0, M_SET "duplex adjust out of range"),
    LIST(QFI_SETTINGS),
    SETTING(QFI_SETTING_A, 0, "A"),
    SETTING(QFI_SETTING_B, 1, "B"),
    SETTING(QFI_SETTING_C, 2, "C"),
    SETTING(QFI_SETTING_D, 3, "D"),
    SETTING(QFI_SETTING_E, 4, "E"),
    SETTING(QFI_SETTING_F, 5, "F"),
    SETTING(QFI_SETTING_G, 6, "G"),
    SETTING(QFI_SETTING_H, 7, "H"),
    SETTING(QFI_SETTING_I, 8, "I"),
    SETTING(QFI_SETTING_J, 9, "J"),
    SETTING(QFI_SETTING_K, 10, "K"),
    SETTING(QFI_SETTING_L, 11, "L"),
    SETTING(QFI_SETTING_M, 12, "M"),
    SETTING(QFI_SETTING_N, 13, "N"),
    SETTING(QFI_SETTING_O, 14, "O"),
    SETTING(QFI_SETTING_P, 15, "P"),
    SETTING(QFI_SETTING_Q, 16, "Q"),
    SETTING(QFI_SETTING_R, 17, "R"),
    SETTING(QFI_SETTING_S, 18, "S"),
    SETTING(QFI_SETTING_T, 19, "T"),
    CHOICE(QFI_PREVIEW, QR_LIST, 0, 0, QN_VALUE, 1, F(cur_preview), F(preview_id), "Preview", "",
           "", QC_COUNT, 0, M_SET "preview number out of range"),
    NUM(QFI_PAGEKIND, QR_FIXED, 0, 2, QN_NONE, 0, NF, "", "", ""),
    DERIVED(QFI_CUSTOMBORDERLESS),
    LIST(QFI_BORDERLESSWIDTHS),
    LIST(QFI_ROLLWIDTHS),
    DERIVED(QFI_HASCDSIZE),
    DERIVED(QFI_CDSIZE),
    NUM(QFI_CDINNER, QR_FIXED, 0, 1968, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_CDOUTER, QR_FIXED, 1969, 4724, QN_NONE, 0, NF, "", "", ""),
    NUM(QFI_WIDTHCORRECTION, QR_NONE, 0, 0, QN_VALUE, 0, F(width_correction), "WidthCorrection",
        "", ""),
    NUM(QFI_HEIGHTCORRECTION, QR_NONE, 0, 0, QN_VALUE, 0, F(height_correction),
        "HeightCorrection", "", ""),
    CHOICE(QFI_SCREENMODE, QR_LIST, 0, 0, QN_NONE, 0, NF, NF, "", "", "", QC_COUNT, 0, M_ITEM),
    FLAG(QFI_SCREENENABLED, QN_VALUE, 0, F(screen_enabled), "ScreenEnabled", "", ""),
    CHOICE(QFI_SCREENHALFTONE, QR_LIST, 0, 0, QN_VALUE, 0, F(screen_halftone), NF,
           "ScreenHalftone", "", "", QC_COUNT, 0, M_ITEM),
    FLAG(QFI_SCREENMULTIBLACK, QN_VALUE, 0, F(screen_multiblack), "ScreenMultiblack", "", ""),
    NUM(QFI_SCREENINKSATURATION, QR_FIXED, 100, 400, QN_VALUE, 100, F(screen_inksaturation),
        "ScreenInksaturation", "", ""),
    CHOICE(QFI_SCREENHALFTONEPRESET, QR_FIXED, 0, 3, QN_VALUE, 0, F(screen_halftone_preset), NF,
           "ScreenHalftonePreset", "", "", QC_COUNT, 0, M_ITEM),
    NUM(QFI_SCREENLPI, QR_FIXED, 10000, 150000, QN_VALUE, 20000, F(screen_lpi), "", "", ""),
    NUM(QFI_SCREENLPIK, QR_FIXED, 10000, 150000, QN_VALUE, 50000, F(screen_lpi_k),
        "ScreenLPI_KCMY", "", ""),
    NUM(QFI_SCREENLPIC, QR_FIXED, 10000, 150000, QN_VALUE, 50000, F(screen_lpi_c),
        "ScreenLPI_KCMY", "", ""),
    NUM(QFI_SCREENLPIM, QR_FIXED, 10000, 150000, QN_VALUE, 50000, F(screen_lpi_m),
        "ScreenLPI_KCMY", "", ""),
    NUM(QFI_SCREENLPIY, QR_FIXED, 10000, 150000, QN_VALUE, 50000, F(screen_lpi_y),
        "ScreenLPI_KCMY", "", ""),
    NUM(QFI_SCREENANGLEK, QR_FIXED, 0, 180000, QN_VALUE, 45000, F(screen_angle_k),
        "ScreenAngle_KCMY", "", ""),
    NUM(QFI_SCREENANGLEC, QR_FIXED, 0, 180000, QN_VALUE, 15000, F(screen_angle_c),
        "ScreenAngle_KCMY", "", ""),
    NUM(QFI_SCREENANGLEM, QR_FIXED, 0, 180000, QN_VALUE, 75000, F(screen_angle_m),
        "ScreenAngle_KCMY", "", ""),
    NUM(QFI_SCREENANGLEY, QR_FIXED, 0, 180000, QN_VALUE, 0, F(screen_angle_y), "ScreenAngle_KCMY",
        "", ""),
    CHOICE(QFI_SCREENSHAPE, QR_LIST, 0, 0, QN_VALUE, 3, F(screen_shape), NF, "ScreenShape", "",
           "", QC_COUNT, 0, M_ITEM),
    NUM(QFI_SCREENSEPARATION, QR_FIXED, 0, 14, QN_VALUE, 0, F(screen_separation_bits),
        "ScreenSeparationbits", "", ""),
    BIT(QFI_SCREENSEPARATION_0, screen_separation_bits, 0, QN_NONE, 0, ""),
    BIT(QFI_SCREENSEPARATION_1, screen_separation_bits, 1, QN_NONE, 0, ""),
    BIT(QFI_SCREENSEPARATION_2, screen_separation_bits, 2, QN_NONE, 0, ""),
    BIT(QFI_SCREENSEPARATION_3, screen_separation_bits, 3, QN_NONE, 0, ""),
    // The whole set is read here; it is set only through its bits.
    {Q(QFI_SCREENALLBLACK), QK_DERIVED, QR_LIST, 0, 0, QN_VALUE, QF_ALL_BITS_28, nullptr,
     F(screen_allblack_bits), NF, 0, -1, "ScreenAllblackbits", "", "", QC_NONE, 0, nullptr},
    BIT(QFI_SCREENALLBLACK_0, screen_allblack_bits, 0, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_1, screen_allblack_bits, 1, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_2, screen_allblack_bits, 2, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_3, screen_allblack_bits, 3, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_4, screen_allblack_bits, 4, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_5, screen_allblack_bits, 5, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_6, screen_allblack_bits, 6, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_7, screen_allblack_bits, 7, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_8, screen_allblack_bits, 8, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_9, screen_allblack_bits, 9, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_10, screen_allblack_bits, 10, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_11, screen_allblack_bits, 11, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_12, screen_allblack_bits, 12, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_13, screen_allblack_bits, 13, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_14, screen_allblack_bits, 14, QN_NONE, 0, ""),
    BIT(QFI_SCREENALLBLACK_15, screen_allblack_bits, 15, QN_NONE, 0, ""),
    CHOICE(QFI_SCREENINKDROPSIZE, QR_LIST, 0, 0, QN_VALUE, 0, F(screen_inkdropsize), NF,
           "ScreenInkdropsize", "", "", QC_COUNT, 0, M_ITEM),
    CHOICE(QFI_SCREEN, QR_LIST, 0, 0, QN_NONE, 0, F(current_screen), NF, "", "", "", QC_COUNT, 0,
           M_ITEM),
    DERIVED(QFI_PAPERDEVMODE),
    NUM(QFI_DTFWHITEINTENSITY, QR_FIXED, 0, 150, QN_VALUE, 100, F(dtf_white_intensity),
        "DTFWhiteIntensity", "", ""),
    NUM(QFI_DTFBLACKINTENSITY, QR_FIXED, 0, 150, QN_VALUE, 60, F(dtf_black_intensity),
        "DTFBlackIntensity", "", ""),
    NUM(QFI_DTFCHOKE, QR_FIXED, -20, 20, QN_VALUE, 0, F(dtf_choke), "DTFChoke", "", ""),
    NUM(QFI_DTFTHRESHOLD, QR_FIXED, 225, 255, QN_VALUE, 255, F(dtf_threshold), "DTFThreshold", "",
        ""),
    CHOICE(QFI_DTFMASKMODE, QR_LIST, 0, 0, QN_VALUE, 0, F(dtf_maskmode), NF, "DTFMaskMode", "", "",
           QC_COUNT, 0, M_ITEM),
    FLAG01(QFI_DTFWHITEONTOP, QN_VALUE, 1, F(dtf_white_on_top), "DTFWhiteOnTop", "", ""),
    LIST(QFI_DTFWHITECARTRIDGES),
    BIT(QFI_DTFWHITE_0, dtf_white_bits, 0, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_1, dtf_white_bits, 1, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_2, dtf_white_bits, 2, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_3, dtf_white_bits, 3, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_4, dtf_white_bits, 4, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_5, dtf_white_bits, 5, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_6, dtf_white_bits, 6, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_7, dtf_white_bits, 7, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_8, dtf_white_bits, 8, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_9, dtf_white_bits, 9, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_10, dtf_white_bits, 10, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_11, dtf_white_bits, 11, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_12, dtf_white_bits, 12, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_13, dtf_white_bits, 13, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_14, dtf_white_bits, 14, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    BIT(QFI_DTFWHITE_15, dtf_white_bits, 15, QN_VALUE, QF_ALL_BITS_28, "DTFWhiteBits"),
    DERIVED(QFI_DESCRIPTIONREDIRECTED),
    // A 16-bit value of the store outside the record.
    NUM(QFI_AUXVALUE, QR_FIXED, 0, 4, QN_NONE, 0, NF, "", "", ""),
    CHOICE(QFI_DRIVERGUIMODE, QR_LIST, 0, 0, QN_VALUE, 1, F(driver_gui_mode), NF, "DriverGuiMode",
           "", "", QC_COUNT, 0, M_ITEM),
    DERIVED(QFI_MAXROLLWIDTH),
};

// Computed from the array, so adding or removing a row needs no second edit. The index below and
// pref_item_table both rely on it.
static const int item_count = static_cast<int>(sizeof(item_table) / sizeof(item_table[0]));

namespace {
// Direct index from id to row, built once.
struct item_index {
    // One slot per possible id, with + 1 because QFI_LAST is itself a valid id. The pointers refer
    // to elements of item_table and own nothing; a null slot means that the id has no row.
    const pref_item *rows[QFI_LAST + 1];
    // Works in two passes, clearing first and filling second; the other way round would wipe the
    // entries. It reads only item_table and item_count.
    item_index()
    {
        // Makes an id without a row read as null whatever storage the object lives in. The <= is
        // needed to reach the slot of QFI_LAST.
        for (int i = 0; i <= QFI_LAST; i++)
            rows[i] = nullptr;
        // Uses the id of the row as the subscript, so the first row, QFI_CHANGED, puts
        // &item_table[0] into rows[QFI_CHANGED]. The id is not checked here, so a row outside
        // 0..QFI_LAST would write past the array. If two rows had the same id, the later one would
        // replace the earlier without notice.
        for (int i = 0; i < item_count; i++)
            rows[item_table[i].id] = &item_table[i];
    }
};
} // namespace

// Finds a row by subscript instead of searching the table. The result is null both for an id out
// of range and for an id in range without a row, so callers have to test it. A non-null pointer
// refers to static data, stays valid for the whole run and must not be freed.
const pref_item *pref_item_row(int id)
{
    // Constructed when control first gets here, not at program start, and later calls reuse it.
    // Since C++11 the language guarantees a single construction even when several threads make the
    // first call together.
    static const item_index index;
    // The id is a signed int, so negative values have to be rejected as well. QFI_LAST itself
    // passes, matching the size of the rows array.
    if (id < 0 || id > QFI_LAST)
        return nullptr;
    // Still null here when the id is in range but the table has no row for it.
    return index.rows[id];
}

// Serves callers that walk all rows, in the order they are written, where pref_item_row serves
// those that know the id. The array has no end marker, so a caller that passes null for count
// needs another way to know where to stop.
const pref_item *pref_item_table(int *count)
{
    // The count is optional; without this test a null argument would be dereferenced.
    if (count)
        *count = item_count;
    // Hands out the static array itself, not a copy, so addresses agree with those from
    // pref_item_row: for a row at position i, both give &item_table[i].
    return item_table;
}

// ---- fixed lists ----

static const pref_choice porttype_entries[] = {
    {"device", "type_local", "Local Printer", 0}, {"file", "type_file", "File", 1},
    {"remote", "type_remote", "Remote Printer", 2}, {"smb", "type_windows", "Remote Windows", 3},
    {"socket", "type_socket", "Socket", 4},        {"ipp", "type_ipp", "Remote IPP", 5},
    {"uri", "type_uri", "Cups URI", 6},
};
// List position and number differ here, so the two must not be mixed: "GrayPhoto" is at position 2
// with number 5, while "RGB" is at position 3 with number 2. The numbers run 0, 1, 5, 2, 4, 6 and
// skip 3, so they cannot be used as subscripts.
static const pref_choice colormode_entries[] = {
    {"Black", nullptr, "Black&White", 0},   {"Gray", nullptr, "Grayscale", 1},
    {"GrayPhoto", nullptr, "Gray Photo", 5}, {"RGB", nullptr, "Truecolor", 2},
    {"CMYKproof", nullptr, "CMYK Proof", 4}, {"CMYKproof2", nullptr, "CMYK Proof (Mix Black)", 6},
};
// Numbers equal positions here, unlike in the colour modes. An entry inserted in the middle would
// break that match unless the numbers after it moved too.
static const pref_choice dithering_entries[] = {
    {"ErrorDiffusion", nullptr, "Error Diffusion (New)", 0},
    {"OrderedFine", nullptr, "Ordered Fine", 1},
    {"OrderedCoarse", nullptr, "Ordered Coarse", 2},
};
// The QFI_PREVIEW row gives a new configuration the value 1, which is "On" whether read as
// position or as number. Reordering the entries would therefore change what that default refers
// to.
static const pref_choice preview_entries[] = {
    {"preview-off", nullptr, "Off", 0},
    {"preview-on", nullptr, "On", 1},
    {"preview-pause", nullptr, "On - pause before print", 2},
};
// The QFI_INTENT row uses 1 twice, as the new value and as the value beside its count check;
// position 1 and number 1 are both "Perception". Keep that entry in place, or change both values
// in the row.
static const pref_choice intent_entries[] = {
    {"none_0", nullptr, "No Correction", 0},
    {"perception_0", nullptr, "Perception", 1},
    {"perception-wide_1", nullptr, "Perception Photo", 2},
    {"perception-inksave_1", nullptr, "Perception Inksave", 3},
    {"saturation_1", nullptr, "Saturation", 4},
    {"colorimetric-absolute_1", nullptr, "Colorimetric Absolute", 5},
    {"colorimetric-relative_1", nullptr, "Colorimetric Relative", 6},
    {"colorimetric-relativebpc_1", nullptr, "Colorimetric Relative BPC", 7},
};
// The QFI_DUPLEXADJUST row does not take its limit from this list but states 0..1 itself. A third
// entry here would stay outside that range until the row's upper limit is raised as well.
static const pref_choice duplexadjust_entries[] = {
    {"duplex_adjustnone", nullptr, "Original printout position", 0},
    {"duplex_adjustshift", nullptr, "Shift printout position (nothing cut off)", 1},
};
// The new value of QFI_DRIVERGUIMODE is 1, so a new configuration starts with the advanced
// interface.
static const pref_choice guimode_entries[] = {
    {"gui_simple", nullptr, "Simple user interface", 0},
    {"gui_advanced", nullptr, "Advanced options available", 1},
};
// Each key is the decimal text of the entry's number, and position, key and number agree
// throughout. The QFI_SCREENMODE row has neither a stored field nor a new value, so this list is
// not tied to a member of the record there.
static const pref_choice screenmode_entries[] = {
    {"0", nullptr, "Off", 0},
    {"1", nullptr, "Single Black", 1},
    {"2", nullptr, "Multi Black", 2},
    {"3", nullptr, "Single Black (pre-halftoned)", 3},
    {"4", nullptr, "Multi Black (pre-halftoned)", 4},
    {"5", nullptr, "Single Black (no halftone)", 5},
    {"6", nullptr, "Multi Black (no halftone)", 6},
};
// Belongs to QFI_SCREENHALFTONE, whose new value 0 is the first entry. QFI_SCREENHALFTONEPRESET
// has a similar name but its own fixed range 0..3, and does not use this list.
static const pref_choice halftone_entries[] = {
    {"0", nullptr, "Quillforge", 0},
    {"1", nullptr, "App specified (Postscript)", 1},
    {"2", nullptr, "Off", 2},
};
// The new value of QFI_SCREENSHAPE is 3, the elliptical entry. The digit at the start of each
// label repeats the number, so a reordering has to keep position, key, label and number in step.
static const pref_choice screenshape_entries[] = {
    {"0", nullptr, "0 round", 0}, {"1", nullptr, "1", 1},
    {"2", nullptr, "2", 2},       {"3", nullptr, "3 elliptical", 3},
    {"4", nullptr, "4", 4},       {"5", nullptr, "5", 5},
    {"6", nullptr, "6 line", 6},  {"7", nullptr, "7 stochastic", 7},
};
// The numbers start at 1 while keys and positions start at 0: "medium" has position 1, key "1" and
// number 2. The new value 0 of QFI_SCREENINKDROPSIZE matches none of the numbers here, but as a
// position it is "small". The second text is filled in, where most lists have a null pointer.
static const pref_choice inkdrop_entries[] = {
    {"0", "small", "small", 1},
    {"1", "medium", "medium", 2},
    {"2", "large", "large", 3},
};
// The new value of QFI_DTFMASKMODE is 0, which selects "alpha_auto" by position as well as by
// number.
static const pref_choice maskmode_entries[] = {
    {"alpha_auto", nullptr, "Alpha / Threshold", 0},
    {"alpha_white", nullptr, "Alpha / White", 1},
    {"auto_auto", nullptr, "Threshold", 2},
    {"white_objects", nullptr, "All objects white", 3},
    {"white_page", nullptr, "Full page white", 4},
};
// The new value of QFI_IMAGEX is 1, so an image starts out centred horizontally.
static const pref_choice imagex_entries[] = {
    {"left", nullptr, "left", 0}, {"center", nullptr, "center", 1}, {"right", nullptr, "right", 2}};
// Mirrors the horizontal list with 1 as the centre, which is also the new value of QFI_IMAGEY.
// Only the middle key, "center", occurs in both lists, so "left" or "right" has no match here.
static const pref_choice imagey_entries[] = {
    {"top", nullptr, "top", 0}, {"center", nullptr, "center", 1}, {"bottom", nullptr, "bottom", 2}};
// Position and number agree, so a flag value of 0 or 1 can be used directly as the subscript.
static const pref_choice onoff_entries[] = {{"Off", nullptr, "Off", 0}, {"On", nullptr, "On", 1}};

// Derives the count from the array type, so it needs the array itself; with a pointer, sizeof
// would give a wrong count without an error. For porttype_entries it yields 7. The section may be
// a null pointer.
#define LISTOF(section, entries)                                                                \
    {section, entries, static_cast<int32_t>(sizeof(entries) / sizeof(entries[0]))}

// A const object at namespace scope has internal linkage unless an earlier declaration says
// extern, so other source files can use these lists by name only if the included header declares
// them that way. The list refers to the entries array without copying it. Its order matters beyond
// this object: the columns of port_labels follow the same positions.
const pref_choice_list qf_porttype_list = LISTOF("porttype", porttype_entries);
const pref_choice_list qf_colormode_list = LISTOF("colormode", colormode_entries);
const pref_choice_list qf_dithering_list = LISTOF("dithering", dithering_entries);
const pref_choice_list qf_preview_list = LISTOF("preview", preview_entries);
const pref_choice_list qf_intent_list = LISTOF("intent", intent_entries);
const pref_choice_list qf_duplexadjust_list = LISTOF("duplex_adjust", duplexadjust_entries);
const pref_choice_list qf_guimode_list = LISTOF("driverguimode", guimode_entries);
// The section is null here, as it is for the halftone, screen shape, image position and on/off
// lists. Code that uses the section as text has to allow for that.
const pref_choice_list qf_screenmode_list = LISTOF(nullptr, screenmode_entries);
const pref_choice_list qf_halftone_list = LISTOF(nullptr, halftone_entries);
const pref_choice_list qf_screenshape_list = LISTOF(nullptr, screenshape_entries);
// Shares the section "ppdoption" with the mask mode list, so a section name does not identify one
// list; the key is needed as well.
const pref_choice_list qf_inkdrop_list = LISTOF("ppdoption", inkdrop_entries);
const pref_choice_list qf_maskmode_list = LISTOF("ppdoption", maskmode_entries);
const pref_choice_list qf_imagex_list = LISTOF(nullptr, imagex_entries);
const pref_choice_list qf_imagey_list = LISTOF(nullptr, imagey_entries);
// Not entered in fixed_lists, so pref_fixed_list does not return it for any id; it can be reached
// only by its own name.
const pref_choice_list qf_onoff_list = LISTOF(nullptr, onoff_entries);

namespace {
// Ties an item id to its list. The link is kept here and not in item_table, so an item with a
// fixed list needs an entry in both tables.
struct fixed_list_row {
    int id;
    // Points at one of the list objects defined above, which have static storage, so the row owns
    // nothing.
    const pref_choice_list *list;
};
} // namespace

// Each id here also has a choice row in item_table, but not the reverse: QFI_PAPER, QFI_CARTRIDGE
// and QFI_DRIVER are list choices too and are absent, so their entries cannot come from this
// table. A new fixed list takes an entries array, a LISTOF object and a row here.
static const fixed_list_row fixed_lists[] = {
    {QFI_PORTTYPE, &qf_porttype_list},         {QFI_COLORMODE, &qf_colormode_list},
    {QFI_DITHERING, &qf_dithering_list},       {QFI_PREVIEW, &qf_preview_list},
    {QFI_INTENT, &qf_intent_list},             {QFI_DUPLEXADJUST, &qf_duplexadjust_list},
    {QFI_DRIVERGUIMODE, &qf_guimode_list},     {QFI_SCREENMODE, &qf_screenmode_list},
    {QFI_SCREENHALFTONE, &qf_halftone_list},   {QFI_SCREENSHAPE, &qf_screenshape_list},
    {QFI_SCREENINKDROPSIZE, &qf_inkdrop_list}, {QFI_DTFMASKMODE, &qf_maskmode_list},
    {QFI_IMAGEX, &qf_imagex_list},             {QFI_IMAGEY, &qf_imagey_list},
};

// Returns the shared static list, which the caller must neither change nor free. For QFI_PREVIEW
// that is a list of three entries; for QFI_PAPER it is null.
const pref_choice_list *pref_fixed_list(int id)
{
    // A plain scan is enough for so few rows. The first match wins, and since no id occurs twice
    // the order of the rows does not matter.
    for (const fixed_list_row &row : fixed_lists)
        if (row.id == id)
            return row.list;
    // Null covers both an id that is no item at all and an item whose choices are not fixed; the
    // caller cannot tell the two apart from this result.
    return nullptr;
}

// ---- labels of the port fields ----

// One row per port field item; the columns are the port types device, file, remote, smb,
// socket, ipp and uri. The socket column carries the host and port labels, the ipp column the
// queue, server and account labels, matching what each port type uses.
namespace {
struct port_label_row {
    int id;
    // The subscript is the position in the port type list: 0 is "device", 4 is "socket", 6 is
    // "uri". A column left out of an initialiser would become a null pointer, so rows write ""
    // where a port type has no label.
    const char *labels[7];
};
} // namespace

// An empty string means that the item is known but has no label for that port type. For "smb",
// column 3, the server, user, password, workgroup and IP address rows all have text, while for
// "socket", column 4, only the server and the port number do. A further port type needs a new
// column in each row, a larger labels array and a higher limit in pref_port_label, in addition to
// the entry in the port type list.
static const port_label_row port_labels[] = {
    {QFI_PORTSTRING,
     {"Name of device (e.g. /dev/lp0 for first parallel port)", "File name (default path is spool dir)",
      "Remote queue", "Printer name", "", "Printer queue", "Printer name"}},
    {QFI_REMOTESERVER,
     {"", "", "Remote host", "Printer server name", "Printer name / IP addr.",
      "Printer server name", "Printer server name"}},
    {QFI_REMOTEUSER, {"", "", "", "User name (optional)", "", "User name (optional)", ""}},
    {QFI_REMOTEPASSWORD, {"", "", "", "Password (optional)", "", "Password (optional)", ""}},
    {QFI_REMOTEWORKGROUP, {"", "", "", "Workgroup (optional)", "", "", ""}},
    {QFI_REMOTEIP, {"", "", "", "IP address (optional)", "", "", ""}},
    {QFI_REMOTESOCKET, {"", "", "", "", "Port (e.g.9100)", "", ""}},
    {QFI_REMOTEURI, {"URI", "URI", "URI", "URI", "", "", "URI"}},
};

// Takes the port type as a position, which is what pref_porttype_index returns. The keyword
// "socket" gives 4, and QFI_REMOTESOCKET with 4 gives "Port (e.g.9100)"; the same item with 0
// gives an empty string. Callers have to tell that from null, which means that there is no such
// row or column.
const char *pref_port_label(int id, int n)
{
    // The limit 6 is the last subscript of labels[7] and is written by hand, so it has to change
    // along with the array. The test comes before the search, so a bad column gives null even for
    // a known id.
    if (n < 0 || n > 6)
        return nullptr;
    // Returns the cell as it stands, including an empty string, without going on to other rows or
    // columns.
    for (const port_label_row &row : port_labels)
        if (row.id == id)
            return row.labels[n];
    // Reached for items without a row, such as QFI_REDIRECTQUEUE, even though that one also
    // concerns where the output goes.
    return nullptr;
}

// Turns a port type keyword into its position in the list, for use as a column of pref_port_label.
// The result is always a valid position, because null and unknown keywords fall back to 0,
// "device". A caller therefore cannot tell an unknown keyword from "device" and has to check
// beforehand if the difference matters.
int pref_porttype_index(const char *keyword)
{
    // Keeps a null pointer from reaching the string comparison and gives it the same result as an
    // unknown keyword.
    if (!keyword)
        return 0;
    // The bound comes from the list itself, so a new port type is found without an edit here. What
    // is returned is the position, not the entry's number; the two are equal in this list, 0 to 6,
    // and should stay so if callers use them interchangeably.
    for (int i = 0; i < qf_porttype_list.count; i++)
        if (support::stricmp(keyword, qf_porttype_list.entries[i].key) == 0)
            return i;
    // No key matched. Position 0 has to stay a sensible default, so moving "device" from the head
    // of the list would change this fallback too; the QFI_PORTTYPE row also uses 0 as its new
    // value.
    return 0;
}
