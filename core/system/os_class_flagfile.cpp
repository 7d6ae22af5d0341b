// Flag files of the system layer under the var directory, and the check that keeps names from
// jobs and peers (users, queues, printers) from leaving the directory they are meant for.
#include "system/os_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

// Accepts a name only if it can stand as one path component: "a..b" passes, while null, "", ".."
// and "a/b" are refused and logged after the caller's label in who.
int os_class::check_name_component(const char *name, const char *who)
{
    if (name && name[0] && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        !std::strchr(name, '/'))
        return QF_OK;
    writelogfile(who);
    printlog_nolf(": refused name ");
    printlog_text(name ? name : "");
    return QF_NOT_OPENED;
}

// Returns 1 only when the flag file was already there and could be opened; a call that creates it
// from text still returns 0. The path takes middle before last, unlike the parameter order.
int os_class::check_flag_file(const char *first, const char *last, const char *middle, int del,
                              const char *text)
{
    if (check_name_component(first, "check_flag_file") != 0 ||
        check_name_component(middle, "check_flag_file") != 0 ||
        check_name_component(last, "check_flag_file") != 0)
        return 0;
    char path[QF_PATH_MAX];
    size_t vlen = std::strlen(var_dir_);
    const char *sep = (vlen > 0 && var_dir_[vlen - 1] == '/') ? "" : "/";
    int len = std::snprintf(path, sizeof(path), "%s%squillforge/%s/%s/%s", var_dir_, sep, first,
                            middle, last);
    // snprintf returns the length the whole path needs, so a value of QF_PATH_MAX or more means it
    // was cut and could name another file.
    if (len <= 0 || len >= QF_PATH_MAX) {
        printlog("check_flag_file: path too long");
        return 0;
    }
    printlog_nolf("check_flag_file: opening ");
    printlog_text(path);

    // The directory is shared by every user: the file is never reached through a link.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (text) {
            // With O_EXCL, a file that another process created since the first open is left as it
            // is.
            int out = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (out >= 0) {
                size_t n = std::strlen(text);
                int failed = (write(out, text, n) != (ssize_t)n || write(out, "\n", 1) != 1);
                if (close(out) != 0)
                    failed = 1;
                // A half-written flag is removed, since a later call would take its mere presence
                // as set.
                if (failed)
                    unlink(path);
            }
        }
        return 0;
    }
    // Only the first line is read, up to 258 characters, and it serves the log alone.
    char line[259];
    line[0] = 0;
    FILE *f = fdopen(fd, "r");
    if (f) {
        if (!std::fgets(line, sizeof(line), f))
            line[0] = 0;
        // fclose also closes fd, so the explicit close is only for a failed fdopen.
        std::fclose(f);
    } else {
        close(fd);
    }
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
    printlog_nolf("check_flag_file: contents ");
    printlog_text(line);
    // Deleted only after reading, and the result stays 1 whether or not the unlink succeeds.
    if (del)
        unlink(path);
    return 1;
}
