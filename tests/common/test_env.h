// Test environment: a private directory tree, a system configuration pointing into it, and the
// process's system layer and support objects started from it, with the log captured in memory.
#ifndef QF_TESTS_COMMON_TEST_ENV_H
#define QF_TESTS_COMMON_TEST_ENV_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/support.h"
#include "system/os_class.h"

namespace qf_test {

// Reads a whole file; an empty string when it cannot be read.
std::string read_file(const std::string &path);
// Writes a whole file (binary); false on failure.
bool write_file(const std::string &path, const std::string &data);
// True when the path exists.
bool exists(const std::string &path);
// What a shell command writes to its standard output; empty when it cannot be started.
std::string shell_output(const std::string &command);
// The search path with the build tree's gsmorv first, so that PostScript jobs reach our
// Ghostscript front end; "/usr/bin:/bin" stands for an unset PATH.
std::string gsmorv_search_path();
// Removes a directory tree.
void remove_tree(const std::string &path);
// Creates a fresh private directory under TMPDIR (or /tmp).
std::string make_temp_dir(const char *tag = "qftest");
// Makes g_os (with log_name) and g_support and starts them from the system configuration at
// config_path, with home as the home directory and the log going to log_stream when given.
void start_layer(const std::string &config_path, const std::string &home,
                 const char *log_name = QF_LOG_COMPOSER, FILE *log_stream = nullptr);
// Deletes g_support and g_os as start_layer made them.
void stop_layer();

// An environment variable changed for a while: set (removed for nullptr) by set, and given
// back the value it had before the first set by restore or at the end of its life.
class scoped_env {
public:
    explicit scoped_env(const char *name) : name_(name) {}
    scoped_env(const char *name, const char *value) : name_(name) { set(value); }
    ~scoped_env() { restore(); }
    scoped_env(const scoped_env &) = delete;
    scoped_env &operator=(const scoped_env &) = delete;

    void set(const char *value);
    void restore();

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
    bool changed_ = false;
};

// The server of the test scheduler this process runs ("" when none runs). A test environment
// points libcups there, else at a socket of its own where nothing listens.
void set_test_server(const std::string &server);
const std::string &test_server();

// The environment of one test: directories, system configuration, g_os and g_support;
// CUPS_SERVER always names the test's own server, whatever the environment had exported.
class env {
public:
    // extra_config lines are appended to the generated system configuration.
    explicit env(const std::string &extra_config = "", const char *log_name = QF_LOG_COMPOSER,
                 bool capture_log = true);
    ~env();

    const std::string &root() const { return root_; }
    std::string path(const std::string &rel) const { return root_ + "/" + rel; }
    // Everything logged since the start (or the last clear_log) while the log is captured.
    std::string log();
    void clear_log();

private:
    std::string root_;
    FILE *log_stream_;
    scoped_env cups_server_{"CUPS_SERVER"};
};

// GoogleTest fixture that gives each test a fresh environment.
class env_test : public ::testing::Test {
protected:
    void SetUp() override { env_ = new env(); }
    void TearDown() override { delete env_; }
    env *env_ = nullptr;
};

} // namespace qf_test

#endif
