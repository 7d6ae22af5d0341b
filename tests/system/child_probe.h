// Test helper: the children of the test process as /proc shows them, to check that no child
// is left behind as a zombie.
#ifndef QF_TESTS_SYSTEM_CHILD_PROBE_H
#define QF_TESTS_SYSTEM_CHILD_PROBE_H

#include <cstdio>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "common/test_env.h"

namespace qf_test {

// Number of children of this process; only zombies when zombies_only is set.
inline int count_children(bool zombies_only)
{
    int count = 0;
    DIR *d = opendir("/proc");
    if (!d)
        return -1;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
        size_t close_paren = stat.rfind(')');
        if (close_paren == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == (int)getpid() && (!zombies_only || state == 'Z'))
            count++;
    }
    closedir(d);
    return count;
}

// Waits (generously, up to a minute) until this process has no children at all.
inline bool wait_no_children()
{
    for (int i = 0; i < 6000; i++) {
        if (count_children(false) == 0)
            return true;
        usleep(10000);
    }
    return false;
}

} // namespace qf_test

#endif
