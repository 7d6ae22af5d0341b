// A fake printer for tests of device replies: the far end of a socket pair that a port writes
// to and reads replies from, answers scripted before they are asked for, a device id through
// the port's device seam, and the IEEE 1284.4 packets a printer answers with.
#ifndef QF_TESTS_COMMON_FAKE_PRINTER_H
#define QF_TESTS_COMMON_FAKE_PRINTER_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "pipeline/port_class.h"
#include "pipeline/printer_class.h"

namespace qf_test {

typedef std::vector<uint8_t> bytes_t;

inline bytes_t bytes_of(const std::string &s)
{
    return bytes_t(s.begin(), s.end());
}

inline bytes_t cat(std::initializer_list<bytes_t> parts)
{
    bytes_t all;
    for (const bytes_t &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- IEEE 1284.4 packets ----

// A packet on channel c: header (length, credit, control) and payload.
inline bytes_t packet(int c, const bytes_t &payload, int credit = 0, int control = 0, int length = -1)
{
    int n = length >= 0 ? length : int(payload.size()) + 6;
    bytes_t p = {uint8_t(c), uint8_t(c), uint8_t(n >> 8), uint8_t(n), uint8_t(credit), uint8_t(control)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The replies of a well-behaved printer.
inline bytes_t hello_packet() { return packet(0, {0x80, 0x00, 0x10}); }
inline bytes_t init_reply() { return packet(0, {0x80, 0x00, 0x10}); }
inline bytes_t open_reply(int c, int max_send = 512, int max_receive = 256)
{
    return packet(0, {0x81, 0x00, uint8_t(c), uint8_t(c), uint8_t(max_send >> 8), uint8_t(max_send),
                      uint8_t(max_receive >> 8), uint8_t(max_receive), 0, 0});
}
inline bytes_t credit_reply(int c) { return packet(0, {0x83, 0x00, uint8_t(c), uint8_t(c)}); }
inline bytes_t credit_request_reply(int c, int credit)
{
    return packet(0, {0x84, 0x00, uint8_t(c), uint8_t(c), uint8_t(credit >> 8), uint8_t(credit)});
}
inline bytes_t close_reply(int c) { return packet(0, {0x82, 0x00, uint8_t(c), uint8_t(c)}); }
inline bytes_t exit_reply() { return packet(0, {0x88, 0x00}); }
// One reply message on data channel c, preceded by the Credit reply its read asks for.
inline bytes_t channel_message(int c, const bytes_t &data)
{
    return cat({credit_reply(c), packet(c, data, 0, 1)});
}

// What the host sends.
inline bytes_t init_request(int credit = 1) { return packet(0, {0x00, 0x10}, credit); }
inline bytes_t open_request(int c)
{
    return packet(0, {0x01, uint8_t(c), uint8_t(c), 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0}, 1);
}

// ---- the printer ----

class fake_printer {
public:
    fake_printer()
    {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        host_ = sv[0];
        peer_ = sv[1];
        stream_ = fdopen(dup(host_), "r+b");
        EXPECT_TRUE(stream_);
    }
    ~fake_printer()
    {
        if (seam_installed_)
            port_class::set_device_seam(nullptr);
        if (stream_)
            std::fclose(stream_);
        ::close(host_);
        ::close(peer_);
    }
    fake_printer(const fake_printer &) = delete;
    fake_printer &operator=(const fake_printer &) = delete;

    // The stream a port writes to and the descriptor it reads replies from.
    FILE *stream() const { return stream_; }
    int host_fd() const { return host_; }
    // Opens the port on the printer's stream with its reply descriptor.
    int attach(port_class *port) const
    {
        int r = port->open(stream_);
        port->set_fd(host_);
        return r;
    }
    // The printer's next answers, waiting to be read.
    void script(const bytes_t &replies)
    {
        ASSERT_EQ(::write(peer_, replies.data(), replies.size()), ssize_t(replies.size()));
    }
    void script(const std::string &replies) { script(bytes_of(replies)); }
    // Everything the host has sent since the last call.
    std::string sent()
    {
        std::string all;
        char buf[8192];
        for (;;) {
            ssize_t n = recv(peer_, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0)
                break;
            all.append(buf, size_t(n));
        }
        return all;
    }
    // Answers still waiting for the host (drained, so a case starts clean).
    void drop_unread()
    {
        char buf[8192];
        while (recv(host_, buf, sizeof(buf), MSG_DONTWAIT) > 0) {
        }
    }
    // The device id the port's device request gets; nullptr makes the request fail.
    void set_device_id(const char *id)
    {
        device_id() = id ? id : "";
        device_id_ok() = id != nullptr;
        static const port_device_seam seam = {"/nonexistent/lp%d", "/nonexistent/usblp%d", device_ioctl};
        port_class::set_device_seam(&seam);
        seam_installed_ = true;
    }

private:
    static std::string &device_id()
    {
        static std::string id;
        return id;
    }
    static bool &device_id_ok()
    {
        static bool ok = false;
        return ok;
    }
    // The device id request: a big-endian length that counts itself, then the text.
    static int device_ioctl(int, unsigned long, void *arg)
    {
        if (!device_id_ok())
            return -1;
        uint8_t *reply = static_cast<uint8_t *>(arg);
        size_t n = device_id().size();
        if (n > size_t(port_class::device_id_size) - 2)
            n = size_t(port_class::device_id_size) - 2;
        reply[0] = uint8_t((n + 2) >> 8);
        reply[1] = uint8_t(n + 2);
        std::memcpy(reply + 2, device_id().data(), n);
        return 0;
    }

    int host_ = -1, peer_ = -1;
    FILE *stream_ = nullptr;
    bool seam_installed_ = false;
};

// A printer family with its reply time limit set by the test.
template <class family>
class timed_printer : public family {
public:
    void set_timeout(uint32_t ms) { this->timeout_ms = ms; }
};

} // namespace qf_test

#endif
