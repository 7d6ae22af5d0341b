// The processes of this process's own user as /proc shows them: another running program found
// by the path of its executable, and whether a process id still runs as a given user.
#ifndef QF_SYSTEM_FIND_PROCESS_H
#define QF_SYSTEM_FIND_PROCESS_H

#include <sys/types.h>

// The id of a process other than this one, owned by this process's user, whose executable path
// contains name; -1 when there is none or /proc cannot be read (reported on standard error).
int find_process(const char *name);

// True when process pid runs (exists and has not ended as a zombie) and its real or effective
// user is uid; read from /proc/<pid>/status, which every user may read.
bool process_runs_as(long pid, uid_t uid);

#endif
