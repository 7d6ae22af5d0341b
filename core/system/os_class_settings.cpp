// The user and the global settings files of the system layer: reading and writing one key,
// the help browser and hot folder keys, and the user's temporary directory at start.
#include "system/os_class.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "settings/ini_class.h"
#include "support/support.h"
#include "system/find_process.h"

int os_class::access_setting(const char *key, int set, int user, const char *value, char *buf)
{
    if (!key || !*key || (set && !value) || (!set && !buf))
        return QF_FAILED;
    char dir[QF_PATH_MAX];
    get_settings_dir(user, dir);
    if (set) {
        int r = make_dirs(dir);
        if (r != 0)
            return r;
    }
    char path[QF_PATH_MAX];
    support::safe_strncpy(path, dir, QF_PATH_MAX);
    append_path(path, user ? user_settings_file : global_settings_file);

    ini_class ini;
    ini.set_name("os_class::access_setting");
    int r = ini.open(path);
    if (!set) {
        if (r != 0)
            return r;
        if (ini.select_section(settings_section) != 0 || ini.select_item(key) != 0)
            return QF_NOT_FOUND;
        const char *v = ini.first_param();
        if (!v)
            return QF_NOT_FOUND;
        support::safe_strncpy(buf, v, QF_PATH_MAX);
        return QF_OK;
    }

    // A file that could not be read for want of memory or a read error may be whole:
    // rewriting it from nothing would lose its other keys.
    if (r == QF_NO_MEMORY || r == QF_READ_FAILED)
        return r;
    if (r != 0 && (r = ini.new_file()) != 0)
        return r;
    if (ini.select_section(settings_section) != 0 && (r = ini.add_section(settings_section)) != 0)
        return r;
    if (ini.select_item(key) == 0) {
        if ((r = ini.delete_item()) != 0)
            return r;
        ini.first_item();
    }
    // The failed or repeated selection left the first item current: the key goes behind it.
    if ((r = ini.add_item(key)) != 0 || (r = ini.add_string(value)) != 0)
        return r;
    return ini.write(path);
}

int os_class::get_user_setting(const char *key, char *buf)
{
    return access_setting(key, 0, 1, nullptr, buf);
}

int os_class::get_global_setting(const char *key, char *buf)
{
    return access_setting(key, 0, 0, nullptr, buf);
}

int os_class::set_user_setting(const char *key, const char *text)
{
    return access_setting(key, 1, 1, text, nullptr);
}

int os_class::set_global_setting(const char *key, const char *text)
{
    return access_setting(key, 1, 0, text, nullptr);
}

void os_class::get_settings_dir(int user, char *buf) const
{
    support::safe_strncpy(buf, user ? user_dir_ : current_config_dir_, QF_PATH_MAX);
}

const char *os_class::get_help_browser()
{
    if (get_user_setting("HelpBrowser", help_browser_) != 0)
        support::safe_strncpy(help_browser_, "firefox", QF_PATH_MAX);
    return help_browser_;
}

int os_class::set_help_browser(const char *text)
{
    return set_user_setting("HelpBrowser", text);
}

int os_class::get_hotfolder_dir(char *buf)
{
    return get_user_setting("HotfolderDir", buf);
}

int os_class::set_hotfolder_dir(const char *text)
{
    int r = set_user_setting("HotfolderDir", text);
    if (r == 0) {
        // The user's daemon reads the folder again on SIGHUP; none running is no failure.
        // Only the daemon of this process's own user: as root, every user's would be reached.
        int pid = find_process("quillforge-userdaemon");
        if (pid > 0 && kill((pid_t)pid, SIGHUP) != 0)
            printerror("os_class::set_hotfolder_dir: the daemon (pid %d) could not be told", pid);
    }
    return r;
}

int os_class::set_hotfolder_type(int kind)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", kind);
    return set_global_setting("HotfolderType", text);
}

// The value of UserTemp is a directory relative to the home directory: every part must be a
// plain name, so that it cannot lead out of the home directory. A final "/" is allowed.
static int user_temp_usable(os_class *os, const char *value)
{
    size_t len = std::strlen(value);
    if (len == 0)
        return os->check_name_component(value, "os_class::init_user_temp") == 0;
    const char *p = value;
    while (*p) {
        const char *end = std::strchr(p, '/');
        size_t n = end ? (size_t)(end - p) : std::strlen(p);
        char part[QF_PATH_MAX];
        support::safe_strncpy(part, p, n + 1 < sizeof(part) ? n + 1 : sizeof(part));
        if (os->check_name_component(part, "os_class::init_user_temp") != 0)
            return 0;
        if (!end || !end[1])
            break;
        p = end + 1;
    }
    return 1;
}

void os_class::init_user_temp()
{
    char value[QF_PATH_MAX];
    if (get_global_setting("UserTemp", value) != 0 || !home_dir_[0])
        return;
    if (!user_temp_usable(this, value))
        return;
    size_t len = std::strlen(value);
    if (len > 1 && value[len - 1] == '/')
        value[len - 1] = 0;
    char dir[QF_PATH_MAX];
    if (std::snprintf(dir, sizeof(dir), "%s/%s", home_dir_, value) >= (int)sizeof(dir))
        return;
    if (check_dir(dir) == QF_NOT_OPENED && make_dirs(dir) != 0)
        return;
    // Probe with a fresh name, so that no file of the user's own is touched.
    char probe[QF_PATH_MAX];
    if (std::snprintf(probe, sizeof(probe), "%s/test.XXXXXX", dir) >= (int)sizeof(probe))
        return;
    int fd = mkstemp(probe);
    if (fd < 0)
        return;
    int closed = close(fd);
    int deleted = unlink(probe);
    if (closed == 0 && deleted == 0)
        set_temp_dir_in_use(dir);
}
