// A stand-in for the window controller in the reader thread tests: it receives every signal
// of the three reader threads in the GUI thread, takes delivered pages and images into the
// source set as the window does, merges refined tiles, and records the rest.
#ifndef QF_TESTS_COMPOSER_SOURCES_SINK_MAIN_H
#define QF_TESTS_COMPOSER_SOURCES_SINK_MAIN_H

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "editor/document.h"
#include "sources/InputThread.h"

class Main : public QObject {
    Q_OBJECT
public:
    explicit Main(document *doc);
    // Frees every page, element and image taken in.
    ~Main() override;

    // Makes the connections the window makes to the three threads (any may be null).
    void connect_threads(InputThread *input, InputThread *hires, InputThread *refine);
    // Runs the GUI thread's events until done() holds or ms have passed: whether it holds.
    static bool wait_for(const std::function<bool()> &done, int ms);

    // One arrival of newPage.
    struct arrival {
        int i, refine;
        int source;        // the image's kind
        int32_t index;     // its index in the source set's image list
    };

    document *doc;
    QList<page *> pages;
    std::vector<arrival> arrivals;
    std::vector<std::pair<int, int>> all_pages;     // (numPages, state)
    std::vector<int> pages_at_end;                  // pages taken in when all_pages came
    std::vector<std::pair<int, int>> hires_pages;   // (sourceid, pageno)
    std::vector<std::pair<int, int>> finished;      // (result, jobID)
    std::vector<int32_t> finished_phase;            // the source set's phase at each
    std::vector<std::pair<QString, QString>> errors;
    std::vector<std::pair<QString, int>> progress;
    std::vector<int> softproof_done;
    std::vector<pdf_document *> pdf_requests;
    // The import options given to every PDF document asked about, and the refine thread that
    // is asked to read its pages (none: nothing is read).
    int32_t pdf_options = 0;
    InputThread *refine_thread = nullptr;

public slots:
    void slot_allPagesReceived(int numPages, int state);
    void got_new_sourcepage(page *pg, int i, int refine, image *imgstruct);
    void slot_calculated_new_hirespage(int sourceid, int pageno);
    void reinit_softproof_done(int config_id);
    void slot_progressCounter(QString file, int progress);
    void printing_finished(int result, int jobID);
    void slot_error_message(QString title, QString message);
    int slot_request_PdfOptions(pdf_document *pdfdoc);
};

#endif
