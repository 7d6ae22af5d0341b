// quillforge-userdaemon as a program, run as an ordinary user (nobody) on a test system
// configuration: a job from the filter's user reaches the composer, a second daemon quits,
// strangers are refused, a squatter's path ends the daemon, and a logout leaves the composer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "as_user.h"
#include "common/cupsd_harness.h"
#include "daemon_fixture.h"

namespace {

using namespace qf_test;

constexpr uid_t nobody = 65534;
constexpr uid_t other_uid = 1;

class daemon_program : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "running the daemon as another user needs root";
        // The tree as an installation gives it to a user: the configuration readable, the
        // socket directory open to all (1777), temporary files and log the user's own.
        open_socket_dir(*env_);
        chmod(env_->path("bin").c_str(), 0755);
        chmod(env_->path("log").c_str(), 0755);
        for (const char *d : {"temp", "log/quillforge", "var"})
            ASSERT_EQ(chown(env_->path(d).c_str(), nobody, nobody), 0);
        mkdir(env_->path("out").c_str(), 0777);
        chmod(env_->path("out").c_str(), 0777);
        link_standin(env_->path("bin"), "quillforge-composer");
        link_standin(env_->path("bin"), "quillforge-nogui");
        config_.set(env_->path("system.cfg").c_str());
        path_.set((env_->path("bin") + ":/usr/bin:/bin").c_str());
        record_.set(record().c_str());
        sleep_.set(nullptr);
        socket_ = env_->path("socket/quillforge.nobody.socket");
    }
    void TearDown() override
    {
        for (pid_t pid : daemons_) {
            kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
        }
        // No sanitizer report from any daemon run.
        std::string err = read_file(env_->path("out/daemon.err"));
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
        env_test::TearDown();
    }

    std::string record() { return env_->path("out/record"); }
    std::string daemon_log() { return read_file(env_->path("log/quillforge/quillforge_monitor.log")); }
    std::vector<std::string> job_files() { return entries_with_prefix(env_->path("temp"), "qf_nobody_"); }

    // Starts quillforge-userdaemon as nobody; its standard error goes to out/daemon.err.
    pid_t start_daemon()
    {
        pid_t pid = start_daemon_as_nobody(env_->path("out/daemon.err"));
        daemons_.push_back(pid);
        return pid;
    }
    // The exit code of a daemon (128 + signal), -1 when it does not end within the bound.
    int wait_exit(pid_t pid)
    {
        int code = qf_test::wait_exit(pid);
        if (code != -1)
            daemons_.erase(std::remove(daemons_.begin(), daemons_.end(), pid), daemons_.end());
        return code;
    }
    // A connection to the daemon's socket once it listens; -1 when it never does.
    int connect_daemon()
    {
        int fd = -1;
        eventually([&] { return (fd = connect_to(socket_)) >= 0; });
        return fd;
    }
    // Hands a job over as the filter does and closes the connection.
    bool hand_over(const handoff_job &job)
    {
        int fd = connect_daemon();
        if (fd < 0)
            return false;
        bool sent = send_all(fd, joined(handoff_frames(job)));
        close(fd);
        return sent;
    }

    std::string socket_;
    std::vector<pid_t> daemons_;
    scoped_env config_{"QUILLFORGE_SYSTEM_CONFIG"};
    scoped_env path_{"PATH"};
    scoped_env record_{"QF_STANDIN_RECORD"};
    scoped_env sleep_{"QF_STANDIN_SLEEP_MS"};
};

TEST_F(daemon_program, JobReachesTheComposerAndASecondDaemonQuits)
{
    pid_t daemon = start_daemon();
    handoff_job job;
    ASSERT_TRUE(hand_over(job)) << daemon_log();
    ASSERT_TRUE(eventually([&] { return read_standin_record(record()).size() == 1; })) << daemon_log();
    std::vector<standin_start> got = read_standin_record(record());
    ASSERT_GE(got[0].args.size(), 12u);
    EXPECT_EQ(got[0].args[0], "quillforge-composer");
    EXPECT_EQ(got[0].args[5], "--user=alice");
    std::string pre = "--psfile=" + env_->path("temp") + "/qf_nobody_";
    EXPECT_EQ(got[0].args[7].compare(0, pre.size(), pre), 0) << got[0].args[7];
    EXPECT_EQ(got[0].args[10], "--outprinter=queue1");
    EXPECT_TRUE(eventually([&] { return job_files().empty(); }));

    // The process test finds the first daemon: the second quits before touching the socket.
    EXPECT_EQ(wait_exit(start_daemon()), 0);
    EXPECT_NE(daemon_log().find("Monitor: another instance of quillforge-userdaemon is running, "
                                "quitting"),
              std::string::npos);
    // Each start opens with a blank line and a line of dashes, as lines of their own.
    EXPECT_NE(daemon_log().find("\n\n" + std::string(66, '-') + "\nquillforge "), std::string::npos) << daemon_log();
    EXPECT_EQ(daemon_log().find("\\n"), std::string::npos) << daemon_log();
    kill(daemon, SIGTERM);
    EXPECT_EQ(wait_exit(daemon), 128 + SIGTERM);
}

TEST_F(daemon_program, PathHeldByAnotherListener)
{
    struct c {
        const char *name;
        uid_t uid;
        int exit_code;
        const char *line;
    } cases[] = {
        {"a listener of another user", other_uid, 1, "Monitor: socket path held by uid 1"},
        {"another listener of the user", nobody, 0, "Monitor: another instance is running, quitting"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        std::string p = socket_;
        as_user squatter(k.uid, k.uid, [p] { return listen_at(p, 0666) >= 0; });
        ASSERT_TRUE(squatter.ready());
        EXPECT_EQ(wait_exit(start_daemon()), k.exit_code);
        EXPECT_NE(daemon_log().find(k.line), std::string::npos) << daemon_log();
        unlink(socket_.c_str());
    }
}

TEST_F(daemon_program, StaleSocketIsTakenOverAndStrangersAreRefused)
{
    pid_t first = start_daemon();
    int probe = connect_daemon();
    ASSERT_GE(probe, 0);
    close(probe);
    kill(first, SIGKILL);
    wait_exit(first);
    struct stat st;
    ASSERT_EQ(lstat(socket_.c_str(), &st), 0);   // the killed daemon's socket file stays

    pid_t second = start_daemon();
    // A whole job from a user who is not the daemon's, root or the filter group.
    std::string p = socket_;
    handoff_job job;
    std::string bytes = joined(handoff_frames(job));
    as_user stranger(other_uid, other_uid, [p, bytes] {
        for (int i = 0; i < 3000; i++) {
            int fd = connect_to(p);
            if (fd >= 0) {
                send_all(fd, bytes);
                return true;
            }
            usleep(10000);
        }
        return false;
    });
    ASSERT_TRUE(stranger.ready());
    EXPECT_TRUE(eventually([&] {
        return daemon_log().find("Monitor: refused connection of uid 1") != std::string::npos;
    })) << daemon_log();
    // The daemon took the path again and serves the user's own filter.
    ASSERT_TRUE(hand_over(job));
    ASSERT_TRUE(eventually([&] { return read_standin_record(record()).size() == 1; }));
    EXPECT_TRUE(eventually([&] { return job_files().empty(); }));
    kill(second, SIGTERM);
    EXPECT_EQ(wait_exit(second), 128 + SIGTERM);
}

TEST_F(daemon_program, LogoutLeavesTheRunningComposer)
{
    sleep_.set("1500");
    pid_t daemon = start_daemon();
    ASSERT_TRUE(hand_over(handoff_job()));
    ASSERT_TRUE(eventually([&] { return read_standin_record(record()).size() == 1; }));
    kill(daemon, SIGTERM);
    EXPECT_EQ(wait_exit(daemon), 128 + SIGTERM);
    // The composer prints on; its files wait for the next start's clean-up.
    EXPECT_TRUE(eventually([&] { return exists(record() + ".done"); }));
    EXPECT_EQ(job_files().size(), 2u);
    sleep_.set(nullptr);
    pid_t next = start_daemon();
    EXPECT_TRUE(eventually([&] { return job_files().empty(); }));
    kill(next, SIGTERM);
    wait_exit(next);
}

TEST_F(daemon_program, HangupRestartsTheWatcherAndTheDaemonServesOn)
{
    pid_t daemon = start_daemon();
    int probe = connect_daemon();
    ASSERT_GE(probe, 0);
    close(probe);
    // The settings' SIGHUP: taken by the daemon's waiting thread, never its end.
    ASSERT_EQ(kill(daemon, SIGHUP), 0);
    EXPECT_TRUE(eventually([&] {
        return daemon_log().find("quillforge-userdaemon abort_handler: received signal 1\n"
                                 "restarting hotfolder watcher\n") != std::string::npos;
    })) << daemon_log();
    // Without a Hotfolder key nothing is watched and nothing said about it.
    EXPECT_EQ(daemon_log().find("hot folder"), std::string::npos) << daemon_log();
    ASSERT_TRUE(hand_over(handoff_job()));
    EXPECT_TRUE(eventually([&] { return read_standin_record(record()).size() == 1; }));
    kill(daemon, SIGTERM);
    EXPECT_EQ(wait_exit(daemon), 128 + SIGTERM);
}

} // namespace
