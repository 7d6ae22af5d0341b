// Tests of the user and global settings files: reading cases, writing and the place of a
// rewritten key, reported write failures, the hot folder signal and the user temporary
// directory taken at start.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/test_env.h"
#include "system/standin_commands.h"

using qf_test::env_test;
using qf_test::exists;
using qf_test::read_file;
using qf_test::write_file;

namespace {

std::string user_file(qf_test::env *e)
{
    return e->path("home/.quillforge/quillforge-user.cfg");
}

std::string global_file(qf_test::env *e)
{
    return e->path("config/quillforge-global.cfg");
}

std::string temp_dir()
{
    char buf[QF_PATH_MAX];
    g_os->get_temp_dir(buf);
    return buf;
}

// The names in a directory, sorted, one a line.
std::string entries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &n : names)
        out += n + "\n";
    return out;
}

} // namespace

// Each row is a user file (or none) and what reading HelpBrowser gives.
struct read_case {
    const char *what;
    bool has_file;
    std::string file;
    int result;
    std::string value;
};

TEST_F(env_test, SettingsReadCases)
{
    const std::string long_value(300, 'b');
    const read_case cases[] = {
        {"no file", false, "", -5, ""},
        {"no section", true, "[Other]\nHelpBrowser=\"opera\"\n", 1, ""},
        {"no key", true, "[Tintwell_Settings]\nHotfolderDir=\"/x\"\n", 1, ""},
        {"value", true, "[Tintwell_Settings]\nAuthSudo=\"1\"\nHelpBrowser=\"opera --private\"\n",
         0, "opera --private"},
        {"names ignore case", true, "[tintwell_settings]\nhelpbrowser=\"links\"\n", 0, "links"},
        {"long value cut", true, "[Tintwell_Settings]\nHelpBrowser=\"" + long_value + "\"\n", 0,
         std::string(259, 'b')},
        {"damaged file", true, "HelpBrowser=\"x\"\n[Tintwell_Settings]\n", -999, ""},
    };
    mkdir(env_->path("home/.quillforge").c_str(), 0700);
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(user_file(env_).c_str());
        if (c.has_file) {
            ASSERT_TRUE(write_file(user_file(env_), c.file));
        }
        char buf[QF_PATH_MAX];
        std::strcpy(buf, "untouched");
        EXPECT_EQ(g_os->get_user_setting("HelpBrowser", buf), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(buf), c.value);
        }
        // The browser falls back to firefox whenever the key cannot be read.
        EXPECT_STREQ(g_os->get_help_browser(), c.result == 0 ? c.value.c_str() : "firefox");
    }
}

TEST_F(env_test, SettingsWriteCreatesDirectoryFileAndSection)
{
    ASSERT_FALSE(exists(env_->path("home/.quillforge")));
    EXPECT_EQ(g_os->set_help_browser("opera --new"), 0);
    EXPECT_EQ(read_file(user_file(env_)),
              "\n[Tintwell_Settings]\nHelpBrowser=\"opera --new\"\n");
    EXPECT_STREQ(g_os->get_help_browser(), "opera --new");

    // A second key: both readable, the file still one section.
    EXPECT_EQ(g_os->set_user_setting("AuthSudo", "1"), 0);
    char buf[QF_PATH_MAX];
    EXPECT_EQ(g_os->get_user_setting("AuthSudo", buf), 0);
    EXPECT_STREQ(buf, "1");
    EXPECT_STREQ(g_os->get_help_browser(), "opera --new");
    EXPECT_EQ(read_file(user_file(env_)),
              "\n[Tintwell_Settings]\nHelpBrowser=\"opera --new\"\nAuthSudo=\"1\"\n");

    // The global keys live in the configuration directory.
    char dir[QF_PATH_MAX];
    g_os->get_settings_dir(0, dir);
    EXPECT_EQ(std::string(dir), env_->path("config"));
    g_os->get_settings_dir(1, dir);
    EXPECT_EQ(std::string(dir), env_->path("home/.quillforge"));
    EXPECT_EQ(g_os->set_hotfolder_type(1), 0);
    EXPECT_EQ(g_os->set_global_setting("Hotfolder", "/srv/hot"), 0);
    EXPECT_EQ(g_os->get_global_setting("HotfolderType", buf), 0);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(g_os->get_global_setting("Hotfolder", buf), 0);
    EXPECT_STREQ(buf, "/srv/hot");
    EXPECT_EQ(read_file(global_file(env_)),
              "\n[Tintwell_Settings]\nHotfolderType=\"1\"\nHotfolder=\"/srv/hot\"\n");
    EXPECT_EQ(env_->log(), "");
}

TEST_F(env_test, SettingsRewrittenKeyMovesToSecondPlace)
{
    mkdir(env_->path("home/.quillforge").c_str(), 0700);
    ASSERT_TRUE(write_file(user_file(env_), "[Before]\nX=1\n"
                                            "[Tintwell_Settings]\nA=\"1\"\nB=\"2\"\nC=\"3\"\n"
                                            "HotfolderDir=\"/old\"\nE=\"5\"\n"
                                            "[After]\nY=\"2\"\n"));
    EXPECT_EQ(g_os->set_user_setting("HotfolderDir", "/new"), 0);
    EXPECT_EQ(read_file(user_file(env_)),
              "\n[Before]\nX=1\n"
              "\n[Tintwell_Settings]\nA=\"1\"\nHotfolderDir=\"/new\"\nB=\"2\"\nC=\"3\"\nE=\"5\"\n"
              "\n[After]\nY=\"2\"\n");
    // The first key rewritten: it moves behind the former second one.
    EXPECT_EQ(g_os->set_user_setting("A", "one"), 0);
    std::string text = read_file(user_file(env_));
    EXPECT_NE(text.find("[Tintwell_Settings]\nHotfolderDir=\"/new\"\nA=\"one\"\nB=\"2\""),
              std::string::npos)
        << text;
}

TEST_F(env_test, SettingsWriteFailuresAreReported)
{
    // The user directory cannot be created (a home where nothing can be made): make_dirs fails.
    g_os->set_home_override("/proc/qf_no_such_home");
    ASSERT_EQ(g_os->init(env_->path("system.cfg").c_str()), 0);
    EXPECT_EQ(g_os->set_help_browser("opera"), 1);
    g_os->set_home_override(env_->path("home").c_str());
    ASSERT_EQ(g_os->init(env_->path("system.cfg").c_str()), 0);
    // A file in its place: the directory check passes it, the writer cannot create the file.
    ASSERT_TRUE(write_file(env_->path("home/.quillforge"), "not a directory"));
    EXPECT_EQ(g_os->set_help_browser("opera"), -5);
    unlink(env_->path("home/.quillforge").c_str());

    // The writer fails (file size limit): the failure comes back and the old file stays.
    EXPECT_EQ(g_os->set_help_browser("old"), 0);
    std::string before = read_file(user_file(env_));
    env_->clear_log();
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int r = g_os->set_help_browser(std::string(6000, 'w').c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r, -9);
    EXPECT_EQ(read_file(user_file(env_)), before);
    EXPECT_NE(env_->log().find("inifile::write: could not write output file"), std::string::npos);
    EXPECT_STREQ(g_os->get_help_browser(), "old");

    // A file that could not be read for want of memory (here: over the reader's size limit)
    // may be whole: it is not replaced by a file holding only the new key.
    ASSERT_EQ(truncate(user_file(env_).c_str(), 300L * 1024 * 1024), 0);
    EXPECT_EQ(g_os->set_help_browser("new"), -4);
    struct stat st = {};
    ASSERT_EQ(stat(user_file(env_).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 300L * 1024 * 1024);
    unlink(user_file(env_).c_str());
}

TEST_F(env_test, HotfolderDirIsWrittenWithoutAShellCommand)
{
    // The user's daemon is told by a signal to its own process (see hotfolder_signal), never
    // through a program found on the PATH.
    qf_test::standin_commands standins(env_->path("standin"));
    standins.add("killall", "echo \"killall $*\" >> \"$QF_STANDIN_LOG\"\nexit 1\n");
    EXPECT_EQ(g_os->set_hotfolder_dir("/home/a/hot folder"), 0);
    EXPECT_EQ(standins.calls(), "");
    char buf[QF_PATH_MAX];
    EXPECT_EQ(g_os->get_hotfolder_dir(buf), 0);
    EXPECT_STREQ(buf, "/home/a/hot folder");

    // Not written: reported.
    unlink(user_file(env_).c_str());
    rmdir(env_->path("home/.quillforge").c_str());
    ASSERT_TRUE(write_file(env_->path("home/.quillforge"), "x"));
    EXPECT_EQ(g_os->set_hotfolder_dir("/elsewhere"), -5);
    EXPECT_EQ(standins.calls(), "");
}

// Each row is a value of UserTemp and the temporary directory in use after start
// (relative to the home directory; empty: the configured one stays).
struct user_temp_case {
    const char *value;
    const char *expected;
    bool refused_logged;
};

TEST_F(env_test, UserTempBecomesTheTemporaryDirectory)
{
    const std::string configured = env_->path("temp");
    EXPECT_EQ(temp_dir(), configured); // no global file at start

    ASSERT_TRUE(write_file(env_->path("home/blocked"), "a file, not a directory"));
    const user_temp_case cases[] = {
        {"tmp/x", "tmp/x", false},
        {"tmp/y/", "tmp/y", false},
        {"existing", "existing", false},
        {"../escape", "", true},
        {"a/../../b", "", true},
        {"a/./b", "", true},
        {"a//b", "", true},
        {"/abs", "", true},
        {"", "", true},
        {"blocked/x", "", false},
    };
    mkdir(env_->path("home/existing").c_str(), 0700);
    for (const user_temp_case &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(write_file(global_file(env_),
                               std::string("[Tintwell_Settings]\nUserTemp=\"") + c.value + "\"\n"));
        env_->clear_log();
        ASSERT_EQ(g_os->init(env_->path("system.cfg").c_str()), 0);
        std::string expected = *c.expected ? env_->path("home/") + c.expected : configured;
        EXPECT_EQ(temp_dir(), expected);
        if (*c.expected) {
            struct stat st = {};
            EXPECT_EQ(stat(expected.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
        EXPECT_EQ(env_->log().find("os_class::init_user_temp: refused name") == 0,
                  c.refused_logged)
            << env_->log();
    }
    EXPECT_FALSE(exists(env_->path("escape")));
    EXPECT_FALSE(exists(env_->path("b")));

    // The probe leaves nothing behind and a file of the user named "test" is left alone.
    ASSERT_TRUE(write_file(env_->path("home/existing/test"), "mine"));
    ASSERT_TRUE(write_file(global_file(env_), "[Tintwell_Settings]\nUserTemp=\"existing\"\n"));
    ASSERT_EQ(g_os->init(env_->path("system.cfg").c_str()), 0);
    EXPECT_EQ(temp_dir(), env_->path("home/existing"));
    EXPECT_EQ(read_file(env_->path("home/existing/test")), "mine");
    EXPECT_EQ(entries(env_->path("home/existing")), "test\n");

    // The configured directory is what the configuration writer keeps.
    ASSERT_EQ(g_os->write_system_config(env_->path("written.cfg").c_str()), 0);
    EXPECT_NE(read_file(env_->path("written.cfg")).find("QFPATH_TEMP=" + configured + "\n"),
              std::string::npos);
}
