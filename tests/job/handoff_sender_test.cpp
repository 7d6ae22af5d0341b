// The filter's job hand-off sender: the daemon connection and its peer check against sockets
// of the job's user, of root, of another user and planted links, and the frame sequences of
// preview and raw-container jobs read back by the shared frame reader.
#include <gtest/gtest.h>

#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "job/daemon_socket.h"
#include "job/filter_class.h"
#include "job/frame_reader.h"
#include "job/handoff_sender.h"

namespace qf_test {
namespace {

// The payload is the frame's chunks joined, with any NUL bytes kept, so terminators are part of
// every comparison.
struct got_frame {
    std::string tag, payload;
};

// Every frame until the other end closes.
std::vector<got_frame> read_frames(int fd)
{
    std::vector<got_frame> frames;
    // Any result other than 1 ends the list: a closed connection, a broken frame or 5000 ms of
    // silence. The reason is not reported, so callers notice an early end by the number of frames.
    filter::frame_reader reader(fd, filter::daemon_chunk_size, 5000);
    while (reader.next_frame() == 1) {
        got_frame f{reader.tag(), ""};
        const unsigned char *p;
        int n;
        // A frame of length 0 skips this loop and is still recorded, with an empty payload.
        while ((n = reader.next_chunk(&p)) > 0)
            f.payload.append(reinterpret_cast<const char *>(p), (size_t)n);
        frames.push_back(f);
    }
    return frames;
}

// A text payload as it travels, with its terminating NUL. An empty text is therefore one byte long
// and differs from a frame without payload such as BJOB.
std::string text(const std::string &s)
{
    return s + std::string(1, '\0');
}

class handoff_sender_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        job = filter_class::create();
        ASSERT_NE(job, nullptr);
        // The socket directory must be reachable by peers of other users.
        chmod(env_->root().c_str(), 0755);
        chmod(env_->path("socket").c_str(), 01777);
    }
    void TearDown() override
    {
        // SetUp may have stopped before the job existed. Otherwise this closes a socket that a
        // test left in the job.
        if (job)
            cupsfilter::close_monitor_socket(job);
        filter_class::destroy(job);
        for (pid_t pid : peers) {
            // A peer that got as far as listening never exits by itself, so it is killed first;
            // waitpid would block otherwise.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        env_test::TearDown();
    }
    // A listening socket at path owned by a peer running as uid (binding as root, then
    // listening under uid, whose credentials the connection shows). The peer accepts one
    // connection and keeps it until killed.
    void listen_as(const std::string &path, uid_t uid)
    {
        // The pipe tells the parent when the peer is listening. Without it a test could connect
        // between bind and listen and be refused.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un sa = unix_address(path);
            if (fd < 0 || bind(fd, (sockaddr *)&sa, sizeof(sa)) != 0)
                _exit(1);
            // The group is changed before the user, because setgid would no longer be permitted
            // once root is given up.
            if (uid != 0 && (setgid(65534) != 0 || setuid(uid) != 0))
                _exit(1);
            if (listen(fd, 4) != 0)
                _exit(1);
            (void)!write(ready[1], "r", 1);
            int c = accept(fd, nullptr, nullptr);
            pause();
            _exit(c >= 0 ? 0 : 1);
        }
        // With the parent's write end closed, a peer that exits early makes the read below return
        // 0 and fail the assertion instead of blocking forever.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        peers.push_back(pid);
    }
    filter_class *job = nullptr;
    std::vector<pid_t> peers;
};

// Gives (uid_t)-1 for an unknown account, which the test checks before any peer tries to run under
// it.
uid_t uid_of(const char *name)
{
    struct passwd *pw = getpwnam(name);
    return pw ? pw->pw_uid : (uid_t)-1;
}

TEST_F(handoff_sender_test, ConnectsOnlyToTheUsersOwnSocket)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "peers of other users need root";
    uid_t lp = uid_of("lp"), nobody = uid_of("nobody");
    ASSERT_NE(lp, (uid_t)-1);
    ASSERT_NE(nobody, (uid_t)-1);
    std::string lp_socket = env_->path("socket/quillforge.lp.socket");
    struct connect_case {
        const char *name;
        std::function<void()> prepare;
        int result;
    } cases[] = {
        {"no daemon", [] {}, -5},
        {"the user's daemon", [&] { listen_as(lp_socket, lp); }, 0},
        {"a daemon run by root", [&] { listen_as(lp_socket, 0); }, 0},
        {"a socket of another user", [&] { listen_as(lp_socket, nobody); }, -5},
        {"a link to the user's socket",
         [&] {
             // The link's target is a live socket of the right user, so the link itself is the
             // only difference from the accepted case.
             listen_as(env_->path("socket/real.socket"), lp);
             ASSERT_EQ(symlink(env_->path("socket/real.socket").c_str(), lp_socket.c_str()), 0);
         },
         -5},
        {"a plain file", [&] { write_file(lp_socket, "x"); }, -5},
    };
    for (const connect_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Bind and symlink both fail on an existing name, so each case starts without the previous
        // one's entries. unlink removes a link itself, not its target. Peers of earlier cases keep
        // running but can no longer be reached by path.
        unlink(lp_socket.c_str());
        unlink(env_->path("socket/real.socket").c_str());
        c.prepare();
        std::strcpy(job->user, "lp");
        EXPECT_EQ(cupsfilter::connect_to_monitor(job), c.result);
        // The job holds a descriptor only after a successful connect, and closing brings it back
        // to -1 for the next case.
        EXPECT_EQ(job->socket >= 0, c.result == 0);
        cupsfilter::close_monitor_socket(job);
        EXPECT_EQ(job->socket, -1);
    }
    // A user name whose socket path does not fit an address: the daemon is absent.
    std::string long_user(120, 'u');
    // The name's 120 characters alone exceed the 107 that fit a socket address, whatever the
    // directory is.
    std::strcpy(job->user, long_user.c_str());
    EXPECT_EQ(cupsfilter::connect_to_monitor(job), -5);
    std::strcpy(job->user, "../lp");
    EXPECT_EQ(cupsfilter::connect_to_monitor(job), -5);
}

TEST_F(handoff_sender_test, PreviewJobFramesInTheirOrder)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string ppd = "*PPD-Adobe: \"4.3\"\n*% test\n";
    write_file(env_->path("q.ppd"), ppd);
    // The job gets one end of the pair directly, without connect_to_monitor. close_monitor_socket
    // closes that end later, so the test itself closes only fds[0].
    job->socket = fds[1];
    std::strcpy(job->printer, "Photo");
    std::strcpy(job->queue, "photoq");
    // Quotes, a dollar sign and backquotes must arrive unchanged, neither escaped nor removed.
    std::strcpy(job->title, "a \"title\" $x `y`");
    std::strcpy(job->user, "alice");
    std::strcpy(job->jobid, "42");
    std::strcpy(job->ppdfile, env_->path("q.ppd").c_str());
    job->copies = 3;
    EXPECT_EQ(cupsfilter::send_job_header(job), 0);
    EXPECT_EQ(cupsfilter::send_data_message(job, "%PDF", 4), 0);
    EXPECT_EQ(cupsfilter::send_end_of_job(job), 0);
    // Closing before reading lets read_frames see the end of the connection instead of waiting for
    // its time-out. The frames are small enough to stay in the socket buffer until then.
    cupsfilter::close_monitor_socket(job);
    std::vector<got_frame> f = read_frames(fds[0]);
    close(fds[0]);
    // The first ten frames come from send_job_header; the queue name appears twice, as QUEU and
    // ONAM. PPDF and DATA carry plain bytes without a NUL, while EJOB carries a single NUL.
    std::vector<got_frame> want = {
        {"BJOB", ""},
        {"PNAM", text("Photo")},
        {"QUEU", text("photoq")},
        {"ONAM", text("photoq")},
        {"JNAM", text("a \"title\" $x `y`")},
        {"UNAM", text("alice")},
        {"COPY", text("3")},
        {"JOPT", text("")},
        {"JOID", text("42")},
        {"PPDF", ppd},
        {"DATA", "%PDF"},
        {"EJOB", text("")},
    };
    // Fatal on a mismatch, because the loop indexes f by the length of want.
    ASSERT_EQ(f.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(f[i].tag, want[i].tag) << i;
        EXPECT_EQ(f[i].payload, want[i].payload) << want[i].tag;
    }
}

TEST_F(handoff_sender_test, HeaderStopsAtTheFirstFailure)
{
    write_file(env_->path("empty.ppd"), "");
    // A PPD that cannot be read ends the header before PPDF, with the reader's result.
    struct stop_case {
        const char *ppd;
        int result;
    } cases[] = {{"missing.ppd", 1}, {"empty.ppd", -1}};
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.ppd);
        int fds[2];
        // Each case needs a new pair, since both ends are closed at its end.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        job->socket = fds[1];
        std::strcpy(job->ppdfile, env_->path(c.ppd).c_str());
        EXPECT_EQ(cupsfilter::send_job_header(job), c.result);
        cupsfilter::close_monitor_socket(job);
        std::vector<got_frame> f = read_frames(fds[0]);
        close(fds[0]);
        // A full header has ten frames; without PPDF nine remain, the last being JOID.
        ASSERT_EQ(f.size(), 9u);
        EXPECT_EQ(f.back().tag, "JOID");
    }
    // A peer gone before the header: -9 at the first frame.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[0]);
    job->socket = fds[1];
    // The result must come back as an error code; an unhandled SIGPIPE would end the whole test
    // process here.
    EXPECT_EQ(cupsfilter::send_job_header(job), -9);
}

// The raw header has no BJOB, COPY or PPDF frame: it names the driver in DRIV and ends with STAM,
// whose payload is an empty text. PNAM and JNAM are sent even though this test sets neither
// printer nor title.
TEST_F(handoff_sender_test, RawHeaderCarriesTheDriver)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    job->socket = fds[1];
    std::strcpy(job->queue, "q");
    std::strcpy(job->driver, "Image_TIFF");
    std::strcpy(job->user, "bob");
    std::strcpy(job->jobid, "7");
    EXPECT_EQ(cupsfilter::send_raw_header(job), 0);
    cupsfilter::close_monitor_socket(job);
    std::vector<got_frame> f = read_frames(fds[0]);
    close(fds[0]);
    std::vector<std::string> tags;
    for (const got_frame &g : f)
        tags.push_back(g.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"PNAM", "QUEU", "DRIV", "JNAM", "UNAM", "JOID",
                                              "STAM"}));
    // The tag comparison above does not stop the test, so this guards the indexes 2 and 6.
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[2].payload, text("Image_TIFF"));
    EXPECT_EQ(f[6].payload, text(""));
}

} // namespace
} // namespace qf_test
