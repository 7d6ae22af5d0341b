// Removing an entry of the profile list for one configuration, or a user colour space.
#include <cstdio>
#include <new>

#include "prefs/prefs_class.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Removes the configuration from the entry's "Config" values: 1 when a value went, else 0.
// An entry left without a value is deleted.
int remove_config_value(ini_class *list, const char *short_name)
{
    int removed = 0;
    const char *value = list->first_param();
    while (value) {
        if (support::stricmp(value, short_name) == 0) {
            list->delete_param();
            removed = 1;
            // The walk starts over after a delete instead of relying on the cursor's place, so
            // repeated values go too. It ends because each restart has removed one value.
            value = list->first_param();
            continue;
        }
        value = list->next_param();
    }
    // The test of removed leaves an entry alone whose "Config" had no values to begin with.
    if (removed && !list->first_param())
        list->delete_section();
    return removed;
}

} // namespace

// Works on a private copy of the list: the entry is found by id, changed in memory, written back,
// and then the preferences are reloaded. A missing file or header ends the call before anything
// changes.
int prefs_class::remove_profile(int id, const char *short_name)
{
    ini_class *list = new (std::nothrow) ini_class();
    if (!list)
        return QF_NO_MEMORY;
    list->set_name("prefs::remove_profile");
    char path[260];
    profile_list::list_path(path, 0);
    if (list->open(path) != QF_OK) {
        g_os->printlog("remove_profile: could not open profiles.lst");
        delete list;
        return QF_NOT_FOUND;
    }
    if (list->select_section(profile_list::header) != 0) {
        g_os->printlog("remove_profile: Quillforge_Profile_List header not found");
        list->close();
        delete list;
        return QF_NOT_FOUND;
    }
    char section[32];
    int changed = 0;
    // Profiles are tried first. A successful select_section leaves the cursor on the entry, which
    // the following item and value calls rely on.
    snprintf(section, sizeof section, "Profile%d", id);
    if (list->select_section(section) != 0) {
        const char *kinds[] = {"RGB%d", "CMYK%d"};
        for (const char *kind : kinds) {
            snprintf(section, sizeof section, kind, id);
            if (list->select_section(section) == 0) {
                // A colour space goes as a whole, for all configurations; short_name plays no part
                // here.
                list->delete_section();
                changed = 1;
                break;
            }
        }
        if (!changed)
            g_os->printlog("remove_profile: profile %d not found", id);
    } else if (list->select_item("Config") != 0) {
        // Without a "Config" item there is no single value to take out, so the entry stays as it
        // is.
        g_os->printlog("remove_profile: profile already globally installed - can't remove");
    } else {
        changed = remove_config_value(list, short_name);
        if (!changed)
            g_os->printlog("remove_profile: profile not installed for config");
    }
    int result = QF_OK;
    if (changed) {
        // The list was read from the reading directory; the same buffer now takes the path for
        // writing.
        profile_list::list_path(path, 1);
        result = list->write_shared(path);
        if (result != QF_OK)
            g_os->printerror("remove_profile: could not write profiles.lst - result=%d", result);
    }
    list->close();
    delete list;
    // After a failed write the reload is skipped and the writer's code is returned. An id that was
    // not found leaves result at QF_OK, so that case still goes on to the reload.
    if (result != QF_OK)
        return result;
    return reload_and_save("remove_profile", 0);
}
