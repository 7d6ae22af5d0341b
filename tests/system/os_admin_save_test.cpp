// Tests of saving settings as administrator: the mode and its seam, the private settings copy,
// the save routine, and the pkexec, su and sudo paths run against stand-in commands first on
// PATH (accepted, refused, a failing setup program, a line over its cap).
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"
#include "system/standin_commands.h"

using qf_test::exists;
using qf_test::read_file;
using qf_test::write_file;

namespace {

const char password[] = "pa ss'wo\"rd";

// su -c LINE. Without a password (QF_STANDIN_NOPASS, as for root) it runs the line at once;
// otherwise it prompts on the terminal and runs the line only for the right password
// (QF_STANDIN_SU_PASSWORD when set, else QF_STANDIN_PASSWORD); QF_STANDIN_SU_HANG makes it
// wait for ever after reading the password.
const char su_script[] =
    "echo \"su $*\" >> \"$QF_STANDIN_LOG\"\n"
    "[ \"$1\" = -c ] || exit 2\n"
    "[ -n \"$QF_STANDIN_NOPASS\" ] && exec /bin/sh -c \"$2\"\n"
    "printf 'Password: ' >&0\n"
    "IFS= read -r pw || exit 1\n"
    "[ -n \"$QF_STANDIN_SU_HANG\" ] && exec sleep 30\n"
    "[ \"$pw\" = \"${QF_STANDIN_SU_PASSWORD-$QF_STANDIN_PASSWORD}\" ] ||\n"
    "  { echo 'su refused' >> \"$QF_STANDIN_LOG\"; exit 1; }\n"
    "exec /bin/sh -c \"$2\"\n";

// sudo -K, and sudo -S sh -c LINE. Like the real one it prompts on standard error (here
// /dev/null), so nothing arrives on the terminal before the password.
const char sudo_script[] =
    "echo \"sudo $*\" >> \"$QF_STANDIN_LOG\"\n"
    "[ \"$1\" = -K ] && exit 0\n"
    "[ \"$1\" = -S ] || exit 2\n"
    "shift\n"
    "printf '[sudo] password: ' >&2\n"
    "IFS= read -r pw || exit 1\n"
    "[ \"$pw\" = \"$QF_STANDIN_PASSWORD\" ] ||\n"
    "  { echo 'sudo refused' >> \"$QF_STANDIN_LOG\"; exit 1; }\n"
    "exec \"$@\"\n";

// pkexec PROGRAM ARGS; QF_STANDIN_PKEXEC_EXIT makes it refuse with that code.
const char pkexec_script[] =
    "echo \"pkexec $*\" >> \"$QF_STANDIN_LOG\"\n"
    "[ -n \"$QF_STANDIN_PKEXEC_EXIT\" ] && exit \"$QF_STANDIN_PKEXEC_EXIT\"\n"
    "exec \"$@\"\n";

// The setup program: records its arguments and the files of the copy, prints a line and ends
// with QF_STANDIN_SETUP_EXIT.
const char qfsetup_script[] =
    "echo \"qfsetup $*\" >> \"$QF_STANDIN_LOG\"\n"
    "if [ \"$1\" = --writesettings ]; then\n"
    "  for f in \"$2\"/etc/* \"$2\"/profiles/*; do echo \"copy ${f#$2/}\" >> \"$QF_STANDIN_LOG\"; done\n"
    "fi\n"
    "echo 'setup output'\n"
    "exit \"${QF_STANDIN_SETUP_EXIT:-0}\"\n";

std::string dir_of(void (os_class::*get)(char *) const)
{
    char buf[QF_PATH_MAX];
    (g_os->*get)(buf);
    return buf;
}

std::string copy_dir()
{
    char buf[QF_PATH_MAX];
    g_os->get_settings_copy_dir(buf);
    return buf;
}

std::string auth_sudo()
{
    char buf[QF_PATH_MAX];
    if (g_os->get_user_setting("AuthSudo", buf) != 0)
        return "(none)";
    return buf;
}

int count_entries(const std::string &dir, const std::string &prefix)
{
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                n++;
        closedir(d);
    }
    return n;
}

// An environment with a few settings, the stand-ins on PATH and the mode switched on through
// the seam (the tests run as root, whose configuration directory is always writable).
class admin_save_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_ = new qf_test::env();
        standins_ = new qf_test::standin_commands(env_->path("standin"));
        standins_->add("su", su_script);
        standins_->add("sudo", sudo_script);
        standins_->add("pkexec", pkexec_script);
        standins_->add("qfsetup", qfsetup_script);
        write_file(env_->path("config/system.cfg"), "QF_CUPS=1\n");
        write_file(env_->path("config/printers.cfg"), "[P]\n");
        write_file(env_->path("config/.hidden"), "x");
        write_file(env_->path("config/quillforge.ctf"), "x");
        mkdir(env_->path("config/subdir").c_str(), 0700);
        write_file(env_->path("share/profiles/a.icc"), "icc");
        setenv("QF_STANDIN_PASSWORD", password, 1);
        unsetenv("QF_STANDIN_NOPASS");
        unsetenv("QF_STANDIN_PKEXEC_EXIT");
        unsetenv("QF_STANDIN_SETUP_EXIT");
        unsetenv("QF_STANDIN_SU_PASSWORD");
        unsetenv("QF_STANDIN_SU_HANG");
        g_os->set_auth_output_file(env_->path("auth.out").c_str());
        ASSERT_EQ(g_os->set_auth_password(password), 0);
        g_os->set_config_writable_seam(0);
        g_os->set_save_as_root(1);
        ASSERT_EQ(g_os->get_save_as_root(), 1);
    }
    void TearDown() override
    {
        unsetenv("QF_STANDIN_PASSWORD");
        unsetenv("QF_STANDIN_NOPASS");
        unsetenv("QF_STANDIN_PKEXEC_EXIT");
        unsetenv("QF_STANDIN_SETUP_EXIT");
        unsetenv("QF_STANDIN_SU_PASSWORD");
        unsetenv("QF_STANDIN_SU_HANG");
        delete standins_;
        delete env_;
    }
    // Makes the settings copy as the first request of a directory for writing does.
    std::string make_copy()
    {
        char buf[QF_PATH_MAX];
        g_os->get_config_dir_for_write(buf);
        return buf;
    }
    // The calls the setup program must have seen for the current copy.
    std::string setup_calls()
    {
        return "qfsetup --writesettings " + copy_dir() + "\ncopy etc/printers.cfg\n"
               "copy etc/system.cfg\ncopy profiles/a.icc\n";
    }
    // No password in the log, any recorded command line or the user's settings.
    void expect_no_password()
    {
        EXPECT_EQ(read_file(env_->path("home/.quillforge/quillforge-user.cfg")).find("pa ss"),
                  std::string::npos);
        EXPECT_EQ(env_->log().find("pa ss"), std::string::npos) << env_->log();
        EXPECT_EQ(standins_->calls().find("pa ss"), std::string::npos) << standins_->calls();
    }

    qf_test::env *env_ = nullptr;
    qf_test::standin_commands *standins_ = nullptr;
};

} // namespace

TEST(admin_save_mode, NeedsAnUnwritableConfiguration)
{
    qf_test::env env;
    // Root can always write the configuration: the mode stays off.
    g_os->set_save_as_root(1);
    EXPECT_EQ(g_os->get_save_as_root(), 0);
    char buf[QF_PATH_MAX];
    g_os->get_config_dir_for_write(buf);
    EXPECT_EQ(std::string(buf), env.path("config"));
    g_os->get_profiles_dir_for_write(buf);
    EXPECT_EQ(std::string(buf), env.path("share/profiles"));
    EXPECT_EQ(g_os->get_copy_mode(), 0);
    EXPECT_EQ(g_os->save_settings(), 0);
    EXPECT_EQ(g_os->call_save_callback(nullptr), -22);

    g_os->set_config_writable_seam(0);
    g_os->set_save_as_root(1);
    EXPECT_EQ(g_os->get_save_as_root(), 1);
    g_os->set_save_as_root(0);
    EXPECT_EQ(g_os->get_save_as_root(), 0);
    EXPECT_EQ(count_entries(env.path("temp"), "qf"), 0);
}

TEST(admin_save_mode, ModeOffRunsTheCommandDirectly)
{
    qf_test::env env;
    g_os->set_auth_output_file(env.path("out.txt").c_str());
    EXPECT_EQ(g_os->authorize_and_save(os_class::auth_su, "echo direct"), 0);
    EXPECT_EQ(read_file(env.path("out.txt")), "direct\n");
    EXPECT_EQ(g_os->authorize_and_save(os_class::auth_sudo, "exit 3"), 3);
}

TEST_F(admin_save_test, CopyHoldsThePlainFilesInAPrivateDirectory)
{
    std::string etc = make_copy();
    ASSERT_EQ(g_os->get_copy_mode(), 1);
    std::string root = copy_dir();
    EXPECT_EQ(etc, root + "/etc");
    EXPECT_EQ(dir_of(&os_class::get_config_dir), root + "/etc");
    EXPECT_EQ(dir_of(&os_class::get_profiles_dir), root + "/profiles");
    // A fresh name under the temporary directory, beginning with qf<pid>_, owner only.
    std::string prefix = env_->path("temp") + "/qf" + std::to_string(getpid()) + "_";
    EXPECT_EQ(root.compare(0, prefix.size(), prefix), 0) << root;
    for (const std::string &d : {root, root + "/etc", root + "/profiles"}) {
        struct stat st = {};
        ASSERT_EQ(lstat(d.c_str(), &st), 0) << d;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
    }
    EXPECT_EQ(read_file(root + "/etc/system.cfg"), "QF_CUPS=1\n");
    EXPECT_EQ(read_file(root + "/profiles/a.icc"), "icc");
    EXPECT_FALSE(exists(root + "/etc/.hidden"));
    EXPECT_FALSE(exists(root + "/etc/quillforge.ctf"));
    EXPECT_FALSE(exists(root + "/etc/subdir"));

    // Writes go into the copy; a second request makes no second copy.
    EXPECT_EQ(g_os->set_global_setting("HotfolderType", "1"), 0);
    EXPECT_TRUE(exists(root + "/etc/quillforge-global.cfg"));
    EXPECT_FALSE(exists(env_->path("config/quillforge-global.cfg")));
    EXPECT_EQ(g_os->write_system_config(), 0);
    EXPECT_NE(read_file(root + "/etc/system.cfg").find("QFPATH_CONFIG="), std::string::npos);
    EXPECT_EQ(read_file(env_->path("config/system.cfg")), "QF_CUPS=1\n");
    EXPECT_EQ(make_copy(), etc);
    EXPECT_EQ(count_entries(env_->path("temp"), "qf"), 1);

    // Removing the copy points the current directories back to the real ones.
    EXPECT_EQ(g_os->remove_settings_copy(), 0);
    EXPECT_EQ(g_os->get_copy_mode(), 0);
    EXPECT_FALSE(exists(root));
    EXPECT_EQ(dir_of(&os_class::get_config_dir), env_->path("config"));
    EXPECT_EQ(dir_of(&os_class::get_profiles_dir), env_->path("share/profiles"));
    EXPECT_EQ(g_os->remove_settings_copy(), 0);
}

TEST_F(admin_save_test, FailedCopyLeavesTheRealDirectories)
{
    // The profiles directory cannot be read: no copy, nothing left behind.
    std::string profiles = env_->path("share/profiles");
    ASSERT_EQ(rename(profiles.c_str(), (profiles + ".away").c_str()), 0);
    EXPECT_EQ(g_os->make_settings_copy(), 1);
    EXPECT_EQ(g_os->get_copy_mode(), 0);
    EXPECT_EQ(make_copy(), env_->path("config"));
    EXPECT_EQ(dir_of(&os_class::get_profiles_dir), profiles);
    EXPECT_EQ(count_entries(env_->path("temp"), "qf"), 0);
    ASSERT_EQ(rename((profiles + ".away").c_str(), profiles.c_str()), 0);

    // The temporary directory does not exist: the copy directory cannot be made.
    g_os->set_temp_dir_in_use(env_->path("no/such/dir").c_str());
    EXPECT_EQ(g_os->make_settings_copy(), 1);
    EXPECT_EQ(make_copy(), env_->path("config"));
    EXPECT_EQ(g_os->save_settings(), 0); // no copy: nothing to save
    EXPECT_EQ(standins_->calls(), "");
}

namespace {
int routine_calls;
int64_t routine_args[2];
int save_routine_stub(int64_t first, int64_t second)
{
    routine_calls++;
    routine_args[0] = first;
    routine_args[1] = second;
    return 42;
}
} // namespace

TEST_F(admin_save_test, InstalledSaveRoutineReplacesTheBuiltInSave)
{
    routine_calls = 0;
    g_os->set_save_callback(save_routine_stub, 7);
    g_os->set_save_callback_data(9);
    EXPECT_EQ(g_os->save_settings(), 0); // no copy yet
    make_copy();
    EXPECT_EQ(g_os->save_settings(), 42);
    EXPECT_EQ(routine_calls, 1);
    EXPECT_EQ(routine_args[0], 7);
    EXPECT_EQ(routine_args[1], 9);

    // The command remembered by call_save_callback is what save_settings_stored runs.
    EXPECT_EQ(g_os->call_save_callback("echo stored"), 42);
    setenv("QF_STANDIN_NOPASS", "1", 1);
    EXPECT_EQ(g_os->save_settings_stored(), 0);
    EXPECT_EQ(read_file(env_->path("auth.out")), "stored\n");
    EXPECT_EQ(g_os->get_copy_mode(), 1); // a command text of its own keeps the copy
    EXPECT_EQ(standins_->calls().find("qfsetup"), std::string::npos);
    EXPECT_EQ(standins_->calls().compare(0, 6, "su -c "), 0);
}

// Each row is one pkexec run on the copy: pkexec's refusal code (0: it runs the program), the
// setup program's exit code, and what comes back.
struct pkexec_case {
    const char *what;
    int pkexec_exit;
    int setup_exit;
    int result;
    bool copy_removed;
};

TEST_F(admin_save_test, PkexecPaths)
{
    // A temporary directory with blanks, quotes and a "$": the copy's name goes in as one word.
    std::string odd = env_->path("te'mp \"dir\" $HOME");
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    g_os->set_temp_dir_in_use(odd.c_str());
    const pkexec_case cases[] = {
        {"not authorised", 126, 0, -22, false},
        {"not found or dismissed", 127, 0, -22, false},
        {"saved", 0, 0, 0, true},
        {"setup program failed", 0, 5, 5, false},
    };
    for (const pkexec_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        unlink((env_->path("standin/calls.log")).c_str());
        unlink(env_->path("auth.out").c_str());
        make_copy();
        ASSERT_EQ(g_os->get_copy_mode(), 1);
        std::string root = copy_dir();
        if (c.pkexec_exit)
            setenv("QF_STANDIN_PKEXEC_EXIT", std::to_string(c.pkexec_exit).c_str(), 1);
        else
            unsetenv("QF_STANDIN_PKEXEC_EXIT");
        setenv("QF_STANDIN_SETUP_EXIT", std::to_string(c.setup_exit).c_str(), 1);
        EXPECT_EQ(g_os->authorize_and_save(os_class::auth_pkexec, nullptr), c.result);
        std::string pk = "pkexec qfsetup --writesettings " + root + "\n";
        if (c.pkexec_exit) {
            EXPECT_EQ(standins_->calls(), pk);
            EXPECT_EQ(env_->log(), "pkexec authorization failed\n");
        } else {
            EXPECT_EQ(standins_->calls(), pk + setup_calls());
            EXPECT_EQ(read_file(env_->path("auth.out")), "setup output\n");
            EXPECT_EQ(env_->log(), "");
        }
        EXPECT_EQ(g_os->get_copy_mode(), c.copy_removed ? 0 : 1);
        EXPECT_EQ(exists(root), !c.copy_removed);
        g_os->remove_settings_copy();
    }
}

TEST_F(admin_save_test, SuAcceptedSavesAndRemembersSu)
{
    make_copy();
    std::string root = copy_dir();
    EXPECT_EQ(g_os->save_settings(), 0);
    std::string calls = standins_->calls();
    EXPECT_EQ(calls.compare(0, 6, "su -c "), 0) << calls;
    EXPECT_NE(calls.find("\n" + setup_calls()), std::string::npos) << calls;
    EXPECT_EQ(calls.find("sudo"), std::string::npos);
    EXPECT_EQ(read_file(env_->path("auth.out")), "setup output\n");
    EXPECT_EQ(auth_sudo(), "0");
    EXPECT_EQ(g_os->get_copy_mode(), 0);
    EXPECT_FALSE(exists(root));
    EXPECT_EQ(dir_of(&os_class::get_config_dir), env_->path("config"));
    expect_no_password();
}

TEST_F(admin_save_test, SetupFailureReachesTheCaller)
{
    make_copy();
    setenv("QF_STANDIN_SETUP_EXIT", "4", 1);
    EXPECT_EQ(g_os->save_settings(), 4);
    EXPECT_EQ(auth_sudo(), "0"); // su ran the command: it is the method to try first
    EXPECT_EQ(g_os->get_copy_mode(), 1); // nothing saved: the edits stay in the copy
    EXPECT_NE(standins_->calls().find(setup_calls()), std::string::npos);
}

TEST_F(admin_save_test, SuRefusedThenSudoAccepted)
{
    make_copy();
    setenv("QF_STANDIN_SU_PASSWORD", "other", 1);
    EXPECT_EQ(g_os->save_settings(), 0);
    std::string calls = standins_->calls();
    size_t refused = calls.find("su refused\n");
    size_t forget = calls.find("sudo -K\n");
    size_t run = calls.find("sudo -S sh -c echo QFSAVEOK > ");
    EXPECT_NE(refused, std::string::npos) << calls;
    EXPECT_NE(forget, std::string::npos) << calls;
    EXPECT_NE(run, std::string::npos) << calls;
    EXPECT_TRUE(refused < forget && forget < run) << calls;
    EXPECT_NE(calls.find(setup_calls()), std::string::npos) << calls;
    EXPECT_EQ(auth_sudo(), "1");
    EXPECT_EQ(g_os->get_copy_mode(), 0);
    expect_no_password();
}

TEST_F(admin_save_test, SuThatNeverAnswersIsHungUp)
{
    // su neither runs the command nor ends: after its passes it is sent SIGHUP and reaped,
    // counted as refused, and sudo is tried.
    make_copy();
    setenv("QF_STANDIN_SU_HANG", "1", 1);
    time_t start = time(nullptr);
    EXPECT_EQ(g_os->save_settings(), 0);
    EXPECT_LT(time(nullptr) - start, 20);
    EXPECT_NE(standins_->calls().find(setup_calls()), std::string::npos);
    EXPECT_EQ(auth_sudo(), "1");
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1); // no child left behind
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(admin_save_test, SudoFirstAndRefused)
{
    ASSERT_EQ(g_os->set_user_setting("AuthSudo", "1"), 0);
    make_copy();
    setenv("QF_STANDIN_PASSWORD", "something else", 1);
    EXPECT_EQ(g_os->save_settings(), -22);
    std::string calls = standins_->calls();
    EXPECT_EQ(calls.find("su -c"), std::string::npos) << calls;
    EXPECT_NE(calls.find("sudo refused"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("\nqfsetup"), std::string::npos) << calls; // the setup never ran
    EXPECT_EQ(auth_sudo(), "0");
    EXPECT_EQ(g_os->get_copy_mode(), 1);
    expect_no_password();
}

TEST_F(admin_save_test, BothRefused)
{
    make_copy();
    setenv("QF_STANDIN_PASSWORD", "something else", 1);
    EXPECT_EQ(g_os->authorize_save(nullptr), -22);
    std::string calls = standins_->calls();
    EXPECT_NE(calls.find("su refused"), std::string::npos) << calls;
    EXPECT_NE(calls.find("sudo refused"), std::string::npos) << calls;
    EXPECT_EQ(auth_sudo(), "0");
}

TEST_F(admin_save_test, SuWithoutPasswordRunsAtOnce)
{
    // As for root: the marker arrives before any prompt.
    setenv("QF_STANDIN_NOPASS", "1", 1);
    make_copy();
    EXPECT_EQ(g_os->authorize_and_save(os_class::auth_su, nullptr), 0);
    EXPECT_NE(standins_->calls().find(setup_calls()), std::string::npos);
    EXPECT_EQ(g_os->get_copy_mode(), 0);
    EXPECT_EQ(auth_sudo(), "(none)"); // only authorize_save records the method
}

TEST_F(admin_save_test, LinesOverTheCapAreRefused)
{
    make_copy();
    const std::string long_command(1100, 'x');
    for (int method : {os_class::auth_su, os_class::auth_sudo, os_class::auth_pkexec}) {
        SCOPED_TRACE(method);
        env_->clear_log();
        EXPECT_EQ(g_os->authorize_and_save(method, long_command.c_str()), -999);
        EXPECT_EQ(env_->log(), "ERROR:\nos::authorize_and_save: command line too long\n");
    }
    // Quotes in the output file's name grow the quoted line past the cap.
    std::string dir = env_->path("");
    ASSERT_LT(dir.size(), 200u);
    std::string quotes = dir + std::string(QF_PATH_MAX - 1 - dir.size(), '\'');
    ASSERT_GE(std::strlen("qfsetup --writesettings '' > ''") + copy_dir().size() + dir.size() +
                  4 * (quotes.size() - dir.size()),
              (size_t)os_class::auth_line_max);
    g_os->set_auth_output_file(quotes.c_str());
    EXPECT_EQ(g_os->authorize_and_save(os_class::auth_su, nullptr), -999);
    EXPECT_EQ(g_os->authorize_save(nullptr), -999);
    EXPECT_EQ(standins_->calls(), "");
    EXPECT_EQ(auth_sudo(), "(none)");
    EXPECT_EQ(g_os->get_copy_mode(), 1);

    // A password whose scrambled form does not fit its field is not kept.
    EXPECT_EQ(g_os->set_auth_password(std::string(200, 'p').c_str()), -999);
}
