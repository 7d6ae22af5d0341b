// Writing a whole buffer to a file descriptor: the one loop over short writes and interrupted
// calls that the file copy, the log and the terminal dialogue share.
#ifndef QF_SYSTEM_WRITE_ALL_H
#define QF_SYSTEM_WRITE_ALL_H

#include <cstddef>

// Writes all n bytes of data to fd, going on after short writes and EINTR. 0 when every byte
// went out, -1 when a write failed or wrote nothing (callers map this to their own code).
int write_all(int fd, const void *data, size_t n);

#endif
