// cancel_class: the process-wide cancel request set by SIGTERM or SIGINT, the children it
// ends, and the wake-up pipe that lets a thread waiting on a child see the cancel.
#include "system/cancel_class.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "support/result_codes.h"

namespace {

std::atomic<int> cancel_signal(0);
std::atomic<int> children[cancel_class::max_children];
std::atomic<int> wake_read(-1), wake_write(-1);

std::mutex install_lock;
int install_depth = 0;
struct sigaction old_term, old_int;

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free flags");

void on_signal(int sig)
{
    int saved = errno;
    cancel_class::request(sig);
    errno = saved;
}

} // namespace

int cancel_class::install()
{
    std::lock_guard<std::mutex> hold(install_lock);
    if (install_depth++ > 0)
        return QF_OK;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        install_depth = 0;
        return QF_FAILED;
    }
    wake_read = fds[0];
    wake_write = fds[1];
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGINT);
    // No SA_RESTART: a blocking read or write of the job returns with EINTR.
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, &old_term);
    sigaction(SIGINT, &sa, &old_int);
    return QF_OK;
}

void cancel_class::uninstall()
{
    std::lock_guard<std::mutex> hold(install_lock);
    if (install_depth == 0 || --install_depth > 0)
        return;
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    int r = wake_read.exchange(-1), w = wake_write.exchange(-1);
    if (r >= 0)
        close(r);
    if (w >= 0)
        close(w);
}

int cancel_class::requested()
{
    return cancel_signal.load();
}

void cancel_class::request(int sig)
{
    int none = 0;
    if (!cancel_signal.compare_exchange_strong(none, sig > 0 ? sig : SIGTERM))
        return;
    for (std::atomic<int> &c : children) {
        int pid = c.load();
        if (pid > 0)
            kill((pid_t)pid, SIGTERM);
    }
    int w = wake_write.load();
    if (w >= 0) {
        const char byte = 1;
        ssize_t n = write(w, &byte, 1);
        (void)n;
    }
}

void cancel_class::clear()
{
    int r = wake_read.load();
    if (r >= 0) {
        char buf[64];
        while (read(r, buf, sizeof buf) > 0) {
        }
    }
    cancel_signal = 0;
}

int cancel_class::wake_fd()
{
    return wake_read.load();
}

int cancel_class::add_child(int pid)
{
    for (std::atomic<int> &c : children) {
        int free_slot = 0;
        if (c.compare_exchange_strong(free_slot, pid)) {
            // A cancel that came just before the child was known ends it as well.
            if (cancel_signal.load())
                kill((pid_t)pid, SIGTERM);
            return QF_OK;
        }
    }
    return QF_FAILED;
}

void cancel_class::remove_child(int pid)
{
    for (std::atomic<int> &c : children) {
        int expected = pid;
        c.compare_exchange_strong(expected, 0);
    }
}
