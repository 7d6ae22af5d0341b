// The print job of a received job into a private print server's raw queue: the queued data
// equal what quillforge-nogui writes for the same job, the job is listed as completed, and a
// layout that fails cancels the job it opened instead of leaving it half made.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "job/raster_fixture.h"
#include "sources/printjob.h"

namespace {

// args_ stores raw pointers into these strings, so they have to outlive every fixture object,
// which namespace scope gives them.
const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
const std::string nogui = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";
const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
// Both prints take this same string, through args_.options here and --options for
// quillforge-nogui; the byte comparison only holds while the two agree.
const char *const job_options = "PageSize=A4 Resolution=150x150dpi";

// One A4 page (1/100 inch) filled by source page 0, as the automatic layout places a page of
// the sheet's own size on this borderless printer.
std::string a4_page_xml()
{
    return "<?xml version=\"1.0\"?>\n<dokument version=\"1.0\">\n<Page>\n"
           "<PaperDimensions><width>826.8</width><height>1169.3</height><top>0</top>"
           "<left>0</left><right>0</right><bottom>0</bottom></PaperDimensions>\n"
           "<PageElement><SourcePage>0</SourcePage><ImageDimensions><Basewidth>826.8</Basewidth>"
           "<Baseheight>1169.3</Baseheight><Width>826.8</Width><Height>1169.3</Height>"
           "<XPos>0</XPos><YPos>0</YPos><Rotation>0</Rotation></ImageDimensions></PageElement>\n"
           "</Page>\n</dokument>\n";
}

// add_queues is static, so the server can be given its queue without a test object. SetUp fills
// args_ once for each test, and a test then runs init_from_job, print_setup_job and print_layout
// in that order on its own printjob.
class printjob_queue_test
    : public qf_test::cupsd_suite<printjob_queue_test, qf_test::raster_test> {
public:
    static bool add_queues(qf_test::cupsd_harness &cupsd) { return cupsd.add_queue("Photo"); }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here before the environment is used.
        if (IsSkipped())
            return;
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        qf_test::qt_app();
        path_.set(qf_test::gsmorv_search_path().c_str());
        ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
        // Clearing comes first, so that each field not named below is zero or null.
        std::memset(&args_, 0, sizeof args_);
        args_.printer = "Image_TIFF";
        args_.jobname = "composer queue test";
        args_.user = "alice";
        args_.ppdfile = tiff_ppd.c_str();
        args_.psfile = photo.c_str();
        args_.options = job_options;
        args_.output_mode = QFOUT_PRINTER;
        args_.outprinter = "Photo";
        // Set explicitly because the zero left by memset is itself a valid descriptor number.
        args_.outsocket = -1;
        // The id of the received job. It is unrelated to the CUPS job id, which print_setup_job
        // hands back through its second argument.
        args_.jobid = 7;
        args_.copies = 1;
    }
    // quillforge-nogui's print of the same job into a file: its exit status.
    int nogui_print(const std::string &out)
    {
        std::vector<std::string> words = {nogui, "--nogui", "--ppdfile=" + tiff_ppd,
                                          "--psfile=" + photo,
                                          std::string("--options=") + job_options,
                                          "--output=" + out};
        // The pointers lead into the buffers of words, so words must not change from here until
        // execv. No shell is involved, and paths need no quoting.
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        const std::string config = work("system.cfg"), err = work("nogui.err");
        pid_t pid = fork();
        if (pid == 0) {
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The child leaves with _exit, which neither runs the exit handlers nor flushes the
            // stdio buffers it inherited from the test program.
            if (e < 0)
                _exit(127);
            dup2(e, 1);
            dup2(e, 2);
            // Set in the child only; the test's own environment keeps its value.
            setenv(QF_SYSTEM_CONFIG_ENV, config.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        // The pid test has to come first: waitpid(-1) would wait for whichever child ends next. A
        // child killed by a signal also gives -1, which cannot be mistaken for an exit status, as
        // those run from 0 to 255.
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
    qf_test::scoped_env path_{"PATH"};
    qffilter_args args_;
};

TEST_F(printjob_queue_test, ALayoutInTheQueueEqualsQuillforgeNoguisPrint)
{
    const std::string reference = work("nogui.tif");
    ASSERT_EQ(0, nogui_print(reference)) << qf_test::read_file(work("nogui.err")).substr(0, 3000);

    printjob job;
    ASSERT_EQ(0, job.init_from_job(&args_)) << env_->log();
    // Starts at -1 so that the check for a positive id proves print_setup_job stored one.
    int jobid = -1;
    ASSERT_EQ(0, job.print_setup_job(&args_, &jobid)) << env_->log();
    ASSERT_GT(jobid, 0);
    const std::string xml = work("layout.xml");
    ASSERT_TRUE(qf_test::write_file(xml, a4_page_xml()));
    int r = job.print_layout(xml.c_str(), nullptr, nullptr);
    // Running out of pages is also a good end for a layout, so both results pass.
    EXPECT_TRUE(r == 0 || r == QF_NO_MORE_PAGES) << r << env_->log();
    // The output file is read only once the server has finished with the queue; earlier it could
    // be missing or partial.
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));

    const std::string queued = cupsd_->job_output_path("Photo", jobid);
    const std::string data = qf_test::read_file(queued);
    // Without this, two empty results would compare as equal.
    ASSERT_FALSE(data.empty());
    // Compared as a bool so that a mismatch prints the two sizes and not the binary data.
    EXPECT_TRUE(data == qf_test::read_file(reference))
        << data.size() << " bytes queued, " << qf_test::read_file(reference).size()
        << " from quillforge-nogui";
    EXPECT_EQ(0, sh("tiffinfo '" + queued + "' > tiffinfo.txt 2>&1"))
        << qf_test::read_file(work("tiffinfo.txt"));
    const std::string info = qf_test::read_file(work("tiffinfo.txt"));
    // A4 at 150 dpi: 8.268 in * 150 = 1240.2 and 11.693 in * 150 = 1753.95, hence 1240 by 1754
    // pixels.
    EXPECT_NE(std::string::npos, info.find("Image Width: 1240 Image Length: 1754")) << info;
    std::string listed;
    EXPECT_EQ(0, cupsd_->cups_command({"lpstat", "-W", "completed", "-o", "Photo"}, &listed));
    // The space after the number keeps job 1 from matching a listed Photo-12.
    EXPECT_NE(std::string::npos, listed.find("Photo-" + std::to_string(jobid) + " "))
        << listed;
    EXPECT_NE(std::string::npos,
              qf_test::cupsd_harness::job_attributes(jobid).find("job-state=completed\n"));
}

// A progress callback that stops the print at its first call.
int stop_print(int, int, uint64_t, void *) { return -1; }

// The first case breaks the XML by closing dokument while Page is open, so print_layout returns
// QF_NOT_OPENED and leaves the layout file. The second uses the valid page, and the callback's -1
// ends it with QF_ABORTED after the file has been removed. In both, the CUPS job was already open.
TEST_F(printjob_queue_test, AFailedOrStoppedPrintCancelsTheJobItOpened)
{
    struct failure_case {
        const char *what;
        std::string xml;
        qffilter_progress_callback callback;
        int result;
        bool xml_kept;
    } cases[] = {
        {"a layout that fails", "<dokument><Page></dokument>", nullptr, QF_NOT_OPENED, true},
        {"a print the user stops", a4_page_xml(), stop_print, QF_ABORTED, false},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round uses a new printjob, so the second case doesn't inherit state from the failed
        // one.
        printjob job;
        ASSERT_EQ(0, job.init_from_job(&args_)) << env_->log();
        int jobid = -1;
        ASSERT_EQ(0, job.print_setup_job(&args_, &jobid));
        ASSERT_GT(jobid, 0);
        const std::string xml = work("layout.xml");
        ASSERT_TRUE(qf_test::write_file(xml, c.xml));
        EXPECT_EQ(c.result, job.print_layout(xml.c_str(), c.callback, nullptr));
        EXPECT_EQ(c.xml_kept, qf_test::exists(xml));
        ASSERT_TRUE(cupsd_->wait_idle("Photo"));
        std::string attrs = qf_test::cupsd_harness::job_attributes(jobid);
        EXPECT_NE(std::string::npos, attrs.find("job-state=canceled\n")) << attrs;
        // The cancelled job must leave no output file behind.
        EXPECT_FALSE(qf_test::exists(cupsd_->job_output_path("Photo", jobid)));
    }
}

} // namespace
