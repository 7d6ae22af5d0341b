// The processes of this process's own user in /proc. Only processes whose /proc entry belongs
// to the user count: as root every process's executable link reads, and another user's daemon
// must not make this one quit nor receive this user's signals.
#include "system/find_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// True when the whole name is a decimal number.
static bool all_digits(const char *s)
{
    if (!*s)
        return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

int find_process(const char *name)
{
    DIR *proc = opendir("/proc");
    if (!proc) {
        std::fprintf(stderr, "can't open /proc: %s\n", std::strerror(errno));
        return -1;
    }
    const long self = (long)getpid();
    const uid_t uid = geteuid();
    int found = -1;
    while (struct dirent *e = readdir(proc)) {
        if (!all_digits(e->d_name))
            continue;
        long pid = std::strtol(e->d_name, nullptr, 10);
        if (pid == self || pid <= 0 || pid > 0x7fffffffL)
            continue;
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/%ld", pid);
        struct stat st;
        if (stat(path, &st) != 0 || st.st_uid != uid)
            continue;
        std::snprintf(path, sizeof(path), "/proc/%ld/exe", pid);
        char target[4096];
        ssize_t n = readlink(path, target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (std::strstr(target, name)) {
            found = (int)pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

bool process_runs_as(long pid, uid_t uid)
{
    if (pid <= 0 || pid > 0x7fffffffL)
        return false;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%ld/status", pid);
    FILE *f = std::fopen(path, "re");
    if (!f)
        return false;
    char line[256];
    bool runs = false;
    while (std::fgets(line, sizeof(line), f)) {
        unsigned long real = 0, effective = 0;
        char state = 0;
        // A zombie has ended: only its exit status waits for its parent.
        if (std::sscanf(line, "State: %c", &state) == 1 && (state == 'Z' || state == 'X'))
            break;
        if (std::sscanf(line, "Uid: %lu %lu", &real, &effective) == 2) {
            runs = real == (unsigned long)uid || effective == (unsigned long)uid;
            break;
        }
    }
    std::fclose(f);
    return runs;
}
