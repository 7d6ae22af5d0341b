// Directories and files of the system layer: directory checks and creation, walking
// subdirectories, the temporary-directory scan, deleting, modes and standard input lines.
#include "system/os_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

// Joins dir and name with "/" into out (260 bytes); 0, or -5 when the path would not fit
// (a cut path could name another file, so it is never used).
static int join_path(char *out, const char *dir, const char *name)
{
    size_t dlen = std::strlen(dir);
    const char *sep = (dlen > 0 && dir[dlen - 1] == '/') ? "" : "/";
    int len = std::snprintf(out, QF_PATH_MAX, "%s%s%s", dir, sep, name);
    return (len > 0 && len < QF_PATH_MAX) ? QF_OK : QF_NOT_OPENED;
}

int os_class::check_dir(const char *path)
{
    DIR *d = opendir(path);
    if (d) {
        closedir(d);
        return QF_OK;
    }
    return errno == ENOENT ? QF_NOT_OPENED : QF_FAILED;
}

int os_class::make_dirs(const char *path, int mode)
{
    char buf[QF_PATH_MAX];
    size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] != '/') {
        if (len >= QF_PATH_MAX - 2)
            return QF_FAILED;
        std::memcpy(buf, path, len);
        buf[len] = '/';
        buf[len + 1] = 0;
    } else {
        if (len >= QF_PATH_MAX)
            return QF_FAILED;
        std::memcpy(buf, path, len + 1);
    }
    for (size_t i = 1; buf[i]; i++) {
        if (buf[i] != '/')
            continue;
        buf[i] = 0;
        if (check_dir(buf) == QF_NOT_OPENED && mkdir(buf, (mode_t)mode) != 0 && errno != EEXIST)
            return QF_NOT_FOUND;
        buf[i] = '/';
    }
    return QF_OK;
}

int os_class::create_user_dir()
{
    if (user_dir_[0])
        (void)mkdir(user_dir_, 0755);
    return 0;
}

// True when the entry is a directory; links are followed only when follow is set.
static bool entry_is_dir(DIR *d, const struct dirent *e, bool follow)
{
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_UNKNOWN && !(follow && e->d_type == DT_LNK))
        return false;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

int os_class::scan_subdirs(const char *dir, int (*callback)(void *data, const char *name),
                           void *data)
{
    DIR *d = opendir(dir);
    if (!d)
        return 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || !entry_is_dir(d, e, true))
            continue;
        if (callback(data, e->d_name) == -1)
            break;
    }
    closedir(d);
    return 0;
}

// The two lines of a fresh ink information file.
static const char ink_info_text[] = "[Quillforge_Ink_Info]\n[Average]\n";

// Creates (or rewrites) one ink information file, never through a link; a failed write
// removes it again. Failures are passed over by the caller.
static void write_ink_info(const char *path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    ssize_t n = write(fd, ink_info_text, sizeof(ink_info_text) - 1);
    int failed = (n != (ssize_t)(sizeof(ink_info_text) - 1));
    if (close(fd) != 0)
        failed = 1;
    if (failed)
        unlink(path);
}

int os_class::scantempdir(const char *dir, const char *target, int mode)
{
    if (mode == 2 && check_name_component(target, "os::scantempdir") != 0)
        return QF_NOT_FOUND;
    DIR *d = opendir(dir);
    if (!d) {
        printlog_nolf("os::scantempdir: could not open source dir ");
        printlog_text(dir);
        return QF_NOT_FOUND;
    }
    char ink_name[QF_PATH_MAX];
    if (mode == 2)
        std::snprintf(ink_name, sizeof(ink_name), "%s.ink", target);
    // A copy that misses a file is no copy of the directory: the first failure is kept and
    // returned once the other files have been copied.
    int result = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || std::strcmp(e->d_name, "quillforge.ctf") == 0)
            continue;
        char src[QF_PATH_MAX];
        if (join_path(src, dir, e->d_name) != 0)
            continue;
        if (mode == 0) {
            // Only plain files are copied: a subdirectory would become an empty file.
            struct stat st;
            char dst[QF_PATH_MAX];
            if (stat(src, &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            int r = join_path(dst, target, e->d_name);
            if (r == 0)
                r = copyfile(src, dst);
            if (r != 0 && result == QF_OK)
                result = r;
        } else if (mode == 1) {
            delete_file(src);
        } else if (mode == 2) {
            char ink[QF_PATH_MAX];
            if (entry_is_dir(d, e, false) && join_path(ink, src, ink_name) == 0)
                write_ink_info(ink);
        }
    }
    closedir(d);
    return result;
}

int os_class::create_ink_info_files(const char *name)
{
    char dir[QF_PATH_MAX];
    support::safe_strncpy(dir, var_dir_, sizeof(dir));
    append_path(dir, "quillforge");
    return scantempdir(dir, name, 2);
}

int os_class::delete_file(const char *path)
{
    return unlink(path) == 0 ? 0 : 1;
}

int os_class::remove_file(const char *path)
{
    return std::remove(path) == 0 ? 0 : 1;
}

int os_class::make_world_writable(const char *path)
{
    (void)chmod(path, 0666);
    return 0;
}

int os_class::set_file_mode(const char *path, int mode)
{
    (void)chmod(path, (mode_t)mode);
    return 0;
}

int os_class::read_stdin_line(char *buf, int size)
{
    if (!buf || size < 1)
        return 1;
    if (!std::fgets(buf, size, stdin)) {
        buf[0] = 0;
        return 1;
    }
    size_t n = std::strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
        buf[--n] = 0;
    return 0;
}
