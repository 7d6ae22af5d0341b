// Reading and writing the items of the preferences store: values, texts, choice lists, ids,
// ranges and labels, with the range checks and the rules that keep the settings consistent.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "spool/spoolsystem_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Each item id is looked up with pref_item_row, and the row found there says how the item is kept,
// checked and limited. Numeric reads try get_special first and then the field of working_config at
// the row's offset; writes go through check_value, then set_special, then that field. Items that
// depend on each other are handled in set_special, where a new cartridge or paper scans the modes
// again and a new page size also moves the size choice and the borderless flag. List items are
// held as indexes into driver_description, and the name, key, id and level functions translate
// such an index. Selecting by id or level turns the wanted value back into an index and ends in
// set_item_value, so the same rules apply.
#define M_SET "prefs_class::set_item_value: "

// The offset counts bytes from the start of the record, so the address is formed on a char
// pointer. Callers must rule out a negative offset first, because rows without a stored field
// carry one.
static int32_t *int_field(printer_config *rec, int32_t offset)
{
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(rec) + offset);
}

static char *text_field(printer_config *rec, int32_t offset)
{
    return reinterpret_cast<char *>(rec) + offset;
}

// Gives an empty text when both are null, so callers can pass the result on without a null test.
static const char *either(const char *a, const char *b)
{
    return a ? a : (b ? b : "");
}

// Text of a list choice: localised, its shown text or else its name; otherwise its name.
static const char *choice_text(int localised, const char *shown, const char *name)
{
    return localised ? either(shown, name) : either(name, nullptr);
}

// The same for entries that have a display text and a label: shown is the display text, else
// the label.
template <class T> static const char *labelled_text(int localised, const T &entry)
{
    return choice_text(localised, entry.display_name ? entry.display_name : entry.label,
                       entry.name);
}

// Rounds to the nearest multiple of 50, halves upward.
static int32_t round_to_50(int32_t v)
{
    // The sum is formed in 64 bits because adding 25 to a value near the 32-bit limit would
    // overflow.
    int64_t x = static_cast<int64_t>(v) + 25;
    // Integer division cuts toward zero, so negative sums need their own form to round downward.
    // For v = -30, x is -5 and q is -((5 + 49) / 50) = -1, giving -50; for v = 10320, x is 10345
    // and q is 206, giving 10300.
    int64_t q = x >= 0 ? x / 50 : -((-x + 49) / 50);
    return static_cast<int32_t>(q * 50);
}

// Entry n of a description list, nullptr when n lies outside its count.
template <class T> static T *list_entry(T *entries, int count, int n)
{
    return n >= 0 && n < count ? &entries[n] : nullptr;
}

// ---- current entries ----

desc_paper *prefs_class::paper_choice(int n)
{
    // Paper numbers count from the first shown paper, not from the start of the array: with
    // paper_first_shown 2, choice 3 is papers[5]. The entry is tested against both the paper count
    // and the size of the array.
    printer_description &d = driver_description;
    if (n < 0)
        return nullptr;
    int entry = n + d.paper_first_shown;
    if (entry < 0 || entry >= d.paper_count || entry >= QF_DESC_MAX_PAPERS)
        return nullptr;
    return &d.papers[entry];
}

// cur_paper is a shown-paper number as well, so it has to go through paper_choice and must not
// index papers directly.
desc_paper *prefs_class::cur_paper_entry()
{
    return paper_choice(working_config.cur_paper);
}

desc_mode *prefs_class::cur_mode_entry()
{
    printer_description &d = driver_description;
    return list_entry(d.modes, d.mode_count, working_config.cur_quality);
}

desc_pagesize *prefs_class::cur_size_entry()
{
    printer_description &d = driver_description;
    return list_entry(d.pagesizes, d.pagesize_count, working_config.cur_pagesize);
}

desc_size_choice *prefs_class::cur_choice_entry()
{
    printer_description &d = driver_description;
    return list_entry(d.size_choices, d.size_choice_count, working_config.cur_newsize);
}

desc_cartridge *prefs_class::cur_cartridge_entry()
{
    printer_description &d = driver_description;
    return list_entry(d.cartridges, d.cartridge_count, working_config.cur_cartridge);
}

desc_feed *prefs_class::cur_feed_entry()
{
    printer_description &d = driver_description;
    return list_entry(d.feeds, d.feed_count, working_config.cur_feed);
}

// The limits of this entry serve for the roll width and, with some user sizes, as the lower limits
// of the margins. It is null when the description has no page sizes.
const desc_pagesize *prefs_class::first_size() const
{
    return list_entry(driver_description.pagesizes, driver_description.pagesize_count, 0);
}

const desc_control *prefs_class::get_control(int n) const
{
    return list_entry(driver_description.controls, driver_description.control_count, n);
}

// ---- counts and ranges ----

int prefs_class::get_item_count(int id)
{
    // The result is -1 for an unknown id and for items that have no choices. Loops up to the count
    // then do nothing, and the QC_COUNT check rejects every value.
    const pref_item *row = pref_item_row(id);
    if (!row)
        return -1;
    const printer_description &d = driver_description;
    // The lettered settings have consecutive ids, so the distance from QFI_SETTING_A is the index
    // into settings. A letter beyond the description's settings counts as having no choices.
    if (id >= QFI_SETTING_A && id <= QFI_SETTING_T) {
        int n = id - QFI_SETTING_A;
        return n < d.setting_count ? d.settings[n].choice_count : -1;
    }
    switch (id) {
    case QFI_PORTTYPE:
        return num_porttypes;
    // Printers without colour are offered just the first two entries, since get_itemval_name
    // refuses an index at or above this count.
    case QFI_COLORMODE:
        return d.colour_printer ? 6 : 2;
    case QFI_INTENT:
        return d.colour_printer ? 8 : 2;
    case QFI_SCREENINKDROPSIZE:
        return d.max_ink_levels >= 3 ? 3 : 1;
    case QFI_DEVICE:
    case QFI_DEVICEURI:
    case QFI_DEVICECLASS:
        // The device list is fetched at the first request that needs it. A count still negative
        // afterwards is reported as 0, so an empty list is told apart from an item without
        // choices.
        if (!devices || num_devices < 0)
            update_devices(0);
        return num_devices > 0 ? num_devices : 0;
    case QFI_DRIVER:
    case QFI_DRIVERMAKER:
    case QFI_DRIVERMODEL:
    case QFI_DRIVERLABEL:
    case QFI_PRINTERNUMBER:
        return num_drivers;
    case QFI_CARTRIDGE:
        return d.cartridge_count;
    case QFI_PAPER:
    case QFI_PAPERFILE:
    case QFI_PAPERDRIVER:
    case QFI_PAPERORDERNUMBER:
    case QFI_PAPERUSERNAME:
    case QFI_PAPEREMAIL:
    case QFI_PAPERINKMAKER:
    case QFI_PAPERINKNAME:
    case QFI_PAPERMAKER:
    case QFI_PAPERNAME:
    case QFI_PAPERCLASSTEXT:
    case QFI_PAPERCREATIONDATE:
    case QFI_PAPERLINEARIZATIONDATE:
    case QFI_PAPERICCDESCRIPTION:
    case QFI_PAPERICCCOPYRIGHT:
    case QFI_PAPERBASE: {
        // The shown papers, never more than the list holds from the first shown one.
        int shown = d.paper_shown_count;
        // With 10 papers, the first shown at 4 and 8 to be shown, 6 are left and the count is 6. A
        // negative number on either side ends as 0.
        int left = d.paper_count - d.paper_first_shown;
        return shown < left ? (shown > 0 ? shown : 0) : (left > 0 ? left : 0);
    }
    case QFI_QUALITY:
        return d.mode_count;
    case QFI_PAGESIZE:
    case QFI_PAGESIZE2:
        return d.pagesize_count;
    case QFI_NEWSIZE:
        return d.size_choice_count;
    case QFI_FEED:
        return d.feed_count;
    case QFI_TRAY:
        return d.tray_count;
    case QFI_DUPLEX:
        return d.duplex_count;
    case QFI_DUPLEXADVANCED:
        return d.duplex_adjust_count;
    case QFI_COLORSPACE:
    case QFI_COLORSPACEINFO:
        return d.rgb_count;
    case QFI_CMYKSPACE:
    case QFI_CMYKSPACEINFO:
        return d.cmyk_count;
    case QFI_CONTROLS:
        return d.control_count;
    case QFI_PROFILEPAPER:
        return d.paperclass_count;
    case QFI_SETTINGS:
        return d.setting_count;
    case QFI_BORDERLESSWIDTHS:
        return d.borderless_width_count;
    case QFI_ROLLWIDTHS:
        return d.roll_width_count;
    case QFI_SCREEN:
        return d.screen_count;
    case QFI_SCREENALLBLACK:
    case QFI_DTFWHITECARTRIDGES:
        return d.cartridge_count;
    case QFI_SCREENHALFTONEPRESET:
        return 4;
    case QFI_SCREENSEPARATION:
        return 15;
    case QFI_AUXVALUE:
        return 5;
    default:
        break;
    }
    // This comes after the switch so that lists whose length depends on the printer, such as the
    // colour modes, keep the count chosen there.
    if (const pref_choice_list *fixed = pref_fixed_list(id))
        return fixed->count;
    if (row->kind == QK_FLAG || row->kind == QK_BIT)
        return 2;
    return -1;
}

// The row's range kind decides where the limit comes from; just QR_SPECIAL items depend on the
// current page size or on the first one. Without such a size the limit is 0.
int prefs_class::get_item_min(int id)
{
    const pref_item *row = pref_item_row(id);
    if (!row)
        return -1;
    const desc_pagesize *size = cur_size_entry();
    const desc_pagesize *first = first_size();
    switch (row->range) {
    case QR_NONE:
        return -QF_ITEM_UNBOUNDED;
    case QR_FIXED:
    case QR_FROM:
        return row->min;
    case QR_LIST:
        return 0;
    case QR_SPECIAL:
        break;
    }
    switch (id) {
    case QFI_PAGEWIDTH:
        return size ? size->min_width : 0;
    case QFI_PAGEHEIGHT:
        return size ? size->min_height : 0;
    case QFI_ROLLWIDTH:
        return first ? first->min_width : 0;
    case QFI_MARGINTOP:
    case QFI_MARGINBOTTOM:
    case QFI_MARGINLEFT: {
        // A user size of type 0 may go down to the first size's margins.
        const desc_pagesize *m = size && size->custom == 2 && size->type == 0 && first ? first : size;
        if (!m)
            return 0;
        return id == QFI_MARGINTOP ? m->margin_top
                                   : (id == QFI_MARGINBOTTOM ? m->margin_bottom : m->margin_left);
    }
    case QFI_MARGINRIGHT:
        if (!size)
            return 0;
        // Sizes of custom kind 1 use the smaller of the two side margins: with 30 on the left and
        // 50 on the right, the right margin may go down to 30. User sizes of type 0 do the same
        // with the margins of the first size.
        if (size->custom == 1)
            return size->margin_left < size->margin_right ? size->margin_left : size->margin_right;
        if (size->custom == 2 && size->type == 0 && first)
            return first->margin_left < first->margin_right ? first->margin_left
                                                            : first->margin_right;
        return size->margin_right;
    default:
        return 0;
    }
}

// Mirrors get_item_min: the same range kinds are told apart, and the special limits come from the
// same two sizes.
int prefs_class::get_item_max(int id)
{
    const pref_item *row = pref_item_row(id);
    if (!row)
        return -1;
    const desc_pagesize *size = cur_size_entry();
    const desc_pagesize *first = first_size();
    switch (row->range) {
    case QR_NONE:
    case QR_FROM:
        return QF_ITEM_UNBOUNDED;
    case QR_FIXED:
        return row->max;
    case QR_LIST:
        // The highest index is one below the count. An empty list therefore gives -1, which lies
        // below the minimum of 0 and leaves no valid index.
        return get_item_count(id) - 1;
    case QR_SPECIAL:
        break;
    }
    switch (id) {
    case QFI_PAGEWIDTH:
        return size ? size->max_width : 0;
    case QFI_PAGEHEIGHT:
        return size ? size->max_height : 0;
    case QFI_ROLLWIDTH:
        return first ? first->max_width : 0;
    case QFI_ROLLPRINTWIDTH:
        // The printable width is what the side margins leave of the widest page: a maximum of
        // 24000 with margins of 125 on each side gives 23750.
        return size ? size->max_width - size->margin_left - size->margin_right : 0;
    case QFI_MARGINTOP:
    case QFI_MARGINBOTTOM:
    case QFI_MARGINLEFT:
    case QFI_MARGINRIGHT:
        // Margins have a lower limit but no upper one, so nothing here stops a margin from
        // exceeding the page.
        return QF_ITEM_UNBOUNDED;
    default:
        return 0;
    }
}

// The description gives its defaults as ids, while callers need an index, so the id is searched
// among the item's choices.
int prefs_class::get_item_default(int id)
{
    const printer_description &d = driver_description;
    int32_t wanted;
    switch (id) {
    case QFI_QUALITY:
        wanted = d.def_quality;
        break;
    case QFI_PAGESIZE:
        wanted = d.def_pagesize;
        break;
    case QFI_FEED:
        wanted = d.def_feed;
        break;
    case QFI_PROFILEPAPER:
        // Profile papers have no default id: the second entry is taken when there is one, else the
        // first.
        return d.paperclass_count > 1 ? 1 : 0;
    default:
        g_os->printlog("prefs_class::get_item_default: item not available");
        return -1;
    }
    int count = get_item_count(id);
    // The first entry with the wanted id wins. When none matches, or the list is empty, the result
    // is index 0.
    for (int n = 0; n < count; n++)
        if (get_itemval_id(id, n) == wanted)
            return n;
    return 0;
}

// ---- values ----

int prefs_class::check_value(const pref_item *row, int id, int value)
{
    // A bad value is logged and exchanged for the row's replacement, which is not checked again.
    // The row must therefore name a replacement that the item can hold.
    int bad = 0;
    switch (row->check) {
    case QC_COUNT:
        // Negative indexes fail like those past the end: no index outside the list is kept.
        bad = value < 0 || value >= get_item_count(id);
        break;
    case QC_MIN:
        bad = value < row->min;
        break;
    case QC_UMAX:
        // Compared as unsigned numbers, a negative value becomes very large and fails too: -1
        // turns into 4294967295. One test thus covers both ends of the range from 0 to max.
        bad = static_cast<uint32_t>(value) > static_cast<uint32_t>(row->max);
        break;
    default:
        break;
    }
    if (!bad)
        return value;
    // The row's message is used as the format, so its placeholders must fit the id and the value,
    // in this order.
    g_os->printlog(row->message, id, value);
    return row->replacement;
}

// Returns 1 with the value filled in for items that are computed or kept outside their row's
// field. It returns 0 and leaves the value untouched when the caller should read the field itself.
int prefs_class::get_special(int id, int *value)
{
    const printer_description &d = driver_description;
    const printer_config &r = working_config;
    desc_paper *paper = cur_paper_entry();
    desc_mode *mode = cur_mode_entry();
    desc_pagesize *size = cur_size_entry();
    desc_size_choice *choice = cur_choice_entry();
    desc_cartridge *cart = cur_cartridge_entry();
    desc_feed *feed = cur_feed_entry();
    const desc_pagesize *first = first_size();
    int page_w = 0, page_h = 0;
    // Sizes of custom kind 1 take their measures from the configuration, the others from the
    // description entry. Without a current size both stay 0, and so do the raster sizes derived
    // from them.
    if (size) {
        page_w = size->custom == 1 ? r.custom_width : size->width;
        page_h = size->custom == 1 ? r.custom_height : size->height;
    }
    int v = 0;
    if (id >= QFI_SETTING_A && id <= QFI_SETTING_T) {
        int n = id - QFI_SETTING_A;
        *value = n < d.setting_count ? r.settings[n] : -1;
        return 1;
    }
    switch (id) {
    case QFI_PRINTERNUMBER:
        v = d.printer_number;
        break;
    case QFI_CARTRIDGECOLOR:
        v = cart ? cart->color : 0;
        break;
    case QFI_NEWSIZEFLAGS:
        v = choice ? choice->kind : 0;
        break;
    case QFI_PAGETYPE:
        v = size ? size->custom : 0;
        break;
    case QFI_PAGEWIDTH:
        v = page_w;
        break;
    case QFI_PAGEHEIGHT:
        v = page_h;
        break;
    case QFI_MARGINTOP:
        v = size ? size->margin_top : 0;
        break;
    case QFI_MARGINBOTTOM:
        v = size ? size->margin_bottom : 0;
        break;
    case QFI_MARGINLEFT:
        v = size ? size->margin_left : 0;
        break;
    case QFI_MARGINRIGHT:
        v = size ? size->margin_right : 0;
        break;
    case QFI_XDPI:
        // The scale is a percentage: 720 dpi at a scale of 50 gives 360. The product is formed in
        // 64 bits because it could exceed 32 bits before the division.
        v = mode ? static_cast<int>(static_cast<int64_t>(mode->app_dpi_x) * r.gs_xscale / 100) : 0;
        break;
    case QFI_YDPI:
        v = mode ? static_cast<int>(static_cast<int64_t>(mode->app_dpi_y) * r.gs_yscale / 100) : 0;
        break;
    case QFI_RASTERXDPI:
        v = mode ? mode->printer_dpi_x : 0;
        break;
    case QFI_RASTERYDPI:
        v = mode ? mode->printer_dpi_y : 0;
        break;
    case QFI_RASTERWIDTH:
        // Page measures are in thousandths of an inch, so dpi times width over 1000 gives dots. At
        // 720 dpi a width of 8268 gives 5952.96, cut to 5952.
        v = mode ? static_cast<int>(static_cast<int64_t>(mode->app_dpi_x) * page_w / 1000) : 0;
        break;
    case QFI_RASTERHEIGHT:
        v = mode ? static_cast<int>(static_cast<int64_t>(mode->app_dpi_y) * page_h / 1000) : 0;
        break;
    case QFI_FEEDROLL:
        v = feed ? feed->roll : 0;
        break;
    case QFI_USECUPS:
        v = use_cups;
        break;
    case QFI_GSWIDTH:
        // The offset is taken off the page before the conversion to dots: a width of 8268 with an
        // offset of 268 leaves 8000, which is 5760 dots at 720 dpi.
        v = mode ? static_cast<int>(static_cast<int64_t>(mode->app_dpi_x) * (page_w - r.gs_xoffset) /
                                    1000)
                 : 0;
        break;
    case QFI_GSHEIGHT:
        v = mode ? static_cast<int>(static_cast<int64_t>(mode->app_dpi_y) * (page_h - r.gs_yoffset) /
                                    1000)
                 : 0;
        break;
    case QFI_PRINTWIDTH:
        v = page_w - r.gs_xoffset;
        break;
    case QFI_PRINTHEIGHT:
        v = page_h - r.gs_yoffset;
        break;
    case QFI_PRINTTOP:
        v = 0;
        break;
    // Both items report the number of the current paper, which get_item_name and get_item_id then
    // use as the index for the paper's file name or base paper.
    case QFI_PAPERFILE:
    case QFI_PAPERBASE:
        v = r.cur_paper;
        break;
    case QFI_PAPERSTATE:
        v = paper ? paper->profile_state : 0;
        break;
    case QFI_PAPERCARTRIDGE:
        v = paper ? paper->cartridge : -1;
        break;
    case QFI_PAPERQUALITY:
        v = paper ? paper->quality : -1;
        break;
    case QFI_PAPERMAXINK:
        v = paper ? paper->max_ink : 0;
        break;
    case QFI_PAPER3C:
        v = paper ? paper->three_colour : 0;
        break;
    case QFI_PAPERDATAVERSION:
        v = paper ? paper->datafile_version : 0;
        break;
    case QFI_PAPERPARAM:
        v = paper ? paper->param : 0;
        break;
    case QFI_PAPERSIZECLASS:
        v = paper ? qffile_class::size_category(paper->id, paper->channel_class) : 0;
        break;
    case QFI_PAPERDEVMODE:
        v = paper ? paper->devmode_flag : 0;
        break;
    case QFI_PROFILEMAXINK:
        // Here -1 means that no limit has been set yet. Reading the item then stores the
        // description's limit in the configuration, so this get has a lasting effect and later
        // reads return the stored number.
        if (working_config.newpaper_maxink == -1)
            working_config.newpaper_maxink = d.profile_max_ink;
        v = working_config.newpaper_maxink;
        break;
    case QFI_PROFILE3C:
        // The profiling chart sends the description's value.
        v = d.profile_3c;
        break;
    case QFI_PAGEOFFSETX:
        v = size ? size->offset_x : 0;
        break;
    case QFI_PAGEOFFSETY:
        v = size ? size->offset_y : 0;
        break;
    case QFI_PAGESCALEX:
        v = size ? size->scale_x : 0;
        break;
    case QFI_PAGESCALEY:
        v = size ? size->scale_y : 0;
        break;
    case QFI_PAGEBASESIZE:
        v = size ? size->base_id : 0;
        break;
    case QFI_PAGEKIND:
        v = size ? size->type : 0;
        break;
    case QFI_CUSTOMBORDERLESS:
        v = d.borderless_width_count > 0 && d.custom_borderless ? 1 : 0;
        break;
    case QFI_HASCDSIZE:
        v = d.cd_size_id != 0 ? 1 : 0;
        break;
    case QFI_CDSIZE:
        v = d.cd_size_id;
        break;
    case QFI_CDINNER:
        v = size ? size->cd_inner : 0;
        break;
    case QFI_CDOUTER:
        v = size ? size->cd_outer : 0;
        break;
    case QFI_SCREENMODE:
        // Packs three fields into one number, with 0 for a disabled screen. Halftone 2 with
        // multiblack 1 gives 1 + 4 + 1 = 6; set_special takes the number apart again, so both
        // places must change together.
        v = r.screen_enabled ? 1 + 2 * r.screen_halftone + r.screen_multiblack : 0;
        break;
    case QFI_DESCRIPTIONREDIRECTED:
        v = description_redirected;
        break;
    case QFI_AUXVALUE:
        v = aux_value;
        break;
    case QFI_MAXROLLWIDTH:
        v = first ? first->max_width : 0;
        break;
    default:
        return 0;
    }
    *value = v;
    return 1;
}

int prefs_class::get_item_value(int id)
{
    const pref_item *row = pref_item_row(id);
    if (!row)
        return -1;
    int v;
    // Special items must be asked first, because some of them may have a row without a field or of
    // a kind that is refused below.
    if (get_special(id, &v))
        return v;
    // Texts, lists and ranges have no single number to return. The negative offset must also be
    // caught here, before int_field forms an address from it.
    if (row->field < 0 || row->kind == QK_STRING || row->kind == QK_DSTRING ||
        row->kind == QK_LIST || row->kind == QK_RANGE)
        return -1;
    int32_t stored = *int_field(&working_config, row->field);
    // Several flags can share one stored number: with bit 3 and a stored 12, the shift gives 1, so
    // the flag is set.
    if (row->kind == QK_BIT)
        return (stored >> row->bit) & 1;
    return stored;
}

// Scans the modes for the current cartridge and paper and then selects a quality again. The caller
// passes the level of the mode that was current before the scan, since the old index need not mean
// the same mode in the new list.
int prefs_class::rescan_after_paper(int level)
{
    desc_paper *paper = cur_paper_entry();
    // Without a current paper the earlier paper id stays and is used for the scan.
    if (paper)
        working_config.paper_id = paper->id;
    int result = scan_modes(working_config.cartridge_id, working_config.paper_id);
    localise_modes();
    // Takes the mode whose level is nearest to the old one, so the user's quality is kept as far
    // as the new list allows. This goes through set_item_value, which updates quality_id as well.
    set_item_level(QFI_QUALITY, level);
    return result;
}

// An index outside the driver list is refused before anything is changed. If the description fails
// to load, its error code is returned and reset_config does not run.
int prefs_class::change_driver(int n)
{
    if (n < 0 || n >= num_drivers)
        return QF_FAILED;
    support::safe_strncpy(working_config.driver, drivers[n].name, sizeof(working_config.driver));
    working_config.cur_printer = n;
    int result = load_description("prefs::set_item_value: QFI_DRIVER - open descr.file failed",
                                  "prefs::set_item_value: QFI_DRIVER - scan descr.file failed");
    if (result != QF_OK)
        return result;
    return reset_config(1);
}

// Returns 1 when the item has been dealt with here, and then result holds the code for the caller.
// A return of 0 tells set_item_value to store the number in the row's field.
int prefs_class::set_special(int id, int v, int *result)
{
    printer_config &r = working_config;
    printer_description &d = driver_description;
    *result = 0;
    switch (id) {
    case QFI_DEVICE: {
        if (!devices || num_devices < 0)
            update_devices(0);
        int count = num_devices > 0 ? num_devices : 0;
        // An index outside the device list falls back to device 0. When there are no devices at
        // all, the choice becomes 0 and the stored URI stays as it was.
        if (v < 0 || v >= count) {
            g_os->printerror(M_SET "device number out of range");
            v = 0;
        }
        r.device_choice = v;
        if (v < count && devices)
            support::safe_strncpy(r.remote_uri, devices[v].uri, sizeof(r.remote_uri));
        return 1;
    }
    case QFI_DRIVER:
        *result = change_driver(v);
        return 1;
    case QFI_CARTRIDGE: {
        r.cur_cartridge = v;
        desc_cartridge *cart = cur_cartridge_entry();
        if (!cart)
            return 1;
        // The id has to be stored before the papers are scanned, because the paper branch and
        // rescan_after_paper both pass it on to scan_modes.
        r.cartridge_id = cart->id;
        scan_papers(r.cartridge_id);
        localise_papers();
        // Looks for the earlier paper id in the newly scanned list and takes paper 0 if it is
        // gone. This call runs the whole QFI_PAPER branch, so paper_id and the modes may already
        // have changed when it returns.
        set_item_id(QFI_PAPER, r.paper_id);
        // Read after the paper was selected, so the level is that of the mode chosen by the nested
        // call.
        desc_mode *mode = cur_mode_entry();
        *result = rescan_after_paper(mode ? mode->quality : 0);
        return 1;
    }
    case QFI_PAPER: {
        // Paper 0 is let through even with an empty list; the test on the shown position below
        // then decides about it.
        if (v < 0 || (v > 0 && v >= d.paper_count)) {
            g_os->printlog(M_SET "paper number out of range");
            v = 0;
        }
        // The number counts from the first shown paper, so the sum is what must stay inside the
        // list. With 10 papers and the first shown at 4, number 6 would mean entry 10 and is
        // replaced by 0.
        if (v + d.paper_first_shown >= d.paper_count) {
            g_os->printlog(M_SET "paper %d + first_visible_paper number %d out of range %d", v,
                           d.paper_first_shown, d.paper_count);
            g_os->printlog_text(r.name);
            v = 0;
        }
        r.cur_paper = v;
        desc_paper *paper = cur_paper_entry();
        // Keeps the profile paper in step with the chosen paper by comparing class names. The loop
        // does not stop at a match, so the last class of that name wins; without a match the
        // earlier choice stays.
        if (paper && paper->paperclass) {
            for (int i = 0; i < d.paperclass_count; i++)
                if (d.paperclasses[i].name && strcmp(d.paperclasses[i].name, paper->paperclass) == 0)
                    r.cur_profilepaper = i;
        }
        // The mode must be read before the rescan, while cur_quality still belongs to the list it
        // was chosen from. Without a mode, level 0 is asked for.
        desc_mode *mode = cur_mode_entry();
        *result = rescan_after_paper(mode ? mode->quality : 0);
        return 1;
    }
    case QFI_QUALITY: {
        r.cur_quality = v;
        // The index is kept even when no mode belongs to it; quality_id then keeps its last value.
        if (desc_mode *mode = cur_mode_entry())
            r.quality_id = mode->quality_id;
        return 1;
    }
    case QFI_PAGESIZE:
    case QFI_PAGESIZE2: {
        r.cur_pagesize = v;
        // The page size, the size choice and the borderless flag describe one selection, so all
        // three are set together. Type 1 marks the borderless sizes.
        if (desc_pagesize *size = cur_size_entry()) {
            r.cur_newsize = size->choice_index;
            r.borderless = size->type == 1 ? 1 : 0;
        }
        return 1;
    }
    case QFI_NEWSIZE: {
        r.cur_newsize = v;
        desc_size_choice *c = cur_choice_entry();
        if (!c)
            return 1;
        // Bit 1 of kind says that the size has a normal form, bit 2 that it has a borderless one.
        // A missing form forces the other: kind 2 switches borderless on, kind 1 switches it off,
        // and kind 3 keeps the user's setting. With neither bit the second test wins and the
        // result is normal.
        if (!(c->kind & 1))
            r.borderless = 1;
        if (!(c->kind & 2))
            r.borderless = 0;
        int index = r.borderless ? c->borderless_index : c->normal_index;
        // An index outside the page sizes is ignored, and the page size selected before stays.
        if (index >= 0 && index < d.pagesize_count)
            r.cur_pagesize = index;
        return 1;
    }
    case QFI_BORDERLESS: {
        // The unsigned comparison catches negative values as well as those above 1.
        if (static_cast<uint32_t>(v) > 1) {
            g_os->printlog(M_SET "borderless out of range");
            v = 0;
        }
        desc_size_choice *c = cur_choice_entry();
        // Without a size choice there are no two forms to pick from, so just the flag is kept.
        if (!c) {
            r.borderless = v;
            return 1;
        }
        // A normal page is refused when kind has neither bit 1 nor bit 4. With bit 4 set the
        // request stands although bit 1 is missing, and normal_index is used below.
        if (v == 0 && !(c->kind & 1) && !(c->kind & 4)) {
            g_os->printlog(M_SET "only borderless supported for this size");
            v = 1;
        }
        int index;
        if (v == 0) {
            r.borderless = 0;
            index = c->normal_index;
        } else if (c->kind & 2) {
            r.borderless = 1;
            index = c->borderless_index;
        } else {
            g_os->printlog(M_SET "borderless not supported for this size");
            r.borderless = 0;
            index = c->normal_index;
        }
        if (index >= 0 && index < d.pagesize_count)
            r.cur_pagesize = index;
        return 1;
    }
    case QFI_PAGEWIDTH:
    case QFI_PAGEHEIGHT:
    case QFI_MARGINTOP:
    case QFI_MARGINBOTTOM:
    case QFI_MARGINLEFT:
    case QFI_MARGINRIGHT: {
        desc_pagesize *size = cur_size_entry();
        // Kind 1 has its width and height in the configuration and lets nothing else be set. Kind
        // 2 is changed in the description entry itself, margins included. Other requests are
        // logged and dropped, and the call still reports 0.
        int custom = size ? size->custom : 0;
        int dimension = id == QFI_PAGEWIDTH || id == QFI_PAGEHEIGHT;
        if (custom == 1 && dimension) {
            (id == QFI_PAGEWIDTH ? r.custom_width : r.custom_height) = v;
        } else if (custom == 2) {
            // The last arm stands for the right margin. An id added to the case labels above needs
            // its own arm, or it would overwrite that margin.
            int32_t *target = id == QFI_PAGEWIDTH      ? &size->width
                              : id == QFI_PAGEHEIGHT   ? &size->height
                              : id == QFI_MARGINTOP    ? &size->margin_top
                              : id == QFI_MARGINBOTTOM ? &size->margin_bottom
                              : id == QFI_MARGINLEFT   ? &size->margin_left
                                                       : &size->margin_right;
            *target = v;
        } else {
            g_os->printlog(M_SET "no custom paper");
        }
        return 1;
    }
    case QFI_PROFILEPAPER: {
        r.cur_profilepaper = v;
        // With a redirected description the modes are scanned without a cartridge or paper id.
        // Otherwise the base paper of the class is selected.
        if (description_redirected) {
            scan_modes(-1, -1);
            localise_modes();
        } else if (v >= 0 && v < d.paperclass_count) {
            // This runs the QFI_PAPER branch, which can set cur_profilepaper again from the class
            // name of the base paper.
            set_item_id(QFI_PAPER, d.paperclasses[v].base_paper);
        }
        // The last mode of the list is selected. The count is read here, after the scans above,
        // because they can change the number of modes.
        if (d.mode_count > 0)
            set_item_value(QFI_QUALITY, d.mode_count - 1);
        return 1;
    }
    case QFI_PAGEOFFSETX:
    case QFI_PAGEOFFSETY:
    case QFI_PAGESCALEX:
    case QFI_PAGESCALEY:
    case QFI_PAGEBASESIZE:
    case QFI_CDINNER:
    case QFI_CDOUTER: {
        desc_pagesize *size = cur_size_entry();
        if (!size)
            return 1;
        // The last arm is the base size. When storing, only the horizontal scale of a borderless
        // size is rounded to a multiple of 50, so 10320 is kept as 10300; the vertical scale is
        // taken as given.
        int32_t *target = id == QFI_PAGEOFFSETX  ? &size->offset_x
                          : id == QFI_PAGEOFFSETY ? &size->offset_y
                          : id == QFI_PAGESCALEX  ? &size->scale_x
                          : id == QFI_PAGESCALEY  ? &size->scale_y
                          : id == QFI_CDINNER     ? &size->cd_inner
                          : id == QFI_CDOUTER     ? &size->cd_outer
                                                  : &size->base_id;
        *target = id == QFI_PAGESCALEX && size->type == 1 ? round_to_50(v) : v;
        return 1;
    }
    case QFI_PAGEKIND: {
        desc_pagesize *size = cur_size_entry();
        if (!size)
            return 1;
        // The old type is saved before it is overwritten, so that setting type 1 on a size that is
        // already borderless leaves its scales alone.
        int old = size->type;
        size->type = v;
        set_pagesize_type(r.cur_pagesize, v);
        // A size that becomes borderless starts with the borderless enlargement.
        if (v == 1 && old != 1)
            size->scale_x = size->scale_y = 10300;
        return 1;
    }
    case QFI_SCREENMODE:
        // Switching the screen off leaves the halftone and multiblack fields as they are. Mode 4
        // gives 3 % 2 = 1 for multiblack and 3 / 2 = 1 for halftone, and get_special builds 1 + 2
        // + 1 = 4 from them.
        if (v < 1) {
            r.screen_enabled = 0;
        } else {
            r.screen_enabled = 1;
            r.screen_multiblack = (v - 1) % 2;
            r.screen_halftone = (v - 1) / 2;
        }
        return 1;
    case QFI_AUXVALUE:
        // Just the low 16 bits are kept, taken as a signed number.
        aux_value = static_cast<int16_t>(v & 0xFFFF);
        return 1;
    default:
        return 0;
    }
}

// Checks come first, so set_special and the store see a value that has passed its row's rule or
// been replaced. An out-of-range value is thus no error for the caller; an unknown id or a setting
// the description lacks gives QF_FAILED.
int prefs_class::set_item_value(int id, int value)
{
    const pref_item *row = pref_item_row(id);
    if (!row)
        return QF_FAILED;
    if (id >= QFI_SETTING_A && id <= QFI_SETTING_T &&
        id - QFI_SETTING_A >= driver_description.setting_count)
        return QF_FAILED;
    // Items of these kinds cannot be set as a number. The call is accepted without effect, so a
    // caller may run through all items without sorting them out.
    if (row->kind == QK_STRING || row->kind == QK_DSTRING || row->kind == QK_LIST ||
        row->kind == QK_RANGE || row->kind == QK_DERIVED)
        return QF_OK;
    // Rows marked QC_SPECIAL skip the common check, so their branch in set_special has to test the
    // range itself.
    if (row->check != QC_SPECIAL)
        value = check_value(row, id, value);
    int result = 0;
    if (set_special(id, value, &result))
        return result;
    if (row->field < 0)
        return QF_OK;
    int32_t *stored = int_field(&working_config, row->field);
    if (row->kind == QK_BIT) {
        // Changes one bit and leaves its neighbours: with bit 3 and a stored 5, a nonzero value
        // gives 13 and 0 brings back 5. The work is done unsigned so that the top bit can be
        // handled like the others.
        uint32_t bits = static_cast<uint32_t>(*stored);
        uint32_t mask = 1u << row->bit;
        *stored = static_cast<int32_t>(value ? bits | mask : bits & ~mask);
    } else {
        *stored = value;
    }
    return QF_OK;
}

// ---- texts ----

static const char *not_available_get = "prefs_class::get_item_strval: item not available";
static const char *not_available_set = "prefs_class::set_item_strval: item not available";

// The port field of each port type that item 17 stands for.
static char *port_string_field(printer_config &r, int type)
{
    // Types 2, 3 and 5 share the printer name field. An unknown type gives null, which the callers
    // have to expect.
    switch (type) {
    case 0:
        return r.device_name;
    case 1:
        return r.file_name;
    case 4:
        return r.remote_socket;
    case 6:
        return r.remote_uri;
    case 2:
    case 3:
    case 5:
        return r.remote_printer;
    default:
        return nullptr;
    }
}

// The texts returned are mostly buffers inside working_config or the description, so they change
// when these do, and the caller must not free them. An item without a text gives null, not an
// empty text.
const char *prefs_class::get_item_strval(int id)
{
    printer_config &r = working_config;
    const pref_item *row = pref_item_row(id);
    switch (id) {
    case QFI_SPOOLDIR:
        // The directory is built anew at each request from the system's spool directory and the
        // section name. For a foreign configuration it stays empty.
        r.spool_dir[0] = 0;
        if (!r.foreign) {
            char path[260];
            g_os->get_spool_dir(path);
            os_class::append_path(path, r.section_name);
            support::safe_strncpy(r.spool_dir, path, sizeof(r.spool_dir));
        }
        return r.spool_dir;
    case QFI_PORTSTRING:
        return port_string_field(r, r.cur_porttype);
    case QFI_PORTADDRESS:
        // The address is put together from the port's own fields, so it follows each change to
        // them. Type 4 joins server and socket, as in host:9100; types 2, 3 and 5 join printer and
        // server, as in printer@host. An unknown type returns what the buffer held before.
        switch (r.cur_porttype) {
        case 0:
        case 1:
        case 6:
            support::safe_strncpy(r.port_address, port_string_field(r, r.cur_porttype),
                                  sizeof(r.port_address));
            break;
        case 4:
            support::safe_strncpy(r.port_address, r.remote_server, sizeof(r.port_address));
            support::safe_strncat(r.port_address, ":", sizeof(r.port_address));
            support::safe_strncat(r.port_address, r.remote_socket, sizeof(r.port_address));
            break;
        case 2:
        case 3:
        case 5:
            support::safe_strncpy(r.port_address, r.remote_printer, sizeof(r.port_address));
            support::safe_strncat(r.port_address, "@", sizeof(r.port_address));
            support::safe_strncat(r.port_address, r.remote_server, sizeof(r.port_address));
            break;
        default:
            break;
        }
        return r.port_address;
    case QFI_PAPER: {
        desc_paper *paper = cur_paper_entry();
        return paper ? either(paper->label, paper->name) : "";
    }
    case QFI_PAGESIZE: {
        desc_pagesize *size = cur_size_entry();
        return size ? either(size->label, size->name) : "";
    }
    case QFI_NEWSIZE: {
        desc_size_choice *c = cur_choice_entry();
        return c ? either(c->name, nullptr) : "";
    }
    case QFI_GSDRIVER:
        return "";
    default:
        break;
    }
    if (row && row->kind == QK_STRING && row->field >= 0)
        return text_field(&r, row->field);
    g_os->printlog(not_available_get);
    return nullptr;
}

// Null counts as an empty text. Each path returns 0, so the caller cannot learn from the result
// whether a text was stored; an unsupported item shows up just in the log.
int prefs_class::set_item_strval(int id, const char *text)
{
    printer_config &r = working_config;
    const pref_item *row = pref_item_row(id);
    if (!text)
        text = "";
    switch (id) {
    case QFI_NAME:
        support::safe_strncpy(r.name, text, sizeof(r.name));
        number_config_name(r.name, sizeof(r.name));
        return 0;
    case QFI_SHORT:
        support::safe_strncpy(r.short_name, text, sizeof(r.short_name));
        // The name is sanitised before it is numbered, so that the numbering works on the text
        // that is finally kept.
        sanitize_name(r.short_name, 1);
        number_config_name(r.short_name, sizeof(r.short_name));
        return 0;
    case QFI_SPOOLDIR:
        support::safe_strncpy(r.spool_dir, text, sizeof(r.spool_dir));
        return 0;
    // These two are accepted and ignored. The port address is derived from other fields when it is
    // read, so a text stored here would be overwritten.
    case QFI_SPOOLNAME:
    case QFI_PORTADDRESS:
        return 0;
    case QFI_PORTSTRING: {
        char *field = port_string_field(r, r.cur_porttype);
        // The pointer carries no size, so each field that port_string_field can return must have
        // room for QF_CONFIG_TEXT bytes.
        if (field)
            support::safe_strncpy(field, text, QF_CONFIG_TEXT);
        return 0;
    }
    case QFI_PAPER:
    case QFI_PAGESIZE: {
        char name[QF_CONFIG_TEXT];
        support::safe_strncpy(name, text, sizeof(name));
        if (id == QFI_PAPER) {
            desc_paper *paper = cur_paper_entry();
            if (!paper)
                return 0;
            // The index passed is the place in the whole paper array, not cur_paper: with the
            // first shown paper at 4 and cur_paper 2 it is 6.
            make_name_unique(QFI_PAPER, static_cast<int>(paper - driver_description.papers), name,
                             sizeof(name));
            // The entry keeps a pointer, and the local buffer ends with this call, so the text
            // must be handed to keep_text first.
            paper->name = paper->label = keep_text(name);
        } else {
            desc_pagesize *size = cur_size_entry();
            if (!size)
                return 0;
            make_name_unique(QFI_PAGESIZE, working_config.cur_pagesize, name, sizeof(name));
            // Just the shown texts change. The size's name stays, so an unlocalised lookup still
            // finds the size under its old name.
            size->label = size->display_name = keep_text(name);
        }
        return 0;
    }
    default:
        break;
    }
    // The size from the row bounds the copy; a row without a size is refused, because the length
    // of its field would be unknown.
    if (row && row->kind == QK_STRING && row->field >= 0 && row->text_size > 0) {
        support::safe_strncpy(text_field(&r, row->field), text, static_cast<size_t>(row->text_size));
        return 0;
    }
    g_os->printlog(not_available_set);
    return 0;
}

// The index is not tested here; get_itemval_name has compared it with the item's count.
// Unlocalised requests get the fixed key.
const char *prefs_class::fixed_text(const pref_choice_list *list, int n, int localised)
{
    const pref_choice &c = list->entries[n];
    if (!localised)
        return c.key;
    // Lists are recognised by their address. For some of them localised texts are already held in
    // arrays that run parallel to the list, so these need no locale lookup.
    const char *const *kept = nullptr;
    if (list == &qf_porttype_list)
        kept = porttype_texts;
    else if (list == &qf_colormode_list)
        kept = colormode_texts;
    else if (list == &qf_dithering_list)
        kept = dithering_texts;
    else if (list == &qf_preview_list)
        kept = preview_texts;
    else if (list == &qf_intent_list)
        kept = intent_texts;
    else if (list == &qf_duplexadjust_list)
        kept = duplexadjust_texts;
    // An entry without a kept text falls through to the locale lookup, and a list without a
    // section gives its built-in text.
    if (kept && kept[n])
        return kept[n];
    if (!list->section)
        return c.text;
    // The section has to be selected before the text is looked up. The entry's own locale key goes
    // first, then its general key, with the built-in text as the default.
    locale_section(list->section, 0);
    return locale_text(c.locale_key ? c.locale_key : c.key, c.text);
}

const char *prefs_class::get_itemval_name(int id, int n, int localised)
{
    const pref_item *row = pref_item_row(id);
    if (!row || n < 0)
        return "";
    // Port labels are asked for before the upper limit is tested, so get_item_count does not
    // restrict them.
    if (const char *label = pref_port_label(id, n))
        return label;
    // Most cases below index their arrays directly and rely on this test. A count larger than its
    // array would make them read past the end.
    if (n >= get_item_count(id))
        return "";
    if (const pref_choice_list *fixed = pref_fixed_list(id))
        return fixed_text(fixed, n, localised);
    if (row->kind == QK_FLAG || row->kind == QK_BIT)
        return n ? "On" : "Off";

    printer_description &d = driver_description;
    if (id >= QFI_SETTING_A && id <= QFI_SETTING_T) {
        // The translated choice texts are held in a table with the same two indexes as the
        // settings, so both must be filled in the same order.
        int k = id - QFI_SETTING_A;
        const char *name = d.settings[k].choices[n].text;
        return choice_text(localised, setting_choice_texts[k][n], name);
    }
    desc_paper *paper = nullptr;
    // The paper is looked up once for all paper items. The range test relies on the order of the
    // ids, so a new paper item must lie between these two or be named here, or its text stays
    // empty.
    if (id == QFI_PAPER || (id >= QFI_PAPERFILE && id <= QFI_PAPERICCCOPYRIGHT) ||
        id == QFI_PAPERBASE)
        paper = paper_choice(n);
    switch (id) {
    case QFI_DEVICE:
        return devices ? devices[n].info : "";
    case QFI_DEVICEURI:
        return devices ? devices[n].uri : "";
    case QFI_DEVICECLASS:
        return devices ? devices[n].device_class : "";
    case QFI_DRIVER:
        return drivers[n].name;
    case QFI_DRIVERMAKER:
        return drivers[n].maker;
    case QFI_DRIVERMODEL:
        return drivers[n].model;
    case QFI_DRIVERLABEL:
        return drivers[n].driver;
    case QFI_CARTRIDGE:
    case QFI_SCREENALLBLACK:
    case QFI_DTFWHITECARTRIDGES:
        return choice_text(localised, d.cartridges[n].display, d.cartridges[n].name);
    case QFI_PAPER:
    case QFI_PAPERBASE:
        return paper ? labelled_text(localised, *paper) : "";
    case QFI_PAPERFILE:
        return paper ? either(paper->file, nullptr) : "";
    case QFI_PAPERDRIVER:
        return paper ? either(paper->printer, nullptr) : "";
    case QFI_PAPERORDERNUMBER:
        return paper ? either(paper->ordernumber, nullptr) : "";
    case QFI_PAPERUSERNAME:
        return paper ? either(paper->user, nullptr) : "";
    case QFI_PAPEREMAIL:
        return paper ? either(paper->email, nullptr) : "";
    case QFI_PAPERINKMAKER:
        return paper ? either(paper->inkmanufacturer, nullptr) : "";
    case QFI_PAPERINKNAME:
        return paper ? either(paper->inkname, nullptr) : "";
    case QFI_PAPERMAKER:
        return paper ? either(paper->manufacturer, nullptr) : "";
    case QFI_PAPERNAME:
        return paper ? either(paper->papername, nullptr) : "";
    case QFI_PAPERCLASSTEXT: {
        if (!paper || !paper->paperclass)
            return "";
        const char *t = paper->paperclass;
        // A class can be given as a number or as a name. Since atoi gives 0 for a name too, a
        // leading 0 is tested separately. With "3" the name of the class with id 3 is returned, or
        // "3" itself if there is none; a name is returned as it stands.
        if (t[0] == '0' || atoi(t) > 0) {
            int number = atoi(t);
            for (int i = 0; i < d.paperclass_count; i++)
                if (d.paperclasses[i].class_id == number)
                    return either(d.paperclasses[i].name, t);
        }
        return t;
    }
    case QFI_PAPERCREATIONDATE:
        return paper ? either(paper->creation_date, nullptr) : "";
    case QFI_PAPERLINEARIZATIONDATE:
        return paper ? either(paper->linearization_date, nullptr) : "";
    case QFI_PAPERICCDESCRIPTION:
        return paper ? either(paper->icc_description, nullptr) : "";
    case QFI_PAPERICCCOPYRIGHT:
        return paper ? either(paper->icc_copyright, nullptr) : "";
    case QFI_QUALITY:
        return labelled_text(localised, d.modes[n]);
    case QFI_PAGESIZE:
    case QFI_PAGESIZE2:
        return labelled_text(localised, d.pagesizes[n]);
    case QFI_NEWSIZE:
        return labelled_text(localised, d.size_choices[n]);
    case QFI_FEED:
        return labelled_text(localised, d.feeds[n]);
    case QFI_TRAY:
        return choice_text(localised, d.trays[n].display_name, d.trays[n].name);
    case QFI_DUPLEX:
        return choice_text(localised, duplex_texts[n], d.duplex[n].name);
    case QFI_DUPLEXADVANCED:
        return choice_text(localised, advduplex_texts[n], d.duplex_adjust[n].keyword);
    case QFI_COLORSPACE:
        return choice_text(localised, rgb_texts[n], d.rgb[n].name);
    case QFI_CMYKSPACE:
        return choice_text(localised, cmyk_texts[n], d.cmyk[n].name);
    case QFI_COLORSPACEINFO:
        return either(d.rgb[n].description, nullptr);
    case QFI_CMYKSPACEINFO:
        return either(d.cmyk[n].description, nullptr);
    case QFI_CONTROLS:
        return either(d.controls[n].name, nullptr);
    case QFI_PROFILEPAPER:
        return choice_text(localised, d.paperclasses[n].display_name, d.paperclasses[n].name);
    case QFI_SETTINGS:
        return choice_text(localised, setting_texts[n], d.settings[n].name);
    case QFI_ROLLWIDTHS:
        return either(d.roll_widths[n].name, nullptr);
    case QFI_SCREEN:
        return either(d.screens[n].name, nullptr);
    default:
        return "";
    }
}

// Takes the item's value as an index, so it makes sense just for items whose value is one. An
// unknown id has the value -1 and gives an empty text.
const char *prefs_class::get_item_name(int id, int localised)
{
    return get_itemval_name(id, get_item_value(id), localised);
}

const char *prefs_class::get_itemval_key(int id, int n)
{
    if (n < 0)
        return "";
    switch (id) {
    case QFI_PORTTYPE:
        return n < qf_porttype_list.count ? qf_porttype_list.entries[n].key : "";
    case QFI_DEVICE:
        return n < get_item_count(id) && devices ? devices[n].display_name : "";
    case QFI_QUALITY: {
        int count = driver_description.mode_count;
        if (count <= 0)
            return "";
        // An index past the end uses the last mode: with 5 modes, 7 gives the curves of modes[4].
        // get_itemval_id and get_itemval_level limit the quality index in the same way.
        return either(driver_description.modes[n < count ? n : count - 1].curves, nullptr);
    }
    default:
        return "";
    }
}

const char *prefs_class::get_item_key(int id)
{
    return get_itemval_key(id, get_item_value(id));
}

// ---- ids, device-mode ids and levels ----

// Items whose choices are stored by their index.
static int id_is_index(int id)
{
    static const int ids[] = {QFI_PORTTYPE,    QFI_DEVICE,       QFI_DRIVER,     QFI_NEWSIZE,
                              QFI_BORDERLESS,  QFI_DITHERING,    QFI_INTENT,     QFI_DUPLEXADJUST,
                              QFI_PREVIEW,     QFI_CDSIZE,       QFI_DTFMASKMODE, QFI_AUXVALUE,
                              QFI_DRIVERGUIMODE};
    for (int i : ids)
        if (i == id)
            return 1;
    // Both ranges rely on the numeric order of the ids, so an item inserted between their ends is
    // treated as stored by index too.
    return (id >= QFI_SCREENMODE && id <= QFI_SCREENMULTIBLACK) ||
           (id >= QFI_SCREENHALFTONEPRESET && id <= QFI_SCREENSHAPE);
}

int prefs_class::get_itemval_id(int id, int n)
{
    const printer_description &d = driver_description;
    if (n < 0 || !pref_item_row(id))
        return -1;
    // For these items the number is returned without an upper limit; a caller that needs a valid
    // choice must test it against the count.
    if (id_is_index(id))
        return n;
    // The ids of the drop sizes start at 1 while the indexes start at 0, so index 1 has id 2.
    if (id == QFI_SCREENINKDROPSIZE)
        return n + 1;
    if (id == QFI_QUALITY) {
        if (d.mode_count <= 0)
            return -1;
        return d.modes[n < d.mode_count ? n : d.mode_count - 1].quality_id;
    }
    if (n >= get_item_count(id))
        return -1;
    if (id >= QFI_SETTING_A && id <= QFI_SETTING_T)
        return d.settings[id - QFI_SETTING_A].choices[n].value;
    // Null for a number outside the shown papers, which the two paper cases turn into -1.
    const desc_paper *paper = paper_choice(n);
    switch (id) {
    case QFI_PRINTERNUMBER:
        return drivers[n].number;
    case QFI_COLORMODE:
        return qf_colormode_list.entries[n].id;
    case QFI_CARTRIDGE:
    case QFI_SCREENALLBLACK:
    case QFI_DTFWHITECARTRIDGES:
        return d.cartridges[n].id;
    case QFI_PAPER:
        return paper ? paper->id : -1;
    case QFI_PAPERBASE:
        return paper ? paper->base_paper : -1;
    case QFI_PAGESIZE:
        return d.pagesizes[n].id;
    // Shares its list with QFI_PAGESIZE but identifies the sizes by another number, so set_item_id
    // finds a size by either, depending on the item it is given.
    case QFI_PAGESIZE2:
        return d.pagesizes[n].wnumber;
    case QFI_FEED:
        return d.feeds[n].id;
    case QFI_TRAY:
        return d.trays[n].id;
    case QFI_DUPLEX:
        return d.duplex[n].id;
    case QFI_DUPLEXADVANCED:
        return d.duplex_adjust[n].id;
    case QFI_COLORSPACE:
        return d.rgb[n].id;
    case QFI_CMYKSPACE:
        return d.cmyk[n].id;
    case QFI_PROFILEPAPER:
        return d.paperclasses[n].class_id;
    case QFI_SETTINGS:
        return d.settings[n].letter_index;
    case QFI_BORDERLESSWIDTHS:
        return d.borderless_widths[n];
    case QFI_ROLLWIDTHS:
        return d.roll_widths[n].width;
    case QFI_SCREEN:
        return d.screens[n].id;
    default:
        return -1;
    }
}

int prefs_class::get_item_id(int id)
{
    return get_itemval_id(id, get_item_value(id));
}

// Selects the first choice for which value_of gives the wanted number, and choice 0 if there is
// none. The result is 0 in both cases, so a caller who must know whether the number was found has
// to read the item back.
int prefs_class::select_matching(int id, int wanted, int (prefs_class::*value_of)(int, int))
{
    int count = get_item_count(id);
    for (int n = 0; n < count; n++) {
        if ((this->*value_of)(id, n) == wanted) {
            // Goes through set_item_value so that dependent settings follow, such as the modes
            // after a new paper. These may change the list being searched, which is why the search
            // ends here.
            set_item_value(id, n);
            return 0;
        }
    }
    set_item_value(id, 0);
    return 0;
}

int prefs_class::set_item_id(int id, int did)
{
    return select_matching(id, did, &prefs_class::get_itemval_id);
}

int prefs_class::get_itemval_gdi_id(int id, int n)
{
    const printer_description &d = driver_description;
    // Just these six items have device-mode ids. The others get -1 as the count, which is logged
    // below, while an index outside a supported list gives -1 without a message.
    int count = id == QFI_PAPER || id == QFI_QUALITY || id == QFI_PAGESIZE || id == QFI_NEWSIZE ||
                        id == QFI_FEED || id == QFI_PROFILEPAPER
                    ? get_item_count(id)
                    : -1;
    if (count < 0) {
        g_os->printlog("prefs_class::get_itemval_gdi_id: item not available");
        return -1;
    }
    if (n < 0 || n >= count)
        return -1;
    switch (id) {
    case QFI_PAPER: {
        const desc_paper *paper = paper_choice(n);
        return paper ? paper->devmode_id : -1;
    }
    case QFI_QUALITY:
        return d.modes[n].devmode_id;
    case QFI_PAGESIZE:
        return d.pagesizes[n].devmode_id;
    case QFI_NEWSIZE:
        return d.size_choices[n].devmode_id;
    case QFI_FEED:
        return d.feeds[n].devmode_id;
    default:
        // Stands for QFI_PROFILEPAPER, the one item left. An item added to the test above needs
        // its own case, or it would read the paper classes.
        return d.paperclasses[n].devmode_id;
    }
}

int prefs_class::get_item_gdi_id(int id)
{
    return get_itemval_gdi_id(id, get_item_value(id));
}

int prefs_class::set_item_gdi_id(int id, int gdi_id)
{
    return select_matching(id, gdi_id, &prefs_class::get_itemval_gdi_id);
}

// The level is the mode's quality field, not the quality_id that get_itemval_id returns: levels
// are compared by distance, ids for equality.
int prefs_class::get_itemval_level(int id, int n)
{
    const printer_description &d = driver_description;
    if (id != QFI_QUALITY) {
        g_os->printlog("prefs_class::get_itemval_level: item not available");
        return -1;
    }
    if (n < 0 || d.mode_count <= 0)
        return -1;
    return d.modes[n < d.mode_count ? n : d.mode_count - 1].quality;
}

int prefs_class::get_item_level(int id)
{
    return get_itemval_level(id, get_item_value(id));
}

// Selects the choice whose level lies nearest to the wanted one. If the list is empty, nothing is
// set and the earlier choice stays.
int prefs_class::set_item_level(int id, int level)
{
    int count = get_item_count(id);
    int best = 100000;
    int candidate = -1;
    for (int n = 0; n < count; n++) {
        int distance = abs(get_itemval_level(id, n) - level);
        // The comparison lets equal distances through, so the last of equally near modes wins. For
        // levels 1, 3 and 5 and a wanted 4 the distances are 3, 1 and 1, and the third mode is
        // taken.
        if (distance <= best) {
            candidate = n;
            if (distance < best)
                best = distance;
        }
    }
    if (candidate >= 0)
        set_item_value(id, candidate);
    return 0;
}

const char *prefs_class::get_ppdoption_label(int id)
{
    const pref_item *row = pref_item_row(id);
    // An empty label marks an item without a PPD option, so the result is empty and the locale is
    // not asked. Otherwise the label serves as the default for the translation of the keyword.
    if (!row || !row->ppd_label[0])
        return "";
    locale_section("ppdoption", 0);
    return locale_text(row->ppd_keyword, row->ppd_label);
}
