// The daemon's hot-folder watcher on the real kernel's inotify: files written, moved or made by
// real programs start one composer, other changes none; the folder comes from the settings;
// SIGHUP moves the watch and ends the old watcher at once; started composers leave no zombie and
// a connection thread keeps its own child's exit code. The watcher runs in a child of a private
// user id, so that only this test's composer stand-ins count as running composers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/child_as_user.h"
#include "daemon_fixture.h"
#include "hangup_thread.h"
#include "hotfolder_settings.h"
#include "hotfolder_watcher.h"
#include "instance_thread.h"
#include "system/find_process.h"

namespace {

using namespace qf_test;
using namespace userdaemon;

// Events laid out as the kernel delivers them: header, then the name padded to 16 bytes.
std::string event(uint32_t mask, const std::string &name, uint32_t len_field = ~0u)
{
    size_t padded = name.empty() ? 0 : (name.size() / 16 + 1) * 16;
    struct inotify_event ev = {1, mask, 0, len_field == ~0u ? (uint32_t)padded : len_field};
    std::string bytes((const char *)&ev, sizeof(ev));
    std::string field = name;
    field.resize(padded, '\0');
    return bytes + field;
}

TEST(hotfolder_events, TriggersAreFilesWrittenMovedInOrMade)
{
    const std::string two = event(IN_CREATE, "a.pdf") + event(IN_MODIFY, "a.pdf");
    struct c {
        const char *what;
        std::string bytes;
        size_t cut;   // bytes read, from the end; 0 the whole buffer
        int triggers;
    } cases[] = {
        {"created", event(IN_CREATE, "a.pdf"), 0, 1},
        {"written and closed", event(IN_CLOSE_WRITE, "a.pdf"), 0, 1},
        {"moved in", event(IN_MOVED_TO, "a.pdf"), 0, 1},
        {"modified", event(IN_MODIFY, "a.pdf"), 0, 0},
        {"deleted", event(IN_DELETE, "a.pdf"), 0, 0},
        {"directory made", event(IN_CREATE | IN_ISDIR, "sub"), 0, 0},
        {"directory moved in", event(IN_MOVED_TO | IN_ISDIR, "sub"), 0, 0},
        {"no name", event(IN_CLOSE_WRITE, ""), 0, 0},
        {"empty name field", event(IN_CLOSE_WRITE, std::string(1, '\0')), 0, 0},
        {"queue overflow", event(IN_Q_OVERFLOW, ""), 0, 1},
        {"copy: made, written, closed",
         event(IN_CREATE, "b") + event(IN_MODIFY, "b") + event(IN_CLOSE_WRITE, "b"), 0, 2},
        {"read ends inside the second name", two, 8, 1},
        {"read ends inside the second header", two, 24, 1},
        {"length beyond the read", event(IN_CREATE, "a.pdf", 0xFFFFFFF0u), 0, 0},
        {"nothing read", "", 0, 0},
    };
    for (const c &k : cases) {
        // A buffer exactly as long as the read, so that the address checker sees any overrun.
        size_t n = k.bytes.size() - k.cut;
        std::vector<char> buf(k.bytes.begin(), k.bytes.begin() + (long)n);
        EXPECT_EQ(count_hotfolder_triggers(buf.data(), n), k.triggers) << k.what;
    }
}

class hotfolder_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "the watcher runs as a private user, which needs root";
        uid_ = private_uid();
        chmod(env_->root().c_str(), 0755);
        mkdir(env_->path("out").c_str(), 0700);
        for (const char *d : {"home", "temp", "out"})
            ASSERT_EQ(chown(env_->path(d).c_str(), uid_, uid_), 0);
        chmod(env_->path("bin").c_str(), 0755);
        chmod(env_->path("config").c_str(), 0755);
        ASSERT_TRUE(copy_program(standin_program(), env_->path("bin/quillforge-composer")));
        link_standin(env_->path("bin"), "quillforge-nogui");
        home_ = env_->path("home");
        log_path_ = env_->path("out/daemon.log");
        log_ = std::fopen(log_path_.c_str(), "a");
        ASSERT_NE(log_, nullptr);
        ASSERT_EQ(fchown(fileno(log_), uid_, uid_), 0);
        g_os->set_logfile(log_);
        set_hotfolder_key("Inbox");
    }
    void TearDown() override
    {
        stop_hotfolder_watcher();
        env_test::TearDown();
        if (log_)
            std::fclose(log_);
    }

    // Sets (or, with nullptr, removes) the Hotfolder key of the global settings.
    void set_hotfolder_key(const char *value)
    {
        char dir[QF_PATH_MAX];
        g_os->get_settings_dir(0, dir);
        std::string file = std::string(dir) + "/quillforge-global.cfg";
        if (!value) {
            unlink(file.c_str());
            return;
        }
        ASSERT_EQ(g_os->set_global_setting("Hotfolder", value), 0);
        chmod(file.c_str(), 0644);
    }
    std::string log() { return read_file(log_path_); }
    // True once the log holds text after its first from bytes.
    bool logged(const std::string &text, size_t from = 0)
    {
        return eventually([&] { return log().find(text, from) != std::string::npos; });
    }
    int starts() { return (int)read_standin_record(record()).size(); }
    std::string record() { return env_->path("out/record"); }

    // The child's side: the composer stand-in in the search path, staying until killed.
    void as_the_user()
    {
        setenv("PATH", (env_->path("bin") + ":/usr/bin:/bin").c_str(), 1);
        setenv("QF_STANDIN_RECORD", record().c_str(), 1);
        setenv("QF_STANDIN_SLEEP_MS", "60000", 1);
        unsetenv("QF_STANDIN_COMPOSER_EXIT");
    }
    void run_as_user(const std::function<void()> &body)
    {
        EXPECT_EQ(run_as_child(uid_, uid_, [&] {
                      as_the_user();
                      body();
                      end_composers();
                  }),
                  0);
    }

    // Waits until the watcher has read every queued event, then a little for it to act on them.
    static void settle()
    {
        int fd = inotify_descriptor();
        int pending = 0;
        for (int i = 0; fd >= 0 && i < 3000; i++) {
            if (ioctl(fd, FIONREAD, &pending) != 0 || pending == 0)
                break;
            usleep(10000);
        }
        usleep(500000);
    }
    // The watcher's inotify descriptor in this process; -1 when none is open.
    static int inotify_descriptor()
    {
        DIR *d = opendir("/proc/self/fd");
        int found = -1;
        while (d && found < 0) {
            struct dirent *e = readdir(d);
            if (!e)
                break;
            char target[256];
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
            if (n > 0 && std::string(target, (size_t)n) == "anon_inode:inotify")
                found = std::atoi(e->d_name);
        }
        if (d)
            closedir(d);
        return found;
    }
    // Ends every composer stand-in of the user.
    static void end_composers()
    {
        for (int i = 0; i < 100; i++) {
            int pid = find_process("quillforge-composer");
            if (pid < 0)
                return;
            kill(pid, SIGKILL);
            eventually([&] { return !process_runs_as(pid, geteuid()); });
        }
    }
    // Starts a composer stand-in as a user would and waits until it runs.
    void start_own_composer()
    {
        const std::string program = env_->path("bin/quillforge-composer");
        const char *const argv[] = {program.c_str(), nullptr};
        ASSERT_EQ(os_class::start_process(argv, nullptr, 1, nullptr), 0);
        ASSERT_TRUE(eventually([] { return find_process("quillforge-composer") >= 0; }));
    }
    // Points HotfolderDir at dir and starts the watcher; true once it watches dir.
    bool watch(const std::string &dir)
    {
        EXPECT_EQ(g_os->set_user_setting("HotfolderDir", dir.c_str()), 0);
        size_t mark = log().size();
        EXPECT_EQ(start_hotfolder_watcher(), 0);
        return logged("Monitor: watching hot folder " + dir + "\n", mark);
    }
    // Runs a shell script with the folder as $1 and a directory beside it as $2.
    static int run_script(const std::string &script, const std::string &folder,
                          const std::string &outside)
    {
        const char *const argv[] = {"/bin/sh", "-c",          script.c_str(), "sh",
                                    folder.c_str(), outside.c_str(), nullptr};
        return g_os->run_command(argv);
    }

    uid_t uid_ = 0;
    std::string home_;
    std::string log_path_;
    FILE *log_ = nullptr;
};

TEST_F(hotfolder_test, FilesArrivingStartOneComposerOtherChangesNone)
{
    struct c {
        const char *what;
        const char *script;
        bool composer_running;
        int starts;
    } cases[] = {
        {"copy in", "cp \"$2/doc.pdf\" \"$1/\"", false, 1},
        {"move in from the same file system", "mv \"$2/doc.pdf\" \"$1/\"", false, 1},
        {"50 files at once", "for i in $(seq 1 50); do echo $i > \"$1/f$i.txt\"; done", false, 1},
        {"subdirectory", "mkdir \"$1/sub\"", false, 0},
        {"delete", "rm \"$1/old.txt\"", false, 0},
        {"modify with a composer running", "echo more >> \"$1/old.txt\"", true, 0},
    };
    std::string doc = read_file("/usr/share/cups/data/default-testpage.pdf");
    if (doc.empty())
        doc = "%PDF-1.4\n";
    run_as_user([&] {
        int n = 0;
        for (const c &k : cases) {
            SCOPED_TRACE(k.what);
            std::string folder = home_ + "/hot" + std::to_string(n);
            std::string outside = home_ + "/out" + std::to_string(n++);
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
            ASSERT_TRUE(write_file(folder + "/old.txt", "old\n"));
            ASSERT_TRUE(write_file(outside + "/doc.pdf", doc));
            if (k.composer_running) {
                int earlier = starts();
                start_own_composer();
                EXPECT_TRUE(eventually([&] { return starts() == earlier + 1; }));
            }
            int before = starts();
            ASSERT_TRUE(watch(folder));
            size_t mark = log().size();
            EXPECT_EQ(run_script(k.script, folder, outside), 0);
            if (k.starts > 0) {
                EXPECT_TRUE(eventually([&] { return starts() >= before + k.starts; }));
                EXPECT_TRUE(logged("quillforge-composer runs as pid", mark));
            }
            settle();
            EXPECT_EQ(starts() - before, k.starts);
            stop_hotfolder_watcher();
            end_composers();
            EXPECT_EQ(zombie_children(), std::vector<int>());
        }
    });
}

TEST_F(hotfolder_test, FolderComesFromTheSettings)
{
    struct stat st;
    // No Hotfolder key: no watching and not a line about it.
    set_hotfolder_key(nullptr);
    ASSERT_EQ(start_hotfolder_watcher(), 0);
    stop_hotfolder_watcher();
    EXPECT_EQ(log().find("hot folder"), std::string::npos) << log();

    // Hotfolder "Inbox" without HotfolderDir: the user setting becomes home + "/Inbox".
    set_hotfolder_key("Inbox");
    char dir[QF_PATH_MAX] = "";
    EXPECT_NE(g_os->get_hotfolder_dir(dir), 0);
    ASSERT_EQ(start_hotfolder_watcher(), 0);
    EXPECT_TRUE(logged("Monitor: watching hot folder " + home_ + "/Inbox\n"));
    stop_hotfolder_watcher();
    ASSERT_EQ(g_os->get_hotfolder_dir(dir), 0);
    EXPECT_EQ(std::string(dir), home_ + "/Inbox");
    ASSERT_EQ(stat(dir, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Missing directories along the path are the user's alone; an existing folder keeps its
    // mode.
    ASSERT_TRUE(watch(home_ + "/a/b/c"));
    stop_hotfolder_watcher();
    for (const char *d : {"/a", "/a/b", "/a/b/c"}) {
        ASSERT_EQ(stat((home_ + d).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << d;
    }
    ASSERT_EQ(mkdir((home_ + "/shared").c_str(), 0755), 0);
    chmod((home_ + "/shared").c_str(), 0755);
    ASSERT_TRUE(watch(home_ + "/shared"));
    stop_hotfolder_watcher();
    ASSERT_EQ(stat((home_ + "/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // An empty or relative folder, or a file in its place: logged, nothing watched.
    ASSERT_TRUE(write_file(home_ + "/plain", "x"));
    struct c {
        std::string value;
        std::string line;
    } refused[] = {
        {"", "Monitor: hot folder '' is not an absolute path, not watched"},
        {"Inbox", "Monitor: hot folder 'Inbox' is not an absolute path, not watched"},
        {home_ + "/plain", "Monitor: hot folder " + home_ + "/plain is not a directory"},
    };
    for (const c &k : refused) {
        ASSERT_EQ(g_os->set_user_setting("HotfolderDir", k.value.c_str()), 0);
        size_t mark = log().size();
        ASSERT_EQ(start_hotfolder_watcher(), 0);
        stop_hotfolder_watcher();
        std::string lines = log().substr(mark);
        EXPECT_NE(lines.find(k.line), std::string::npos) << lines;
        EXPECT_EQ(lines.find("watching"), std::string::npos) << lines;
    }
    EXPECT_EQ(inotify_descriptor(), -1);
}

TEST_F(hotfolder_test, AFolderTheUserCannotReadIsOneLogLine)
{
    run_as_user([&] {
        // inotify needs read access to the folder: the watch fails, and the watcher ends
        // with one line and no descriptor left open.
        std::string dir = home_ + "/locked";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0), 0);
        ASSERT_EQ(g_os->set_user_setting("HotfolderDir", dir.c_str()), 0);
        size_t mark = log().size();
        ASSERT_EQ(start_hotfolder_watcher(), 0);
        stop_hotfolder_watcher();
        std::string lines = log().substr(mark);
        const std::string line = "Monitor: hot folder: inotify_add_watch " + dir + ": " +
                                 std::strerror(EACCES) + "\n";
        size_t at = lines.find(line);
        EXPECT_NE(at, std::string::npos) << lines;
        EXPECT_EQ(lines.find("hot folder", at + line.size()), std::string::npos) << lines;
        EXPECT_EQ(lines.find("watching"), std::string::npos) << lines;
        EXPECT_EQ(inotify_descriptor(), -1);
        chmod(dir.c_str(), 0700);
    });
}

TEST_F(hotfolder_test, HangupMovesTheWatch)
{
    run_as_user([&] {
        ASSERT_EQ(block_hangup(), 0);
        ASSERT_EQ(start_hangup_thread(), 0);
        std::string old_dir = home_ + "/old", new_dir = home_ + "/new";
        ASSERT_TRUE(watch(old_dir));
        // The settings move the folder and tell the daemon.
        ASSERT_EQ(g_os->set_user_setting("HotfolderDir", new_dir.c_str()), 0);
        size_t mark = log().size();
        ASSERT_EQ(kill(getpid(), SIGHUP), 0);
        ASSERT_TRUE(logged("Monitor: watching hot folder " + new_dir + "\n", mark));
        std::string lines = log().substr(mark);
        EXPECT_NE(lines.find("quillforge-userdaemon abort_handler: received signal 1\n"
                             "restarting hotfolder watcher\n"
                             "Monitor: stopped watching hot folder " +
                             old_dir + "\n"),
                  std::string::npos)
            << lines;

        ASSERT_TRUE(write_file(old_dir + "/a.pdf", "x"));
        settle();
        EXPECT_EQ(starts(), 0);
        ASSERT_TRUE(write_file(new_dir + "/b.pdf", "x"));
        EXPECT_TRUE(eventually([&] { return starts() == 1; }));
        stop_hotfolder_watcher();
        end_composers();
        EXPECT_EQ(zombie_children(), std::vector<int>());
    });
}

TEST_F(hotfolder_test, HangupDuringTheComposerWaitEndsTheOldWatcherAtOnce)
{
    // A composer that never shows up: the watcher waits its 30 seconds for it.
    ASSERT_EQ(unlink(env_->path("bin/quillforge-composer").c_str()), 0);
    run_as_user([&] {
        ASSERT_EQ(block_hangup(), 0);
        ASSERT_EQ(start_hangup_thread(), 0);
        std::string dir = home_ + "/hot";
        ASSERT_TRUE(watch(dir));
        size_t mark = log().size();
        ASSERT_TRUE(write_file(dir + "/a.pdf", "x"));
        ASSERT_TRUE(logged("Monitor: hot folder: starting quillforge-composer\n", mark));
        mark = log().size();
        auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(getpid(), SIGHUP), 0);
        ASSERT_TRUE(logged("Monitor: watching hot folder " + dir + "\n", mark));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        // Far below the wait's 30 seconds: the old watcher saw the stop within its second.
        EXPECT_LT(seconds, 10.0);
        std::string lines = log().substr(mark);
        EXPECT_NE(lines.find("Monitor: stopped watching hot folder " + dir), std::string::npos);
        EXPECT_EQ(lines.find("did not show up"), std::string::npos) << lines;
        stop_hotfolder_watcher();
        EXPECT_EQ(zombie_children(), std::vector<int>());
    });
}

TEST_F(hotfolder_test, ConnectionKeepsItsChildsExitCodeWhileTheWatcherStartsComposers)
{
    run_as_user([&] {
        // Composers that fail with exit code 3 at once: the watcher waits for one that never
        // shows up, while a connection's composer fails and its fallback prints.
        setenv("QF_STANDIN_COMPOSER_EXIT", "3", 1);
        unsetenv("QF_STANDIN_SLEEP_MS");
        std::string dir = home_ + "/hot";
        ASSERT_TRUE(watch(dir));
        size_t mark = log().size();
        ASSERT_TRUE(write_file(dir + "/a.pdf", "x"));
        ASSERT_TRUE(logged("Monitor: hot folder: starting quillforge-composer\n", mark))
            << log().substr(mark);

        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        static const instance_settings quick = {1000, 300, 50, 300};
        std::thread connection(InstanceThread, new instance_args{fds[0], 0, &quick});
        std::string bytes = joined(handoff_frames(handoff_job()));
        EXPECT_EQ(send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
        shutdown(fds[1], SHUT_WR);
        connection.join();
        close(fds[1]);

        std::string lines = log().substr(mark);
        EXPECT_NE(lines.find(" result 3\nInstanceThread: cmdproc->execute failed, retry with nogui"),
                  std::string::npos)
            << lines;
        std::vector<standin_start> all = read_standin_record(record());
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const standin_start &s) {
            return !s.args.empty() && s.args[0] == "quillforge-nogui";
        }));
        stop_hotfolder_watcher();
        EXPECT_EQ(zombie_children(), std::vector<int>());
    });
}

} // namespace
