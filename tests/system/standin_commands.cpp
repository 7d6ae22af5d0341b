// Stand-in commands for tests: scripts first on PATH that log their calls, so that code which
// starts outside programs can be tested without those programs or root rights.
#include "system/standin_commands.h"

#include <cstdlib>
#include <sys/stat.h>

#include "common/test_env.h"

namespace qf_test {

standin_commands::standin_commands(const std::string &dir) : dir_(dir), had_path_(false)
{
    mkdir(dir_.c_str(), 0700);
    log_ = dir_ + "/calls.log";
    const char *path = std::getenv("PATH");
    had_path_ = path != nullptr;
    old_path_ = path ? path : "";
    std::string new_path = dir_ + (had_path_ ? ":" + old_path_ : std::string(":/usr/bin:/bin"));
    setenv("PATH", new_path.c_str(), 1);
    setenv("QF_STANDIN_LOG", log_.c_str(), 1);
}

standin_commands::~standin_commands()
{
    if (had_path_)
        setenv("PATH", old_path_.c_str(), 1);
    else
        unsetenv("PATH");
    unsetenv("QF_STANDIN_LOG");
}

void standin_commands::add(const std::string &name, const std::string &body)
{
    std::string path = dir_ + "/" + name;
    write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0700);
}

std::string standin_commands::calls() const
{
    return read_file(log_);
}

} // namespace qf_test
