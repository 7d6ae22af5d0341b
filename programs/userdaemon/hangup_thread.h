// SIGHUP of the daemon: the composer's settings send it when the user moves the hot folder. It
// is blocked in every thread and taken by one thread that waits for it and restarts the watcher.
#ifndef QF_USERDAEMON_HANGUP_THREAD_H
#define QF_USERDAEMON_HANGUP_THREAD_H

namespace userdaemon {

// Blocks SIGHUP in the calling thread and so in every thread it starts afterwards: called
// before the first thread of the process starts. 0, or -999 when the mask cannot be set.
int block_hangup();

// The work of one SIGHUP, on the waiting thread: two log lines, then the watcher restarts with
// the settings read again.
void abort_handler(int sig);

// Starts the detached thread that takes each SIGHUP with sigwait and runs abort_handler.
// 0, or -999 (logged) when it cannot be started.
int start_hangup_thread();

} // namespace userdaemon

#endif
