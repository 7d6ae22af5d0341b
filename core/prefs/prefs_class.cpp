// prefs_class: the preferences store's life (open, close), selecting and rebuilding a
// configuration, the localised texts of its description, new-configuration values and names.
#include "prefs/prefs_class.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driverdata/qffile_class.h"
#include "prefs/configfile_class.h"
#include "settings/localefile_class.h"
#include "spool/spoolsystem_class.h"
#include "support/malloc_ff.h"
#include "support/stringpool_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Name of the description whose redirect text names the description to use.
static const char *universal_driver = "Universal_Windows";

// Longest run of renumbering steps before a name is left as it is.
static const int max_name_steps = 10000;

// The store is built by placement new in a block from malloc_ff, so it has to be given back
// through destroy, not with delete. The result is nullptr when the block cannot be had; the
// constructor does not run then.
prefs_class *prefs_class::create()
{
    void *block = malloc_ff(sizeof(prefs_class));
    if (!block)
        return nullptr;
    return new (block) prefs_class();
}

// Counterpart of create: destructor first, then free. The destructor body is empty, so close has
// to come before this for whatever open made. A null store is ignored.
void prefs_class::destroy(prefs_class *store)
{
    if (!store)
        return;
    store->~prefs_class();
    free(store);
}

prefs_class::prefs_class()
{
    description_redirected = 0;
    driverdata = nullptr;
    configs = nullptr;
    current_config = 0;
    drivers = nullptr;
    locale = nullptr;
    devices = nullptr;
    num_devices = -1;
    // The store keeps no pointer into memory it does not own, before open as after close.
    spool = nullptr;
    strings = nullptr;
    num_drivers = 0;
    drivers_capacity = 0;
    save_lock = 0;
    aux_value = 0;
    user_value1 = nullptr;
    user_value2 = nullptr;
    memset(&working_config, 0, sizeof(working_config));
    // Text tables start empty; lookups fall back to the entries' own texts until the first
    // selection fills them. The description record and its tables are emptied as after a
    // drop (no reader is open yet).
    drop_description();
    memset(porttype_texts, 0, sizeof(porttype_texts));
    memset(duplexadjust_texts, 0, sizeof(duplexadjust_texts));
    memset(intent_texts, 0, sizeof(intent_texts));
    memset(colormode_texts, 0, sizeof(colormode_texts));
    memset(dithering_texts, 0, sizeof(dithering_texts));
    memset(preview_texts, 0, sizeof(preview_texts));
    memset(screen_work, 0, sizeof(screen_work));
    // These two values agree with each other: build_fixed_texts gives 7 port types with CUPS and 5
    // without. open replaces use_cups by the system's answer, and the count follows at the first
    // selection.
    num_porttypes = 7;
    use_cups = 1;
    config_writable = 0;
}

prefs_class::~prefs_class() {}

// ---- life ----

template <class T> static T *new_part()
{
    // Allocation and construction are separate steps, so a failed allocation ends in nullptr and
    // no constructor runs. A part made here must be released with delete_part, which undoes the
    // same two steps.
    void *block = malloc_ff(sizeof(T));
    return block ? new (block) T() : nullptr;
}

// Takes the pointer by reference and clears it, so a later release of the same part finds nullptr
// and does nothing.
template <class T> static void delete_part(T *&part)
{
    if (part) {
        part->~T();
        free(part);
    }
    part = nullptr;
}

// Makes the parts in the order in which they need each other: locale, driver data, string pool,
// configuration list and spool system. Running out of memory for the locale returns at once, as
// nothing else exists yet; later failures share the release branch at the end. With read_config 0
// the configuration list is only initialised, not read from the file.
int prefs_class::open(int read_queues, int mark_own, int read_config)
{
    config_writable = g_os->can_write_config();
    use_cups = g_os->use_cups();

    locale = new_part<localefile_class>();
    if (!locale)
        return QF_NO_MEMORY;
    // A locale file that cannot be opened is logged but does not stop the store from opening.
    if (locale->open(g_os->get_language(), 0) != 0)
        g_os->printerror("prefs::open: couldn't open locale file");

    driverdata = new_part<qffile_class>();
    strings = new_part<stringpool_class>();
    configs = new_part<configfile_class>();
    spool = spoolsystem_class::create(use_cups);
    // The four parts are checked together, not one by one. If one is missing, the others are
    // released in the failure branch below.
    int result = driverdata && strings && configs && spool ? QF_OK : QF_NO_MEMORY;
    // A spool system counts as opened only after its open succeeded; before that its
    // buffers are not set and shutdown must not run.
    int spool_opened = 0;
    if (result == QF_OK)
        result = read_printer_lists();
    if (result == QF_OK)
        result = read_config ? configs->read(config_writable) : configs->init_list();
    if (result == QF_OK) {
        // The spool system receives this store, so the printer lists and the configurations must
        // be in place before this call. The queue names are remembered only when it succeeds.
        result = spool->open(this, read_queues, mark_own);
        spool_opened = 1;
        if (result == QF_OK)
            result = spool->remember_names();
    }
    if (result != QF_OK) {
        // A failed open releases what it made, so the caller may free the store at once.
        if (spool && spool_opened)
            spool->shutdown();
        // The pointer must be null before close runs, because close shuts down and deletes a spool
        // system that is still set.
        delete spool;
        spool = nullptr;
        close();
        return result;
    }
    return QF_OK;
}

// Releases the parts made by open. The spool system goes before the configurations and driver
// data, since it was opened with this store. Each pointer is cleared after its release, so a
// second call, or a call after an open that stopped half way, releases nothing twice.
int prefs_class::close()
{
    if (locale) {
        locale->close();
        delete_part(locale);
    }
    if (spool) {
        spool->shutdown();
        delete spool;
        spool = nullptr;
    }
    if (configs) {
        configs->close();
        delete_part(configs);
    }
    current_config = 0;
    if (driverdata) {
        driverdata->close_description_file();
        delete_part(driverdata);
    }
    // Labels of the record may point into the string pool through keep_text, so the record is
    // emptied before the pool is freed.
    memset(&driver_description, 0, sizeof(driver_description));
    if (strings) {
        strings->free_all();
        delete_part(strings);
    }
    if (drivers)
        g_support->memfree(drivers);
    drivers = nullptr;
    num_drivers = 0;
    drivers_capacity = 0;
    if (devices)
        g_support->memfree(devices);
    devices = nullptr;
    num_devices = -1;
    return 0;
}

// ---- selecting ----

int prefs_class::select_config(int n)
{
    // The record is fetched straight into the working copy. If that fails, current_config still
    // names the configuration selected before.
    if (!configs || configs->get_config(n, &working_config) != 0)
        return QF_FAILED;
    current_config = static_cast<int16_t>(n);
    int result = select_config();
    if (result != QF_OK)
        return result;
    // The ids can be turned into selections only now, because the lists they are looked up in come
    // from the description loaded by the call above.
    set_ids();
    return QF_OK;
}

// Takes the selected record from the list again, so changes in the working copy that save_config
// has not stored there are lost.
int prefs_class::reselect_config()
{
    return select_config(current_config);
}

// Closes the description and empties the record and the text tables built from it. The tables for
// port types, intents, dithering and the like stay, as their texts come from the fixed lists. The
// constructor calls this too, while driverdata is still nullptr.
void prefs_class::drop_description()
{
    if (driverdata)
        driverdata->close_description_file();
    // Texts of the record point into the files just closed; an empty record keeps every
    // later read away from them, also when the next description cannot be opened.
    memset(&driver_description, 0, sizeof(driver_description));
    memset(duplex_texts, 0, sizeof(duplex_texts));
    memset(advduplex_texts, 0, sizeof(advduplex_texts));
    memset(setting_texts, 0, sizeof(setting_texts));
    memset(setting_choice_texts, 0, sizeof(setting_choice_texts));
    memset(rgb_texts, 0, sizeof(rgb_texts));
    memset(cmyk_texts, 0, sizeof(cmyk_texts));
}

// Replaces the loaded description by the one the working copy names. The two texts are what gets
// logged when opening or scanning fails; either failure ends with an empty record, so a
// half-scanned description is not left behind. The pool can be freed first because the labels
// pointing into it are dropped straight after.
int prefs_class::load_description(const char *who_open, const char *who_scan)
{
    if (strings)
        strings->free_all();
    drop_description();
    int result;
    // With the universal driver and a redirect text "abc", the description "abc" is opened and
    // description_redirected becomes 1. With an empty redirect text, the description is opened
    // under the driver's own name and the flag becomes 0.
    if (support::stricmp(working_config.driver, universal_driver) == 0 &&
        working_config.redirect_queue[0]) {
        result = open_description(working_config.redirect_queue, 1);
        description_redirected = 1;
    } else {
        result = open_description(working_config.driver, 0);
        description_redirected = 0;
    }
    if (result != QF_OK) {
        g_os->printerror(who_open);
        drop_description();
        return result;
    }
    result = scan_description();
    if (result != QF_OK) {
        g_os->printerror(who_scan);
        drop_description();
        return result;
    }
    working_config.num_settings = driver_description.setting_count;
    return QF_OK;
}

// Rebuilds everything that depends on the driver named in the working copy, without fetching the
// record from the list. The fixed texts come first, so they are filled even when the driver turns
// out to be unknown. Turning stored ids into selections is left to the caller, through set_ids.
int prefs_class::select_config()
{
    build_fixed_texts();

    int found = -1;
    // The first match wins and its index becomes cur_printer. An unknown name returns before
    // load_description, so the description loaded earlier is still in place then.
    for (int i = 0; i < num_drivers && found < 0; i++)
        if (support::stricmp(drivers[i].name, working_config.driver) == 0)
            found = i;
    if (found < 0) {
        g_os->printerror("prefs_class::select_config: driver name not valid");
        g_os->printlog_text(working_config.driver);
        return QF_FAILED;
    }
    working_config.cur_printer = found;

    int result = load_description("prefs_class::select_config: open descr.file failed",
                                  "prefs_class::select_config: scan descr.file failed");
    if (result != QF_OK)
        return result;
    get_description();

    locale_section("colormode", 0);
    for (int i = 0; i < qf_colormode_list.count; i++)
        colormode_texts[i] = locale_text(qf_colormode_list.entries[i].key,
                                         qf_colormode_list.entries[i].text);

    locale_section("paperclass", 0);
    for (int i = 0; i < driver_description.paperclass_count; i++) {
        // A class that already has a display name keeps it. Otherwise the keyword forms the locale
        // key: "glossy" gives "paperclass_glossy", while "default" gives "paperclass_other". The
        // fallback text is the class name, or the keyword when there is no name.
        desc_paperclass &pc = driver_description.paperclasses[i];
        if (pc.display_name)
            continue;
        char key[128];
        const char *keyword = pc.keyword ? pc.keyword : "";
        if (support::stricmp(keyword, "default") == 0)
            support::safe_strncpy(key, "paperclass_other", sizeof(key));
        else
            snprintf(key, sizeof(key), "paperclass_%s", keyword);
        pc.display_name = locale_text(key, pc.name ? pc.name : keyword);
    }
    return QF_OK;
}

// Each row ties a locale section to a fixed list and the table it fills. The count in the row
// bounds the loop, so it must not exceed the entries of the list or the size of the table.
void prefs_class::build_fixed_texts()
{
    struct {
        const char *section;
        const pref_choice_list *list;
        const char **texts;
        int count;
    } lists[] = {
        {"dithering", &qf_dithering_list, dithering_texts, 3},
        {"preview", &qf_preview_list, preview_texts, 3},
        {"intent", &qf_intent_list, intent_texts, 8},
        {"porttype", &qf_porttype_list, porttype_texts, 7},
        {"duplex_adjust", &qf_duplexadjust_list, duplexadjust_texts, 2},
    };
    for (auto &l : lists) {
        locale_section(l.section, 0);
        for (int i = 0; i < l.count; i++) {
            const pref_choice &c = l.list->entries[i];
            l.texts[i] = locale_text(c.locale_key ? c.locale_key : c.key, c.text);
        }
    }
    // Texts are filled for all seven port types, but without CUPS only the first five are counted.
    // The order of the port type list therefore matters: the last two entries are those that drop
    // out.
    num_porttypes = use_cups ? 7 : 5;
}

// ---- localised texts ----

const char *prefs_class::locale_text(const char *key, const char *def)
{
    if (!locale || !key)
        return def;
    // The key is looked up in the section chosen last, so locale_section has to be called before a
    // group of lookups. Without a locale or a key, the default pointer itself is returned, not a
    // copy.
    return locale->get_text(key, def);
}

// Returns 1 only when a locale is present and lacks the section. Without a locale the answer is 0
// as well, so callers that test for 0 still run their loops and fill the tables with the default
// texts.
int prefs_class::locale_section(const char *section, int report)
{
    if (!locale || locale->select_section(section) == 0)
        return 0;
    if (report) {
        char line[128];
        snprintf(line, sizeof(line), "prefs::get_description: locale section '%s' not found",
                 section);
        g_os->printlog_text(line);
    }
    return 1;
}

// Works for any entry type with name, label and display_name. The name is the key and the present
// label the fallback; an entry with a display name of its own keeps its label.
template <class T> void prefs_class::localise_labels(T *entries, int count)
{
    for (int i = 0; i < count; i++)
        if (!entries[i].display_name)
            entries[i].label = locale_text(entries[i].name, entries[i].label);
}

// Puts a text into the string pool so that a label can outlive the local buffer it was composed
// in. It lasts until load_description or close frees the pool. The result is an empty text, not
// nullptr, when there is no pool or the string cannot be added.
const char *prefs_class::keep_text(const char *text)
{
    const char *kept = strings ? strings->add_string(text) : nullptr;
    return kept ? kept : "";
}

// Fills the text tables and labels of the loaded description from the locale, with the
// description's own texts as fallback. It runs after a driver change and again from reload_papers
// once the page sizes have been rescanned. Papers and print modes are left to localise_papers and
// localise_modes.
void prefs_class::get_description()
{
    printer_description &d = driver_description;
    static const char *const duplex_defaults[4] = {"Auto", "Manual", "Manual (compatible)",
                                                   "Manual reverse (cassette feed)"};

    locale_section("duplex", 0);
    for (int i = 0; i < d.duplex_adjust_count; i++) {
        int id = d.duplex_adjust[i].id;
        // Ids 0 to 3 have an English default, so id 1 falls back to "Manual". An id outside that
        // range, such as 7, falls back to its keyword and does not index past the array.
        const char *def = id >= 0 && id < 4 ? duplex_defaults[id] : d.duplex_adjust[i].keyword;
        advduplex_texts[i] = locale_text(d.duplex_adjust[i].keyword, def);
    }

    // The printer settings and their choices, from the selected section.
    auto localise_settings = [&]() {
        for (int i = 0; i < d.setting_count; i++) {
            desc_setting &s = d.settings[i];
            setting_texts[i] = locale_text(s.name, s.name);
            for (int c = 0; c < s.choice_count; c++)
                setting_choice_texts[i][c] = locale_text(s.choices[c].text, s.choices[c].text);
        }
    };
    locale_section("printersetting", 0);
    localise_settings();

    if (locale_section("cartridge", 1) == 0)
        for (int i = 0; i < d.cartridge_count; i++)
            d.cartridges[i].display = locale_text(d.cartridges[i].name, d.cartridges[i].name);

    // The plain names go in first, so a locale without the "colorspace" section still leaves a
    // text for each entry. The duplex texts further down are filled in the same two steps.
    for (int i = 0; i < d.rgb_count; i++)
        rgb_texts[i] = d.rgb[i].name;
    for (int i = 0; i < d.cmyk_count; i++)
        cmyk_texts[i] = d.cmyk[i].name;
    if (locale_section("colorspace", 1) == 0) {
        for (int i = 0; i < d.rgb_count; i++)
            rgb_texts[i] = locale_text(d.rgb[i].name, d.rgb[i].name);
        for (int i = 0; i < d.cmyk_count; i++)
            cmyk_texts[i] = locale_text(d.cmyk[i].name, d.cmyk[i].name);
    }

    if (locale_section("size", 1) == 0) {
        const char *borderless = locale_text("borderless", "borderless");
        for (int i = 0; i < d.pagesize_count; i++) {
            desc_pagesize &s = d.pagesizes[i];
            if (s.display_name)
                continue;
            s.label = locale_text(s.name, s.label ? s.label : s.name);
            // A size of type 0 followed directly by one of type 1 with the same width and height
            // is treated as a pair: "A4" makes the next label "A4 borderless". A type 1 entry that
            // does not follow its partner gets its label from its own name.
            if (s.type == 0 && i + 1 < d.pagesize_count) {
                desc_pagesize &next = d.pagesizes[i + 1];
                if (next.type == 1 && next.width == s.width && next.height == s.height) {
                    char text[32];
                    // The buffer holds 31 characters and the terminator. With the word
                    // "borderless" a size label of up to 20 characters fits, as 20 + 1 + 10 = 31;
                    // anything longer is cut at the end.
                    snprintf(text, sizeof(text), "%s %s", s.label ? s.label : "", borderless);
                    next.label = keep_text(text);
                    // Steps over the partner just labelled. The loop would otherwise visit it and
                    // replace the composed label by a lookup of its own name.
                    i++;
                }
            }
        }
        for (int i = 0; i < d.size_choice_count; i++) {
            desc_size_choice &c = d.size_choices[i];
            if (!c.display_name)
                c.label = locale_text(c.name, c.label ? c.label : c.name);
        }
    }

    if (locale_section("feed", 1) == 0)
        localise_labels(d.feeds, d.feed_count);
    if (locale_section("tray", 1) == 0)
        for (int i = 0; i < d.tray_count; i++)
            d.trays[i].display_name = locale_text(d.trays[i].name, d.trays[i].name);
    for (int i = 0; i < d.duplex_count; i++)
        duplex_texts[i] = d.duplex[i].name;
    if (locale_section("duplex", 1) == 0)
        for (int i = 0; i < d.duplex_count; i++)
            duplex_texts[i] = locale_text(d.duplex[i].name, d.duplex[i].name);
    if (locale_section("control", 1) == 0)
        for (int i = 0; i < d.control_count; i++)
            d.controls[i].name = locale_text(d.controls[i].name, d.controls[i].name);
    // Where the locale has a "setting" section too, this second pass overwrites the texts taken
    // from "printersetting".
    if (locale_section("setting", 1) == 0)
        localise_settings();
}

// Papers are scanned for one cartridge, so their labels have to be localised again after each
// scan_papers, as reload_papers does.
void prefs_class::localise_papers()
{
    if (locale_section("paper", 1) == 0)
        localise_labels(driver_description.papers, driver_description.paper_count);
}

void prefs_class::localise_modes()
{
    if (locale_section("mode", 1) == 0)
        localise_labels(driver_description.modes, driver_description.mode_count);
}

// Searches by quality id, not by list position. An entry without a name is passed over, and
// "default" is the answer when nothing matches.
const char *prefs_class::get_mode_name(int id) const
{
    for (int i = 0; i < driver_description.mode_count; i++)
        if (driver_description.modes[i].quality_id == id && driver_description.modes[i].name)
            return driver_description.modes[i].name;
    return "default";
}

// Unlike get_mode_name this takes a position in the class list; an index out of range or a missing
// name gives "default".
const char *prefs_class::get_profilepaper_name(int n) const
{
    if (n >= 0 && n < driver_description.paperclass_count && driver_description.paperclasses[n].name)
        return driver_description.paperclasses[n].name;
    return "default";
}

// ---- ids and the stored record ----

namespace {
// List items whose choice the record keeps as a description id, in the order of selecting.
struct stored_id {
    int item;
    int32_t printer_config::*field;
};
// set_ids and save_config both walk this table, so a row added here is restored and stored alike.
// Keep cartridge before paper and paper before quality: papers are scanned for a cartridge, and
// modes for a cartridge and paper together.
const stored_id stored_ids[] = {
    {QFI_CARTRIDGE, &printer_config::cartridge_id},
    {QFI_PAPER, &printer_config::paper_id},
    {QFI_QUALITY, &printer_config::quality_id},
    {QFI_PAGESIZE, &printer_config::pagesize_id},
    {QFI_FEED, &printer_config::feed_id},
    {QFI_TRAY, &printer_config::tray_id},
    {QFI_DUPLEX, &printer_config::duplex_id},
    {QFI_DITHERING, &printer_config::dithering_id},
    {QFI_COLORMODE, &printer_config::colormode_id},
    {QFI_PREVIEW, &printer_config::preview_id},
    {QFI_DUPLEXADVANCED, &printer_config::duplexmode_id},
    {QFI_PORTTYPE, &printer_config::port_type},
    {QFI_COLORSPACE, &printer_config::colorspace_id},
    {QFI_CMYKSPACE, &printer_config::cmykspace_id},
};
} // namespace

// Turns the stored ids of the working copy into selections, so the description must already be
// loaded. A foreign record is left untouched, just as save_config takes no ids from one.
int prefs_class::set_ids()
{
    if (working_config.foreign)
        return 0;
    working_config.cur_paper = 0;
    working_config.cur_quality = 0;
    // Selecting one list moves others (a cartridge reselects paper and print mode), so the ids
    // are taken as the record stored them before the first selection.
    const printer_config stored = working_config;
    for (const stored_id &s : stored_ids)
        set_item_id(s.item, stored.*s.field);
    // Relies on the setting items having consecutive ids from 185 to 204: n = 2 gives 187, which
    // is QFI_SETTING_C. Both limits are needed, one for the description's settings and one for the
    // array of the record.
    for (int n = 0; n < driver_description.setting_count && n < QF_CONFIG_SETTINGS; n++)
        set_item_id(QFI_SETTING_A + n, stored.settings[n]);
    // Put back last from the snapshot, so the stored value holds whatever the selections above did
    // to it.
    int32_t mirror = stored.mirror;
    working_config.mirror = mirror;
    return 0;
}

// Stores the working copy in the configuration list under current_config, with the present
// selections turned back into ids. This reaches the list only; writing the file is the work of
// save_current, save_all and save_all_as_root.
int prefs_class::save_config(int changed)
{
    if (!configs)
        return QF_FAILED;
    printer_config stored = working_config;
    if (!working_config.foreign) {
        // A list without entries (no description) keeps the id the record has.
        for (const stored_id &s : stored_ids)
            if (get_item_count(s.item) > 0)
                working_config.*s.field = stored.*s.field = get_item_id(s.item);
        for (int n = 0; n < driver_description.setting_count && n < QF_CONFIG_SETTINGS; n++)
            stored.settings[n] = get_item_id(QFI_SETTING_A + n);
    }
    return configs->set_config(current_config, &stored, changed);
}

// Fills the working copy with defaults and names for its driver; the description must be loaded
// first. With keep_port set, the item table and the roll width are skipped altogether, so those
// values stay as they are. The closing set_ids turns the default ids into selections.
int prefs_class::set_new_config_defaults(int keep_port)
{
    printer_config &r = working_config;
    const printer_description &d = driver_description;
    r.cur_quality = 0;
    r.cartridge_id = d.def_cartridge;
    r.paper_id = d.def_paper;
    r.quality_id = d.def_quality;
    r.pagesize_id = d.def_pagesize;
    r.feed_id = d.def_feed;
    r.tray_id = d.def_tray;
    r.duplex_id = d.def_duplex;
    r.colormode_id = d.def_colormode;
    r.duplexmode_id = d.def_duplex_adjust;
    r.dithering_id = d.def_dithering;
    r.newpaper_maxink = d.profile_max_ink;
    r.profile3c = d.profile_3c;

    support::safe_strncpy(r.name, r.driver, sizeof(r.name));
    support::safe_strncat(r.name, " (Quillforge)", sizeof(r.name));
    make_queue_name(r.short_name, r.driver, sizeof(r.short_name));
    support::safe_strncat(r.short_name, "-Quillforge", sizeof(r.short_name));
    // Comes after the suffixes have been added, because the finished texts are what must differ
    // from the other configurations.
    make_names_unique();

    if (keep_port) {
        // set_ids selects the port type from port_type, so the one in use is copied there first.
        r.port_type = r.cur_porttype;
    } else {
        int count = 0;
        const pref_item *table = pref_item_table(&count);
        char *base = reinterpret_cast<char *>(&r);
        for (int i = 0; i < count; i++) {
            const pref_item &row = table[i];
            // An item that stores an id gets its value there and not in its selection field, since
            // set_ids reads the stored ids afterwards. Rows without either offset are passed over.
            // Rows of kind QN_DESCR write nothing here, as the description's defaults were
            // assigned above.
            int32_t field = row.id_field >= 0 ? row.id_field : row.field;
            if (field < 0)
                continue;
            if (row.new_kind == QN_VALUE)
                *reinterpret_cast<int32_t *>(base + field) = row.new_value;
            else if (row.new_kind == QN_TEXT && row.text_size > 0)
                support::safe_strncpy(base + field, row.new_text, static_cast<size_t>(row.text_size));
        }
        // The largest roll width of the description, else the first size's largest width.
        const printer_description &d = driver_description;
        const desc_pagesize *first = first_size();
        r.rollwidth = first ? first->max_width : 0;
        if (d.roll_width_count > 0) {
            // Clears the fallback so that it cannot beat the list: with a first size of at most
            // 432 and roll widths 210 and 329, the result is 329.
            r.rollwidth = 0;
            for (int i = 0; i < d.roll_width_count && i < QF_DESC_MAX_ROLL_WIDTHS; i++)
                if (d.roll_widths[i].width > r.rollwidth)
                    r.rollwidth = d.roll_widths[i].width;
        }
    }
    return set_ids();
}

// Uses the select_config without an index, so the driver now in the working copy counts and the
// record in the list is not read back over it.
int prefs_class::reset_config(int keep_port)
{
    int result = select_config();
    if (result != QF_OK)
        return result;
    return set_new_config_defaults(keep_port);
}

// ---- names ----

void prefs_class::sanitize_name(char *text, int strict)
{
    if (!text)
        return;
    // Replaces characters in place, so the length stays the same. Only visible ASCII from '!' to
    // '~' can survive, which turns spaces and each byte of a non-ASCII letter into '_'. "My
    // Printer (2)" becomes "My_Printer_(2)", or "My_Printer__2_" when strict.
    for (unsigned char *p = reinterpret_cast<unsigned char *>(text); *p; p++) {
        unsigned char c = *p;
        if (c == '/' || c == '|' || c == ':' || c < '!' || c > '~' ||
            (strict && (c == '\'' || c == '(' || c == ')' || c == '@')))
            *p = '_';
    }
}

// Moves a name to its next number: "Office" becomes "Office.1", "Office.9" becomes "Office.10" and
// "Office.99" becomes "Office.100". Three digits are not recognised as a number, so the step after
// that gives "Office.100.1". Fields under 8 bytes are left unchanged.
void prefs_class::next_name_number(char *name, int size)
{
    if (!name || size < 8)
        return;
    int len = static_cast<int>(strlen(name));
    int start = len;
    long number = 0;
    // A final "." followed by one or two digits is counted up in place.
    for (int digits = 1; digits <= 2; digits++) {
        int dot = len - digits - 1;
        if (dot < 0 || name[dot] != '.')
            continue;
        int all_digits = 1;
        for (int i = dot + 1; i < len; i++)
            if (name[i] < '0' || name[i] > '9')
                all_digits = 0;
        if (all_digits) {
            start = dot;
            number = strtol(name + dot + 1, nullptr, 10);
            break;
        }
    }
    char suffix[32];
    snprintf(suffix, sizeof(suffix), ".%ld", start < len ? number + 1 : 1L);
    // The suffix starts no later than four characters before the end of the field.
    int room = size - 1 - static_cast<int>(strlen(suffix));
    if (room > size - 4)
        room = size - 4;
    // Shortens a long name so that the number fits. In a field of 64, the suffix ".1" gives 64 - 1
    // - 2 = 61, lowered to 60, so a name of 63 characters keeps its first 60 and the suffix
    // follows.
    if (start > room)
        start = room;
    snprintf(name + start, static_cast<size_t>(size - start), "%s", suffix);
}

// A name counts as taken when another configuration has it as either its full or its short name.
// The selected configuration is skipped, so current_config must already point at the record being
// named.
int prefs_class::config_name_taken(const char *text) const
{
    if (!configs)
        return 0;
    for (int i = 0; i < configs->get_count(); i++) {
        if (i == current_config)
            continue;
        if (support::stricmp(text, configs->get_config_strval(i, QFI_NAME)) == 0 ||
            support::stricmp(text, configs->get_config_strval(i, QFI_SHORT)) == 0)
            return 1;
    }
    return 0;
}

// With "Office" and "Office.1" taken, two steps lead to "Office.2". The step limit ends the loop
// if no free name turns up, and the last one tried then stays.
void prefs_class::number_config_name(char *name, int size)
{
    for (int step = 0; step < max_name_steps && config_name_taken(name); step++)
        next_name_number(name, size);
}

void prefs_class::make_names_unique()
{
    printer_config &r = working_config;
    // Cleaning comes before numbering because it can make two names equal: "A B" turns into "A_B",
    // which another configuration may already have.
    sanitize_name(r.short_name, 1);
    number_config_name(r.short_name, sizeof(r.short_name));
    number_config_name(r.name, sizeof(r.name));
}

// The entry at index own is left out, so an entry does not clash with itself. Papers are compared
// by name and page sizes by label. For any other item nothing counts as taken and the name stays
// as given.
void prefs_class::make_name_unique(int item, int own, char *name, int size)
{
    printer_description &d = driver_description;
    for (int step = 0; step < max_name_steps; step++) {
        int taken = 0;
        if (item == QFI_PAPER) {
            for (int i = 0; i < d.paper_count && !taken; i++)
                taken = i != own && d.papers[i].name && support::stricmp(d.papers[i].name, name) == 0;
        } else if (item == QFI_PAGESIZE) {
            for (int i = 0; i < d.pagesize_count && !taken; i++)
                taken = i != own && d.pagesizes[i].label &&
                        support::stricmp(d.pagesizes[i].label, name) == 0;
        }
        if (!taken)
            return;
        next_name_number(name, size);
    }
}

// ---- reloading ----

int prefs_class::reload_papers()
{
    if (!driverdata)
        return QF_FAILED;
    int result = driverdata->reopen_lists();
    if (result != QF_OK)
        return result;
    driverdata->scan_colorspaces(&driver_description);
    scan_papers(working_config.cartridge_id);
    localise_papers();
    // Selects by the stored id and not by the old position, because the rescan may have moved the
    // entries. The page size below is restored in the same way, once its labels are renewed.
    set_item_id(QFI_PAPER, working_config.paper_id);
    result = driverdata->scan_pagesize_lists(&driver_description);
    if (result == QF_OK) {
        get_description();
        set_item_id(QFI_PAGESIZE, working_config.pagesize_id);
    }
    return result;
}

// ---- pass-throughs ----

int prefs_class::open_description(const char *name, int redirected)
{
    return driverdata ? driverdata->open_description_file(name, redirected) : QF_FAILED;
}

int prefs_class::scan_description()
{
    return driverdata ? driverdata->scan_description(&driver_description) : QF_FAILED;
}

int prefs_class::scan_papers(int cartridge)
{
    // Papers can be scanned only while a description is open; scan_modes has the same condition.
    if (!driverdata || !driverdata->get_description())
        return QF_FAILED;
    return driverdata->scan_papers(cartridge, &driver_description, 0, working_config.short_name);
}

int prefs_class::scan_modes(int cartridge, int paper)
{
    if (!driverdata || !driverdata->get_description())
        return QF_FAILED;
    return driverdata->scan_modes(cartridge, paper, &driver_description, 0);
}

// ---- paths ----

const char *prefs_class::list_path(const char *file, int write)
{
    // All path getters share list_path_buf, so a returned path holds only until the next call of
    // any of them. Copy it when two paths are needed at once.
    if (write)
        g_os->get_profiles_dir_for_write(list_path_buf);
    else
        g_os->get_profiles_dir(list_path_buf);
    os_class::append_path(list_path_buf, file);
    return list_path_buf;
}

const char *prefs_class::get_profiles_list_path(int write)
{
    return list_path("profiles.lst", write);
}

const char *prefs_class::get_pagesizes_list_path(int write)
{
    return list_path("pagesizes.lst", write);
}

const char *prefs_class::get_screens_list_path(int write)
{
    return list_path("screens.lst", write);
}

const char *prefs_class::get_profile_data_path(const char *name, const char *ext)
{
    // The name becomes part of a path, so one that check_name_component refuses gives nullptr,
    // which callers must expect. Without an extension, "plain" leads to "plain.qfr" in the
    // profiles directory.
    if (!name || g_os->check_name_component(name, "prefs_class::get_profile_data_path") != 0)
        return nullptr;
    char file[260];
    snprintf(file, sizeof(file), "%s%s", name, ext ? ext : ".qfr");
    return list_path(file, 0);
}

// ---- the configuration list ----

int prefs_class::get_num_configs() const
{
    return configs ? configs->get_num_configs() : 0;
}

int prefs_class::get_num_foreign() const
{
    return configs ? configs->get_num_foreign() : 0;
}

int prefs_class::get_default_config() const
{
    return configs ? configs->get_default_config() : 0;
}

void prefs_class::set_default_config(int n)
{
    if (configs)
        configs->set_default_config(n);
}

const char *prefs_class::get_config_strval(int n, int item) const
{
    return configs ? configs->get_config_strval(n, item) : "";
}

int prefs_class::delete_config(int n)
{
    return configs ? configs->delete_config(n) : QF_FAILED;
}

void prefs_class::set_changed()
{
    if (configs)
        configs->set_changed(current_config);
}

int prefs_class::set_all_changed()
{
    // Without a list the count is 0, so the loop body does not reach the null pointer.
    for (int i = 0; i < get_num_configs(); i++)
        configs->set_changed(i);
    return 0;
}

// Adds a configuration, selects it and stores it in the list. A source of -1 makes a fresh one for
// the driver at index printer; any other source is copied from that configuration. The queue text
// is used only for a fresh one that is not foreign.
int prefs_class::new_config(int source, int printer, int *index, const char *queue)
{
    if (!configs)
        return QF_FAILED;
    // Until the record is in the list, the working copy is no longer that of the selected
    // configuration: on a failure the selected one is taken up again, so that a later save
    // cannot write the half-made record over it.
    const int selected = current_config;
    auto give_up = [this, selected](int failure) {
        // The index is checked against the list before it is selected again. The outcome of that
        // selection is ignored, so the caller gets the failure that led here.
        if (selected >= 0 && selected < configs->get_count())
            select_config(selected);
        return failure;
    };
    int result = 0;
    if (source == -1) {
        // A printer of -1 asks for a foreign configuration. It still needs a valid driver for the
        // steps below, so it takes the first one.
        if (printer == -1) {
            working_config.foreign = 1;
            printer = 0;
        } else {
            working_config.foreign = 0;
        }
        // The driver has to be set before the reset, which finds the description and the defaults
        // through the driver name.
        result = set_item_value(QFI_DRIVER, printer);
        if (result == QF_OK)
            result = reset_config(0);
        if (result != QF_OK)
            return give_up(result);
        // The reset empties every redirect text; the queue given is the new one's.
        working_config.redirect_queue[0] = 0;
        if (!working_config.foreign && queue)
            support::safe_strncpy(working_config.redirect_queue, queue,
                                  sizeof(working_config.redirect_queue));
    } else {
        result = select_config(source);
        if (result != QF_OK)
            return give_up(result);
    }

    int place = 0;
    result = configs->insert_config(QF_MAX_CONFIGS, &working_config, &place);
    if (result != QF_OK)
        return give_up(result);
    // select_config overwrites the working copy even when it fails later on, so the record is kept
    // aside to be put back.
    printer_config made = working_config;
    result = select_config(place);
    if (result != QF_OK) {
        // The record stays in the list as made, with its name made unique below.
        working_config = made;
        current_config = static_cast<int16_t>(place);
    }
    // Must wait until current_config is the new place. Only then does the name check skip the new
    // record and compare it with its source, so a copy of "Office" becomes "Office.1".
    make_names_unique();
    int saved = save_config(1);
    if (index)
        *index = place;
    // A failed selection is reported ahead of the result of saving. The index has been handed out
    // in both cases, as the record is in the list.
    return result != QF_OK ? result : saved;
}

// Renews the list only. current_config and the working copy stay as they were until a
// configuration is selected again.
int prefs_class::reload_configs()
{
    if (!configs)
        return QF_FAILED;
    configs->close();
    return configs->read(config_writable);
}

// Writes the record held in the list, so edits in the working copy must have gone through
// save_config first. The changed mark is cleared only after both the file and the queue have been
// updated.
int prefs_class::save_current(int with_admin)
{
    if (!configs || !spool)
        return QF_FAILED;
    int result = configs->write_config(current_config, with_admin);
    if (result == QF_OK)
        result = spool->update_config(current_config);
    if (result == QF_OK)
        working_config.changed = 0;
    return result;
}

int prefs_class::save_config_user()
{
    return save_current(0);
}

int prefs_class::save_config_admin()
{
    return save_current(1);
}

int prefs_class::save_all()
{
    // A locked store reports success although nothing is written.
    if (save_lock)
        return QF_OK;
    if (!configs || !spool)
        return QF_FAILED;
    // The queues first: an install that fails leaves the configuration file as it was.
    int result = spool->do_write_configs();
    if (result == QF_OK)
        result = configs->write(config_writable);
    if (result != QF_OK)
        return result;
    reselect_config();
    // These two must follow reselect_config, which refills the working copy from the list and
    // would bring the old marks back.
    working_config.changed = 0;
    working_config.reset_ink_counter = 0;
    return QF_OK;
}

// Here the configuration file is written first, and the queues are reread and written after it,
// the reverse of save_all. Each step runs only if the one before succeeded, so a failure can leave
// the file newer than the queues.
int prefs_class::save_all_as_root()
{
    if (save_lock)
        return QF_OK;
    if (!configs || !spool)
        return QF_FAILED;
    if (current_config < get_num_configs() && !working_config.foreign)
        ensure_cd_pagesize();
    int result = configs->write(1);
    if (result == QF_OK)
        result = spool->delete_stale_and_reread();
    if (result == QF_OK)
        result = spool->remember_names();
    if (result == QF_OK)
        result = spool->do_write_configs();
    if (result == QF_OK)
        result = g_os->save_settings();
    if (result != QF_OK)
        return result;
    reselect_config();
    working_config.reset_ink_counter = 0;
    // Puts the cleared ink counter mark into the list as well, with 0 passed as the changed mark.
    return save_config(0);
}

int prefs_class::get_printer_status()
{
    return spool ? spool->do_get_printer_status() : QF_FAILED;
}

int prefs_class::set_printer_status()
{
    return spool ? spool->do_set_printer_status() : QF_FAILED;
}

int prefs_class::get_job_status(int job_id)
{
    return spool ? spool->do_get_job_status(job_id) : QF_FAILED;
}
