// What a job that goes wrong leaves: the renderer's failures as the filter's result, a
// renderer that floods its standard error, a full disk for the copy and for the output, an
// input that cannot be read, and SIGTERM while a renderer runs.
#include "filter/filter_fixture.h"

#include <csignal>
#include <dirent.h>

namespace qf_test {
namespace {

const std::string ps_job = "%!PS\n" + std::string(50000, 's') + "\nshowpage\n";

class filter_faults_test : public filter_test {};

TEST_F(filter_faults_test, RendererResultIsTheJobsResult)
{
    struct renderer_case {
        const char *mode;
        int status;
        const char *error; // the one ERROR line's text
    } cases[] = {
        {"fail", 1, "ERROR: the renderer failed with exit code 1"},
        {"killed", 137, "ERROR: the renderer was ended by signal 9"},
        // Nothing written at all: -1, as for every job that printed nothing.
        {"silent", 255, "ERROR: the job produced no printer data"},
        // The renderer's own messages say why, each on the one line.
        {"why", 1,
         "ERROR: the renderer failed with exit code 1: renderpdf::open_document: the document "
         "has no page; two parts\n"},
        {"told", 255, "ERROR: the job produced no printer data: no copies: nothing is printed\n"},
    };
    for (const renderer_case &c : cases) {
        SCOPED_TRACE(c.mode);
        run_options o;
        o.input = ps_job;
        o.env = {std::string("QF_TEST_RENDERER=") + c.mode};
        // The ERROR line comes at any verbosity.
        std::vector<std::string> args = job_args();
        args[7] = "-v0";
        filter_run r = run(args, o);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ERROR:"), r.err.rfind("ERROR:")) << r.err;
        EXPECT_TRUE(temp_files().empty());
        std::string record = read_file(path("var/quillforge/lp/photoq.job"));
        EXPECT_NE(record.find(c.status == 255 ? "Result=\"Ok\"" : "Result=\"Error\""),
                  std::string::npos)
            << record;
    }
}

TEST_F(filter_faults_test, RendererStandardErrorNeverStopsTheJob)
{
    // 1 MiB on standard error before any printer data: logged at verbosity 2, dropped below.
    for (const char *verbosity : {"-v2", "-v0"}) {
        SCOPED_TRACE(verbosity);
        run_options o;
        o.input = ps_job;
        o.env = {"QF_TEST_RENDERER=stderr"};
        std::vector<std::string> args = job_args();
        args[7] = verbosity;
        filter_run r = run(args, o);
        EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
        EXPECT_TRUE(r.out == "RENDERED:" + ps_job);
        bool logged = r.err.find(std::string(4096, 'e')) != std::string::npos;
        EXPECT_EQ(logged, std::string(verbosity) == "-v2");
        EXPECT_LT(r.err.size(), std::string(verbosity) == "-v2" ? 2000000u : 1000u);
    }
}

TEST_F(filter_faults_test, FullDiskFailsTheJobWithoutAPartialPrint)
{
    // The copy of standard input cannot be written whole: nothing renders, the copy goes.
    run_options o;
    o.input = std::string(200000, 'x');
    o.input.replace(0, 5, "%!PS\n");
    o.file_size_limit = 50000;
    filter_run r = run(job_args(), o);
    // Nothing was printed: -1, as for every job that printed nothing.
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(path("bin/renderer.args")));
    EXPECT_NE(r.err.find("ERROR: could not write the temporary copy of the job: File too large"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(temp_files().empty());
    EXPECT_NE(read_file(path("var/quillforge/lp/photoq.job")).find("Cannot send data"),
              std::string::npos);

    // A raw container into an output file that fills up after its first bytes: -9.
    std::vector<std::string> args = job_args();
    args.back() = path("out.prn");
    run_options raw;
    raw.input = raw_marker() + std::string(200000, 'r');
    raw.file_size_limit = 50000;
    r = run(args, raw);
    EXPECT_EQ(r.status, 256 - 9) << r.err;
    EXPECT_NE(r.err.find("ERROR: could not write the printer data: File too large"),
              std::string::npos)
        << r.err;
}

TEST_F(filter_faults_test, UnreadableInputEndsTheJob)
{
    // A directory opens for reading but every read fails.
    filter_run r = run(job_args(path("temp")));
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("ERROR: could not read the job data: Is a directory"), std::string::npos)
        << r.err;
    EXPECT_NE(read_file(path("var/quillforge/lp/photoq.job")).find("Premature end of print data"),
              std::string::npos);
}

TEST_F(filter_faults_test, EmptyJobPrintsNothing)
{
    filter_run r = run(job_args());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("print_data: no data received"), std::string::npos);
    EXPECT_NE(r.err.find("ERROR: no job data: the document is empty or has no pages\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(path("bin/renderer.args")));
}

TEST_F(filter_faults_test, TerminationEndsRendererAndCopy)
{
    run_options o;
    o.input = ps_job;
    o.env = {"QF_TEST_RENDERER=slow"};
    int renderer_pid = 0;
    o.meanwhile = [&](pid_t filter) {
        // Once the renderer runs, the job is cancelled.
        for (int i = 0; i < 500 && read_file(path("bin/renderer.pid")).empty(); i++)
            usleep(10000);
        renderer_pid = std::atoi(read_file(path("bin/renderer.pid")).c_str());
        usleep(100000);
        kill(filter, SIGTERM);
    };
    filter_run r = run(job_args(), o);
    EXPECT_EQ(r.status, 255) << r.err;
    ASSERT_GT(renderer_pid, 0);
    // The renderer has ended and was reaped: no such process is left.
    EXPECT_NE(kill(renderer_pid, 0), 0);
    EXPECT_NE(r.err.find("abort_handler: received signal 15 abort_count=1"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("usb_printer_reset: cupsSideChannelDoRequest returned"),
              std::string::npos);
    EXPECT_TRUE(temp_files().empty());
    EXPECT_FALSE(exists(path("var/quillforge/lp/photoq.job")));
}

} // namespace
} // namespace qf_test
