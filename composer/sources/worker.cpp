// worker: the reader threads' page callbacks, tile refinement, soft-proof rebuild, file
// loading and printing. Shared source-set fields are read and written through the source
// set's guarded operations only; the abort and stop flags are atomic words.
#include "sources/worker.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QThread>

#include "sources/InputThread.h"
#include "sources/PDFSource.h"
#include "sources/gfxFileSource.h"
#include "sources/image_decoder.h"
#include "sources/imageSource.h"
#include "sources/printjob.h"
#include "sources/source_image.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// Carries out page reading, tile refinement, file loading and printing for one reader thread.
// read_source and refine_tile pass a static callback and the worker itself to a page source, which
// calls back with a page word and a percentage. delivery_answer decides whether to go on, stop or
// deliver, and deliver turns the preview into a new page or, while refinePage is set, into a tile
// image. Rendering and printing are cancelled by flags the callbacks check. Messages raised during
// a file load are gathered and sent as one. The types registered here let the signals cross
// threads.
void register_reader_types()
{
    qRegisterMetaType<page *>("page*");
    qRegisterMetaType<image *>("image*");
    qRegisterMetaType<pdf_document *>("pdf_document*");
    qRegisterMetaType<ULONG64>("ULONG64");
}

// Resolution is checked first: a tile at 72 with 300 wanted is rendered whatever its proof state.
// Otherwise the stamp decides. With the proof off, any nonzero stamp is stale. With it on, a stamp
// without the state bit or with a lower configuration id is stale: stamp 2 against id 3 renders,
// stamp 4 against id 3 does not.
refine_decision decide_refinement(const document_tile &t, const document_softproof &proof)
{
    refine_decision d;
    if (!t.exists || t.wanted < 1)
        return d;
    const int32_t word = proof.on ? ((proof.id & proof_config_mask) | proof_state_bit) : 0;
    bool refine;
    if (t.dpi < t.wanted)
        refine = true;
    else if (!proof.on)
        refine = t.proofStamp != 0;   // back to the plain colours
    else
        refine = (t.proofStamp & proof_state_bit) == 0 ||
                 (t.proofStamp & proof_config_mask) < (proof.id & proof_config_mask);
    if (refine) {
        d.refine = true;
        // A tile that is only out of date in its proof is rendered at the wanted resolution too,
        // even if it holds a higher one.
        d.resolution = t.wanted;
        d.proof_word = word;
    }
    return d;
}

// Both the print job and the document may be null; the methods check before using them. The
// current proof id is noted here, so refine_tile sets the job's proof up only after the id
// changes.
worker::worker(InputThread *owner, printjob *print_job, document *set)
    : doc(set), thread(owner), job(print_job),
      options(print_job ? print_job->get_job_options() : nullptr)
{
    for (std::atomic<int32_t> &c : pageCounters)
        c = 0;
    if (doc) {
        paper = job_paper_from(doc->paper_copy());
        softproofId = doc->softproof_copy().id;
    }
}

// Null without a document, for an index out of range or for an empty slot, so each caller tests
// the result.
imageSource *worker::source(int index) const
{
    return doc && index >= 0 && index < page_source_count ? doc->sources[index] : nullptr;
}

int32_t worker::read_source(int index, bool high, bool delivering)
{
    imageSource *s = source(index);
    if (!s)
        return QF_ABORTED;
    // Cleared before rendering, because deliver reads a refinePage of 0 or more as a request for a
    // tile. Values left by an earlier refine_tile would turn the pages into tiles of that image.
    refinePage = -1;
    refineSource = -1;
    refineSourcePage = -1;
    const int32_t r =
        s->render_all_pages(high, delivering ? delivering_callback : announcing_callback, this);
    const int32_t count = s->page_count();
    return r < 0 ? QF_ABORTED : count;
}

// The answer 2 is internal: delivering_callback replaces it with the result of deliver, so the
// source does not see it. parts is filled only once the page word has been decoded, which is the
// case whenever 2 is returned.
int32_t worker::delivery_answer(int32_t word, int32_t percent, page_word_parts *parts) const
{
    if (percent < 0)
        return 0;
    // The composer is closing: no render keeps the threads from ending.
    if (stop.load())
        return QF_ABORTED;
    const int source = page_word_source(word, "worker::delivery");
    if (source < 0)
        return 0;
    *parts = decode_page_word(word);
    // Refinement checks the page before the percentage, so a render for the wrong page stops at
    // its first report: with source 2, page 4 requested, a word for source 2, page 5 gives
    // QF_ABORTED even at 10 percent.
    if (mode == reader_mode_refine && refinePage.load() >= 0) {
        if (parts->source != refineSource.load() || parts->index != refineSourcePage.load())
            return QF_ABORTED;   // a render for another page stops
        return percent < 100 ? 0 : 2;
    }
    if (percent < 100)
        return 0;
    // Finished print-job pages are not delivered in this mode, whereas pages of the file sources
    // are.
    if (mode == reader_mode_hires && parts->source == page_source_printjob)
        return 0;
    return 2;
}

int32_t worker::delivering_callback(int32_t word, int32_t percent, void *user, void *record)
{
    worker *w = static_cast<worker *>(user);
    if (!w)
        return 0;
    page_word_parts parts{0, 0};
    const int32_t answer = w->delivery_answer(word, percent, &parts);
    if (answer != 2)
        return answer;
    return w->deliver(parts, record);
}

// Makes a page or a tile image from a finished render. The answer depends on the kind of source,
// not on success: 1 for a file source and 0 for the print job, even when no preview or page could
// be made. Only a missing source or record gives 1 regardless of kind.
int32_t worker::deliver(const page_word_parts &parts, void *record)
{
    imageSource *s = source(parts.source);
    if (!s || !record)
        return 1;
    const bool file = parts.source != page_source_printjob;
    // The preview cache keeps its own record after the call (it clears the record's pointer to
    // the render's pixels); the preview is made of a copy, which get_preview consumes, and the
    // cache frees its record as after any answer of 0.
    void *taken = record;
    if (!file) {
        preview_page_record *copy = static_cast<preview_page_record *>(
            g_support->memalloc(sizeof(preview_page_record), "worker: page record"));
        if (!copy)
            return 0;
        *copy = *static_cast<const preview_page_record *>(record);
        taken = copy;
    }
    const int32_t answer = file ? 1 : 0;
    void *preview = s->get_preview(taken);
    if (!preview)
        return answer;
    delivered_preview d;
    d.source = parts.source;
    d.page_number = parts.index;
    // The same address is read as a preview_bitmap and, for a file source, as a source_preview as
    // well, so the two types must agree in their leading fields.
    d.preview = static_cast<const preview_bitmap *>(preview);
    if (file)
        d.file = static_cast<const source_preview *>(preview);
    d.proof_state = file ? file_source_proof_state : d.preview->softproof_state;
    d.geometry = s->get_geometry(parts.index);

    if (refinePage.load() < 0) {
        // The paper as the document holds it now: a paper change in the window applies to
        // the pages still to come.
        const document_paper placing = doc->paper_copy();
        paper = job_paper_from(placing);
        page *pg = build_delivered_page(d, paper, placing, doc);
        // Freed only after the page is built, because d still points into the preview; the tile
        // path below keeps the same order.
        s->free_preview(preview);
        if (!pg)
            return answer;
        // fetch_add returns the old value, so the first page of a source is number 0. Counting
        // after the null check means a page that could not be built uses up no number.
        const int32_t counter = pageCounters[parts.source].fetch_add(1);
        emit workerNewPage(parts.source, pg, counter, 0);
        if (file)
            emit workerNewHiresPageReady(parts.source, counter);
        return answer;
    }
    image *tile = build_tile_image(d, refineIndex);
    s->free_preview(preview);
    // Once queued, the tile belongs to the receiver. If the call could not be queued nobody will
    // take it, so it is deleted here.
    if (tile && !invoke_queued(thread, "emitQueuedNewPage", Q_ARG(int, parts.source),
                               Q_ARG(void *, tile), Q_ARG(int, refinePage.load()), Q_ARG(int, 1)))
        delete tile;
    return answer;
}

// Reports finished pages without building a preview. Its signal carries the page's index within
// the source, while deliver sends its running counter.
int32_t worker::announcing_callback(int32_t word, int32_t percent, void *user, void *)
{
    worker *w = static_cast<worker *>(user);
    if (!w)
        return 0;
    if (w->stop.load())
        return QF_ABORTED;
    if (percent == 100) {
        const int source = page_word_source(word, "worker::announce");
        if (source >= 0)
            emit w->workerNewHiresPageReady(source, decode_page_word(word).index);
    }
    return 0;
}

void worker::refine_page(int, int, int, int) {}

// Looks up the tile's present state in the document instead of relying on the request, which may
// have been overtaken while it waited. The source comes from t.kind; the sourceid argument is
// ignored.
void worker::refine_tile(int, int pagenum, int tile, int dpi, int)
{
    refineIndex = pagenum;
    if (!doc)
        return;
    const document_tile t = doc->tile_state(pagenum, tile);
    const document_softproof proof = doc->softproof_copy();
    const refine_decision d = decide_refinement(t, proof);
    if (!d.refine) {
        doc->drop_tile_request(pagenum, tile, dpi);
        return;
    }
    imageSource *s = source(t.kind);
    if (!s)
        return;
    if (proof.id != softproofId) {
        softproofId = proof.id;
        if (job)
            job->setup_softproof((d.proof_word & proof_state_bit) ? 1 : 0, 0, 0,
                                 d.proof_word & proof_config_mask);
    }
    // The callback compares each report with these fields, so all three must be set before
    // render_tile starts. They keep their values afterwards, until the next refinement or
    // read_source.
    refineSource = t.kind;
    refineSourcePage = t.sourcePage;
    refinePage = pagenum;
    s->render_tile(t.sourcePage, tile, d.resolution, delivering_callback, this);
}

int worker::reinit_softproof(int config_id)
{
    if (job) {
        job->setup_softproof(1, 0, 0, config_id);
        job->reinit_softproof(job->get_prefs(), config_id);
    }
    // Queued even without a print job, so whoever waits for the rebuild still gets its answer.
    invoke_queued(thread, "emitReinitSoftproofDone", Q_ARG(int, config_id));
    return 0;
}

// Answers 1 to go on and QF_ABORTED once abort is set, so a cancel takes effect at the next
// progress report.
int worker::print_progress_callback(int page, int percent, uint64_t size, void *user)
{
    worker *w = static_cast<worker *>(user);
    if (!w)
        return 1;
    w->progressPercent = percent;
    // A number carrying the images flag is cut to its low 15 bits, so the signal reports the plain
    // page number.
    if (page & page_flag_images)
        page &= 0x7FFF;
    emit w->print_progress(page, percent, static_cast<ULONG64>(size));
    return w->abort.load() ? QF_ABORTED : 1;
}

// Sets the job up from the document's job arguments when it has a print job, otherwise from the
// preferences, then prints. signal_printing_finished is sent twice on a good set-up: first with 0
// and the job id when printing starts, then with the result and -1 at the end. A failed set-up
// sends only the second.
int worker::print_job()
{
    // Clears a cancel left from an earlier print; one set before this line is lost.
    abort = 0;
    int jobid = -1;
    int r;
    if (!job) {
        r = QF_ABORTED;
    } else if (doc && doc->havePrintJob) {
        r = doc->jobArgs ? job->print_setup_job(doc->jobArgs, &jobid) : QF_FAILED;
    } else {
        r = job->print_setup_prefs("Composer Print Job", 1, &jobid);
    }
    if (job && doc)
        doc->set_print_job(jobid, QString::fromUtf8(job->get_status_file_path()));
    if (r == QF_OK) {
        if (doc)
            doc->set_print_phase(print_phase_started);
        emit signal_printing_finished(0, jobid);
        r = job->print_layout(qffilter_layout_xml_path, print_progress_callback, this);
    } else if (g_os) {
        g_os->printerror("worker::print_job: print set-up failed (%d)", r);
    }
    // Reached on failure as well, so the document does not stay in the started phase.
    if (doc)
        doc->set_print_phase(print_phase_finished);
    emit signal_printing_finished(r, -1);
    return 0;
}

void worker::counter_callback(QString text, int value, void *user)
{
    if (worker *w = static_cast<worker *>(user))
        emit w->signal_progressCounter(text, value);
}

// The condition tests the thread before collectingReasons, and that order matters: the flag and
// the list are plain members, and a call from another thread goes straight to the signal without
// touching them.
void worker::error_callback(const char *module, const char *text, void *user)
{
    worker *w = static_cast<worker *>(user);
    if (!w)
        return;
    const QString line =
        QString::fromUtf8(module ? module : "") + ": " + QString::fromUtf8(text ? text : "");
    // Only the worker's own thread reads or writes the collected reasons.
    if (QThread::currentThread() == w->QObject::thread() && w->collectingReasons) {
        w->loadReasons.append(line);
        return;
    }
    emit w->error_message(QStringLiteral("Quillforge"), line);
}

// A PDF failure always shows the numeric code; only images have a text for the unsupported format.
// The four values are filled in by one arg call, so a path that contains %1 is not itself
// replaced.
QString worker::load_error_text(bool pdf, const QString &path, int code)
{
    const QString what = pdf ? tr("Could not load pdf document") : tr("Could not load image");
    const QString detail = !pdf && code == image_not_supported
                               ? tr("Image file format is not supported")
                               : QString::number(code);
    return QStringLiteral("%1:'%2'\n%3: %4").arg(what, path, tr("Error"), detail);
}

void worker::slot_loadExternalImage(QString newfilepath, int modeflags)
{
    int r;
    bool loaded;
    const bool pdf = modeflags & load_flag_pdf;
    // Filled by the PDF source and passed on only after a successful load.
    pdf_document *opened = nullptr;
    // What the sources report while the file is read belongs to this file's one message.
    collectingReasons = true;
    loadReasons.clear();
    if (pdf) {
        PDFSource *s = qobject_cast<PDFSource *>(source(page_source_pdf));
        r = s ? s->slot_open_document(newfilepath, counter_callback, error_callback, modeflags,
                                      &opened, this)
              : QF_NOT_OPENED;
        loaded = r == QF_OK;
    } else {
        gfxFileSource *s = qobject_cast<gfxFileSource *>(source(page_source_images));
        r = s ? s->slot_addExternalImage(newfilepath, counter_callback, error_callback, modeflags,
                                         this)
              : QF_NOT_OPENED;
        // Image loading has two good results, 0 and 1, while a PDF counts as loaded only with
        // QF_OK. A missing source gives QF_NOT_OPENED and goes through the same error text.
        loaded = r == 0 || r == 1;
    }
    // Switched off before the message is put together, so later errors are sent on their own
    // again.
    collectingReasons = false;
    QStringList lines;
    if (!loaded)
        lines.append(load_error_text(pdf, newfilepath, r));
    // The reasons are added even after a successful load, so warnings about a file that did open
    // still reach the user.
    lines += loadReasons;
    loadReasons.clear();
    if (!lines.isEmpty())
        emit error_message(QStringLiteral("Quillforge"), lines.join(QLatin1Char('\n')));
    if (loaded && pdf)
        emit request_PdfOptions(opened);
}

// Does nothing when there is no PDF source.
void worker::slot_read_pdf_pages(int docID, int firstPage, int lastPage)
{
    if (PDFSource *s = qobject_cast<PDFSource *>(source(page_source_pdf)))
        s->slot_read_pdf_document(docID, firstPage, lastPage);
}
