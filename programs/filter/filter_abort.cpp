// The termination watcher: SIGTERM is taken by sigwait on a thread of its own, so that the log,
// the side channel and the clean-up run as ordinary code, never in a signal handler.
#include "filter_abort.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cups/sidechannel.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

namespace cupsfilter {

namespace {

std::mutex state_lock;
int renderer_pid = 0;
char copy_path[QF_PATH_MAX];
int abort_count = 0;

// Asks the back end for a soft reset of the printer over the side channel, when the print
// system gave the filter one (a socket on its descriptor 4).
void usb_printer_reset()
{
    g_os->printlog("usb_printer_reset: before cupsSideChannelDoRequest");
    struct stat st;
    int status = CUPS_SC_STATUS_NOT_IMPLEMENTED;
    if (fstat(CUPS_SC_FD, &st) == 0 && S_ISSOCK(st.st_mode)) {
        char answer[255];
        int length = (int)sizeof(answer);
        status = (int)cupsSideChannelDoRequest(CUPS_SC_CMD_SOFT_RESET, answer, &length, 1.0);
    }
    g_os->printlog("usb_printer_reset: cupsSideChannelDoRequest returned %d", status);
}

// True once the child has ended (it is not reaped here).
bool child_ended(int pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// Ends the renderer: SIGTERM, a second to go, then SIGKILL; reaps it.
void end_renderer(int pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && !child_ended(pid); i++) {
        struct timespec ts = {0, 10000000L};
        nanosleep(&ts, nullptr);
    }
    if (!child_ended(pid))
        kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void *abort_thread(void *)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    // A second SIGTERM now takes its default action on this thread.
    signal(SIGTERM, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // The lock is kept to the end: the main thread neither reaps the renderer nor removes the
    // copy while this runs.
    state_lock.lock();
    abort_count++;
    g_os->printlog("abort_handler: received signal %d abort_count=%d", sig, abort_count);
    usb_printer_reset();
    if (renderer_pid > 0)
        end_renderer(renderer_pid);
    if (copy_path[0])
        unlink(copy_path);
    _exit(-1 & 0xFF);
    return nullptr;
}

} // namespace

int install_abort_handler()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, abort_thread, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return QF_FAILED;
    }
    pthread_detach(thread);
    return QF_OK;
}

void abort_set_renderer(int pid)
{
    std::lock_guard<std::mutex> hold(state_lock);
    renderer_pid = pid;
}

void abort_set_copy(const char *path)
{
    std::lock_guard<std::mutex> hold(state_lock);
    support::safe_strncpy(copy_path, path ? path : "", sizeof(copy_path));
}

void abort_disarm()
{
    // Never released: the watcher, once signalled, waits here until the process ends.
    state_lock.lock();
}

void abort_remove_copy()
{
    std::lock_guard<std::mutex> hold(state_lock);
    if (copy_path[0])
        unlink(copy_path);
    copy_path[0] = 0;
}

} // namespace cupsfilter
