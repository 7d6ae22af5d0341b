// Running a part of a test in a forked child as another user, with its GoogleTest checks.
#include "common/child_as_user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"

namespace qf_test {

// Runs a test body in a forked child under other ids and returns its outcome as an exit code; the
// remaining helpers watch child processes and threads through /proc or copy a program file. User
// ids are spaced four apart per process id, so offsets 0 to 3 of neighbouring processes do not
// meet. Thread counts can lag behind the program, so two helpers poll with a time limit instead of
// trusting one reading.
uid_t private_uid(int offset)
{
    return (uid_t)(3000000000u + (unsigned)(getpid() % 200000) * 4u + (unsigned)offset);
}

// Keeps only CAP_KILL, in the permitted and the effective set.
static bool keep_only_kill()
{
    struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 takes two 32-bit words per set. CAP_KILL lies in the first, and the zeroed second
    // drops all the higher capabilities.
    struct __user_cap_data_struct data[2];
    std::memset(data, 0, sizeof(data));
    data[0].permitted = data[0].effective = 1u << CAP_KILL;
    return syscall(SYS_capset, &head, data) == 0;
}

int run_as_child(uid_t uid, gid_t gid, const std::function<void()> &body, bool keep_kill,
                 int limit_s)
{
    // Text still in a stdio buffer would be copied by the fork and written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The order matters: groups and group id go first, as they need the privilege that
        // setresuid gives up. KEEPCAPS carries the permitted set over that change but not the
        // effective one, so capset has to follow. The user change also clears the dumpable flag,
        // which is set again last.
        bool dropped = setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
                       (!keep_kill || prctl(PR_SET_KEEPCAPS, 1) == 0) &&
                       setresuid(uid, uid, uid) == 0 && (!keep_kill || keep_only_kill()) &&
                       prctl(PR_SET_DUMPABLE, 1) == 0;
        if (!dropped) {
            std::fprintf(stderr, "child: could not become uid %u\n", (unsigned)uid);
            std::fflush(nullptr);
            _exit(2);
        }
        body();
        std::fflush(nullptr);
        // A failure recorded before the fork counts too, because the child inherits the state of
        // the test.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    // Polls every 10 ms, 100 times per second of the limit. A child ended by a signal gives 128
    // plus its number, so SIGSEGV returns 139.
    for (int i = 0; i < limit_s * 100; i++) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10000);
    }
    // Out of time: the child is killed and still waited for, so that it does not stay behind as a
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::vector<int> zombie_children()
{
    std::vector<int> zombies;
    DIR *proc = opendir("/proc");
    if (!proc)
        return zombies;
    const pid_t self = getpid();
    while (struct dirent *e = readdir(proc)) {
        // Process directories start with a digit from 1 to 9; other entries of /proc are passed
        // over.
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        size_t close = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == (int)self && state == 'Z')
            zombies.push_back(std::atoi(e->d_name));
    }
    closedir(proc);
    return zombies;
}

int thread_count()
{
    int n = 0;
    DIR *d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

int thread_count_down_to(int want)
{
    // A joined thread may still be listed for a moment: the kernel wakes the joiner before it
    // takes the ended thread out of the process's task list.
    int n = thread_count();
    // Gives up after about two seconds and returns the last count, which may still be above want,
    // so the caller has to compare it.
    for (int waited_ms = 0; n > want && waited_ms < 2000; waited_ms++) {
        usleep(1000);
        n = thread_count();
    }
    return n;
}

int thread_count_settled()
{
    int n = thread_count(), same = 0;
    for (int waited_ms = 0; same < 20 && waited_ms < 2000; waited_ms++) {
        usleep(1000);
        const int now = thread_count();
        // Settled means 20 equal readings in a row, 1 ms apart; any change starts the count again.
        same = now == n ? same + 1 : 0;
        n = now;
    }
    return n;
}

bool copy_program(const std::string &from, const std::string &to)
{
    // Removing the old file first gives the copy a new inode, so a program still running from that
    // path does not block the write.
    unlink(to.c_str());
    return write_file(to, read_file(from)) && chmod(to.c_str(), 0755) == 0;
}

} // namespace qf_test
