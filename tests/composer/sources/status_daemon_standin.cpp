// The printer-status daemon stand-in: one poll loop over the listening socket and its
// connections; replies are built from the record layouts the client reads.
#include "composer/sources/status_daemon_standin.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sources/status_client.h"

namespace qf_test {

namespace {

// Runs a loopback TCP server on a thread of its own: the loop accepts connections, gathers their
// bytes into fixed-size requests, records these and sends replies filled from values set
// beforehand. Setters and getters run on the callers' threads and meet the loop in fields guarded
// by lock_, while the map of open connections belongs to the loop alone. A byte in the wake pipe
// cuts poll short when the loop has to stop or drop its connections. The loop announces its
// changes through changed_, on which the waiting methods sleep.
void write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // send may take fewer bytes than offered, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // could end the whole process.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= (size_t)n;
    }
}

// Copies at most size - 1 bytes and writes no terminator, so the record must be zeroed beforehand
// and size must be at least 1. In a field of 8 bytes a text of 10 is cut to 7 and the last byte
// stays 0.
void copy_text(char *field, size_t size, const std::string &text)
{
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

} // namespace

status_daemon_standin::status_daemon_standin()
{
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    // The port in the address is still 0, so bind takes a free one and getsockname reads back
    // which. If a step fails, port_ stays 0 and no thread is started. The socket listens before
    // the constructor returns, so a client can connect at once.
    if (listen_fd_ < 0 || bind(listen_fd_, (sockaddr *)&a, sizeof(a)) != 0 ||
        listen(listen_fd_, 256) != 0 || getsockname(listen_fd_, (sockaddr *)&a, &length) != 0 ||
        pipe2(wake_pipe_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

status_daemon_standin::~status_daemon_standin()
{
    {
        // The order matters: stop_ is set before the wake byte, so the woken loop sees it, and the
        // descriptors are closed after the join, because the loop polls them until it ends.
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listen_fd_, wake_pipe_[0], wake_pipe_[1]})
        if (fd >= 0)
            close(fd);
}

void status_daemon_standin::wake()
{
    char c = 1;
    if (wake_pipe_[1] >= 0 && write(wake_pipe_[1], &c, 1) < 0) {
        // the loop wakes within its poll period anyway
    }
}

void status_daemon_standin::set_mode(reply_mode mode)
{
    std::lock_guard<std::mutex> g(lock_);
    mode_ = mode;
}

void status_daemon_standin::set_inks(const std::vector<std::pair<int32_t, int32_t>> &inks)
{
    std::lock_guard<std::mutex> g(lock_);
    inks_ = inks;
}

void status_daemon_standin::set_texts(const std::string &status, const std::string &alternative,
                                      const std::string &detail, const std::string &overriding)
{
    std::lock_guard<std::mutex> g(lock_);
    texts_[0] = status;
    texts_[1] = alternative;
    texts_[2] = detail;
    texts_[3] = overriding;
}

void status_daemon_standin::set_open_words(int32_t status, int32_t error)
{
    std::lock_guard<std::mutex> g(lock_);
    open_status_ = status;
    open_error_ = error;
}

void status_daemon_standin::set_printer_result(int32_t result)
{
    std::lock_guard<std::mutex> g(lock_);
    printer_result_ = result;
}

void status_daemon_standin::drop_connections()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        drop_ = true;
    }
    wake();
    // The loop clears drop_ after it has closed its connections, so the return normally means that
    // they are gone. The lock must not be held here, since the loop needs it to make progress.
    wait_until([this] { return !drop_; });
}

// Open connections and the counts of accepted and connected ones are left alone, so a caller that
// shares the daemon has to compare counts with those it saw before.
void status_daemon_standin::reset()
{
    std::lock_guard<std::mutex> g(lock_);
    mode_ = reply_mode::whole;
    inks_.clear();
    for (std::string &t : texts_)
        t.clear();
    open_status_ = open_error_ = 0;
    printer_result_ = 0;
    requests_.clear();
}

std::vector<status_daemon_standin::request> status_daemon_standin::requests()
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

int status_daemon_standin::accepted()
{
    std::lock_guard<std::mutex> g(lock_);
    return accepted_;
}

int status_daemon_standin::connected()
{
    std::lock_guard<std::mutex> g(lock_);
    return connected_;
}

bool status_daemon_standin::wait_connected(int n)
{
    return wait_until([this, n] { return connected_ == n; });
}

bool status_daemon_standin::wait_until(const std::function<bool()> &pred)
{
    std::unique_lock<std::mutex> g(lock_);
    // The predicate is evaluated with lock_ held, so it must read the fields directly; calling a
    // getter such as connected() would lock the mutex a second time. The result is the predicate's
    // value when the wait ends.
    return changed_.wait_for(g, std::chrono::seconds(30), pred);
}

void status_daemon_standin::answer(int fd, int32_t command)
{
    std::string reply;
    reply_mode mode;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The mode is copied and the reply built under one lock, so both belong to the same
        // moment. Sending and the pause of a split reply happen after the release, so setters
        // aren't held up by them.
        mode = mode_;
        if (command == STATUS_CMD_OPEN || command == STATUS_CMD_STATUS) {
            status_open_reply r;
            std::memset(&r, 0, sizeof(r));
            r.status = open_status_;
            r.error = open_error_;
            reply.assign((const char *)&r, sizeof(r));
        } else if (command == STATUS_CMD_PRINTER_STATUS) {
            printer_status_reply r;
            std::memset(&r, 0, sizeof(r));
            r.result = printer_result_;
            size_t i = 0;
            for (; i < inks_.size() && i < STATUS_INK_ENTRIES; i++)
                r.inks[i] = {inks_[i].first, inks_[i].second};
            // The end mark is written where there is room for it: with two inks it is entry 2,
            // while a list that fills all STATUS_INK_ENTRIES has none. Further inks are ignored.
            if (i < STATUS_INK_ENTRIES)
                r.inks[i].id = -1;
            copy_text(r.status_text, sizeof(r.status_text), texts_[0]);
            copy_text(r.alt_status_text, sizeof(r.alt_status_text), texts_[1]);
            copy_text(r.detail_text, sizeof(r.detail_text), texts_[2]);
            copy_text(r.override_text, sizeof(r.override_text), texts_[3]);
            reply.assign((const char *)&r, sizeof(r));
        }
    }
    // An unknown command leaves the reply empty and so gets no answer, though serve has already
    // recorded it.
    if (reply.empty() || mode == reply_mode::silent)
        return;
    size_t half = reply.size() / 2;
    if (mode == reply_mode::split) {
        write_all(fd, reply.data(), half);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write_all(fd, reply.data() + half, reply.size() - half);
    } else if (mode == reply_mode::short_reply) {
        write_all(fd, reply.data(), half);
        // The descriptor is shut down but not closed, because serve still holds it in its map. The
        // next poll reports it, recv gives no more data and drop then closes it and corrects the
        // count.
        shutdown(fd, SHUT_RDWR);
    } else {
        write_all(fd, reply.data(), reply.size());
    }
}

void status_daemon_standin::serve()
{
    std::map<int, std::string> pending;   // connection -> bytes of an unfinished request
    // Takes lock_ itself, so it must be called without it. Closing, forgetting and counting go
    // together, which keeps connected_ equal to the size of pending while the loop runs.
    auto drop = [&](int fd) {
        close(fd);
        pending.erase(fd);
        std::lock_guard<std::mutex> g(lock_);
        connected_--;
        changed_.notify_all();
    };
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_)
                break;
        }
        std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        for (auto &p : pending)
            fds.push_back({p.first, POLLIN, 0});
        // The timeout of one second bounds how long stop_ can go unnoticed if no wake byte
        // arrives.
        if (poll(fds.data(), fds.size(), 1000) < 0)
            continue;
        if (fds[1].revents) {
            char buf[64];
            if (read(wake_pipe_[0], buf, sizeof(buf)) < 0) {
                // nothing to drain
            }
            bool dropping;
            {
                std::lock_guard<std::mutex> g(lock_);
                dropping = drop_;
            }
            if (dropping) {
                while (!pending.empty())
                    drop(pending.begin()->first);
                std::lock_guard<std::mutex> g(lock_);
                drop_ = false;
                changed_.notify_all();
            }
        }
        // Connections dropped above are still in fds, hence the look into pending. New connections
        // are accepted after this loop: one that reused a closed descriptor's number would
        // otherwise be taken for the old one, and recv could block.
        for (size_t i = 2; i < fds.size(); i++) {
            if (!fds[i].revents || !pending.count(fds[i].fd))
                continue;
            char buf[512];
            ssize_t n = recv(fds[i].fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                drop(fds[i].fd);
                continue;
            }
            std::string &in = pending[fds[i].fd];
            in.append(buf, (size_t)n);
            // TCP keeps no record borders. If one and a half requests arrive together, the first
            // is answered and the half waits in the map for its remainder.
            while (in.size() >= sizeof(status_request)) {
                status_request r;
                std::memcpy(&r, in.data(), sizeof(r));
                in.erase(0, sizeof(r));
                {
                    std::lock_guard<std::mutex> g(lock_);
                    // Recording comes before answering, so a client that has its reply will find
                    // its request in requests(). The explicit length keeps zero bytes within the
                    // printer field.
                    requests_.push_back({r.command, std::string(r.printer, sizeof(r.printer))});
                    changed_.notify_all();
                }
                answer(fds[i].fd, r.command);
            }
        }
        if (fds[0].revents) {
            int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> g(lock_);
                accepted_++;
                if (mode_ == reply_mode::close_at_once) {
                    close(fd);
                } else {
                    // Creating the empty entry is what puts the connection into the next poll set.
                    // One closed at once counts as accepted but never as connected.
                    pending[fd];
                    connected_++;
                }
                changed_.notify_all();
            }
        }
    }
    for (auto &p : pending)
        close(p.first);
}

} // namespace qf_test
