// The composer's source set: its page sources, the composed pages and source images, the
// soft-proof and print bookkeeping, and the job's paper, shared by the window and the readers.
#ifndef QF_EDITOR_DOCUMENT_H
#define QF_EDITOR_DOCUMENT_H

#include "editor/paperDimensions.h"
#include "sources/preview_records.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <mutex>

class Main;
class imageSource;
struct page;
struct image;
struct qffilter_args;

// The highest resolution asked for each tile of one image (0 = none).
struct tileRequest {
    int32_t image = 0;   // the image's index
    int32_t dpi[preview_max_tiles] = {};
    int32_t reserved = 0;
};

// One saved state of the layout: a deep copy of every sheet (images shared).
struct undoEntry {
    QList<page *> pages;
    int32_t code = 0;            // sheet index; 10000 + n inserted; ~n removed
    int32_t lastJobPage = 0;
    int32_t wholeDocument = 0;   // 1 relayout, 3 paper change, else 0
    int32_t pageFormat = 0;      // paper size id when the snapshot was taken
    int32_t customWidth = 0;     // paper width and height then (1/1000 inch), so that an undo
    int32_t customHeight = 0;    // between two custom sizes gives back the older one
    paperDimensions paper;       // the document's paper then: job pages arriving later take it
};

// What a reader copies of the source set to place new pages: the paper (1/1000 inch), the
// print-job page's element (1/1000 inch), the sheet values and the placing settings.
// The paper and thumbnail size of the document's first sheet, which later pages of added
// files take.
struct document_sheet {
    bool valid = false;
    double width = 0, height = 0, top = 0, left = 0, right = 0, bottom = 0;   // 1/100 inch
    bool borderless = false;
    int32_t thumbWidth = 0, thumbHeight = 0;
};

struct document_paper {
    paperDimensions paper;
    document_sheet firstSheet;
    int32_t offsetX = 50, offsetY = 50, thumbWidth = 135, jobValue = 0;
    int32_t borderlessExpand = 0;
    int32_t orientation = 0;
};

// The soft-proof fields a reader reads: the switch and the configuration id.
struct document_softproof {
    int32_t on = 0;
    int32_t id = 0;
};

// The state of one tile that the refine reader decides by.
struct document_tile {
    bool exists = false;         // the image and the tile are there
    int32_t kind = 0;            // the image's source
    int32_t sourcePage = 0;      // page within its source
    int32_t dpi = 0;
    int32_t requestedDpi = 0;
    int32_t proofStamp = 0;
    int32_t wanted = 0;          // resolution recorded in the active request list; 0 none
};

// Which of its two results a print reported last through signal_printing_finished.
enum document_print_phase : int32_t {
    print_phase_none = 0,
    print_phase_started = 1,    // (0, job id): the output is open
    print_phase_finished = 2,   // (result, -1): the print ended
};

// Shared between the GUI thread and the reader threads. The GUI thread alone creates, changes
// and frees pages, images and request records. The members marked "guarded" are read or
// written by a reader too: both sides touch them only through the operations below, or with
// `lock` held for one append, flip, or read or write of one record, never longer.
struct document {
    Main *owner = nullptr;
    imageSource *sources[3] = {nullptr, nullptr, nullptr};   // job, image files, PDF documents
    QList<page *> pages;
    QList<image *> images;      // guarded: indexed by each image's index, appended by the GUI
    int32_t currentPage = 0;
    int32_t lastJobPage = 0;
    QList<undoEntry> undoStack;  // at most 25 entries, oldest first
    int32_t softproofRequestId = 2;   // guarded
    int32_t softproofDoneId = 0;
    int32_t greyMode = 0;
    int32_t screenPrinting = 0;
    int32_t softproofOn = 0;     // guarded
    preview_geometry jobPageInfo = {};   // copy of the print job's page information
    bool activeTileList = false;         // guarded: the list being filled and read
    QList<tileRequest *> tileRequests[2];   // guarded
    paperDimensions paper;      // guarded: 1/1000 inch; extra = element width, height, x, y
    int32_t offsetX = 50, offsetY = 50, thumbWidth = 135;
    int32_t jobValue = 0;
    bool havePrintJob = false;
    int32_t cmykSpaceId = -1;
    int64_t printJobId = -1;     // guarded
    QString statusFilePath;      // guarded: the print's status file
    int32_t printPhase = print_phase_none;   // guarded
    QString monitorText;
    int32_t borderlessExpand = 0;   // guarded: percent
    int32_t orientation = 0;        // guarded: the orientation setting (two low bits: quarters)
    document_sheet firstSheet;      // guarded: see set_first_sheet
    const qffilter_args *jobArgs = nullptr;   // the received job's arguments, null without

    mutable std::mutex lock;

    document() = default;
    document(const document &) = delete;
    document &operator=(const document &) = delete;
    // Frees the request records; pages, elements and images are freed by their owner before.
    ~document();

    // ---- GUI side ----
    // Appends a delivered image and gives it its index: the index.
    int32_t append_image(image *img);
    // The image at an index, or null.
    image *image_at(int32_t index) const;
    // Raises the recorded resolution of tile t of an image in the active request list.
    void record_tile_request(int32_t imageIndex, int tile, int32_t dpi);
    // Makes the other list the active one and hands back the records of the list that was
    // active, which no reader can reach any more (the caller frees or keeps them).
    QList<tileRequest *> flip_tile_lists();
    // Stores the soft-proof switch and configuration id.
    void set_softproof(int32_t on, int32_t id);
    // Stores the paper, the placing settings and the sheet values for later pages.
    void set_paper(const document_paper &p);
    // Takes the paper and thumbnail size of the first sheet (none: null); the window calls it
    // whenever the first sheet arrives or changes its paper.
    void set_first_sheet(const page *first);
    // Merges a refined image (tiles only) into the live image of its index and deletes it:
    // the live image, or null (the refined image is deleted too) when there is none.
    image *merge_refined(image *refined);
    // Borderless expansion in percent.
    int32_t borderless_expand() const;

    // ---- reader side ----
    document_paper paper_copy() const;
    document_softproof softproof_copy() const;
    // The tile's state and the resolution the active request list wants for it.
    document_tile tile_state(int32_t imageIndex, int tile) const;
    // A refinement found nothing to do: a pending request not above dpi is marked dropped (1)
    // so that the view may ask again.
    void drop_tile_request(int32_t imageIndex, int tile, int32_t dpi);
    // Records the print's job id and status file once its output is set up.
    void set_print_job(int64_t jobId, const QString &statusFile);
    // Records which result of the print is reported next (before it is sent).
    void set_print_phase(int32_t phase);
    int32_t print_phase() const;
    int64_t print_job_id() const;
};

#endif
