// The print monitor following jobs of a private print server: a printer whose back end
// reports it offline, a job the server forgets after the monitor saw it, and a server that
// goes away.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/test_env.h"
#include "composer/sources/event_loop_wait.h"
#include "composer/sources/monitor_host.h"
#include "composer/sources/qt_app.h"
#include "composer/sources/status_daemon_world.h"
#include "sources/monitor_update.h"
#include "sources/printmonitor.h"
#include "ui_printmonitor.h"

namespace {

using namespace qf_test;

const char offline_backend[] =
    "#!/bin/sh\n"
    "# Test back end: reports the printer offline, then waits for its gate file before it\n"
    "# takes the job's data.\n"
    "if [ $# -eq 0 ]; then echo 'direct qfoffline \"Unknown\" \"Offline\"'; exit 0; fi\n"
    "echo 'STATE: +offline-report' >&2\n"
    "gate=\"${DEVICE_URI#qfoffline:}\"\n"
    "while [ ! -e \"$gate\" ]; do sleep 0.1; done\n"
    "if [ $# -ge 6 ]; then cat \"$6\" > /dev/null; else cat > /dev/null; fi\n"
    "exit 0\n";

class printmonitor_cups_test : public cupsd_suite<printmonitor_cups_test> {
public:
    static std::string gate() { return cupsd_->dir() + "/out/offline.gate"; }
    static bool add_queues(cupsd_harness &cupsd)
    {
        const std::string backend = cupsd.dir() + "/bin/backend/qfoffline";
        if (!write_file(backend, offline_backend) || chmod(backend.c_str(), 0700) != 0)
            return false;
        return cupsd.add_queue("Photo") &&
               cupsd.cups_command({"lpadmin", "-p", "Offline", "-E", "-v",
                                   "qfoffline:" + cupsd.dir() + "/out/offline.gate"}) == 0;
    }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        qt_app();
        config_.set(status_daemon_world::get().config.c_str());
        status_daemon_world::get().daemon.reset();
        // No daemon for these queues: the status line follows the job.
        status_daemon_world::get().daemon.set_mode(status_daemon_standin::reply_mode::close_at_once);
    }
    void TearDown() override
    {
        if (cupsd_)
            write_file(gate(), "open\n");
        status_daemon_world::get().daemon.reset();
    }
    // Queues a job of text with lp: its id, or -1.
    int queue_job(const char *queue)
    {
        const std::string file = cupsd_->dir() + "/out/page.txt";
        write_file(file, "monitor test page\n");
        std::string out;
        if (cupsd_->cups_command({"lp", "-d", queue, "-o", "raw", file}, &out) != 0)
            return -1;
        const size_t dash = out.find(std::string(queue) + "-");
        return dash == std::string::npos ? -1 : std::atoi(out.c_str() + dash + std::strlen(queue) + 1);
    }
    std::unique_ptr<printmonitor> make(const char *queue)
    {
        auto m = std::make_unique<printmonitor>(nullptr, false, QStringLiteral("cups test"), 1,
                                                QString(), QString(), QString::fromUtf8(queue),
                                                QString(), nullptr, &abort_);
        m->findChildren<QTimer *>()[0]->stop();
        return m;
    }
    // Updates every tenth of a second until the progress text is text.
    static bool update_until(printmonitor &m, const std::string &text)
    {
        return wait_events([&] {
            m.update_status();
            return m.form()->label_progress->text().toStdString() == text;
        }, 30000);
    }
    scoped_env config_{QF_SYSTEM_CONFIG_ENV};
    std::atomic<int32_t> abort_{0};
};

TEST_F(printmonitor_cups_test, a_printer_its_back_end_reports_offline_adds_the_offline_flag)
{
    unlink(gate().c_str());
    const int id = queue_job("Offline");
    ASSERT_GT(id, 0);
    auto m = make("Offline");
    m->set_job_id(id, QString());
    EXPECT_TRUE(update_until(*m, "Printing - Offline"))
        << m->form()->label_progress->text().toStdString() << "\n"
        << cupsd_harness::job_attributes(id);
    EXPECT_EQ("Status: Offline", m->form()->label_status->text().toStdString());
    write_file(gate(), "open\n");
    ASSERT_TRUE(cupsd_->wait_idle("Offline"));
    EXPECT_TRUE(update_until(*m, "Printing finished"));
}

TEST_F(printmonitor_cups_test, a_job_the_server_forgets_after_it_was_seen_is_finished)
{
    const int id = queue_job("Photo");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    auto m = make("Photo");
    QSignalSpy done(m.get(), &printmonitor::signal_printdialog_finished);
    m->set_job_id(id, QString());
    m->update_status();
    EXPECT_EQ("Printing finished", m->form()->label_progress->text().toStdString());
    EXPECT_EQ(1, m->finished_count());
    // Its history purged, the server answers that there is no such job.
    ASSERT_EQ(0, cupsd_->cups_command({"cancel", "-a", "-x", "Photo"}));
    ASSERT_EQ(std::string::npos, cupsd_harness::job_attributes(id).find("job-state="));
    for (int i = 2; i <= 6; i++) {
        m->update_status();
        EXPECT_EQ(MONITOR_STATE_FINISHED, m->previous_state());
        EXPECT_EQ(i, m->finished_count());
    }
    EXPECT_EQ(1, done.count());
    // A server that went away keeps what was shown.
    auto n = make("Photo");
    const int second = queue_job("Photo");
    ASSERT_GT(second, 0);
    n->set_job_id(second, QString());
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    n->update_status();
    EXPECT_EQ(MONITOR_STATE_FINISHED, n->previous_state());
    cups_server_redirect away("127.0.0.1:1");
    n->update_status();
    EXPECT_EQ(MONITOR_STATE_FINISHED, n->previous_state());
    EXPECT_EQ(2, n->finished_count());
}

TEST_F(printmonitor_cups_test, a_job_that_ends_while_a_question_waits_ends_the_dialog_once_answered)
{
    const int id = queue_job("Photo");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(cupsd_->wait_idle("Photo"));
    // The window's close asks while pages are still being sent; Cancel always asks.
    const struct {
        const char *what;
        std::function<void(printmonitor *)> ask;
        const char *question;
    } cases[] = {
        {"the window closed", [](printmonitor *m) { m->close(); },
         "The document has not yet been completely sent to the spooler - do you want to cancel "
         "the print job?"},
        {"Cancel pressed",
         [](printmonitor *m) {
             m->on_but_print_clicked();
             QTest::mouseClick(m->form()->but_cancel, Qt::LeftButton);
         },
         "Do you really want to cancel the print job?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The owner deletes the dialog later once it reports that it is done.
        printmonitor *m = make("Photo").release();
        QPointer<printmonitor> alive(m);
        int reports = 0;
        QObject::connect(m, &printmonitor::signal_printdialog_finished, [m, &reports](int) {
            reports++;
            m->deleteLater();
        });
        m->set_job_id(id, QString());
        m->show();
        // While the question waits, the updates see the job ended for longer than the dialog
        // waits, and input arrives; then the user answers No.
        int after_end = 0;
        QString asked;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !alive)
                return;
            if (alive->finished_count() <= MONITOR_FINISHED_UPDATES) {
                alive->update_status();
                return;
            }
            if (++after_end < 5) {
                QCoreApplication::postEvent(box, new QEvent(QEvent::User));
                return;
            }
            user.stop();
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        user.start();
        // Asked from the running event loop, as the user's click or close comes.
        QTimer::singleShot(0, m, [&] { c.ask(m); });
        EXPECT_TRUE(gone_in_event_loop(alive));
        user.stop();
        EXPECT_EQ(c.question, asked.toStdString());
        EXPECT_EQ(1, reports);
        if (alive)
            delete alive.data();
    }
}

} // namespace
