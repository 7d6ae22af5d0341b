// The print path's command line: the option table in its order, the output modes a word
// sequence gives, and the words that match nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "job/qffilter_args.h"

namespace qf_test {
namespace {

struct parsed {
    qffilter_args args;
    std::vector<std::string> words;
    std::vector<char *> argv;
};

// Parses the words after a program name over the defaults of quillforge-nogui.
void parse(parsed &p, const std::vector<std::string> &words)
{
    p.words = words;
    p.words.insert(p.words.begin(), "quillforge-nogui");
    p.argv.clear();
    for (std::string &w : p.words)
        p.argv.push_back(&w[0]);
    qffilter_args &a = p.args;
    a = qffilter_args();
    a.outprinter = a.output_file = "";
    a.queue = "0001";
    a.jobname = "testjob";
    a.user = "testuser";
    a.ppdfile = a.psfile = a.options = "";
    a.copies = 1;
    a.gui = 1;
    qffilter_parse_args((int)p.argv.size(), p.argv.data(), &a);
}

TEST_F(env_test, output_modes_of_word_sequences)
{
    const struct {
        std::vector<std::string> words;
        int mode;
    } cases[] = {
        {{}, QFOUT_PRINTER},
        {{"--outsocket=7"}, QFOUT_SOCKET_OR_PRINTER},
        {{"--outprinter=q", "--outsocket=7"}, QFOUT_SOCKET_OR_PRINTER},
        // Socket first, then the queue: the socket keeps its place, the queue is its fallback.
        {{"--outsocket=7", "--outprinter=q"}, QFOUT_SOCKET_OR_PRINTER},
        {{"--stdout", "--outsocket=7"}, QFOUT_SOCKET},
        {{"--outsocket=7", "--stdout"}, QFOUT_STDOUT},
        {{"--outsocket=7", "--output=f.prn"}, QFOUT_FILE},
        {{"--output=f.prn", "--outprinter=q"}, QFOUT_PRINTER},
        {{"--outprinter=q"}, QFOUT_PRINTER},
        {{"--outsocket=x"}, QFOUT_PRINTER},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const std::string &w : c.words)
            trace += w + " ";
        SCOPED_TRACE(trace);
        parsed p;
        parse(p, c.words);
        EXPECT_EQ(p.args.output_mode, c.mode);
    }
}

TEST_F(env_test, options_fill_the_record)
{
    parsed p;
    parse(p, {"--printer=", "--queue=0042", "--jobname=My job", "--user=ann", "--ppdfile=/p.ppd",
              "--psfile=/job.pdf", "--options=a=1 b=2", "--jobid=17", "--copies=3",
              "--logfile=/tmp/x.log", "--nogui", "--stdin", "--output=/tmp/out.prn",
              "--jobid=abc", "--noguix", "--stdinx", "--copies=4"});
    const qffilter_args &a = p.args;
    ASSERT_NE(a.printer, nullptr);
    EXPECT_STREQ(a.printer, "");
    EXPECT_STREQ(a.queue, "0042");
    EXPECT_STREQ(a.jobname, "My job");
    EXPECT_STREQ(a.user, "ann");
    EXPECT_STREQ(a.ppdfile, "/p.ppd");
    EXPECT_STREQ(a.psfile, "/job.pdf");
    EXPECT_EQ(a.no_job_file, 0);
    EXPECT_STREQ(a.options, "a=1 b=2");
    EXPECT_EQ(a.jobid, 17);         // "--jobid=abc" reads no number and is ignored
    EXPECT_EQ(a.copies, 4);         // a later occurrence wins
    EXPECT_EQ(a.has_logfile, 1);
    EXPECT_EQ(a.gui, 0);
    EXPECT_EQ(a.stdin_mode, 1);
    EXPECT_EQ(a.output_mode, QFOUT_FILE);
    EXPECT_STREQ(a.output_file, "/tmp/out.prn");
    // Every word is logged, the program name as argument 0.
    EXPECT_NE(env_->log().find("argument 0: 'quillforge-nogui'"), std::string::npos);
    EXPECT_NE(env_->log().find("argument 15: '--noguix'"), std::string::npos);
}

TEST_F(env_test, numbers_that_do_not_fit_32_bits_are_ignored)
{
    const struct {
        const char *word;
        int jobid, copies;
    } cases[] = {
        {"--jobid=2147483647", 2147483647, 1},
        {"--jobid=-2147483648", -2147483647 - 1, 1},
        {"--jobid=2147483648", 5, 1},
        {"--jobid=99999999999999999999", 5, 1},
        {"--copies=2147483648", 5, 1},
        {"--copies=-9223372036854775809", 5, 1},
        {"--copies= 12 copies", 5, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        parsed p;
        parse(p, {"--jobid=5", c.word});
        EXPECT_EQ(p.args.jobid, c.jobid);
        EXPECT_EQ(p.args.copies, c.copies);
    }
}

TEST_F(env_test, defaults_without_options)
{
    parsed p;
    parse(p, {"--noguix"});
    EXPECT_EQ(p.args.gui, 1);
    EXPECT_EQ(p.args.stdin_mode, 0);
    EXPECT_EQ(p.args.no_job_file, 1);
    EXPECT_EQ(p.args.printer, nullptr);
    EXPECT_EQ(p.args.output_mode, QFOUT_PRINTER);
}

} // namespace
} // namespace qf_test
