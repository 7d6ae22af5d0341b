// Main: the composer's controller. It owns the main window with its form, menus and page editor,
// the print job, the composer's own preferences store, the composed document with its undo
// snapshots, the page sources with their three reader threads and the preview cache
// directory, and ends the program's event loop.
#ifndef QF_COMPOSER_MAINWINDOW_MAIN_H
#define QF_COMPOSER_MAINWINDOW_MAIN_H

#include "editor/document.h"
#include "editor/editorHost.h"
#include "mainwindow/page_list.h"
#include "sources/preview_records.h"
#include "mainwindow/myMainWindow.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QTimer>
#include <cstdint>

class FigureEditor;
class ImageItem;
class InputThread;
class QAction;
class QDialog;
class QErrorMessage;
class QItemSelection;
class QMenu;
class QMovie;
class myCanvas;
struct image;
struct page;
struct pdf_document;
class Ui_printer_selection;
class prefs_class;
struct page_element;
class printjob;
struct qffilter_args;

// The preferences store the composer works with: its own without a job file, else the job
// engine's; null before one is chosen.
extern prefs_class *g_composer_prefs;
// Set once the user started a print in this run.
extern bool jobPrinted;

class Main : public QObject, public editorHost {
    Q_OBJECT
public:
    // Builds the window with its form, menus, page editor and connections over the page scene
    // (not owned), loads the window settings and shows the window; args is the job arguments
    // record of the process (not owned).
    Main(myCanvas *scene, const qffilter_args *args);
    // Saves the window settings, stops the readers, clears the document and its cache
    // directory, and releases the print job and the own preferences store.
    ~Main() override;

    // Finishes the start-up: presets, the print settings panel, the job page source, the
    // preview cache directory, the page sources and readers, the hot folder, the files given
    // before; 0.
    int initMainClass();
    // Creates the image-file and PDF page sources and starts the three reader threads over
    // the document as it stands (its paper, page information and job arguments).
    void startReaderThreads();
    // Stops the three reader threads (a running render ends at its next report), joins and
    // deletes them; whatever they had sent and nobody received yet is freed unseen.
    void stopReaderThreads();

    // Opens the print job: from the job arguments, or with useTestJob from an own preferences
    // store. 0, -1 no printer configured, -4 no memory for the own store, the store's open
    // failure, -12 the engine has no store, or the job's initialisation result. A later call
    // returns 0 and creates no second job.
    int initPrintjobClass(bool useTestJob, bool havePrintJob);
    // Lets the user choose the printer and paper (at start-up, or changing them): 1 when a
    // printer is set, 0 when a change was cancelled, -1 without printer configuration. With
    // skipDialog the current configuration is taken as it is.
    int selectPrinter(bool startup, bool skipDialog);
    // Stops the reader threads and clears the document and the preview cache directory;
    // with newDocument one empty sheet and the job source stay.
    void clearDocument(bool newDocument);
    // The print job's error text for a failed opening or print with result r.
    QString getPrintJobError(int r) const;

    // ---- undo ----
    // Pushes a snapshot of every sheet with the given code and whole-document flag.
    void pushUndo(document &d, int32_t code, int32_t wholeDocument);
    // pushUndo with the shown sheet as code.
    void pushUndoCurrent(document &d);
    // Frees every snapshot; then, with push, pushes one of the current state.
    void resetUndo(document &d, bool push);
    // Frees every source image (previews and tiles) and the clipboard.
    void releaseImages();
    // Enables Undo exactly with more than one snapshot and Paste with a filled clipboard.
    void updateActionStates();

    // ---- access for the start-up and for tests ----
    myMainWindow &mainWindow() { return window; }
    Ui_MainWindow &form() { return ui; }
    document &composed() { return doc; }

    printjob *printJob_() { return printJob; }
    const QDir &cacheDirectory() const { return cacheDir; }
    QMenu *helpMenu() const { return menuHelp; }
    int32_t shownPage() const { return currentPage; }
    int32_t lastCustomWidth() const { return lastCustomPageWidth; }
    int32_t lastCustomHeight() const { return lastCustomPageHeight; }
    void setLastPrinter(const QString &queue) { lastPrinter = queue; }
    void setLastMediaSize(const QString &queue, const QString &media) { lastMediaSizes[queue] = media; }
    void setLastCustomSize(int32_t width, int32_t height)
    {
        lastCustomPageWidth = width;
        lastCustomPageHeight = height;
    }
    const QStringList &pendingFileList() const { return pendingFiles; }
    myCanvas *pageScene() const { return scene; }
    FigureEditor *pageEditor() const { return editor; }
    // The reader thread of a mode (1 job, 2 higher levels and files, 3 refinement), or null.
    InputThread *readerThread(int32_t mode) const;

    // ---- what the page editor asks of its host ----
    void setCurrentImageIndex(int32_t index) override;
    void forgetItem(ImageItem *item) override;
    QObject *refineWorker() override;
    double refinementFactor() override;
    void *screenTransform() override;
    int32_t colourModeId() override;
    void softproofConvert(int32_t width, int32_t height, unsigned char *pixels,
                          bool jobPage) override;
    QWidget *pixelRatioWidget() override;
    void checkRefineTile(page_element *element, int32_t band, int32_t needed, int32_t counter,
                         int32_t flag) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Asks the refine reader for a sharper page.
    void refine_page(int pagenum, int resolution);

public slots:
    void lastWinClosed();
    void closePreview();
    void init();
    void clear();

    // Printer and document.
    void on_button_changePrinter();
    void on_comboPrinterSelection_activated(int index);
    void newDocument();
    void releaseDocumentPages();

    // Undo.
    void undo();
    void on_signalPushUndostack();

    // Help.
    void help();
    void showManual();

    // Files handed over before and after the start-up.
    void loadFile(const QString &file);

    // Entry points of the window's other topics.
    void on_selection_changed();
    void on_button_next_clicked();
    void on_button_prev_clicked();
    void on_button_first_clicked();
    void on_button_last_clicked();
    void on_button_preview_clicked();
    void rotateCounterClockwise();
    void on_button_addFiles_clicked();
    void zoomIn();
    void zoomOut();
    void zoomFullPage();
    void on_button_toggleSettings();
    void newPreset();
    void deletePreset();
    void slotSelectPreset(int index);
    void on_but_toggleThumbInfo();
    void on_spinbox_editing_finished();
    void on_layoutWizard();
    void on_relayout1Document();
    void on_relayout2Document();
    void on_relayout4Document();
    void on_action_screenProfile();
    void toggleRulers();
    void toggleBackgroundColor();
    void on_measureunit_triggered(QAction *action);
    void on_dockWidget_closed();
    void on_thumbsSelectionChanged(const QItemSelection &selected);
    void tb_actionTriggered(QAction *action);
    void timerevent();
    void on_checkbox_clicked(int state);
    void on_comboPageFormat_activated(int index);
    void printSettingsChanged(int item);
    void on_signalRemoveItem(ImageItem *item);
    void on_item_dropped(ImageItem *item);
    void on_editor_zoomed(int steps);

    // Results of the reader threads.
    void slot_allPagesReceived(int pages, int state);
    void got_new_sourcepage(page *pg, int i, int refine, image *imgstruct);
    void slot_calculated_new_hirespage(int sourceid, int pageno);
    void reinit_softproof_done(int config_id);
    void slot_progressCounter(QString file, int progress);
    void printing_finished(int result, int jobID);
    void slot_error_message(QString title, QString message);
    int slot_request_PdfOptions(pdf_document *pdfdoc);

protected:
    // Asks the user how the objects follow a new paper size: the option, or -1.
    virtual int askRearrangeOption();
    // Takes the paper size choice with the rearrange option.
    virtual void on_comboPapersize_activated(int size, int rearrange);

private:
    // The active preferences store (the own one or the job engine's).
    prefs_class *prefs() const;
    // Thumbnail strip and page view entry points used by the document operations.
    void addPageThumbnail(int index);
    void insertPageThumbnail(int index);
    void removePageFromThumbnails(int index);
    void redrawPageThumbnail(int index);
    void renumberPageLabels(int from);
    void showSheet(int index, bool scroll);
    void drawPageBorders(bool full);
    void clearCanvasItems();
    void restorePageSize(const undoEntry &entry);
    // Stores the job's paper (1/1000 inch), the job value of new sheets and the borderless
    // expansion in the document, under its lock: the readers place new pages on it.
    void setDocumentPaper(const paperDimensions &paper, int32_t jobValue, int32_t borderlessExpand);
    // Shows the no-printer warning.
    void warnNoPrinter();
    // Title of the window's message boxes: "Quillforge" and the translated "Composer".
    QString boxTitle() const;

    double previewScale = 1.0;
    printjob *printJob = nullptr;
    int32_t softproofBusy = 0;
    InputThread *refineThread = nullptr;
    FigureEditor *editor = nullptr;
    void *screenTransform_ = nullptr;   // Little CMS transform to the screen, or null; owned
    int32_t lastPressedImage = 0;
    QList<ImageItem *> refreshItems;
    myMainWindow window;
    bool initialised = false;
    document doc;
    QList<page_element *> clipboardItems;
    prefs_class *ownPrefs = nullptr;
    QFileSystemWatcher hotfolderWatcher;
    QMap<QString, QString> activePresets;
    QMap<QString, QString> lastMediaSizes;
    QAction *pasteAction = nullptr, *undoAction = nullptr, *printAction = nullptr,
            *printExitAction = nullptr;
    myCanvas *scene = nullptr;
    QAction *actionLayoutWizard = nullptr, *actionRelayout1up = nullptr,
            *actionRelayout2up = nullptr, *actionRelayout4up = nullptr;
    QMenu *menuEdit = nullptr, *menuView = nullptr, *menuHelp = nullptr;
    QErrorMessage *errorMessage = nullptr;
    QMovie *busyMovie = nullptr;
    QIcon previewIcon;
    QTimer refreshTimer;
    QString hotfolderPath, hotfolderLockPath;
    bool hotfolderLocked = false;
    Ui_MainWindow ui;
    QAction *actionUnitCm = nullptr, *actionUnitInch = nullptr;
    QAction *actionShowRulers = nullptr, *actionWhiteBackground = nullptr,
            *actionScreenProfile = nullptr;
    QString lastPrinter;
    int32_t lastCustomPageWidth = 0, lastCustomPageHeight = 0;
    QString lastFilePath;
    QStringList pendingFiles;
    bool filesAccepted = false;
    QString pdfUserData;
    InputThread *inputThread = nullptr, *hiresThread = nullptr;
    int32_t lastHiresPage = -1;
    // Set while the results of stopped readers are taken in to be freed unseen.
    bool discardingResults = false;
    QSemaphore progressSemaphore;
    double softproofDpi = 0;
    int32_t printJobPending = 1;
    int32_t nextPageId = 123;
    int32_t currentPage = 0;
    QDir cacheDir;
    QDialog *printerSelectionDialog = nullptr;
    Ui_printer_selection *printerSelectionUi = nullptr;
    const qffilter_args *jobArgs = nullptr;
};

#endif
