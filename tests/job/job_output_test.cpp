// Output targets of the job engine: framed socket output with its fallback to a print queue,
// files, and raw jobs into a private print server's queues.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "engine_fixture.h"

namespace qf_test {
namespace {

// Drives the engine's output from the outside: set_output picks a target, open_printer starts the
// job, data goes through the callback the engine hands out, and close_printer ends it. What
// arrives is then compared byte for byte, as frames collected by read_all and split by
// parse_frames for sockets, or as file contents for files and queues. The first fixture has no
// reachable print server, so opening a queue there gives -12. The second shares one private
// scheduler between its tests, which makes real job numbers and queue output available.
struct frame {
    std::string tag;
    std::string payload;
};

// The peer's own reader: 4 tag bytes, a 32-bit big-endian length, the payload. A frame cut
// short ends the list with the tag "CUT!".
std::vector<frame> parse_frames(const std::string &bytes)
{
    std::vector<frame> frames;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // A header is 8 bytes, so a tail of 1 to 7 bytes cannot be one. Empty input never enters
        // the loop and gives an empty list.
        if (bytes.size() - pos < 8) {
            frames.push_back({"CUT!", ""});
            break;
        }
        const unsigned char *h = reinterpret_cast<const unsigned char *>(bytes.data() + pos);
        // Each byte is widened to uint32_t before the shift, since a byte of 0x80 or more shifted
        // by 24 would overflow an int. Bytes 00 00 00 09 give 9.
        uint32_t len = (uint32_t)h[4] << 24 | (uint32_t)h[5] << 16 | (uint32_t)h[6] << 8 | h[7];
        // Comparing with what is left, not adding len to pos, keeps a huge length from wrapping
        // around. The check above guarantees that the subtraction of 8 does not go below zero.
        if (bytes.size() - pos - 8 < len) {
            frames.push_back({"CUT!", ""});
            break;
        }
        frames.push_back({bytes.substr(pos, 4), bytes.substr(pos + 8, len)});
        pos += 8 + len;
    }
    return frames;
}

// Everything the peer end receives until the other end is closed.
std::string read_all(int fd)
{
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        // End of stream and a read error both stop the loop, so a broken transfer shows up later
        // as missing or cut frames.
        if (n <= 0)
            break;
        out.append(buf, (size_t)n);
    }
    return out;
}

// Sends data through the output callback the engine chose for printing.
int send(qffilter_class *engine, const std::string &data)
{
    int (*cb)(const void *, int, void *) = nullptr;
    void *ctx = nullptr;
    // The engine fills in both the function and its context, and the callback's own result is
    // passed back: 0, or a negative code such as -9.
    engine->get_output_callback(0, &cb, &ctx);
    return cb(data.data(), (int)data.size(), ctx);
}

class job_output_test : public engine_test {
protected:
    // The member hides the free function of the same name, so the call has to be qualified.
    int send(const std::string &data) { return qf_test::send(engine, data); }
};

TEST_F(job_output_test, SocketCarriesFramesAndLargeDataWhole)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string received;
    // The reader runs beside the sender, so a large DATA message goes out in several sends.
    std::thread peer([&] { received = read_all(sv[1]); });
    engine->set_output(QFOUT_SOCKET_OR_PRINTER, "Unused", "", sv[0]);
    int jobid = 0;
    ASSERT_EQ(engine->open_printer(&jobid), 0);
    EXPECT_EQ(jobid, 12);
    EXPECT_EQ(engine->get_info_job_number(), 12);
    // 3145735 bytes is 48 of the reader's 65536-byte buffers plus 7, so the end does not fall on a
    // buffer boundary.
    std::string big(3 * 1024 * 1024 + 7, '\0');
    // i * 31 alone repeats every 256 bytes. The added i / 4096 shifts the pattern by one per
    // block, so byte 0 is 0 and byte 4096 is 1, and a lost or swapped block is noticed.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 31 + i / 4096);
    EXPECT_EQ(send("\x1b%-12345X"), 0);
    EXPECT_EQ(send(""), 0);
    EXPECT_EQ(send(big), 0);
    EXPECT_EQ(engine->close_printer(), 0);
    // The reader stops at end of stream, so this end must be closed before the join, or the join
    // would wait forever. received may be read only after the join.
    close(sv[0]);
    peer.join();
    close(sv[1]);

    std::vector<frame> frames = parse_frames(received);
    // One opening frame, one DATA frame for each of the three sends, even the empty one, and one
    // closing frame. The large block is not split into several frames.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].tag, "BRAW");
    // The payload is a single zero byte. It needs the counted constructor because a plain "\0"
    // literal would make an empty string.
    EXPECT_EQ(frames[0].payload, std::string(1, '\0'));
    EXPECT_EQ(frames[1].tag, "DATA");
    EXPECT_EQ(frames[1].payload, "\x1b%-12345X");
    EXPECT_EQ(frames[2].tag, "DATA");
    EXPECT_EQ(frames[2].payload, "");
    EXPECT_EQ(frames[3].tag, "DATA");
    // Compared as a boolean so that a mismatch does not print 3 MiB of binary data.
    EXPECT_TRUE(frames[3].payload == big);
    EXPECT_EQ(frames[4].tag, "ERAW");
    EXPECT_EQ(frames[4].payload, std::string(1, '\0'));
}

TEST_F(job_output_test, PeerThatVanishesAfterTheAnnouncementFailsTheJob)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    engine->set_output(QFOUT_SOCKET_OR_PRINTER, "Fallback", "", sv[0]);
    ASSERT_EQ(engine->open_printer(nullptr), 0);
    // Closed after open_printer, so the opening frame still went through. Closing it earlier would
    // be the fallback case of the next test.
    close(sv[1]);
    // No switch to the queue once data was announced on the socket.
    EXPECT_EQ(send("page data"), -9);
    EXPECT_EQ(engine->get_output_mode(), QFOUT_SOCKET_OR_PRINTER);
    // The broken job is reported at close as well, whereas closing after a failed open gives 0.
    EXPECT_EQ(engine->close_printer(), -9);
    close(sv[0]);
}

TEST_F(job_output_test, ClosedSocketFallsBackOnlyWithAQueue)
{
    struct fallback_case {
        int mode;
        int result;
        int mode_after;
    } cases[] = {
        // The fallback queue is reached through the test's missing print server.
        {QFOUT_SOCKET_OR_PRINTER, -12, QFOUT_PRINTER},
        {QFOUT_SOCKET, -5, QFOUT_SOCKET},
    };
    for (const fallback_case &c : cases) {
        SCOPED_TRACE(c.mode);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        close(sv[1]);
        engine->set_output(c.mode, c.mode == QFOUT_SOCKET ? "" : "Fallback", "", sv[0]);
        env_->clear_log();
        // With a fallback allowed, the socket fails, the mode changes to QFOUT_PRINTER and the
        // queue attempt yields -12. With QFOUT_SOCKET alone the socket's own -5 is the result and
        // the mode stays.
        EXPECT_EQ(engine->open_printer(nullptr), c.result);
        EXPECT_EQ(engine->get_output_mode(), c.mode_after);
        if (c.mode == QFOUT_SOCKET_OR_PRINTER) {
            EXPECT_NE(env_->log().find("socket not available, fallback to QFOUT_PRINTER"),
                      std::string::npos);
        }
        // Nothing was opened: closing is no failure.
        EXPECT_EQ(engine->close_printer(), 0);
        close(sv[0]);
    }
}

TEST_F(job_output_test, FileGetsExactlyThePrinterData)
{
    std::string path = env_->path("out.prn");
    engine->set_output(QFOUT_FILE, "", path.c_str(), -1);
    ASSERT_EQ(engine->open_printer(nullptr), 0);
    // A file job has no number and reports -1, while the socket job reports 12 and a queue job the
    // scheduler's id.
    EXPECT_EQ(engine->get_info_job_number(), -1);
    // The explicit length of 9 is needed because the data begins with a zero byte, which would end
    // a C string at once.
    std::string data("\x00\x01\r\n\x1b*b3W", 9);
    EXPECT_EQ(send(data), 0);
    EXPECT_EQ(send(""), 0);
    EXPECT_EQ(engine->close_printer(), 0);
    EXPECT_EQ(read_file(path), data);

    // A failed job leaves the last good print as it was, and no file where there was none.
    ASSERT_EQ(engine->open_printer(nullptr), 0);
    EXPECT_EQ(send("partial"), 0);
    // The argument is the job's result: a negative one discards the partial data. Discarding works
    // as asked, so the call itself returns 0.
    EXPECT_EQ(engine->close_printer(-9), 0);
    EXPECT_EQ(read_file(path), data);
    std::string fresh = env_->path("fresh.prn");
    engine->set_output(QFOUT_FILE, "", fresh.c_str(), -1);
    ASSERT_EQ(engine->open_printer(nullptr), 0);
    EXPECT_EQ(send(data), 0);
    EXPECT_EQ(engine->close_printer(-9), 0);
    EXPECT_FALSE(exists(fresh));

    engine->set_output(QFOUT_FILE, "", env_->path("no/such/dir/out.prn").c_str(), -1);
    EXPECT_EQ(engine->open_printer(nullptr), -5);
    EXPECT_EQ(engine->close_printer(), 0);
}

TEST_F(job_output_test, QueueWithoutPrintServer)
{
    engine->set_output(QFOUT_PRINTER, "Office", "", -1);
    EXPECT_STREQ(engine->get_job_settings()->output_queue, "Office");
    EXPECT_EQ(engine->open_printer(nullptr), -12);
    EXPECT_EQ(engine->close_printer(), 0);
}

// One private scheduler for the queue tests: starting it takes seconds.
class job_queue_test : public cupsd_suite<job_queue_test, engine_test> {
public:
    static bool add_queues(cupsd_harness &cupsd)
    {
        // Both queues are made alike, then cupsreject turns the second into one that exists but
        // takes no jobs.
        return cupsd.add_queue("Raw") && cupsd.add_queue("Refusing") &&
               cupsd.cups_command({"cupsreject", "Refusing"}) == 0;
    }

protected:
    int send(const std::string &data) { return qf_test::send(engine, data); }
};

TEST_F(job_queue_test, QueueJobEqualsTheFileOutput)
{
    std::string data;
    for (int i = 0; i < 200000; i++)
        data.push_back((char)(i * 13 + i / 256));
    std::string path = env_->path("out.prn");
    engine->set_output(QFOUT_FILE, "", path.c_str(), -1);
    ASSERT_EQ(engine->open_printer(nullptr), 0);
    ASSERT_EQ(send(data), 0);
    ASSERT_EQ(engine->close_printer(), 0);

    engine->set_output(QFOUT_PRINTER, "Raw", "", -1);
    int jobid = 0;
    ASSERT_EQ(engine->open_printer(&jobid), 0);
    EXPECT_GT(jobid, 0);
    EXPECT_EQ(engine->get_info_job_number(), jobid);
    // The queue gets the data in pieces of 70000 and 130000 bytes while the file got it in one, so
    // the result must not depend on how it is divided.
    ASSERT_EQ(send(data.substr(0, 70000)), 0);
    ASSERT_EQ(send(data.substr(70000)), 0);
    ASSERT_EQ(engine->close_printer(), 0);
    // The scheduler processes the job on its own after close_printer returns, so the output file
    // is complete only once the queue is idle.
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    EXPECT_TRUE(read_file(cupsd_->output_path("Raw")) == read_file(path));
    std::string attrs = cupsd_harness::job_attributes(jobid);
    // The raw format makes CUPS pass the data on unfiltered, which the byte comparison above
    // relies on.
    EXPECT_NE(attrs.find("document-format-supplied=application/vnd.cups-raw\n"),
              std::string::npos)
        << attrs;
    EXPECT_NE(attrs.find("job-name=Report\n"), std::string::npos) << attrs;
}

TEST_F(job_queue_test, ClosedSocketFallsIntoTheQueue)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    close(sv[1]);
    engine->set_output(QFOUT_SOCKET_OR_PRINTER, "Raw", "", sv[0]);
    int jobid = 0;
    ASSERT_EQ(engine->open_printer(&jobid), 0);
    EXPECT_GT(jobid, 0);
    ASSERT_EQ(send("fallback data"), 0);
    ASSERT_EQ(engine->close_printer(), 0);
    close(sv[0]);
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    // The data arrives bare: no tags or lengths of the socket framing get into the queue.
    EXPECT_EQ(read_file(cupsd_->output_path("Raw")), "fallback data");
}

TEST_F(job_queue_test, QueuesThatTakeNoJob)
{
    for (const char *queue : {"Refusing", "NoSuchQueue"}) {
        SCOPED_TRACE(queue);
        engine->set_output(QFOUT_PRINTER, queue, "", -1);
        // A reachable server that cannot take the job gives -5, distinct from the -12 for no
        // server.
        EXPECT_EQ(engine->open_printer(nullptr), -5);
        EXPECT_EQ(engine->close_printer(), 0);
    }
}

TEST_F(job_queue_test, StoppedServerGivesNoServer)
{
    cupsd_harness server;
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.add_queue("Gone"));
    // A server of its own is stopped here, since the shared one is needed by the other tests. The
    // queue was added first, so the failure comes from the server and not from an unknown queue.
    server.stop();
    cups_server_redirect gone(server.socket_path());
    engine->set_output(QFOUT_PRINTER, "Gone", "", -1);
    EXPECT_EQ(engine->open_printer(nullptr), -12);
}

} // namespace
} // namespace qf_test
