// A fixture whose tests share one private scheduler, started once for the suite because starting
// it takes seconds; a test is skipped, with the reason, when the scheduler or its queues are not
// ready. Also the driver's tree that the scheduler's filters and back ends work in.
#ifndef QF_TESTS_COMMON_CUPSD_SUITE_H
#define QF_TESTS_COMMON_CUPSD_SUITE_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/cupsd_harness.h"

namespace qf_test {

// Suite is the fixture itself: it sets up its queues (and whatever else the scheduler needs)
// in a public `static bool add_queues(cupsd_harness &)`, and may set the scheduler up before it
// starts in a public `static void prepare(cupsd_harness &)`. Base is the fixture it extends.
template <class Suite, class Base = ::testing::Test>
class cupsd_suite : public Base {
public:
    // Starts the scheduler and lets the suite add its queues.
    static void SetUpTestSuite()
    {
        cupsd_ = new cupsd_harness();
        Suite::prepare(*cupsd_);
        ready_ = cupsd_->start() && Suite::add_queues(*cupsd_);
    }
    // Nothing to set up before the start unless the suite says so.
    static void prepare(cupsd_harness &) {}
    // Stops the scheduler.
    static void TearDownTestSuite()
    {
        delete cupsd_;
        cupsd_ = nullptr;
    }

protected:
    // Skips the test when the scheduler is not ready, else sets up Base. A suite that does more
    // calls this first and returns when IsSkipped().
    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "no private print server: " << cupsd_->why();
        Base::SetUp();
    }

    static inline cupsd_harness *cupsd_ = nullptr;
    static inline bool ready_ = false;
};

// The driver's tree for programs that the scheduler runs as its filter user (lp) and for the
// users the tests print as: share (the test data with its profiles), config, bin and filters
// readable by all; log, log/quillforge, var, var/quillforge, socket and temp writable by all
// (1777); and the system configuration naming them, readable by all.
class driver_tree {
public:
    // Makes the tree in a new temporary directory named after tag; readable and shared name
    // further directories made 0755 and 1777.
    explicit driver_tree(const char *tag, const std::vector<std::string> &readable = {},
                         const std::vector<std::string> &shared = {})
        : root_(make_temp_dir(tag)), config_(root_ + "/system.cfg")
    {
        chmod(root_.c_str(), 0755);
        std::vector<std::string> dirs = {"share", "config", "bin", "filters"};
        dirs.insert(dirs.end(), readable.begin(), readable.end());
        for (const std::string &d : dirs)
            mkdir(path(d).c_str(), 0755);
        dirs = {"log", "log/quillforge", "var", "var/quillforge", "socket", "temp"};
        dirs.insert(dirs.end(), shared.begin(), shared.end());
        for (const std::string &d : dirs) {
            mkdir(path(d).c_str(), 01777);
            chmod(path(d).c_str(), 01777);
        }
        run_program({"cp", "-r", std::string(QF_TEST_DATA_DIR) + "/share/.", path("share")});
        run_program({std::string(QF_BUILD_DIR) + "/programs/profiles/qf-make-profiles",
                     path("share/profiles")});
        run_program({"chmod", "-R", "a+rX", path("share")});
        std::string lines;
        for (const char *key : {"SHARE", "CONFIG", "LOG", "VAR", "SOCKET", "TEMP", "BIN", "FILTERS"}) {
            std::string dir = key;
            for (char &c : dir)
                c = (char)std::tolower((unsigned char)c);
            lines += std::string("QFPATH_") + key + "=" + path(dir) + "\n";
        }
        write_file(config_, lines);
        chmod(config_.c_str(), 0644);
    }
    ~driver_tree() { remove_tree(root_); }
    driver_tree(const driver_tree &) = delete;
    driver_tree &operator=(const driver_tree &) = delete;

    const std::string &root() const { return root_; }
    std::string path(const std::string &name) const { return root_ + "/" + name; }
    const std::string &system_config() const { return config_; }
    // Gives the system configuration to the filters and back ends the scheduler runs (before
    // it starts).
    void give_to(cupsd_harness &cupsd) const { cupsd.set_filter_env(QF_SYSTEM_CONFIG_ENV, config_); }

private:
    std::string root_;
    std::string config_;
};

// The program itself when the scheduler's filter user (lp) can run it where it was built, else
// a copy of it in dir (a build under a private home directory, for example).
inline std::string runnable_by_lp(const std::string &program, const std::string &dir)
{
    if (run_program({"setpriv", "--reuid=lp", "--regid=lp", "--clear-groups", "test", "-x",
                     program}) == 0)
        return program;
    std::string copy = dir + "/" + program.substr(program.rfind('/') + 1);
    run_program({"cp", program, copy});
    chmod(copy.c_str(), 0755);
    return copy;
}

// The driver's filter chain for a scheduler's queues of our PPDs, in two steps: before the
// scheduler starts, qffilter goes into the tree's bin directory; once it runs, its filter
// entry anytoquillforge is one the filter user can run. Copies go to the tree's "programs"
// directory (make the tree with it readable).
inline void link_filter(const driver_tree &tree)
{
    const std::string program = std::string(QF_BUILD_DIR) + "/programs/filter/qffilter";
    symlink(runnable_by_lp(program, tree.path("programs")).c_str(), tree.path("bin/qffilter").c_str());
}
inline void link_filter_entry(const driver_tree &tree, const cupsd_harness &cupsd)
{
    const std::string program = std::string(QF_BUILD_DIR) + "/programs/filter/anytoquillforge";
    std::string entry = runnable_by_lp(program, tree.path("programs"));
    if (entry != program) {
        std::string link = cupsd.dir() + "/bin/filter/anytoquillforge";
        unlink(link.c_str());
        symlink(entry.c_str(), link.c_str());
    }
}

} // namespace qf_test

#endif
