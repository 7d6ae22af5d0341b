// The progress window: the pipe is made and opened before the thread starts, so a command may
// open it at any time and its end of data comes only after the command has returned; a line of
// any length, a silent or hanging command, and a cancel at any moment all end the run.
#include "dialogs/myIOCommand.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QDeadlineTimer>

#include <cstring>

#include "calibration/control.h"
#include "dialogs/command_timing.h"
#include "dialogs/dialogs_resources.h"
#include "support/result_codes.h"
#include "system/os_class.h"
#include "ui_progress.h"

myIOCommand::myIOCommand(QWidget *parent)
    : QDialog(parent), ui(nullptr), active(-1), result(0), polls(0), thread(nullptr),
      timer(nullptr)
{
    qf_dialogs_init_resources();
    ui = new Ui_progress;
    ui->setupUi(this);
}

myIOCommand::~myIOCommand()
{
    pipe.close();
    // A command still running keeps its thread, which deletes itself when it returns.
    MyCommandThread::hand_off(thread);
    thread = nullptr;
    delete ui;
}

int myIOCommand::execute(std::shared_ptr<control> controller, const QString &title, int page,
                         std::shared_ptr<utility_request> request, int *outcome)
{
    const command_timing &timing = current_command_timing();
    polls = 0;
    int out = QF_ABORTED;
    active = -1;
    result = 0;
    lines.clear();
    MyCommandThread::hand_off(thread);
    thread = new MyCommandThread(controller, unsigned(page), request, call_);

    int rc = request ? pipe.create(request->progress_path) : QF_ABORTED;
    if (rc == QF_OK && pipe.open() != QF_OK) {
        g_os->printerror("mycreatepipe: progress pipe not opened");
        pipe.close();
        rc = QF_ABORTED;
    }
    ui->label_progress_counter->setText(QStringLiteral("0%"));
    ui->label_progress_status->setText(QStringLiteral("unknown"));
    ui->label_progress_title->setText(title);
    if (rc != QF_OK) {
        // Without a pipe the command is not started: its output would have nowhere to go.
        if (outcome)
            *outcome = out;
        return rc;
    }

    thread->start();
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &myIOCommand::myiofunc);
    timer->start(timing.tick_ms);
    exec();
    timer->stop();
    delete timer;
    timer = nullptr;
    if (active)
        pipe.close();
    const bool finished = thread->wait(QDeadlineTimer(timing.finish_wait_ms));
    if (!active)
        rc = QF_CANCELLED;

    if (result != 0)
        out = result;
    else if (finished)
        out = thread->command_result();
    if (!active)
        out = QF_CANCELLED;
    if (outcome)
        *outcome = out;
    if (!finished) {
        g_os->printerror("myIOCommand::execute: command still running, left to finish alone");
        MyCommandThread::hand_off(thread);
        thread = nullptr;
    }
    return rc;
}

void myIOCommand::myiofunc()
{
    if (!active) {
        // Cancelled: the pipe goes at once, then the command has its ticks to return.
        pipe.close();
        const int c = polls++;
        if (c >= current_command_timing().cancel_ticks || thread->wait(1))
            done(0);
        return;
    }
    // Once the command has returned, only its own writers can still hold the pipe.
    if (thread->busy() == 0)
        pipe.close_writer();
    char buf[progress_lines::buffer_size];
    const int n = pipe.read(buf, lines.room());
    if (n == 0)
        return;
    if (n < 0) {
        done(1);
        return;
    }
    lines.take(buf, n, [this](const char *line) { take_line(line); });
}

void myIOCommand::take_line(const char *line)
{
    g_os->printlog_text(line);
    const progress_word w = parse_progress_line(line);
    if (w.fields == 0)
        return;
    if (w.fields == 2 && std::strcmp(w.word, "RESULT") == 0) {
        result = w.number;
        return;
    }
    ui->label_progress_status->setText(QString::fromUtf8(w.word));
    if (w.fields == 2) {
        if (w.number >= ui->progressBar->minimum() && w.number <= ui->progressBar->maximum()) {
            ui->progressBar->setValue(w.number);
            ui->progressBar->repaint();
        }
        ui->label_progress_counter->setText(QString::asprintf("%d%%", w.number));
    }
}

void myIOCommand::on_but_cancel_clicked()
{
    active = 0;
    // The composer's own word for the state: the numbered text 115 is an error message.
    ui->label_progress_status->setText(tr("cancelling..."));
}
