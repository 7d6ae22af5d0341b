// Tests of the output thread of the printing stage: screened lines reach the generator in
// order and as they were when handed over (planes, empty lines, a line larger than a chunk),
// the first failure of the generator ends the page's lines with its result, an aborted page
// drops its queued lines, and no thread is left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/child_as_user.h"
#include "common/test_env.h"
#include "job/print_output.h"
#include "support/result_codes.h"

namespace qf_test {
namespace {

// The generator of the test: writes down every line it gets (its channels' bytes, or "E"
// for an empty line), fails the call `failing` with `result`, and with slow set takes a
// while a line.
struct recorder : line_sink {
    std::vector<std::string> lines;
    int failing = -1;
    int result = QF_WRITE_FAILED;
    int slow = 0;
    int64_t sent = 0;
    int answer()
    {
        if (slow)
            usleep(200);
        sent += 10;
        return (int)lines.size() - 1 == failing ? result : QF_OK;
    }
    int put_line(ditheredline *line) override
    {
        std::string s;
        for (int c = 0; c < line->count; c++) {
            const channelline &l = line->channel[c];
            s += "|" + std::string((const char *)l.data, l.len);
            for (int p = 0; l.info.planes > 1 && p < l.info.planes && p < 8; p++)
                s += "/" + std::string((const char *)l.plane_data[p], l.plane_len[p]);
        }
        lines.push_back(s);
        return answer();
    }
    int put_empty_line() override
    {
        lines.push_back("E");
        return answer();
    }
};

int64_t recorder_sent(void *owner)
{
    return static_cast<recorder *>(owner)->sent;
}

// Line k of a page: two channels (the second of three planes) of bytes derived from k, or
// empty every seventh line; line `big` is longer than a chunk of the ring.
struct line_maker {
    std::vector<uint8_t> a, b, planes[3];
    ditheredline line = {};
    std::string expected;
    int empty = 0;
    void make(int k, int big)
    {
        empty = k % 7 == 3;
        size_t n = k == big ? (size_t)print_output::chunk_bytes + 1000 : (size_t)(k % 50);
        a.assign(n, (uint8_t)k);
        b.assign(5, (uint8_t)(k + 1));
        for (int p = 0; p < 3; p++)
            planes[p].assign((size_t)(k % 3 + p), (uint8_t)(k * 3 + p));
        line = ditheredline{};
        line.count = 2;
        line.channel[0].info.planes = 1;
        line.channel[0].data = a.data();
        line.channel[0].len = (uint32_t)a.size();
        line.channel[1].info.planes = 3;
        for (int p = 0; p < 3; p++) {
            line.channel[1].plane_data[p] = planes[p].data();
            line.channel[1].plane_len[p] = (uint32_t)planes[p].size();
        }
        line.channel[1].data = b.data();
        line.channel[1].len = (uint32_t)b.size();
        expected = "|" + std::string(a.begin(), a.end()) + "|" + std::string(b.begin(), b.end());
        for (int p = 0; p < 3; p++)
            expected += "/" + std::string(planes[p].begin(), planes[p].end());
        if (empty)
            expected = "E";
    }
    int put(print_output &out)
    {
        int r = empty ? out.put_empty_line() : out.put_line(&line);
        // the screening reuses its buffers at once
        a.assign(a.size(), 0xEE);
        planes[2].assign(planes[2].size(), 0xEE);
        return r;
    }
};

class print_output_test : public env_test {};

// The threads of the process once an output thread ran (a sanitizer starts a thread of its
// own with the first thread of the process).
int threads_at_rest()
{
    recorder r;
    print_output out;
    out.begin_page(&r, recorder_sent, &r);
    out.end_page();
    out.finish();
    return thread_count_settled();
}

TEST_F(print_output_test, LinesReachTheGeneratorInOrderUntilItFails)
{
    const int before = threads_at_rest();
    struct output_case {
        const char *name;
        int lines, big, failing;
    } cases[] = {
        {"a few lines", 10, -1, -1},
        {"many chunks, one line larger than a chunk", 600, 130, -1},
        {"the generator fails in the third chunk", 600, -1, 150},
        {"the generator fails on the last line", 40, -1, 39},
    };
    for (const output_case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder r;
        r.failing = c.failing;
        print_output out;
        // two pages: the second starts clean after the first one's failure
        for (int page = 0; page < 2; page++) {
            r.lines.clear();
            r.failing = page ? -1 : c.failing;
            ASSERT_EQ(out.begin_page(&r, recorder_sent, &r), QF_OK);
            EXPECT_EQ(thread_count(), before + 1);
            std::vector<std::string> expected;
            line_maker m;
            int first_failure = QF_OK;
            for (int k = 0; k < c.lines; k++) {
                m.make(k, c.big);
                expected.push_back(m.expected);
                int result = m.put(out);
                if (result != QF_OK && first_failure == QF_OK)
                    first_failure = result;
            }
            int end = out.end_page();
            const int failing = page ? -1 : c.failing;
            if (failing < 0) {
                EXPECT_EQ(first_failure, QF_OK);
                EXPECT_EQ(end, QF_OK);
                EXPECT_EQ(r.lines, expected);
            } else {
                // nothing after the failing line reaches the generator; the failure is the
                // page's result
                EXPECT_EQ(end, QF_WRITE_FAILED);
                EXPECT_TRUE(first_failure == QF_OK || first_failure == QF_WRITE_FAILED);
                expected.resize((size_t)failing + 1);
                EXPECT_EQ(r.lines, expected);
            }
            EXPECT_EQ(out.bytes_sent(), r.sent);
        }
        out.finish();
        EXPECT_EQ(thread_count_down_to(before), before);
    }
}

TEST_F(print_output_test, AnAbortedPageDropsItsQueuedLines)
{
    const int before = threads_at_rest();
    recorder r;
    r.slow = 1;
    {
        print_output out;
        ASSERT_EQ(out.begin_page(&r, recorder_sent, &r), QF_OK);
        line_maker m;
        const int lines = print_output::chunk_lines * (print_output::chunk_count + 2);
        for (int k = 0; k < lines; k++) {
            m.make(k, -1);
            EXPECT_EQ(m.put(out), QF_OK);
        }
        out.discard();
        EXPECT_EQ(out.end_page(), QF_OK);
        // the ring was full: at most the chunk in hand and the one being filled went out
        const size_t printed = r.lines.size();
        EXPECT_LT(printed, (size_t)lines);
        usleep(20000);
        EXPECT_EQ(r.lines.size(), printed);
        // the next page prints whole
        r.slow = 0;
        r.lines.clear();
        ASSERT_EQ(out.begin_page(&r, recorder_sent, &r), QF_OK);
        for (int k = 0; k < 20; k++) {
            m.make(k, -1);
            m.put(out);
        }
        EXPECT_EQ(out.end_page(), QF_OK);
        EXPECT_EQ(r.lines.size(), 20u);
        // left with a page of queued lines: the end joins the thread
        r.slow = 1;
        ASSERT_EQ(out.begin_page(&r, recorder_sent, &r), QF_OK);
        for (int k = 0; k < 100; k++) {
            m.make(k, -1);
            m.put(out);
        }
        out.discard();
    }
    EXPECT_EQ(thread_count_down_to(before), before);
}

} // namespace
} // namespace qf_test
