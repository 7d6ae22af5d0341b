// Installing a profile data file as a user paper profile of the profile list, finding the user
// paper an imported profile belongs to, and writing a user paper's list entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// 1 when the current entry's "Config" holds the configuration or "_all_".
int config_listed(ini_class *list, const char *short_name)
{
    // "_all_" has to match exactly, while configuration names compare without regard to case. The
    // walk reads the values of the current item, so the caller must have selected "Config" first.
    for (const char *v = list->first_param(); v; v = list->next_param())
        if (strcmp(v, "_all_") == 0 || support::stricmp(v, short_name) == 0)
            return 1;
    return 0;
}

// Appends a value to the current item after its last value.
int append_value(ini_class *list, const char *text)
{
    // Running to the last value first makes the new one follow those already there: "a" in the
    // item and "b" appended gives "a", "b".
    while (list->next_param()) {
    }
    return list->add_string(text);
}

} // namespace

// A null text is stored as an empty value, so the key exists either way. If adding the value
// fails, the item stays in the cursor without one; the callers here then return the error and do
// not write the cursor to disk.
int prefs_class::add_text_entry(ini_class *ini, const char *key, const char *text)
{
    int result = ini->add_item(key);
    if (result == QF_OK)
        result = ini->add_string(text ? text : "");
    return result;
}

// The value belongs to the item just added, so the key goes in first and a failure there skips the
// value.
int prefs_class::add_number_entry(ini_class *ini, const char *key, int64_t value)
{
    int result = ini->add_item(key);
    if (result == QF_OK)
        result = ini->add_number(value);
    return result;
}

// Appends a complete entry for a newly installed profile; the first failing step decides the
// result and the later ones are skipped. A global profile gets no "Config" item, and
// install_profile_entry reads that absence as installed for all configurations.
int prefs_class::add_profile_entry(ini_class *list, int id, const char *file,
                                   const profile_description *d, const char *name, int global)
{
    // The new section goes after the last one, so existing entries keep their order.
    while (list->next_section()) {
    }
    char section[32];
    // An int prints as at most 11 characters, so "Profile" with the number needs at most 19 bytes
    // with its end; id 1003 gives "Profile1003".
    snprintf(section, sizeof section, "Profile%d", id);
    // A null or empty name falls back to text[6], the text "Papername" gets too, so both items are
    // then equal.
    const char *const texts[][2] = {{"Paperclass", d->text[5]},
                                    {"User", d->text[4]},
                                    {"Name", name && name[0] ? name : d->text[6]},
                                    {"Papername", d->text[6]},
                                    {"Manufacturer", d->text[7]},
                                    {"Inkname", d->text[8]},
                                    {"Inkmanufacturer", d->text[9]},
                                    {"Creationdate", d->text[11]}};
    int result = list->add_section(section);
    if (result == QF_OK)
        result = add_text_entry(list, "File", file);
    if (result == QF_OK)
        result = add_text_entry(list, "Printer", d->text[2]);
    if (result == QF_OK && !global)
        result = add_text_entry(list, "Config", working_config.short_name);
    for (const auto &item : texts)
        if (result == QF_OK)
            result = add_text_entry(list, item[0], item[1]);
    // atoi gives 0 when the text does not begin with a number, so the item is written in that case
    // as well.
    if (result == QF_OK)
        result = add_number_entry(list, "Numchannels", atoi(d->text[10]));
    return result;
}

// Either extends the entry that already names the file or copies the data and appends a new entry.
// The caller must start *added at 0: the paths that change nothing leave it alone, and add_profile
// uses it to decide whether the list is written.
int prefs_class::install_profile_entry(ini_class *list, ini_class *data, const char *file,
                                       const profile_description *d, const char *name, int global,
                                       int *added)
{
    const char *short_name = working_config.short_name;
    int id = profile_list::next_id(list);
    for (const char *s = list->first_section(); s; s = list->next_section()) {
        // An entry without "File" cannot be compared and is passed over.
        if (list->select_item("File") != 0)
            continue;
        const char *value = list->first_param();
        if (!value || support::stricmp(value, file) != 0)
            continue;
        // A missing "Config" item means the entry holds for all configurations, as
        // add_profile_entry writes it for a global profile. Nothing is changed and the result is
        // still QF_OK.
        if (list->select_item("Config") != 0) {
            g_os->printlog("add_profile: profile already globally installed: ");
            g_os->printlog_text(file);
        } else if (config_listed(list, short_name)) {
            g_os->printlog("add_profile: profile already installed for config: ");
            g_os->printlog_text(file);
        } else {
            *added = 1;
            // The cursor is still on "Config" from the select_item call above, so the value joins
            // that item. An entry for "a" installed for "b" then lists both; a global install adds
            // "_all_" instead, which config_listed accepts for any configuration.
            const int result = append_value(list, global ? "_all_" : short_name);
            if (result != QF_OK)
                return result;
        }
        // The first entry with this file name ends the search, so a profile already in the list is
        // not copied again and gets no second entry.
        return QF_OK;
    }
    g_os->printlog("add_profile: installing profile, new id=%d", id);
    // The printer is checked before anything is copied, so a refused profile leaves no file.
    if (!global && support::stricmp(d->text[2], working_config.driver) != 0) {
        // This applies to new entries for one configuration; a global install skips the
        // comparison. The driver names are compared without regard to case.
        g_os->printlog("add_profile: profile wasn't made for this driver: ");
        g_os->printlog_text(d->text[2]);
        g_os->printlog_text(" != ");
        g_os->printlog_text(working_config.driver);
        return QF_WRONG_DRIVER;
    }
    char target[260];
    g_os->get_profiles_dir_for_write(target);
    os_class::append_path(target, file);
    const size_t length = strlen(target);
    // The extension needs 4 characters and the end byte: a length of 255 gives 259 characters and
    // just fits the 260 bytes, while 256 is refused.
    if (length + 4 >= sizeof target) {
        g_os->printlog("add_profile: could not copy profile");
        return QF_NOT_OPENED;
    }
    // The 5 bytes are ".qfr" and its terminating zero, which replaces the one at the end of the
    // path.
    memcpy(target + length, ".qfr", 5);
    g_os->printlog("Profile: ");
    g_os->printlog_text(target);
    // The data is written before the entry is added, so a failed copy leaves the list without an
    // entry for it.
    if (data->write_shared(target) != QF_OK) {
        g_os->printlog("add_profile: could not copy profile");
        return QF_NOT_OPENED;
    }
    *added = 1;
    return add_profile_entry(list, id, file, d, name, global);
}

// Runs as a chain in which each step needs QF_OK from the one before, and then falls through to
// the clean-up at the end. A new step should follow the same pattern and not return early, or the
// three objects leak.
int prefs_class::add_profile(const char *path, const char *name, int global)
{
    ini_class *data = new (std::nothrow) ini_class();
    ini_class *list = new (std::nothrow) ini_class();
    profile_description *d = new (std::nothrow) profile_description;
    // The allocations do not throw, so a null pointer here is the sole sign of failure; the checks
    // for null before the close calls serve the same case.
    int result = data && list && d ? QF_OK : QF_NO_MEMORY;
    // The description in d supplies the entry's texts, and data is the cursor that
    // install_profile_entry later writes out as the installed copy.
    if (result == QF_OK)
        result = describe_profile(path, d, data);
    char file[PROFILE_TEXT_SIZE];
    // The installed file is named after text[0] of the description, not after the path it came
    // from. That name is also what install_profile_entry looks for to recognise a profile already
    // in the list.
    if (result == QF_OK && profile_file_name(d->text[0], file, sizeof file) != QF_OK)
        result = QF_NOT_OPENED;
    if (result == QF_OK) {
        list->set_name("prefs::add_profile");
        result = profile_list::open_or_start(list, "add_profile: could not open profiles.lst",
                                             "add_profile: Quillforge_Profile_List header not found");
    }
    int added = 0;
    if (result == QF_OK)
        result = install_profile_entry(list, data, file, d, name, global, &added);
    // With added still 0 the profile was there already, so neither the list nor the settings are
    // written. The settings are saved only after the list is on disk.
    if (result == QF_OK && added) {
        char list_file[260];
        profile_list::list_path(list_file, 1);
        result = list->write_shared(list_file);
        if (result != QF_OK)
            g_os->printerror("add_profile: could not write profiles.lst - result=%d", result);
        else
            result = g_os->save_settings();
    }
    if (data)
        data->close();
    if (list)
        list->close();
    delete data;
    delete list;
    delete d;
    return result;
}

// Looks through the configurations, the foreign ones included, for the single user paper whose
// order number equals text[0] of the description, and leaves that configuration and paper
// selected.
int prefs_class::auto_import_profile(const char *path, profile_description *d)
{
    const int described = profile_info(path, d);
    // An incomplete profile is still good enough to find its paper. Its code is kept in described
    // and returned at the end, so the caller can tell it from a complete one.
    if (described != QF_OK && described != QF_INCOMPLETE_PROFILE) {
        g_os->printlog("prefs::auto_import_profile: profile_info failed");
        return described;
    }
    int found_config = -1, found_paper = -1, matches = 0;
    for (int c = 0; c < get_num_configs() + get_num_foreign(); c++) {
        // Selecting is needed because the paper list is read from the current configuration's
        // description. One that cannot be selected is skipped.
        if (select_config(c) != QF_OK)
            continue;
        const printer_description &desc = driver_description;
        for (int n = 0; n < desc.paper_shown_count; n++) {
            const desc_paper *paper = paper_choice(n);
            // Ids from 1000 up are user papers, the limit user_paper applies as well; a paper
            // without an order number cannot match.
            if (!paper || paper->id < 1000 || !paper->ordernumber ||
                strcmp(paper->ordernumber, d->text[0]) != 0)
                continue;
            // The search goes on after a hit so that duplicates show up: the same order number in
            // two configurations gives 2 and is refused further down.
            matches++;
            found_config = c;
            found_paper = n;
        }
    }
    if (matches == 0) {
        g_os->printlog("prefs::auto_import_profile: profile id not found");
        return QF_PROFILE_NOT_MATCHED;
    }
    if (matches > 1) {
        g_os->printlog("prefs::auto_import_profile: profile id not unique");
        return QF_PROFILE_NOT_UNIQUE;
    }
    // The loop has moved on to later configurations, so the matching one is selected again.
    // found_paper is an index into its shown papers and means nothing under another configuration.
    int result = select_config(found_config);
    if (result == QF_OK)
        result = set_item_value(QFI_PAPER, found_paper);
    if (result != QF_OK)
        return result;
    g_os->printlog("prefs::auto_import_profile: adding profile to config ");
    g_os->printlog_text(working_config.short_name);
    g_os->printlog_text(" paper ");
    g_os->printlog_text(get_item_strval(QFI_PAPER));
    g_os->printlog(" result=%d", described);
    return described;
}

// Writes the current paper's items into the section the cursor stands on. It serves both the
// profile list and the "Color_Profile" section of the data file, so a key added here appears in
// both.
int prefs_class::write_profile_entry(ini_class *cursor)
{
    const desc_paper *paper = cur_paper_entry();
    if (!paper)
        return QF_FAILED;
    char printer[QF_CONFIG_TEXT];
    list_printer(printer);
    const char *name = get_item_strval(QFI_PAPER);
    // A null text marks a number item. That is why unset paper texts are replaced by "": left null
    // they would be written as the number 0.
    const struct {
        const char *key;
        const char *text;  // the value of a text item
        int64_t number;    // the value of a number item (text nullptr)
    } items[] = {
        {"Name", name ? name : "", 0},
        {"Profilestate", nullptr, paper->profile_state},
        {"File", paper->file ? paper->file : "", 0},
        {"Printer", printer, 0},
        {"Config", working_config.short_name, 0},
        {"Paperclass", paper->paperclass ? paper->paperclass : "", 0},
        {"Ordernumber", paper->ordernumber ? paper->ordernumber : "", 0},
        {"User", paper->user ? paper->user : "", 0},
        {"Email", paper->email ? paper->email : "", 0},
        {"Papername", paper->papername ? paper->papername : "", 0},
        {"Manufacturer", paper->manufacturer ? paper->manufacturer : "", 0},
        {"Inkname", paper->inkname ? paper->inkname : "", 0},
        {"Inkmanufacturer", paper->inkmanufacturer ? paper->inkmanufacturer : "", 0},
        {"ICCfilename", paper->icc_filename ? paper->icc_filename : "", 0},
        {"ICCdescription", paper->icc_description ? paper->icc_description : "", 0},
        {"ICCcopyright", paper->icc_copyright ? paper->icc_copyright : "", 0},
        {"Creationdate", paper->creation_date ? paper->creation_date : "", 0},
        {"Linearizationdate", paper->linearization_date ? paper->linearization_date : "", 0},
        {"Numchannels", nullptr, paper->channel_class},
        {"Mediacode", nullptr, paper->param},
        {"Cartridge", nullptr, paper->cartridge},
        {"Quality", nullptr, paper->quality},
        {"GDIQuality", get_mode_name(paper->quality), 0},
        {"ProfileMaxInk", nullptr, paper->max_ink},
        {"Profile3C", nullptr, paper->three_colour},
        {"DatafileVersion", nullptr, paper->datafile_version},
    };
    // The keys follow the items the section holds already.
    if (cursor->first_item())
        while (cursor->next_item()) {
        }
    int result = QF_OK;
    for (const auto &item : items) {
        // Items added before a failure remain in the cursor, so a caller must not write it to disk
        // after an error.
        if (result != QF_OK)
            break;
        result = item.text ? add_text_entry(cursor, item.key, item.text)
                           : add_number_entry(cursor, item.key, item.number);
    }
    return result;
}
