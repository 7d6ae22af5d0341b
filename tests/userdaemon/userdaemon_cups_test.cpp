// A preview job on a private scheduler: lp sends it as an ordinary user whose preview flag is
// set, Debian's filters and ours hand it to that user's quillforge-userdaemon (running as
// nobody), and the composer (a stand-in, absent, failing or killed) or quillforge-nogui in
// its place prints it into the same queue; the bytes that reach the back end are those of a
// direct print of the same document.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include "as_user.h"
#include "common/cupsd_suite.h"
#include "daemon_fixture.h"

namespace qf_test {
namespace {

const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
const std::string build = QF_BUILD_DIR;
const std::string testpage = "/usr/share/cups/data/default-testpage.pdf";
// A4 at 150 dpi keeps a job under a second with the sanitizers.
const std::string job_options = "PageSize=A4 Resolution=150x150dpi";

class daemon_cups_test : public ::testing::Test {
public:
    // The tree the filter (lp), the daemon and its renderers (nobody) work in.
    static void SetUpTestSuite()
    {
        if (geteuid() != 0)
            return;
        tree_ = new driver_tree("qfcupsdaemon", {"composer"},
                                {"var/quillforge/nobody", "var/quillforge/nobody/prv", "out"});
        const std::string r = tree_->root();
        symlink((build + "/programs/filter/qffilter").c_str(), (r + "/bin/qffilter").c_str());
        symlink((build + "/programs/nogui/quillforge-nogui").c_str(),
                (r + "/bin/quillforge-nogui").c_str());
        symlink((build + "/programs/gsmorv/gsmorv").c_str(), (r + "/bin/gsmorv").c_str());
        link_standin(r + "/composer", "quillforge-composer");
        cupsd_ = new cupsd_harness();
        tree_->give_to(*cupsd_);
        ready_ = cupsd_->start() && cupsd_->add_queue("tiffq", tiff_ppd);
    }
    static void TearDownTestSuite()
    {
        delete cupsd_;
        cupsd_ = nullptr;
        delete tree_;
        tree_ = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!cupsd_ || !ready_)
            GTEST_SKIP() << "no private print server: "
                         << (cupsd_ ? cupsd_->why() : std::string("needs root"));
        config_env_.set(tree_->system_config().c_str());
        record_.set(work("out/record").c_str());
    }
    void TearDown() override
    {
        stop_daemon();
        if (!ready_)
            return;
        EXPECT_EQ(cupsd_->sanitizer_reports(), "");
        std::string err = read_file(work("out/daemon.err"));
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    }

    std::string work(const std::string &name) const { return tree_->path(name); }
    std::string flag() const { return work("var/quillforge/nobody/prv/tiffq"); }
    std::string socket_path() const { return work("socket/quillforge.nobody.socket"); }
    std::string daemon_log() const { return read_file(work("log/quillforge/quillforge_monitor.log")); }

    // The daemon as nobody; with_composer puts the composer stand-in in its search path.
    void start_daemon(bool with_composer)
    {
        path_.set(((with_composer ? work("composer") + ":" : std::string()) + work("bin") +
                   ":/usr/bin:/bin")
                      .c_str());
        daemon_ = start_daemon_as_nobody(work("out/daemon.err"));
        ASSERT_TRUE(eventually([&] {
            struct stat st;
            return lstat(socket_path().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        })) << daemon_log();
    }
    void stop_daemon()
    {
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            wait_exit(daemon_);
        }
        daemon_ = -1;
        unlink(socket_path().c_str());
    }
    // Sends a job as nobody; its id, or 0.
    static int lp(const std::vector<std::string> &words)
    {
        std::vector<std::string> args = {"lp", "-U", "nobody", "-d", "tiffq", "-o", job_options};
        args.insert(args.end(), words.begin(), words.end());
        std::string out;
        cupsd_->cups_command(args, &out);
        size_t dash = out.find("tiffq-");
        return dash == std::string::npos ? 0 : std::atoi(out.c_str() + dash + 6);
    }
    // The job's state once it has ended (a job the renderer has created but not yet sent
    // its document to is held until then), or the last state seen.
    static std::string wait_job(int id)
    {
        std::string state;
        eventually([&] {
            std::string attrs = cupsd_harness::job_attributes(id);
            size_t p = attrs.find("job-state=");
            state = p == std::string::npos ? "" : attrs.substr(p + 10, attrs.find('\n', p) - p - 10);
            return state == "completed" || state == "canceled" || state == "aborted" ||
                   state == "processing-stopped";
        });
        return state;
    }
    static std::string job_bytes(int id) { return read_file(cupsd_->job_output_path("tiffq", id)); }

    static inline cupsd_harness *cupsd_ = nullptr;
    static inline bool ready_ = false;
    static inline driver_tree *tree_ = nullptr;
    pid_t daemon_ = -1;
    scoped_env config_env_{QF_SYSTEM_CONFIG_ENV};
    scoped_env path_{"PATH"};
    scoped_env record_{"QF_STANDIN_RECORD"};
    scoped_env composer_exit_{"QF_STANDIN_COMPOSER_EXIT"};
};

// Pages, width and height of a TIFF file as libtiff reads it.
std::string tiff_shape(const std::string &path)
{
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return "unreadable";
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    int pages = 0;
    do
        pages++;
    while (TIFFReadDirectory(t));
    TIFFClose(t);
    return std::to_string(pages) + " x " + std::to_string(w) + " x " + std::to_string(h);
}

TEST_F(daemon_cups_test, PreviewJobIsPrintedByNoguiWhileNoComposerRuns)
{
    // The reference: the same document printed directly (no preview flag).
    unlink(flag().c_str());
    int direct = lp({"-t", "photo", testpage});
    ASSERT_GT(direct, 0);
    ASSERT_EQ(wait_job(direct), "completed");
    std::string want = job_bytes(direct);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(tiff_shape(cupsd_->job_output_path("tiffq", direct)), "1 x 1240 x 1754");

    ASSERT_TRUE(write_file(flag(), "preview\n"));
    chmod(flag().c_str(), 0644);
    struct c {
        const char *name;
        bool composer;          // in the daemon's search path
        const char *exit_how;   // how it ends
        int result;             // as the daemon logs it
    } cases[] = {
        {"composer absent", false, nullptr, 127},
        {"composer fails", true, "1", 1},
        {"composer killed", true, "kill", 128 + SIGKILL},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        composer_exit_.set(k.exit_how);
        start_daemon(k.composer);
        int id = lp({"-t", "photo", testpage});
        ASSERT_GT(id, 0);
        // The filter's job ends at the hand-off without data; the fallback's raw job follows.
        EXPECT_EQ(wait_job(id), "completed");
        EXPECT_EQ(wait_job(id + 1), "completed") << daemon_log();
        EXPECT_EQ(job_bytes(id), "");
        std::string got = job_bytes(id + 1);
        EXPECT_TRUE(got == want) << got.size() << " against " << want.size();
        EXPECT_EQ(tiff_shape(cupsd_->job_output_path("tiffq", id + 1)), "1 x 1240 x 1754");
        std::string log = daemon_log();
        EXPECT_NE(log.find("result " + std::to_string(k.result) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("retry with nogui"), std::string::npos);
        stop_daemon();
        unlink(work("log/quillforge/quillforge_monitor.log").c_str());
    }
}

TEST_F(daemon_cups_test, ComposerThatPrintsGetsTheJob)
{
    ASSERT_TRUE(write_file(flag(), "preview\n"));
    chmod(flag().c_str(), 0644);
    unlink(work("out/record").c_str());
    composer_exit_.set("0");
    start_daemon(true);
    const std::string title = "preview \"q\" $HOME `id`";
    int id = lp({"-t", title, testpage});
    ASSERT_GT(id, 0);
    EXPECT_EQ(wait_job(id), "completed");
    ASSERT_TRUE(eventually([&] { return read_standin_record(work("out/record")).size() == 1; }))
        << daemon_log();
    standin_start got = read_standin_record(work("out/record"))[0];
    ASSERT_EQ(got.args.size(), 12u);
    EXPECT_EQ(got.args[0], "quillforge-composer");
    EXPECT_EQ(got.args[1], "--printer=tiffq");
    EXPECT_EQ(got.args[3], "--jobname=" + title);
    EXPECT_EQ(got.args[4], "--jobid=" + std::to_string(id));
    EXPECT_EQ(got.args[5], "--user=nobody");
    EXPECT_EQ(got.args[10], "--outprinter=tiffq");
    std::string fd = got.args[11].substr(std::strlen("--outsocket="));
    EXPECT_EQ(got.outsocket.compare(0, fd.size() + 17, fd + " open 1 socket 1 "), 0) << got.outsocket;
    // No fallback: the queue holds no second job once the connection's thread has ended.
    EXPECT_TRUE(eventually([&] {
        return daemon_log().find("InstanceThread: exitting.") != std::string::npos;
    }));
    EXPECT_EQ(daemon_log().find("retry with nogui"), std::string::npos);
    EXPECT_EQ(cupsd_harness::job_attributes(id + 1).find("job-state="), std::string::npos);
}

// A number attribute of a job ("name=value" lines), -1 when it has none.
long job_number(const std::string &attrs, const std::string &name)
{
    const std::string lines = "\n" + attrs, key = "\n" + name + "=";
    size_t at = lines.find(key);
    return at == std::string::npos ? -1 : std::atol(lines.c_str() + at + key.size());
}

// A raw-container job while the user's daemon runs: the daemon answers the end of the raw data,
// so the job ends as soon as its data went out instead of holding the queue through the
// filter's 30-second wait for an answer.
TEST_F(daemon_cups_test, RawContainerEndsAtOnceWhileTheDaemonRuns)
{
    start_daemon(false);
    const std::string printer_data = "\x1b%-12345X@PJL JOB\r\n" + std::string(5000, 'z');
    const std::string container = work("out/container.prn");
    ASSERT_TRUE(write_file(container, ":TINTWELL-RAW-CONTAINER:" + printer_data));
    chmod(container.c_str(), 0644);
    int id = lp({"-o", "document-format=application/vnd.cups-postscript", container});
    ASSERT_GT(id, 0);
    EXPECT_EQ(wait_job(id), "completed");
    EXPECT_TRUE(job_bytes(id) == printer_data);
    const std::string attrs = cupsd_harness::job_attributes(id);
    const long started = job_number(attrs, "time-at-processing");
    const long ended = job_number(attrs, "time-at-completed");
    ASSERT_GT(started, 0) << attrs;
    EXPECT_LT(ended - started, 15) << attrs;
    EXPECT_NE(daemon_log().find("command 'STOM'"), std::string::npos) << daemon_log();
}

TEST_F(daemon_cups_test, SquatterOnTheUsersSocketIsPassedBy)
{
    // A listener of another user holds the path: the daemon cannot serve and says so, and the
    // filter prints the job directly instead of handing it to the squatter.
    ASSERT_TRUE(write_file(flag(), "preview\n"));
    chmod(flag().c_str(), 0644);
    std::string p = socket_path();
    as_user squatter(1, 1, [p] { return listen_at(p, 0666) >= 0; });
    ASSERT_TRUE(squatter.ready());
    pid_t daemon = start_daemon_as_nobody(work("out/daemon.err"));
    EXPECT_EQ(wait_exit(daemon), 1);
    EXPECT_NE(daemon_log().find("Monitor: socket path held by uid 1"), std::string::npos);
    int id = lp({"-t", "photo", testpage});
    ASSERT_GT(id, 0);
    EXPECT_EQ(wait_job(id), "completed");
    EXPECT_EQ(tiff_shape(cupsd_->job_output_path("tiffq", id)), "1 x 1240 x 1754");
    unlink(p.c_str());
}

} // namespace
} // namespace qf_test
