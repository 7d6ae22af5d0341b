// worker: the work of one reader thread: reading the page sources, turning finished previews
// into page records or refined tiles, refining tiles, rebuilding the soft proof, loading
// files and printing. It lives in its thread; results leave it only as queued signals.
#ifndef QF_SOURCES_WORKER_H
#define QF_SOURCES_WORKER_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "sources/page_delivery.h"
#include "sources/page_word.h"
#include "sources/pdf_document.h"

class InputThread;
class printjob;
class imageSource;
struct job_settings;

// The size of a print progress report.
typedef quint64 ULONG64;

// Registers the types that the reader threads' signals carry across threads (page*, image*,
// pdf_document*, ULONG64); before any queued connection of them is made.
void register_reader_types();

// The modes of the three reader threads.
constexpr int32_t reader_mode_job = 1;      // the print job's pages at the base level
constexpr int32_t reader_mode_hires = 2;    // higher levels, then the file sources
constexpr int32_t reader_mode_refine = 3;   // tiles, prints and files on request

// Modes of loading a file: the file is a PDF, PostScript or EPS document.
constexpr int32_t load_flag_pdf = 0x1000;

// What a tile refinement decides.
struct refine_decision {
    bool refine = false;
    int32_t resolution = 0;    // resolution to render at
    int32_t proof_word = 0;    // 0, or the configuration id with bit 15 for a soft proof
};

// The refinement of a tile: render when the tile is below the recorded resolution, or when its
// soft-proof state is out of date at that resolution.
refine_decision decide_refinement(const document_tile &tile, const document_softproof &proof);

class worker : public QObject {
    Q_OBJECT
public:
    worker(InputThread *thread, printjob *job, document *doc);
    ~worker() override = default;

    // Renders every page of a source (0 job, 1 image files, 2 PDF): -1 when the render
    // failed, else the page count. high: the levels above the base.
    int32_t read_source(int source, bool high, bool delivering);

    // The answer of the delivering callback before any preview is read: 0 or -1 to answer at
    // once, 2 to deliver. parts gets the decoded page word.
    int32_t delivery_answer(int32_t page_word, int32_t percent, page_word_parts *parts) const;

    // The page callbacks and the print and loading callbacks (user data: the worker). The
    // delivering callback answers 1 after a file source's picture was delivered, and 0 after a
    // print-job page (the cache frees its record; the preview was made of a copy).
    static int32_t delivering_callback(int32_t page_word, int32_t percent, void *user, void *record);
    static int32_t announcing_callback(int32_t page_word, int32_t percent, void *user, void *record);
    static int print_progress_callback(int page, int percent, uint64_t size, void *user);
    static void counter_callback(QString text, int value, void *user);
    static void error_callback(const char *module, const char *text, void *user);

    // The text of a failed load, as the window shows it.
    static QString load_error_text(bool pdf, const QString &path, int code);

    int32_t mode = reader_mode_job;
    int32_t refineIndex = -1;              // image whose tile is being refined
    std::atomic<int32_t> progressPercent{0};
    std::atomic<int32_t> abort{0};         // set by the print monitor: cancel the print
    std::atomic<int32_t> stop{0};          // set before the threads end: stop any render
    document *doc;
    std::atomic<int32_t> pageCounters[page_source_count];
    job_paper paper;
    InputThread *thread;
    printjob *job;
    job_settings *options;
    std::atomic<int32_t> refinePage{-1};   // image being refined; -1 while sources are read
    std::atomic<int32_t> refineSource{-1};       // its source
    std::atomic<int32_t> refineSourcePage{-1};   // and page within that source
    int32_t softproofId = 0;

signals:
    void workerNewPage(int sourceid, page *page, int i, int refine);
    void workerNewHiresPageReady(int sourceid, int pagenum);
    void signal_printing_finished(int result, int jobID);
    void print_progress(int page, int percent, ULONG64 size);
    void signal_progressCounter(QString Title, int value);
    void signal_softproof_reinit_done(int config_id);
    void error_message(QString, QString);
    void request_PdfOptions(pdf_document *);

public slots:
    void refine_page(int sourceid, int pagenum, int resolution, int reinit_softproof);
    void refine_tile(int sourceid, int pagenum, int tile, int dpi, int reinit_softproof);
    void slot_loadExternalImage(QString newfilepath, int modeflags);
    void slot_read_pdf_pages(int docID, int firstPage, int lastPage);
    int reinit_softproof(int config_id);
    int print_job();

private:
    int32_t deliver(const page_word_parts &parts, void *record);
    imageSource *source(int index) const;

    // While a file is being loaded, the reasons its sources report in this worker's thread;
    // they go out with the file's own message, as one.
    bool collectingReasons = false;
    QStringList loadReasons;
};

#endif
