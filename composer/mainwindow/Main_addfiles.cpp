// Main: files added as sources: handed to the refine reader as they come (from the command
// line, the desktop or the add-files dialog, and those given before the window was ready), and
// the import options the reader asks for once it opened a PDF document.
#include "mainwindow/Main.h"

#include "sources/InputThread.h"
#include "sources/pdf_document.h"
#include "ui_dialog_loadPDF.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The add-files dialog's filter; each entry is a pattern (the JPEG one with its dot).
const char add_files_filter[] =
    "Images/PDF (*.bmp *.png *.xpm *.jpg *.jpeg *.tiff *.tif *.pdf *.gif *.ps *.eps *.BMP *.PNG "
    "*.JPG *.JPEG *.jpe *.PNG *.TIFF *.PS *.EPS);;All files(*)";

// Import options of a PDF document, by the dialog's check boxes and radio buttons.
constexpr int32_t pdf_append = 2;
constexpr int32_t pdf_original_size = 4;
constexpr int32_t pdf_shrink = 8;
constexpr int32_t pdf_auto_rotate = 16;

} // namespace

int Main::loadModeOf(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("pdf") || suffix == QLatin1String("eps") ||
                   suffix == QLatin1String("ps")
               ? load_flag_pdf
               : 0;
}

void Main::loadFile(const QString &file)
{
    // Files handed over before the start-up ends wait for it, in arrival order.
    if (!filesAccepted) {
        pendingFiles.append(file);
        return;
    }
    queueFileLoad(refineThread, file, loadModeOf(file));
}

void Main::on_button_addFiles_clicked()
{
    QFileDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("addFilesDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QString::fromLatin1(add_files_filter));
    if (!lastFilePath.isEmpty())
        dialog.setDirectory(lastFilePath);
    QStringList files;
    if (dialog.exec() == QDialog::Accepted) {
        files = dialog.selectedFiles();
        lastFilePath = dialog.directory().absolutePath();
    }
    // Every file is queued at once, in order: the readers take them one after the other, and
    // no page that arrives meanwhile runs in the middle of this.
    for (const QString &file : files)
        queueFileLoad(refineThread, file, loadModeOf(file));
}

int Main::slot_request_PdfOptions(pdf_document *pdfdoc)
{
    if (!pdfdoc)
        return -1;
    QDialog dialog(&window);
    Ui_dialog_loadPDF form;
    form.setupUi(&dialog);
    // The document's name is shown as it is, never as markup.
    form.label_header->setTextFormat(Qt::PlainText);
    form.label_header->setText(tr("Importing document") + QStringLiteral(" '") + pdfdoc->display_name +
                               QStringLiteral("' ") + tr("with ") + QString::number(pdfdoc->page_count) +
                               tr(" pages"));
    const int pages = pdfdoc->page_count > 0 ? pdfdoc->page_count : 1;
    for (QSpinBox *box : {form.spinBox_firstPage, form.spinBox_lastPage})
        box->setRange(1, pages);
    form.spinBox_firstPage->setValue(1);
    form.spinBox_lastPage->setValue(pages);
    form.cb_appendToDocument->setChecked(true);
    form.cb_autoRotate->setChecked(true);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.show();
    const int answer = dialog.exec();
    int first = form.spinBox_firstPage->value(), last = form.spinBox_lastPage->value();
    if (last < first)
        std::swap(first, last);
    if (answer != QDialog::Accepted)
        return -1;
    int32_t options = 0;
    if (form.cb_appendToDocument->isChecked())
        options += pdf_append;
    if (form.rb_originalSize->isChecked())
        options += pdf_original_size;
    if (form.rb_shrinkToDocument->isChecked())
        options += pdf_shrink;
    if (form.cb_autoRotate->isChecked())
        options += pdf_auto_rotate;
    pdfdoc->option_flags = options;
    queuePdfPages(refineThread, pdfdoc->document_id, first, last);
    return 0;
}

void Main::queuePdfPages(InputThread *reader, int docId, int firstPage, int lastPage)
{
    if (reader)
        invoke_queued(reader->get_worker(), "slot_read_pdf_pages", Q_ARG(int, docId),
                      Q_ARG(int, firstPage), Q_ARG(int, lastPage));
}
