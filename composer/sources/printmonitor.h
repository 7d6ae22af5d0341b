// The print monitor: a dialog that follows a print from the composer, from the pages being
// sent to the job's end in the CUPS queue, with the printer's own status and ink levels.
#ifndef QF_COMPOSER_SOURCES_PRINTMONITOR_H
#define QF_COMPOSER_SOURCES_PRINTMONITOR_H

#include <QDialog>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>

#include "sources/monitor_update.h"

class QCloseEvent;
class QTimer;
class Ui_printmonitor;
class inkframe;

// The byte count of the print path's progress signal.
typedef quint64 ULONG64;

class printmonitor : public QDialog {
    Q_OBJECT

public:
    // parent: the main window; exit_when_finished: read by the owner when the dialog is done;
    // the three kept texts and the kept value are the owner's; queue: the CUPS queue printed
    // to; abort_flag: the abort flag of the worker that runs the print (may be null).
    printmonitor(QWidget *parent, bool exit_when_finished, const QString &job_name,
                 int32_t page_count, const QString &kept_text1, const QString &kept_text2,
                 const QString &queue, const QString &kept_text3, void *kept_value,
                 std::atomic<int32_t> *abort_flag);
    // Stops the timer and closes the status daemon connection.
    ~printmonitor() override;

    // One update of the display (run every second).
    void update_status();
    // Stops the print path and cancels the CUPS job once there is one.
    void cancel_job();
    // Enables "Cancel" and asks the owner to start the print; the owner calls it once the
    // dialog is shown. A plain method: the form has no print button to connect it to.
    void on_but_print_clicked();
    // Reports that the dialog is done, at once or, while one of its questions is open, once
    // the question has been answered: the owner deletes the dialog on that report, which must
    // not happen inside the question's own event loop.
    void report_finished();
    // True while one of the dialog's questions waits for its answer.
    bool asking() const { return asking_ > 0; }

    // The CUPS job the print path created, with the owner's first kept text.
    void set_job_id(int32_t job_id, const QString &kept_text1);
    // 100 once the print path has ended successfully.
    void set_done_percent(int32_t percent) { done_percent_ = percent; }

    bool exit_when_finished() const { return exit_when_finished_; }
    int32_t job_id() const { return job_id_; }
    int32_t done_percent() const { return done_percent_; }
    int32_t error_code() const { return error_code_; }
    int32_t previous_state() const { return previous_state_; }
    int32_t finished_count() const { return finished_count_; }
    const QString &queue() const { return queue_; }
    const QString &kept_text(int i) const { return kept_texts_[i < 0 || i > 2 ? 0 : i]; }
    void *kept_value() const { return kept_value_; }
    const QList<inkframe *> &ink_bars() const { return ink_bars_; }
    int status_handle() const { return status_handle_; }
    Ui_printmonitor *form() const { return form_; }

signals:
    // The dialog is ready: the owner starts the print.
    void signal_print_job();
    // The dialog is done (status 0).
    void signal_printdialog_finished(int status);

public slots:
    // Asks, then cancels.
    void on_but_cancel_clicked();
    // Reports that the dialog is done.
    void on_but_close_clicked();
    // Starts the outside monitor program for the queue.
    void on_but_spoolerwindow_clicked();
    // The timer's update.
    void timerevent();
    // Progress of the print path: page (from 0) and its percent; a negative page reports an
    // error code as percent.
    void slot_printing_progress(int page, int percent, ULONG64 size);
    // Does nothing: the owner reports the end through set_job_id and set_done_percent.
    void slot_printing_finished(int result, int jobID);

protected:
    // Asks before a close while the pages are still being sent.
    void closeEvent(QCloseEvent *event) override;

private:
    // The printer's own status and inks from the daemon: false when it gave none.
    bool show_daemon_status();
    // The status line from the flags of the job.
    void show_flag_status(int32_t flags);
    void set_abort();
    // Asks a Yes/No question (No the default) over the dialog: true for Yes. A report that the
    // dialog is done waits until the answer.
    bool ask(const QString &title, const QString &text);
    // A report that waited for an answer.
    void report_pending_finish();

    Ui_printmonitor *form_;
    QString job_name_;
    QString queue_;
    QString kept_texts_[3];
    void *kept_value_;
    std::atomic<int32_t> *abort_flag_;
    bool exit_when_finished_;
    int32_t page_count_;
    int32_t current_page_ = 0;
    int32_t page_progress_ = 0;
    int32_t error_code_ = 0;
    int32_t done_percent_ = 0;
    int32_t job_id_ = -1;
    int32_t previous_state_ = MONITOR_STATE_NONE;
    int32_t finished_count_ = 0;
    bool job_seen_ = false;
    bool inks_shown_ = false;
    int asking_ = 0;
    bool finish_pending_ = false;
    int status_handle_ = -1;
    QTimer *timer_ = nullptr;
    QList<inkframe *> ink_bars_;
};

#endif
