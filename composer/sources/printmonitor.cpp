// The print monitor dialog: spooling progress from the print path, the job's state in CUPS
// every second, the printer's status and ink bars from the status daemon, cancel and close.
#include "sources/printmonitor.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "sources/inkframe.h"
#include "sources/monitor_inks.h"
#include "sources/monitor_status.h"
#include "sources/status_client.h"
#include "ui_printmonitor.h"

namespace {

// A text field of a daemon reply, which need not end in a NUL.
QString field_text(const char *field, size_t size)
{
    // The scan stops at the first NUL or at size, so a field filled to its last byte is read whole
    // and nothing behind it is touched.
    return QString::fromUtf8(field, (int)qstrnlen(field, (uint)size));
}

} // namespace

printmonitor::printmonitor(QWidget *parent, bool exit_when_finished, const QString &job_name,
                           int32_t page_count, const QString &kept_text1,
                           const QString &kept_text2, const QString &queue,
                           const QString &kept_text3, void *kept_value,
                           std::atomic<int32_t> *abort_flag)
    : QDialog(parent), form_(new Ui_printmonitor), job_name_(job_name), queue_(queue),
      kept_value_(kept_value), abort_flag_(abort_flag), exit_when_finished_(exit_when_finished),
      page_count_(page_count)
{
    form_->setupUi(this);
    // The daemon's texts are shown as they come, never as markup.
    form_->label_status->setTextFormat(Qt::PlainText);
    kept_texts_[0] = kept_text1;
    kept_texts_[1] = kept_text2;
    kept_texts_[2] = kept_text3;
    // A negative handle means no daemon connection: show_daemon_status then gives up at once and
    // the status line comes from the job's flags.
    status_handle_ = status_open_local(queue_.toLocal8Bit().constData());
    update_status();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &printmonitor::timerevent);
    timer_->start(1000);
    setWindowTitle(queue_);
    // Cancel stays off until on_but_print_clicked, Close until the print path has ended, by
    // success or by error.
    form_->but_cancel->setEnabled(false);
    form_->frame_inklevels->hide();
    form_->but_close->setEnabled(false);
    update_status();
    adjustSize();
    QCoreApplication::processEvents();
    // The events are served first so that the layout has settled; the size reached then becomes
    // the smallest the user can give the dialog.
    setMinimumSize(size());
    form_->label_progress->setText(tr("Preparing to print"));
    form_->label_printername->setText(tr("Job: '") + job_name_ + QStringLiteral("'"));
}

// The timer and the ink bars also have Qt parents. Deleting them here takes them out of their
// parents' child lists, so the base destructor does not delete them again.
printmonitor::~printmonitor()
{
    timer_->stop();
    delete timer_;
    qDeleteAll(ink_bars_);
    ink_bars_.clear();
    if (status_handle_ >= 0)
        status_close(status_handle_);
    delete form_;
}

// Until a job id of 0 or more arrives here, update_status asks CUPS nothing and cancel_job can
// only raise the abort flag.
void printmonitor::set_job_id(int32_t job_id, const QString &kept_text1)
{
    job_id_ = job_id;
    kept_texts_[0] = kept_text1;
}

// Collects what is known of the print into monitor_inputs, lets monitor_decide judge it and stores
// the returned state and count for the next round, so the decision itself keeps no state here.
void printmonitor::update_status()
{
    if (done_percent_ > 99)
        form_->but_close->setEnabled(true);
    monitor_inputs in;
    in.job_id = job_id_;
    if (job_id_ >= 0)
        in.flags = get_job_status_flags(queue_.toUtf8().constData(), job_id_, &in.lookup);
    in.job_seen = job_seen_;
    in.done_percent = done_percent_;
    in.previous_state = previous_state_;
    in.finished_count = finished_count_;
    in.page_count = page_count_;
    in.current_page = current_page_;
    in.page_progress = page_progress_;
    in.error_code = error_code_;
    // Stored after in.job_seen was filled, so the decision learns only whether an earlier update
    // found the job: the first one to find it still passes false.
    if (in.lookup == JOB_FOUND)
        job_seen_ = true;
    const monitor_outcome out = monitor_decide(in);

    finished_count_ = out.finished_count;
    // The signal goes out in the middle of the update and members are used after it, so a directly
    // connected slot must defer deleting the dialog.
    if (out.finished)
        report_finished();
    // The daemon's answer takes precedence; the flags fill the line only when it gave none.
    if (!show_daemon_status())
        show_flag_status(out.flags);
    previous_state_ = out.state;
    if (out.set_bar)
        form_->progressBar->setValue(out.percent);
    if (out.failed) {
        // The print path has ended: nothing more to follow, but the user can still cancel
        // what it left in the queue, or close the window.
        form_->label_progress->setText(out.text);
        form_->but_close->setEnabled(true);
        timer_->stop();
    }
    if (!out.text.isEmpty())
        form_->label_progress->setText(out.text);
}

bool printmonitor::show_daemon_status()
{
    if (status_handle_ < 0)
        return false;
    printer_status_reply reply;
    std::memset(&reply, 0, sizeof(reply));
    if (status_get_printer_status(status_handle_, &reply) != STATUS_OK || reply.result != 0)
        return false;
    const QString status = QStringLiteral("Status: ");
    const QString overriding = field_text(reply.override_text, sizeof(reply.override_text));
    // An override text stands alone. Otherwise a non-empty alternative replaces the status text
    // and the detail is appended: status "Ready" with detail "Tray 1" shows "Status: Ready / Tray
    // 1".
    if (!overriding.isEmpty()) {
        form_->label_status->setText(status + overriding);
    } else {
        const QString alternative = field_text(reply.alt_status_text, sizeof(reply.alt_status_text));
        const QString detail = field_text(reply.detail_text, sizeof(reply.detail_text));
        QString line = status + (alternative.isEmpty()
                                     ? field_text(reply.status_text, sizeof(reply.status_text))
                                     : alternative);
        if (!detail.isEmpty())
            line += QStringLiteral(" / ") + detail;
        form_->label_status->setText(line);
    }
    int taken = 0;
    // A negative id ends the list, while an id beyond the known inks is skipped without using up a
    // bar: ids 0, MONITOR_INK_COUNT, 2, -1 fill two bars.
    for (const status_ink &entry : reply.inks) {
        if (entry.id < 0)
            break;
        if (entry.id >= MONITOR_INK_COUNT)
            continue;
        // Bars are created on demand and reused by position at later updates, so the number of
        // bars follows the longest list received so far.
        if (taken == ink_bars_.size()) {
            auto *bar = new inkframe;
            ink_bars_.append(bar);
            form_->frame_inks->layout()->addWidget(bar);
            bar->setFrameShape(QFrame::Box);
            bar->setFrameShadow(QFrame::Raised);
            bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->setMinimumWidth(20);
        }
        inkframe *bar = ink_bars_[taken++];
        bar->setInk(entry.id);
        // Integer division drops the last digit: 875 becomes 87.
        bar->setLevel(entry.level / 10);
    }
    form_->frame_inks->layout()->activate();
    form_->frame_inks->update();
    if (taken > 0)
        inks_shown_ = true;
    // Once inks have been shown, inks_shown_ stays set, so a later reply without inks does not
    // hide the frame. The test holds only when the visibility has to change, which keeps
    // adjustSize from undoing the user's resizing every second.
    if (inks_shown_ == form_->frame_inklevels->isHidden()) {
        form_->frame_inklevels->setVisible(inks_shown_);
        adjustSize();
    }
    return true;
}

// Each matching row overwrites the label, so the last match in the table wins; without a match the
// old text stays.
void printmonitor::show_flag_status(int32_t flags)
{
    for (const job_status_text &row : job_status_texts)
        if (flags & row.flag)
            form_->label_status->setText(QStringLiteral("Status: ") +
                                         QCoreApplication::translate("printmonitor", row.text));
}

void printmonitor::set_abort()
{
    if (abort_flag_)
        abort_flag_->store(1);
}

// The abort flag stops the pages still being produced, the CUPS call removes what the queue
// already holds; both are needed once the job exists.
void printmonitor::cancel_job()
{
    set_abort();
    if (job_id_ >= 0)
        cancel_cups_job(queue_.toUtf8().constData(), job_id_);
}

void printmonitor::on_but_print_clicked()
{
    // Enabled before the signal, because a directly connected slot runs the owner's code before
    // emit returns.
    form_->but_cancel->setEnabled(true);
    emit signal_print_job();
}

bool printmonitor::ask(const QString &title, const QString &text)
{
    // The message box runs its own event loop, so timer updates go on and may report the end
    // meanwhile. A counter rather than a flag keeps reports waiting until the outermost of nested
    // questions is answered.
    asking_++;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    asking_--;
    return answer == QMessageBox::Yes;
}

void printmonitor::report_finished()
{
    if (asking_ > 0) {
        finish_pending_ = true;
        return;
    }
    // Cleared before the signal, so several reports held during a question lead to one signal.
    finish_pending_ = false;
    emit signal_printdialog_finished(0);
}

void printmonitor::report_pending_finish()
{
    if (finish_pending_)
        report_finished();
}

void printmonitor::on_but_cancel_clicked()
{
    if (ask(tr("Quillforge Composer"), tr("Do you really want to cancel the print job?"))) {
        cancel_job();
        // A failed print has ended already: no report of its end will close the dialog.
        if (error_code_ != 0)
            finish_pending_ = true;
    }
    // Runs after either answer: a job that ended while the question was open is reported even
    // after No.
    report_pending_finish();
}

void printmonitor::on_but_close_clicked() { report_finished(); }

void printmonitor::on_but_spoolerwindow_clicked()
{
    start_printer_monitor(queue_.toUtf8().constData());
}

void printmonitor::timerevent()
{
    // The event loop that delivered the timer goes on with the other events; serving them
    // here would also hold back the owner's deferred deletion of the dialog.
    update_status();
}

void printmonitor::slot_printing_progress(int page, int percent, ULONG64 size)
{
    (void)size;
    // error_code_ is only stored here; the next timer update shows it. For example, page -1 with
    // percent 5 stores error 5 and leaves the current page as it was.
    if (page < 0) {
        error_code_ = percent;
        return;
    }
    current_page_ = page;
    page_progress_ = percent;
}

void printmonitor::slot_printing_finished(int result, int jobID)
{
    (void)result;
    (void)jobID;
}

void printmonitor::closeEvent(QCloseEvent *event)
{
    // Up to 99 percent the close needs a Yes, and No keeps the window open. The Close button does
    // not pass through here, as it only reports the end.
    if (done_percent_ <= 99) {
        if (!ask(tr("Quillforge Print Job Preview"),
                 tr("The document has not yet been completely sent to the spooler - do you "
                    "want to cancel the print job?"))) {
            event->ignore();
            report_pending_finish();
            return;
        }
        cancel_job();
        event->accept();
    }
    QDialog::closeEvent(event);
    set_abort();
    report_pending_finish();
}
