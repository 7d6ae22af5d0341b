// Describing a file for the profile dialogs: an ICC profile, converted measurement data or
// profile data (in a file or in a profile's private tag) as the 23 texts of a description.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

void set_text(profile_description *d, int n, const char *text)
{
    support::safe_strncpy(d->text[n], text ? text : "", PROFILE_TEXT_SIZE);
}

// First value of an item of the current section, nullptr when it is missing (not logged).
const char *item_text(ini_class *ini, const char *key)
{
    if (ini->select_item(key) != 0)
        return nullptr;
    const char *value = ini->first_param();
    // An item without values gives "" and not nullptr, so that it still counts as present when
    // describe_profile_keys looks for missing keys.
    return value ? value : "";
}

// The first key present of two, nullptr when neither is.
const char *either_text(ini_class *ini, const char *key, const char *other)
{
    const char *value = item_text(ini, key);
    // The second key is tried only when the first is absent; a first key that is present but empty
    // wins.
    return value ? value : item_text(ini, other);
}

// Number of values of an item, 0 when it is missing.
int count_values(ini_class *ini, const char *key)
{
    if (ini->select_item(key) != 0)
        return 0;
    int n = 0;
    for (const char *v = ini->first_param(); v; v = ini->next_param())
        n++;
    return n;
}

} // namespace

// Copies the name, cut to size, cleans it and returns the verdict on the result. The cleaned name
// is in out even when the check fails.
int prefs_class::profile_file_name(const char *name, char *out, int size)
{
    support::safe_strncpy(out, name ? name : "", size);
    sanitize_name(out, 0);
    return g_os->check_name_component(out, "prefs::profile_file_name");
}

// Fills the texts that follow from the numbers of "IDString" and compares them with the current
// printer settings. Nothing in the paper is changed. Without at least four numbers the description
// is left alone.
void prefs_class::describe_profile_ids(ini_class *ini, profile_description *d)
{
    const char *ids = item_text(ini, "IDString");
    if (!ids)
        return;
    g_os->printlog("reading IDString");
    int printer = 0, quality = 0, paperclass = 0, cartridge = 0, ink = 0;
    const int n = sscanf(ids, "%d-%d-%d-%d-%d", &printer, &quality, &paperclass, &cartridge, &ink);
    if (n < 4)
        return;
    int max_ink = 250, three_colour = 0;
    if (n == 5) {
        // A fifth number of 1250 means an ink limit of 250 and a three_colour of 1; four numbers
        // leave the defaults 250 and 0.
        max_ink = ink % 1000;
        three_colour = ink / 1000;
    }
    const printer_description &desc = driver_description;
    const char *class_name = "";
    // Stays -1 when the class is unknown, which skips both mode scans below.
    int class_paper = -1;
    for (int i = 0; i < desc.paperclass_count; i++)
        if (desc.paperclasses[i].class_id == paperclass) {
            class_name = desc.paperclasses[i].name ? desc.paperclasses[i].name : "";
            class_paper = desc.paperclasses[i].base_paper;
        }
    if (n == 5) {
        snprintf(d->text[20], PROFILE_TEXT_SIZE, "%d-%d-%d-%d-%d", printer, quality, paperclass,
                 cartridge, ink);
        const desc_paper *paper = cur_paper_entry();
        // The class of the current paper is the one its base paper stands for.
        const char *own_class = "";
        for (int i = 0; paper && i < desc.paperclass_count; i++)
            if (desc.paperclasses[i].base_paper == paper->base_paper && desc.paperclasses[i].name)
                own_class = desc.paperclasses[i].name;
        // One letter for each value that differs, at most five and the closing zero. A profile
        // that differs in quality and ink limit gives "QI"; a full match gives empty text.
        char letters[8];
        int k = 0;
        if (printer != desc.printer_number)
            letters[k++] = 'D';
        if (quality != working_config.quality_id)
            letters[k++] = 'Q';
        if (support::stricmp(class_name, own_class) != 0)
            letters[k++] = 'P';
        if (cartridge != working_config.cartridge_id)
            letters[k++] = 'C';
        // Without a current paper the ink limit counts as different.
        if (!paper || max_ink != paper->max_ink)
            letters[k++] = 'I';
        letters[k] = '\0';
        set_text(d, 18, letters);
    }
    for (int i = 0; i < num_drivers; i++)
        if (drivers[i].number == printer) {
            set_text(d, 2, drivers[i].name);
            set_text(d, 3, drivers[i].name);
            break;
        }
    set_text(d, 5, class_name);
    for (int i = 0; i < desc.cartridge_count; i++)
        if (desc.cartridges[i].id == cartridge)
            set_text(d, 15, desc.cartridges[i].name);
    // The modes of that cartridge and paper class; the current ones are scanned again after.
    if (class_paper >= 0 && scan_modes(cartridge, class_paper) == QF_OK) {
        for (int i = 0; i < desc.mode_count; i++)
            if (desc.modes[i].quality_id == quality) {
                snprintf(d->text[16], PROFILE_TEXT_SIZE, "%s / %s",
                         desc.modes[i].name ? desc.modes[i].name : "",
                         desc.modes[i].description ? desc.modes[i].description : "");
                break;
            }
    }
    // Done even when the scan above failed or found no mode, because the list must again belong to
    // the current cartridge and paper when this method returns.
    if (class_paper >= 0) {
        scan_modes(working_config.cartridge_id, working_config.paper_id);
        localise_modes();
    }
    // Three digits at least: 90 is shown as "090" and a three_colour of 1 as "001".
    snprintf(d->text[17], PROFILE_TEXT_SIZE, "%.3d", max_ink);
    snprintf(d->text[19], PROFILE_TEXT_SIZE, "%.3d", three_colour);
}

// Has to run after describe_profile_ids, whose texts it overwrites where the file has a key of its
// own. The texts are filled as far as possible before missing keys are reported.
int prefs_class::describe_profile_keys(ini_class *ini, profile_description *d, int own_format)
{
    // These values are held together until the final check, where null means the key is absent.
    const char *printer = item_text(ini, "Printer");
    const char *user = item_text(ini, "User");
    const char *paperclass = item_text(ini, "Paperclass");
    const char *paper = either_text(ini, "Paper", "Name");
    const char *maker = either_text(ini, "PaperMfg", "Manufacturer");
    const char *ink = either_text(ini, "Ink", "Inkname");
    const char *ink_maker = either_text(ini, "InkMfg", "Inkmanufacturer");
    const char *max_ink = item_text(ini, "ProfileMaxInk");
    // Keys that are present replace what the "IDString" gave.
    const struct {
        int text;
        const char *value;
    } present[] = {{2, printer},   {4, user}, {5, paperclass}, {6, paper}, {7, maker},
                   {8, ink},       {9, ink_maker}, {17, max_ink},
                   {19, item_text(ini, "Profile3C")}};
    for (const auto &p : present)
        if (p.value)
            set_text(d, p.text, p.value);
    // Stands in when there is no "Creationdate" or it does not hold three numbers.
    set_text(d, 12, "2015-01-15");
    const char *created = item_text(ini, "Creationdate");
    if (created) {
        set_text(d, 11, created);
        int month = 0, day = 0, year = 0;
        // Month comes first and the year counts from 2000: "3/7/15" becomes "2015-03-07".
        if (sscanf(created, "%d/%d/%d", &month, &day, &year) == 3)
            snprintf(d->text[12], PROFILE_TEXT_SIZE, "%04d-%02d-%02d", year + 2000, month, day);
    } else {
        set_text(d, 11, item_text(ini, "Comment"));
    }
    snprintf(d->text[10], PROFILE_TEXT_SIZE, "%d", count_values(ini, "Channels"));
    set_text(d, 22, item_text(ini, "GDIQuality"));
    // "Profile3C" and the creation date may be missing without consequence. For the other keys the
    // header decides which code reports the gap: QF_NOT_FOUND under "Quillforge_Profile",
    // QF_INCOMPLETE_PROFILE under "Tintwell_Profile".
    if (!printer || !user || !paperclass || !paper || !maker || !ink || !ink_maker || !max_ink)
        return own_format ? QF_NOT_FOUND : QF_INCOMPLETE_PROFILE;
    return QF_OK;
}

// With no object to keep, the file is closed again in each case and only the texts remain.
int prefs_class::profile_info(const char *path, profile_description *d)
{
    return describe_profile(path, d, nullptr);
}

// Describes the file and, when keep is given and the result is QF_OK, leaves it open in keep for
// the caller to use and close. Plain ICC profiles end early with QF_PLAIN_ICC_PROFILE and keep
// unopened.
int prefs_class::describe_profile(const char *path, profile_description *d, ini_class *keep)
{
    memset(d, 0, sizeof *d);
    datafile_info info;
    int result = profile_files::get_datafile_info(path, &info);
    g_os->printlog("profile_info: get_datafile_info returned %d", result);
    if (result == QF_OK && info.type == DATAFILE_PLAIN_ICC) {
        g_os->printlog("profile_info: icc profile without morvaly tag");
        profile_files::describe_icc(info.profile, d);
        profile_files::release_datafile_info(&info);
        return QF_PLAIN_ICC_PROFILE;
    }
    if (result == QF_OK && info.converted) {
        g_os->printlog("profile_info: cgats measurement data");
        // Converted data have no profile header to read, so this title is the only text set.
        // Opening keep must come before the release, which deletes the converted file.
        set_text(d, 0, "Experimental: Import CGATS measurement set");
        // The converted data are what an installation copies.
        if (keep && keep->open(info.temp_file) != QF_OK)
            result = QF_NOT_OPENED;
        profile_files::release_datafile_info(&info);
        return result;
    }
    if (result != QF_OK) {
        // Some failures were released already; a second release finds nothing left.
        profile_files::release_datafile_info(&info);
        return result;
    }
    if (info.type == DATAFILE_PROFILER || info.type == DATAFILE_EXPORTED) {
        g_os->printlog("profile_info: exported flag set");
        set_text(d, 21, info.type == DATAFILE_PROFILER ? "exported" : "exported-icc");
    }
    ini_class own;
    ini_class *ini = keep ? keep : &own;
    ini->set_name("profile_info");
    // With a private tag the settings are in the temporary file, otherwise the given file is
    // itself profile data.
    const char *source = info.has_tag ? info.temp_file : path;
    result = ini->open(source);
    if (result != QF_OK) {
        g_os->printlog("profile_info: can't open tag temp file");
        // Tells a file that is not there from one that cannot be read as settings. The test must
        // precede the release, after which the temporary file would be gone in any case.
        result = access(source, F_OK) != 0 ? QF_NOT_OPENED : QF_NOT_ICC_PROFILE;
    }
    profile_files::release_datafile_info(&info);
    if (result != QF_OK)
        return result;
    int own_format = 0;
    // The header found here chooses the code for missing keys later on. A file with neither header
    // is no profile.
    if (ini->select_section("Tintwell_Profile") != 0) {
        if (ini->select_section("Quillforge_Profile") != 0) {
            g_os->printlog("profile_info: Quillforge_Profile header not found");
            ini->close();
            return QF_NOT_ICC_PROFILE;
        }
        own_format = 1;
    }
    // The name of the section after the header is the profile's title, and the section becomes the
    // one the next two calls read.
    const char *name = ini->next_section();
    if (!name) {
        g_os->printlog("profile_info: file name section not found");
        ini->close();
        return QF_NOT_ICC_PROFILE;
    }
    set_text(d, 0, name);
    // Ids first, keys second: explicit keys take precedence over what the numbers imply.
    describe_profile_ids(ini, d);
    result = describe_profile_keys(ini, d, own_format);
    // The installed entries name the file in its checked form.
    char file[PROFILE_TEXT_SIZE];
    // The lookup uses the cleaned name, while text 0 keeps the original title. A name that fails
    // the check cannot match an entry and is reported as not installed.
    if (profile_file_name(d->text[0], file, sizeof file) == QF_OK)
        profile_list::installation_state(file, working_config.short_name, d->text[1]);
    else
        set_text(d, 1, "not-installed");
    // An incomplete profile is closed even if keep was given, so the caller owns an open file only
    // after QF_OK.
    if (!keep || result != QF_OK)
        ini->close();
    return result;
}
