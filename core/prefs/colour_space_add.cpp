// Adding a user colour space: an ICC profile listed as "RGB<id>" or "CMYK<id>" in the profile
// list, with a copy of its data in the profiles directory.
#include <cstdio>
#include <cstring>
#include <new>

#include "colour/icc.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Adds the colour space entry for the open profile to the list; the copy's base name into file.
int add_colorspace_entry(ini_class *list, const icc *profile, const char *path, const char *name,
                         char *file, size_t file_size)
{
    const bool cmyk = strncmp(profile->colour_space, "CMYK", 4) == 0;
    const int id = profile_list::next_id(list);
    char section[32];
    snprintf(section, sizeof section, cmyk ? "CMYK%d" : "RGB%d", id);
    snprintf(file, file_size, cmyk ? "%s_CMYK%d" : "%s_RGB%d", name, id);
    prefs_class::sanitize_name(file, 1);
    char date[32];
    g_os->format_date_fields(profile->date[0], profile->date[1], profile->date[2],
                             profile->date[3], profile->date[4], date);
    while (list->next_section()) {
    }
    const char *const items[][2] = {{"Name", name},
                                    {"ICCfilename", path},
                                    {"ICCdescription", profile->description},
                                    {"ICCcopyright", profile->cprt_text},
                                    {"Creationdate", date},
                                    {"File", file}};
    int result = list->add_section(section);
    for (const auto &item : items) {
        if (result == QF_OK)
            result = list->add_item(item[0]);
        if (result == QF_OK)
            result = list->add_string(item[1]);
    }
    return result;
}

} // namespace

int prefs_class::add_colorspace(const char *path, const char *name)
{
    icc *profile = static_cast<icc *>(malloc_ff(sizeof(icc)));
    if (!profile) {
        g_os->printerror("prefs::add_colorspace: could not alloc icc class");
        return QF_NO_MEMORY;
    }
    new (profile) icc();
    int result = profile->open(path, 0);
    if (result != QF_OK) {
        g_os->printerror("prefs::add_colorspace: could not open icc file - result=%d", result);
        profile->~icc();
        free(profile);
        return result;
    }
    ini_class *list = new (std::nothrow) ini_class();
    char file[260];
    result = list ? profile_list::open_or_start(list, "prefs::add_colorspace: could not open profiles.lst",
                                                "prefs::add_colorspace: Quillforge_Profile_List header not found")
                  : QF_NO_MEMORY;
    if (result == QF_OK)
        result = add_colorspace_entry(list, profile, path, name, file, sizeof file);
    profile->close();
    profile->~icc();
    free(profile);
    if (result == QF_OK) {
        result = profile_list::profile_set_file(path, file);
        if (result != QF_OK)
            g_os->printerror("prefs::add_colorspace: could not copy data file");
    }
    if (result == QF_OK) {
        char list_file[260];
        profile_list::list_path(list_file, 1);
        result = list->write_shared(list_file);
    }
    if (list) {
        list->close();
        delete list;
    }
    if (result != QF_OK)
        return result;
    if (get_num_configs() > 0) {
        result = reload_papers();
        if (result != QF_OK)
            return result;
    }
    set_all_changed();
    const int saved = save_all_as_root();
    if (saved != QF_OK)
        g_os->printerror("prefs::add_colorspace: saving the settings failed - result=%d", saved);
    return g_os->save_settings();
}
