// quillforge-userdaemon: the per-user daemon that takes jobs from the print system's filter
// over the user's socket and starts the composer with each of them.
#ifndef QF_USERDAEMON_USERDAEMON_H
#define QF_USERDAEMON_USERDAEMON_H

namespace userdaemon {

// The program: start checks, the socket, the start-up clean-up, the hot-folder watcher, then
// accepting connections for ever. Returns only on a start failure (1, -4) or when another
// instance runs (0; 1 when the socket path is held by another user's listener).
int main();

} // namespace userdaemon

#endif
