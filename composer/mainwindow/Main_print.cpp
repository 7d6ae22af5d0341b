// Main: printing from the composer. The chosen sheets go into the layout XML file, the print
// monitor opens and the refine reader prints the file; its reports reach the monitor. A
// layout file that cannot be written stops the print and leaves the layout as it was.
#include "mainwindow/Main.h"

#include "mainwindow/composer_start.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/job_settings.h"
#include "job/qffilter_args.h"
#include "mainwindow/layout_xml_writer.h"
#include "mainwindow/page_ranges.h"
#include "mainwindow/save_path.h"
#include "sources/InputThread.h"
#include "sources/printjob.h"
#include "sources/printmonitor.h"
#include "sources/worker.h"
#include "support/result_codes.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <algorithm>

namespace {

// Action ids of the two print actions.
constexpr int action_print = 14;
constexpr int action_print_exit = 15;

// The worker of a reader thread, or null.
worker *worker_of(QThread *thread)
{
    auto *t = qobject_cast<InputThread *>(thread);
    return t ? t->get_worker() : nullptr;
}

} // namespace

void Main::showPrintBox(int icon, const QString &heading, const QString &text)
{
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), boxTitle(),
                    QStringLiteral("<b>%1:</b><br/>").arg(heading) + text, QMessageBox::Ok,
                    &window);
    box.exec();
}

void Main::on_but_print_clicked(int action)
{
    const int n = doc.pages.size();
    QByteArray selection(n, 0);
    const int mode = ui.comboPages->currentIndex() & 3;
    const QString range = ui.checkPrintRange->isChecked() ? ui.edit_printrange->text()
                                                          : QStringLiteral("1-");
    const int count = parsePageRanges(range, selection, n, mode);
    if (count == 0) {
        showPrintBox(QMessageBox::Warning, tr("Notice"),
                     tr("No pages are available or selected for printing"));
        return;
    }

    // The shown sheet's objects from the bottom up, as the print stacks them.
    const int shown = doc.currentPage;
    if (shown >= 0 && shown < n && doc.pages.at(shown)) {
        QList<page_element *> &elements = doc.pages[shown]->elements;
        std::stable_sort(elements.begin(), elements.end(), page_element::compareZ);
    }

    LayoutXmlWriter writer(doc);
    const bool written = writer.openFile(QFile::decodeName(qffilter_layout_xml_path)) &&
                         writer.writeLayout(&selection, ui.checkReverseOrder->isChecked()) &&
                         writer.closeFile();
    if (!written) {
        // Nothing is printed; the window, the layout and its undo stay for another try.
        showPrintBox(QMessageBox::Critical, tr("Error"),
                     tr("The layout file could not be written") + QStringLiteral("<br/>") +
                         writer.errorText().toHtmlEscaped());
        return;
    }
    jobPrinted = true;
    printFailure = QF_OK;
    if (!printJob)
        return;

    const job_settings *options = printJob->get_job_options();
    const QString title = options ? QString::fromUtf8(options->jobname)
                                  : QStringLiteral("%1 Print job").arg(QStringLiteral("Quillforge"));
    const QString queue = options ? QString::fromUtf8(options->output_queue) : QString();
    worker *refine = worker_of(refineThread);
    printMonitor = new printmonitor(&window, action == action_print_exit, title, count,
                                    doc.monitorText, QString(), queue, QString(), &doc,
                                    refine ? &refine->abort : nullptr);
    connect(printMonitor, &printmonitor::signal_print_job, this, &Main::slot_print_job);
    connect(printMonitor, &printmonitor::signal_printdialog_finished, this,
            &Main::slot_printdialog_finished);
    printMonitor->setModal(true);
    printMonitor->show();
    printMonitor->on_but_print_clicked();

    if (action == action_print_exit) {
        // The page readers stop at their next report; the window waits hidden for the end.
        for (QThread *t : {inputThread, hiresThread})
            if (auto *reader = qobject_cast<InputThread *>(t))
                reader->request_stop();
        window.hide();
    }
}

void Main::slot_print_job()
{
    register_reader_types();
    worker *refine = worker_of(refineThread);
    if (!refine || !printMonitor)
        return;
    connect(refine, &worker::print_progress, printMonitor, &printmonitor::slot_printing_progress,
            Qt::QueuedConnection);
    printStartReported = false;
    if (printJob)
        invoke_queued(refine, "print_job");
}

void Main::printing_finished(int result, int jobID)
{
    // The worker reports once its output is open (result 0, with the queue's job id when it
    // printed into a queue) and once more at the end; a failed set-up is the only report.
    // The id tells nothing: output to a file or a socket has none in either report.
    const bool final_report = result != QF_OK || printStartReported;
    printStartReported = !final_report;
    if (result == QF_NO_MORE_PAGES)
        result = QF_OK;
    if (!printMonitor)
        return;
    if (!final_report) {
        if (jobID >= 0)
            printMonitor->set_job_id(jobID, doc.monitorText);
        return;
    }
    if (result == QF_OK) {
        printMonitor->set_done_percent(100);
        return;
    }
    printMonitor->slot_printing_progress(-1, result, 0);
    // A print the user cancelled is no failure: the daemon must not print it after all.
    if (result != QF_ABORTED) {
        printFailure = result;
        return;
    }
    // The monitor reports itself done, once any question it has open is answered.
    printMonitor->report_finished();
}

int Main::printExitStatus() const
{
    return printFailure == QF_OK ? 0 : composer_failure_status(printFailure);
}

void Main::slot_printdialog_finished(int status)
{
    if (!printMonitor)
        return;
    const bool exit_after = printMonitor->exit_when_finished();
    if (status != -1) {
        printMonitor->deleteLater();
        printMonitor = nullptr;
    }
    if (exit_after)
        QCoreApplication::exit(printExitStatus());
}

QString Main::getSavePath(const QString &source, const QString &extension)
{
    return take_free_save_path(cacheDir, source, extension);
}
