// The daemon's start-up clean-up run as an ordinary user (nobody) over a temporary directory and
// a preview cache holding files of running and ended processes, of the user and of others,
// links and subdirectories: what still belongs to a live process stays, the rest of the user's
// goes, links are removed and never followed, another user's files are never touched.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/child_as_user.h"
#include "daemon_fixture.h"
#include "system/find_process.h"
#include "temp_cleanup.h"

namespace {

using namespace qf_test;

constexpr uid_t nobody = 65534;

// The id of a process that has ended and was reaped.
pid_t ended_pid()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status;
    waitpid(pid, &status, 0);
    return pid;
}

class cleanup_table : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "running the clean-up as nobody needs root";
        chmod(env_->root().c_str(), 0755);
        chmod(env_->path("config").c_str(), 0755);
        chmod(env_->path("system.cfg").c_str(), 0644);
        chmod(env_->path("log").c_str(), 0755);
        for (const char *d : {"temp", "home", "log/quillforge"})
            ASSERT_EQ(chown(env_->path(d).c_str(), nobody, nobody), 0);
    }
    void TearDown() override
    {
        if (live_ > 0) {
            kill(live_, SIGKILL);
            int status;
            waitpid(live_, &status, 0);
        }
        env_test::TearDown();
    }

    // A process of nobody that holds path open while it runs.
    pid_t start_holder(const std::string &path)
    {
        int fd = open(path.c_str(), O_RDONLY);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
                setresuid(nobody, nobody, nobody) == 0)
                execl("/bin/sleep", "sleep", "60", (char *)nullptr);
            _exit(127);
        }
        close(fd);
        return pid;
    }

    pid_t live_ = -1;
};

TEST_F(cleanup_table, OnlyFilesOfEndedProcessesAndUnusedJobFilesGo)
{
    const std::string temp = env_->path("temp") + "/", home = env_->path("home");
    const std::string cache = home + "/.cache/morvaly/quillforge/";
    const std::string dead = std::to_string(ended_pid());
    const std::string outside = home + "/outside.txt";

    // Made by the user (nobody), except where another owner is named.
    struct entry {
        std::string name;
        enum { file, link, dir } kind;
        bool stays;
    };
    const std::string held = temp + "qf_nobody_3.ps";
    ASSERT_TRUE(write_file(held, "job"));
    live_ = start_holder(held);
    ASSERT_GT(live_, 0);
    ASSERT_TRUE(eventually([&] { return process_runs_as(live_, nobody); }));
    const std::string live = std::to_string(live_);
    const std::string root_pid = std::to_string(getpid());
    std::vector<entry> temp_entries = {
        {"qf_nobody_3.ps", entry::file, true},            // a live process reads it
        {"qf_nobody_4.ps", entry::file, false},           // an earlier run's, unused
        {"qf_nobody_5_Ab12cd.ppd", entry::file, false},
        {"qf_bob_3.ps", entry::file, true},               // another user's name
        {"qf" + live + "_5.tmp.ps", entry::file, true},   // its process runs as the user
        {"qf" + dead + "_5.tmp.ps", entry::file, false},  // its process has ended
        {"qf" + root_pid + "_5.tmp.ps", entry::file, false},  // that pid is another user's
        {"qf" + dead + "_7.tmp", entry::link, false},     // a link goes, its target stays
        {"qf" + dead + "_8.tmp", entry::dir, true},       // a directory stays
        {"notes.txt", entry::file, true},
    };
    ASSERT_TRUE(write_file(outside, "keep me"));
    for (const entry &e : temp_entries) {
        std::string path = temp + e.name;
        if (e.kind == entry::file && path != held) {
            ASSERT_TRUE(write_file(path, "x"));
        } else if (e.kind == entry::link) {
            ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
        } else if (e.kind == entry::dir) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        }
        ASSERT_EQ(lchown(path.c_str(), nobody, nobody), 0);
    }
    // Another user's file of a stale name stays.
    const std::string foreign = temp + "qf" + dead + "_6.tmp.ps";
    ASSERT_TRUE(write_file(foreign, "root's"));

    // Preview caches: a running composer's, ended ones with files, a subdirectory and a link,
    // and a link in the place of a cache.
    const std::string elsewhere = home + "/elsewhere";
    ASSERT_EQ(g_os->make_dirs(elsewhere.c_str()), 0);
    ASSERT_TRUE(write_file(elsewhere + "/precious.tif", "x"));
    const std::string dead2 = std::to_string(ended_pid()), dead3 = std::to_string(ended_pid());
    ASSERT_EQ(g_os->make_dirs((cache + "preview_pid" + live + "/level").c_str()), 0);
    ASSERT_EQ(g_os->make_dirs((cache + "preview_pid" + dead + "/sub").c_str()), 0);
    ASSERT_EQ(g_os->make_dirs((cache + "preview_pid" + dead2).c_str()), 0);
    for (const std::string &f : {"preview_pid" + live + "/a.tif", "preview_pid" + dead + "/b.tif",
                                 "preview_pid" + dead + "/sub/c.tif",
                                 "preview_pid" + dead2 + "/d.pdf"})
        ASSERT_TRUE(write_file(cache + f, "x"));
    ASSERT_EQ(symlink(outside.c_str(), (cache + "preview_pid" + dead + "/e.tif").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (cache + "preview_pid" + dead3).c_str()), 0);
    const char *const chown_home[] = {"chown", "-hR", "65534:65534", home.c_str(), nullptr};
    ASSERT_EQ(g_os->run_command(chown_home), 0);

    EXPECT_EQ(run_as_child(nobody, nobody, [&] {
                  // The daemon's layer as nobody has it.
                  std::string log = env_->path("log/quillforge/cleanup.log");
                  FILE *f = std::fopen(log.c_str(), "a");
                  stop_layer();
                  start_layer(env_->path("system.cfg"), home, QF_LOG_MONITOR, f);
                  ASSERT_STREQ(g_os->get_user_name(), "nobody");
                  EXPECT_EQ(cleanup_temp_jobs(), 0);
                  EXPECT_EQ(cleanup_preview_cache(), 0);
              }),
              0);

    for (const entry &e : temp_entries) {
        struct stat st;
        EXPECT_EQ(lstat((temp + e.name).c_str(), &st) == 0, e.stays) << e.name;
    }
    EXPECT_TRUE(exists(foreign));
    EXPECT_EQ(read_file(outside), "keep me");

    EXPECT_TRUE(exists(cache + "preview_pid" + live + "/a.tif"));
    EXPECT_TRUE(exists(cache + "preview_pid" + live + "/level"));
    // One level: the files go, the subdirectory and so its directory stay.
    EXPECT_FALSE(exists(cache + "preview_pid" + dead + "/b.tif"));
    struct stat st;
    EXPECT_NE(lstat((cache + "preview_pid" + dead + "/e.tif").c_str(), &st), 0);
    EXPECT_TRUE(exists(cache + "preview_pid" + dead + "/sub/c.tif"));
    EXPECT_FALSE(exists(cache + "preview_pid" + dead2));
    // A link in the place of a cache is removed; what it pointed to is untouched.
    EXPECT_NE(lstat((cache + "preview_pid" + dead3).c_str(), &st), 0);
    EXPECT_TRUE(exists(elsewhere + "/precious.tif"));

    std::string log = read_file(env_->path("log/quillforge/cleanup.log"));
    for (const std::string &line :
         {"Monitor: removed stale temporary file " + temp + "qf_nobody_4.ps\n",
          "Monitor: temporary file still in use stays " + held + "\n",
          "Monitor: stale temporary directory stays " + temp + "qf" + dead + "_8.tmp\n",
          "Monitor: subdirectory stays " + cache + "preview_pid" + dead + "/sub\n",
          "Monitor: stale preview cache stays " + cache + "preview_pid" + dead + "\n",
          "Monitor: removed stale preview cache " + cache + "preview_pid" + dead2 + "\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

} // namespace
