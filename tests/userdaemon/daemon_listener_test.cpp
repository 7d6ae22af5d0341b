// The daemon's socket, process and clean-up checks: who listens at the path, whose connections
// are taken, which processes count as another instance, and which stale files go at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "as_user.h"
#include "common/cupsd_harness.h"
#include "daemon_fixture.h"
#include "daemon_listener.h"
#include "system/find_process.h"
#include "temp_cleanup.h"

namespace {

using namespace qf_test;

// Runs the daemon's listener functions against real sockets and processes in a private directory.
// Peers of other users come from as_user children, which is why the fixture needs root and skips
// the socket tests without it. Each of those tests works on the fixture's one socket path, so a
// test that puts several listeners there in turn clears the name in between. The process test
// starts a copied program under two users, and the last test is a plain table of file names that
// needs neither root nor a socket.
constexpr uid_t nobody = 65534;
constexpr uid_t other_uid = 1;   // "daemon" in Debian

// A missing group gives (gid_t)-1, so a caller that depends on the group has to check for it
// first.
gid_t lp_gid()
{
    struct group *g = getgrnam("lp");
    return g ? g->gr_gid : (gid_t)-1;
}

class listener_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "other users' peers need root";
        // Other users reach the socket directory as they reach the real one (mode 1777).
        open_socket_dir(*env_);
        path_ = env_->path("socket/quillforge.test.socket");
    }
    std::string path_;
};

TEST_F(listener_test, ProbeTellsWhoHoldsThePath)
{
    int holder = 0;
    EXPECT_EQ(probe_listener(path_.c_str(), &holder), listener_none);   // nothing there

    int own = listen_at(path_);
    ASSERT_GE(own, 0);
    EXPECT_EQ(probe_listener(path_.c_str(), &holder), listener_own);
    EXPECT_EQ(holder, 0);
    close(own);
    // The socket file of a listener that is gone: nobody answers.
    EXPECT_EQ(probe_listener(path_.c_str(), &holder), listener_none);
    // bind fails on a name that exists, and in the sticky directory the other user could not
    // remove root's file.
    unlink(path_.c_str());

    {
        std::string p = path_;
        as_user squatter(other_uid, other_uid, [p] { return listen_at(p) >= 0; });
        ASSERT_TRUE(squatter.ready());
        EXPECT_EQ(probe_listener(path_.c_str(), &holder), listener_foreign);
        EXPECT_EQ(holder, (int)other_uid);
    }
    unlink(path_.c_str());

    // A Unix socket address holds 108 bytes of path on Linux, so the 120 characters alone exceed
    // it, however short the directory is.
    std::string too_long = env_->path("socket/") + std::string(120, 'u');
    EXPECT_EQ(probe_listener(too_long.c_str(), &holder), listener_none);
}

TEST_F(listener_test, ListenerReplacesAnOldFileAndIsOpenToAll)
{
    // An ordinary file at the path would make bind fail, so a result of 0 shows that it was
    // removed first.
    ASSERT_TRUE(write_file(path_, "left behind"));
    int fd = -1;
    ASSERT_EQ(open_listener(path_.c_str(), &fd), 0);
    struct stat st;
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    close(fd);

    std::string too_long = env_->path("socket/") + std::string(120, 'u');
    EXPECT_EQ(open_listener(too_long.c_str(), &fd), -9);
    EXPECT_NE(env_->log().find("Monitor: socket bind failed"), std::string::npos);
}

TEST_F(listener_test, OnlyTheUserRootAndTheFilterGroupAreTaken)
{
    int server = -1;
    ASSERT_EQ(open_listener(path_.c_str(), &server), 0);
    const gid_t lp = lp_gid();
    ASSERT_NE(lp, (gid_t)-1);
    // The last two cases share the uid and differ only in the group, so the group alone decides
    // between them.
    struct c {
        const char *name;
        uid_t uid;
        gid_t gid;
        bool taken;
    } cases[] = {
        {"root", 0, 0, true},
        {"another user", nobody, nobody, false},
        {"the print system's filter group", nobody, lp, true},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        std::string p = path_;
        as_user client(k.uid, k.gid, [p] { return connect_to(p) >= 0; });
        ASSERT_TRUE(client.ready());
        int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(fd, 0);
        // No case has the uid -2, so a result that was never filled in shows up.
        int uid = -2;
        EXPECT_EQ(peer_allowed(fd, lp, &uid), k.taken);
        EXPECT_EQ(uid, (int)k.uid);
        close(fd);
    }

    // accept_connection passes over a refused peer, logs it, and returns the next one.
    env_->clear_log();
    std::string p = path_;
    as_user stranger(nobody, nobody, [p] { return connect_to(p) >= 0; });
    ASSERT_TRUE(stranger.ready());
    // Connecting only after the stranger is ready puts this connection second in the queue, so the
    // refused peer is met first.
    int mine = connect_to(path_);
    ASSERT_GE(mine, 0);
    int fd = accept_connection(server, lp);
    struct ucred cred;
    socklen_t len = sizeof(cred);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len), 0);
    // Both ends belong to this process, so its own pid proves that the stranger's connection was
    // not the one returned.
    EXPECT_EQ(cred.pid, getpid());
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_NE(env_->log().find("Monitor: refused connection of uid 65534"), std::string::npos);
    close(fd);
    close(mine);
    close(server);
}

TEST_F(listener_test, AcceptWaitsOutAShortageOfDescriptors)
{
    int server = -1;
    ASSERT_EQ(open_listener(path_.c_str(), &server), 0);
    int client = connect_to(path_);
    ASSERT_GE(client, 0);
    // No descriptor left for the accepted connection: accept fails with EMFILE until the
    // limit is raised again, and the loop then takes the waiting connection.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    int fd = -1;
    std::atomic<bool> go{false};
    const gid_t lp = lp_gid();
    // The thread exists before the limit is lowered (starting one may need a descriptor).
    std::thread loop([&] {
        while (!go)
            usleep(1000);
        fd = accept_connection(server, lp);
    });
    // dup takes the lowest free number, and that number becomes the limit. With 0 to 8 open it
    // gives 9, and a limit of 9 allows only 0 to 8, all in use.
    int highest = dup(0);
    ASSERT_GE(highest, 0);
    close(highest);
    struct rlimit tight = old;
    tight.rlim_cur = (rlim_t)highest;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Proves the shortage before the thread is let go; the failed call leaves the client in the
    // queue. errno is saved at once because later calls may change it.
    int refused = accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    int why = errno;
    go = true;
    // Gives the thread 300 ms to run into the shortage before the limit goes back up.
    usleep(300000);
    setrlimit(RLIMIT_NOFILE, &old);
    loop.join();
    EXPECT_LT(refused, 0);
    EXPECT_EQ(why, EMFILE);
    EXPECT_GE(fd, 0);
    close(fd);
    close(client);
    close(server);
}

TEST_F(listener_test, OnlyProcessesOfTheOwnUserCount)
{
    // A program of a name of its own, started as root and as another user.
    std::string dir = make_temp_dir("qfprobe");
    chmod(dir.c_str(), 0755);
    std::string name = "qf-probe-" + std::to_string(getpid());
    std::string program = dir + "/" + name;
    ASSERT_TRUE(write_file(program, read_file("/bin/sleep")));
    chmod(program.c_str(), 0755);
    EXPECT_EQ(find_process(name.c_str()), -1);
    for (uid_t uid : {(uid_t)0, nobody}) {
        SCOPED_TRACE(uid);
        pid_t pid = fork();
        if (pid == 0) {
            // Groups go first, then the gid, then the uid: once the uid is nobody, the process may
            // no longer change its groups.
            if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
                setresuid(uid, uid, uid) == 0)
                execl(program.c_str(), name.c_str(), "30", (char *)nullptr);
            _exit(127);
        }
        // The exec has happened once the process's executable is the program.
        std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        char target[4096] = "";
        // Tries for at most 30 s, 3000 times 10 ms. readlink adds no NUL, so the buffer keeps one
        // byte free for it.
        for (int i = 0; i < 3000; i++) {
            ssize_t n = readlink(exe.c_str(), target, sizeof(target) - 1);
            target[n > 0 ? n : 0] = 0;
            if (std::strstr(target, name.c_str()))
                break;
            usleep(10000);
        }
        EXPECT_EQ(find_process(name.c_str()), uid == 0 ? pid : -1);
        kill(pid, SIGKILL);
        int status;
        // Reaping the child here keeps a zombie of the same name out of the next round.
        waitpid(pid, &status, 0);
    }
    remove_tree(dir);
}

// Two forms count as stale: qf_, the exact user name, _ and a number, or qf, digits, _ and a
// number. Thus qf_alicex_3.ps stays because the user differs, and qf12_.tmp because no digit
// follows the underscore.
TEST(temp_cleanup, StaleNames)
{
    struct c {
        const char *name;
        bool stale;
    } cases[] = {
        {"qf_alice_3.ps", true},        {"qf_alice_3_Ab12cd.ppd", true},
        {"qf_bob_3.ps", false},         {"qf1234_5.tmp.ps", true},
        {"qf1234_5", true},             {"qf_alice_.ps", false},
        {"qf_alice_x.ps", false},       {"qf12_.tmp", false},
        {"qf_12.tmp", false},           {"qfx_1", false},
        {"qf_alicex_3.ps", false},      {"xqf1_2", false},
    };
    for (const c &k : cases)
        EXPECT_EQ(is_stale_temp_name(k.name, "alice"), k.stale) << k.name;
}

} // namespace
