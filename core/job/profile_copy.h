// The copy of a document's ICC profile into a file that the caller has created for it.
#ifndef QF_JOB_PROFILE_COPY_H
#define QF_JOB_PROFILE_COPY_H

#include <cstddef>

// Writes the profile bytes into path, which must exist (it is never created here) and is
// never reached through a symbolic link; 0, or -9 when it cannot be opened or written.
int write_profile_copy(const char *path, const void *data, size_t length);

#endif
