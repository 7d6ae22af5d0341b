// The tests' dialog server: FIFOs in a directory, one command read, an acknowledgement and a
// result line written back, or one of the misbehaviours a client must survive.
#include "common/dialog_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf_test {

using namespace dialog_modes;

dialog_server::dialog_server(const std::string &dir, server_mode mode, size_t extra, int wait_ms,
                             int answer)
    : dir_(dir), mode_(mode), extra_(extra), wait_ms_(wait_ms), answer_(answer)
{
    mkdir(dir.c_str(), 0700);
    for (const char *f : {"fd", "b3", "m3"})
        mkfifo((dir + "/" + f).c_str(), 0600);
    // O_RDWR lets each FIFO open at once with no client there, and since this end also counts as a
    // writer, reads see no end of file when a client closes.
    free_ = ::open((dir + "/fd").c_str(), O_RDWR | O_NONBLOCK);
    unsigned char n = 3;
    if (::write(free_, &n, 1) != 1)
        ADD_FAILURE() << "free pipe";
    cmd_ = ::open((dir + "/b3").c_str(), O_RDWR | O_NONBLOCK);
    reply_ = ::open((dir + "/m3").c_str(), O_RDWR | O_NONBLOCK);
    // Started last, because serve() uses the descriptors opened above.
    thread_ = std::thread([this] { serve(); });
}

dialog_server::~dialog_server()
{
    // Set before the join, so that a read_until() still waiting gives up after its current 5 ms
    // poll instead of its full time limit.
    stop_ = true;
    thread_.join();
    ::close(free_);
    ::close(cmd_);
    ::close(reply_);
}

// The server thread fills command, extra and tail without a lock, so read them only after this
// returns.
void dialog_server::join()
{
    thread_.join();
    // Joining a thread twice throws; an empty thread leaves the destructor one to join.
    thread_ = std::thread([] {});
}

bool dialog_server::read_until(std::string &into,
                               const std::function<bool(const std::string &)> &pred)
{
    // Each pass counts as 5 ms even when data came at once, so 3000 allows at most 600 reads.
    for (int waited = 0; !pred(into) && !stop_ && waited < wait_ms_; waited += 5) {
        struct pollfd p = {cmd_, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            char buf[4096];
            ssize_t n = ::read(cmd_, buf, sizeof(buf));
            if (n > 0)
                into.append(buf, size_t(n));
        }
    }
    return pred(into);
}

void dialog_server::say(const std::string &line)
{
    if (::write(reply_, line.data(), line.size()) != ssize_t(line.size()))
        ADD_FAILURE() << "reply";
}

void dialog_server::serve()
{
    auto fields = [](const std::string &s) {
        size_t n = size_t(std::count(s.begin(), s.end(), '\x01'));
        if (n == 0)
            return false;
        std::string word = s.substr(0, s.find('\x01'));
        // The last digit of the first word sets the count: a word ending in 3 needs 5 separators.
        size_t want = word == "UPDATE" ? 1 : word == "RAISE" ? 2 : size_t(word.back() - '0') + 2;
        return n >= want;
    };
    // Commands other than DIALOG stay in command but get no reply.
    if (!read_until(command, fields) || command.compare(0, 6, "DIALOG") != 0 || mode_ == no_ack)
        return;
    say("ACK\n");
    if (mode_ == slow_reader)
        return;
    if (extra_)
        read_until(extra, [this](const std::string &s) { return s.size() >= extra_; });
    if (mode_ == answer_one)
        say("Result:" + std::to_string(answer_) + "\n");
    else if (mode_ == garbage)
        say("Result:x1\n");
    else if (mode_ == long_line)
        say(std::string(300, '7') + "\n");
    else
        read_until(tail, [](const std::string &s) { return s.size() >= 6; });
}

} // namespace qf_test
