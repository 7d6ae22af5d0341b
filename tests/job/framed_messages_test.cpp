// Framed messages read back by the shared frame reader, the raw-container marker test and the
// daemon socket path: the cases a peer or a job can send that readers get wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"
#include "job/daemon_socket.h"
#include "job/frame_reader.h"
#include "job/qffilter_class.h"
#include "job/raw_container.h"

namespace qf_test {
namespace {

// A frame header: the tag and the length in big-endian order.
std::string header(const char *tag, uint32_t length)
{
    std::string h(tag, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        h += (char)(unsigned char)(length >> shift);
    return h;
}
std::string frame(const char *tag, const std::string &payload)
{
    return header(tag, (uint32_t)payload.size()) + payload;
}

// What a reader saw: one entry per frame, its tag, the chunk sizes and the payload (a text
// payload as read_text gives it), and the result that ended the exchange.
struct seen_frame {
    std::string tag;
    std::vector<int> chunks;
    std::string payload;
};
struct exchange {
    std::vector<seen_frame> frames;
    int end = 99;
};

class framed_messages_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    }
    void TearDown() override
    {
        close_writer();
        if (fds[0] >= 0)
            close(fds[0]);
        env_test::TearDown();
    }
    void close_writer()
    {
        if (fds[1] >= 0)
            close(fds[1]);
        fds[1] = -1;
    }
    void put(const std::string &bytes)
    {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    // Reads every frame until the exchange ends: PNAM and JNAM as texts (a 16-byte field),
    // XXXX logged and skipped, the others chunk by chunk.
    exchange read_all(size_t chunk, int timeout_ms = 2000)
    {
        exchange ex;
        filter::frame_reader reader(fds[0], chunk, timeout_ms);
        EXPECT_EQ(reader.status(), 0);
        int r;
        while ((r = reader.next_frame()) == 1) {
            seen_frame f;
            f.tag = reader.tag();
            if (reader.is("PNAM") || reader.is("JNAM")) {
                char text[16];
                r = reader.read_text(text, sizeof(text));
                f.payload = text;
            } else if (reader.is("XXXX")) {
                r = reader.skip_logged();
            } else {
                const unsigned char *p;
                int n;
                while ((n = reader.next_chunk(&p)) > 0) {
                    f.chunks.push_back(n);
                    f.payload.append(reinterpret_cast<const char *>(p), (size_t)n);
                }
                r = n;
            }
            ex.frames.push_back(f);
            if (r != 0)
                break;
        }
        ex.end = r;
        return ex;
    }
    int fds[2] = {-1, -1};
};

TEST_F(framed_messages_test, FramesOfEveryShapeReadBackInOrder)
{
    std::string data(65536, 0);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (char)(i * 7 + 3);
    put(header("BJOB", 0));
    put(frame("PNAM", std::string("Office\0tail", 11)));   // ends at the first NUL
    put(frame("JNAM", "no terminator"));                   // a text without its NUL
    put(frame("JNAM", std::string(40, 'a') + '\0'));       // longer than the field: cut
    put(frame("DATA", data));
    put(frame("XXXX", std::string("hello\0", 6)));         // no handler: logged, skipped
    put(header("EJOB", 1) + std::string(1, '\0'));
    close_writer();
    env_->clear_log();
    exchange ex = read_all(filter::filter_chunk_size);
    EXPECT_EQ(ex.end, 0);
    ASSERT_EQ(ex.frames.size(), 7u);
    EXPECT_EQ(ex.frames[0].tag, "BJOB");
    EXPECT_TRUE(ex.frames[0].chunks.empty());
    EXPECT_EQ(ex.frames[1].payload, "Office");
    EXPECT_EQ(ex.frames[2].payload, "no terminator");
    EXPECT_EQ(ex.frames[3].payload, std::string(15, 'a'));
    EXPECT_EQ(ex.frames[4].chunks, std::vector<int>(16, 4096));
    EXPECT_TRUE(ex.frames[4].payload == data);
    EXPECT_EQ(ex.frames[6].tag, "EJOB");
    EXPECT_EQ(ex.frames[6].payload, std::string(1, '\0'));
    EXPECT_NE(env_->log().find("command 'XXXX' string 'hello'"), std::string::npos)
        << env_->log();
}

TEST_F(framed_messages_test, DaemonChunkSizeTakesSixtyFourKiBInOnePiece)
{
    std::string data(65536, 'd');
    put(frame("DATA", data));
    close_writer();
    exchange ex = read_all(filter::daemon_chunk_size);
    ASSERT_EQ(ex.frames.size(), 1u);
    EXPECT_EQ(ex.frames[0].chunks, std::vector<int>{65536});
    EXPECT_EQ(ex.end, 0);
}

TEST_F(framed_messages_test, ConnectionsEndingEarly)
{
    struct end_case {
        const char *name;
        std::string bytes;
        size_t frames;         // frames seen
        std::string last_data; // what the last frame got before the end
        int end;
    } cases[] = {
        // The reader takes 8 bytes as the next header, even after a length 0.
        {"clean end after a header of length 0", header("BJOB", 0), 1, "", 0},
        {"end inside a header", "DAT", 0, "", -10},
        {"end inside a payload keeps what came", header("DATA", 10) + "abcd", 1, "abcd", -10},
        // A length with the highest bit set is just long: no allocation, the bytes that came
        // are delivered, the end of the connection ends it.
        {"length with the highest bit set", header("DATA", 0x80000010u) + "xyz", 1, "xyz", -10},
    };
    for (const end_case &c : cases) {
        SCOPED_TRACE(c.name);
        close(fds[0]);
        close_writer();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        put(c.bytes);
        close_writer();
        exchange ex = read_all(filter::filter_chunk_size);
        EXPECT_EQ(ex.end, c.end);
        ASSERT_EQ(ex.frames.size(), c.frames);
        if (c.frames) {
            EXPECT_EQ(ex.frames.back().payload, c.last_data);
        }
    }
}

TEST_F(framed_messages_test, SilenceEndsAWaitWithATimeOut)
{
    put(header("DATA", 8) + "half");
    exchange ex = read_all(filter::filter_chunk_size, 50);
    ASSERT_EQ(ex.frames.size(), 1u);
    EXPECT_EQ(ex.frames[0].payload, "half");
    EXPECT_EQ(ex.end, -2);
    filter::frame_reader idle(fds[0], 16, 50);
    EXPECT_EQ(idle.next_frame(), -2);
}

TEST_F(framed_messages_test, WriterAndReaderAgree)
{
    std::string ppd = "*PPD-Adobe: \"4.3\"\n";
    ASSERT_EQ(filter::write_pipe_command(fds[1], "BJOB", nullptr, 0), 0);
    ASSERT_EQ(filter::write_pipe_command(fds[1], "PNAM", "Photo", 6), 0);
    ASSERT_EQ(filter::write_pipe_command(fds[1], "PPDF", ppd.data(), (uint32_t)ppd.size()), 0);
    close_writer();
    exchange ex = read_all(filter::daemon_chunk_size);
    ASSERT_EQ(ex.frames.size(), 3u);
    EXPECT_EQ(ex.frames[1].payload, "Photo");
    EXPECT_EQ(ex.frames[2].payload, ppd);
    // A send to a vanished peer fails with -9 and leaves the process alive.
    close(fds[0]);
    fds[0] = -1;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[0]);
    fds[0] = -1;
    EXPECT_EQ(filter::write_pipe_command(fds[1], "DATA", "x", 1), -9);
}

TEST(raw_marker, OnlyTheWholeMarkerInAnyCaseCounts)
{
    struct marker_case {
        std::string data;
        bool raw;
    } cases[] = {
        {":TINTWELL-RAW-CONTAINER:", true},
        {":tintwell-raw-container:\x1b%-12345X", true},
        {":TintWell-Raw-Container:@PJL", true},
        {":TINTWELL-RAW-CONTAINER", false}, // 23 bytes
        {":TINTWELL-RAW-CONTAINEX:", false},
        {" :TINTWELL-RAW-CONTAINER:", false},
        {"%PDF-1.7\n", false},
        {"", false},
    };
    for (const marker_case &c : cases)
        EXPECT_EQ(filter::has_raw_marker(c.data.data(), c.data.size()), c.raw) << c.data;
}

TEST_F(framed_messages_test, SocketPathFitsTheAddressAndRefusesPathNames)
{
    char path[200];
    ASSERT_EQ(filter::daemon_socket_path("alice", path, sizeof(path)), 0);
    EXPECT_EQ(std::string(path), env_->path("socket") + "/quillforge.alice.socket");
    // The longest user name that still fits 107 characters, and one more.
    size_t fixed = env_->path("socket").size() + std::string("/quillforge..socket").size();
    ASSERT_LT(fixed, 100u);
    std::string fits(107 - fixed, 'u');
    ASSERT_EQ(filter::daemon_socket_path(fits.c_str(), path, sizeof(path)), 0);
    EXPECT_EQ(std::string(path).size(), 107u);
    struct refused_case {
        std::string user;
    } refused[] = {{fits + "u"}, {"../x"}, {"a/b"}, {""}, {"."}, {".."}};
    for (const refused_case &c : refused) {
        EXPECT_EQ(filter::daemon_socket_path(c.user.c_str(), path, sizeof(path)), -5) << c.user;
        EXPECT_STREQ(path, "");
    }
    // A buffer too small for the path is refused as well, never overrun.
    char small[20];
    EXPECT_EQ(filter::daemon_socket_path("alice", small, sizeof(small)), -5);
}

} // namespace
} // namespace qf_test
