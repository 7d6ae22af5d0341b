// Tests of quillforge-composer as the user daemon starts it: one table of command lines and
// the exit status each gives (the daemon prints the job with quillforge-nogui after any
// failure), the boxes and window each shows, and the printed file read by tiffinfo. The
// program runs with its user played by a script (qf-composer-harness), or as it is.
#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"
#include "mainwindow/composer_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string build_dir = QF_BUILD_DIR;
const std::string harness = build_dir + "/tests/qf-composer-harness";
const std::string program = build_dir + "/composer/mainwindow/quillforge-composer";
const std::string tiff_ppd = build_dir + "/data/ppd/Image_TIFF.ppd";

class composer_exit : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_ = new qf_test::env();
        std::vector<std::string> copy = {"cp", "-r", std::string(QF_TEST_DATA_DIR) + "/share/.",
                                         env_->path("share")};
        ASSERT_EQ(0, qf_test::run_program(copy));
        ASSERT_TRUE(qf_test::install_test_profiles(env_->path("share/profiles")));
        ASSERT_TRUE(qf_test::write_file(env_->path("job.ps"),
                                        "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                        "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"));
    }
    void TearDown() override { delete env_; }

    // Runs a program with the test's system configuration, home and caches: its exit status,
    // what it wrote in *out.
    int run(const std::string &exe, const std::vector<std::string> &args,
            const std::vector<std::string> &vars, std::string *out)
    {
        std::vector<std::string> argv = qf_test::composer_env_words(*env_);
        argv.insert(argv.end(), vars.begin(), vars.end());
        argv.push_back(exe);
        argv.insert(argv.end(), args.begin(), args.end());
        return qf_test::run_program(argv, out);
    }

    qf_test::env *env_ = nullptr;
};

TEST_F(composer_exit, EveryStartEndsWithTheStatusTheDaemonNeeds)
{
    // No print server is reachable from the test: the daemon's jobs fail to open, the
    // daemon then prints them with quillforge-nogui.
    const std::string job = env_->path("job.ps");
    const std::string out = env_->path("out.tif");
    // The daemon's argument set for a received job.
    const std::vector<std::string> daemon_job = {
        "--printer=Image_TIFF", "--queue=0000", "--jobid=7", "--user=alice",
        "--ppdfile=" + tiff_ppd, "--psfile=" + job, "--jobname=holiday <b>2026</b>",
        "--options=PageSize=Custom.2x2in Resolution=150x150dpi", "--outsocket=-1"};
    struct row {
        const char *what;
        bool harnessed;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> shown;   // lines of the script, in order
    } rows[] = {
        {"printed without a window", false,
         {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job,
          "--options=PageSize=Custom.2x2in Resolution=150x150dpi", "--output=" + out},
         0, {}},
        {"a job without a window that cannot be printed", false,
         {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + env_->path("missing.ps"),
          "--output=" + env_->path("lost.tif")},
         1, {}},
        {"the bare window", true, {"--jobid=-1"}, 0,
         {"window: Quillforge|Printer :|Settings,&Edit,&View,&Help"}},
        // Without a print server the job's printer settings cannot be read (-12).
        {"a job whose printer settings cannot be read", true, daemon_job, (-12) & 0xff,
         {"box: Quillforge - Printing Error||Printing failed - Error=-012\nERROR:\nPrint job failed"}},
        {"a job that cannot be opened", true,
         {"--printer=Image_TIFF", "--queue=0000", "--jobid=8", "--ppdfile=" + env_->path("missing.ppd"),
          "--psfile=" + env_->path("missing.ps"), "--outsocket=-1"},
         (-999) & 0xff,
         {"box: Quillforge - Printing Error||Printing failed - Error=-999\nERROR:\nPrint job failed"}},
        {"no job and the own store cannot reach the print server", true, {}, (-12) & 0xff, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string said;
        int status = run(r.harnessed ? harness : program, r.args, {}, &said);
        EXPECT_EQ(r.status, status) << said << env_->log();
        std::string script;
        for (size_t at = 0; at < said.size();) {
            size_t end = said.find('\n', at);
            if (end == std::string::npos)
                end = said.size();
            std::string line = said.substr(at, end - at);
            at = end + 1;
            // A box's details run over several lines.
            if (line.rfind("box: ", 0) == 0 || line.rfind("window: ", 0) == 0 ||
                line.rfind("dialog: ", 0) == 0)
                script += (script.empty() ? "" : "\n") + line;
            else if (!script.empty() && script.rfind("box: ", 0) == 0 && line.rfind("print_job", 0) != 0)
                script += "\n" + line;
        }
        std::string expected;
        for (const std::string &s : r.shown)
            expected += (expected.empty() ? "" : "\n") + s;
        EXPECT_EQ(expected, script) << said;
    }
    // The page printed without a window is a TIFF file of 2 x 2 inches at 150 dpi.
    std::string info;
    EXPECT_EQ(0, qf_test::run_program({"tiffinfo", out}, &info));
    EXPECT_NE(std::string::npos, info.find("Image Width: 300 Image Length: 300")) << info;
}

TEST_F(composer_exit, OneLanguageServesTheWindowWhateverTheLocaleSays)
{
    // LANGUAGE names German, LANG French: the system layer's language (German) wins for
    // the window too.
    std::string said;
    EXPECT_EQ(0, run(harness, {"--jobid=-1"}, {"LANGUAGE=de", "LANG=fr_FR.UTF-8", "LC_ALL="}, &said));
    EXPECT_NE(std::string::npos,
              said.find("|Einstellungen,&Bearbeiten,&Ansicht,&Hilfe"))
        << said;
    said.clear();
    EXPECT_EQ(0, run(harness, {"--jobid=-1"}, {"LANGUAGE=", "LANG=fr_FR.UTF-8", "LC_ALL="}, &said));
    EXPECT_NE(std::string::npos, said.find("|Paramètres,&Édition,&Affichage,&Aide")) << said;
}

// On an X server (the test runs under xvfb-run for this), with the platform's settings as a
// user has them, the window opens and closes and the sanitizer build reports no leak at exit.
TEST_F(composer_exit, OnAnXServerTheComposerEndsWithoutALeakReport)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !display[0])
        GTEST_SKIP() << "runs under xvfb-run (ctest mainwindow.composer_exit_on_screen)";
    // The X platform as it comes, without the tests' own settings; what the program writes
    // on standard error is read too.
    std::vector<std::string> argv = {"env", "-u", "QT_XCB_GL_INTEGRATION"};
    const std::vector<std::string> words = qf_test::composer_env_words(*env_);
    argv.insert(argv.end(), words.begin() + 1, words.end());
    argv.insert(argv.end(), {"QT_QPA_PLATFORM=xcb", "sh", "-c", "exec \"$@\" 2>&1", "sh",
                             harness, "--jobid=-1"});
    std::string said;
    EXPECT_EQ(0, qf_test::run_program(argv, &said)) << said;
    EXPECT_NE(std::string::npos, said.find("window: Quillforge|")) << said;
    EXPECT_EQ(std::string::npos, said.find("LeakSanitizer")) << said;
}

} // namespace
