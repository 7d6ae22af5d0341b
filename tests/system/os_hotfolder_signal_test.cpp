// Moving the hot folder in the settings tells the user's own daemon (SIGHUP) and no other
// user's, even when the caller may signal every process: two stand-ins run under the daemon's
// name, one as the caller's user and one as another user.
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/child_as_user.h"
#include "common/test_env.h"

namespace {

using namespace qf_test;

bool eventually(const std::function<bool()> &pred, int tries = 3000)
{
    for (int i = 0; i < tries; i++) {
        if (pred())
            return true;
        usleep(10000);
    }
    return pred();
}

class hotfolder_signal : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "processes of two users need root";
        chmod(env_->root().c_str(), 0755);
        ASSERT_EQ(chown(env_->path("home").c_str(), private_uid(0), private_uid(0)), 0);
    }
    void TearDown() override
    {
        for (pid_t pid : standins_) {
            kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
        }
        env_test::TearDown();
    }

    // Starts the stand-in, copied as dir/quillforge-userdaemon, as uid (through setpriv, as an
    // administrator would start a program as another user); its record is dir/record.
    pid_t start_standin(const std::string &dir, uid_t uid)
    {
        mkdir(dir.c_str(), 0755);
        EXPECT_EQ(chown(dir.c_str(), uid, uid), 0);
        std::string program = dir + "/quillforge-userdaemon";
        EXPECT_TRUE(copy_program(std::string(QF_BUILD_DIR) + "/tests/qf-hangup-standin", program));
        std::string reuid = "--reuid=" + std::to_string(uid);
        std::string regid = "--regid=" + std::to_string(uid);
        std::string record = dir + "/record";
        pid_t pid = fork();
        if (pid == 0) {
            execlp("setpriv", "setpriv", reuid.c_str(), regid.c_str(), "--clear-groups",
                   program.c_str(), record.c_str(), (char *)nullptr);
            _exit(127);
        }
        standins_.push_back(pid);
        EXPECT_TRUE(eventually([&] { return read_file(record) == "ready\n"; })) << dir;
        return pid;
    }

    std::vector<pid_t> standins_;
};

TEST_F(hotfolder_signal, OnlyTheCallersOwnDaemonIsTold)
{
    const uid_t me = private_uid(0), other = private_uid(1);
    const std::string new_dir = env_->path("home/new");

    // No daemon of the user runs: the setting is written all the same.
    EXPECT_EQ(run_as_child(me, me, [&] {
                  EXPECT_EQ(g_os->set_hotfolder_dir(env_->path("home/first").c_str()), 0);
              }),
              0);

    start_standin(env_->path("mine"), me);
    pid_t theirs = start_standin(env_->path("theirs"), other);
    EXPECT_EQ(run_as_child(
                  me, me,
                  [&] {
                      // The caller could signal the other user's process too.
                      EXPECT_EQ(kill(theirs, 0), 0);
                      EXPECT_EQ(g_os->set_hotfolder_dir(new_dir.c_str()), 0);
                  },
                  true),
              0);
    EXPECT_TRUE(eventually([&] { return read_file(env_->path("mine/record")) == "ready\nhup\n"; }))
        << read_file(env_->path("mine/record"));
    usleep(300000);
    EXPECT_EQ(read_file(env_->path("theirs/record")), "ready\n");
    char dir[QF_PATH_MAX];
    ASSERT_EQ(g_os->get_hotfolder_dir(dir), 0);
    EXPECT_EQ(std::string(dir), new_dir);

    // A setting that could not be written tells nobody.
    unlink(env_->path("home/.quillforge/quillforge-user.cfg").c_str());
    rmdir(env_->path("home/.quillforge").c_str());
    ASSERT_TRUE(write_file(env_->path("home/.quillforge"), "x"));
    EXPECT_EQ(run_as_child(me, me,
                           [&] {
                               EXPECT_EQ(g_os->set_hotfolder_dir(env_->path("home/third").c_str()),
                                         -5);
                           }),
              0);
    usleep(300000);
    EXPECT_EQ(read_file(env_->path("mine/record")), "ready\nhup\n");
}

} // namespace
