// Temporary names of the system layer and their exclusive creation: files 0600 and directories
// 0700 that are never opened through a name or link that exists already.
#include "system/os_class.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
