// Tests of the process core of the system layer (argument vectors, redirection, exit codes,
// detached starts without zombies), its shell-line wrappers with the quoting helper, and the
// log archive started through it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"
#include "system/child_probe.h"
#include "system/shell_quote.h"

namespace {

using os_process = qf_test::env_test;

int own_zombies()
{
    return qf_test::count_children(true);
}

// Waits (generously) until a file holds the expected text.
bool wait_for_text(const std::string &path, const std::string &text)
{
    for (int i = 0; i < 6000; i++) {
        if (qf_test::read_file(path) == text)
            return true;
        usleep(10000);
    }
    return false;
}

// Runs argv with its standard output into a file; returns the exit code, output in *out.
int run_to_file(const std::string &file, const char *const *argv, std::string *out,
                const char *workdir = nullptr)
{
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1000;
    os_class::child_io io = {-1, fd, -1, workdir};
    int pid = 0;
    int r = os_class::start_process(argv, &io, 0, &pid);
    close(fd);
    if (r != 0)
        return r;
    int code = -1000;
    if (os_class::wait_process(pid, &code) != 0)
        return -1001;
    *out = qf_test::read_file(file);
    return code;
}

} // namespace

TEST_F(os_process, RunCommandReturnsTheExitCode)
{
    struct {
        const char *argv[4];
        int code;
    } cases[] = {
        {{"true", nullptr}, 0},
        {{"sh", "-c", "exit 3", nullptr}, 3},
        {{"sh", "-c", "kill -9 $$", nullptr}, 128 + 9},
        {{"/nonexistent/program", nullptr}, 127},
        {{"no-such-program-in-path", nullptr}, 127},
    };
    for (const auto &c : cases)
        EXPECT_EQ(g_os->run_command(c.argv), c.code) << c.argv[0] << " " << (c.argv[2] ? c.argv[2] : "");
    const char *none[] = {nullptr};
    EXPECT_EQ(g_os->run_command(none), -999);
    EXPECT_EQ(own_zombies(), 0);
}

TEST_F(os_process, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    std::string marker = env_->path("pwned");
    std::string arg = "$(touch " + marker + "); `touch " + marker + "` ' \" \\ * ; | & \n end";
    const char *argv[] = {"printf", "%s", arg.c_str(), nullptr};
    std::string out;
    EXPECT_EQ(run_to_file(env_->path("out"), argv, &out), 0);
    EXPECT_EQ(out, arg);
    EXPECT_FALSE(qf_test::exists(marker));
}

TEST_F(os_process, RedirectionAndWorkingDirectory)
{
    std::string in = env_->path("in.txt");
    std::string out = env_->path("out.txt");
    std::string err = env_->path("err.txt");
    ASSERT_TRUE(qf_test::write_file(in, "input line\n"));
    int in_fd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in_fd, 0);
    ASSERT_GE(out_fd, 0);
    ASSERT_GE(err_fd, 0);
    std::string workdir = env_->path("share");
    os_class::child_io io = {in_fd, out_fd, err_fd, workdir.c_str()};
    const char *argv[] = {"sh", "-c", "pwd; cat; echo problem >&2; exit 4", nullptr};
    int pid = 0;
    ASSERT_EQ(os_class::start_process(argv, &io, 0, &pid), 0);
    EXPECT_GT(pid, 0);
    close(in_fd);
    close(out_fd);
    close(err_fd);
    int code = -1;
    ASSERT_EQ(os_class::wait_process(pid, &code), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(qf_test::read_file(out), workdir + "\ninput line\n");
    EXPECT_EQ(qf_test::read_file(err), "problem\n");
    // Already reaped: a second wait fails instead of waiting for another child.
    EXPECT_EQ(os_class::wait_process(pid, &code), -999);

    // A working directory that cannot be entered: the program does not run.
    std::string ran = env_->path("ran");
    std::string line = "touch " + ran;
    const char *touch[] = {"sh", "-c", line.c_str(), nullptr};
    os_class::child_io bad = {-1, -1, -1, "/nonexistent/dir"};
    ASSERT_EQ(os_class::start_process(touch, &bad, 0, &pid), 0);
    ASSERT_EQ(os_class::wait_process(pid, &code), 0);
    EXPECT_EQ(code, 127);
    EXPECT_FALSE(qf_test::exists(ran));
}

TEST_F(os_process, OneKeptDescriptorIsInheritedUnderItsNumber)
{
    // Two close-on-exec sockets; only the kept one is open in the child, under its number, and
    // still the same connection (the child writes through it).
    int kept[2], other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, kept), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    std::string out = env_->path("fds");
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out_fd, 0);
    std::string script = "for f in " + std::to_string(kept[1]) + " " + std::to_string(other[1]) +
                         "; do [ -e /proc/self/fd/$f ] && echo open $f; done; "
                         "printf via >&" + std::to_string(kept[1]);
    const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
    os_class::child_io io = {-1, out_fd, -1, nullptr, kept[1]};
    int pid = 0;
    ASSERT_EQ(os_class::start_process(argv, &io, 0, &pid), 0);
    close(out_fd);
    int code = -1;
    ASSERT_EQ(os_class::wait_process(pid, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(qf_test::read_file(out), "open " + std::to_string(kept[1]) + "\n");
    char buf[8] = {};
    EXPECT_EQ(read(kept[0], buf, sizeof(buf)), 3);
    EXPECT_STREQ(buf, "via");
    // The parent's descriptor keeps its close-on-exec flag.
    EXPECT_EQ(fcntl(kept[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    for (int fd : {kept[0], kept[1], other[0], other[1]})
        close(fd);
}

TEST_F(os_process, PollProcessTellsRunningFromEnded)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    os_class::child_io io = {fds[0], -1, -1, nullptr};
    const char *argv[] = {"sh", "-c", "read x; exit 6", nullptr};
    int pid = 0;
    ASSERT_EQ(os_class::start_process(argv, &io, 0, &pid), 0);
    close(fds[0]);
    int code = -1;
    EXPECT_EQ(os_class::poll_process(pid, &code), 0); // blocked on its input
    ASSERT_EQ(write(fds[1], "go\n", 3), 3);
    close(fds[1]);
    int r = 0;
    for (int i = 0; i < 6000 && (r = os_class::poll_process(pid, &code)) == 0; i++)
        usleep(10000);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(code, 6);
}

TEST_F(os_process, DetachedStartLeavesNoZombie)
{
    // The program reports its own id, then ends; the caller never waits for it.
    std::string pidfile = env_->path("pid");
    std::string donefile = env_->path("done");
    std::string script = "echo $$ > " + pidfile + "; echo done > " + donefile;
    const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
    ASSERT_EQ(g_os->run_detached(argv), 0);
    EXPECT_EQ(own_zombies(), 0); // the intermediate process is reaped at once
    ASSERT_TRUE(wait_for_text(donefile, "done\n"));
    int child = std::atoi(qf_test::read_file(pidfile).c_str());
    ASSERT_GT(child, 0);
    // The program was never this process's child, so it cannot stay behind as our zombie.
    errno = 0;
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(own_zombies(), 0);

    // The command-line form over the same core.
    std::string line_done = env_->path("line_done");
    std::string line = "echo ok > " + line_done;
    EXPECT_EQ(g_os->run_detached(line.c_str()), 0);
    EXPECT_TRUE(wait_for_text(line_done, "ok\n"));
    EXPECT_EQ(g_os->run_detached2(("echo ok2 > " + line_done).c_str()), 0);
    EXPECT_TRUE(wait_for_text(line_done, "ok2\n"));
    EXPECT_EQ(own_zombies(), 0);
}

TEST_F(os_process, CommandLineWrapperAndItsCap)
{
    EXPECT_EQ(g_os->run_command("exit 5"), 5);
    EXPECT_EQ(g_os->run_command("true"), 0);

    // The longest line allowed still runs; one character more is refused, not cut.
    std::string fits = ": " + std::string(QF_SHELL_LINE_MAX - 1 - 2 - 8, 'a') + "; exit 9";
    ASSERT_EQ(fits.size(), (size_t)QF_SHELL_LINE_MAX - 1);
    EXPECT_EQ(g_os->run_command(fits.c_str()), 9);
    std::string marker = env_->path("ran");
    std::string too_long = "touch " + marker + "; : " + std::string(QF_SHELL_LINE_MAX, 'b');
    env_->clear_log();
    EXPECT_EQ(g_os->run_command(too_long.c_str()), -999);
    EXPECT_EQ(g_os->run_detached(too_long.c_str()), -999);
    EXPECT_FALSE(qf_test::exists(marker));
    EXPECT_EQ(env_->log(), "os::run_command: command line refused (too long)\n"
                           "os::run_detached: command line refused (too long)\n");
}

TEST_F(os_process, QuotedValuesSurviveTheShellExactly)
{
    std::string marker = env_->path("pwned");
    const std::string values[] = {
        "",
        "plain",
        "it's",
        "''''",
        "a b\tc\nd",
        "$(touch " + marker + ")",
        "`touch " + marker + "`; touch " + marker,
        "\"$HOME\" \\ * ? [a] ~ # ! & | < > ;",
    };
    for (const std::string &v : values) {
        char line[QF_SHELL_LINE_MAX] = "printf %s ";
        ASSERT_EQ(shell_quote_append(line, sizeof(line), v.c_str()), 0);
        const char *argv[] = {"/bin/sh", "-c", line, nullptr};
        std::string out;
        EXPECT_EQ(run_to_file(env_->path("out"), argv, &out), 0) << line;
        EXPECT_EQ(out, v) << line;
    }
    EXPECT_FALSE(qf_test::exists(marker));
}

TEST_F(os_process, QuotingRefusesALineOverItsCap)
{
    struct {
        size_t cap;
        const char *start;
        const char *value;
        int result;
        const char *line; // the line afterwards
    } cases[] = {
        {8, "ab", "cde", 0, "ab'cde'"},      // 7 characters and the terminator: fits
        {7, "ab", "cde", -999, "ab"},        // one short: refused, line unchanged
        {11, "x ", "a'b", 0, "x 'a'\\''b'"}, // the quote costs four characters
        {10, "x ", "a'b", -999, "x "},
        {3, "", "", 0, "''"},
        {2, "", "", -999, ""},
    };
    for (const auto &c : cases) {
        char line[64];
        std::strcpy(line, c.start);
        EXPECT_EQ(shell_quote_append(line, c.cap, c.value), c.result) << c.cap << c.value;
        EXPECT_STREQ(line, c.line);
    }
    char line[8] = "ab";
    EXPECT_EQ(shell_text_append(line, sizeof(line), "cdefg"), 0);
    EXPECT_STREQ(line, "abcdefg");
    EXPECT_EQ(shell_text_append(line, sizeof(line), "h"), -999);
    EXPECT_STREQ(line, "abcdefg");
}

TEST_F(os_process, LogArchiveRunsTheScriptWithOneArgument)
{
    // A home whose name would break a double-quoted shell line.
    // The marker would appear in the working directory of a shell that ran the name.
    std::string marker = "qf_archive_pwned";
    unlink(marker.c_str());
    std::string home = env_->path("ho\"me $(touch " + marker + ") `touch " + marker + "` it's");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    std::string script = env_->path("filters/create-logfile");
    ASSERT_TRUE(qf_test::write_file(script, "#!/bin/sh\n"
                                            "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"\n"
                                            ": > \"$1\"\n"
                                            "exit ${QF_TEST_ARCHIVE_EXIT:-0}\n"));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    os_class os;
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    os.set_logfile(log);
    os.set_home_override(home.c_str());
    os.init(env_->path("system.cfg").c_str());

    // The archive is named after the date; accept the date before or after the call.
    auto archive_now = [&os, &home]() {
        int day, month, year, hour, minute, second;
        os.get_local_time(&day, &month, &year, &hour, &minute, &second);
        char name[64];
        std::snprintf(name, sizeof(name), "quillforge-log-%04d%02d%02d.tar", year, month, day);
        return home + "/" + name;
    };
    std::string before = archive_now();
    char buf[QF_PATH_MAX];
    EXPECT_EQ(os.create_log_archive(buf), 0);
    std::string archive = std::string(buf) == before + ".gz" ? before : archive_now();
    EXPECT_EQ(std::string(buf), archive + ".gz");
    EXPECT_EQ(qf_test::read_file(env_->path("filters/args")), "1\n" + archive + "\n");
    EXPECT_TRUE(qf_test::exists(archive));
    EXPECT_FALSE(qf_test::exists(marker));

    // The command is logged; a failing script is reported.
    fflush(log);
    rewind(log);
    char text[2048] = {0};
    size_t n = fread(text, 1, sizeof(text) - 1, log);
    text[n] = 0;
    EXPECT_EQ(std::string(text), "os::create_log_archive: " + script + " " + archive + "\n");
    setenv("QF_TEST_ARCHIVE_EXIT", "4", 1);
    EXPECT_EQ(os.create_log_archive(buf), 4);
    unsetenv("QF_TEST_ARCHIVE_EXIT");
    unlink(script.c_str());
    EXPECT_EQ(os.create_log_archive(buf), 127);
    os.set_logfile(stderr);
    fclose(log);
}
