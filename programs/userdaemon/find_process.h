// Finding another running process of the daemon's own user by the path of its executable:
// the daemon's single-instance test and the composer test of the hot-folder watcher.
#ifndef QF_USERDAEMON_FIND_PROCESS_H
#define QF_USERDAEMON_FIND_PROCESS_H

// The id of a process other than this one, owned by this process's user, whose executable path
// contains name; -1 when there is none or /proc cannot be read (reported on standard error).
int find_process(const char *name);

#endif
