// quillforge-userdaemon: one per logged-in user. It makes sure it is its user's only daemon,
// owns the user's job socket, clears what earlier runs left behind, watches the user's hot
// folder, and serves each accepted connection in a detached thread of its own.
#include "userdaemon.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "daemon_listener.h"
#include "hangup_thread.h"
#include "hotfolder_watcher.h"
#include "instance_thread.h"
#include "job/daemon_socket.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "support/version_text.h"
#include "system/find_process.h"
#include "system/os_class.h"
#include "temp_cleanup.h"

namespace userdaemon {

namespace {

// Starts a detached thread serving the connection; false when it cannot be started.
bool start_instance(instance_args *record)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_t thread;
    bool started = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                   pthread_create(&thread, &attr, InstanceThread, record) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

} // namespace

int main()
{
    // SIGHUP (the hot folder moved) is taken by one thread that waits for it: blocked here,
    // before any thread starts, so that every later thread has it blocked too.
    block_hangup();
    g_os = new os_class(QF_LOG_MONITOR);
    g_support = new support();
    if (!g_os || !g_support) {
        std::fputs("Monitor: Out of memory\n", stderr);
        return QF_NO_MEMORY;
    }
    if (g_os->init() != QF_OK) {
        std::fputs("Monitor: could not initialize os class\n", stderr);
        return 1;
    }
    // A vanished peer shows as a failed send, never as the end of the daemon.
    signal(SIGPIPE, SIG_IGN);
    g_os->set_error_enabled(1);
    g_os->set_log_enabled(1);

    char date[64];
    g_os->format_current_date(date);
    // The start line is the program's own text: its line breaks are kept.
    g_os->printlog("\n\n------------------------------------------------------------------");
    g_os->printlog_text(qf_version_text());
    g_os->printlog_text(date);

    if (find_process("quillforge-userdaemon") >= 0) {
        g_os->printerror("Monitor: another instance of quillforge-userdaemon is running, quitting");
        return 0;
    }

    char path[QF_PATH_MAX];
    filter::daemon_socket_path(g_os->get_user_name(), path, sizeof(path));
    g_os->printlog_nolf("Monitor: the socket path is ");
    g_os->printlog_text(path);

    int holder = -1;
    switch (probe_listener(path, &holder)) {
    case listener_no_socket:
        g_os->printlog("Monitor: create socket 1 failed");
        return 0;
    case listener_own:
        g_os->printerror("Monitor: another instance is running, quitting");
        return 0;
    case listener_foreign:
        // Somebody else listens where the filter looks for this user's daemon: the filter
        // refuses that listener and prints directly; this daemon cannot serve.
        g_os->printerror("Monitor: socket path held by uid %d", holder);
        return 1;
    case listener_none:
        break;
    }

    int listen_fd = -1;
    if (open_listener(path, &listen_fd) != QF_OK)
        return 1;

    cleanup_temp_jobs();
    cleanup_preview_cache();
    start_hotfolder_watcher();
    start_hangup_thread();

    const gid_t peer_group = daemon_peer_group();
    for (int number = 0;; number++) {
        int fd = accept_connection(listen_fd, peer_group);
        g_os->printlog("Monitor: client has connected");
        instance_args *record = new instance_args{fd, number, nullptr};
        if (!start_instance(record)) {
            g_os->printerror("Monitor: no thread for the connection, closed");
            close(fd);
            delete record;
        }
    }
}

} // namespace userdaemon
