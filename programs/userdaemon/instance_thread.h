// The thread that serves one connection of the daemon: it receives a job (or a dialog
// request), starts the composer with it, falls back to quillforge-nogui when the composer
// fails, and removes the job's files afterwards.
#ifndef QF_USERDAEMON_INSTANCE_THREAD_H
#define QF_USERDAEMON_INSTANCE_THREAD_H

// Waits of a connection thread in milliseconds.
struct instance_settings {
    int close_wait_ms;      // after EJOB, for the client to close its end
    int dialog_ack_ms;      // the dialog server's acknowledgement
    int dialog_piece_ms;    // each piece written to the dialog server
    int dialog_answer_ms;   // the user's answer
};

// The daemon's waits: 10 s for the client's close, the dialog client's own time-outs.
extern const instance_settings default_instance_settings;

// One accepted connection, owned by the thread that serves it.
struct instance_args {
    int socket;                          // the connection
    int number;                          // connection number of this run; names the job files
    const instance_settings *settings;   // nullptr: default_instance_settings
};

// Thread body: serves the connection of the record (a new'ed instance_args it takes over and
// deletes) to its end; always returns nullptr.
void *InstanceThread(void *record);

#endif
