// The progress window of a long printer utility command: runs the command in its thread,
// shows the status words and percentages the command writes into the progress pipe, and
// lets the user cancel at any moment.
#ifndef QF_COMPOSER_DIALOGS_MYIOCOMMAND_H
#define QF_COMPOSER_DIALOGS_MYIOCOMMAND_H

#include <QDialog>
#include <QString>

#include <memory>

#include "dialogs/MyCommandThread.h"
#include "dialogs/progress_lines.h"
#include "dialogs/progress_pipe.h"

class QTimer;
class Ui_progress;

class myIOCommand : public QDialog {
    Q_OBJECT

public:
    explicit myIOCommand(QWidget *parent = nullptr);
    ~myIOCommand() override;

    // Runs page of the controller with the request in the command thread while the window
    // shows its progress: 0, -1 when the progress pipe could not be made (nothing runs then),
    // or -101 when the user cancelled. outcome gets the command's result: the last non-zero
    // "RESULT" it wrote, else what the command returned, -1 when it did not finish in time,
    // -101 when cancelled.
    int execute(std::shared_ptr<control> controller, const QString &title, int page,
                std::shared_ptr<utility_request> request, int *outcome);
    // How the thread runs the page (tests); control::printer_control by default.
    void set_command(command_call call) { call_ = std::move(call); }

public slots:
    // One tick of the progress timer.
    void myiofunc();
    // The Cancel button.
    void on_but_cancel_clicked();

private:
    // Shows what one line of the pipe says.
    void take_line(const char *line);

    Ui_progress *ui;
    progress_pipe pipe;
    int active;
    int result;
    int polls;
    progress_lines lines;
    MyCommandThread *thread;
    QTimer *timer;
    command_call call_;
};

#endif
