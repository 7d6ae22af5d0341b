// The daemon's start-up clean-up: stale temporary job files in the temporary directory and the
// composer's per-process preview caches under ".cache/morvaly/quillforge" in the home directory.
#include "temp_cleanup.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "support/result_codes.h"
#include "system/os_class.h"

// Skips a decimal number at *s: true when at least one digit was there.
static bool skip_number(const char *&s)
{
    const char *start = s;
    while (*s >= '0' && *s <= '9')
        s++;
    return s != start;
}

bool is_stale_temp_name(const char *name, const char *user)
{
    if (std::strncmp(name, "qf", 2) != 0)
        return false;
    const char *s = name + 2;
    size_t ulen = std::strlen(user);
    if (*s == '_' && ulen > 0 && std::strncmp(s + 1, user, ulen) == 0 && s[1 + ulen] == '_') {
        s += 2 + ulen;
        return skip_number(s);
    }
    s = name + 2;
    if (!skip_number(s) || *s != '_')
        return false;
    s++;
    return skip_number(s);
}

int cleanup_temp_jobs()
{
    char dir[QF_PATH_MAX];
    g_os->get_temp_dir(dir);
    DIR *d = opendir(dir);
    if (!d)
        return QF_OK;
    const char *user = g_os->get_user_name();
    while (struct dirent *e = readdir(d)) {
        if (!is_stale_temp_name(e->d_name, user))
            continue;
        std::string path = std::string(dir) + "/" + e->d_name;
        if (unlink(path.c_str()) == 0) {
            g_os->printlog_nolf("Monitor: removed stale temporary file ");
            g_os->printlog_text(path.c_str());
        }
    }
    closedir(d);
    return QF_OK;
}

int remove_directory_contents(const char *path)
{
    DIR *d = opendir(path);
    if (!d)
        return QF_OK;
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // One level only: a subdirectory is not a file and stays.
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
    return QF_OK;
}

int cleanup_preview_cache()
{
    char home[QF_PATH_MAX];
    g_os->get_home_dir(home);
    if (!home[0])
        return QF_OK;
    std::string cache = std::string(home) + "/.cache/morvaly/quillforge";
    DIR *d = opendir(cache.c_str());
    if (!d)
        return QF_OK;
    static const char prefix[] = "preview_pid";
    const size_t plen = sizeof(prefix) - 1;
    while (struct dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix, plen) != 0)
            continue;
        const char *s = e->d_name + plen;
        if (!skip_number(s) || *s)
            continue;
        std::string path = cache + "/" + e->d_name;
        remove_directory_contents(path.c_str());
        if (rmdir(path.c_str()) == 0) {
            g_os->printlog_nolf("Monitor: removed stale preview cache ");
            g_os->printlog_text(path.c_str());
        }
    }
    closedir(d);
    return QF_OK;
}
