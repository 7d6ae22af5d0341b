// A stand-in for the printer-status daemon: a TCP server on 127.0.0.1 at a port of its own that
// records every request and answers as told (whole, split, short, never, or not at all).
#ifndef QF_TEST_COMPOSER_STATUS_DAEMON_STANDIN_H
#define QF_TEST_COMPOSER_STATUS_DAEMON_STANDIN_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qf_test {

class status_daemon_standin {
public:
    enum class reply_mode {
        whole,          // each reply in one write
        split,          // each reply in two writes with a pause between them
        silent,         // requests are read, never answered
        close_at_once,  // a new connection is closed as soon as it is accepted
        short_reply     // half a reply, then the connection is closed
    };
    // One request as it arrived.
    struct request {
        int32_t command = 0;
        std::string printer;   // all 64 bytes of the printer field
    };

    // Listens on 127.0.0.1 at a free port and serves from a thread of its own.
    status_daemon_standin();
    // Closes every connection and stops.
    ~status_daemon_standin();
    status_daemon_standin(const status_daemon_standin &) = delete;
    status_daemon_standin &operator=(const status_daemon_standin &) = delete;

    int port() const { return port_; }

    void set_mode(reply_mode mode);
    // The ink entries of a printer status (id, level); an entry with id -1 follows them.
    void set_inks(const std::vector<std::pair<int32_t, int32_t>> &inks);
    // The four texts of a printer status.
    void set_texts(const std::string &status, const std::string &alternative,
                   const std::string &detail, const std::string &overriding);
    // The status and error words of the open and status replies.
    void set_open_words(int32_t status, int32_t error);
    // The result word of a printer status reply (0: the record is valid).
    void set_printer_result(int32_t result);
    // Closes every connection it has, as a daemon that goes away.
    void drop_connections();
    // Back to whole replies, no inks or texts, no requests recorded.
    void reset();

    std::vector<request> requests();
    // Connections accepted so far, and those still open from its side.
    int accepted();
    int connected();
    // Waits until n connections are open from its side: false after a generous limit.
    bool wait_connected(int n);

private:
    void serve();
    void answer(int fd, int32_t command);
    void wake();
    // Waits, holding the lock, until pred holds of the state.
    bool wait_until(const std::function<bool()> &pred);

    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool drop_ = false;
    reply_mode mode_ = reply_mode::whole;
    std::vector<std::pair<int32_t, int32_t>> inks_;
    std::string texts_[4];
    int32_t open_status_ = 0, open_error_ = 0;
    int32_t printer_result_ = 0;
    std::vector<request> requests_;
    int accepted_ = 0;
    int connected_ = 0;
};

} // namespace qf_test

#endif
