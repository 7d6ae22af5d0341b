// cancel_class: the cancel of a running job by SIGTERM (what the print system sends) or SIGINT.
// One request flag per process that the job's page loop and worker threads check, the child
// processes that a cancel ends at once, and a descriptor that becomes readable at a cancel.
#ifndef QF_SYSTEM_CANCEL_CLASS_H
#define QF_SYSTEM_CANCEL_CLASS_H

class cancel_class {
public:
    // Most child processes ended by a cancel at one time.
    static const int max_children = 16;

    // Installs the handlers of SIGTERM and SIGINT (system calls they interrupt are not
    // restarted) and opens the wake-up pipe; 0, or -999. A second install only adds a level.
    static int install();
    // Gives back the handlers that were there before the matching install.
    static void uninstall();
    // The signal that asked for the cancel (SIGTERM, SIGINT), or 0 while none did.
    static int requested();
    // Asks for a cancel as the signal sig would: the flag, the children, the wake-up pipe.
    // Async-signal-safe; the handlers call it.
    static void request(int sig);
    // Forgets a request (for the next job of a process).
    static void clear();
    // The read end of the wake-up pipe, readable once a cancel was asked for; -1 when no
    // handler is installed.
    static int wake_fd();
    // A child that a cancel ends with SIGTERM. Remove it before it is reaped, so that no
    // process that takes its id later gets the signal. add: 0, or -999 when the table is full.
    static int add_child(int pid);
    static void remove_child(int pid);
};

#endif
