// qffilter's routes as the print system meets them: raw containers with and without a peer,
// preview on and off, the daemon live, absent, foreign or going away, standard input or a
// named file; each checked by output, renderer arguments, frames sent, job record and exit.
#include "filter/filter_fixture.h"

namespace qf_test {
namespace {

const std::string pdf_job = "%PDF-1.4\n" + std::string(10000, 'p') + "\n%%EOF\n";

class filter_routes_test : public filter_test {};

TEST_F(filter_routes_test, DirectPrintStartsTheRendererWithTheJob)
{
    struct direct_case {
        const char *name;
        bool named_input;
        bool preview;
    } cases[] = {
        {"preview off, standard input", false, false},
        {"preview off, named file", true, false},
        {"preview on, no daemon, standard input", false, true},
        {"preview on, no daemon, named file", true, true},
    };
    for (const direct_case &c : cases) {
        SCOPED_TRACE(c.name);
        set_preview(c.preview);
        unlink(path("bin/renderer.args").c_str());
        std::string named = path("job.pdf");
        write_file(named, pdf_job);
        run_options o;
        if (!c.named_input)
            o.input = pdf_job;
        filter_run r = run(job_args(c.named_input ? named : "-"), o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == "RENDERED:" + pdf_job) << r.out.size();
        // The stand-in in the program directory ran: these are its arguments.
        std::vector<std::string> args = renderer_args();
        ASSERT_EQ(args.size(), 11u);
        std::string psfile = args[7];
        if (c.named_input) {
            EXPECT_EQ(psfile, "--psfile=" + named);
        } else {
            EXPECT_EQ(psfile.compare(0, 9 + path("temp").size(), "--psfile=" + path("temp")), 0)
                << psfile;
        }
        std::vector<std::string> want = {
            "--nogui",       "--printer=photoq",
            "--queue=0000",                "--jobname=photo", "--jobid=42",
            "--user=lp",                   "--ppdfile=" + ppd, psfile,
            "--options=PageSize=A4",       "--copies=2",    "--stdout"};
        EXPECT_EQ(args, want);
        if (!c.named_input) {
            EXPECT_EQ(psfile.substr(psfile.size() - 3), ".ps");
        }
        // The copy is gone, the record says Ok.
        EXPECT_TRUE(temp_files().empty());
        std::string record = read_file(path("var/quillforge/lp/photoq.job"));
        EXPECT_NE(record.find("[Quillforge_Job_Info]"), std::string::npos) << record;
        EXPECT_NE(record.find("Result=\"Ok\""), std::string::npos) << record;
        EXPECT_NE(record.find("Pages=-1"), std::string::npos) << record;
        struct stat st;
        ASSERT_EQ(stat(path("var/quillforge/lp/photoq.job").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

TEST_F(filter_routes_test, PreviewHandsTheWholeJobToTheDaemon)
{
    set_preview(true);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named file" : "standard input");
        unlink(path("bin/renderer.args").c_str());
        peer daemon(socket_path());
        ASSERT_TRUE(daemon.ok());
        write_file(path("job.pdf"), pdf_job);
        run_options o;
        o.input = pdf_job;
        filter_run r = run(job_args(named ? path("job.pdf") : "-"), o);
        // A hand-off whose end went out is a good job for the print system.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        std::vector<std::string> tags = daemon.tags();
        ASSERT_GE(tags.size(), 12u);
        std::vector<std::string> head(tags.begin(), tags.begin() + 10);
        EXPECT_EQ(head, (std::vector<std::string>{"BJOB", "PNAM", "QUEU", "ONAM", "JNAM", "UNAM",
                                                  "COPY", "JOPT", "JOID", "PPDF"}));
        EXPECT_EQ(tags.back(), "EJOB");
        EXPECT_TRUE(daemon.payload("DATA") == pdf_job);
        EXPECT_EQ(daemon.payload("JOPT"), std::string("PageSize=A4") + '\0');
        EXPECT_EQ(daemon.payload("PPDF"), read_file(ppd));
        EXPECT_FALSE(exists(path("bin/renderer.args")));
        EXPECT_TRUE(temp_files().empty());
        EXPECT_NE(read_file(path("var/quillforge/lp/photoq.job")).find("Result=\"Ok\""),
                  std::string::npos);
    }
}

TEST_F(filter_routes_test, HandOffThatCannotFinishIsPrintedDirectly)
{
    set_preview(true);
    struct broken_case {
        const char *name;
        size_t close_after; // frames the daemon takes before it goes away
    } cases[] = {
        {"daemon gone after BJOB", 1},
        {"daemon gone inside the header", 5},
        {"daemon gone after the first data", 11},
    };
    std::string big = "%PDF-1.4\n" + std::string(300000, 'b');
    for (const broken_case &c : cases) {
        SCOPED_TRACE(c.name);
        peer daemon(socket_path(), c.close_after);
        ASSERT_TRUE(daemon.ok());
        run_options o;
        o.input = big;
        filter_run r = run(job_args(), o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == "RENDERED:" + big) << r.out.size();
        EXPECT_TRUE(temp_files().empty());
    }
}

TEST_F(filter_routes_test, ForeignOrPlantedSocketCountsAsNoDaemon)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a peer of another user needs root";
    set_preview(true);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa = unix_address(socket_path());
        if (bind(fd, (sockaddr *)&sa, sizeof(sa)) != 0 || setgid(65534) != 0 ||
            setuid(65534) != 0 || listen(fd, 4) != 0)
            _exit(1);
        (void)!write(ready[1], "r", 1);
        for (;;) {
            int c = accept(fd, nullptr, nullptr);
            char buf[4096];
            // Whatever arrives is counted into a file the test reads.
            while (c >= 0 && read(c, buf, sizeof(buf)) > 0)
                _exit(3);
            close(c);
        }
    }
    close(ready[1]);
    char ch;
    ASSERT_EQ(read(ready[0], &ch, 1), 1);
    close(ready[0]);
    run_options o;
    o.input = pdf_job;
    filter_run r = run(job_args(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == "RENDERED:" + pdf_job);
    EXPECT_NE(r.err.find("connect_to_monitor: the socket is not the daemon of the job's user"),
              std::string::npos);
    // The foreign listener got no byte of the job.
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

TEST_F(filter_routes_test, RawContainerPassesWithoutItsMarker)
{
    std::string printer_data = "\x1b%-12345X@PJL JOB\n" + std::string(20000, 'r');
    struct raw_case {
        const char *name;
        std::string marker;
        bool with_peer;
        std::string answer; // what the peer answers after STOM
        std::string extra;  // printer data the answers add
    } cases[] = {
        {"no peer", raw_marker(), false, "", ""},
        {"lower-case marker", ":tintwell-raw-container:", false, "", ""},
        {"peer answering with data", raw_marker(), true,
         frame_bytes("BRAW", std::string(1, '\0')) + frame_bytes("DATA", "+answer") +
             frame_bytes("INFO", std::string("peer says hi\0", 13)) +
             frame_bytes("ERAW", std::string(1, '\0')),
         "+answer"},
        {"peer answering with a result", raw_marker(), true,
         frame_bytes("MSGR", std::string("\0\0\0\5", 4)), ""},
        // A peer that never answers STOM: the filter ends after its silence (1 s here).
        {"peer that stays silent", raw_marker(), true, "", ""},
    };
    for (const raw_case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(path("bin/renderer.args").c_str());
        std::unique_ptr<peer> p;
        if (c.with_peer) {
            p.reset(new peer(socket_path(), 0, c.answer));
            ASSERT_TRUE(p->ok());
        }
        run_options o;
        o.input = c.marker + printer_data;
        filter_run r = run(job_args(), o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == printer_data + c.extra) << r.out.size();
        EXPECT_FALSE(exists(path("bin/renderer.args")));
        if (p) {
            EXPECT_EQ(p->tags(), (std::vector<std::string>{"PNAM", "QUEU", "DRIV", "JNAM",
                                                           "UNAM", "JOID", "STAM", "STOM"}));
            EXPECT_EQ(p->payload("DRIV"), std::string("Image_TIFF") + '\0');
        }
        if (!c.answer.empty() && c.extra.size()) {
            EXPECT_NE(r.err.find("INFO:peer says hi"), std::string::npos);
        }
    }
    // Exactly the marker: raw, nothing to pass on, a good job.
    run_options o;
    o.input = raw_marker();
    filter_run r = run(job_args(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// A time-out of 0 for the peer's answers waits for none: the raw job ends once its data went
// out, also with a peer that never answers (it waited for ever, here until the peer left).
TEST_F(filter_routes_test, RawContainerWithoutAnswerTimeEndsAtOnce)
{
    std::string config = read_file(path("system.cfg"));
    const std::string key = "QFDAEMON_ANSWERTIMEOUT=1\n";
    ASSERT_NE(config.find(key), std::string::npos);
    config.replace(config.find(key), key.size(), "QFDAEMON_ANSWERTIMEOUT=0\n");
    ASSERT_TRUE(write_file(path("system.cfg"), config));
    peer silent(socket_path(), 0, "");
    ASSERT_TRUE(silent.ok());
    run_options o;
    o.input = raw_marker() + "printer data";
    filter_run r = run(job_args(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "printer data");
    // No answer was waited for: the peer was still there, silent, when the filter ended.
    EXPECT_EQ(r.err.find("socket_read_thread: started"), std::string::npos) << r.err;
    // The peer got the end of the job (its reader may still be on the way).
    bool stom = false;
    for (int i = 0; i < 500 && !stom; i++) {
        std::vector<std::string> tags = silent.tags();
        stom = !tags.empty() && tags.back() == "STOM";
        if (!stom)
            usleep(10000);
    }
    EXPECT_TRUE(stom);
}

TEST_F(filter_routes_test, MarkerTestWaitsForTwentyFourBytes)
{
    // The marker comes in two pieces through a pipe: still a raw container.
    run_options o;
    o.feed = [](int fd) {
        std::string m = raw_marker();
        (void)!write(fd, m.data(), 10);
        usleep(100000);
        (void)!write(fd, m.data() + 10, m.size() - 10);
        (void)!write(fd, "DATA", 4);
    };
    filter_run r = run(job_args(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "DATA");
    // 23 bytes of it are a document, printed by the renderer.
    run_options short_marker;
    short_marker.input = raw_marker().substr(0, 23);
    r = run(job_args(), short_marker);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "RENDERED:" + raw_marker().substr(0, 23));
}

TEST_F(filter_routes_test, NamesThatAreNoPathComponentsPrintDirectly)
{
    // The flag file and record of such a user would lie elsewhere: no preview, no record.
    mkdir(path("var/quillforge/x").c_str(), 0755);
    write_file(path("var/quillforge/x/prv/photoq"), "");
    for (const char *user : {"../x", "a/b", "", "."}) {
        SCOPED_TRACE(user);
        run_options o;
        o.input = pdf_job;
        filter_run r = run(job_args("-", user), o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == "RENDERED:" + pdf_job);
        EXPECT_NE(r.err.find("refused name"), std::string::npos);
        EXPECT_FALSE(exists(path("var/quillforge/x.job")));
        EXPECT_FALSE(exists(path("var/quillforge/photoq.job")));
    }
}

TEST_F(filter_routes_test, RecordIsNeverWrittenThroughALink)
{
    std::string target = path("elsewhere");
    write_file(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), path("var/quillforge/lp/photoq.job").c_str()), 0);
    run_options o;
    o.input = pdf_job;
    filter_run r = run(job_args(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(target), "keep");
}

} // namespace
} // namespace qf_test
