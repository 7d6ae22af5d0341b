// qffilter's command line and exit codes, the driver name read from a PPD, and
// anytoquillforge's mapping of the print system's filter arguments onto qffilter's.
#include "filter/filter_fixture.h"

#include "filter_args.h"
#include "filter_entry.h"
#include "job/filter_class.h"

namespace qf_test {
namespace {

// The record and command a command line gives, with the messages it wrote.
struct parsed {
    // Set by parse() and owned here from then on, so one object must not be parsed into twice: the
    // first record would be lost.
    filter_class *job = nullptr;
    cupsfilter::filter_command cmd;
    std::string messages;
    ~parsed()
    {
        // Descriptor 0 is left open because it is the test process's own standard input, and a
        // negative value means nothing was opened.
        if (cmd.input_fd > 0)
            close(cmd.input_fd);
        // An output of "-" gives stdout itself, which gtest still needs for its report, so only a
        // file opened for the job is closed.
        if (cmd.output_file && cmd.output_file != stdout)
            fclose(cmd.output_file);
        filter_class::destroy(job);
    }
};

// Calls the parser inside the test process, so the record and command can be inspected field by
// field; tests using run() see only the exit status and what was written.
void parse(const std::vector<std::string> &args, parsed *p)
{
    std::vector<std::string> words = args;
    // The program name must go in before the pointers below are taken, since inserting later would
    // move the strings and leave argv pointing at old storage.
    words.insert(words.begin(), "qffilter");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    p->job = filter_class::create();
    FILE *err = tmpfile();
    cupsfilter::parse_filter_args((int)argv.size(), argv.data(), p->job, &p->cmd, err);
    // After the parser's writes the stream position equals the number of bytes written, so it is
    // taken before the rewind. A failed ftell gives -1 and counts as no messages.
    long n = ftell(err);
    rewind(err);
    p->messages.resize((size_t)(n > 0 ? n : 0));
    // The string already has n bytes for fread to fill; the second resize cuts it to what was
    // really read.
    if (n > 0)
        p->messages.resize(fread(&p->messages[0], 1, (size_t)n, err));
    fclose(err);
}

class filter_entry_test : public filter_test {};

TEST_F(filter_entry_test, CommandLineFormsInTheirOrder)
{
    // The three strings are the expected queue, job id and input, in that order. In the 40-digit
    // row the id is cut to 29 characters and the job still runs.
    struct arg_case {
        const char *name;
        std::vector<std::string> args;
        std::string queue, jobid, input;
        int copies;
    } cases[] = {
        {"queue from the PPD path", {"--ppdfile=/etc/cups/ppd/Office.ppd", "-"}, "Office", "",
         "-", 1},
        {"a later queue replaces it",
         {"--ppdfile=/x/Office.ppd", "--queue=Lab", "-"}, "Lab", "", "-", 1},
        {"an earlier queue stays", {"--queue=Lab", "--ppdfile=/x/Office.ppd", "-"}, "Lab", "",
         "-", 1},
        {"a PPD path without a directory", {"--ppdfile=Office.ppd", "-"}, "", "", "-", 1},
        {"job id up to white space", {"--jobid=12 34", "-"}, "", "12", "-", 1},
        {"job id of at most 29 characters", {"--jobid=" + std::string(40, '7'), "-"}, "",
         std::string(29, '7'), "-", 1},
        {"empty job id is the input", {"--jobid="}, "", "", "--jobid=", 1},
        {"copies", {"--copies=3", "-"}, "", "", "-", 3},
        {"copies without a number is the input", {"--copies=x"}, "", "", "--copies=x", 1},
        {"page options of the print system are ignored", {"---PageSize=A4", "-"}, "", "", "-", 1},
    };
    // The two options without a usable value are taken as input names, so files with exactly those
    // names must exist or the parser could not open its input.
    write_file(path("--jobid="), "x");
    write_file(path("--copies=x"), "x");
    // Relative input names are opened from the working directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(env_->root().c_str()), 0);
    for (const arg_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, so its descriptor and record are released before the next
        // one is parsed.
        parsed p;
        parse(c.args, &p);
        EXPECT_EQ(p.cmd.what, cupsfilter::filter_command::run) << p.messages;
        EXPECT_EQ(p.job->queue, c.queue);
        EXPECT_EQ(p.job->jobid, c.jobid);
        EXPECT_EQ(p.cmd.input, c.input);
        EXPECT_EQ(p.job->copies, c.copies);
    }
    // The working directory belongs to the whole process, so it is put back before other tests
    // run.
    ASSERT_EQ(chdir(cwd), 0);
    parsed all;
    // The first "-" is the input and the second the output. The log file and verbosity values are
    // attached directly to their letters.
    parse({"-l" + path("log"), "--username=lp", "--title=T", "--options=a=b c=d", "-v3", "-",
           "-"},
          &all);
    EXPECT_EQ(all.job->has_logfile, 1);
    EXPECT_EQ(all.job->logfile, path("log"));
    EXPECT_STREQ(all.job->user, "lp");
    EXPECT_STREQ(all.job->title, "T");
    EXPECT_EQ(all.job->options, "a=b c=d");
    EXPECT_EQ(all.job->verbosity, 3);
    EXPECT_EQ(all.cmd.output, "-");
    EXPECT_EQ(all.cmd.output_file, stdout);
    // A .ps ending is replaced, while .pdf is kept and .prn added after it.
    EXPECT_EQ(cupsfilter::default_output_name("job.ps"), "job.prn");
    EXPECT_EQ(cupsfilter::default_output_name("job.pdf"), "job.pdf.prn");
}

TEST_F(filter_entry_test, CommandLinesThatCannotRun)
{
    // The same length is tried as a PPD path, a user name and an input; the message repeats the
    // whole argument, including the option name where there is one.
    std::string long_name(260, 'n');
    struct fail_case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"no arguments", {}, 1, "No input file specified! Use -h for help\n"},
        {"no input", {"-v2"}, 1, "No input file specified! Use -h for help\n"},
        {"third positional", {"-", "-", "extra"}, 1, "qfprint: spurious argument extra\n"},
        {"unreadable input", {path("missing.pdf"), "-"}, 1,
         "qfprint: cannot read " + path("missing.pdf") + "\n"},
        {"output not creatable", {"-", path("no/dir/out.prn")}, 1,
         "qfprint: cannot write " + path("no/dir/out.prn") + "\n"},
        {"a PPD name of 260 characters", {"--ppdfile=" + long_name, "-"}, 1,
         "qfprint: name too long: --ppdfile=" + long_name + "\n"},
        {"a user name of 260 characters", {"--username=" + long_name, "-"}, 1,
         "qfprint: name too long: --username=" + long_name + "\n"},
        {"an input name of 260 characters", {long_name}, 1,
         "qfprint: name too long: " + long_name + "\n"},
    };
    for (const fail_case &c : cases) {
        SCOPED_TRACE(c.name);
        filter_run r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Compared whole, so a further line fails the case. Standard input is empty here, and an
        // ERROR line about missing job data would show that the filter went on to read it.
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    filter_run help = run({"-h"});
    // Asking for help is a success, unlike a missing input, though its text also goes to standard
    // error.
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.err.find("Usage: qffilter --ppdfile=... --queue=... --jobid=... "
                            "--username=...\n  --cupsoptions=... --title=... -vVERBOSE "
                            "-lLOGFILE\n  input output\n  - instead of in/output means use "
                            "stdin/stdout\nSupported input file formats: PS, PDF, RAW\n"),
              std::string::npos)
        << help.err;
    EXPECT_EQ(help.err.compare(0, 9, "qffilter "), 0);
}

TEST_F(filter_entry_test, InputNamedWithoutOutputPrintsBesideIt)
{
    write_file(path("job.ps"), "%!PS\nshowpage\n");
    // Only the input is named, so the output name is derived from it: job.ps gives job.prn in the
    // same directory.
    filter_run r = run({"--ppdfile=" + ppd, "--username=lp", path("job.ps")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(path("job.prn")), "RENDERED:%!PS\nshowpage\n");
    // Verbosity 1 and below write no log.
    EXPECT_EQ(r.err, "");
}

TEST(filter_exit_code, ByRouteResultAndOutput)
{
    filter_class *job = filter_class::create();
    // Outside the hand-off and raw rows, the byte count weighs first: result 1 with 0 bytes gives
    // -1, but with 100 bytes gives 1. Result -21 with output counts as success. A raw job returns
    // its own result, so 0 bytes is no failure there.
    struct exit_case {
        const char *name;
        int handed_off, raw;
        int result;
        unsigned long long bytes;
        int code;
    } cases[] = {
        {"hand-off with its end sent", 1, 0, 0, 0, 0},
        {"raw container, all data out", 0, 1, 0, 0, 0},
        {"raw container, output failed", 0, 1, -9, 10, -9},
        {"direct print", 0, 0, 0, 100, 0},
        {"no more pages", 0, 0, -21, 100, 0},
        {"nothing written", 0, 0, 0, 0, -1},
        {"renderer failed after output", 0, 0, 1, 100, 1},
        {"renderer failed without output", 0, 0, 1, 0, -1},
        {"killed renderer", 0, 0, 137, 5, 137},
    };
    for (const exit_case &c : cases) {
        // The record is shared by all cases, so both flags are set each time and none carries
        // over.
        job->handed_off = c.handed_off;
        job->raw = c.raw;
        EXPECT_EQ(cupsfilter::filter_exit_code(job, c.result, c.bytes), c.code) << c.name;
    }
    filter_class::destroy(job);
}

TEST(driver_from_ppd, TakesTheTextUpToTheBracket)
{
    char driver[QF_PATH_MAX];
    EXPECT_TRUE(cupsfilter::driver_from_ppd(
        "*x: \"<</morvPrinterDriver(Epson_PhotoStudio_6C)>>pop\"", driver));
    EXPECT_STREQ(driver, "Epson_PhotoStudio_6C");
    EXPECT_FALSE(cupsfilter::driver_from_ppd("*PPD-Adobe: \"4.3\"\n", driver));
    // The buffer still held the name from the call above, so this shows that a miss also empties
    // it.
    EXPECT_STREQ(driver, "");
    std::string very_long = "<</morvPrinterDriver(" + std::string(400, 'd') + ")";
    EXPECT_TRUE(cupsfilter::driver_from_ppd(very_long.c_str(), driver));
    // A 400-character name is cut to 259 and the call still returns true, so the return value does
    // not tell a caller about the cut.
    EXPECT_EQ(std::strlen(driver), 259u);
}

TEST_F(filter_entry_test, AnytoquillforgeMapsThePrintSystemsArguments)
{
    // A stand-in qffilter in the program directory records how it was started.
    ASSERT_TRUE(write_file(path("bin/qffilter"),
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$("
                           "dirname \"$0\")/qffilter.args\"\nexit 7\n"));
    chmod(path("bin/qffilter").c_str(), 0755);
    std::vector<std::string> env = {"PPD=" + ppd, "PRINTER=photoq"};
    struct map_case {
        const char *name;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {"data on standard input", {"7", "alice", "a \"t\" $x `y`", "2", "PageSize=A4 x=y"}, "-"},
        {"data in a file", {"7", "alice", "a \"t\" $x `y`", "2", "PageSize=A4 x=y", "/tmp/f"},
         "/tmp/f"},
    };
    for (const map_case &c : cases) {
        SCOPED_TRACE(c.name);
        run_options o;
        o.env = env;
        std::vector<std::string> args = c.args;
        filter_run r = run(args, o, anytoquillforge_program);
        EXPECT_EQ(r.status, 7) << r.err;
        // Queue and PPD come from the environment, the other values from the arguments by
        // position; -v2 and the final "-" are the same in both cases. Order matters, as the
        // recorded text is compared whole.
        std::vector<std::string> want = {"--ppdfile=" + ppd,          "--queue=photoq",
                                         "--jobid=7",                 "--username=alice",
                                         "--title=a \"t\" $x `y`",    "--copies=2",
                                         "--options=PageSize=A4 x=y", "-v2",
                                         c.input,                     "-"};
        std::string recorded = read_file(path("bin/qffilter.args"));
        std::string expected;
        for (const std::string &w : want)
            expected += w + "\n";
        EXPECT_EQ(recorded, expected);
    }
    // Five or six arguments are accepted above; 4 and 7 are the counts just outside that range.
    for (size_t count : {0u, 4u, 7u}) {
        std::vector<std::string> args(count, "x");
        filter_run r = run(args, {}, anytoquillforge_program);
        EXPECT_EQ(r.status, 1) << count;
        EXPECT_NE(r.err.find("Usage: "), std::string::npos);
        EXPECT_NE(r.err.find(" job-id user title copies options [file]\n"), std::string::npos);
    }
}

} // namespace
} // namespace qf_test
