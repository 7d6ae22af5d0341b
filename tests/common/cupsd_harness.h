// A private CUPS scheduler for tests: own configuration, spool, log and state directories under
// a temporary directory, a socket there, and a capture back end that stores each queue's data.
#ifndef QF_TESTS_COMMON_CUPSD_HARNESS_H
#define QF_TESTS_COMMON_CUPSD_HARNESS_H

#include <string>
#include <sys/types.h>
#include <utility>
#include <sys/un.h>
#include <vector>

#include "common/test_env.h"

namespace qf_test {

// The address of a local socket at path.
sockaddr_un unix_address(const std::string &path);

// Points libcups at another server for a while: CUPS_SERVER set and read again at once; the
// value it had comes back (and is read again) by restore or at the end of its life.
class cups_server_redirect {
public:
    cups_server_redirect() = default;
    explicit cups_server_redirect(const std::string &server) { point_at(server); }
    ~cups_server_redirect() { restore(); }

    void point_at(const std::string &server);
    void restore();

private:
    scoped_env server_{"CUPS_SERVER"};
    std::string previous_test_server_;
    bool pointed_ = false;
};

// Runs a program with an argument vector and returns its exit status (-1 when it could not
// run); its standard output is appended to *out when out is given.
int run_program(const std::vector<std::string> &argv, std::string *out = nullptr);

class cupsd_harness {
public:
    cupsd_harness();
    // Stops the scheduler (by its process id) and removes the directory.
    ~cupsd_harness();

    // Writes the configuration, starts cupsd -f, waits until it answers and points libcups
    // (CUPS_SERVER, read again by libcups) at it, with CUPS_SERVERROOT in the private tree so
    // that client settings and saved destinations stay there; stop points both back. False, with the reason in why(), when it cannot start.
    bool start();
    void stop();
    const std::string &why() const { return why_; }
    const std::string &dir() const { return dir_; }
    const std::string &socket_path() const { return socket_; }

    // Makes the scheduler listen on a free loopback port too (call before start); from the
    // start on, IPP_PORT (and libcups's default port) names that port.
    void listen_on_loopback();
    // The scheduler's program directory (ServerBin) and data directory (DataDir) instead of its
    // own tree's and the system's (call before start): the program directory gets the system's
    // filters and helpers where it has none of that name, and the capture back end.
    void use_server_bin(const std::string &dir) { server_bin_ = dir; }
    void use_data_dir(const std::string &dir) { data_dir_ = dir; }
    // The loopback port (0 when it listens on its socket only).
    int loopback_port() const { return loopback_port_; }

    // An environment variable the scheduler gives its filters and back ends (set before
    // start). The sanitizer options of the filters always name a log path in the tree.
    void set_filter_env(const std::string &name, const std::string &value);
    // What the sanitizers of the programs the scheduler ran reported (empty: nothing).
    std::string sanitizer_reports() const;

    // Creates an enabled, accepting queue whose data goes to output_path(name); with a PPD
    // file when ppd is not empty.
    bool add_queue(const std::string &name, const std::string &ppd = "");
    // Where the capture back end writes the data of the queue's last job.
    std::string output_path(const std::string &name) const;
    // Where it keeps the data of the queue's job with that id.
    std::string job_output_path(const std::string &name, int job_id) const;
    // Waits until the queue has no unfinished job (at most timeout seconds).
    bool wait_idle(const std::string &name, int timeout = 30);
    // Attributes of one job of the scheduler libcups is pointed at, as "name=value" lines
    // (the first value of each).
    static std::string job_attributes(int job_id);
    // The job's state once it is neither pending nor processing (at most timeout seconds):
    // "completed", "canceled", "aborted" or "stopped"; the last state seen otherwise.
    static std::string final_state(int job_id, int timeout = 60);
    // The id of the queue's newest job, finished or not; 0 when it has none.
    int newest_job(const std::string &name);
    // Runs a CUPS command (lpadmin, lpstat, lp, ...) against this scheduler.
    int cups_command(const std::vector<std::string> &argv, std::string *out = nullptr);

private:
    std::string dir_;
    std::string socket_;
    std::string why_;
    std::vector<std::pair<std::string, std::string>> filter_env_;
    std::string filter_env_lines() const;
    cups_server_redirect server_;
    scoped_env serverroot_{"CUPS_SERVERROOT"};
    scoped_env ipp_port_{"IPP_PORT"};
    int loopback_port_ = 0;
    std::string server_bin_, data_dir_;
    pid_t pid_;
};

} // namespace qf_test

#endif
