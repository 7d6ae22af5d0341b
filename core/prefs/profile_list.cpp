// The profile list "profiles.lst": opening or starting it, the shared id sequence of its
// entries, the installation state of a profile and the copies of profile files.
#include "prefs/profile_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace profile_list {

// The profile list is read through an ini_class cursor, and entry_id decides which of its sections
// count as entries, so numbering and state lookup agree on that. A caller that adds an entry first
// gets a usable list from open_or_start and then passes the same cursor to next_id, which walks
// all sections and so moves it. installation_state opens its own cursor and answers in words
// instead of a result code. Reading and writing can use different directories, so the path is
// built anew for each purpose.
const char header[] = "Quillforge_Profile_List";

namespace {

// Id of an entry section ("Profile%d", "RGB%d", "CMYK%d"), or -1 for another section.
int entry_id(const char *section)
{
    static const char *const kinds[] = {"Profile", "RGB", "CMYK"};
    for (const char *kind : kinds) {
        const size_t n = strlen(kind);
        // The character after the kind must be a digit because strtol would also take blanks and a
        // sign: "Profile-5" is no entry.
        if (strncmp(section, kind, n) != 0 || section[n] < '0' || section[n] > '9')
            continue;
        char *end = nullptr;
        const long id = strtol(section + n, &end, 10);
        // The number must reach the end of the name: "RGB1002" gives 1002, "RGB1002x" gives -1.
        // The upper limit also rejects values strtol clamped on overflow and keeps id + 1 within
        // an int.
        if (*end == '\0' && id >= 0 && id < 1000000000)
            return (int)id;
    }
    return -1;
}

} // namespace

void list_path(char *path, int for_write)
{
    if (for_write)
        g_os->get_profiles_dir_for_write(path);
    else
        g_os->get_profiles_dir(path);
    os_class::append_path(path, "profiles.lst");
}

int open_or_start(ini_class *list, const char *open_message, const char *header_message)
{
    char path[260];
    list_path(path, 0);
    if (list->open(path) != QF_OK) {
        g_os->printlog(open_message);
    } else if (list->select_section(header) != 0) {
        g_os->printlog(header_message);
    } else {
        return QF_OK;
    }
    // Both failures come here, so whatever the cursor holds is let go before the new list begins.
    // Nothing is written to disk at this point.
    list->close();
    int result = list->new_file();
    if (result == QF_OK)
        result = list->add_section(header);
    return result;
}

int next_id(ini_class *list)
{
    int id = first_id;
    for (const char *s = list->first_section(); s; s = list->next_section()) {
        const int found = entry_id(s);
        // Other sections give -1 and never raise the result. With Profile1000, RGB1004 and
        // CMYK1002 the id becomes 1005; gaps are not filled again.
        if (found >= id)
            id = found + 1;
    }
    return id;
}

void installation_state(const char *profile_name, const char *short_name, char *text)
{
    ini_class list;
    list.set_name("profile_info");
    char path[260];
    list_path(path, 0);
    if (list.open(path) != QF_OK) {
        strcpy(text, "no-list");
        return;
    }
    if (list.select_section(header) != 0) {
        strcpy(text, "faulty-list");
        return;
    }
    // From here the text only climbs, from not-installed over installed-other and
    // installed-printer to installed-global, whatever the order of the entries for the same file.
    strcpy(text, "not-installed");
    for (const char *s = list.first_section(); s; s = list.next_section()) {
        if (entry_id(s) < 0 || list.select_item("File") != 0)
            continue;
        const char *file = list.first_param();
        if (!file || support::stricmp(file, profile_name) != 0)
            continue;
        if (strcmp(text, "not-installed") == 0)
            strcpy(text, "installed-other");
        // An entry without a "Config" item holds for every configuration. An item without values
        // leaves the state as it was.
        if (list.select_item("Config") != 0) {
            strcpy(text, "installed-global");
            continue;
        }
        for (const char *config = list.first_param(); config; config = list.next_param()) {
            if (strcmp(config, "_all_") == 0) {
                strcpy(text, "installed-global");
                break;
            }
            // The second test keeps a global state found in an earlier entry from being lowered by
            // a later one that names the queue.
            if (support::stricmp(config, short_name) == 0 && strcmp(text, "installed-global") != 0)
                strcpy(text, "installed-printer");
        }
    }
}

int profile_set_file(const char *source, const char *base)
{
    // The name is checked before it becomes part of a path, so a base with directory parts cannot
    // lead the copy out of the profiles directory.
    if (g_os->check_name_component(base, "prefs::profile_set_file") != QF_OK)
        return QF_NOT_OPENED;
    char path[260];
    g_os->get_profiles_dir_for_write(path);
    os_class::append_path(path, base);
    const size_t length = strlen(path);
    // Four characters and the terminator must still fit: a length of 255 passes and fills all 260
    // bytes, 256 is refused.
    if (length + 4 >= sizeof path)
        return QF_NOT_OPENED;
    memcpy(path + length, ".qfd", 5);
    const int result = g_os->copyfile(source, path);
    if (result == QF_NOT_OPENED) {
        g_os->printlog("prefs::profile_set_file: could not open input file:");
        g_os->printlog_text(source);
    }
    return result;
}

} // namespace profile_list
