// Tests of the log: switches, line formats and cuts, the per-program log file with its
// once-per-process tail cut, the stream and standard error fall-backs, and several threads.
#include <pwd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"

namespace {

// A system layer whose log goes to the file under a private log directory.
struct file_log {
    // The constructor gives this directory to the layer both as the place of the log, through
    // QFPATH_LOG, and as its home for the whole life of the object, so no test touches the user's
    // own log.
    std::string dir;
    // With make_subdir false the quillforge directory below dir is missing, which leaves the layer
    // no place for its log file.
    explicit file_log(const char *log_name = QF_LOG_COMPOSER, bool make_subdir = true)
    {
        dir = qf_test::make_temp_dir("qflog");
        if (make_subdir)
            mkdir((dir + "/quillforge").c_str(), 0700);
        // The configuration has to be on disk before start_layer, which is given its path.
        qf_test::write_file(dir + "/system.cfg", "QFPATH_LOG=" + dir + "\n");
        qf_test::start_layer(dir + "/system.cfg", dir, log_name);
    }
    ~file_log()
    {
        // The layer stops first, so that nothing logs into the tree while it is being removed.
        qf_test::stop_layer();
        qf_test::remove_tree(dir);
    }
    std::string path(const char *name = QF_LOG_COMPOSER) const
    {
        return dir + "/quillforge/" + name;
    }
};

// Captures what is written to standard error while it lives.
struct stderr_capture {
    int saved;
    FILE *tmp;
    stderr_capture()
    {
        // Text still buffered from before belongs to the old standard error, so it is flushed
        // before descriptor 2 changes.
        fflush(stderr);
        tmp = tmpfile();
        saved = dup(2);
        dup2(fileno(tmp), 2);
    }
    // Ends the capture and returns what was collected. Descriptor 2 is put back before the reading
    // starts, so later messages are no longer caught.
    std::string text()
    {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        // Tells the destructor that descriptor 2 is already restored and the copy closed; the
        // number may belong to another file by then.
        saved = -1;
        std::string s;
        // The duplicate on descriptor 2 shares its file offset with tmp, so the offset stands
        // behind the last message and must go back to the start.
        rewind(tmp);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0)
            s.append(buf, n);
        return s;
    }
    ~stderr_capture()
    {
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
        fclose(tmp);
    }
};

} // namespace

// The switch settings (log, error, fatal) and the exact bytes each entry writes.
struct switch_case {
    int log, error, fatal;
    const char *printlog, *printerror, *printfatal, *writelogfile;
};

TEST(os_log, SwitchesDecideWhatIsWritten)
{
    // The log switch rules over the others: with 0 all four calls write nothing. A fatal entry is
    // made of the word FATAL and an error entry, so {1, 0, 1} leaves just "FATAL " without a line
    // end, while {1, 1, 0} drops both parts.
    const switch_case cases[] = {
        {1, 1, 1, "a 1\n", "ERROR:\ne 2\n", "FATAL ERROR:\nf 3\n", "raw"},
        {0, 1, 1, "", "", "", ""},
        {1, 0, 1, "a 1\n", "", "FATAL ", "raw"},
        {1, 1, 0, "a 1\n", "ERROR:\ne 2\n", "", "raw"},
        {1, 0, 0, "a 1\n", "", "", "raw"},
    };
    for (const switch_case &c : cases) {
        qf_test::env e;
        g_os->set_log_enabled(c.log);
        g_os->set_error_enabled(c.error);
        g_os->set_fatal_enabled(c.fatal);
        std::string row = std::to_string(c.log) + std::to_string(c.error) + std::to_string(c.fatal);
        g_os->printlog("a %d", 1);
        EXPECT_EQ(e.log(), c.printlog) << row;
        // Each entry is compared alone. This matters most after printfatal, whose unfinished
        // "FATAL " would otherwise stand before "raw".
        e.clear_log();
        g_os->printerror("e %d", 2);
        EXPECT_EQ(e.log(), c.printerror) << row;
        e.clear_log();
        g_os->printfatal("f %d", 3);
        EXPECT_EQ(e.log(), c.printfatal) << row;
        e.clear_log();
        g_os->writelogfile("raw");
        EXPECT_EQ(e.log(), c.writelogfile) << row;
    }
}

TEST(os_log, FatalWithoutErrorSwitchJoinsTheNextLine)
{
    qf_test::env e;
    // With errors off, printfatal writes its prefix but loses the message and the line end, so the
    // following entry continues the same line.
    g_os->set_error_enabled(0);
    g_os->printfatal("lost");
    g_os->printlog("next %d", 7);
    EXPECT_EQ(e.log(), "FATAL next 7\n");
}

TEST(os_log, LongMessagesAreCutAtTheBufferLimits)
{
    qf_test::env e;
    // The text holds no percent sign, so it can serve as a format and comes out unchanged up to
    // the cut.
    std::string longfmt(5000, 'x');
    g_os->printlog(longfmt.c_str());
    // The line end counts towards the 3070 characters here: 3069 + 1. Without a line end all 3070
    // are text.
    EXPECT_EQ(e.log(), std::string(3069, 'x') + "\n");
    e.clear_log();
    g_os->printlog_nolf(longfmt.c_str());
    EXPECT_EQ(e.log(), std::string(3070, 'x'));
    e.clear_log();
    g_os->printerror(longfmt.c_str());
    // The heading "ERROR:\n" takes 7 of the 3070 characters, which leaves 3063 for the message;
    // the final line end comes on top.
    EXPECT_EQ(e.log(), "ERROR:\n" + std::string(3063, 'x') + "\n");
    e.clear_log();
    g_os->printlog_text(longfmt.c_str());
    EXPECT_EQ(e.log(), std::string(3070, 'x') + "\n");
}

TEST(os_log, OutsideTextIsNeverAFormat)
{
    qf_test::env e;
    // The line stays open on purpose, so the outside text must land directly behind it. If that
    // text were used as a format, %s and %n would reach for arguments that were never passed.
    g_os->printlog_nolf("check_flag_file: opening ");
    g_os->printlog_text("/home/%d%s%n/x");
    g_os->printerror_text("queue %s%s%s");
    EXPECT_EQ(e.log(), "check_flag_file: opening /home/%d%s%n/x\nERROR:\nqueue %s%s%s\n");
}

TEST(os_log, OutsideTextStaysOneLine)
{
    // A job name or option with line ends and other control characters cannot forge lines.
    const struct {
        const char *text;
        const char *logged;
    } cases[] = {
        {"job\nERROR:\nforged", "job\\nERROR:\\nforged"},
        {"a\r\tb", "a\\r\\tb"},
        {"bell\x07" "esc\x1b[2J del\x7f", "bell\\x07esc\\x1B[2J del\\x7F"},
        {"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
    };
    // Line feed, carriage return and tab become their short escapes, other control characters \x
    // with two upper-case digits, as 0x1B gives \x1B. Bytes from 0x80 up pass, so UTF-8 stays
    // readable. The three calls must agree on this.
    for (const auto &c : cases) {
        qf_test::env e;
        g_os->printlog_text(c.text);
        g_os->printerror_text(c.text);
        g_os->printfatal_text(c.text);
        EXPECT_EQ(e.log(), std::string(c.logged) + "\nERROR:\n" + c.logged + "\nFATAL ERROR:\n" +
                               c.logged + "\n")
            << c.logged;
    }
}

TEST(os_log, FileIsCutOncePerProcessBeforeTheFirstWrite)
{
    file_log f;
    std::string big;
    // The repeating alphabet makes a cut at a wrong offset visible.
    for (int i = 0; i < 200000; i++)
        big += (char)('a' + i % 26);
    qf_test::write_file(f.path(), big);
    g_os->printlog("first %d", 1);
    std::string after = qf_test::read_file(f.path());
    // The last 131072 bytes survive: 200000 - 131072 = 68928 bytes go, and as 68928 % 26 is 2, the
    // rest starts with 'c'. The new line is added after the cut.
    EXPECT_EQ(after, big.substr(200000 - 131072) + "first 1\n");
    // A second write appends without a new cut, even over the limit.
    qf_test::write_file(f.path(), big);
    g_os->printlog("second");
    EXPECT_EQ(qf_test::read_file(f.path()), big + "second\n");
}

TEST(os_log, SmallFileIsNotCut)
{
    file_log f;
    // 1000 bytes are far below the limit of 131072, so even the first write must leave them alone.
    std::string small(1000, 's');
    qf_test::write_file(f.path(), small);
    g_os->printerror("oops %d", 5);
    EXPECT_EQ(qf_test::read_file(f.path()), small + "ERROR:\noops 5\n");
}

TEST(os_log, TruncateResults)
{
    file_log f;
    // A file that cannot be found gives -5, while 0 means success.
    EXPECT_EQ(g_os->truncate_logfile((f.dir + "/none").c_str(), 10), -5);
    qf_test::write_file(f.dir + "/t", "0123456789");
    // The size is the number of bytes kept from the end: 4 of the 10 digits leave "6789".
    EXPECT_EQ(g_os->truncate_logfile((f.dir + "/t").c_str(), 4), 0);
    EXPECT_EQ(qf_test::read_file(f.dir + "/t"), "6789");
}

TEST(os_log, ProgramsHaveTheirOwnFiles)
{
    const char *names[] = {QF_LOG_COMPOSER, QF_LOG_FILTER, QF_LOG_MONITOR};
    for (const char *name : names) {
        // The layer is started anew for each program name, and path needs the same name, since its
        // default is the composer's file.
        file_log f(name);
        g_os->printlog("hello");
        EXPECT_EQ(qf_test::read_file(f.path(name)), "hello\n") << name;
    }
}

TEST(os_log, LogsOfAUsersOwnAreReadableByThatUserAlone)
{
    // The shared log belongs to another user: the log goes to a file of this user's own
    // beside it, readable by this user alone, also when an older one was readable by all.
    struct passwd *nobody = getpwnam("nobody");
    // Only root can give the file away with chown, and the other owner must really exist.
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "file there before" : "new file");
        file_log f;
        qf_test::write_file(f.path(), "shared\n");
        // The foreign owner is what turns the layer away from the shared log; root could still
        // write to it.
        ASSERT_EQ(chown(f.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        std::string own = f.dir + "/quillforge/quillforge_composer-" + g_os->get_user_name() + ".log";
        if (existed) {
            qf_test::write_file(own, "old\n");
            // Set by chmod because the umask may narrow the mode at creation. The log call must
            // then reduce 0644 to 0600.
            ASSERT_EQ(chmod(own.c_str(), 0644), 0);
        }
        g_os->printlog("mine");
        EXPECT_EQ(std::string(g_os->get_chosen_logfile()), own);
        struct stat st;
        ASSERT_EQ(stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(qf_test::read_file(own), existed ? "old\nmine\n" : "mine\n");
        EXPECT_EQ(qf_test::read_file(f.path()), "shared\n");
        // A file removed meanwhile comes back as private.
        std::remove(own.c_str());
        // The private mode must be applied when the file is made again, not just at the first
        // choice of the file.
        g_os->printlog("again");
        ASSERT_EQ(stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(os_log, MissingDirectoryFallsBackToStandardError)
{
    file_log f(QF_LOG_COMPOSER, false);
    // Declared after f, so it is destroyed first and standard error is back before the layer
    // stops.
    stderr_capture cap;
    g_os->printlog("to stderr %d", 9);
    g_os->printerror("bad");
    EXPECT_EQ(cap.text(), "to stderr 9\nERROR:\nbad\n");
    // The layer must not create the missing directory by itself.
    EXPECT_FALSE(qf_test::exists(f.dir + "/quillforge"));
}

TEST(os_log, StreamReplacesTheFile)
{
    file_log f;
    std::string big(200000, 'b');
    qf_test::write_file(f.path(), big);
    FILE *s = tmpfile();
    g_os->set_logfile(s);
    g_os->printlog("into stream");
    // Unbuffered: the text is in the file behind the stream at once.
    std::string got(64, 0);
    // pread goes past the stream's buffer and leaves its position alone. The buffer of 64 is
    // larger than the 12 bytes expected, so surplus output would show in the count.
    EXPECT_EQ(pread(fileno(s), &got[0], got.size(), 0), 12);
    EXPECT_EQ(got.substr(0, 12), "into stream\n");
    EXPECT_EQ(qf_test::read_file(f.path()).size(), 200000u) << "no cut, no write";
    // The layer must let go of the stream before it is closed, as f stops the layer only later.
    g_os->set_logfile(nullptr);
    fclose(s);
}

TEST(os_log, ThreadsWriteWholeLines)
{
    file_log f;
    std::vector<std::thread> threads;
    // Each thread gets its own copy of t, because the loop changes the variable while the threads
    // run.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; i++)
                g_os->printlog("thread %d line %d of the shared log file", t, i);
        });
    for (std::thread &t : threads)
        t.join();
    std::string text = qf_test::read_file(f.path());
    size_t lines = 0, pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without its line end counts as torn.
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(pos, end - pos);
        int t = -1, i = -1;
        // Both numbers must be found in each line; lines mixed from two threads would break the
        // pattern.
        ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d of the shared log file", &t, &i), 2)
            << line;
        lines++;
        pos = end + 1;
    }
    // 4 threads with 1000 lines each: a smaller count means lost lines.
    EXPECT_EQ(lines, 4000u);
}
