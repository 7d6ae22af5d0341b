// InputThread: one of the composer's three reader threads ("inputThread", "hiresThread",
// "refineThread"). It owns its worker, runs the worker's start work and then an event loop,
// and relays the worker's results to the window controller as its own signals.
#ifndef QF_SOURCES_INPUTTHREAD_H
#define QF_SOURCES_INPUTTHREAD_H

#include <QThread>
#include <cstdint>

#include "sources/worker.h"

class InputThread : public QThread {
    Q_OBJECT
public:
    // A thread of the mode (1 print job, 2 higher levels and files, 3 refinement) over the
    // source set; the print job may be null.
    InputThread(document *doc, printjob *job, int32_t mode);
    // Ends the event loop, waits for the thread and deletes the worker.
    ~InputThread() override;

    worker *get_worker() const { return worker_; }
    int32_t get_mode() const { return mode_; }
    // Sets the worker's stop flag: a running render of the print job stops at its next report.
    void request_stop();

signals:
    void newPage(page *, int i, int refine, image *);
    void newHiresPageReady(int sourceid, int pageno);
    void allPagesReceived(int numPages, int state);
    void signal_progressCounter(QString Title, int value);
    void reinit_softproof_done(int config_id);

public slots:
    // Passes a new page on as newPage; runs in the thread that delivered it.
    void emitNewPage(int sourceid, page *, int counter, int refine);
    void emitQueuedNewPage(int sourceid, void *, int counter, int refine);
    void slot_emitNewHiresPage(int sourceid, int pageno);
    void slot_progressCounter(QString file, int progress);
    void emitReinitSoftproofDone(int config_id);
    void refine_page(int pagenum, int resolution, int reinit_softproof);
    void refine_tile(int pagenum, int tile, int resolution, int reinit_softproof);
    void reinit_softproof(int config_id);

protected:
    void run() override;

private:
    int32_t mode_;
    document *doc_;
    printjob *job_;
    worker *worker_;
};

// Invokes a slot of obj by name, queued; false (logged) when obj has no such slot.
bool invoke_queued(QObject *obj, const char *name, QGenericArgument a0 = QGenericArgument(),
                   QGenericArgument a1 = QGenericArgument(),
                   QGenericArgument a2 = QGenericArgument(),
                   QGenericArgument a3 = QGenericArgument(),
                   QGenericArgument a4 = QGenericArgument());

#endif
