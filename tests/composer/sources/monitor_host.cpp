// The composer's side of a print with the print monitor for the tests: the host in the GUI
// thread and the print worker in a thread of its own.
#include "composer/sources/monitor_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "sources/printjob.h"
#include "sources/printmonitor.h"

namespace qf_test {

// The context object lives in the worker thread, so a function queued to it runs there, in that
// thread's event loop, while the caller goes on.
print_worker_standin::print_worker_standin(printjob *job, const qffilter_args *args,
                                           const std::string &layout_xml)
    : job_(job), args_(args), layout_xml_(layout_xml), context_(new QObject)
{
    // The queued progress call copies its arguments, and Qt finds the ULONG64 type by its
    // registered name.
    qRegisterMetaType<ULONG64>("ULONG64");
    context_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("refineThread"));
    thread_.start();
}

print_worker_standin::~print_worker_standin()
{
    // A job may be held inside progress, and quit takes effect only once control is back in the
    // event loop. So the hold is lifted and abort set first, and the context is deleted only after
    // the thread has ended.
    release();
    abort.store(1);
    thread_.quit();
    thread_.wait();
    delete context_;
}

void print_worker_standin::release()
{
    std::lock_guard<std::mutex> g(lock_);
    released_ = true;
    changed_.notify_all();
}

std::vector<int> print_worker_standin::answers()
{
    std::lock_guard<std::mutex> g(lock_);
    return answers_;
}

int print_worker_standin::progress(int page, int percent, uint64_t bytes, void *context)
{
    auto *self = static_cast<print_worker_standin *>(context);
    // The top bit of a 16-bit page value is dropped before the monitor sees it: 0x8003 is passed
    // on as 3.
    if (page & 0x8000)
        page &= 0x7FFF;
    if (self->monitor_)
        QMetaObject::invokeMethod(self->monitor_, "slot_printing_progress", Qt::QueuedConnection,
                                  Q_ARG(int, page), Q_ARG(int, percent), Q_ARG(ULONG64, bytes));
    // fetch_add returns the count before the call, so only the first progress call can be held,
    // after its progress has been posted to the monitor.
    if (self->progress_calls_.fetch_add(1) == 0 && self->hold_) {
        std::unique_lock<std::mutex> g(self->lock_);
        // Setting abort does not signal the condition variable, so the wait wakes every 10 ms to
        // look at the flag.
        while (!self->released_ && !self->abort.load())
            self->changed_.wait_for(g, std::chrono::milliseconds(10));
    }
    const int answer = self->abort.load() ? -1 : 1;
    std::lock_guard<std::mutex> g(self->lock_);
    self->answers_.push_back(answer);
    return answer;
}

// When setup succeeds, finished is called twice: with (0, job id) before the layout is printed,
// then with (result, -1). When setup fails, only the second call comes.
void print_worker_standin::print_job(QObject *monitor, QObject *receiver,
                                     std::function<void(int, int)> finished)
{
    QMetaObject::invokeMethod(
        context_,
        [this, monitor, receiver, finished] {
            monitor_ = monitor;
            abort.store(0);
            int jobid = -1;
            int r = job_->print_setup_job(args_, &jobid);
            auto report = [receiver, finished](int result, int id) {
                // Queued to the receiver, so finished runs in the receiver's thread and not in the
                // worker's.
                QMetaObject::invokeMethod(receiver, [finished, result, id] { finished(result, id); },
                                          Qt::QueuedConnection);
            };
            if (r == 0) {
                report(0, jobid);
                r = job_->print_layout(layout_xml_.c_str(), progress, this);
            }
            report(r, -1);
        },
        Qt::QueuedConnection);
}

monitor_host::monitor_host(print_worker_standin *worker, const QString &queue, int32_t pages,
                           bool exit_when_finished)
    : worker_(worker), queue_(queue), pages_(pages), exit_when_finished_(exit_when_finished)
{
    window.resize(400, 300);
}

monitor_host::~monitor_host() { delete monitor_; }

void monitor_host::on_but_print_clicked()
{
    // The monitor shares the worker's abort flag. Without a worker it gets a null pointer, and
    // slot_print_job then starts nothing.
    monitor_ = new printmonitor(&window, exit_when_finished_, QStringLiteral("composer monitor test"),
                                pages_, QStringLiteral("kept one"), QStringLiteral("kept two"),
                                queue_, QStringLiteral("kept three"), nullptr,
                                worker_ ? &worker_->abort : nullptr);
    QObject::connect(monitor_, &printmonitor::signal_print_job, monitor_,
                     [this] { slot_print_job(); });
    QObject::connect(monitor_, &printmonitor::signal_printdialog_finished, &window,
                     [this](int status) { slot_printdialog_finished(status); });
    monitor_->setModal(true);
    monitor_->show();
    monitor_->on_but_print_clicked();
}

void monitor_host::printing_finished(int result, int jobID)
{
    results.emplace_back(result, jobID);
    // A result of -21 is handled as success but stays in results as it came: (-21, -1) sets the
    // monitor to 100 percent.
    if (result == -21)
        result = 0;
    if (!monitor_)
        return;
    // A zero result with a job id is the report from setup, so printing still goes on; a zero
    // result with id -1 is the end.
    if (result == 0 && jobID >= 0) {
        monitor_->set_job_id(jobID, QStringLiteral("job %1").arg(jobID));
    } else if (result == 0) {
        monitor_->set_done_percent(100);
    } else {
        monitor_->slot_printing_progress(-1, result, 0);
        if (result == -1)
            monitor_->report_finished();
    }
}

void monitor_host::slot_print_job()
{
    if (worker_)
        worker_->print_job(monitor_, &window,
                           [this](int result, int id) { printing_finished(result, id); });
}

void monitor_host::slot_printdialog_finished(int status)
{
    finished_statuses.push_back(status);
    if (!monitor_)
        return;
    finished_count_at_end = monitor_->finished_count();
    const bool quit = monitor_->exit_when_finished();
    // Status -1 keeps the monitor. Otherwise deletion is deferred, because this runs inside a
    // signal of the monitor itself, and the cleared pointer makes a late printing_finished only
    // record its result.
    if (status != -1) {
        monitor_->deleteLater();
        monitor_ = nullptr;
    }
    if (quit) {
        quit_asked = true;
        QCoreApplication::exit(0);
    }
}

// Runs the calling thread's events until done holds. The condition is tested before the time
// limit, so one that already holds succeeds even with a limit of 0.
bool wait_events(const std::function<bool()> &done, int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

question_answerer::question_answerer(int button)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    // A modal box runs its own event loop, where this timer still fires, so the box is answered
    // while the code that opened it waits. A box without the wanted button stays open.
    QObject::connect(timer, &QTimer::timeout, [this, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAbstractButton *b = box->button(QMessageBox::StandardButton(button));
        if (!b)
            return;
        // The texts are read before the click, since the click can close the box.
        text_ = box->text();
        title_ = box->windowTitle();
        answered_++;
        b->click();
    });
    timer->start();
    timer_ = timer;
}

question_answerer::~question_answerer() { delete timer_; }

} // namespace qf_test
