// Tests of two composer processes on one hot folder: each opened as the daemon opens it, on
// Qt's offscreen platform, with the real kernel's locks and directory notices. Only the
// holder of the folder's lock takes dropped files; once it has ended, the other takes the
// next files at its next scan.
#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"
#include "mainwindow/composer_env.h"
#include "mainwindow/lock_holder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using qf_test::exists;

const std::string build_dir = QF_BUILD_DIR;
const std::string composer = build_dir + "/tests/qf-hotfolder-composer";

// Waits up to limit_ms for a condition seen from outside the composers; true once it holds.
bool wait_until(const std::function<bool()> &holds, int limit_ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!holds()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The openings of a file by any process, seen through the kernel's inotify.
class lock_opens {
public:
    explicit lock_opens(const std::string &path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~lock_opens()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    lock_opens(const lock_opens &) = delete;
    lock_opens &operator=(const lock_opens &) = delete;
    bool ok() const { return fd_ >= 0; }
    // The openings seen so far.
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while (fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0)
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->mask & IN_OPEN)
                    count_++;
                p += sizeof(inotify_event) + event->len;
            }
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

class hotfolder_processes_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_ = new qf_test::env();
        ASSERT_EQ(0, qf_test::run_program({"cp", "-r", std::string(QF_TEST_DATA_DIR) + "/share/.",
                                           env_->path("share")}));
        ASSERT_TRUE(qf_test::install_test_profiles(env_->path("share/profiles")));
        ASSERT_TRUE(qf_test::write_file(env_->path("job.ps"),
                                        "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                        "0 0 1 setrgbcolor 20 30 50 60 rectfill showpage\n"));
        ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", org("inbox")}));
    }
    void TearDown() override
    {
        for (pid_t pid : composers_)
            end(pid);
        if (HasFailure())
            for (const std::string &log : logs_)
                std::fprintf(stderr, "%s:\n%s\n", log.c_str(), qf_test::read_file(log).c_str());
        delete env_;
    }

    // The organisation's cache directory shared by the composers of the test's home.
    std::string org(const std::string &rel = "") const
    {
        return env_->path("home/.cache/morvaly") + (rel.empty() ? "" : "/" + rel);
    }
    // Starts a composer with the daemon's arguments for a job on Image_TIFF: its process id.
    pid_t start_composer(int job)
    {
        std::vector<std::string> words = qf_test::composer_env_words(*env_);
        words.insert(words.end(), {
                composer,
                "--printer=Image_TIFF",
                "--queue=000" + std::to_string(job),
                "--jobname=hot folder " + std::to_string(job),
                "--jobid=" + std::to_string(job),
                "--user=tester",
                "--ppdfile=" + build_dir + "/data/ppd/Image_TIFF.ppd",
                "--psfile=" + env_->path("job.ps"),
                "--options=PageSize=A4",
                "--copies=1",
                "--output=" + env_->path("job" + std::to_string(job) + ".tif"),
        });
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        // What the composer writes goes into its own file, shown when a test fails.
        const std::string log = env_->path("composer" + std::to_string(job) + ".log");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = -1;
        const int r = posix_spawnp(&pid, "env", &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        logs_.push_back(log);
        if (r != 0)
            return -1;
        composers_.push_back(pid);
        return pid;
    }
    // Ends a composer as the session's end does (also a stopped one) and waits for it.
    void end(pid_t &pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // The preview cache directory of a composer's process ("" until it has made it).
    std::string preview_dir(pid_t pid) const
    {
        const QString name = QStringLiteral("preview_pid%1").arg(pid);
        QDir dir(QString::fromStdString(org()));
        for (const QString &app : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QDir(dir.filePath(app)).exists(name))
                return dir.filePath(app + QLatin1Char('/') + name).toStdString();
        return "";
    }
    // The process holding the folder's lock, -1 for none.
    pid_t lock_holder() const { return qf_test::lock_holder(org("hotfolderLock.lck")); }
    // A small real picture dropped into the hot folder: written under a hidden name, then
    // renamed, as a program dropping a finished file does.
    bool drop_picture(const std::string &name)
    {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const std::string hidden = org("inbox/." + name);
        return picture.save(QString::fromStdString(hidden), "PNG") &&
               std::rename(hidden.c_str(), org("inbox/" + name).c_str()) == 0;
    }
    bool taken_by(pid_t pid, const std::string &name) const
    {
        const std::string dir = preview_dir(pid);
        return !dir.empty() && exists(dir + "/" + name);
    }

    qf_test::env *env_ = nullptr;
    std::vector<pid_t> composers_;
    std::vector<std::string> logs_;
};

TEST_F(hotfolder_processes_test, OnlyTheLockHolderTakesFilesAndTheOtherFollowsOnceItEnds)
{
    // The first composer holds the folder once it runs; the second starts after it.
    pid_t first = start_composer(1);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_until([&] { return !preview_dir(first).empty(); }));
    ASSERT_TRUE(wait_until([&] { return lock_holder() == first; }));
    pid_t second = start_composer(2);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(wait_until([&] { return !preview_dir(second).empty(); }));

    // Every file dropped goes to the holder.
    for (const char *name : {"one.png", "two.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(drop_picture(name));
        const std::string stem = std::string(name, std::strlen(name) - 4);
        ASSERT_TRUE(wait_until([&] { return !exists(org("inbox/") + name); }));
        EXPECT_TRUE(taken_by(first, stem + "_000.png"));
        EXPECT_FALSE(taken_by(second, stem + "_000.png"));
    }

    // With the holder stopped (its lock kept) the other composer's scans take nothing. Each
    // of its scans tries the lock, which opens the lock file; the holder never opens it
    // again. The folder is changed until the other's scans have gone on for longer than a
    // file must keep still, and the file is still there after the last of them.
    kill(first, SIGSTOP);
    int status = 0;
    ASSERT_EQ(first, waitpid(first, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(first, lock_holder());
    {
        lock_opens opens(org("hotfolderLock.lck"));
        ASSERT_TRUE(opens.ok());
        ASSERT_TRUE(drop_picture("held.png"));
        ASSERT_TRUE(wait_until([&] { return opens.count() > 0; }));
        QElapsedTimer since_first_scan;
        since_first_scan.start();
        int seen = opens.count();
        qint64 last_scan = 0;
        bool poked = false;
        ASSERT_TRUE(wait_until([&] {
            if (opens.count() > seen) {
                seen = opens.count();
                last_scan = since_first_scan.elapsed();
            }
            // A hidden file made or removed is a change of the folder that is not taken.
            poked = !poked;
            if (poked)
                qf_test::write_file(org("inbox/.poke"), "");
            else
                std::remove(org("inbox/.poke").c_str());
            return last_scan > 2500;
        }));
        std::remove(org("inbox/.poke").c_str());
        EXPECT_TRUE(exists(org("inbox/held.png")));
        EXPECT_FALSE(taken_by(second, "held_000.png"));
    }
    kill(first, SIGCONT);
    ASSERT_TRUE(wait_until([&] { return !exists(org("inbox/held.png")); }));
    EXPECT_TRUE(taken_by(first, "held_000.png"));
    EXPECT_FALSE(taken_by(second, "held_000.png"));

    // The holder ends; its lock goes with its process, and the other composer takes the
    // next file at its next scan (at the latest the one this drop starts).
    end(composers_[0]);
    EXPECT_NE(first, lock_holder());
    ASSERT_TRUE(drop_picture("five.png"));
    ASSERT_TRUE(wait_until([&] { return !exists(org("inbox/five.png")); }));
    EXPECT_TRUE(taken_by(second, "five_000.png"));
    EXPECT_EQ(second, lock_holder());
    EXPECT_TRUE(QDir(QString::fromStdString(org("inbox"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
