// Temporary names of the system layer and their exclusive creation: files 0600 and directories
// 0700 that are never opened through a name or link that exists already.
#include "system/os_class.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

// One counter per process, shared by every thread.
static std::atomic<int> temp_counter(0);

// Clashes tolerated before a creation gives up.
static const int temp_attempts = 1000;

// Writes the next temporary name with an optional suffix into buf (260 bytes). 0, or -5 when
// the whole name does not fit: buf then holds the name cut to its field, which the creating
// functions never use.
static int next_temp_name(const char *dir, char *buf, const char *suffix)
{
    char path[2 * QF_PATH_MAX + 64];
    size_t dlen = std::strlen(dir);
    const char *sep = (dlen > 0 && dir[dlen - 1] == '/') ? "" : "/";
    int n = temp_counter.fetch_add(1);
    int len = std::snprintf(path, sizeof(path), "%s%sqf%d_%d.tmp%s", dir, sep, (int)getpid(), n,
                            suffix ? suffix : "");
    support::safe_strncpy(buf, path, QF_PATH_MAX);
    return (len > 0 && len < QF_PATH_MAX) ? QF_OK : QF_NOT_OPENED;
}

void os_class::make_temp_name(char *buf)
{
    next_temp_name(temp_dir_, buf, nullptr);
}

void os_class::make_temp_pipe_name(char *buf)
{
    next_temp_name(temp_dir_, buf, nullptr);
}

int os_class::create_temp_file(char *buf, const char *suffix, int *fd)
{
    if (fd)
        *fd = -1;
    for (int i = 0; i < temp_attempts; i++) {
        if (next_temp_name(temp_dir_, buf, suffix) != 0)
            return QF_NOT_OPENED;
        int f = open(buf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (f >= 0) {
            if (fd)
                *fd = f;
            else
                close(f);
            return QF_OK;
        }
        if (errno != EEXIST)
            break;
    }
    buf[0] = 0;
    return QF_NOT_OPENED;
}

int os_class::create_temp_dir(char *buf)
{
    for (int i = 0; i < temp_attempts; i++) {
        if (next_temp_name(temp_dir_, buf, nullptr) != 0)
            return QF_NOT_OPENED;
        // mkdir never follows a link at the last component: an existing name is a clash.
        if (mkdir(buf, 0700) == 0)
            return QF_OK;
        if (errno != EEXIST)
            break;
    }
    buf[0] = 0;
    return QF_NOT_OPENED;
}

// A directory that only this user can enter and change: a real directory (no link) of the
// user's own, without rights for group and others.
static bool private_dir(const char *dir)
{
    struct stat st;
    return lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

void os_class::use_private_temp_if_needed()
{
    struct stat st;
    if (stat(temp_dir_, &st) != 0 || faccessat(AT_FDCWD, temp_dir_, W_OK | X_OK, AT_EACCESS) == 0)
        return;
    // The configured directory is not this user's to write (an installation's directory that
    // belongs to the administrator): a directory of the user's own under $TMPDIR or /tmp.
    const char *base = std::getenv("TMPDIR");
    if (!base || base[0] != '/')
        base = "/tmp";
    char dir[QF_PATH_MAX];
    int n = std::snprintf(dir, sizeof(dir), "%s/quillforge-%u", base, (unsigned)geteuid());
    if (n <= 0 || n >= (int)sizeof(dir))
        return;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST)
        return;
    if (!private_dir(dir)) {
        printerror("os_class::init: the private temporary directory is not the user's own");
        printlog_text(dir);
        return;
    }
    set_temp_dir_in_use(dir);
}

// A temporary name's process id: "qf<pid>_<n>.tmp..." gives pid; 0 for any other name.
static int temp_name_pid(const char *name)
{
    if (std::strncmp(name, "qf", 2) != 0)
        return 0;
    char *end = nullptr;
    long pid = std::strtol(name + 2, &end, 10);
    if (pid <= 0 || pid > 0x7FFFFFFF || !end || *end != '_')
        return 0;
    char *after = nullptr;
    std::strtol(end + 1, &after, 10);
    if (after == end + 1 || std::strncmp(after, ".tmp", 4) != 0)
        return 0;
    return (int)pid;
}

// Removes one entry of a stale directory; what cannot be removed stays, the walk goes on.
static int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

int os_class::remove_stale_temp_files()
{
    DIR *d = opendir(temp_dir_);
    if (!d)
        return 0;
    int removed = 0;
    int own = (int)getpid();
    while (struct dirent *e = readdir(d)) {
        int pid = temp_name_pid(e->d_name);
        // Only names of processes that have ended: a running job's files stay.
        if (pid == 0 || pid == own || kill((pid_t)pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid())
            continue;
        char path[QF_PATH_MAX];
        support::safe_strncpy(path, temp_dir_, sizeof(path));
        append_path(path, e->d_name);
        if (S_ISDIR(st.st_mode))
            nftw(path, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
        else
            unlinkat(dirfd(d), e->d_name, 0);
        removed++;
    }
    closedir(d);
    if (removed > 0)
        printlog("os::remove_stale_temp_files: removed %d files of ended processes", removed);
    return removed;
}
