// Fixture of the printer utility tests: a store with one configuration of a bundled printer,
// the utility object on it, the chart tool stand-in on PATH, the measurement stand-ins in the
// share directory, and the checks every test ends with (no FIFO, temporary file or child left).
#ifndef QF_TESTS_CALIBRATION_CONTROL_FIXTURE_H
#define QF_TESTS_CALIBRATION_CONTROL_FIXTURE_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "calibration/control.h"
#include "common/cupsd_harness.h"
#include "prefs/configfile_class.h"
#include "prefs/prefs_fixture.h"

namespace control_test {

const std::string qfprint_standin = std::string(QF_BUILD_DIR) + "/tests/qf-qfprint-standin";

// A configuration section of the printer configuration file: the sample's image file printer
// with another name, queue, driver, port and device.
inline std::string config_section(const std::string &section, const std::string &queue,
                                  const std::string &driver, const std::string &port,
                                  const std::string &device, const std::string &name)
{
    std::string sample = qf_test::read_file(std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg");
    size_t from = sample.find("[quill3]\n");
    std::string body = sample.substr(from + 9);
    body = body.substr(0, body.find("\n[")) + "\n";
    // The file's texts keep backslashes and quotes by escaping them.
    std::string quoted;
    for (char c : name) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    body = std::regex_replace(body, std::regex("\nName=[^\n]*"), "\nName=\"" + quoted + "\"");
    body = std::regex_replace(body, std::regex("\nShort=[^\n]*"), "\nShort=\"" + queue + "\"");
    body = std::regex_replace(body, std::regex("\nPort=[^\n]*"), "\nPort=\"" + port + "\"");
    body = std::regex_replace(body, std::regex("\nDevicename=[^\n]*"), "\nDevicename=\"" + device + "\"");
    body = std::regex_replace(body, std::regex("\nDriver=[^\n]*"), "\nDriver=\"" + driver + "\"");
    body = std::regex_replace(body, std::regex("^Default=[^\n]*"), "Default=1");
    return "[" + section + "]\n" + body;
}

// Processes whose parent is this process (zombies included).
inline std::vector<int> children()
{
    std::vector<int> pids;
    DIR *d = opendir("/proc");
    if (!d)
        return pids;
    const int self = int(getpid());
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string stat = qf_test::read_file(std::string("/proc/") + e->d_name + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self)
            pids.push_back(std::atoi(e->d_name));
    }
    closedir(d);
    return pids;
}

// Names in a directory (without "." and "..").
inline std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

class ControlTest : public qf_test::store_test {
protected:
    // The printer and port of the test's configuration; set before SetUp runs.
    std::string driver_ = "Image_TIFF";
    std::string port_ = "device";
    std::string device_;
    std::string queue_ = "tiffq";
    std::string config_name_ = "Test TIFF";

    void SetUp() override
    {
        env_ = new qf_test::env();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        if (device_.empty())
            device_ = env_->path("device");
        prepare_share();
        ASSERT_TRUE(qf_test::write_file(env_->path("config/quillforge.cfg"),
                                        "[Quillforge_Config_File]\n\n" +
                                            config_section("quill1", queue_, driver_, port_, device_,
                                                           config_name_)));
        qf_test::recording_spool::reset();
        spoolsystem_class::set_factory(qf_test::recording_spool::make);
        store = prefs_class::create();
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->open(0, 0, 1), 0) << env_->log();
        ASSERT_EQ(ctl_.open(store), 0);
        ASSERT_EQ(ctl_.select_config(0), 0) << env_->log();
        // Programs built with the sanitizers start slowly on a loaded machine: the tests of
        // the time limit itself set it to 1 s.
        ctl_.set_open_timeout_ms(20000);
        // The chart tool on PATH, the programs started find the test's system configuration.
        symlink(qfprint_standin.c_str(), env_->path("bin/qfprint").c_str());
        path_.set((env_->path("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str());
        config_.set(env_->path("system.cfg").c_str());
        qfprint_args_.set(env_->path("qfprint.args").c_str());
        // The progress pipe as the progress window holds it: a FIFO with its read end open.
        progress_ = env_->path("progress.fifo");
        ASSERT_EQ(0, mkfifo(progress_.c_str(), 0600));
        progress_fd_ = ::open(progress_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(progress_fd_, 0);
        // Children of the test process that were there before (a test's own scheduler).
        children_before_ = children();
    }
    // The configuration becomes one driven by the system's driver, described by the image
    // printer's description.
    void make_system_driver_printer()
    {
        if (store->get_item_value(QFI_DESCRIPTIONREDIRECTED))
            return;
        printer_config rec = *store->get_working_config();
        support::safe_strncpy(rec.driver, "Universal_Windows", sizeof(rec.driver));
        support::safe_strncpy(rec.redirect_queue, "Image_TIFF", sizeof(rec.redirect_queue));
        ASSERT_EQ(0, store->get_configs()->set_config(0, &rec, 0));
        ASSERT_EQ(0, store->select_config(0)) << env_->log();
        ASSERT_EQ(1, store->get_item_value(QFI_DESCRIPTIONREDIRECTED));
    }
    void TearDown() override
    {
        if (progress_fd_ >= 0)
            ::close(progress_fd_);
        ctl_.close();
        EXPECT_EQ(children(), children_before_) << "a child was left";
        EXPECT_EQ(entries(env_->path("temp")), std::vector<std::string>())
            << "a temporary file or FIFO was left";
        path_.restore();
        config_.restore();
        qfprint_args_.restore();
        qf_test::store_test::TearDown();
    }
    // Changes to the share directory before the store reads it.
    virtual void prepare_share() {}

    // A request of the type with the progress output of the test.
    utility_request request(int type = 0)
    {
        utility_request r;
        std::memset(&r, 0, sizeof(r));
        r.type = type;
        support::safe_strncpy(r.progress_path, progress_.c_str(), sizeof(r.progress_path));
        return r;
    }
    // The page number of the first page of a type.
    int page_of_type(int type)
    {
        for (int n = 0; n < ctl_.get_page_count(); n++)
            if (ctl_.get_page_entry(n)->type == type)
                return n;
        return -1;
    }
    // The chart tool's recorded arguments.
    std::vector<std::string> qfprint_arguments() const
    {
        std::string all = qf_test::read_file(env_->path("qfprint.args"));
        std::vector<std::string> args;
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\0', at);
            args.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return args;
    }
    // What the commands wrote into the progress pipe since the last call.
    std::string progress_text()
    {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(progress_fd_, buf, sizeof(buf))) > 0)
            text.append(buf, size_t(n));
        return text;
    }
    bool logged(const std::string &text) { return env_->log().find(text) != std::string::npos; }
    static bool starts_with(const std::string &s, const std::string &prefix)
    {
        return s.compare(0, prefix.size(), prefix) == 0;
    }

    control ctl_;
    qf_test::scoped_env path_{"PATH"};
    qf_test::scoped_env config_{QF_SYSTEM_CONFIG_ENV};
    qf_test::scoped_env qfprint_args_{"QF_TEST_QFPRINT_ARGS"};
    std::string progress_;
    int progress_fd_ = -1;
    std::vector<int> children_before_;
};

} // namespace control_test

#endif
