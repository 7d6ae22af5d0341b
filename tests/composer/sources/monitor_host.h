// The composer's side of a print with the print monitor, as the main window and its refine
// thread do it: a host that opens the monitor, starts the print, passes the print path's
// reports on and ends the monitor; and a print worker in a thread of its own.
#ifndef QF_TEST_COMPOSER_MONITOR_HOST_H
#define QF_TEST_COMPOSER_MONITOR_HOST_H

#include <QObject>
#include <QString>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "job/qffilter_args.h"

class printjob;
class printmonitor;

namespace qf_test {

// The refine thread's print: sets the job up, reports the CUPS job id, prints the layout with
// a progress callback that answers -1 once the abort flag is set, and reports the result.
class print_worker_standin {
public:
    print_worker_standin(printjob *job, const qffilter_args *args, const std::string &layout_xml);
    // Ends the thread (a held print is released first).
    ~print_worker_standin();
    print_worker_standin(const print_worker_standin &) = delete;
    print_worker_standin &operator=(const print_worker_standin &) = delete;

    // Invoked, queued, by the host: runs the print in the thread. Progress goes, queued by
    // name, to monitor's slot; the results to finished on receiver's thread.
    void print_job(QObject *monitor, QObject *receiver, std::function<void(int, int)> finished);
    // Makes the print wait at its first progress report until the abort flag is set or
    // release() is called.
    void hold_at_first_progress() { hold_ = true; }
    void release();
    // True once the print has reached a progress report (and waits there when held).
    bool reached_progress() const { return progress_calls_.load() > 0; }
    // The answers of the progress callback so far.
    std::vector<int> answers();

    std::atomic<int32_t> abort{0};

private:
    static int progress(int page, int percent, uint64_t bytes, void *context);

    printjob *job_;
    const qffilter_args *args_;
    std::string layout_xml_;
    QThread thread_;
    QObject *context_;
    QObject *monitor_ = nullptr;
    bool hold_ = false;
    std::atomic<int> progress_calls_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<int> answers_;
};

// The main window's part: opens the monitor on its window, starts the print when the monitor
// is ready, hands the print path's results to it and ends it when it is done.
class monitor_host {
public:
    monitor_host(print_worker_standin *worker, const QString &queue, int32_t pages,
                 bool exit_when_finished);
    ~monitor_host();

    // Creates the monitor, connects it, makes it modal, shows it and calls its print slot.
    void on_but_print_clicked();
    // The worker's result: the CUPS job id, the print path's end, or its failure.
    void printing_finished(int result, int jobID);
    // Starts the print in the worker.
    void slot_print_job();
    // The monitor is done: deletes it later and quits when it was asked to.
    void slot_printdialog_finished(int status);

    printmonitor *monitor() const { return monitor_; }
    // The statuses the monitor reported as done, and the results of the worker, in order.
    std::vector<int> finished_statuses;
    std::vector<std::pair<int, int>> results;
    bool quit_asked = false;
    // The monitor's count of finished updates when it reported that it was done.
    int finished_count_at_end = -1;

    QWidget window;

private:
    print_worker_standin *worker_;
    QString queue_;
    int32_t pages_;
    bool exit_when_finished_;
    printmonitor *monitor_ = nullptr;
};

// Waits, serving the GUI's events, until done() holds: false after a generous limit.
bool wait_events(const std::function<bool()> &done, int limit_ms = 60000);

// Answers the next question box that runs modally with the button (Yes or No), from a timer
// that looks for it; counts the boxes it answered.
class question_answerer {
public:
    explicit question_answerer(int button);
    ~question_answerer();
    int answered() const { return answered_; }
    // The text of the last box answered.
    const QString &last_text() const { return text_; }
    const QString &last_title() const { return title_; }

private:
    QObject *timer_;
    int answered_ = 0;
    QString text_, title_;
};

} // namespace qf_test

#endif
