// InputThread: a reader thread with its worker: the start work of its mode, then its event
// loop; relays of the worker's results (new pages in the reader's own thread, so that they
// reach the window before the end of the pages).
#include "sources/InputThread.h"

#include <QMetaMethod>
#include <QMetaObject>

#include "sources/printjob.h"
#include "system/os_class.h"

bool invoke_queued(QObject *obj, const char *name, QGenericArgument a0, QGenericArgument a1,
                   QGenericArgument a2, QGenericArgument a3, QGenericArgument a4)
{
    if (!obj || !name)
        return false;
    // The slot is looked up by its signature first, so that a wrong name is reported here.
    QByteArray signature(name);
    signature += '(';
    const QGenericArgument *args[] = {&a0, &a1, &a2, &a3, &a4};
    bool first = true;
    for (const QGenericArgument *a : args) {
        if (!a->name())
            break;
        if (!first)
            signature += ',';
        signature += a->name();
        first = false;
    }
    signature += ')';
    const QByteArray normal = QMetaObject::normalizedSignature(signature.constData());
    if (obj->metaObject()->indexOfMethod(normal.constData()) < 0) {
        if (g_os) {
            const QByteArray line = QByteArray("invoke_queued: ") + obj->metaObject()->className() +
                                    " has no slot " + normal;
            g_os->printerror_text(line.constData());
        }
        return false;
    }
    return QMetaObject::invokeMethod(obj, name, Qt::QueuedConnection, a0, a1, a2, a3, a4);
}

InputThread::InputThread(document *doc, printjob *job, int32_t mode)
    : mode_(mode), doc_(doc), job_(job), worker_(nullptr)
{
    register_reader_types();
    worker_ = new worker(this, job, doc);
    worker_->mode = mode;
    worker_->stop = 0;
    worker_->moveToThread(this);
    // Passed on in the reader's thread: a page then travels to the window as the end of the
    // pages does, and arrives before it.
    connect(worker_, &worker::workerNewPage, this, &InputThread::emitNewPage, Qt::DirectConnection);
    connect(worker_, &worker::workerNewHiresPageReady, this, &InputThread::slot_emitNewHiresPage);
    connect(worker_, &worker::signal_progressCounter, this, &InputThread::slot_progressCounter,
            Qt::QueuedConnection);
}

InputThread::~InputThread()
{
    request_stop();
    quit();
    wait();
    delete worker_;
}

void InputThread::request_stop()
{
    if (worker_)
        worker_->stop = 1;
}

void InputThread::run()
{
    const bool have_job = doc_ && doc_->havePrintJob && job_;
    if (mode_ == reader_mode_job || mode_ == reader_mode_hires) {
        int32_t count = 0;
        if (have_job)
            count = worker_->read_source(page_source_printjob, mode_ == reader_mode_hires,
                                         mode_ == reader_mode_job);
        if (mode_ == reader_mode_job) {
            emit allPagesReceived(count, have_job ? job_->get_colour_warning() : 0);
        } else if (!worker_->stop.load()) {
            worker_->read_source(page_source_images, false, true);
            worker_->read_source(page_source_pdf, false, true);
        }
    }
    exec();
}

void InputThread::emitNewPage(int, page *p, int counter, int refine)
{
    emit newPage(p, counter, refine, nullptr);
}

void InputThread::emitQueuedNewPage(int, void *img, int counter, int refine)
{
    emit newPage(nullptr, counter, refine, static_cast<image *>(img));
}

void InputThread::slot_emitNewHiresPage(int sourceid, int pageno)
{
    emit newHiresPageReady(sourceid, pageno);
}

void InputThread::slot_progressCounter(QString file, int progress)
{
    emit signal_progressCounter(file, progress);
}

void InputThread::emitReinitSoftproofDone(int config_id) { emit reinit_softproof_done(config_id); }

void InputThread::refine_page(int, int, int) {}

void InputThread::refine_tile(int pagenum, int tile, int resolution, int reinit_softproof)
{
    const image *img = doc_ ? doc_->image_at(pagenum) : nullptr;
    if (!img)
        return;
    invoke_queued(worker_, "refine_tile", Q_ARG(int, img->kind), Q_ARG(int, pagenum),
                  Q_ARG(int, tile), Q_ARG(int, resolution), Q_ARG(int, reinit_softproof));
}

void InputThread::reinit_softproof(int config_id)
{
    invoke_queued(worker_, "reinit_softproof", Q_ARG(int, config_id));
}
