// A scripted IPP server for tests: listens on a socket in a private directory, answers each
// operation with a chosen status, or drops the connection without an answer.
#ifndef QF_TESTS_SPOOL_FAKE_IPP_SERVER_H
#define QF_TESTS_SPOOL_FAKE_IPP_SERVER_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/cupsd_harness.h"

namespace qf_test {

class fake_ipp_server {
public:
    // What the server does with a request of an operation.
    enum { drop = -1 };

    fake_ipp_server();
    // Stops and points libcups back at the server it had.
    ~fake_ipp_server();

    // Listens on <dir>/fake-ipp.sock and points libcups (CUPS_SERVER) at it: false on failure.
    bool start(const std::string &dir);
    void stop();

    // Answers operation op with status (an IPP status code) or drops it (drop). Operations
    // without a script are answered with status 0 (successful-ok) and no attributes.
    void script(int op, int status);
    // Operation codes of the requests received so far, in order.
    std::vector<int> operations();
    // Attribute groups (encoded, see ipp_group) that the answers to operation op carry after
    // their operation attributes.
    void groups(int op, const std::string &encoded);
    // One encoded attribute group: the group tag, then each attribute as value tag, name and
    // value (integers and enums as 4-byte values, booleans as 1 byte, given as text digits).
    struct attribute {
        int value_tag;
        std::string name, value;
    };
    static std::string ipp_group(int group_tag, const std::vector<attribute> &attributes);

private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_;
    int stop_pipe_[2];
    std::string socket_;
    cups_server_redirect server_;
    std::thread thread_;
    std::vector<std::thread> clients_;
    std::mutex lock_;
    std::map<int, int> script_;
    std::map<int, std::string> groups_;
    std::vector<int> seen_;
    std::atomic<bool> running_;
};

} // namespace qf_test

#endif
