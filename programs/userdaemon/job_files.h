// The two private files of a job handed to the daemon: its PPD file and its job data, made
// afresh for each connection in the user's temporary directory.
#ifndef QF_USERDAEMON_JOB_FILES_H
#define QF_USERDAEMON_JOB_FILES_H

// Creates "<temporary dir>/qf_<user>_<number>_<random><suffix>" exclusively (never through an
// existing name or link), mode 0600, close-on-exec. The open descriptor, its path in path
// (260 bytes); -1 (path holding the name tried) when it cannot be made.
int create_job_file(int number, const char *suffix, char *path);

#endif
