// The path of a user daemon's job socket: the socket directory of the system configuration and
// "quillforge.<login name>.socket", which must fit a unix socket address.
#ifndef QF_JOB_DAEMON_SOCKET_H
#define QF_JOB_DAEMON_SOCKET_H

#include <cstddef>

namespace filter {

// Longest socket path: the 108-byte path field of a unix socket address less its terminator.
constexpr size_t socket_path_max = 107;

// The job socket of the daemon of user into path (size bytes, at least 108 to hold any usable
// path): "<QFPATH_SOCKET>/quillforge.<user>.socket". 0; -5 (path empty) when the user name is
// refused as a path component (empty, ".", "..", or holding "/"; logged) or the path is longer
// than 107 characters or than size allows.
int daemon_socket_path(const char *user, char *path, size_t size);

} // namespace filter

#endif
