// The one process-start core of the driver: an argument vector started with fork and exec,
// no shell, every child reaped; run_command and run_detached sit on it, and so does cmdproc.
//
// For other parts of the core: start_process(argv, io, detach, &pid) with os_class::child_io
// for standard input, output and error (-1 keeps the caller's) and a working directory, then
// wait_process(pid, &exit_code) or poll_process. run_command(argv) does both and returns the exit
// code. The command-line forms run ["/bin/sh", "-c", line] and exist only for fixed texts and
// configured commands; outside values go in as separate arguments or via shell_quote_append.
#include "system/os_class.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/shell_quote.h"

static_assert(sizeof(pid_t) == sizeof(int), "process ids are kept as int");

// Exit code of a wait status: the code itself, or 128 + the signal that ended the child.
static int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return QF_FAILED;
}

// In the child between fork and exec: only async-signal-safe calls. Never returns.
// parent: the process to outlive nothing of, 0 for none.
[[noreturn]] static void exec_child(const char *const *argv, const os_class::child_io *io,
                                    pid_t parent)
{
    // A child that must not outlive the print path: SIGTERM when the parent ends (also when
    // it ended before this line ran).
    if (parent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent))
        _exit(127);
    if (io) {
        int fds[3] = {io->in_fd, io->out_fd, io->err_fd};
        // Move every given descriptor above 2 first, so that placing one cannot overwrite
        // another (a pipe may have been given descriptor 0, 1 or 2 in a process without them).
        for (int i = 0; i < 3; i++) {
            if (fds[i] >= 0) {
                fds[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
                if (fds[i] < 0)
                    _exit(127);
            }
        }
        for (int i = 0; i < 3; i++) {
            if (fds[i] >= 0 && dup2(fds[i], i) < 0)
                _exit(127);
        }
        if (io->workdir && io->workdir[0] && chdir(io->workdir) != 0)
            _exit(127);
        // The one inherited descriptor: its close-on-exec flag is cleared in the child only.
        if (io->keep_fd >= 0 && fcntl(io->keep_fd, F_SETFD, 0) != 0)
            _exit(127);
    }
    // The programs ignore SIGPIPE; the started program gets the default behaviour back.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
    // Nor does it keep the print path's cancel handlers.
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], const_cast<char *const *>(argv));
    _exit(127);
}

int os_class::start_process(const char *const *argv, const child_io *io, int detach, int *pid)
{
    if (pid)
        *pid = 0;
    if (!argv || !argv[0] || !argv[0][0])
        return QF_FAILED;
    // A detached program outlives the caller by design.
    pid_t parent = !detach && io && io->end_with_parent ? getpid() : 0;
    pid_t child = fork();
    if (child < 0)
        return QF_FAILED;
    if (child == 0) {
        if (!detach)
            exec_child(argv, io, parent);
        // Intermediate process: start the program and end at once, so that the program is
        // adopted (and reaped) by the system instead of staying behind as our zombie.
        pid_t grandchild = fork();
        if (grandchild == 0)
            exec_child(argv, io, 0);
        _exit(grandchild < 0 ? 1 : 0);
    }
    if (!detach) {
        if (pid)
            *pid = (int)child;
        return QF_OK;
    }
    int code = 0;
    if (wait_process((int)child, &code) != 0 || code != 0)
        return QF_FAILED;
    return QF_OK;
}

int os_class::wait_process(int pid, int *exit_code)
{
    return wait_process(pid, exit_code, nullptr);
}

int os_class::wait_process(int pid, int *exit_code, int *signal_number)
{
    int status = 0;
    for (;;) {
        pid_t r = waitpid((pid_t)pid, &status, 0);
        if (r == (pid_t)pid)
            break;
        if (r < 0 && errno == EINTR)
            continue;
        return QF_FAILED;
    }
    if (exit_code)
        *exit_code = exit_code_of(status);
    if (signal_number)
        *signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return QF_OK;
}

int os_class::poll_process(int pid, int *exit_code)
{
    return poll_process(pid, exit_code, nullptr);
}

int os_class::poll_process(int pid, int *exit_code, int *signal_number)
{
    int status = 0;
    pid_t r;
    do {
        r = waitpid((pid_t)pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return 0;
    if (r != (pid_t)pid)
        return QF_FAILED;
    if (exit_code)
        *exit_code = exit_code_of(status);
    if (signal_number)
        *signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return 1;
}

int os_class::run_command(const char *const *argv)
{
    int pid = 0;
    if (start_process(argv, nullptr, 0, &pid) != 0)
        return QF_FAILED;
    int code = 0;
    if (wait_process(pid, &code) != 0)
        return QF_FAILED;
    return code;
}

// Fills the argument vector of a shell command line; false (logged) when the line is refused.
static bool shell_argv(os_class *os, const char *line, const char *argv[4], const char *who)
{
    if (!line || std::strlen(line) >= QF_SHELL_LINE_MAX) {
        os->writelogfile(who);
        os->printlog(": command line refused (too long)");
        return false;
    }
    argv[0] = "/bin/sh";
    argv[1] = "-c";
    argv[2] = line;
    argv[3] = nullptr;
    return true;
}

int os_class::run_command(const char *command_line)
{
    const char *argv[4];
    if (!shell_argv(this, command_line, argv, "os::run_command"))
        return QF_FAILED;
    return run_command(argv);
}

int os_class::run_detached(const char *const *argv)
{
    return start_process(argv, nullptr, 1, nullptr);
}

int os_class::run_detached(const char *command_line)
{
    const char *argv[4];
    if (!shell_argv(this, command_line, argv, "os::run_detached"))
        return QF_FAILED;
    return run_detached(argv);
}

int os_class::run_detached2(const char *command_line)
{
    return run_detached(command_line);
}
