// The prepared-answer IPP server: one HTTP POST at a time, its body read by Content-Length,
// answered with 200 and the prepared IPP message.
#include "composer/sources/canned_ipp_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf_test {

namespace {

// Serves one prepared IPP message over plain HTTP from a single thread. The constructor turns the
// message into bytes and binds a loopback port; serve() takes connections in turn, stores each
// POST body and sends back the same answer; requests() parses the stored bodies again. buffer_io
// takes the place of a socket in both directions: ippWriteIO appends to data through write_to,
// ippReadIO consumes it from at through read_from. lock_ guards requests_ and stop_, while answer_
// and port_ are set before the thread starts and only read afterwards.
struct buffer_io {
    std::string data;
    size_t at = 0;
};

ssize_t write_to(void *context, ipp_uchar_t *bytes, size_t n)
{
    static_cast<buffer_io *>(context)->data.append((const char *)bytes, n);
    return (ssize_t)n;
}

ssize_t read_from(void *context, ipp_uchar_t *bytes, size_t n)
{
    buffer_io *io = static_cast<buffer_io *>(context);
    // Clamped to what is left, so a read past the end returns 0 instead of running off the string.
    n = std::min(n, io->data.size() - io->at);
    std::memcpy(bytes, io->data.data() + io->at, n);
    io->at += n;
    return (ssize_t)n;
}

bool send_all(int fd, const std::string &s)
{
    size_t at = 0;
    while (at < s.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; SIGPIPE would end the test process.
        ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += (size_t)n;
    }
    return true;
}

// The value of a header in the header block, or "".
std::string header(const std::string &head, const char *name)
{
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        // Matching starts after a line break, so the request line is never taken for a header.
        at += 2;
        size_t n = std::strlen(name);
        if (strncasecmp(head.c_str() + at, name, n) == 0 && head[at + n] == ':') {
            size_t v = head.find_first_not_of(' ', at + n + 1);
            return head.substr(v, head.find("\r\n", v) - v);
        }
    }
    return "";
}

} // namespace

canned_ipp_server::canned_ipp_server(ipp_t *answer)
{
    buffer_io io;
    // ippWriteIO resumes from the message's state; without the reset, a message already read or
    // written would yield no bytes.
    ippSetState(answer, IPP_STATE_IDLE);
    ippWriteIO(&io, write_to, 1, nullptr, answer);
    answer_ = io.data;
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a;
    // The port stays 0, so the kernel picks a free one and getsockname() below reads it back.
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (listen_fd_ < 0 || bind(listen_fd_, (sockaddr *)&a, sizeof(a)) != 0 ||
        listen(listen_fd_, 16) != 0 || getsockname(listen_fd_, (sockaddr *)&a, &length) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

canned_ipp_server::~canned_ipp_server()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    // Joined before the socket is closed, since serve() still polls it. An idle server notices
    // stop_ within about 100 ms, a connected one only after its connection ends.
    if (thread_.joinable())
        thread_.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

std::string canned_ipp_server::server() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<ipp_t *> canned_ipp_server::requests()
{
    std::vector<std::string> bodies;
    {
        std::lock_guard<std::mutex> g(lock_);
        bodies = requests_;
    }
    std::vector<ipp_t *> out;
    for (const std::string &b : bodies) {
        buffer_io io;
        io.data = b;
        ipp_t *request = ippNew();
        ippReadIO(&io, read_from, 1, nullptr, request);
        out.push_back(request);
    }
    return out;
}

void canned_ipp_server::serve()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_)
                return;
        }
        pollfd p = {listen_fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Requests on this connection until the client closes it.
        std::string in;
        for (;;) {
            size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                pollfd c = {fd, POLLIN, 0};
                char buf[4096];
                ssize_t n = poll(&c, 1, 5000) > 0 ? recv(fd, buf, sizeof(buf), 0) : -1;
                if (n <= 0)
                    break;
                in.append(buf, (size_t)n);
            }
            if (end == std::string::npos)
                break;
            // Keeps the last header's own line break, which header() needs to find the end of a
            // value.
            std::string head = in.substr(0, end + 2);
            in.erase(0, end + 4);
            if (strcasecmp(header(head, "Expect").c_str(), "100-continue") == 0)
                send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            // Without a Content-Length, atol("") gives 0 and an empty body is recorded.
            size_t length = (size_t)std::atol(header(head, "Content-Length").c_str());
            while (in.size() < length) {
                pollfd c = {fd, POLLIN, 0};
                char buf[4096];
                ssize_t n = poll(&c, 1, 5000) > 0 ? recv(fd, buf, sizeof(buf), 0) : -1;
                if (n <= 0)
                    break;
                in.append(buf, (size_t)n);
            }
            {
                std::lock_guard<std::mutex> g(lock_);
                // Recorded before the answer goes out, so a client that has its answer finds its
                // request in requests().
                requests_.push_back(in.substr(0, length));
            }
            in.erase(0, std::min(length, in.size()));
            send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                             std::to_string(answer_.size()) + "\r\n\r\n" + answer_);
        }
        close(fd);
    }
}

} // namespace qf_test
