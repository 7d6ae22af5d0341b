// Charts printed as raw-container jobs through a private scheduler: through a queue of our PPD
// (the filter drops the marker) the printer gets exactly what the driver makes for the chart,
// a queue without filters shows the container itself, and a failing chart cancels its job.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <string>

#include "calibration/chart_printers.h"
#include "calibration/cmmtarget.h"
#include "calibration/wintarget.h"
#include "common/cupsd_suite.h"
#include "common/store_fixture.h"
#include "common/tiff_read.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"

namespace {

const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";

int collect(const void *data, uint32_t length, void *out, int)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(data), length);
    return 0;
}

using qf_test::read_tiff;
using qf_test::tiff_read;

// One scheduler for the file: "tiffq" with the image-file printer's PPD and the driver's filter
// chain, "rawq" without a PPD (no filter). The charts are printed for the image printer at
// 72 dpi with K, C, M, Y channels of the test's own share.
class WintargetCupsTest : public qf_test::cupsd_suite<WintargetCupsTest, qf_test::env_test> {
public:
    static void prepare(qf_test::cupsd_harness &cupsd)
    {
        tree_ = new qf_test::driver_tree("qfwintarget", {"programs"});
        qf_test::link_filter(*tree_);
        tree_->give_to(cupsd);
    }
    static bool add_queues(qf_test::cupsd_harness &cupsd)
    {
        qf_test::link_filter_entry(*tree_, cupsd);
        return cupsd.add_queue("tiffq", tiff_ppd) && cupsd.add_queue("rawq");
    }
    static void TearDownTestSuite()
    {
        cupsd_suite::TearDownTestSuite();
        delete tree_;
        tree_ = nullptr;
    }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
        ASSERT_TRUE(chart_printers::add_image_curves(*env_, chart_printers::kcmy_curves));
        ASSERT_TRUE(chart_printers::add_image_printer(*env_, "Chart_kcmy_72", 72, "chart_kcmy"));
    }
    void TearDown() override
    {
        EXPECT_EQ(cupsd_->sanitizer_reports(), "");
        qf_test::env_test::TearDown();
    }

    // The settings of a chart on an A4 page of the test printer.
    static wintarget_settings chart(const char *command, const char *driver = "Chart_kcmy_72")
    {
        wintarget_settings s;
        std::memset(&s, 0, sizeof(s));
        support::safe_strncpy(s.command, command, sizeof(s.command));
        support::safe_strncpy(s.driver_name, driver, sizeof(s.driver_name));
        s.page_values[0] = 1;
        support::safe_strncpy(s.info.paper_name, "Test paper", sizeof(s.info.paper_name));
        return s;
    }
    // The chart as the driver prints it through an output callback, with the page settings
    // the chart job gives it.
    std::string driver_output(const wintarget_settings &s)
    {
        std::string out;
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, s.driver_name, sizeof(p->docinfo_rec.driver));
        EXPECT_EQ(p->begin_access_callback(collect, &out), QF_OK) << env_->log();
        EXPECT_EQ(p->begin_document(), QF_OK);
        pageinfo &pg = p->pageinfo_rec;
        pg.color_mode = 2;
        pg.quality_id = s.resolution;
        pg.size_number = s.page_values[0];
        EXPECT_EQ(p->complete_pageinfo(), QF_OK);
        cmmtarget *engine = new cmmtarget(p, nullptr);
        chart_info info = s.info;
        EXPECT_EQ(engine->print_page(s.command, &info), QF_OK) << env_->log();
        delete engine;
        EXPECT_EQ(p->end_document(), QF_OK);
        EXPECT_EQ(p->end_access(), QF_OK);
        delete p;
        return out;
    }
    // Prints the chart into the queue: the result; *job the queue's new job (0: none).
    int print(const wintarget_settings &s, const std::string &queue, int *job)
    {
        const int before = cupsd_->newest_job(queue);
        const std::string progress = env_->path("progress.txt");
        wintarget target(progress.c_str(), 0, 0);
        target.set_settings(&s);
        const int result = target.print(queue.c_str(), 0);
        const int after = cupsd_->newest_job(queue);
        *job = after > before ? after : 0;
        return result;
    }

    static inline qf_test::driver_tree *tree_ = nullptr;
};

TEST_F(WintargetCupsTest, ChartsReachThePrinterAsTheDriverMadeThem)
{
    const std::string marker = WINTARGET_MARKER;
    ASSERT_EQ(marker.size(), 24u);
    for (const char *command : {"calib", "qfprofile"}) {
        SCOPED_TRACE(command);
        const wintarget_settings s = chart(command);
        // The chart's information strip shows the minute: one of two prints around the jobs
        // is made in the same minute as the jobs.
        const std::string want_before = driver_output(s);
        ASSERT_GT(want_before.size(), 1000u);
        int filtered = 0, container = 0;
        EXPECT_EQ(print(s, "tiffq", &filtered), QF_OK) << env_->log();
        EXPECT_EQ(print(s, "rawq", &container), QF_OK) << env_->log();
        const std::string want_after = driver_output(s);
        ASSERT_GT(filtered, 0);
        ASSERT_GT(container, 0);
        EXPECT_EQ(cupsd_->final_state(filtered), "completed");
        EXPECT_EQ(cupsd_->final_state(container), "completed");
        const std::string attrs = qf_test::cupsd_harness::job_attributes(filtered);
        EXPECT_NE(attrs.find("job-name=Tintwell Color Chart\n"), std::string::npos) << attrs;
        EXPECT_NE(attrs.find("document-format-supplied=application/vnd.cups-postscript\n"),
                  std::string::npos)
            << attrs;

        // Through our queue the printer gets the driver's data alone, a TIFF page of A4 at
        // 72 dpi; without a filter the marker comes first.
        const std::string printed = qf_test::read_file(cupsd_->job_output_path("tiffq", filtered));
        EXPECT_TRUE(printed == want_before || printed == want_after)
            << printed.size() << " bytes against " << want_before.size();
        const tiff_read t = read_tiff(cupsd_->job_output_path("tiffq", filtered));
        EXPECT_EQ(t.pages, 1);
        EXPECT_NEAR(int(t.width), 595, 1);
        EXPECT_NEAR(int(t.height), 842, 1);
        EXPECT_TRUE(t.rows_read);
        const std::string raw = qf_test::read_file(cupsd_->job_output_path("rawq", container));
        EXPECT_TRUE(raw == marker + want_before || raw == marker + want_after)
            << raw.size() << " bytes, beginning " << raw.substr(0, 24);
    }
}

TEST_F(WintargetCupsTest, AFailedChartCancelsItsJob)
{
    struct failure_case {
        const char *name;
        wintarget_settings settings;
        int result;        // 0: any failure code of the driver
        const char *logged;
    } cases[] = {
        {"unknown chart", chart("nochart"), QF_FAILED, "cmmtarget::print_page: unknown command:"},
        {"no such printer", chart("calib", "No_Such_Printer"), 0,
         "wintarget::print_target: printer driver not found"},
        {"unknown ink set", [] {
             wintarget_settings s = chart("calib");
             s.ink_type = 9;
             return s;
         }(), 0, "wintarget::print_target: begin_document failed"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        env_->clear_log();
        int job = 0;
        const int result = print(c.settings, "tiffq", &job);
        if (c.result)
            EXPECT_EQ(result, c.result);
        else
            EXPECT_NE(result, QF_OK);
        EXPECT_NE(env_->log().find(c.logged), std::string::npos) << env_->log();
        // The job was opened and then cancelled: nothing of it reached the printer.
        ASSERT_GT(job, 0);
        EXPECT_EQ(cupsd_->final_state(job), "canceled");
        EXPECT_FALSE(qf_test::exists(cupsd_->job_output_path("tiffq", job)));
    }
}

TEST_F(WintargetCupsTest, AnUnknownQueueGetsNoJob)
{
    const int before = cupsd_->newest_job("tiffq");
    wintarget target(nullptr, 0, 0);
    wintarget_settings s = chart("calib");
    target.set_settings(&s);
    EXPECT_EQ(target.print("no_such_queue", 0), QF_NOT_OPENED);
    EXPECT_NE(env_->log().find("wintarget::print_target: could not open windows printer"),
              std::string::npos);
    EXPECT_EQ(cupsd_->newest_job("tiffq"), before);
}

TEST_F(WintargetCupsTest, TheOutputCallbackSendsOnlyToAnOpenJob)
{
    // Without a handle or a job nothing is sent and nothing fails; a job the print server does
    // not take the data of fails, and the handle keeps that.
    EXPECT_EQ(wintarget::write_callback("x", 1, nullptr, 0), 0);
    wintarget_job none = {0, 0};
    EXPECT_EQ(wintarget::write_callback("x", 1, &none, 0), 0);
    EXPECT_EQ(none.failed, 0);
    wintarget_job closed = {7, 0};
    EXPECT_EQ(wintarget::write_callback("x", 1, &closed, 0), 1);
    EXPECT_EQ(closed.failed, 1);
}

} // namespace
