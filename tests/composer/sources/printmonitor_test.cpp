// The print monitor dialog on the offscreen platform, with the stand-in status daemon and
// prepared print server answers: its start, spooling text and bar, the status line from the
// daemon's texts or the job's flags, ink bars, the questions of cancel and close, a job the
// server forgets, the texts it translates and those it does not, and how long an update can
// block.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "common/cupsd_harness.h"
#include "composer/sources/canned_ipp_server.h"
#include "composer/sources/marking_translator.h"
#include "composer/sources/monitor_host.h"
#include "composer/qt_message_log.h"
#include "composer/sources/qt_app.h"
#include "composer/sources/status_daemon_world.h"
#include "sources/inkframe.h"
#include "sources/printmonitor.h"
#include "sources/status_client.h"
#include "ui_printmonitor.h"

namespace {

using namespace qf_test;

// Builds the prepared server answer. A job_state of 0 leaves the job group out, which is how the
// tests play a server that no longer knows the job; otherwise the answer describes job 7, the id
// most tests give the dialog. The printer group is there in both cases. The caller deletes the
// result with ippDelete.
ipp_t *job_answer(int job_state, int printer_state, const char *reason)
{
    ipp_t *a = ippNew();
    ippSetVersion(a, 2, 0);
    ippSetStatusCode(a, IPP_STATUS_OK);
    ippSetRequestId(a, 1);
    ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr,
                 "en");
    if (job_state) {
        ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
        ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", job_state);
        // The separator ends the job group before the printer attributes begin.
        ippAddSeparator(a);
    }
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "qfmon");
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", printer_state);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr, reason);
    return a;
}

// The operations a prepared-answer server received so far, and the requesting user of the last
// Cancel-Job among them.
std::vector<int> operations(canned_ipp_server &server, std::string *cancel_user = nullptr)
{
    std::vector<int> ops;
    for (ipp_t *r : server.requests()) {
        ops.push_back(ippGetOperation(r));
        ipp_attribute_t *user = ippFindAttribute(r, "requesting-user-name", IPP_TAG_NAME);
        // The string belongs to the request, so it is copied into cancel_user before the request
        // is deleted below. With several Cancel-Job requests the last one wins.
        if (cancel_user && ippGetOperation(r) == IPP_OP_CANCEL_JOB && user)
            *cancel_user = ippGetString(user, 0, nullptr);
        ippDelete(r);
    }
    return ops;
}

int count_of(const std::vector<int> &ops, int op) { return (int)std::count(ops.begin(), ops.end(), op); }

// Stops the dialog's own timer, so that only the test's calls ask the servers.
void stop_timer(printmonitor &m) { m.findChildren<QTimer *>()[0]->stop(); }

// A print server that takes connections and reads requests but never answers.
class stalled_server {
public:
    // Binds to port 0 on the loopback address, so the system picks a free port and getsockname
    // reads it back for server(). The socket listens before the constructor returns, so a client
    // can connect at once, even if the thread has not yet reached its first poll.
    stalled_server()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, (sockaddr *)&a, sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd_, (sockaddr *)&a, &len);
        port_ = ntohs(a.sin_port);
        listen(fd_, 8);
        pipe(wake_);
        // The thread starts last because serve() uses the listening socket and the wake pipe from
        // its first round on.
        thread_ = std::thread([this] { serve(); });
    }
    // The byte in the wake pipe gets serve() out of a poll that has no timeout; without it the
    // join would wait forever.
    ~stalled_server()
    {
        (void)!write(wake_[1], "x", 1);
        // Joining comes before the closing: until the thread has ended it may still add to
        // clients_ or poll these descriptors.
        thread_.join();
        for (int c : clients_)
            close(c);
        close(fd_);
        close(wake_[0]);
        close(wake_[1]);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_.load(); }

private:
    // Runs on the server's own thread until the wake pipe has something to read. The poll list is
    // rebuilt each round: entry 0 is the listening socket, entry 1 the wake pipe, and the clients
    // follow from entry 2. What clients send is read and dropped, so they stay connected and wait
    // for an answer.
    void serve()
    {
        for (;;) {
            std::vector<pollfd> fds = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (int c : clients_)
                fds.push_back({c, POLLIN, 0});
            poll(fds.data(), fds.size(), -1);
            if (fds[1].revents)
                return;
            if (fds[0].revents & POLLIN) {
                clients_.push_back(accept(fd_, nullptr, nullptr));
                accepted_++;
            }
            // The bound is the size of the list as polled, not that of clients_, so a client
            // accepted just above is first looked at in the next round.
            for (size_t i = 2; i < fds.size(); i++)
                if (fds[i].revents) {
                    char buf[4096];
                    if (read(fds[i].fd, buf, sizeof(buf)) <= 0)
                        fds[i].events = 0;
                }
        }
    }
    int fd_ = -1, port_ = 0;
    int wake_[2] = {-1, -1};
    std::vector<int> clients_;
    // Counted on the server thread and read by the test through accepted() while that thread still
    // runs, hence atomic.
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Gives each test a reset status daemon, a print server address that leads nowhere, and make() to
// open the dialog. A test that needs print server answers puts its own cups_server_redirect on top
// of nowhere_.
class printmonitor_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before a test creates its first widget.
        qt_app();
        config_.set(status_daemon_world::get().config.c_str());
        daemon().reset();
        // Nothing reaches a print server unless the test gives one.
        nowhere_.point_at("127.0.0.1:1");
    }
    // The daemon is reached through status_daemon_world::get() and is not part of the fixture, so
    // a mode such as silent, set by one test, is taken back here before other tests meet it.
    void TearDown() override { daemon().reset(); }
    status_daemon_standin &daemon() { return status_daemon_world::get().daemon; }
    // The job title contains markup so that tests can see it shown literally. The dialog gets the
    // addresses of tag_ and abort_; both outlive it, as the tests hold the dialog in a local
    // variable that goes before the fixture does.
    std::unique_ptr<printmonitor> make(int32_t pages = 4, const QString &queue = "qfmon")
    {
        return std::make_unique<printmonitor>(nullptr, false, QStringLiteral("holiday <b>2026</b>"),
                                              pages, QStringLiteral("one"), QStringLiteral("two"),
                                              queue, QStringLiteral("three"), &tag_, &abort_);
    }
    static std::string progress_text(printmonitor &m)
    {
        return m.form()->label_progress->text().toStdString();
    }
    static std::string status_line(printmonitor &m)
    {
        return m.form()->label_status->text().toStdString();
    }

    scoped_env config_{QF_SYSTEM_CONFIG_ENV};
    cups_server_redirect nowhere_;
    // The flag shared with the dialog: it reads 1 once the print is to stop. Tests that cancel
    // more than once set it back to 0 themselves in between.
    std::atomic<int32_t> abort_{0};
    // Only its address matters: kept_value() has to hand back the same pointer.
    int tag_ = 0;
};

// Follows one print from the opened dialog to its end. Both buttons start disabled; starting the
// print enables Cancel, and Close becomes available only after the print path reports 100 percent
// and a timer event has passed.
TEST_F(printmonitor_test, opens_on_the_queue_and_waits_for_the_print)
{
    qf_test::qt_message_log log;
    auto m = make();
    // Every slot named after a widget of the form finds it.
    EXPECT_EQ("", log.starting_with("QMetaObject::connectSlotsByName"));
    EXPECT_EQ("qfmon", m->windowTitle().toStdString());
    EXPECT_EQ("Preparing to print", progress_text(*m));
    EXPECT_EQ("Job: 'holiday <b>2026</b>'", m->form()->label_printername->text().toStdString());
    EXPECT_FALSE(m->form()->but_cancel->isEnabled());
    EXPECT_FALSE(m->form()->but_close->isEnabled());
    EXPECT_TRUE(m->form()->frame_inklevels->isHidden());
    // The dialog opens at its smallest allowed size.
    EXPECT_EQ(m->size(), m->minimumSize());
    EXPECT_EQ(-1, m->job_id());
    // A handle of 0 or more means that the daemon was reached; without a daemon it is negative.
    EXPECT_GE(m->status_handle(), 0);
    EXPECT_EQ(&tag_, m->kept_value());
    EXPECT_EQ("one", m->kept_text(0).toStdString());
    EXPECT_EQ("three", m->kept_text(2).toStdString());
    auto timers = m->findChildren<QTimer *>();
    ASSERT_EQ(1, timers.size());
    EXPECT_EQ(1000, timers[0]->interval());
    EXPECT_TRUE(timers[0]->isActive());

    QSignalSpy ready(m.get(), &printmonitor::signal_print_job);
    m->on_but_print_clicked();
    EXPECT_EQ(1, ready.count());
    EXPECT_TRUE(m->form()->but_cancel->isEnabled());

    // The print path's progress, page by page.
    m->timerevent();
    EXPECT_EQ("Spooling page 1/4", progress_text(*m));
    // Pages count from 0 here, so page 1 at 50 percent shows as 2/4. The bar covers the whole job:
    // (1 * 100 + 50) / 4 = 37.5, of which the whole part, 37, is shown.
    m->slot_printing_progress(1, 50, 12345);
    m->timerevent();
    EXPECT_EQ("Spooling page 2/4", progress_text(*m));
    EXPECT_EQ(37, m->form()->progressBar->value());
    EXPECT_FALSE(m->form()->but_close->isEnabled());
    // Reaching 100 percent does not touch the button by itself; the next timerevent() call brings
    // the form up to date.
    m->set_done_percent(100);
    m->timerevent();
    EXPECT_TRUE(m->form()->but_close->isEnabled());
    QSignalSpy done(m.get(), &printmonitor::signal_printdialog_finished);
    m->form()->but_close->click();
    ASSERT_EQ(1, done.count());
    EXPECT_EQ(0, done.at(0).at(0).toInt());
}

TEST_F(printmonitor_test, an_error_of_the_print_path_stops_following_the_job)
{
    auto m = make();
    m->on_but_print_clicked();
    // A negative second argument is an error code instead of a percentage. It is kept at once,
    // while the text and the stopped timer are checked after the next timer event.
    m->slot_printing_progress(-1, -5, 0);
    EXPECT_EQ(-5, m->error_code());
    m->timerevent();
    EXPECT_EQ("ERROR: printing failed!", progress_text(*m));
    EXPECT_FALSE(m->findChildren<QTimer *>()[0]->isActive());
    // Nothing more comes from the print path: both buttons end the dialog, Cancel once its
    // question is answered Yes (No keeps the dialog).
    EXPECT_TRUE(m->form()->but_cancel->isEnabled());
    EXPECT_TRUE(m->form()->but_close->isEnabled());
    QSignalSpy done(m.get(), &printmonitor::signal_printdialog_finished);
    // No comes first and must leave the count of finished signals at 0; Yes then raises it to 1.
    // The dialog object lives on after that, so the click on Close below brings the count to 2.
    for (int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        question_answerer answers(answer);
        m->form()->but_cancel->click();
        EXPECT_EQ(1, answers.answered());
        EXPECT_EQ(answer == QMessageBox::Yes ? 1 : 0, done.count());
    }
    m->form()->but_close->click();
    EXPECT_EQ(2, done.count());
}

// An overriding text replaces the whole line. Otherwise the alternative text, if there is one,
// takes the place of the status, and a detail is added after " / ". The separator appears even
// when the status is empty, which gives the two spaces in "Status:  / Cyan low".
TEST_F(printmonitor_test, the_status_line_combines_the_daemons_texts)
{
    struct line_case {
        const char *status, *alternative, *detail, *overriding;
        const char *line;
    } cases[] = {
        {"Ready", "", "", "", "Status: Ready"},
        {"Ready", "", "Cyan low", "", "Status: Ready / Cyan low"},
        {"Ready", "Sleeping", "Cyan low", "", "Status: Sleeping / Cyan low"},
        {"Ready", "Sleeping", "", "", "Status: Sleeping"},
        {"", "", "Cyan low", "", "Status:  / Cyan low"},
        {"Ready", "Sleeping", "Cyan low", "Cover open - close it", "Status: Cover open - close it"},
        {"", "", "", "", "Status: "},
        {"<b>x</b>", "", "<i>y</i>", "", "Status: <b>x</b> / <i>y</i>"},
        {"Pr\xc3\xaat", "", "", "", "Status: Pr\xc3\xaat"},
    };
    auto m = make();
    // Plain text format keeps markup in the daemon's texts from being interpreted, so "<b>x</b>"
    // is displayed as typed.
    EXPECT_EQ(Qt::PlainText, m->form()->label_status->textFormat());
    for (const line_case &c : cases) {
        daemon().set_texts(c.status, c.alternative, c.detail, c.overriding);
        m->update_status();
        EXPECT_EQ(c.line, status_line(*m));
    }
}

TEST_F(printmonitor_test, inks_make_one_bar_each_in_the_order_reported)
{
    auto m = make();
    // Levels are reported in tenths of a percent and cut to whole ones: 455 becomes 45 and 1000
    // becomes 100. Ink 25 gets no bar, so ink 3, the third reported, is the second bar.
    daemon().set_inks({{5, 455}, {25, 900}, {3, 1000}});
    m->update_status();
    ASSERT_EQ(2, m->ink_bars().size());
    EXPECT_EQ(5, m->ink_bars()[0]->ink());
    EXPECT_EQ(45, m->ink_bars()[0]->level());
    EXPECT_EQ(3, m->ink_bars()[1]->ink());
    EXPECT_EQ(100, m->ink_bars()[1]->level());
    EXPECT_FALSE(m->form()->frame_inklevels->isHidden());
    for (inkframe *bar : m->ink_bars()) {
        EXPECT_EQ(m->form()->frame_inks, bar->parentWidget());
        EXPECT_EQ(QFrame::Box, bar->frameShape());
        EXPECT_EQ(QFrame::Raised, bar->frameShadow());
        EXPECT_EQ(QSizePolicy::Expanding, bar->sizePolicy().horizontalPolicy());
        EXPECT_EQ(QSizePolicy::Preferred, bar->sizePolicy().verticalPolicy());
        EXPECT_EQ(20, bar->minimumWidth());
    }
    EXPECT_EQ(2, m->form()->frame_inks->layout()->count());
    // The bars as drawn: cyan and yellow near the bottom.
    for (int i = 0; i < 2; i++) {
        inkframe *bar = m->ink_bars()[i];
        // At a height of 100 the sampled row 90 lies in the lowest tenth, inside the filled part
        // of both bars, whose levels are 45 and 100.
        bar->resize(30, 100);
        const QImage picture = bar->grab().toImage();
        const QRgb expected = i == 0 ? qRgb(0, 255, 255) : qRgb(255, 255, 0);
        // Setting the alpha bits makes the comparison depend on the colour alone, whatever alpha
        // the grabbed image carries.
        EXPECT_EQ(expected, picture.pixel(15, 90) | 0xff000000u) << i;
    }
    // Fewer inks later: the first bar changes, the second keeps what it had.
    daemon().set_inks({{4, 200}});
    m->update_status();
    ASSERT_EQ(2, m->ink_bars().size());
    EXPECT_EQ(4, m->ink_bars()[0]->ink());
    EXPECT_EQ(20, m->ink_bars()[0]->level());
    EXPECT_EQ(3, m->ink_bars()[1]->ink());
    // No inks at all: the panel stays as it was shown.
    daemon().set_inks({});
    m->update_status();
    EXPECT_FALSE(m->form()->frame_inklevels->isHidden());
}

// The server reports a pending job on a printer whose reason is offline-report. The status line
// shows the daemon's text when the daemon answers with result 0, and otherwise falls back to the
// text for the flags, here "Offline". The progress text comes from the job state in every case.
TEST_F(printmonitor_test, without_a_daemon_reply_the_status_line_follows_the_flags)
{
    ipp_t *a = job_answer(3, 4, "offline-report");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    auto m = make();
    m->set_job_id(7, QStringLiteral("job 7"));
    EXPECT_EQ("job 7", m->kept_text(0).toStdString());
    struct reply_case {
        const char *what;
        status_daemon_standin::reply_mode mode;
        int32_t result;
        const char *line;
    } cases[] = {
        {"answered", status_daemon_standin::reply_mode::whole, 0, "Status: Ready"},
        {"a result other than 0", status_daemon_standin::reply_mode::whole, 1, "Status: Offline"},
        {"answered again", status_daemon_standin::reply_mode::whole, 0, "Status: Ready"},
        {"no reply in time", status_daemon_standin::reply_mode::silent, 0, "Status: Offline"},
    };
    daemon().set_texts("Ready", "", "", "");
    // Neither a result other than 0 nor a missing reply may change the handle, so it is compared
    // after each case.
    const int handle = m->status_handle();
    // All cases run on one dialog and their order counts: the second "answered" case shows that a
    // failed call does not keep later daemon texts off the line.
    for (const reply_case &c : cases) {
        SCOPED_TRACE(c.what);
        daemon().set_mode(c.mode);
        daemon().set_printer_result(c.result);
        m->update_status();
        EXPECT_EQ(c.line, status_line(*m));
        EXPECT_EQ("Job is waiting", progress_text(*m));
        EXPECT_EQ(handle, m->status_handle());
    }
}

// Here the daemon closes connections at once, so the dialog opens without a handle and both lines
// depend on the job state and printer reason alone. In IPP, job state 5 is processing, 7 canceled
// and 9 completed.
TEST_F(printmonitor_test, without_a_daemon_the_flags_texts_show_and_the_panel_stays_hidden)
{
    struct flags_case {
        int job_state;
        const char *reason;
        const char *progress, *line;
    } cases[] = {
        {5, "none", "Printing", "Status: Printing"},
        {5, "offline-report", "Printing - Offline", "Status: Offline"},
        {9, "none", "Printing finished", "Status: Printing finished"},
        // Cancelled before the monitor saw it printing: the reason follows the spooling text.
        {7, "none", "Spooling page 1/4 - ", "Status: Cancelled"},
    };
    // The mode must be set before make(), since the dialog connects while it is being built.
    daemon().set_mode(status_daemon_standin::reply_mode::close_at_once);
    for (const flags_case &c : cases) {
        ipp_t *a = job_answer(c.job_state, 4, c.reason);
        canned_ipp_server server(a);
        ippDelete(a);
        cups_server_redirect to(server.server());
        // Each case needs a new dialog, because a dialog remembers the state it saw last and that
        // affects the next text.
        auto m = make();
        EXPECT_LT(m->status_handle(), 0);
        m->set_job_id(7, QString());
        m->update_status();
        EXPECT_EQ(c.progress, progress_text(*m));
        EXPECT_EQ(c.line, status_line(*m));
        EXPECT_TRUE(m->form()->frame_inklevels->isHidden());
    }
}

// Separates two kinds of silence. An answer without the job means that the job is finished,
// whereas no answer at all leaves the previous state and the finished count as they were.
TEST_F(printmonitor_test, a_job_the_server_forgets_is_finished_and_no_answer_changes_nothing)
{
    auto m = make();
    QSignalSpy done(m.get(), &printmonitor::signal_printdialog_finished);
    m->set_job_id(7, QString());
    {
        ipp_t *a = job_answer(5, 4, "none");
        canned_ipp_server server(a);
        ippDelete(a);
        cups_server_redirect to(server.server());
        m->update_status();
        EXPECT_EQ(MONITOR_STATE_PRINTING, m->previous_state());
    }
    {
        // Nothing is expected to answer at this address, so the update fails and the printing
        // state seen before must survive it.
        cups_server_redirect to("127.0.0.1:1");
        m->update_status();
        EXPECT_EQ(MONITOR_STATE_PRINTING, m->previous_state());
        EXPECT_EQ(0, m->finished_count());
    }
    ipp_t *a = job_answer(0, 3, "none");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    // Each update that finds the job gone raises the count by one. The dialog waits for the sixth
    // before it reports that it is finished, and it reports this once.
    for (int i = 1; i <= 6; i++) {
        m->update_status();
        EXPECT_EQ(MONITOR_STATE_FINISHED, m->previous_state());
        EXPECT_EQ(i, m->finished_count());
        EXPECT_EQ(i == 6 ? 1 : 0, done.count()) << i;
    }
    EXPECT_EQ("Printing finished", progress_text(*m));

    // Never seen, but the print path has ended: finished too; before that, still spooling.
    auto n = make();
    n->set_job_id(8, QString());
    n->update_status();
    EXPECT_EQ(MONITOR_STATE_SPOOLING, n->previous_state());
    // The same answer without a job now counts as finished, because at 100 percent the print path
    // has handed everything over; a moment earlier the job could simply not have arrived yet.
    n->set_done_percent(100);
    n->update_status();
    EXPECT_EQ(MONITOR_STATE_FINISHED, n->previous_state());
}

// Unlike the other tests, this one runs the real event loop, so the dialog's own timer makes the
// updates. The server's answers contain no job, which lets the finished count rise until the
// dialog ends and the host quits.
TEST_F(printmonitor_test, with_exit_when_finished_the_composer_quits_when_the_job_is_gone)
{
    ipp_t *a = job_answer(0, 3, "none");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    monitor_host host(nullptr, QStringLiteral("qfmon"), 1, true);
    host.on_but_print_clicked();
    ASSERT_NE(nullptr, host.monitor());
    host.printing_finished(0, 9);
    host.printing_finished(QF_NO_MORE_PAGES, -1);
    EXPECT_EQ(100, host.monitor()->done_percent());
    // Guards against a hang: if the host never quits, the loop ends after a minute with 99 and the
    // next check fails. At one update a second, the expected end comes after several seconds.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(0, QCoreApplication::exec());
    EXPECT_TRUE(host.quit_asked);
    EXPECT_EQ(std::vector<int>{0}, host.finished_statuses);
    EXPECT_EQ(nullptr, host.monitor());
}

// Below 100 percent closing asks first, and No leaves everything untouched. At 100 percent the
// dialog closes without a question and without a Cancel-Job, though the abort flag is set there
// too.
TEST_F(printmonitor_test, closing_asks_only_while_pages_are_still_being_sent)
{
    ipp_t *a = job_answer(5, 4, "none");
    struct close_case {
        const char *what;
        int32_t done;
        int button; // the answer; 0: no question expected
        bool stays;
        bool cancelled_in_cups;
    } cases[] = {
        {"No keeps the dialog", 0, QMessageBox::No, true, false},
        {"Yes cancels", 50, QMessageBox::Yes, false, true},
        {"after the print path ended nothing is asked", 100, 0, false, false},
    };
    for (const close_case &c : cases) {
        SCOPED_TRACE(c.what);
        canned_ipp_server server(a);
        cups_server_redirect to(server.server());
        auto m = make();
        // A message box runs its own event loop, in which the dialog's timer could fire and send
        // requests that the counts below do not expect.
        stop_timer(*m);
        m->on_but_print_clicked();
        m->set_job_id(7, QString());
        m->update_status();
        m->set_done_percent(c.done);
        // The text and the number of requests before closing are the baseline: closing must not
        // change the text, and unless the job is cancelled it must not send anything.
        const std::string before = progress_text(*m);
        const int asked_before = (int)operations(server).size();
        abort_ = 0;
        m->show();
        // Where no question is expected the answerer still stands ready with Yes, so an unexpected
        // box would be answered and counted instead of blocking the test.
        question_answerer answers(c.button ? c.button : QMessageBox::Yes);
        m->close();
        EXPECT_EQ(c.button ? 1 : 0, answers.answered());
        if (c.button) {
            EXPECT_EQ("Quillforge Print Job Preview", answers.last_title().toStdString());
            EXPECT_EQ("The document has not yet been completely sent to the spooler - do you "
                      "want to cancel the print job?",
                      answers.last_text().toStdString());
        }
        EXPECT_EQ(c.stays, m->isVisible());
        EXPECT_EQ(c.stays ? 0 : 1, abort_.load());
        EXPECT_EQ(before, progress_text(*m));
        const std::vector<int> ops = operations(server);
        EXPECT_EQ(c.cancelled_in_cups ? 1 : 0, count_of(ops, IPP_OP_CANCEL_JOB));
        if (!c.cancelled_in_cups) {
            EXPECT_EQ(asked_before, (int)ops.size());
        }
    }
    // Deleted only here because every case builds its server from the same answer.
    ippDelete(a);
}

TEST_F(printmonitor_test, cancel_asks_then_stops_the_print_and_the_cups_job)
{
    ipp_t *a = job_answer(5, 4, "none");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    auto m = make();
    // The questions below run an event loop; with the timer off, the recorded requests come from
    // the cancelling alone.
    stop_timer(*m);
    m->on_but_print_clicked();
    m->show();
    {
        question_answerer answers(QMessageBox::No);
        m->form()->but_cancel->click();
        EXPECT_EQ(1, answers.answered());
        EXPECT_EQ("Quillforge Composer", answers.last_title().toStdString());
        EXPECT_EQ("Do you really want to cancel the print job?", answers.last_text().toStdString());
    }
    EXPECT_EQ(0, abort_.load());
    {
        // Before the CUPS job exists only the print path is stopped.
        question_answerer answers(QMessageBox::Yes);
        m->form()->but_cancel->click();
        EXPECT_EQ(1, answers.answered());
    }
    EXPECT_EQ(1, abort_.load());
    // Without a job id there is nothing to cancel at the print server, so no request of any kind
    // has been sent so far. This also makes the list checked at the end start with the second
    // cancel.
    EXPECT_TRUE(operations(server).empty());
    abort_ = 0;
    m->set_job_id(7, QString());
    {
        question_answerer answers(QMessageBox::Yes);
        m->form()->but_cancel->click();
    }
    EXPECT_EQ(1, abort_.load());
    std::string user;
    // The job is looked up first and cancelled after that, each with one request.
    EXPECT_EQ((std::vector<int>{IPP_OP_GET_JOB_ATTRIBUTES, IPP_OP_CANCEL_JOB}),
              operations(server, &user));
    EXPECT_EQ(cupsUser(), user);
    // Cancelling leaves the window open, in contrast to answering Yes when closing it.
    EXPECT_TRUE(m->isVisible());
}

TEST_F(printmonitor_test, texts_of_its_own_are_translated_and_the_fixed_ones_are_not)
{
    // Puts the context name in brackets before each text looked up in the printmonitor context,
    // which makes untranslated texts easy to tell apart. It is installed before make() because the
    // dialog sets its first texts while it is being built.
    marking_translator translator({QStringLiteral("printmonitor")});
    auto m = make();
    EXPECT_EQ("[printmonitor]Preparing to print", progress_text(*m));
    EXPECT_EQ("[printmonitor]Job: 'holiday <b>2026</b>'",
              m->form()->label_printername->text().toStdString());
    EXPECT_EQ("[printmonitor]Close Print Progress Window",
              m->form()->but_close->text().toStdString());
    m->update_status();
    EXPECT_EQ("[printmonitor]Spooling page 1/4", progress_text(*m));
    daemon().set_texts("Ready", "", "Low", "");
    m->update_status();
    EXPECT_EQ("Status: Ready / Low", status_line(*m));

    ipp_t *a = job_answer(3, 4, "none");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    // A silent daemon forces the flags' text onto the status line. "Waiting" is translated there,
    // while the prefix "Status: " and the progress text "Job is waiting" stay as they are.
    daemon().set_mode(status_daemon_standin::reply_mode::silent);
    m->set_job_id(7, QString());
    m->update_status();
    EXPECT_EQ("Job is waiting", progress_text(*m));
    EXPECT_EQ("Status: [printmonitor]Waiting", status_line(*m));
    ipp_t *b = job_answer(5, 4, "offline-report");
    canned_ipp_server offline(b);
    ippDelete(b);
    cups_server_redirect to_offline(offline.server());
    m->update_status();
    // The state and the reason are translated separately and then joined, so the mark appears
    // twice.
    EXPECT_EQ("[printmonitor]Printing - [printmonitor]Offline", progress_text(*m));
}

// Counts calls rather than measuring time: with both servers silent, each call made is one wait,
// so one connection and one status request bound how long the window can freeze.
TEST_F(printmonitor_test, one_update_blocks_for_one_status_call_and_one_ipp_call_at_most)
{
    stalled_server stalled;
    cups_server_redirect to(stalled.server());
    auto m = make();
    m->set_job_id(7, QString());
    // Set after make(), so the dialog has opened normally and only the update meets the silent
    // daemon.
    daemon().set_mode(status_daemon_standin::reply_mode::silent);
    const size_t asked = daemon().requests().size();
    m->update_status();
    EXPECT_EQ(1, stalled.accepted());
    size_t status_requests = 0;
    const auto requests = daemon().requests();
    // Starts at the number of requests seen before the update, which leaves out those sent while
    // the dialog was opening.
    for (size_t i = asked; i < requests.size(); i++)
        status_requests += requests[i].command == STATUS_CMD_PRINTER_STATUS;
    EXPECT_EQ(1u, status_requests);
    EXPECT_EQ(MONITOR_STATE_SPOOLING, m->previous_state());
}

} // namespace
