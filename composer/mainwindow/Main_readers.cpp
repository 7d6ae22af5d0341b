// Main: the three reader threads over the document: their start with the image-file and PDF
// sources, their stop (also in the middle of a long render), and the results they send back.
#include "mainwindow/Main.h"

#include "mainwindow/sourceListView.h"
#include "sources/InputThread.h"
#include "sources/PDFSource.h"
#include "sources/gfxFileSource.h"
#include "sources/printjob.h"

#include <QCoreApplication>
#include <QThread>

void Main::startReaderThreads()
{
    // The readers copy the paper and the soft-proof state when they are made: both are in
    // the document before the first thread exists (the paper through setDocumentPaper).
    doc.set_first_sheet(doc.pages.isEmpty() ? nullptr : doc.pages.first());
    const QByteArray cache = cacheDir.absolutePath().toLatin1();
    auto *files = new gfxFileSource(cache.constData());
    files->set_cmyk_profile_path(
        QString::fromUtf8(printJob ? printJob->get_cmyk_profile_path() : ""));
    doc.sources[1] = files;
    doc.sources[2] = new PDFSource(printJob, cache.constData());

    inputThread = new InputThread(&doc, printJob, doc.havePrintJob ? 1 : 2);
    inputThread->setObjectName(QStringLiteral("inputThread"));
    connect(inputThread, &InputThread::allPagesReceived, this, &Main::slot_allPagesReceived,
            Qt::QueuedConnection);
    connect(inputThread, &InputThread::newPage, this, &Main::got_new_sourcepage,
            Qt::QueuedConnection);
    connect(inputThread, &InputThread::newHiresPageReady, this,
            &Main::slot_calculated_new_hirespage);
    connect(inputThread, &InputThread::reinit_softproof_done, this, &Main::reinit_softproof_done);
    inputThread->start(QThread::InheritPriority);
    inputThread->setPriority(QThread::NormalPriority);

    hiresThread = new InputThread(&doc, printJob, 2);
    hiresThread->setObjectName(QStringLiteral("hiresThread"));
    connect(hiresThread, &InputThread::newHiresPageReady, this,
            &Main::slot_calculated_new_hirespage);
    connect(hiresThread, &InputThread::newPage, this, &Main::got_new_sourcepage,
            Qt::QueuedConnection);
    hiresThread->start(QThread::InheritPriority);
    hiresThread->setPriority(QThread::NormalPriority);

    refineThread = new InputThread(&doc, printJob, 3);
    refineThread->setObjectName(QStringLiteral("refineThread"));
    refineThread->start(QThread::InheritPriority);
    refineThread->setPriority(QThread::NormalPriority);

    for (InputThread *t : {hiresThread, refineThread})
        connect(t, &InputThread::signal_progressCounter, this, &Main::slot_progressCounter,
                Qt::QueuedConnection);
    ui.thumbListView->refineWorker = refineThread->get_worker();
    QThread::currentThread()->setObjectName(QStringLiteral("Preview"));

    connect(refineThread, &InputThread::newPage, this, &Main::got_new_sourcepage,
            Qt::QueuedConnection);
    worker *refine = refineThread->get_worker();
    connect(refine, &worker::signal_printing_finished, this, &Main::printing_finished,
            Qt::QueuedConnection);
    for (worker *w : {refine, hiresThread->get_worker()}) {
        connect(w, &worker::error_message, this, &Main::slot_error_message, Qt::QueuedConnection);
        connect(w, &worker::request_PdfOptions, this, &Main::slot_request_PdfOptions,
                Qt::QueuedConnection);
    }
}

void Main::stopReaderThreads()
{
    InputThread *const threads[] = {inputThread, hiresThread, refineThread};
    // Every render is asked to stop first, so that no thread waits for a page another one
    // would still render.
    for (InputThread *t : threads)
        if (t)
            t->request_stop();
    for (InputThread *t : threads) {
        if (!t)
            continue;
        t->quit();
        t->wait();
    }
    ui.thumbListView->refineWorker = nullptr;
    // Pages and tiles the readers sent are owned by whoever receives them: what is still on
    // its way (at the threads' relays, then here) is taken in now and freed unseen.
    discardingResults = true;
    for (InputThread *t : threads)
        if (t)
            QCoreApplication::sendPostedEvents(t, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    discardingResults = false;
    for (InputThread *t : threads)
        delete t;
    inputThread = hiresThread = refineThread = nullptr;
}

InputThread *Main::readerThread(int32_t mode) const
{
    for (InputThread *t : {inputThread, hiresThread, refineThread})
        if (t && t->get_mode() == mode)
            return t;
    return nullptr;
}

void Main::setDocumentPaper(const paperDimensions &paper, int32_t jobValue, int32_t borderlessExpand)
{
    document_paper p = doc.paper_copy();
    p.paper = paper;
    p.jobValue = jobValue;
    p.borderlessExpand = borderlessExpand;
    doc.set_paper(p);
}
