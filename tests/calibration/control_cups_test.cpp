// The printer utility's pages printed through a private scheduler: the status and test pages
// as filtered jobs through the driver's filter chain (the capture read by libtiff), a chart as
// a raw job equal to what the chart tool made, and a queue that refuses jobs.
#include "calibration/control_fixture.h"

#include <tiffio.h>

#include "common/cupsd_suite.h"
#include "common/tiff_read.h"
#include "support/result_codes.h"

namespace control_test {
namespace {

const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
const std::string nogui_program = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";
using qf_test::read_tiff;
using qf_test::tiff_read;

class ControlCupsTest : public ControlTest {
public:
    static void SetUpTestSuite()
    {
        tree_ = new qf_test::driver_tree("qfcontrol", {"programs"}, {"var/quillforge/root"});
        const std::string r = tree_->root();
        qf_test::link_filter(*tree_);
        symlink(qf_test::runnable_by_lp(nogui_program, r + "/programs").c_str(),
                (r + "/bin/quillforge-nogui").c_str());
        cupsd_ = new qf_test::cupsd_harness();
        tree_->give_to(*cupsd_);
        ready_ = cupsd_->start() && cupsd_->add_queue("tiffq", tiff_ppd) &&
                 cupsd_->cups_command({"lpadmin", "-p", "tiffq", "-o", "Resolution-default=150x150dpi"}) == 0;
        if (ready_)
            qf_test::link_filter_entry(*tree_, *cupsd_);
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
        if (!ready_)
            GTEST_SKIP() << "no private print server: " << cupsd_->why();
        ControlTest::SetUp();
    }
    void TearDown() override
    {
        if (!ready_)
            return;
        EXPECT_EQ(cupsd_->sanitizer_reports(), "");
        ControlTest::TearDown();
    }
    // The id and attributes of the queue's newest job once it is no longer pending or
    // processing.
    std::string last_job(int *id)
    {
        std::string out;
        cupsd_->cups_command({"lpstat", "-W", "all", "-o", "tiffq"}, &out);
        *id = 0;
        for (size_t at = out.find("tiffq-"); at != std::string::npos; at = out.find("tiffq-", at + 1))
            *id = std::max(*id, std::atoi(out.c_str() + at + 6));
        std::string attrs;
        for (int i = 0; i < 1200 && *id; i++) {
            attrs = qf_test::cupsd_harness::job_attributes(*id);
            if (attrs.find("job-state=pending") == std::string::npos &&
                attrs.find("job-state=processing") == std::string::npos && !attrs.empty())
                break;
            usleep(50000);
        }
        return attrs;
    }

    static inline qf_test::cupsd_harness *cupsd_ = nullptr;
    static inline qf_test::driver_tree *tree_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(ControlCupsTest, TestPagesPrintAsFilteredJobs)
{
    int previous = 0;
    for (unsigned page : {0u, 1u, 2u}) {
        SCOPED_TRACE(page);
        utility_request r = request();
        ASSERT_EQ(ctl_.printer_control(page, &r), QF_OK) << env_->log();
        EXPECT_EQ(r.stage, 1);
        EXPECT_EQ(r.result_kind, UTILITY_PAGE_PRINTED);
        int id = 0;
        const std::string attrs = last_job(&id);
        ASSERT_GT(id, previous);
        previous = id;
        EXPECT_NE(attrs.find("job-state=completed"), std::string::npos) << attrs;
        EXPECT_NE(attrs.find("job-name=Quillforge Testpage"), std::string::npos) << attrs;
        // The driver's filter chain made a TIFF page of it.
        const tiff_read t = read_tiff(cupsd_->job_output_path("tiffq", id));
        EXPECT_EQ(t.pages, 1);
        EXPECT_TRUE(t.rows_read);
        EXPECT_GT(t.width, 1000u);
        EXPECT_GT(t.height, 1000u);
    }
}

TEST_F(ControlCupsTest, ChartPrintsAsARawJob)
{
    const std::string kept = env_->path("chart.prn");
    qf_test::scoped_env page("QF_TEST_QFPRINT_PAGE", "2000,2000");
    utility_request r = request(102);
    ASSERT_EQ(ctl_.printer_control(unsigned(page_of_type(102)), &r), QF_OK) << env_->log();
    int id = 0;
    const std::string attrs = last_job(&id);
    ASSERT_GT(id, 0);
    EXPECT_NE(attrs.find("job-state=completed"), std::string::npos) << attrs;
    EXPECT_NE(attrs.find("job-name=Quillforge Toolbox"), std::string::npos) << attrs;
    // The stand-in makes the same chart again into a file of the test: byte for byte what the
    // queue's back end received.
    std::vector<std::string> args = qfprint_arguments();
    ASSERT_EQ(args.size(), 23u);
    args.back() = kept;
    args[0] = qfprint_standin;
    ASSERT_EQ(qf_test::run_program(args), 0);
    const std::string made = qf_test::read_file(kept);
    ASSERT_GT(made.size(), 100u);
    EXPECT_TRUE(qf_test::read_file(cupsd_->job_output_path("tiffq", id)) == made);
}

TEST_F(ControlCupsTest, RefusingQueueGivesTheCode)
{
    ASSERT_EQ(cupsd_->cups_command({"cupsreject", "tiffq"}), 0);
    utility_request r = request();
    EXPECT_EQ(ctl_.printer_control(1, &r), QF_FAILED);
    EXPECT_EQ(r.stage, 0);
    EXPECT_EQ(r.result_kind, 0);
    qf_test::scoped_env page("QF_TEST_QFPRINT_PAGE", "1000,1000");
    r = request(100);
    EXPECT_EQ(ctl_.printer_control(unsigned(page_of_type(100)), &r), QF_FAILED);
    EXPECT_EQ(cupsd_->cups_command({"cupsaccept", "tiffq"}), 0);
}

} // namespace
} // namespace control_test
