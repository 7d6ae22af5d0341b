// Helpers of the checks of the test decoders on other drivers' output: finding an installed
// driver program and running a program with its messages dropped.
#ifndef QF_TESTS_PRINTERS_DRIVER_CHECK_H
#define QF_TESTS_PRINTERS_DRIVER_CHECK_H

#include <glob.h>

#include <string>
#include <vector>

#include "common/cupsd_harness.h"

namespace qf_test {

// The first path matching a pattern, or "".
inline std::string first_match(const char *pattern)
{
    glob_t g;
    std::string found;
    if (glob(pattern, 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        found = g.gl_pathv[0];
    globfree(&g);
    return found;
}

// Runs a program with its standard error dropped (the filter's and Ghostscript's messages).
inline int run_quiet(std::vector<std::string> argv, std::string *out = nullptr)
{
    argv.insert(argv.begin(), {"sh", "-c", "exec \"$@\" 2>/dev/null", "sh"});
    return run_program(argv, out);
}

} // namespace qf_test

#endif
