// A print followed by the print monitor on a real X server (the test program runs under
// xvfb-run for these): the bundled photo printed by the print worker into a private print
// server's queue while the monitor shows it, its texts from spooling to printing or finished,
// the ink bars grabbed from the screen, the job read back by tiffinfo; and a print cancelled
// through the monitor. Elsewhere these tests skip.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <set>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/sources/monitor_host.h"
#include "composer/sources/qt_app.h"
#include "composer/sources/status_daemon_world.h"
#include "job/raster_fixture.h"
#include "sources/inkframe.h"
#include "sources/printjob.h"
#include "sources/printmonitor.h"
#include "ui_printmonitor.h"

namespace {

using namespace qf_test;

// Kept at namespace scope because args_ holds only the pointers from c_str().
const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";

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

// The application is created first, as the platform name is known only once it exists.
bool on_x_server()
{
    qt_app();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// SetUp prepares two sides: the shared status daemon, whose inks and texts the monitor displays,
// and job_ with args_ and xml_, which the tests that print pass to a worker.
class print_monitor_screen
    : public cupsd_suite<print_monitor_screen, raster_test> {
public:
    static bool add_queues(cupsd_harness &cupsd) { return cupsd.add_queue("Photo"); }

protected:
    void SetUp() override
    {
        // Checked before the base SetUp, so that without an X server no print server is needed.
        // TearDown still runs after a skip, with job_ still null.
        if (!on_x_server())
            GTEST_SKIP() << "runs under xvfb-run (ctest composer.print_monitor_on_screen)";
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        config_.set(status_daemon_world::get().config.c_str());
        // The daemon is shared by the tests of this program, so what an earlier one set is cleared
        // first.
        daemon().reset();
        // Pairs of ink number and level in tenths of a percent: 800 is shown as 80, 500 as 50, 300
        // as 30 and 1000 as 100. The order is that of the bars, and the ink bar test relies on it.
        daemon().set_inks({{0, 800}, {3, 500}, {4, 300}, {5, 1000}});
        // The first and third texts make the line "Status: Ready / Photo paper"; the empty ones
        // add nothing.
        daemon().set_texts("Ready", "", "Photo paper", "");
        ASSERT_EQ("", copy_bundled_share(env_));
        path_.set(qf_test::gsmorv_search_path().c_str());
        ASSERT_TRUE(install_test_profiles(work("share/profiles")));
        std::memset(&args_, 0, sizeof args_);
        args_.printer = "Image_TIFF";
        args_.jobname = "composer monitor test";
        args_.user = "alice";
        args_.ppdfile = tiff_ppd.c_str();
        args_.psfile = photo.c_str();
        args_.options = "PageSize=A4 Resolution=150x150dpi";
        args_.output_mode = QFOUT_PRINTER;
        args_.outprinter = "Photo";
        args_.outsocket = -1;
        args_.jobid = 11;
        args_.copies = 1;
        xml_ = work("layout.xml");
        // Written anew for each test, since a print can remove its layout file.
        ASSERT_TRUE(write_file(xml_, a4_page_xml()));
        job_ = std::make_unique<printjob>();
        ASSERT_EQ(0, job_->init_from_job(&args_)) << env_->log();
    }
    // The print job goes before the test's environment.
    void TearDown() override
    {
        job_.reset();
        cupsd_suite::TearDown();
    }
    status_daemon_standin &daemon() { return status_daemon_world::get().daemon; }
    // The pictures go to the build directory, outside the test's work directory. mkpath also
    // succeeds when the directory exists.
    static QString kept_picture(const QString &name)
    {
        const QString dir = QStringLiteral(QF_BUILD_DIR "/Testing/monitor-screens");
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name + QStringLiteral(".png");
    }

    scoped_env config_{QF_SYSTEM_CONFIG_ENV};
    scoped_env path_{"PATH"};
    qffilter_args args_;
    std::string xml_;
    std::unique_ptr<printjob> job_;
};

// The worker prints while the event loop runs, and a polled function collects what the monitor
// shows. Everything needed from the dialog is gathered during that wait, because the dialog is
// gone when it ends.
TEST_F(print_monitor_screen, follows_a_print_from_spooling_to_its_end)
{
    print_worker_standin worker(job_.get(), &args_, xml_);
    monitor_host host(&worker, QStringLiteral("Photo"), 1, false);
    host.window.show();
    host.on_but_print_clicked();
    printmonitor *m = host.monitor();
    ASSERT_NE(nullptr, m);
    EXPECT_TRUE(m->isModal());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    std::vector<std::string> texts;
    QImage inks;
    const bool done = wait_events([&] {
        // Asks the host every time instead of using m, which dangles once the dialog has been
        // deleted.
        if (printmonitor *now = host.monitor()) {
            const std::string t = now->form()->label_progress->text().toStdString();
            // Keeps only changes, so a text that stays for many polls is listed once.
            if (texts.empty() || texts.back() != t)
                texts.push_back(t);
            // Taken once, as soon as four bars exist and their frame is visible.
            if (inks.isNull() && now->ink_bars().size() == 4 && now->form()->frame_inks->isVisible())
                inks = now->grab().toImage();
        }
        return !host.finished_statuses.empty();
    }, 120000);
    std::string seen;
    for (const std::string &t : texts)
        seen += t + " | ";
    ASSERT_TRUE(done) << seen;
    // Exactly one end was reported, with status 0.
    EXPECT_EQ(std::vector<int>{0}, host.finished_statuses);
    EXPECT_EQ(6, host.finished_count_at_end);
    EXPECT_EQ(nullptr, host.monitor());
    // The worker's reports: the CUPS job, then the end of the print.
    ASSERT_EQ(2u, host.results.size());
    // Each result pairs a return code with a job id. The first carries the id of the CUPS job, the
    // second the code of the finished print with -1 in place of an id.
    const int jobid = host.results[0].second;
    EXPECT_EQ(0, host.results[0].first);
    EXPECT_GT(jobid, 0);
    EXPECT_TRUE(host.results[1].first == 0 || host.results[1].first == QF_NO_MORE_PAGES);
    EXPECT_EQ(-1, host.results[1].second);
    // The texts stepped from spooling to printing or finished.
    EXPECT_NE(texts.end(), std::find_if(texts.begin(), texts.end(), [](const std::string &t) {
                  return t.rfind("Spooling page 1/1", 0) == 0 || t == "Preparing to print";
              })) << seen;
    EXPECT_TRUE(texts.back() == "Printing finished" || texts.back() == "Completed") << seen;
    // The ink panel as the screen shows it: four bars in the inks' colours.
    ASSERT_FALSE(inks.isNull());
    EXPECT_TRUE(inks.save(kept_picture(QStringLiteral("monitor-inks"))));
    // The printed job, read by libtiff.
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    const std::string queued = cupsd_->job_output_path("Photo", jobid);
    EXPECT_EQ(0, sh("tiffinfo '" + queued + "' > tiffinfo.txt 2>&1"))
        << read_file(work("tiffinfo.txt"));
    EXPECT_NE(std::string::npos,
              read_file(work("tiffinfo.txt")).find("Image Width: 1240 Image Length: 1754"));
    EXPECT_NE(std::string::npos, cupsd_harness::job_attributes(jobid).find("job-state=completed\n"));
}

// There is no worker, so nothing is printed and the bars come from the daemon's status alone.
TEST_F(print_monitor_screen, shows_the_ink_bars_in_their_colours)
{
    monitor_host host(nullptr, QStringLiteral("Photo"), 1, false);
    host.window.show();
    host.on_but_print_clicked();
    printmonitor *m = host.monitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    ASSERT_TRUE(wait_events([&] { return m->ink_bars().size() == 4 && m->form()->frame_inks->isVisible(); }));
    // Lets pending paint events run before the picture is taken.
    QTest::qWait(50);
    const QImage shot = m->grab().toImage();
    EXPECT_TRUE(shot.save(kept_picture(QStringLiteral("monitor"))));
    // In the order of the inks from SetUp: black, yellow, magenta, cyan.
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(255, 0, 255), qRgb(0, 255, 255)};
    const int levels[] = {80, 50, 30, 100};
    for (int i = 0; i < 4; i++) {
        inkframe *bar = m->ink_bars()[i];
        const double ratio = shot.devicePixelRatio();
        // The middle of the bar's top edge, in the monitor's coordinates, as the picture is of the
        // whole monitor.
        const QPoint at = bar->mapTo(m, QPoint(bar->width() / 2, 0));
        const int h = bar->height();
        // Bars fill from the bottom. For a bar 100 high at level 30, filled is 30: the inside
        // point lies 96 below the top, in the fill, and the other 68 below it, just above the
        // fill's edge at 70.
        const int filled = levels[i] * h / 100;
        // Inside the fill, and above it.
        const QPoint inside(at.x(), at.y() + h - 4);
        const QPoint above(at.x(), at.y() + h - filled - 2);
        // Widget coordinates are multiplied by the ratio to reach the picture's pixels. Setting
        // the alpha bits makes the pixel comparable with qRgb, which is opaque.
        EXPECT_EQ(colours[i], shot.pixel(inside * ratio) | 0xff000000u) << i;
        // A full bar has no empty part: at level 100 the point would lie 2 above the bar itself.
        if (filled < h - 5) {
            EXPECT_NE(colours[i], shot.pixel(above * ratio) | 0xff000000u) << i;
        }
        EXPECT_EQ(levels[i], bar->level());
    }
    EXPECT_EQ("Status: Ready / Photo paper", m->form()->label_status->text().toStdString());
    // Without a worker no print ends, so the test finishes the dialog through the host.
    host.slot_printdialog_finished(0);
}

TEST_F(print_monitor_screen, a_print_cancelled_through_the_monitor_is_cancelled_in_cups)
{
    print_worker_standin worker(job_.get(), &args_, xml_);
    // Set before the print starts, so that the job is still under way when Cancel is pressed,
    // however fast the machine is.
    worker.hold_at_first_progress();
    monitor_host host(&worker, QStringLiteral("Photo"), 1, false);
    host.window.show();
    host.on_but_print_clicked();
    printmonitor *m = host.monitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    // Both are needed: the id shows that a CUPS job exists to be cancelled, and the progress that
    // the worker is inside the print.
    ASSERT_TRUE(wait_events([&] { return m->job_id() > 0 && worker.reached_progress(); }));
    // Copied now, since the dialog may be gone when the id is used below.
    const int jobid = m->job_id();
    {
        // The answerer has to exist before the click, because the question opens and waits inside
        // mouseClick. The block ends its life right after.
        question_answerer answers(QMessageBox::Yes);
        QTest::mouseClick(m->form()->but_cancel, Qt::LeftButton);
        EXPECT_EQ(1, answers.answered());
    }
    // The Yes sets the worker's abort flag; its next progress answer is then -1, which makes the
    // print return QF_ABORTED.
    EXPECT_EQ(1, worker.abort.load());
    ASSERT_TRUE(wait_events([&] { return host.results.size() == 2; }));
    EXPECT_EQ(QF_ABORTED, host.results[1].first);
    ASSERT_FALSE(worker.answers().empty());
    EXPECT_EQ(-1, worker.answers().back());
    // The dialog reports status 0 for a cancelled print too; the abort shows only in the worker's
    // result.
    EXPECT_EQ(std::vector<int>{0}, host.finished_statuses);
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    std::string listed;
    EXPECT_EQ(0, cupsd_->cups_command({"lpstat", "-W", "all", "-o", "Photo"}, &listed));
    EXPECT_NE(std::string::npos, listed.find("Photo-" + std::to_string(jobid) + " ")) << listed;
    EXPECT_NE(std::string::npos,
              cupsd_harness::job_attributes(jobid).find("job-state=canceled\n"))
        << cupsd_harness::job_attributes(jobid);
}

} // namespace
