// The scripted IPP server of the tests: HTTP/1.1 over a local socket, one thread per
// connection, IPP answers of a status and the two required operation attributes.
#include "spool/fake_ipp_server.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cups/cups.h>

namespace qf_test {

// Plays the printer server for a test, which chooses the outcome of each operation and can ask
// afterwards which ones arrived. One thread accepts connections and hands each to a thread of its
// own, which cuts the byte stream into HTTP requests, notes the operation code and builds the
// answer from the tables kept under that code. The test and the connection threads share those
// tables and the list of codes under lock_. A pipe polled beside every socket ends the blocking
// waits on stop.
fake_ipp_server::fake_ipp_server() : listen_fd_(-1), running_(false)
{
    stop_pipe_[0] = stop_pipe_[1] = -1;
}

fake_ipp_server::~fake_ipp_server()
{
    stop();
}

bool fake_ipp_server::start(const std::string &dir)
{
    socket_ = dir + "/fake-ipp.sock";
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0)
        return false;
    struct sockaddr_un sa = unix_address(socket_);
    // A socket file left by an earlier run would make bind fail with "address in use".
    unlink(socket_.c_str());
    if (bind(listen_fd_, (struct sockaddr *)&sa, sizeof(sa)) != 0 || listen(listen_fd_, 8) != 0)
        return false;
    running_ = true;
    thread_ = std::thread([this]() { accept_loop(); });
    // Comes after listen, so a client that connects at once is queued even if the thread has not
    // reached poll yet.
    server_.point_at(socket_);
    return true;
}

void fake_ipp_server::stop()
{
    // Lets the destructor run after an explicit stop without joining or closing twice.
    if (!running_)
        return;
    running_ = false;
    // Nobody reads this byte, so the pipe stays readable and the one write wakes the accept loop
    // and all connection threads.
    if (write(stop_pipe_[1], "x", 1) < 0) {
    }
    // The accept thread is the only one that adds to clients_, so it must end before the list is
    // walked without a lock.
    thread_.join();
    for (std::thread &t : clients_)
        t.join();
    clients_.clear();
    // The threads poll these descriptors, so they are closed only after the joins.
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
    listen_fd_ = stop_pipe_[0] = stop_pipe_[1] = -1;
    unlink(socket_.c_str());
    server_.restore();
}

void fake_ipp_server::script(int op, int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    script_[op] = status;
}

std::vector<int> fake_ipp_server::operations()
{
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
}

void fake_ipp_server::accept_loop()
{
    for (;;) {
        struct pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            clients_.emplace_back([this, fd]() { serve(fd); });
    }
}

// Reads from the connection into buf until it holds at least want bytes; false when the
// peer closed it or the server stops.
static bool fill(int fd, int stop_fd, std::string &buf, size_t want)
{
    // Bytes already buffered count, and a read may bring more than want; the surplus stays in buf
    // for the next part or request.
    while (buf.size() < want) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (p[1].revents)
            return false;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return false;
        buf.append(chunk, (size_t)n);
    }
    return true;
}

// The IPP answer: version 2.0, status, request id, charset and language, end of attributes.
static std::string ipp_answer(int status, uint32_t request_id)
{
    std::string a;
    a += (char)2;
    a += (char)0;
    // Numbers go out high byte first: status 0x0503 becomes 05 03.
    a += (char)((status >> 8) & 0xff);
    a += (char)(status & 0xff);
    for (int shift = 24; shift >= 0; shift -= 8)
        a += (char)((request_id >> shift) & 0xff);
    a += (char)0x01;
    auto attribute = [&a](char tag, const std::string &name, const std::string &value) {
        a += tag;
        a += (char)(name.size() >> 8);
        a += (char)(name.size() & 0xff);
        a += name;
        a += (char)(value.size() >> 8);
        a += (char)(value.size() & 0xff);
        a += value;
    };
    attribute((char)0x47, "attributes-charset", "utf-8");
    attribute((char)0x48, "attributes-natural-language", "en");
    a += (char)0x03;
    return a;
}

std::string fake_ipp_server::ipp_group(int group_tag, const std::vector<attribute> &attributes)
{
    std::string g(1, (char)group_tag);
    for (const attribute &a : attributes) {
        std::string value = a.value;
        // Text digits become four bytes, high byte first: "300" gives 00 00 01 2c.
        if (a.value_tag == 0x21 || a.value_tag == 0x23) {
            uint32_t v = (uint32_t)std::strtol(a.value.c_str(), nullptr, 10);
            value.clear();
            for (int shift = 24; shift >= 0; shift -= 8)
                value += (char)((v >> shift) & 0xff);
        } else if (a.value_tag == 0x22) {
            value = std::string(1, (char)(a.value == "1" ? 1 : 0));
        }
        g += (char)a.value_tag;
        g += (char)(a.name.size() >> 8);
        g += (char)(a.name.size() & 0xff);
        g += a.name;
        g += (char)(value.size() >> 8);
        g += (char)(value.size() & 0xff);
        g += value;
    }
    return g;
}

void fake_ipp_server::groups(int op, const std::string &encoded)
{
    std::lock_guard<std::mutex> guard(lock_);
    groups_[op] = encoded;
}

void fake_ipp_server::serve(int fd)
{
    std::string buf;
    for (;;) {
        size_t head_end;
        while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
            // Asking for one byte more than is held forces at least one read before the search is
            // repeated.
            if (!fill(fd, stop_pipe_[0], buf, buf.size() + 1)) {
                close(fd);
                return;
            }
        }
        std::string head = buf.substr(0, head_end + 2);
        buf.erase(0, head_end + 4);
        std::string lower = head;
        for (char &c : lower)
            c = (char)tolower((unsigned char)c);
        // The client may hold its body back until it sees this interim answer, so it is sent
        // before the body is awaited.
        if (lower.find("expect: 100-continue") != std::string::npos) {
            const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
            send(fd, cont, sizeof(cont) - 1, MSG_NOSIGNAL);
        }
        std::string body;
        size_t cl = lower.find("content-length:");
        if (cl != std::string::npos) {
            // 15 is the length of "content-length:"; strtoul skips the blank after it and stops at
            // the line end.
            size_t length = (size_t)strtoul(lower.c_str() + cl + 15, nullptr, 10);
            if (!fill(fd, stop_pipe_[0], buf, length)) {
                close(fd);
                return;
            }
            body = buf.substr(0, length);
            buf.erase(0, length);
        } else if (lower.find("transfer-encoding: chunked") != std::string::npos) {
            for (;;) {
                size_t line_end;
                while ((line_end = buf.find("\r\n")) == std::string::npos) {
                    if (!fill(fd, stop_pipe_[0], buf, buf.size() + 1)) {
                        close(fd);
                        return;
                    }
                }
                size_t size = (size_t)strtoul(buf.c_str(), nullptr, 16);
                buf.erase(0, line_end + 2);
                // The two extra bytes are the line end after the chunk data: a size line "1a"
                // means 26 bytes, so 28 are awaited.
                if (!fill(fd, stop_pipe_[0], buf, size + 2)) {
                    close(fd);
                    return;
                }
                body += buf.substr(0, size);
                buf.erase(0, size + 2);
                // The chunk of size zero ends the body; its closing empty line has just been
                // erased with it.
                if (size == 0)
                    break;
            }
        }
        // The code sits in bytes 2 and 3, so 00 0b gives 11. A body under 8 bytes is recorded as
        // operation 0.
        int op = body.size() >= 8 ? ((unsigned char)body[2] << 8) | (unsigned char)body[3] : 0;
        uint32_t request_id = 0;
        for (size_t i = 4; i < 8 && i < body.size(); i++)
            request_id = (request_id << 8) | (unsigned char)body[i];
        int status = 0;
        std::string extra;
        {
            // The lock covers only the lookups, so a slow send does not hold up the test or other
            // connections.
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back(op);
            auto it = script_.find(op);
            if (it != script_.end())
                status = it->second;
            auto g = groups_.find(op);
            if (g != groups_.end())
                extra = g->second;
        }
        // The operation is already in seen_, so a dropped request still shows up in operations().
        if (status == drop) {
            close(fd);
            return;
        }
        std::string answer = ipp_answer(status, request_id);
        // ipp_answer ends with the one-byte end tag, so inserting before the last byte puts the
        // groups after the operation attributes.
        answer.insert(answer.size() - 1, extra);
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                            std::to_string(answer.size()) + "\r\n\r\n" + answer;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. After a successful send the loop serves the next request on the
        // same connection.
        if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) {
            close(fd);
            return;
        }
    }
}

} // namespace qf_test
