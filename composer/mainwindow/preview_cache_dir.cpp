// The composer's preview cache directory: private creation, clean-up and removal.
#include "mainwindow/preview_cache_dir.h"

#include "mainwindow/composer_pause.h"
#include "support/result_codes.h"
#include "system/os_class.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Splits an absolute or relative path into its components.
std::vector<std::string> components(const std::string &path)
{
    // Empty components are dropped, so "/a//b/" gives "a" and "b". The loop ends because a last
    // component sets end to path.size() and start one beyond it.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void log_refusal(const char *what, const std::string &path)
{
    if (g_os) {
        g_os->printerror_text((std::string("preview cache directory: ") + what).c_str());
        g_os->printlog_text(path.c_str());
    }
}

// Empties the directory open at fd; closes fd. 0 when every entry went.
int empty_dir_fd(int fd)
{
    // On success the stream owns fd and closedir closes it; on failure fd is still this function's
    // to close.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 1;
    }
    int failed = 0;
    // The names are gathered first, because what readdir returns is unspecified for entries
    // removed during the reading.
    std::vector<std::string> names;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    for (const std::string &name : names) {
        struct stat st;
        // The entry itself is examined, so a link to a directory goes to the plain unlinkat below
        // and its target stays untouched.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failed = 1;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if a link has taken the directory's place since
            // fstatat. The recursive call closes sub on every path.
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || empty_dir_fd(sub) != 0 || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                failed = 1;
        } else if (unlinkat(fd, name.c_str(), 0) != 0) {
            failed = 1;
        }
    }
    // This closes fd too, so it must come after the last call relative to fd.
    closedir(dir);
    return failed;
}

} // namespace

int make_private_cache_dir(const std::string &path)
{
    std::vector<std::string> parts = components(path);
    // A relative path is anchored at ".", so "a/b" is made as "./a" and then "./a/b".
    std::string current = path.size() && path[0] == '/' ? "" : ".";
    for (size_t i = 0; i < parts.size(); i++) {
        current += "/" + parts[i];
        // With five components these are i = 3 and i = 4; the ones above may belong to another
        // user and keep their mode.
        bool own = i + 2 >= parts.size();
        if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            log_refusal("cannot create", current);
            return QF_NOT_OPENED;
        }
        struct stat st;
        // mkdir reports EEXIST for a file or a link as well, so the kind is checked here, with
        // lstat so that a link does not pass as its target.
        if (lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            log_refusal("not a directory", current);
            return QF_NOT_OPENED;
        }
        if (own) {
            if (st.st_uid != geteuid()) {
                log_refusal("not this user's directory", current);
                return QF_NOT_OPENED;
            }
            if ((st.st_mode & 07777) != 0700 && chmod(current.c_str(), 0700) != 0) {
                log_refusal("cannot make private", current);
                return QF_NOT_OPENED;
            }
        }
    }
    return QF_OK;
}

int empty_cache_dir(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A directory that does not exist counts as emptied.
    if (fd < 0)
        return errno == ENOENT ? 0 : 1;
    return empty_dir_fd(fd);
}

int clean_cache_dir(const std::string &path, bool remove_dir)
{
    for (int pass = 0; pass < 3; pass++) {
        bool done = empty_cache_dir(path) == 0;
        if (done && remove_dir) {
            // A failed rmdir, for example because a new entry appeared after the emptying, leads
            // to the next pass. Success returns at once, without the pause.
            if (rmdir(path.c_str()) == 0 || errno == ENOENT)
                return 0;
        } else if (done) {
            composer_pause_ms(1000);
            return 0;
        }
        composer_pause_ms(1000);
    }
    return 1;
}
