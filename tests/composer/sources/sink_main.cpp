// The signal-sink window controller of the reader thread tests.
#include "composer/sources/sink_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

Main::Main(document *d) : doc(d) {}

// Images are freed through the document's list and not through the elements, so doc must still be
// alive here: the owner destroys this object before the document.
Main::~Main()
{
    for (page *pg : pages) {
        for (page_element *e : pg->elements)
            delete e;
        delete pg;
    }
    for (image *img : doc->images)
        delete img;
    // The list belongs to the document, which lives on; left filled, it would hold pointers to
    // freed images.
    doc->images.clear();
}

void Main::connect_threads(InputThread *input, InputThread *hires, InputThread *refine)
{
    if (input) {
        // Both signals are queued to the same receiver, and Qt delivers such calls in the order
        // they were posted. A page emitted before the end of the pages is therefore taken in
        // before it, which pages_at_end depends on.
        connect(input, &InputThread::allPagesReceived, this, &Main::slot_allPagesReceived,
                Qt::QueuedConnection);
        connect(input, &InputThread::newPage, this, &Main::got_new_sourcepage,
                Qt::QueuedConnection);
        connect(input, &InputThread::newHiresPageReady, this, &Main::slot_calculated_new_hirespage);
        connect(input, &InputThread::reinit_softproof_done, this, &Main::reinit_softproof_done);
    }
    for (InputThread *t : {hires, refine}) {
        if (!t)
            continue;
        connect(t, &InputThread::newHiresPageReady, this, &Main::slot_calculated_new_hirespage);
        connect(t, &InputThread::newPage, this, &Main::got_new_sourcepage, Qt::QueuedConnection);
        connect(t, &InputThread::signal_progressCounter, this, &Main::slot_progressCounter,
                Qt::QueuedConnection);
        connect(t->get_worker(), &worker::error_message, this, &Main::slot_error_message,
                Qt::QueuedConnection);
        connect(t->get_worker(), &worker::request_PdfOptions, this, &Main::slot_request_PdfOptions,
                Qt::QueuedConnection);
    }
    if (refine)
        connect(refine->get_worker(), &worker::signal_printing_finished, this,
                &Main::printing_finished, Qt::QueuedConnection);
    refine_thread = refine;
}

// Call it in the GUI thread, as processEvents only handles the calling thread's events. done() is
// tested before the clock, so a condition that already holds succeeds even with ms at 0.
bool Main::wait_for(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

void Main::slot_allPagesReceived(int numPages, int state)
{
    all_pages.emplace_back(numPages, state);
    pages_at_end.push_back(pages.size());
}

void Main::got_new_sourcepage(page *pg, int i, int refine, image *imgstruct)
{
    // A non-null pg is a new page; a null one means that imgstruct carries a refined tile for an
    // image already in the list.
    if (pg) {
        // The window takes the page's image into its list and the page into its pages.
        pg->doc = doc;
        image *img = pg->elements.isEmpty() ? nullptr : pg->elements[0]->img;
        const int32_t index = img ? doc->append_image(img) : -1;
        // Tested before the append below, as only then does an empty list mark the first sheet.
        if (pages.isEmpty())
            doc->set_first_sheet(pg);
        pages.append(pg);
        arrivals.push_back({i, refine, img ? img->kind : -1, index});
        return;
    }
    // Kind and index are read before the merge, so the record doesn't depend on what merge_refined
    // does with imgstruct.
    const int kind = imgstruct ? imgstruct->kind : -1;
    const int32_t index = imgstruct ? imgstruct->index : -1;
    doc->merge_refined(imgstruct);
    arrivals.push_back({i, refine, kind, index});
}

void Main::slot_calculated_new_hirespage(int sourceid, int pageno)
{
    hires_pages.emplace_back(sourceid, pageno);
}

void Main::reinit_softproof_done(int config_id) { softproof_done.push_back(config_id); }

void Main::slot_progressCounter(QString file, int value) { progress.emplace_back(file, value); }

void Main::printing_finished(int result, int jobID)
{
    finished.emplace_back(result, jobID);
    // The phase is read when the report is delivered, not when it was emitted; entry n belongs to
    // finished[n].
    finished_phase.push_back(doc->print_phase());
}

void Main::slot_error_message(QString title, QString message) { errors.emplace_back(title, message); }

int Main::slot_request_PdfOptions(pdf_document *pdfdoc)
{
    pdf_requests.push_back(pdfdoc);
    if (!pdfdoc || !refine_thread)
        return 0;
    pdfdoc->option_flags = pdf_options;
    // The reading is queued to the refine thread's worker, so this slot returns before it starts.
    // The flags must be set first, and the range 1 to page_count asks for the whole document.
    invoke_queued(refine_thread->get_worker(), "slot_read_pdf_pages", Q_ARG(int, pdfdoc->document_id),
                  Q_ARG(int, 1), Q_ARG(int, pdfdoc->page_count));
    return 0;
}
