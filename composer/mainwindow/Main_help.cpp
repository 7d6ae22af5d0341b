// Main: the about box and the manual at the composer's page.
#include "mainwindow/Main.h"

#include "support/version_text.h"
#include "system/os_class.h"

#include <QMessageBox>

namespace {

// Manual topics of the composer with and without a print job.
const int manual_topic_job = 25;
const int manual_topic_document = 26;

} // namespace

void Main::help()
{
    QString text = QStringLiteral("<b>%1 Composer</b><br>").arg(QStringLiteral("Quillforge")) +
                   tr("Version %1").arg(QString::fromLatin1(qf_version_text())) +
                   QStringLiteral("<br>") +
                   tr("<h3>Preview and relayout your print job</h3><ul><li> Press 'Print' or "
                      "'Cancel' to exit<li> Resize, crop, move, copy and paste the contents of "
                      "each page.<li> Add or delete pages<li> Drag and drop source pages from "
                      "the left to your page.</ul><br>");
    QMessageBox box(QMessageBox::Information,
                    QStringLiteral("Quillforge %1").arg(tr("Job Composer")), text,
                    QMessageBox::Ok, &window);
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void Main::showManual()
{
    if (g_os)
        g_os->open_manual_page(doc.havePrintJob ? manual_topic_job : manual_topic_document);
}
