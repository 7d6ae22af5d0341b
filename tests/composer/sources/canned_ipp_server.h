// A server at a loopback port that answers every IPP request with one prepared answer and keeps
// the requests it got: for answers and requests that a real scheduler never sends or shows.
#ifndef QF_TEST_COMPOSER_CANNED_IPP_SERVER_H
#define QF_TEST_COMPOSER_CANNED_IPP_SERVER_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cups/cups.h>

namespace qf_test {

class canned_ipp_server {
public:
    // Serves answer (kept as its bytes; the caller still owns it) from a thread of its own.
    explicit canned_ipp_server(ipp_t *answer);
    ~canned_ipp_server();
    canned_ipp_server(const canned_ipp_server &) = delete;
    canned_ipp_server &operator=(const canned_ipp_server &) = delete;

    // "127.0.0.1:<port>", for CUPS_SERVER.
    std::string server() const;
    // The requests received so far, read back (the caller deletes them).
    std::vector<ipp_t *> requests();

private:
    void serve();

    int listen_fd_ = -1;
    int port_ = 0;
    std::string answer_;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    bool stop_ = false;
};

} // namespace qf_test

#endif
