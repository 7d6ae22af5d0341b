// Tests of the raw print jobs and print commands of the system layer against a private CUPS
// scheduler: data byte for byte, job texts unchanged and never run, lp by argument vector.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <cups/cups.h>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/test_env.h"
#include "system/standin_commands.h"

namespace {

// One scheduler for all tests of this file: starting and stopping it takes seconds.
class os_print : public qf_test::cupsd_suite<os_print> {
public:
    static bool add_queues(qf_test::cupsd_harness &cupsd)
    {
        return cupsd.add_queue("Raw") &&
               cupsd.add_queue("Photo", std::string(QF_TEST_SOURCE_DIR) +
                                            "/spool/data/photo-quillforge.ppd");
    }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        env_ = new qf_test::env();
        dir_ = qf_test::make_temp_dir("qfprint");
    }
    void TearDown() override
    {
        delete env_;
        qf_test::remove_tree(dir_);
        cupsSetUser(nullptr);
    }

    static std::string job_attributes(int job_id)
    {
        return qf_test::cupsd_harness::job_attributes(job_id);
    }
    // Printer data of every byte value, with PostScript and PJL look-alikes and NUL bytes.
    static std::string sample_data(size_t size)
    {
        std::string data = "\x1b%-12345X@PJL\r\n%!PS-Adobe-3.0\n";
        for (size_t i = 0; data.size() < size; i++)
            data.push_back((char)(unsigned char)((i * 7 + i / 256) & 0xff));
        return data;
    }

    qf_test::env *env_ = nullptr;
    std::string dir_;
};

TEST_F(os_print, RawJobReachesTheQueueByteForByte)
{
    // A queue without PPD and one with a PPD of this driver: in both a raw document passes
    // unfiltered. A document of another format is recorded with it; a queue without PPD has no
    // filter for it either, so it too arrives unchanged.
    struct job_case {
        const char *queue;
        const char *format;   // nullptr: the raw default
        const char *recorded;
    } cases[] = {
        {"Raw", nullptr, "application/vnd.cups-raw"},
        {"Photo", nullptr, "application/vnd.cups-raw"},
        {"Raw", "application/vnd.cups-postscript", "application/vnd.cups-postscript"},
    };
    for (const job_case &c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + c.recorded);
        std::string data = sample_data(300000);
        int job_id = -1;
        int id = g_os->open_print_job(c.queue, "raw test", &job_id, c.format);
        ASSERT_GT(id, 0);
        EXPECT_EQ(id, job_id);
        g_os->page_open_hook();
        // Blocks of uneven sizes, as the print path sends them.
        size_t pos = 0, step = 1;
        while (pos < data.size()) {
            size_t n = std::min(step, data.size() - pos);
            ASSERT_EQ(0, g_os->write_print_job(data.data() + pos, (int)n));
            pos += n;
            step = step * 3 + 1;
        }
        EXPECT_EQ(0, g_os->close_print_job(c.queue));
        ASSERT_TRUE(cupsd_->wait_idle(c.queue));
        EXPECT_TRUE(qf_test::read_file(cupsd_->output_path(c.queue)) == data);
        std::string attrs = job_attributes(id);
        EXPECT_NE(std::string::npos,
                  attrs.find(std::string("document-format-supplied=") + c.recorded + "\n"))
            << attrs;
        EXPECT_NE(std::string::npos, attrs.find("job-state=completed\n")) << attrs;
    }
}

TEST_F(os_print, JobTextsPassUnchangedAndRunNothing)
{
    std::string hit = dir_ + "/hit";
    const std::string texts[] = {
        "it's a \"quoted\" title",
        "  blanks   inside ",
        "a; touch " + hit + "; b",
        "$(touch " + hit + ")",
        "`touch " + hit + "`",
        "first line\nsecond line",
        "-d Other --",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        cupsSetUser(text.c_str());
        int id = g_os->open_print_job("Raw", text.c_str(), nullptr);
        ASSERT_GT(id, 0);
        ASSERT_EQ(0, g_os->write_print_job("data", 4));
        ASSERT_EQ(0, g_os->close_print_job("Raw"));
        ASSERT_TRUE(cupsd_->wait_idle("Raw"));
        std::string attrs = job_attributes(id);
        EXPECT_NE(std::string::npos, attrs.find("job-name=" + text + "\n")) << attrs;
        // The server itself replaces a user name holding a line end by "anonymous".
        if (text.find('\n') == std::string::npos) {
            EXPECT_NE(std::string::npos, attrs.find("job-originating-user-name=" + text + "\n"))
                << attrs;
        }
        EXPECT_FALSE(qf_test::exists(hit));
    }
}

TEST_F(os_print, NoJobOnAMissingQueueOrWithoutServer)
{
    EXPECT_EQ(0, g_os->open_print_job("NoSuchQueue", "t", nullptr));
    int job_id = 5;
    EXPECT_EQ(0, g_os->open_print_job("", "t", &job_id));
    EXPECT_EQ(0, job_id);
    // Without an open job nothing is sent: bytes on the idle connection would be taken by the
    // server as the next request.
    EXPECT_EQ(1, g_os->write_print_job("x", 1));
    EXPECT_NE(0, g_os->close_print_job("Raw"));

    qf_test::cups_server_redirect nowhere(dir_ + "/nothing.sock");
    job_id = 5;
    EXPECT_EQ(0, g_os->open_print_job("Raw", "t", &job_id));
    EXPECT_EQ(0, job_id);
    nowhere.restore();

    // The connection still works for the next job.
    int id = g_os->open_print_job("Raw", "after", nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(0, g_os->write_print_job("abc", 3));
    EXPECT_EQ(0, g_os->close_print_job("Raw"));
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    EXPECT_EQ("abc", qf_test::read_file(cupsd_->output_path("Raw")));
}

TEST_F(os_print, WriteFailsWhenTheServerGoesAway)
{
    // A scheduler of its own, stopped in the middle of the job.
    qf_test::cupsd_harness server;
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(server.add_queue("Gone"));
    int id = g_os->open_print_job("Gone", "t", nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(0, g_os->write_print_job("abc", 3));
    server.stop();
    std::string block(65536, 'x');
    int result = 0;
    for (int i = 0; i < 64 && result == 0; i++)
        result = g_os->write_print_job(block.data(), (int)block.size());
    EXPECT_EQ(1, result);
    EXPECT_NE(0, g_os->close_print_job("Gone"));
}

TEST_F(os_print, ACancelledRawJobPrintsNothing)
{
    const std::string before = qf_test::read_file(cupsd_->output_path("Raw"));
    int id = g_os->open_print_job("Raw", "half made", nullptr);
    ASSERT_GT(id, 0);
    ASSERT_EQ(0, g_os->write_print_job("half a page", 11));
    EXPECT_EQ(0, g_os->cancel_print_job("Raw"));
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    std::string attrs = job_attributes(id);
    EXPECT_NE(std::string::npos, attrs.find("job-state=canceled\n")) << attrs;
    EXPECT_FALSE(qf_test::exists(cupsd_->job_output_path("Raw", id)));
    EXPECT_EQ(before, qf_test::read_file(cupsd_->output_path("Raw")));
    // Without an open job there is nothing to cancel; the connection serves the next job.
    EXPECT_NE(0, g_os->cancel_print_job("Raw"));
    int next = g_os->open_print_job("Raw", "after", nullptr);
    ASSERT_GT(next, 0);
    EXPECT_EQ(0, g_os->write_print_job("whole", 5));
    EXPECT_EQ(0, g_os->close_print_job("Raw"));
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    EXPECT_EQ("whole", qf_test::read_file(cupsd_->output_path("Raw")));
}

TEST_F(os_print, PrintFileRunsLpWithAnArgumentVector)
{
    struct lp_case {
        const char *queue;
        std::string title;
        std::string path;
        int raw;
        std::vector<std::string> argv;
    };
    std::string hit = dir_ + "/hit";
    const lp_case cases[] = {
        {"Photo", "t", "/tmp/x.prn", 1, {"-t", "t", "-o", "raw", "-d", "Photo", "--", "/tmp/x.prn"}},
        {"Photo", "it's mine", "/tmp/x.prn", 0, {"-t", "it's mine", "-d", "Photo", "--", "/tmp/x.prn"}},
        {"Q", "$(touch " + hit + "); `x` \"y\"\nz", "-file with blanks", 1,
         {"-t", "$(touch " + hit + "); `x` \"y\"\nz", "-o", "raw", "-d", "Q", "--", "-file with blanks"}},
    };
    qf_test::standin_commands standin(dir_ + "/bin");
    // The stand-in writes each argument followed by a NUL byte.
    standin.add("lp", "printf '%s\\0' \"$@\" > \"$QF_STANDIN_LOG\"\n");
    for (const lp_case &c : cases) {
        SCOPED_TRACE(c.title);
        env_->clear_log();
        EXPECT_EQ(g_os->print_file_to_queue(c.queue, c.title.c_str(), c.path.c_str(), c.raw), QF_OK);
        std::string expected;
        for (const std::string &a : c.argv)
            expected += a + std::string(1, '\0');
        EXPECT_TRUE(standin.calls() == expected) << standin.calls();
        EXPECT_FALSE(qf_test::exists(hit));
    }
    env_->clear_log();
    g_os->print_file_to_queue("Photo", "it's", "/tmp/x.prn", 1);
    EXPECT_NE(std::string::npos,
              env_->log().find("lp -t 'it'\\''s' -o raw -d 'Photo' -- '/tmp/x.prn'\n"))
        << env_->log();
}

TEST_F(os_print, PrintFileReachesTheRealQueue)
{
    std::string file = dir_ + "/job.prn";
    std::string data = sample_data(20000);
    ASSERT_TRUE(qf_test::write_file(file, data));
    std::string title = "it's a test; $(touch " + dir_ + "/hit)";
    EXPECT_EQ(g_os->print_file_to_queue("Photo", title.c_str(), file.c_str(), 1), QF_OK);
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    EXPECT_TRUE(qf_test::read_file(cupsd_->output_path("Photo")) == data);
    EXPECT_FALSE(qf_test::exists(dir_ + "/hit"));
    // The job carries the title unchanged. The scheduler may list it as completed a moment
    // after the queue went idle, so the query is repeated for a while. The completed jobs are
    // listed by id and each is asked for its own attributes: a job list answer may leave out
    // the name of a job whose attributes the scheduler has not loaded again.
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 100; attempt++) {
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     "ipp://localhost/printers/Photo");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     "completed");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     nullptr, "job-id");
        ipp_t *answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        std::vector<int> ids;
        for (ipp_attribute_t *a = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER); a;
             a = ippFindNextAttribute(answer, "job-id", IPP_TAG_INTEGER))
            ids.push_back(ippGetInteger(a, 0));
        ippDelete(answer);
        names.clear();
        for (int id : ids) {
            std::string attrs = job_attributes(id);
            size_t at = attrs.find("job-name=");
            if (at != std::string::npos)
                names.push_back(attrs.substr(at + 9, attrs.find('\n', at) - at - 9));
        }
        if (std::find(names.begin(), names.end(), title) != names.end())
            break;
        usleep(100000);
    }
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), title));
}

// A queue that refuses jobs, a queue that does not exist and a missing file: lp's refusal is
// the caller's failure, and nothing reaches the back end.
TEST_F(os_print, RefusedSubmissionsAreFailures)
{
    std::string file = dir_ + "/refused.prn";
    ASSERT_TRUE(qf_test::write_file(file, sample_data(100)));
    ASSERT_EQ(cupsd_->cups_command({"cupsreject", "Photo"}), 0);
    std::string before = qf_test::read_file(cupsd_->output_path("Photo"));
    EXPECT_EQ(g_os->print_file_to_queue("Photo", "refused", file.c_str(), 1), QF_FAILED);
    EXPECT_EQ(cupsd_->cups_command({"cupsaccept", "Photo"}), 0);
    EXPECT_EQ(g_os->print_file_to_queue("NoSuchQueue", "t", file.c_str(), 1), QF_FAILED);
    EXPECT_EQ(g_os->print_file_to_queue("Photo", "t", (dir_ + "/missing.prn").c_str(), 1), QF_FAILED);
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    EXPECT_TRUE(qf_test::read_file(cupsd_->output_path("Photo")) == before);
    EXPECT_NE(env_->log().find("os::print_file_to_queue: lp failed with"), std::string::npos);
}

// A one-shot LPD peer on the loopback address: records the request and answers.
struct lpd_peer {
    int fd = -1;
    int port = 0;
    std::string request;
    std::thread thread;

    bool start(int wanted_port, const std::string &reply)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        struct sockaddr_in sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_port = htons((uint16_t)wanted_port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, (struct sockaddr *)&sa, sizeof(sa)) != 0 || listen(fd, 1) != 0)
            return false;
        socklen_t len = sizeof(sa);
        getsockname(fd, (struct sockaddr *)&sa, &len);
        port = ntohs(sa.sin_port);
        thread = std::thread([this, reply]() {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[512];
            ssize_t n;
            while ((n = recv(c, buf, sizeof(buf), 0)) > 0) {
                request.append(buf, (size_t)n);
                if (request.find('\n') != std::string::npos)
                    break;
            }
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        });
        return true;
    }
    ~lpd_peer()
    {
        if (thread.joinable()) {
            shutdown(fd, SHUT_RDWR);
            thread.join();
        }
        if (fd >= 0)
            close(fd);
    }
};

using os_print_lpd = qf_test::env_test;

TEST_F(os_print_lpd, QueueStateRequest)
{
    lpd_peer peer;
    if (!peer.start(515, "Photo is ready\nno entries\n"))
        GTEST_SKIP() << "port 515 of the loopback address is not free";
    char host[QF_PATH_MAX], answer[16];
    EXPECT_EQ(0, g_os->query_lpd_queue("127.0.0.1", "515", "Photo", host, answer, sizeof(answer)));
    peer.thread.join();
    EXPECT_TRUE(peer.request == std::string("\3Photo\n"));
    // The answer is cut to the buffer.
    EXPECT_STREQ("Photo is ready\n", answer);
    EXPECT_STRNE("", host);

    // A line feed in the queue name would start a second command: refused before connecting.
    EXPECT_EQ(-999, g_os->query_lpd_queue("127.0.0.1", "515", "a\n\2b", host, answer,
                                          sizeof(answer)));
    // Nothing listens: no connection.
    close(peer.fd);
    peer.fd = -1;
    EXPECT_EQ(-12, g_os->query_lpd_queue("127.0.0.1", "515", "Photo", host, answer,
                                         sizeof(answer)));
}

} // namespace
