// Helpers of the PPD writer tests: running cupstestppd on a written file, opening it with
// libcups, reading its lines, and small description fixtures written by the tests.
#ifndef QF_TESTS_PPD_PPD_TEST_UTIL_H
#define QF_TESTS_PPD_PPD_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"

namespace qf_test {

// cupstestppd on a file (filters are not looked for): its exit status, the report in *out.
inline int cupstestppd(const std::string &path, std::string *out,
                       const std::vector<std::string> &extra = {})
{
    std::vector<std::string> argv = {"cupstestppd", "-I", "filters", "-v"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    return run_program(argv, out);
}

// The lines of a text that begin with prefix.
inline std::vector<std::string> lines_with(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// The first line of a text that begins with prefix ("" when none does).
inline std::string line_with(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> found = lines_with(text, prefix);
    return found.empty() ? "" : found[0];
}

} // namespace qf_test

#endif
