// Main: opening the print job, the printer and paper choice at start-up and later, a new
// empty document, and clearing the document with its readers and preview cache directory.
#include "mainwindow/Main.h"

#include "editor/editor_units.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "job/job_settings.h"
#include "job/qffilter_args.h"
#include "mainwindow/page_list.h"
#include "mainwindow/preview_cache_dir.h"
#include "mainwindow/relayout_geometry.h"
#include "mainwindow/thumbsModel.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "sources/imageSource.h"
#include "sources/printjob.h"
#include "system/os_class.h"
#include "ui_printer_selection.h"

#include <QMessageBox>
#include <cstring>

namespace {

// Shown units per inch: 2.54 while lengths are shown in centimetres, else 1.
double units_per_inch()
{
    return unitFactor == unit_factor_cm ? 2.54 : 1.0;
}

// The display text of a preference item's current choice.
QString current_choice_text(prefs_class *p, int item)
{
    return QString::fromUtf8(p->get_itemval_text(item, p->get_item_value(item)));
}

// The choice of a preference item whose display text is text (exact, case-sensitive), or -1.
int choice_with_text(prefs_class *p, int item, const QString &text)
{
    for (int n = 0; n < p->get_item_count(item); n++)
        if (QString::fromUtf8(p->get_itemval_text(item, n)) == text)
            return n;
    return -1;
}

// A shown custom length in 1/1000 inch, rounded.
int32_t thousandths(double shown)
{
    return thousandths_from_shown(shown, units_per_inch());
}

} // namespace

void Main::warnNoPrinter()
{
    QMessageBox box(QMessageBox::Warning, boxTitle(),
                    QStringLiteral("<b>%1:</b><br/>").arg(tr("Error")) +
                        tr("No printer has been setup yet! Please add your printer first using "
                           "the setup program."),
                    QMessageBox::Ok, &window);
    box.exec();
}

QString Main::getPrintJobError(int r) const
{
    if (r == QF_NO_CONFIG) {
        const char *queue = jobArgs && jobArgs->printer ? jobArgs->printer : "";
        return tr("No printer configuration exists for the print queue '%1'.")
            .arg(QString::fromUtf8(queue));
    }
    return QString::fromUtf8(printjob::get_error_text());
}

int Main::initPrintjobClass(bool useTestJob, bool havePrintJob)
{
    doc.havePrintJob = havePrintJob;
    if (!havePrintJob)
        slot_allPagesReceived(0, 0);
    if (useTestJob && !ownPrefs && printJobPending) {
        ownPrefs = prefs_class::create();
        if (!ownPrefs)
            return QF_NO_MEMORY;
        int r = ownPrefs->open(1, 0, 0);
        if (r != QF_OK) {
            prefs_class::destroy(ownPrefs);
            ownPrefs = nullptr;
            return r == QF_ABORTED ? QF_NO_MEMORY : r;
        }
        g_composer_prefs = ownPrefs;
        if (ownPrefs->get_num_configs() <= 0) {
            warnNoPrinter();
            return QF_ABORTED;
        }
    }
    if (!printJobPending)
        return QF_OK;
    printJobPending = 0;
    printJob = new printjob();

    if (useTestJob) {
        int r = printJob->init_from_prefs(ownPrefs);
        if (r != QF_OK)
            return r;
    } else {
        int r = printJob->init_from_job(jobArgs);
        if (r != QF_OK)
            return r;
        g_composer_prefs = printJob->get_prefs();
        if (!g_composer_prefs)
            return QF_NO_SERVER;
    }
    if (!havePrintJob)
        return QF_OK;

    prefs_class *p = prefs();
    ui.label_jobname->setText(QStringLiteral("%1: '%2'").arg(
        tr("Printer"), QString::fromUtf8(p->get_item_strval(QFI_NAME))));
    const job_settings *job = printJob->get_job_options();
    window.setWindowTitle(QStringLiteral("Quillforge %1 - %2")
                              .arg(tr("Composer"), QString::fromUtf8(job ? job->jobname : "")));
    // The readers place the job's pages with these; they are read before any reader starts.
    if (const preview_geometry *info = printJob->get_page_info())
        doc.jobPageInfo = *info;
    paperDimensions paper = doc.paper;
    int32_t job_value = doc.jobValue;
    if (job) {
        paper.width = job->page_width;
        paper.height = job->page_height;
        paper.left = job->margin_left;
        paper.right = job->margin_right;
        paper.top = job->margin_top;
        paper.bottom = job->margin_bottom;
        paper.extra[0] = job->image_width;
        paper.extra[1] = job->image_height;
        paper.extra[2] = job->image_x;
        paper.extra[3] = job->image_y;
        job_value = job->orientation;
        if (job->custom_size) {
            p->set_item_id(QFI_PAGESIZE, 0);
            p->set_item_value(QFI_PAGEWIDTH, (int)job->page_width);
            p->set_item_value(QFI_PAGEHEIGHT, (int)job->page_height);
        }
    }
    paper.borderless = p->get_item_value(QFI_BORDERLESS) != 0;
    setDocumentPaper(paper, job_value, doc.borderlessExpand);
    return QF_OK;
}

int Main::selectPrinter(bool startup, bool skipDialog)
{
    QDialog *dialog = nullptr;
    if (!skipDialog) {
        dialog = new QDialog(&window);
        printerSelectionDialog = dialog;
        printerSelectionUi = new Ui_printer_selection();
        printerSelectionUi->setupUi(dialog);
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
        if (!startup)
            printerSelectionUi->labelTitle->setText(tr("Change Printer:"));
    }
    auto close_dialog = [&]() {
        delete printerSelectionUi;
        printerSelectionUi = nullptr;
        delete dialog;
        printerSelectionDialog = nullptr;
        dialog = nullptr;
    };
    prefs_class *p = prefs();
    if (!p || p->get_num_configs() <= 0) {
        warnNoPrinter();
        close_dialog();
        return -1;
    }

    const int old_config = p->get_current_config();
    const int old_size = p->get_item_id(QFI_PAGESIZE);
    double width = p->get_item_value(QFI_PAGEWIDTH) * units_per_inch();
    double height = p->get_item_value(QFI_PAGEHEIGHT) * units_per_inch();
    QString preselect = startup ? lastPrinter : QString::fromUtf8(p->get_item_strval(QFI_SHORT));
    QString media = lastMediaSizes.value(preselect);
    if (!startup) {
        media = current_choice_text(p, QFI_PAGESIZE);
        p->save_config(0);
    } else if (lastCustomPageWidth > 0) {
        width = lastCustomPageWidth * units_per_inch();
        height = lastCustomPageHeight * units_per_inch();
    }

    if (dialog) {
        Ui_printer_selection &s = *printerSelectionUi;
        int chosen = 0;
        for (int n = 0; n < p->get_num_configs(); n++) {
            p->select_config(n);
            s.comboPrinter->addItem(QString::fromUtf8(p->get_item_strval(QFI_NAME)));
            if (QString::fromUtf8(p->get_item_strval(QFI_SHORT)) == preselect)
                chosen = n;
        }
        s.spin_width->setValue(width / 1000.0);
        s.spin_height->setValue(height / 1000.0);
        s.comboPrinter->setCurrentIndex(chosen);
        on_comboPrinterSelection_activated(chosen);
        p->select_config(chosen);
        int size = s.prselection_comboPagesize->findText(
            media, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (size < 0)
            size = p->get_item_value(QFI_PAGESIZE);
        s.prselection_comboPagesize->setCurrentIndex(size);
        p->set_item_value(QFI_PAGESIZE, size);
        on_comboPageFormat_activated(size);
        connect(s.comboPrinter, QOverload<int>::of(&QComboBox::activated), this,
                &Main::on_comboPrinterSelection_activated);
        connect(s.prselection_comboPagesize, QOverload<int>::of(&QComboBox::activated), this,
                &Main::on_comboPageFormat_activated);

        bool accepted = true;
        if (!startup || p->get_num_configs() != 1)
            accepted = dialog->exec() == QDialog::Accepted;
        if (!accepted && !startup) {
            p->select_config(old_config);
            p->set_item_id(QFI_PAGESIZE, old_size);
            close_dialog();
            return 0;
        }
        // At start-up the dialog cannot be cancelled: Cancel takes what it shows.
        int shown = s.comboPrinter->currentIndex();
        if (shown != p->get_current_config())
            p->select_config(shown);
        if ((startup || shown != old_config) && printJob)
            printJob->reinit_from_prefs();
        p->set_item_value(QFI_PAGESIZE, s.prselection_comboPagesize->currentIndex());
        if (p->get_item_id(QFI_PAGESIZE) == 0) {
            int32_t w = thousandths(s.spin_width->value());
            int32_t h = thousandths(s.spin_height->value());
            p->set_item_value(QFI_PAGEWIDTH, w);
            p->set_item_value(QFI_PAGEHEIGHT, h);
            lastCustomPageWidth = w;
            lastCustomPageHeight = h;
        }
        lastPrinter = QString::fromUtf8(p->get_item_strval(QFI_SHORT));
        lastMediaSizes[lastPrinter] = current_choice_text(p, QFI_PAGESIZE);
    } else if (startup) {
        // The printer named on the command line: its last paper size, and the last custom
        // size when that paper is the custom one.
        QString queue = QString::fromUtf8(p->get_item_strval(QFI_SHORT));
        int size = choice_with_text(p, QFI_PAGESIZE, lastMediaSizes.value(queue));
        if (size >= 0)
            p->set_item_value(QFI_PAGESIZE, size);
        if (p->get_item_id(QFI_PAGESIZE) == 0 && lastCustomPageWidth > 0) {
            p->set_item_value(QFI_PAGEWIDTH, lastCustomPageWidth);
            p->set_item_value(QFI_PAGEHEIGHT, lastCustomPageHeight);
        }
        if (printJob)
            printJob->reinit_from_prefs();
        lastPrinter = queue;
    }

    custom_size_in_range(p);
    paperDimensions paper = doc.paper;
    paper.width = p->get_item_value(QFI_PAGEWIDTH);
    paper.height = p->get_item_value(QFI_PAGEHEIGHT);
    paper.left = p->get_item_value(QFI_MARGINLEFT);
    paper.top = p->get_item_value(QFI_MARGINTOP);
    paper.right = p->get_item_value(QFI_MARGINRIGHT);
    paper.bottom = p->get_item_value(QFI_MARGINBOTTOM);
    paper.extra[0] = paper.width;
    paper.extra[1] = paper.height;
    paper.borderless = p->get_item_value(QFI_BORDERLESS) != 0;
    setDocumentPaper(paper, doc.jobValue,
                     startup ? p->get_item_value(QFI_BORDERLESSEXPAND) : doc.borderlessExpand);

    if (startup) {
        page *sheet = new page();
        sheet->width = doc.paper.width / 10;
        sheet->height = doc.paper.height / 10;
        sheet->left = doc.paper.left / 10;
        sheet->top = doc.paper.top / 10;
        sheet->right = doc.paper.right / 10;
        sheet->bottom = doc.paper.bottom / 10;
        sheet->borderless = doc.paper.borderless;
        sheet->offsetX = doc.offsetX;
        sheet->offsetY = doc.offsetY;
        sheet->thumbWidth = doc.thumbWidth;
        sheet->thumbHeight =
            doc.paper.width > 0 ? (int32_t)(doc.thumbWidth * doc.paper.height / doc.paper.width) : 0;
        sheet->jobValue = doc.jobValue;
        sheet->serial = ++nextPageId;
        sheet->doc = &doc;
        doc.pages.append(sheet);
        doc.set_first_sheet(sheet);
        addPageThumbnail(doc.pages.size() - 1);
        for (QWidget *w : std::initializer_list<QWidget *>{
                 ui.but_preview, ui.button_first, ui.button_last, ui.button_next, ui.button_prev,
                 ui.but_zoomin, ui.but_zoomout})
            w->setEnabled(true);
        pushUndoCurrent(doc);
        drawPageBorders(false);
        showSheet(0, true);
    }

    ui.label_jobname->setText(QString::fromUtf8(p->get_item_strval(QFI_NAME)));
    window.setWindowTitle(QStringLiteral("%1 %2 - %3")
                              .arg(QStringLiteral("Quillforge"), tr("Print Job Composer"),
                                   tr("new document")));
    close_dialog();
    return 1;
}

void Main::on_comboPrinterSelection_activated(int index)
{
    prefs_class *p = prefs();
    if (!p || !printerSelectionUi)
        return;
    p->select_config(index);
    QComboBox *sizes = printerSelectionUi->prselection_comboPagesize;
    sizes->clear();
    for (int n = 0; n < p->get_item_count(QFI_PAGESIZE); n++)
        sizes->addItem(QString::fromUtf8(p->get_itemval_text(QFI_PAGESIZE, n)));
    QString media = lastMediaSizes.value(QString::fromUtf8(p->get_item_strval(QFI_SHORT)));
    int size = sizes->findText(media, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (size < 0)
        size = p->get_item_value(QFI_PAGESIZE);
    sizes->setCurrentIndex(size);
    on_comboPageFormat_activated(size);
}

void Main::on_button_changePrinter()
{
    prefs_class *p = prefs();
    if (!p)
        return;
    const int old_width = p->get_item_value(QFI_PAGEWIDTH);
    const int old_height = p->get_item_value(QFI_PAGEHEIGHT);
    const int old_config = p->get_current_config();
    if (selectPrinter(false, false) != 1)
        return;
    const bool changed = p->get_current_config() != old_config;
    if (changed) {
        createConfigDialog();
        fillPresetCombo();
        refreshPrintSettingsPanel();
        // The new queue's active printing preset applies, its page size with it.
        if (ui.combo_presets->currentIndex() > 0)
            applyPrintingPreset(ui.combo_presets->currentIndex(), false);
    }
    // Papers of the same size keep the layout as it is.
    bool same = old_width / 10 == p->get_item_value(QFI_PAGEWIDTH) / 10 &&
                old_height / 10 == p->get_item_value(QFI_PAGEHEIGHT) / 10;
    int rearrange = same ? 1 : askRearrangeOption(p->get_item_value(QFI_PAGESIZE));
    if (rearrange == -1)
        rearrange = 1;
    on_comboPapersize_activated(p->get_item_value(QFI_PAGESIZE), rearrange);
    if (changed) {
        printSettingsChanged(QFI_CARTRIDGE);
        resetUndo(doc, true);
    }
}

void Main::newDocument()
{
    QMessageBox box(QMessageBox::Warning,
                    QStringLiteral("%1 %2").arg(QStringLiteral("Quillforge"), tr("Job Composer")),
                    QStringLiteral("<b>%1:</b><br/>").arg(tr("Warning")) +
                        tr("Do you really want to delete the printjob and remove all "
                           "objects?<br>Warning: This cannot be undone!"),
                    QMessageBox::Ok | QMessageBox::Cancel, &window);
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() != QMessageBox::Ok)
        return;
    refreshTimer.stop();
    clearCanvasItems();
    clearDocument(true);
    addPageThumbnail(0);
    showSheet(0, false);
    doc.havePrintJob = false;
    startReaderThreads();
    doc.currentPage = 0;
    drop_last_undo(doc.undoStack);
    pushUndoCurrent(doc);
    if (!hotfolderPath.isEmpty())
        hotfolderWatcher.addPath(hotfolderPath);
    refreshTimer.start(200);
}

void Main::releaseDocumentPages()
{
    // The strip is emptied in one pass, not button by button from the front.
    clearPageThumbnails();
    while (doc.pages.size() > 1)
        free_page(doc.pages.takeFirst());
    doc.currentPage = 0;
    if (!doc.pages.isEmpty())
        free_page_elements(*doc.pages.last());
}

void Main::clearDocument(bool newDocument)
{
    refreshTimer.stop();
    // Before the start-up ended there are no readers or sources; the destructor frees the
    // sheets of such a document itself.
    if (!initialised)
        return;
    stopReaderThreads();
    // No picture may outlive the element it shows.
    clearCanvasItems();
    if (scene) {
        scene->selectedElement = nullptr;
        if (scene->measureWidget)
            scene->measureWidget->hide();
    }
    resetUndo(doc, newDocument);
    releaseDocumentPages();
    if (!newDocument && !doc.pages.isEmpty())
        free_page(doc.pages.takeFirst());
    if (thumbModel)
        thumbModel->clear();
    releaseImages();
    for (int n = newDocument ? 1 : 0; n < 3; n++) {
        delete doc.sources[n];
        doc.sources[n] = nullptr;
    }
    if (!cacheDir.path().isEmpty() && cacheDir.path() != QStringLiteral("."))
        clean_cache_dir(cacheDir.absolutePath().toStdString(), !newDocument);
    if (!hotfolderWatcher.directories().isEmpty())
        hotfolderWatcher.removePaths(hotfolderWatcher.directories());
}
