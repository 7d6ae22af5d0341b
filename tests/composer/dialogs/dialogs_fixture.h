// Shared pieces of the dialog tests: the test process's QApplication with the dialogs'
// resources, and a test environment whose share directory holds the test language "xx".
#ifndef QF_TESTS_COMPOSER_DIALOGS_DIALOGS_FIXTURE_H
#define QF_TESTS_COMPOSER_DIALOGS_DIALOGS_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "settings/localefile_class.h"

namespace qf_test {

// The test locale file of the language "xx", kept with the tests.
inline std::string test_locale_file()
{
    return std::string(QF_TEST_SOURCE_DIR) + "/composer/dialogs/data/quillforge_xx.loc";
}

// Copies the test locale file into the environment's share directory.
inline bool install_test_locale(env *e)
{
    mkdir(e->path("share/locale").c_str(), 0755);
    return write_file(e->path("share/locale/quillforge_xx.loc"), read_file(test_locale_file()));
}

// Names in a directory (without "." and ".."); none when it cannot be read.
inline std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Makes a help browser stand-in that appends the address it is given, one line a start, to the
// environment's browser.log, the help browser of the system layer; false when it cannot.
inline bool install_recording_browser(env *e)
{
    const std::string script = e->path("bin/browser");
    return write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + e->path("browser.log") + "\"\n") &&
           chmod(script.c_str(), 0755) == 0 && g_os->set_help_browser(script.c_str()) == 0;
}

// The recording browser's log once it holds `lines` addresses (the browser runs in the
// background), or what it holds after ten seconds.
inline std::string recorded_browser_lines(env *e, size_t lines)
{
    std::string log = read_file(e->path("browser.log"));
    for (int i = 0; i < 1000 && size_t(std::count(log.begin(), log.end(), '\n')) < lines; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = read_file(e->path("browser.log"));
    }
    return log;
}

// A fresh environment with the test language installed and opened.
class locale_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        qt_app();
        env_ = new env();
        ASSERT_TRUE(install_test_locale(env_));
        ASSERT_EQ(0, locale.open("xx", 0)) << env_->log();
    }
    void TearDown() override
    {
        locale.close();
        delete env_;
    }
    env *env_ = nullptr;
    localefile_class locale;
};

} // namespace qf_test

#endif
