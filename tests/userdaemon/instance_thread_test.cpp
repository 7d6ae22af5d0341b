// A connection of the user daemon served in-process on a socket pair: the job's road to the
// renderer (files, argument list, inherited descriptor, fallback), the frames a client may
// send, and every way a job can arrive broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "common/dialog_server.h"
#include "daemon_fixture.h"
#include "instance_thread.h"

namespace {

using namespace qf_test;

// Marks every descriptor of the test process close-on-exec, so that what a started renderer
// inherits is what the daemon's code gives it.
void close_on_exec_everything()
{
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        int fd = std::atoi(e->d_name);
        if (fd > 2 && fd != dirfd(d))
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    closedir(d);
}

class instance_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        bin_ = env_->path("bin");
        link_standin(bin_, "quillforge-composer");
        link_standin(bin_, "quillforge-nogui");
        path_.set((bin_ + ":/usr/bin:/bin").c_str());
        record_.set(env_->path("record").c_str());
        mkdir(env_->path("copies").c_str(), 0700);
        copy_dir_.set(env_->path("copies").c_str());
        composer_exit_.set(nullptr);
        nogui_exit_.set(nullptr);
        close_on_exec_everything();
    }

    struct served {
        int fd;                     // the daemon's descriptor of the connection
        unsigned long long ino;     // its inode
        std::string answer;         // what the daemon sent back
        double seconds;             // how long the connection's thread ran
    };

    // Sends bytes on a fresh socket pair whose other end InstanceThread serves as connection
    // number; then the client ends its sending side (keep_open: it stays connected until the
    // thread is done; close_all: it is gone at once) and collects the daemon's answer.
    enum client_end { shut_write, keep_open, close_all };
    served serve(const std::string &bytes, int number = 0, client_end end = shut_write)
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        struct stat st;
        fstat(fds[0], &st);
        served s = {fds[0], (unsigned long long)st.st_ino, "", 0};
        auto start = std::chrono::steady_clock::now();
        std::thread daemon(InstanceThread, new instance_args{fds[0], number, &settings_});
        std::thread client([&] {
            size_t at = 0;
            while (at < bytes.size()) {
                ssize_t n = send(fds[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += (size_t)n;
            }
            if (end == shut_write)
                shutdown(fds[1], SHUT_WR);
            else if (end == close_all)
                close(fds[1]);
        });
        daemon.join();
        s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        client.join();
        if (end != close_all) {
            char buf[4096];
            ssize_t n;
            while ((n = recv(fds[1], buf, sizeof(buf), MSG_DONTWAIT)) > 0)
                s.answer.append(buf, (size_t)n);
            close(fds[1]);
        }
        return s;
    }

    std::vector<standin_start> starts() { return read_standin_record(env_->path("record")); }
    std::vector<std::string> job_files() { return entries_with_prefix(env_->path("temp"), "qf_"); }
    std::string user() { return g_os->get_user_name(); }

    // The argument list the daemon must give for job, with its files' paths as started.
    std::vector<std::string> expected_args(const handoff_job &job, const char *program,
                                           const standin_start &got, int fd)
    {
        std::vector<std::string> a = {program};
        if (std::strcmp(program, "quillforge-nogui") == 0)
            a.push_back("--nogui");
        size_t at = a.size();
        a.insert(a.end(), {"--printer=" + job.queue, "--queue=0000", "--jobname=" + job.title,
                           "--jobid=" + job.jobid, "--user=" + job.user});
        // The two files: private, numbered by the connection, with a random part.
        std::string ppd = got.args.size() > at + 5 ? got.args[at + 5] : "";
        std::string ps = got.args.size() > at + 6 ? got.args[at + 6] : "";
        a.push_back(ppd);
        a.push_back(ps);
        a.insert(a.end(), {"--options=" + job.options, "--copies=" + job.copies});
        if (job.with_output_queue)
            a.push_back("--outprinter=" + job.queue);
        a.push_back("--outsocket=" + std::to_string(fd));
        return a;
    }

    instance_settings settings_ = {1000, 300, 50, 300};
    std::string bin_;
    scoped_env path_{"PATH"};
    scoped_env record_{"QF_STANDIN_RECORD"};
    scoped_env copy_dir_{"QF_STANDIN_COPY_DIR"};
    scoped_env composer_exit_{"QF_STANDIN_COMPOSER_EXIT"};
    scoped_env nogui_exit_{"QF_STANDIN_NOGUI_EXIT"};
};

TEST_F(instance_test, HandedOverJobStartsTheComposerWithItsFilesAndConnection)
{
    handoff_job job;
    job.title = "a \"quoted\" $HOME `id` title";
    job.data = std::string(10000, 'D') + "end";
    served s = serve(joined(handoff_frames(job)), 7);

    std::vector<standin_start> got = starts();
    ASSERT_EQ(got.size(), 1u) << env_->log();
    EXPECT_EQ(got[0].args, expected_args(job, "quillforge-composer", got[0], s.fd));
    std::string prefix = env_->path("temp") + "/qf_" + user() + "_7_";
    ASSERT_GE(got[0].args.size(), 8u);
    for (auto [arg, opt, suffix] : {std::tuple{got[0].args[6], "--ppdfile=", ".ppd"},
                                    std::tuple{got[0].args[7], "--psfile=", ".ps"}}) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(arg.compare(0, std::strlen(opt) + prefix.size(), opt + prefix), 0);
        std::string name = arg.substr(std::strlen(opt) + prefix.size());
        EXPECT_EQ(name.size(), 6 + std::strlen(suffix));   // the random part, then the suffix
        EXPECT_EQ(name.substr(6), suffix);
    }
    // The connection is the child's one inherited descriptor, under the same number; the
    // client had closed, so announcing raw data there fails and the renderer uses its queue.
    EXPECT_EQ(got[0].fds, std::to_string(s.fd));
    EXPECT_EQ(got[0].outsocket,
              std::to_string(s.fd) + " open 1 socket 1 ino " + std::to_string(s.ino) + " braw failed");
    EXPECT_EQ(read_file(env_->path("copies/quillforge-composer.ps")), job.data);
    EXPECT_EQ(read_file(env_->path("copies/quillforge-composer.ppd")), job.ppd);
    EXPECT_EQ(read_file(env_->path("copies/quillforge-composer.modes")), "600\n600\n");
    EXPECT_TRUE(job_files().empty());   // gone once the composer has ended
    std::string log = env_->log();
    EXPECT_NE(log.find("InstanceThread: commandline 'quillforge-composer --printer=queue1"),
              std::string::npos);
    EXPECT_NE(log.find("InstanceThread: exitting."), std::string::npos);
    EXPECT_EQ(log.find("retry with nogui"), std::string::npos);
}

TEST_F(instance_test, PlantedNamesAreNeverOpened)
{
    // Links and files under the names a daemon of fixed names would take, planted before the
    // job: none of them is opened, followed or removed.
    std::string victim = env_->path("victim");
    ASSERT_TRUE(write_file(victim, "precious"));
    std::string base = env_->path("temp") + "/qf_" + user() + "_3";
    ASSERT_EQ(symlink(victim.c_str(), (base + ".ps").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (base + ".ppd").c_str()), 0);
    ASSERT_TRUE(write_file(base + "_.ps", "planted"));
    handoff_job job;
    serve(joined(handoff_frames(job)), 3);
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(read_file(env_->path("copies/quillforge-composer.ps")), job.data);
    EXPECT_EQ(read_file(victim), "precious");
    std::vector<std::string> left = job_files();
    std::sort(left.begin(), left.end());
    std::string name = "qf_" + user() + "_3";
    EXPECT_EQ(left, (std::vector<std::string>{name + ".ppd", name + ".ps", name + "_.ps"}));
}

TEST_F(instance_test, FailedComposerIsFollowedByNogui)
{
    struct c {
        const char *name;
        const char *composer;   // nullptr: not in the search path
        const char *nogui;
        int composer_result;
        bool fallback_fails;
    } cases[] = {
        {"composer missing", nullptr, "0", 127, false},
        {"composer fails", "1", "0", 1, false},
        {"composer killed", "kill", "0", 128 + SIGKILL, false},
        {"both fail", "3", "1", 3, true},
    };
    handoff_job job;
    job.with_output_queue = false;
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        unlink(env_->path("record").c_str());
        env_->clear_log();
        unlink((bin_ + "/quillforge-composer").c_str());
        if (k.composer)
            link_standin(bin_, "quillforge-composer");
        composer_exit_.set(k.composer);
        nogui_exit_.set(k.nogui);
        served s = serve(joined(handoff_frames(job)));

        std::vector<standin_start> got = starts();
        size_t nogui = k.composer ? 1 : 0;
        ASSERT_EQ(got.size(), nogui + 1);
        EXPECT_EQ(got[nogui].args, expected_args(job, "quillforge-nogui", got[nogui], s.fd));
        // Without ONAM no output queue: the list ends with the copies and the socket.
        EXPECT_EQ(got[nogui].args.back(), "--outsocket=" + std::to_string(s.fd));
        EXPECT_EQ(got[nogui].outsocket.substr(got[nogui].outsocket.size() - 6), "failed");
        std::string log = env_->log();
        EXPECT_NE(log.find("result " + std::to_string(k.composer_result) + "\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("InstanceThread: cmdproc->execute failed, retry with nogui"),
                  std::string::npos);
        EXPECT_EQ(log.find("InstanceThread: cmdproc->execute failed'") != std::string::npos,
                  k.fallback_fails);
        EXPECT_TRUE(job_files().empty());
    }
}

TEST_F(instance_test, ClientStillConnectedAfterTheJobIsCutOff)
{
    // A filter that does not close after EJOB would leave the renderer's raw data unread in
    // the socket buffer: after the wait the connection is shut down and the announcement fails.
    handoff_job job;
    served s = serve(joined(handoff_frames(job)), 0, keep_open);
    std::vector<standin_start> got = starts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].outsocket.substr(got[0].outsocket.size() - 11), "braw failed");
    EXPECT_GE(s.seconds, settings_.close_wait_ms / 1000.0 - 0.05);
    EXPECT_NE(env_->log().find("client still connected after 1000 ms"), std::string::npos);
}

TEST_F(instance_test, BrokenHandOffNeverStarts)
{
    handoff_job job;
    job.data = std::string(9000, 'x');   // three DATA frames
    std::vector<std::string> frames = handoff_frames(job);
    size_t first_data = 0;
    while (frames[first_data].compare(0, 4, "DATA") != 0)
        first_data++;
    // The peer ends after each whole message k, and in the middle of each message.
    for (size_t k = 0; k < frames.size(); k++) {
        for (bool mid : {false, true}) {
            SCOPED_TRACE(std::to_string(k) + (mid ? " and a half" : ""));
            env_->clear_log();
            std::vector<std::string> sent(frames.begin(), frames.begin() + (long)k);
            if (mid)
                sent.push_back(frames[k].substr(0, frames[k].size() / 2));
            serve(joined(sent));
            EXPECT_TRUE(starts().empty());
            EXPECT_TRUE(job_files().empty());
            std::string log = env_->log();
            bool data = k > first_data || (k == first_data && mid && frames[k].size() > 16);
            EXPECT_NE(log.find(data ? "InstanceThread: incomplete job, not printed"
                                    : "InstanceThread: no data received"),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(instance_test, FramesOutOfTheOrdinary)
{
    handoff_job job;
    std::string title70000 = std::string(69999, 'T');
    std::string options = std::string(100000, 'o');   // spans two reads of the daemon
    struct c {
        const char *name;
        std::string bytes;
        bool starts;
        std::string log;       // a line the log must hold
        std::string arg;       // an argument the composer must get
    } cases[] = {
        {"empty ALRT asks nothing", frame("ALRT", "") + joined(handoff_frames(job)), true, "", ""},
        {"unknown tag skipped", frame("ABCD", text("what")) + joined(handoff_frames(job)), true,
         "command 'ABCD' string 'what'", ""},
        {"70000-byte title cut to its field", [&] {
             handoff_job j = job;
             j.title = title70000;
             return joined(handoff_frames(j));
         }(), true, "", "--jobname=" + title70000.substr(0, 1023)},
        {"options gathered across reads", [&] {
             handoff_job j = job;
             j.options = options;
             return joined(handoff_frames(j));
         }(), true, "", "--options=" + options},
        {"user and queue with path parts stay arguments", [&] {
             handoff_job j = job;
             j.user = "../../x";
             j.queue = "a/../b";
             return joined(handoff_frames(j));
         }(), true, "", "--printer=a/../b"},
        {"options over 1 MiB end the connection", [&] {
             handoff_job j = job;
             j.options = std::string((1u << 20) + 1, 'o');
             return joined(handoff_frames(j));
         }(), false, "over the limit, connection ended", ""},
        {"length with the high bit set is just long",
         [&] {
             std::vector<std::string> f = handoff_frames(job);
             f.resize(f.size() - 2);   // without its DATA and EJOB
             return joined(f) + frame_header("DATA", 0x80000010u) + std::string(70000, 'd');
         }(),
         false, "InstanceThread: incomplete job, not printed", ""},
        {"empty EJOB ends nothing", [&] {
             std::vector<std::string> f = handoff_frames(job);
             f.back() = frame("EJOB", "");
             return joined(f);
         }(), false, "InstanceThread: incomplete job, not printed", ""},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        unlink(env_->path("record").c_str());
        env_->clear_log();
        served s = serve(k.bytes);
        EXPECT_EQ(s.answer, "");   // nothing here asks for an answer
        std::vector<standin_start> got = starts();
        EXPECT_EQ(got.size(), k.starts ? 1u : 0u);
        std::string log = env_->log();
        if (!k.log.empty()) {
            EXPECT_NE(log.find(k.log), std::string::npos) << log.substr(0, 2000);
        }
        if (!k.arg.empty() && !got.empty()) {
            EXPECT_NE(std::find(got[0].args.begin(), got[0].args.end(), k.arg), got[0].args.end());
        }
        EXPECT_TRUE(job_files().empty());
    }
}

// The header of a raw-container job and its end: logged, nothing started, and the end answered
// at once with a result of 0, so that the filter has nothing to wait for.
TEST_F(instance_test, RawJobEndIsAnsweredAtOnce)
{
    env_->clear_log();
    served s = serve(frame("PNAM", text("p")) + frame("QUEU", text("q")) + frame("DRIV", text("d")) +
                     frame("STAM", std::string(1, '\0')) + frame("STOM", std::string(1, '\0')));
    EXPECT_EQ(s.answer, frame("MSGR", std::string(4, '\0')));
    EXPECT_TRUE(starts().empty());
    EXPECT_NE(env_->log().find("command 'STAM' string ''"), std::string::npos) << env_->log();
    EXPECT_TRUE(job_files().empty());
}

TEST_F(instance_test, FullDiskDropsTheJob)
{
    handoff_job job;
    job.data = std::string(3 << 20, 'F');
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    struct rlimit small = old;
    small.rlim_cur = 1 << 20;   // the job files fill up; the log stays far below
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    serve(joined(handoff_frames(job)));
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &before, nullptr);

    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(job_files().empty());
    std::string log = env_->log();
    EXPECT_NE(log.find("InstanceThread: writing the job file failed: File too large"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("InstanceThread: incomplete job, not printed"), std::string::npos);
}

TEST_F(instance_test, TwoConnectionsAtOnceKeepTheirOwnFiles)
{
    handoff_job a, b;
    a.data = std::string(200000, 'a');
    b.data = std::string(200000, 'b');
    b.title = "second";
    served sa, sb;
    std::thread ta([&] { sa = serve(joined(handoff_frames(a)), 4); });
    std::thread tb([&] { sb = serve(joined(handoff_frames(b)), 5); });
    ta.join();
    tb.join();
    std::vector<standin_start> got = starts();
    ASSERT_EQ(got.size(), 2u);
    std::map<std::string, std::string> ps;
    for (const standin_start &g : got)
        ps[g.args[3]] = g.args[7];
    ASSERT_EQ(ps.size(), 2u);
    std::string pre = "--psfile=" + env_->path("temp") + "/qf_" + user() + "_";
    EXPECT_EQ(ps["--jobname=report"].compare(0, pre.size() + 2, pre + "4_"), 0);
    EXPECT_EQ(ps["--jobname=second"].compare(0, pre.size() + 2, pre + "5_"), 0);
    EXPECT_TRUE(job_files().empty());
}

TEST_F(instance_test, DialogRequestIsAnsweredWithMsgr)
{
    std::string dir = env_->path("var/quillforge");
    mkdir(dir.c_str(), 0755);
    dir += "/" + user();
    struct c {
        const char *name;
        dialog_modes::server_mode mode;
        int answer;
        client_end end;
        std::string msgr;   // empty: none arrives
    } cases[] = {
        {"first button", dialog_modes::answer_one, 2, shut_write, std::string("\0\0\0\0", 4)},
        {"second button", dialog_modes::answer_one, 1, shut_write, std::string("\0\0\0\1", 4)},
        {"no answer in time", dialog_modes::no_answer, 0, shut_write, std::string("\0\0\0\1", 4)},
        {"client gone before the answer", dialog_modes::answer_one, 2, close_all, ""},
    };
    std::string request = frame("MSGT", text("Print it?")) + frame("MSGY", text("Yes")) +
                          frame("MSGN", text("No")) + frame("ALRT", std::string(1, '\1'));
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        remove_tree(dir);
        dialog_server server(dir, k.mode, 7, 2000, k.answer);
        env_->clear_log();
        served s = serve(request, 0, k.end);
        server.join();
        EXPECT_EQ(server.command, "DIALOG2\x01" "Print it?\x01" "Yes\x01" "No\x01");
        EXPECT_EQ(server.extra, "GFX2000");
        EXPECT_EQ(s.answer, k.msgr.empty() ? "" : frame("MSGR", k.msgr));
        EXPECT_EQ(env_->log().find("the dialog's answer could not be sent") != std::string::npos,
                  k.msgr.empty());
        EXPECT_TRUE(starts().empty());
        EXPECT_TRUE(job_files().empty());
    }
}

} // namespace
