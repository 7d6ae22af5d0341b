// The daemon's start-up clean-up: stale temporary job files in the temporary directory and the
// composer's per-process preview caches under ".cache/morvaly/quillforge" in the home directory.
// Only what belongs to the daemon's user and to processes that have ended goes: a composer of
// an earlier daemon may still run and use its cache and its job's files. Every deletion is an
// unlinkat in an opened directory, so that a link is removed and never followed.
#include "temp_cleanup.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "support/result_codes.h"
#include "system/find_process.h"
#include "system/os_class.h"

namespace {

enum stale_kind { not_stale, user_job_file, process_file };

// Skips a decimal number at *s: true when at least one digit was there. *value gets the
// number, held at 2^31 when it is larger (no process has such an id).
bool skip_number(const char *&s, long *value = nullptr)
{
    const char *start = s;
    long v = 0;
    while (*s >= '0' && *s <= '9') {
        if (v <= 0x7fffffffL)
            v = v * 10 + (*s - '0');
        s++;
    }
    if (value)
        *value = v > 0x7fffffffL ? 0x80000000L : v;
    return s != start;
}

// Which stale form the name has; for "qf<pid>_<n>..." *pid gets the process id.
stale_kind stale_temp_kind(const char *name, const char *user, long *pid)
{
    if (std::strncmp(name, "qf", 2) != 0)
        return not_stale;
    const char *s = name + 2;
    size_t ulen = std::strlen(user);
    if (*s == '_' && ulen > 0 && std::strncmp(s + 1, user, ulen) == 0 && s[1 + ulen] == '_') {
        s += 2 + ulen;
        return skip_number(s) ? user_job_file : not_stale;
    }
    s = name + 2;
    if (!skip_number(s, pid) || *s != '_')
        return not_stale;
    s++;
    return skip_number(s) ? process_file : not_stale;
}

// Device and inode of every file that a running process of uid holds open.
using file_ids = std::set<std::pair<dev_t, ino_t>>;
file_ids files_open_by(uid_t uid)
{
    file_ids open_files;
    DIR *proc = opendir("/proc");
    if (!proc)
        return open_files;
    while (struct dirent *e = readdir(proc)) {
        const char *s = e->d_name;
        long pid = 0;
        if (!skip_number(s, &pid) || *s || !process_runs_as(pid, uid))
            continue;
        std::string fd_dir = std::string("/proc/") + e->d_name + "/fd";
        int dfd = open(fd_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0)
            continue;
        DIR *fds = fdopendir(dfd);
        if (!fds) {
            close(dfd);
            continue;
        }
        while (struct dirent *f = readdir(fds)) {
            struct stat st;
            if (f->d_name[0] != '.' && fstatat(dfd, f->d_name, &st, 0) == 0)
                open_files.insert({st.st_dev, st.st_ino});
        }
        closedir(fds);
    }
    closedir(proc);
    return open_files;
}

void log_path(const char *what, const std::string &path)
{
    g_os->printlog_text((what + path).c_str());
}

// Deletes the entries of the opened directory dfd (shown as path) that belong to uid; keeps
// subdirectories. Closes dfd.
void remove_entries(int dfd, const std::string &path, uid_t uid)
{
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return;
    }
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        std::string entry = path + "/" + e->d_name;
        if (st.st_uid != uid)
            log_path("Monitor: another user's file stays ", entry);
        else if (S_ISDIR(st.st_mode))
            // One level only: a subdirectory is not a file and stays.
            log_path("Monitor: subdirectory stays ", entry);
        else if (unlinkat(dfd, e->d_name, 0) != 0)
            log_path("Monitor: could not remove ", entry);
    }
    closedir(d);
}

} // namespace

bool is_stale_temp_name(const char *name, const char *user)
{
    long pid = 0;
    return stale_temp_kind(name, user, &pid) != not_stale;
}

int cleanup_temp_jobs()
{
    char dir[QF_PATH_MAX];
    g_os->get_temp_dir(dir);
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return QF_OK;
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return QF_OK;
    }
    const char *user = g_os->get_user_name();
    const uid_t uid = geteuid();
    file_ids open_files;
    bool open_files_read = false;
    while (struct dirent *e = readdir(d)) {
        long pid = 0;
        stale_kind kind = stale_temp_kind(e->d_name, user, &pid);
        if (kind == not_stale)
            continue;
        struct stat st;
        // Never another user's file, and never one of a process that still runs.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != uid)
            continue;
        if (kind == process_file && process_runs_as(pid, uid))
            continue;
        std::string path = std::string(dir) + "/" + e->d_name;
        if (kind == user_job_file && S_ISREG(st.st_mode)) {
            // A job file of an earlier daemon that its composer still reads.
            if (!open_files_read) {
                open_files = files_open_by(uid);
                open_files_read = true;
            }
            if (open_files.count({st.st_dev, st.st_ino})) {
                log_path("Monitor: temporary file still in use stays ", path);
                continue;
            }
        }
        if (S_ISDIR(st.st_mode))
            log_path("Monitor: stale temporary directory stays ", path);
        else if (unlinkat(dfd, e->d_name, 0) == 0)
            log_path("Monitor: removed stale temporary file ", path);
        else
            log_path("Monitor: could not remove ", path);
    }
    closedir(d);
    return QF_OK;
}

int remove_directory_contents(const char *path)
{
    int dfd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd >= 0)
        remove_entries(dfd, path, geteuid());
    return QF_OK;
}

int cleanup_preview_cache()
{
    char home[QF_PATH_MAX];
    g_os->get_home_dir(home);
    if (!home[0])
        return QF_OK;
    std::string cache = std::string(home) + "/.cache/morvaly/quillforge";
    int cfd = open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cfd < 0)
        return QF_OK;
    DIR *d = fdopendir(cfd);
    if (!d) {
        close(cfd);
        return QF_OK;
    }
    const uid_t uid = geteuid();
    static const char prefix[] = "preview_pid";
    const size_t plen = sizeof(prefix) - 1;
    while (struct dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix, plen) != 0)
            continue;
        const char *s = e->d_name + plen;
        long pid = 0;
        if (!skip_number(s, &pid) || *s)
            continue;
        struct stat st;
        if (fstatat(cfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != uid ||
            process_runs_as(pid, uid))
            continue;
        std::string path = cache + "/" + e->d_name;
        if (!S_ISDIR(st.st_mode)) {
            // Not a cache but a link or file of that name: removed itself, never followed.
            if (unlinkat(cfd, e->d_name, 0) == 0)
                log_path("Monitor: removed stale preview cache entry ", path);
            continue;
        }
        int dfd = openat(cfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dfd < 0)
            continue;
        remove_entries(dfd, path, uid);
        if (unlinkat(cfd, e->d_name, AT_REMOVEDIR) == 0)
            log_path("Monitor: removed stale preview cache ", path);
        else
            log_path("Monitor: stale preview cache stays ", path);
    }
    closedir(d);
    return QF_OK;
}
