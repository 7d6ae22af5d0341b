// Running a piece of a test as another user in a forked child.
#include "as_user.h"

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qf_test {

as_user::as_user(uid_t uid, gid_t gid, const std::function<bool()> &setup)
    : pid_(-1), ready_(false)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(report[0]);
        // The groups are changed first: once setresuid has given up root, setgroups and setresgid
        // would be refused.
        bool ok = setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
                  setresuid(uid, uid, uid) == 0 && setup();
        if (ok && write(report[1], "r", 1) == 1)
            for (;;)
                pause();
        _exit(1);
    }
    // With the parent's write end closed, a child that fails and exits leaves the pipe at end of
    // file, so poll wakes early, read returns 0 and ready_ stays false without the full 30 second
    // wait.
    close(report[1]);
    if (pid_ > 0) {
        struct pollfd p = {report[0], POLLIN, 0};
        char c;
        ready_ = poll(&p, 1, 30000) == 1 && read(report[0], &c, 1) == 1;
    }
    close(report[0]);
}

as_user::~as_user()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

} // namespace qf_test
