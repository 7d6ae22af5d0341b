// Tests of cmdproc with real children: collected output and error (also when a child floods
// its standard error), pipelines, non-blocking reads, stdin kept, kills, resets and reaping,
// and the time limit on collecting a child's output.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/test_env.h"
#include "system/child_probe.h"
#include "system/cmdproc.h"

namespace {

using cmdproc_test = qf_test::env_test;

// Reads the output until end of data with blocking reads.
std::string read_all_output(cmdproc &p)
{
    std::string s;
    char buf[512];
    int n;
    // The last argument 1 makes each read wait for data, so only a negative result ends the loop.
    // That holds for end of data and for a failed read alike, and the caller gets whatever was
    // collected up to then.
    while ((n = p.read_output(buf, sizeof(buf), 1)) >= 0)
        s.append(buf, (size_t)n);
    return s;
}

// Carries work to the reader thread and its result back. The process object is borrowed and must
// outlive the thread. Nothing locks the string, so the starter may look at it only after
// waitforthread has returned.
struct reader_job {
    cmdproc *proc;
    std::string data; // filled by the reader thread, read after the join
};

void *read_output_thread(void *arg)
{
    reader_job *job = static_cast<reader_job *>(arg);
    job->data = read_all_output(*job->proc);
    return nullptr;
}

// One flooded line: 50 characters and a line end.
const char flood_script[] = "i=0; while [ $i -lt 20000 ]; do "
                            "echo xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx >&2; "
                            "i=$((i+1)); done";

} // namespace

TEST_F(cmdproc_test, ExecuteCollectsOutputErrorAndExitCode)
{
    // Each row's out_size is what execute is told, not the real 128 bytes of the buffer, so a row
    // can set the cut-off point. The 5000-byte row keeps 99 characters and still expects code 0:
    // surplus output is dropped without making the command fail.
    struct {
        const char *line;
        int out_size;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {"printf 'ok\\n'", 10, 0, "ok\n", ""},
        {"head -c 5000 /dev/zero | tr '\\000' a", 100, 0, std::string(99, 'a'), ""},
        {"echo oops >&2; exit 3", 10, 3, "", "oops\n"},
        {"no-such-program-here 2>/dev/null", 10, 127, "", ""},
        {"printf 123456789", 10, 0, "123456789", ""}, // exactly size - 1
        {"printf 1234567890", 10, 0, "123456789", ""}, // a full buffer keeps size - 1
    };
    for (const auto &c : cases) {
        cmdproc p;
        char out[128];
        char err[128];
        // The filler makes a missing terminator visible: the string built from the buffer would
        // then run on into the # characters and differ from the expected text.
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(p.execute(c.line, out, c.out_size, err, sizeof(err)), c.code) << c.line;
        EXPECT_EQ(std::string(out), c.out) << c.line;
        EXPECT_EQ(std::string(err), c.err) << c.line;
    }
    // A size of 0 gets no terminator.
    cmdproc p;
    char out[4] = {'#', '#', '#', 0};
    char err[4];
    EXPECT_EQ(p.execute("echo hi", out, 0, err, sizeof(err)), 0);
    EXPECT_EQ(out[0], '#');
    // The runs above must have reaped their own children; no separate wait or reset is called
    // here.
    EXPECT_EQ(qf_test::count_children(false), 0);
}

TEST_F(cmdproc_test, ExecuteArgumentVector)
{
    cmdproc p;
    char out[64], err[64];
    // printf repeats its format for the remaining arguments, giving one "|" after each. The blank
    // in "a b" and the "$(x)" come back unchanged, which shows that no shell splits or expands the
    // vector.
    const char *argv[] = {"printf", "%s|", "a b", "$(x)", nullptr};
    EXPECT_EQ(p.execute(argv, out, sizeof(out), err, sizeof(err)), 0);
    EXPECT_STREQ(out, "a b|$(x)|");
    // A program that cannot be started is reported through the exit code, with the same 127 the
    // shell gave for an unknown command in the table above.
    const char *missing[] = {"/nonexistent/program", nullptr};
    EXPECT_EQ(p.execute2(missing, out, sizeof(out), err, sizeof(err)), 127);
    // A vector with no program name gives 1, not 127, so it can be told from a program that was
    // not found.
    const char *none[] = {nullptr};
    EXPECT_EQ(p.execute(none, out, sizeof(out), err, sizeof(err)), 1);
}

TEST_F(cmdproc_test, FloodedStandardErrorDoesNotBlockTheChild)
{
    // About 1 MiB to standard error while standard output stays open, then a word on it.
    std::string script = std::string(flood_script) + "; echo done";
    // The flood is 20000 lines of 51 bytes, 1020000 in all, far more than a pipe normally holds.
    // If execute read standard output to its end first, the child would block on its error pipe
    // and never reach the final echo.
    const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
    cmdproc p;
    char out[64], err[100];
    EXPECT_EQ(p.execute(argv, out, sizeof(out), err, sizeof(err)), 0);
    EXPECT_STREQ(out, "done\n");
    std::string e(err);
    // Of the flood the first 99 bytes stay, one below the buffer size: a whole line of 51 and 48
    // characters of the next. The rest has to be read and thrown away for the child to finish.
    EXPECT_EQ(e.size(), 99u);
    EXPECT_EQ(e.substr(0, 51), std::string(50, 'x') + "\n");
}

TEST_F(cmdproc_test, BothStreamsFloodedTogether)
{
    const char *argv[] = {"sh", "-c",
                          "i=0; while [ $i -lt 4000 ]; do "
                          "echo oooooooooooooooooooooooooooooooooooooooooooooooooo; "
                          "echo eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee >&2; "
                          "i=$((i+1)); done; exit 2",
                          nullptr};
    cmdproc p;
    // Each stream brings 4000 * 51 = 204000 bytes, which fits in 300000, so the lengths below must
    // match exactly. Static storage keeps the 600000 bytes off the stack.
    static char out[300000], err[300000];
    EXPECT_EQ(p.execute(argv, out, sizeof(out), err, sizeof(err)), 2);
    EXPECT_EQ(std::strlen(out), 4000u * 51);
    EXPECT_EQ(std::strlen(err), 4000u * 51);
}

TEST_F(cmdproc_test, PipelineOfTwoCommands)
{
    {
        cmdproc p;
        // Both commands are shell lines, and each child has an error pipe of its own: read_error
        // belongs to the first, read_error2 to the second. Only the second child's standard output
        // reaches the caller.
        ASSERT_EQ(p.create_proc2("printf abc; echo first-err >&2", "tr a-z A-Z; echo second-err >&2"), 0);
        EXPECT_EQ(read_all_output(p), "ABC");
        char buf[64];
        EXPECT_EQ(p.read_error(buf, sizeof(buf), 1), 10);
        EXPECT_STREQ(buf, "first-err\n");
        EXPECT_EQ(p.read_error2(buf, sizeof(buf), 1), 11);
        EXPECT_STREQ(buf, "second-err\n");
        EXPECT_EQ(p.wait_proc(), 0);
        EXPECT_EQ(p.get_exit_code1(), 0);
        EXPECT_EQ(p.get_exit_code2(), 0);
        p.reset();
    }
    {
        // Argument vectors: the caller writes into the first child, reads from the second.
        cmdproc p;
        const char *first[] = {"cat", nullptr};
        const char *second[] = {"sh", "-c", "tr a-z A-Z; exit 4", nullptr};
        ASSERT_EQ(p.create_proc2(first, second), 0);
        EXPECT_EQ(p.write_proc("hello", 5), 5);
        // cat ends only when its input closes, and tr only when cat has ended. Without this call
        // the read to end of data below would wait for ever.
        p.send_eof_proc();
        EXPECT_EQ(read_all_output(p), "HELLO");
        // The exit code is asked for after the wait, when the second child has certainly ended
        // with its 4.
        p.wait_proc();
        EXPECT_EQ(p.get_exit_code2(), 4);
        p.reset();
    }
    EXPECT_EQ(qf_test::count_children(false), 0);
}

TEST_F(cmdproc_test, WorkingDirectoriesAreEntered)
{
    std::string d1 = env_->path("share");
    std::string d2 = env_->path("var");
    cmdproc p;
    ASSERT_EQ(p.set_workdirs(d1.c_str(), d2.c_str()), 0);
    // The first pwd goes through the pipe and is copied by cat before the second child prints its
    // own directory, so the order of the two lines is fixed.
    ASSERT_EQ(p.create_proc2("pwd", "cat; pwd"), 0);
    EXPECT_EQ(read_all_output(p), d1 + "\n" + d2 + "\n");
    p.wait_proc();
    p.reset();
    char out[512], err[64];
    // The directories outlive reset: a single command run afterwards still starts in the first
    // one.
    EXPECT_EQ(p.execute("pwd", out, sizeof(out), err, sizeof(err)), 0);
    EXPECT_EQ(std::string(out), d1 + "\n");
}

TEST_F(cmdproc_test, NonBlockingReadsAndTheInputPipe)
{
    cmdproc p;
    const char *argv[] = {"sh", "-c", "read line; echo \"got $line\"; exit 7", nullptr};
    ASSERT_EQ(p.create_proc(argv), 0);
    char buf[64];
    std::memset(buf, '#', sizeof(buf));
    // A non-blocking read tells two cases apart: 0 means no data yet, -1 further down means end of
    // data. Even with 0 the buffer is terminated, as the filler set above shows.
    EXPECT_EQ(p.read_output(buf, sizeof(buf), 0), 0); // nothing written yet
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(p.is_finished(), 0); // waiting for its input
    p.clear_write_buffer();
    EXPECT_EQ(p.write_proc("hi\n", 3), 3);
    EXPECT_EQ(p.read_output(buf, sizeof(buf), 1), 7);
    EXPECT_STREQ(buf, "got hi\n");
    EXPECT_EQ(p.read_output(buf, sizeof(buf), 1), -1); // end of data
    int finished = 0;
    // The child's output can close shortly before the child itself can be reaped, so is_finished
    // may still give 0 at first. The bound keeps a child that never ends from hanging the test.
    for (int i = 0; i < 600000 && !(finished = p.is_finished()); i++) {
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(p.get_exit_code1(), 7);
    p.send_eof_proc();
    p.send_eof_proc(); // closing twice is harmless
    EXPECT_EQ(p.write_proc("x", 1), -1);
    p.reset();
    // After reset there is no pipe left to read, which gives -1 and not the 0 of an open but
    // silent one.
    EXPECT_EQ(p.read_output(buf, sizeof(buf), 0), -1);
    EXPECT_EQ(cmdproc::read_file(-1, buf, sizeof(buf), 1), -1);
}

TEST_F(cmdproc_test, KeepStdinReadsTheCallersInput)
{
    // Writing to a pipe without a reader raises SIGPIPE, which would end the test program.
    // Ignored, it lets the late write_proc below fail with -1 instead.
    signal(SIGPIPE, SIG_IGN); // as the programs do
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    close(fds[0]);
    ASSERT_EQ(write(fds[1], "from caller\n", 12), 12);
    // With the last write end closed, cat sees end of input after the 12 bytes; left open, it
    // would wait for more and the read below would never finish.
    close(fds[1]);

    cmdproc p;
    p.set_keep_stdin(1);
    const char *argv[] = {"cat", nullptr};
    ASSERT_EQ(p.create_proc(argv), 0);
    EXPECT_EQ(read_all_output(p), "from caller\n");
    // The child has ended: nothing holds the input pipe's read end any more.
    EXPECT_EQ(p.write_proc("lost\n", 5), -1);
    p.wait_proc();
    p.reset();

    // Standard input belongs to the whole test program, so the descriptor saved at the start is
    // put back for the tests that follow.
    dup2(saved, 0);
    close(saved);
}

TEST_F(cmdproc_test, TerminateKillsReapsAndKeepsTheCode)
{
    cmdproc p;
    const char *first[] = {"sleep", "600", nullptr};
    const char *second[] = {"sleep", "600", nullptr};
    ASSERT_EQ(p.create_proc2(first, second), 0);
    EXPECT_EQ(p.is_finished(), 0);
    // The argument is the exit code to report for the killed child, here different for each so
    // that a mix-up of the two would show.
    p.terminate_proc1(55);
    p.terminate_proc2(66);
    EXPECT_EQ(p.get_exit_code1(), 55);
    EXPECT_EQ(p.get_exit_code2(), 66);
    EXPECT_EQ(p.is_finished(), 1);
    EXPECT_EQ(qf_test::count_children(false), 0); // killed and reaped: no zombie
    p.reset();
}

TEST_F(cmdproc_test, ATimeLimitEndsAChildThatRunsOn)
{
    // What the child wrote before the limit is kept; a child that ignores SIGTERM is killed.
    const struct {
        // The expected code for a timeout is 128 + SIGTERM, 143 on Linux, even in the row where
        // SIGTERM is ignored and the child has to be killed. The exec in the second row replaces
        // the shell, so the signal reaches sleep itself.
        const char *what, *line;
        int64_t limit_ms;
        int code, timed_out;
        const char *out;
    } cases[] = {
        {"ends in time", "echo done", 60000, 0, 0, "done\n"},
        {"runs on", "echo started; exec sleep 600", 200, 128 + SIGTERM, 1, "started\n"},
        {"ignores SIGTERM", "trap '' TERM; echo started; while :; do :; done", 200, 128 + SIGTERM, 1,
         "started\n"},
    };
    cmdproc p;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char out[64], err[64];
        // One object serves all rows, so the limit is set anew before each run.
        p.set_time_limit(c.limit_ms);
        EXPECT_EQ(p.execute(c.line, out, sizeof(out), err, sizeof(err)), c.code);
        EXPECT_EQ(p.timed_out(), c.timed_out);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(qf_test::count_children(false), 0); // ended and reaped
    }
}

TEST_F(cmdproc_test, ResetWithARunningChildLeavesNoZombie)
{
    {
        cmdproc p;
        const char *argv[] = {"cat", nullptr};
        ASSERT_EQ(p.create_proc(argv), 0);
        p.reset(); // closes its input: the child ends on its own later
        // Reused after the reset.
        char out[16], err[16];
        EXPECT_EQ(p.execute("echo again", out, sizeof(out), err, sizeof(err)), 0);
        EXPECT_STREQ(out, "again\n");
        ASSERT_EQ(p.create_proc(argv), 0);
    } // destroyed with a running child
    // Both cat children end on their own once their input closes, at no fixed moment, hence a wait
    // here and not a single count.
    EXPECT_TRUE(qf_test::wait_no_children());
}

TEST_F(cmdproc_test, ReaderThreadWhileTheCallerWrites)
{
    cmdproc p;
    const char *argv[] = {"cat", nullptr};
    ASSERT_EQ(p.create_proc(argv), 0);
    reader_job job;
    job.proc = &p;
    // The reader must run while the caller writes. About 220 KB pass through cat; with nobody
    // reading, its output pipe would fill, cat would stop reading, and write_proc would block.
    uint64_t t = g_os->createthread(read_output_thread, &job);
    ASSERT_NE(t, 0u);
    std::string sent;
    for (int i = 0; i < 2000; i++) {
        std::string chunk = "line " + std::to_string(i) + " " + std::string(100, 'q') + "\n";
        ASSERT_EQ(p.write_proc(chunk.data(), (int)chunk.size()), (int)chunk.size());
        sent += chunk;
    }
    // The order matters: closing the input lets cat end, that gives the reader its end of data,
    // and only after the join is job.data complete and free to compare.
    p.send_eof_proc();
    p.wait_proc();
    g_os->waitforthread(t);
    EXPECT_EQ(job.data, sent);
    EXPECT_EQ(p.get_exit_code1(), 0);
    p.reset();
}
