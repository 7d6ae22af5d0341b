// Starting the renderer of a received job: the composer with the job as its arguments, or
// quillforge-nogui in its place, each inheriting the job's connection as output socket.
#ifndef QF_USERDAEMON_COMPOSER_START_H
#define QF_USERDAEMON_COMPOSER_START_H

#include <string>
#include <vector>

struct instance_job;

// The argument list of quillforge-composer (fallback false) or of quillforge-nogui --nogui
// (fallback true) for the job, its two files and the connection's descriptor.
std::vector<std::string> composer_arguments(const instance_job &job, bool fallback,
                                            const char *ppd_path, const char *data_path,
                                            int socket);

// Logs the argument list, starts it (found through the search path, no shell) with socket
// inherited under its own number, and waits: 0 with *pid and *result (the exit code, 128 +
// the signal, 127 for a program that could not be run); -999 when no child was started.
int run_renderer(const std::vector<std::string> &args, int socket, int *pid, int *result);

#endif
