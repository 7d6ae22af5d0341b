// Where the user's hot folder is. The Hotfolder key of the global settings switches the folder
// on; HotfolderDir of the user settings holds its path, written from the home directory and the
// Hotfolder name when it is missing. A folder made here is the user's alone (0700).
#include "hotfolder_settings.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace userdaemon {

int create_hotfolder_setting()
{
    char name[QF_PATH_MAX];
    int r = g_os->get_global_setting("Hotfolder", name);
    if (r != QF_OK)
        return r;
    char home[QF_PATH_MAX];
    g_os->get_home_dir(home);
    std::string dir = std::string(home) + "/" + name;
    if (dir.size() >= QF_PATH_MAX) {
        // A cut path would name another folder.
        g_os->printerror("Monitor: hot folder path of %d characters is too long", (int)dir.size());
        return QF_FAILED;
    }
    return g_os->set_user_setting("HotfolderDir", dir.c_str());
}

int get_hotfolder_dir(char *path)
{
    int r = g_os->get_global_setting("Hotfolder", path);
    if (r != QF_OK)
        return r;
    if (g_os->get_hotfolder_dir(path) != QF_OK) {
        if ((r = create_hotfolder_setting()) != QF_OK)
            return r;
        if ((r = g_os->get_hotfolder_dir(path)) != QF_OK)
            return r;
    }
    if (path[0] != '/') {
        g_os->printerror_text(
            ("Monitor: hot folder '" + std::string(path) + "' is not an absolute path, not watched")
                .c_str());
        return QF_FAILED;
    }
    if ((r = g_os->make_dirs(path, 0700)) != QF_OK) {
        g_os->printerror_text(("Monitor: hot folder " + std::string(path) + " cannot be made")
                                  .c_str());
        return r;
    }
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        g_os->printerror_text(("Monitor: hot folder " + std::string(path) + " is not a directory")
                                  .c_str());
        return QF_FAILED;
    }
    return QF_OK;
}

} // namespace userdaemon
