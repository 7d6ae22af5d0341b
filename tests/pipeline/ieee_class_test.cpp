// IEEE 1284.4 channel against a scripted printer on a socket pair: the exchanges byte for
// byte, credits and end of message, hostile replies, and the trace file.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/fake_printer.h"
#include "common/test_env.h"
#include "pipeline/ieee_class.h"

namespace {

using qf_test::bytes_t;
using namespace qf_test;

// The length comes from the iterators, so zero bytes in a packet survive the change to a string.
std::string as_text(const bytes_t &b)
{
    return std::string(b.begin(), b.end());
}

// A printer object whose port carries the packets, with a short time limit.
class carrier : public printer_class {
public:
    explicit carrier(port_class *p)
    {
        // The time limit of 100 is what a test waits when the scripted bytes run out, so each
        // QF_TIMEOUT case costs about that long.
        port = p;
        timeout_ms = 100;
    }
};

// The test plays both sides in one thread: it queues the printer's answers on peer_, runs the host
// call, then reads back what the host sent. An answer must therefore be queued before the call
// that waits for it.
class IeeeTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        host_ = sv[0];
        peer_ = sv[1];
        // The stream gets its own duplicate of the descriptor, so fclose(stream_) and close(host_)
        // in TearDown each close a different one, while both lead to the same socket.
        stream_ = fdopen(dup(host_), "r+b");
        ASSERT_TRUE(stream_);
        port_ = new port_class();
        ASSERT_EQ(port_->open(stream_), QF_OK);
        port_->set_fd(host_);
        carrier_ = new carrier(port_);
        ieee_ = new ieee_class();
    }
    void TearDown() override
    {
        // The objects go in reverse order of their making, since the carrier holds the port's
        // pointer and ieee_ was initialised with the carrier.
        delete ieee_;
        delete carrier_;
        delete port_;
        std::fclose(stream_);
        ::close(host_);
        ::close(peer_);
        qf_test::env_test::TearDown();
    }
    // The printer's next answers.
    void script(const bytes_t &replies)
    {
        // The whole script must fit in the socket's buffer, as nobody reads it until the host call
        // starts. A failed ASSERT here leaves only this helper, not the test.
        ASSERT_EQ(::write(peer_, replies.data(), replies.size()), ssize_t(replies.size()));
    }
    // Everything the host has sent since the last call.
    bytes_t sent()
    {
        bytes_t all;
        uint8_t buf[8192];
        for (;;) {
            // MSG_DONTWAIT makes an empty socket return -1 instead of blocking, which ends the
            // loop. Silence from the host thus shows as an empty result.
            ssize_t n = recv(peer_, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0)
                break;
            all.insert(all.end(), buf, buf + n);
        }
        return all;
    }
    // Packet mode with channel 2 open (max_send as given).
    void open_two(int max_send = 512)
    {
        // All three replies are queued at once; init takes the first two and leaves the third for
        // open_channel.
        script(cat({hello_packet(), init_reply(), open_reply(2, max_send)}));
        ASSERT_EQ(ieee_->init(carrier_), QF_OK);
        ASSERT_EQ(ieee_->open_channel(2), QF_OK);
        // The requests of the set-up are thrown away, so the next sent() begins with the test's
        // own exchange.
        sent();
    }

    int host_ = -1, peer_ = -1;
    FILE *stream_ = nullptr;
    port_class *port_ = nullptr;
    carrier *carrier_ = nullptr;
    ieee_class *ieee_ = nullptr;
};

TEST_F(IeeeTest, TransactionsAreByteExact)
{
    script(cat({hello_packet(), init_reply()}));
    ASSERT_EQ(ieee_->init(carrier_), QF_OK);
    // sent() empties the socket, so each comparison covers one transaction only and would also
    // catch extra bytes.
    EXPECT_EQ(sent(), init_request());
    script(open_reply(2));
    ASSERT_EQ(ieee_->open_channel(2), QF_OK);
    EXPECT_EQ(sent(), open_request(2));
    script(close_reply(2));
    ASSERT_EQ(ieee_->close_channel(2), QF_OK);
    EXPECT_EQ(sent(), packet(0, {0x02, 2, 2, 0x00}, 1));
    script(exit_reply());
    ASSERT_EQ(ieee_->exit(), QF_OK);
    EXPECT_EQ(sent(), packet(0, {0x08}, 1));
}

TEST_F(IeeeTest, SilentPrinterFailsInit)
{
    EXPECT_EQ(ieee_->init(carrier_), QF_TIMEOUT);
    EXPECT_TRUE(sent().empty());   // nothing is sent before the printer has spoken
}

TEST_F(IeeeTest, WriteAsksForCreditAndSplitsAtMaxSend)
{
    open_two();
    bytes_t data(1000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7);
    // The reply grants two credits, one for each data packet that 1000 bytes need at 512 a packet.
    script(credit_request_reply(2, 2));
    ASSERT_EQ(ieee_->write_channel(2, data.data(), int(data.size())), QF_OK);
    bytes_t expect = cat({packet(0, {0x04, 2, 2, 0x00, 0x80, 0xFF, 0xFF}, 1),
                          packet(2, bytes_t(data.begin(), data.begin() + 512), 1, 0),
                          packet(2, bytes_t(data.begin() + 512, data.end()), 0, 1)});
    bytes_t got = sent();
    EXPECT_EQ(got, expect);
    // A header is 6 bytes: the credit request is 6 + 7 = 13, the first data packet 6 + 512 = 518,
    // and the last 6 + 488 = 494.
    ASSERT_EQ(got.size(), 13u + 518u + 494u);
}

TEST_F(IeeeTest, MaxSendIsCappedToThePacketBuffer)
{
    open_two(60000);
    bytes_t data(5000, 0x42);
    script(credit_request_reply(2, 5));
    ASSERT_EQ(ieee_->write_channel(2, data.data(), int(data.size())), QF_OK);
    bytes_t got = sent();
    ASSERT_GT(got.size(), 13u + 6u);
    // The first data packet follows the 13-byte credit request. Its length field is high byte
    // first at offset 2 and counts the 6 header bytes, hence the added 6.
    EXPECT_EQ((got[13 + 2] << 8) | got[13 + 3], 6 + ieee_class::packet_payload);
}

TEST_F(IeeeTest, ReadGivesCreditThenCollectsUntilEndOfMessage)
{
    open_two();
    bytes_t first(10, 'a'), second = {'b', 'c', 'd', 'e', 'f'};
    // The first data packet has no end-of-message mark, so the read goes round again with a new
    // credit; the second has it and ends the read at 10 + 5 = 15 bytes, though the buffer has room
    // for 64.
    script(cat({credit_reply(2), packet(2, first, 0, 0), credit_reply(2), packet(2, second, 0, 1)}));
    uint8_t buf[64];
    ASSERT_EQ(ieee_->read_channel(2, buf, sizeof(buf)), 15);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 15), "aaaaaaaaaabcdef");
    // One Credit request is expected for each data packet, both granting a single credit.
    EXPECT_EQ(sent(), cat({packet(0, {0x03, 2, 2, 0x00, 0x01}, 1), packet(0, {0x03, 2, 2, 0x00, 0x01}, 1)}));

    // A caller that wants fewer bytes gets only those.
    script(cat({credit_reply(2), packet(2, first, 0, 1)}));
    ASSERT_EQ(ieee_->read_channel(2, buf, 4), 4);
}

TEST_F(IeeeTest, HostileRepliesAreRefused)
{
    struct c {
        const char *name;
        bytes_t reply;   // the answer to OpenChannel (2)
        // QF_TIMEOUT stands where fewer bytes arrive than the header needs or its length field
        // promises: "short payload" claims 16 but sends 6 + 4 = 10. QF_FAILED stands where the
        // packet can be judged from what came, such as length 5, which is less than the header
        // itself.
        int result;
    } cases[] = {
        {"result byte not 0", packet(0, {0x81, 0x01, 2, 2, 2, 0, 1, 0, 0, 0}), QF_FAILED},
        {"wrong command", packet(0, {0x82, 0x00, 2, 2, 2, 0, 1, 0, 0, 0}), QF_FAILED},
        {"wrong length", packet(0, {0x81, 0x00, 2, 2, 2, 0, 1, 0, 0}), QF_FAILED},
        {"short header", {0, 0, 0}, QF_TIMEOUT},
        {"length 65535", packet(0, {0x81, 0x00, 2, 2, 2, 0, 1, 0, 0, 0}, 0, 0, 65535), QF_TIMEOUT},
        {"longer reply read off", packet(0, bytes_t(40, 0x81)), QF_FAILED},
        {"length 0", packet(0, {}, 0, 0, 0), QF_FAILED},
        {"length 5", packet(0, {}, 0, 0, 5), QF_FAILED},
        {"unknown channel", packet(9, {0x81, 0x00, 2, 2, 2, 0, 1, 0, 0, 0}), QF_FAILED},
        {"request instead of a reply", packet(0, {0x01, 0x00, 2, 2, 2, 0, 1, 0, 0, 0}), QF_FAILED},
        {"short payload", packet(0, {0x81, 0x00, 2, 2}, 0, 0, 16), QF_TIMEOUT},
        {"max_send 0", open_reply(2, 0), QF_FAILED},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        // A new object for each case keeps the channel state of the previous one out of the
        // result.
        delete ieee_;
        ieee_ = new ieee_class();
        sent();
        uint8_t drain[70000];
        // Bytes the host left unread after a broken packet would otherwise be taken for the answer
        // to the next init.
        while (recv(host_, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
        }
        script(cat({hello_packet(), init_reply()}));
        ASSERT_EQ(ieee_->init(carrier_), QF_OK);
        script(k.reply);
        EXPECT_EQ(ieee_->open_channel(2), k.result);
        while (recv(host_, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
        }
        // A refused channel is not open: writing on it fails at once.
        EXPECT_EQ(ieee_->write_channel(2, "x", 1), QF_FAILED);
    }
}

TEST_F(IeeeTest, HostileDataPackets)
{
    struct c {
        const char *name;
        bytes_t packets;   // after the Credit reply of a read on channel 2
        // The packet with length 40 promises 34 payload bytes and brings 4, so it times out; the
        // others arrive whole and are refused.
        int result;
    } cases[] = {
        {"beyond the receive buffer", packet(2, bytes_t(300, 'x')), QF_FAILED},
        {"buffer-sized packet", packet(2, bytes_t(251, 'x')), QF_FAILED},
        {"short data payload", packet(2, bytes_t(4, 'x'), 0, 1, 40), QF_TIMEOUT},
        {"channel without record", packet(7, bytes_t(4, 'x'), 0, 1), QF_FAILED},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        delete ieee_;
        ieee_ = new ieee_class();
        uint8_t drain[70000];
        while (recv(host_, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
        }
        open_two();
        script(cat({credit_reply(2), k.packets}));
        // The caller's buffer is larger than the 300 and 251 byte payloads, so their refusal
        // cannot come from a lack of room here.
        uint8_t buf[512];
        EXPECT_EQ(ieee_->read_channel(2, buf, sizeof(buf)), k.result);
    }

    // A reply on a data channel while a transaction waits for channel 0.
    delete ieee_;
    ieee_ = new ieee_class();
    uint8_t drain[70000];
    while (recv(host_, drain, sizeof(drain), MSG_DONTWAIT) > 0) {
    }
    open_two();
    // The payload has the form of a Close reply, 0x82 with result 0, so only the channel number 2
    // in the header makes it wrong.
    script(packet(2, {0x82, 0x00, 2, 2}));
    EXPECT_EQ(ieee_->close_channel(2), QF_FAILED);
}

// The plain fixture is used because each round needs an environment with its own configuration
// text.
class IeeeTraceTest : public ::testing::Test {};

TEST_F(IeeeTraceTest, TraceOnlyWhenConfigured)
{
    for (int on = 0; on < 2; on++) {
        qf_test::env e(on ? "QF_IEEE_TRACE=1\n" : "");
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        FILE *s = fdopen(dup(sv[0]), "r+b");
        port_class *port = new port_class();
        ASSERT_EQ(port->open(s), QF_OK);
        port->set_fd(sv[0]);
        carrier *car = new carrier(port);
        ieee_class *ieee = new ieee_class();
        bytes_t replies = cat({hello_packet(), init_reply()});
        ASSERT_EQ(::write(sv[1], replies.data(), replies.size()), ssize_t(replies.size()));
        std::string planted = e.path("log/quillforge/ieee0");
        if (on) {
            // The link occupies the first trace name and points to a file that does not exist.
            // Opening it for writing through the link would create "victim", so the trace has to
            // go to ieee1 instead.
            ASSERT_EQ(symlink(e.path("victim").c_str(), planted.c_str()), 0);
        }
        ASSERT_EQ(ieee->init(car), QF_OK);
        // The objects are deleted before the trace is looked at, so the file is compared in its
        // final state.
        delete ieee;
        delete car;
        delete port;
        std::fclose(s);
        ::close(sv[0]);
        ::close(sv[1]);
        std::string trace = e.path("log/quillforge/ieee1");
        EXPECT_EQ(qf_test::exists(trace), on == 1);
        EXPECT_FALSE(qf_test::exists(e.path("victim")));
        if (on) {
            bytes_t req = init_request();
            // The trace is the raw bytes in the order of the exchange, with "I" before what was
            // received and "O" before what was sent.
            std::string expect = "I" + as_text(hello_packet()) + "O" +
                                 std::string(req.begin(), req.end()) + "I" +
                                 as_text(init_reply());
            EXPECT_EQ(qf_test::read_file(trace), expect);
            struct stat st;
            ASSERT_EQ(stat(trace.c_str(), &st), 0);
            // The mask drops the file type bits; what remains must be read and write for the owner
            // alone.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}

} // namespace
