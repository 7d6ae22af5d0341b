// Shared pieces of the user daemon's tests: frames as a filter sends them, the renderer
// stand-in in a private search path, and the records it leaves of each start.
#ifndef QF_TESTS_USERDAEMON_DAEMON_FIXTURE_H
#define QF_TESTS_USERDAEMON_DAEMON_FIXTURE_H

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "common/test_env.h"

namespace qf_test {

// One frame: tag, 32-bit big-endian length, payload.
std::string frame(const char *tag, const std::string &payload);
// A frame header announcing length bytes (the payload is the caller's).
std::string frame_header(const char *tag, uint32_t length);
// A text payload: the characters and one NUL.
std::string text(const std::string &s);

// The fields of a hand-off.
struct handoff_job {
    std::string printer = "Printer One";
    std::string queue = "queue1";
    bool with_output_queue = true;
    std::string title = "report";
    std::string user = "alice";
    std::string copies = "2";
    std::string options = "media=A4 sides=one-sided";
    std::string jobid = "17";
    std::string ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"test\"\n";
    std::string data = "%PDF-1.4\n% job data\n";
};
// The frames of a filter's hand-off in their order: BJOB, PNAM, QUEU, ONAM, JNAM, UNAM, COPY,
// JOPT, JOID, PPDF, DATA (4096 bytes each), EJOB.
std::vector<std::string> handoff_frames(const handoff_job &job);
std::string joined(const std::vector<std::string> &frames);

// One start of the renderer stand-in as it recorded it.
struct standin_start {
    long long start_ns = 0;
    std::vector<std::string> args;
    std::string fds;
    std::string outsocket;   // "<n> open <0|1> socket <0|1> ino <inode> braw <ok|failed|none>"
};
std::vector<standin_start> read_standin_record(const std::string &path);

// The stand-in's program in the build tree.
std::string standin_program();

// A directory of stand-ins: name -> the stand-in program, linked there.
void link_standin(const std::string &dir, const std::string &name);

// Starts the built quillforge-userdaemon as nobody (setpriv), with the test process's
// environment; its standard error is appended to err_path. The process id, or -1.
pid_t start_daemon_as_nobody(const std::string &err_path);
// The exit code of a started program (128 + signal), waiting at most 30 s; -1 when it runs on.
int wait_exit(pid_t pid);
// True once pred holds, trying for at most 30 s (a bound for slow machines).
bool eventually(const std::function<bool()> &pred);

// Opens a test environment's socket directory to other users as an installation does: the
// tree searchable by all (0755), the socket directory open to all (1777).
void open_socket_dir(const env &e);
// A socket listening at path, its file then given mode unless mode is 0; -1 when it cannot be
// made.
int listen_at(const std::string &path, mode_t mode = 0);
// A connection to the socket at path; -1 when nobody answers there.
int connect_to(const std::string &path);
// Writes all bytes (a vanished peer is a failure, not a signal); false when they did not go.
bool send_all(int fd, const std::string &bytes);

// Entries of a directory whose names begin with prefix.
std::vector<std::string> entries_with_prefix(const std::string &dir, const std::string &prefix);

} // namespace qf_test

#endif
