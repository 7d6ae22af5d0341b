// The process holding a file's flock, read from the kernel's table of locks: a try of the
// lock by the test would take it for a moment from a program trying it at the same time.
#ifndef QF_TESTS_MAINWINDOW_LOCK_HOLDER_H
#define QF_TESTS_MAINWINDOW_LOCK_HOLDER_H

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace qf_test {

// The process that took the flock on the file at path, -1 when none holds one.
inline pid_t lock_holder(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, file;
        long pid = -1;
        words >> number >> kind;
        if (kind == "->")
            continue;
        words >> mode >> access >> pid >> file;
        const std::string::size_type colon = file.rfind(':');
        if (kind == "FLOCK" && colon != std::string::npos &&
            file.substr(colon + 1) == std::to_string(st.st_ino))
            return (pid_t)pid;
    }
    return -1;
}

} // namespace qf_test

#endif
