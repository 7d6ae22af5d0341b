// The daemon's job socket: the single-instance test on its path, the listening socket, and the
// accepting of connections from the daemon's own user, root and the print system's filters.
#ifndef QF_USERDAEMON_DAEMON_LISTENER_H
#define QF_USERDAEMON_DAEMON_LISTENER_H

#include <sys/types.h>

// What listens at the socket path.
enum listener_state {
    listener_none = 0,      // nothing answers: the path is free to take
    listener_own = 1,       // a daemon of this user answers: another instance runs
    listener_foreign = 2,   // a listener of another user holds the path
    listener_no_socket = 3  // no socket could be made for the test
};

// Connects to path and tells who listens there; *peer_uid gets the listener's uid.
listener_state probe_listener(const char *path, int *peer_uid);

// Makes the listening socket at path (close-on-exec, any old file removed, mode 0666 so that
// the print system's filters can connect, backlog 5) into *fd. 0; -5 when no socket could be
// made ("socket creation 2 failed"); -9 when it could not be bound or listen.
int open_listener(const char *path, int *fd);

// The group whose members' connections are taken besides the daemon's own user and root, from
// the daemon group setting; (gid_t)-1 when there is no such group.
gid_t daemon_peer_group();

// True when the peer of the connection is the daemon's user, root, or of group gid; *uid gets
// the peer's uid (-1 when it cannot be read, which refuses the connection).
bool peer_allowed(int fd, gid_t gid, int *uid);

// Waits for the next connection that peer_allowed takes (close-on-exec); failed accepts are
// retried after 100 ms, refused peers logged and closed. The connection's descriptor.
int accept_connection(int listen_fd, gid_t gid);

#endif
