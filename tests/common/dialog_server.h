// A dialog server of the tests' own, standing in for the desktop's: it hands out one pipe pair,
// reads one command, acknowledges it and answers with a result (or misbehaves as told).
#ifndef QF_TESTS_COMMON_DIALOG_SERVER_H
#define QF_TESTS_COMMON_DIALOG_SERVER_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace qf_test {

namespace dialog_modes {
// answer_one: "ACK", then "Result:<answer>"; no_ack: nothing; no_answer: "ACK", then it reads
// the client's break command into tail; garbage: "Result:x1"; long_line: a 300-byte line;
// slow_reader: "ACK", then nothing is read any more.
enum server_mode { answer_one, no_ack, no_answer, garbage, long_line, slow_reader };
}

// The FIFOs "fd", "b3", "m3" in dir (made 0700 when missing), pipe number 3 handed out; the
// server runs in a thread of its own from construction until its script is done.
class dialog_server {
public:
    // extra: bytes read after the acknowledgement (the graphic or image message) into extra;
    // wait_ms: how long each read waits; answer: the result a dialog gets in answer_one mode.
    dialog_server(const std::string &dir, dialog_modes::server_mode mode, size_t extra,
                  int wait_ms = 3000, int answer = 1);
    ~dialog_server();
    dialog_server(const dialog_server &) = delete;
    dialog_server &operator=(const dialog_server &) = delete;

    // Waits for the server to finish its script.
    void join();
    std::string command, extra, tail;

private:
    bool read_until(std::string &into, const std::function<bool(const std::string &)> &pred);
    void say(const std::string &line);
    void serve();

    std::string dir_;
    dialog_modes::server_mode mode_;
    size_t extra_;
    int wait_ms_;
    int answer_;
    int free_ = -1, cmd_ = -1, reply_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace qf_test

#endif
