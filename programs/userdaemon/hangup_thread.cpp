// SIGHUP of the daemon. The log takes a lock that an interrupted thread may hold, so no work is
// done in a signal handler: the signal stays blocked everywhere and one thread takes it with
// sigwait, logs it and restarts the hot-folder watcher.
#include "hangup_thread.h"

#include <csignal>
#include <pthread.h>

#include "hotfolder_watcher.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace userdaemon {

namespace {

sigset_t hangup_set()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    return set;
}

void *hangup_thread_main(void *)
{
    const sigset_t set = hangup_set();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) == 0)
            abort_handler(sig);
    }
    return nullptr;
}

} // namespace

int block_hangup()
{
    const sigset_t set = hangup_set();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0 ? QF_OK : QF_FAILED;
}

void abort_handler(int sig)
{
    g_os->printlog("quillforge-userdaemon abort_handler: received signal %d", sig);
    g_os->printlog("restarting hotfolder watcher");
    restart_hotfolder_watcher();
}

int start_hangup_thread()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        g_os->printerror("Monitor: no thread for SIGHUP");
        return QF_FAILED;
    }
    pthread_t thread;
    bool started = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                   pthread_create(&thread, &attr, hangup_thread_main, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        g_os->printerror("Monitor: no thread for SIGHUP");
        return QF_FAILED;
    }
    return QF_OK;
}

} // namespace userdaemon
