// The dialog request a client of the daemon's socket may make: a message with two buttons
// shown through the desktop's dialog server, the answer sent back as MSGR.
#ifndef QF_USERDAEMON_DAEMON_DIALOG_H
#define QF_USERDAEMON_DAEMON_DIALOG_H

struct instance_job;
struct instance_settings;

// Shows the job's dialog text with its yes and no labels for the daemon's own user and sends
// MSGR on fd: 0 when the user chose the first button (the dialog server's result 2), else 1.
void answer_dialog(int fd, const instance_job &job, const instance_settings &settings);

#endif
