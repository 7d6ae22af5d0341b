// Main: the composer's controller. It owns the main window with its form, menus and page editor,
// the print job, the composer's own preferences store, the composed document with its undo
// snapshots, the page sources with their three reader threads and the preview cache
// directory, and ends the program's event loop.
#ifndef QF_COMPOSER_MAINWINDOW_MAIN_H
#define QF_COMPOSER_MAINWINDOW_MAIN_H

#include "editor/document.h"
#include "editor/editorHost.h"
#include "mainwindow/hotfolder_inbox.h"
#include "mainwindow/page_list.h"
#include "mainwindow/relayout_geometry.h"
#include "sources/preview_records.h"
#include "mainwindow/myMainWindow.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

class FigureEditor;
class ImageItem;
class InputThread;
class QAction;
class QGraphicsRectItem;
class QProgressDialog;
class QDialog;
class QComboBox;
class Ui_dialog_screenicc;
class QDoubleSpinBox;
class QErrorMessage;
class QItemSelection;
class QMenu;
class QMovie;
class QAbstractButton;
class QLabel;
class QModelIndex;
class QPixmap;
class QToolButton;
class QVBoxLayout;
class MyListItemDelegate;
class thumbsModel;
class myCanvas;
struct image;
struct page;
struct pdf_document;
class Ui_printer_selection;
class Ui_dialog_changeFormat;
class Ui_layoutWizard;
class prefs_class;
struct page_element;
class printjob;
class printmonitor;
struct qffilter_args;

// The bounds on the memory held by tile pixmaps: images that no item shows lose their tiles
// above evictAbove bytes or when the free figure is below shortBelowMB; above squeezeAbove
// bytes tiles out of view are freed, the others scaled to what the view needs, and the
// preview scale lowered.
struct tile_memory_bounds {
    int64_t evictAbove = 536870911;
    int64_t squeezeAbove = 1073741823;
    int32_t shortBelowMB = 64;
    int32_t freeMB = 256;   // the free-memory figure this system takes
};

// The preferences store the composer works with: its own without a job file, else the job
// engine's; null before one is chosen.
class config;
extern prefs_class *g_composer_prefs;
// Set once the user started a print in this run.
extern bool jobPrinted;
// The unit of the custom size dialog (centimetres or inches per inch): 0 until it first opens
// with the window's unit, then the unit last chosen in it for the rest of the run.
extern double dialogUnitFactor;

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
    // Enables the object actions with a selection (Original Scale only for a picture of known
    // size), Undo exactly with more than one snapshot and Paste with a filled clipboard.
    void updateActionStates();
    // Sorts the tool bar's actions into object actions, Paste, Undo, Print and Print + Exit.
    void classifyToolbarActions();

    // ---- page view ----
    // Makes sheet index the shown one (clamped to the last), with its pictures on the canvas.
    void showSheet(int index, bool scroll);
    // Draws the shown sheet's paper with its margins or the borderless overlay; with
    // onlyBorderless only the overlay is drawn again.
    void drawPageBorders(bool onlyBorderless);
    // "Page %1 / %2" of the shown sheet.
    void updatePageLabel();
    // Schedules a repaint of every picture on the canvas.
    void repaintItems();
    // A row of the source strip for the element's image.
    void addSourceThumbnail(const page_element *element);
    // The print settings panel's widget of a preference item, or null.
    QWidget *findSettingWidget(int item) const;
    // A page arrived (refine 0: sheet index; 1: the image of that index got sharper tiles);
    // flag: the sheet is new (not the blank sheet a picture joined).
    void pageArrived(int index, int refine, bool flag);

    // ---- tiles and their memory ----
    // The resolution level for a wanted resolution, and that level's resolution (never
    // level 0's).
    int32_t levelForDpi(int32_t dpi, const image *img) const;
    int32_t levelDpiFor(int32_t dpi, const image *img) const;
    // Bytes held by the image's tile pixmaps.
    static int64_t tileBytes(const image *img);
    // Frees every tile pixmap of the image; the preview stays.
    void releaseTiles(image *img);
    // True when a picture on the canvas shows the image of that index.
    bool isImageShown(int32_t index) const;
    // The free-memory figure in MiB.
    int32_t freeMemoryMB() const { return memoryBounds.freeMB; }
    // Drops every pending tile request: the refine reader finds none.
    void cancelTileRequests();
    // Keeps the requests of the pictures on the canvas, lowered to what the view needs.
    void pruneTileRequests();
    // Counts the tile memory, shows it and frees tiles beyond the bounds.
    void updateMemoryStatus();
    // Records a tile request and sends it to the refine reader.
    void requestTileRefine(int32_t imageIndex, int32_t tile, int32_t dpi, int32_t stamp);
    // The warning box of a colour-space finding 2 to 5.
    void showColourSpaceWarning(int state);

    // ---- relayout, paper format and layout wizard ----
    // The rows of the source strip with their copy counts, in order.
    QList<source_row> relayoutSources() const;
    // Asks how the objects follow a new paper size (choice of the page size item; 0 the
    // custom size, whose width and height it also asks and stores): the option 0 keep, 1
    // scale, 2 rebuild, or -1 when cancelled.
    int runChangeFormatDialog(int choice);
    // Fills the custom size fields of form (limits, minimum borders, values) in the dialog's
    // unit from a width and height in inches.
    void fillCustomSizeFields(QWidget *form, double width, double height);
    // Selects the page size of description id again, shows it in the panel without a new
    // activation, and answers its choice index.
    int restorePageSize(int id);
    // Writes the unit's name into the unit label and the rulers' corner.
    void set_unit_label();
    // Asks for a preset name, proposing defaultName: the name, or a null text when cancelled.
    QString requestPresetName(const QString &defaultName);
    // The wizard's form while it is open, else null.
    Ui_layoutWizard *layoutWizardForm() const { return wizardUi; }

    tile_memory_bounds memoryBounds;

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
    QString lastMediaSize(const QString &queue) const { return lastMediaSizes.value(queue); }
    void setLastCustomSize(int32_t width, int32_t height)
    {
        lastCustomPageWidth = width;
        lastCustomPageHeight = height;
    }
    const QStringList &pendingFileList() const { return pendingFiles; }
    const QList<ImageItem *> &canvasItems() const { return refreshItems; }
    const QList<int32_t> &tiledImageList() const { return tiledImages; }
    double previewScaleValue() const { return previewScale; }
    int32_t highestHiresPage() const { return lastHiresPage; }
    QProgressDialog *importDialog() const { return importProgress; }
    QAction *relayoutAction(int n) const
    {
        return n == 1 ? actionRelayout1up : n == 2 ? actionRelayout2up : actionRelayout4up;
    }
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
    // A control of the print settings panel stored a value of its item.
    void settingStored(int item);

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
    // N-up relayout of every source row (1, 2 or 4 a sheet), on paper when one is given.
    void on_relayoutDocument(int nup, const paperDimensions *paper);
    // Cells of width x height (1/100 inch) with margin, or with count > 0 a thumbnail grid of
    // count columns; rotate turns pictures to the cells, crop fills the cells.
    void on_relayoutImages_Cells(int count, double width, double height, double margin,
                                 bool rotate, bool crop);
    void on_relayoutImages_Format(double width, double height, double margin, bool rotate,
                                  bool crop);
    void on_relayoutImages_Thumbs(int count, double margin);
    // A new paper: option 2 rebuilds from the sources first; 1 scales the objects, 0 keeps them.
    void layoutNewPageSize(const paperDimensions *paper, int option);
    // Gives every sheet the paper (1/100 inch), scaling the objects with scale.
    void relayoutObjects(const paperDimensions *paper, bool scale);
    // Makes page size choice size the job's paper and lays every sheet out on it with the
    // rearrange option (0 keep, 1 scale, 2 rebuild).
    virtual void on_comboPapersize_activated(int size, int rearrange);
    // The unit buttons of the rearrange dialog.
    void on_dlg_unitCB_clicked();
    // The wizard's preset buttons: select a preset, or save the size page into the selected one.
    void on_button_LayoutWizard();
    // The wizard's OK on the size page: the size checked against the sheet, then accepted.
    void on_LayoutWizard_OkButton();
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
    // Replaces the driver settings dialog in frameTrees with one for the current printer.
    void createConfigDialog();
    void on_signalRemoveItem(ImageItem *item);
    void on_item_dropped(ImageItem *item);
    void on_editor_zoomed(int steps);

    // Results of the reader threads.
    void slot_allPagesReceived(int pages, int state);
    void got_new_sourcepage(page *pg, int i, int refine, image *imgstruct);
    void slot_calculated_new_hirespage(int sourceid, int pageno);
    void reinit_softproof_done(int config_id);
    void slot_progressCounter(QString file, int progress);
    // A report of the print: the job is open (the first, result 0), or its end.
    void printing_finished(int result, int jobID);
    void slot_error_message(QString title, QString message);
    int slot_request_PdfOptions(pdf_document *pdfdoc);

protected:
    // Asks the user how the objects follow the new page size choice: the option, or -1.
    virtual int askRearrangeOption(int choice);

private:
    // The active preferences store (the own one or the job engine's).
    prefs_class *prefs() const;
    void clearCanvasItems();
    // Hides the canvas's measure widget and leaves no element selected.
    void dropSelection();
    void restorePageSize(const undoEntry &entry);
    // N-up relayout; push: one undo snapshot at the end.
    void relayoutNup(int nup, const paperDimensions *paper, bool push);
    // Places every object of plan on sheets made as copies of tmpl, adding each sheet's button.
    void placeRelayout(const relayout_plan &plan, const page &tmpl, int32_t perSheet,
                       const std::function<page_element *(const relayout_slot &, image *)> &make);
    Ui_dialog_changeFormat *formatDialogUi = nullptr;   // the open rearrange dialog's form
    Ui_layoutWizard *wizardUi = nullptr;                 // the open wizard's form
    // Stores the job's paper (1/1000 inch), the job value of new sheets and the borderless
    // expansion in the document, under its lock: the readers place new pages on it.
    void setDocumentPaper(const paperDimensions &paper, int32_t jobValue, int32_t borderlessExpand);
    // The document's paper after a paper change with rearrange option: the paper the change
    // gives the sheets, on which the job page's object is kept (0), scaled as the sheets'
    // objects are (1), or scaled and centred on the sheet (2); the sheets of job pages still
    // to come take it.
    void followPaperChange(int option);
    // Set by the first paper change in the window: from then on a job page that lands takes
    // the document's paper, also when its reader made it before the change.
    bool paperChangedInWindow = false;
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
    config *configDialog = nullptr;   // the driver settings dialog in frameTrees; owned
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
    QList<int32_t> tiledImages;   // images holding tile pixmaps, by index, no repeats
    int32_t timerTicks = 0;
    QProgressDialog *importProgress = nullptr;
    bool progressBusy = false;    // the progress slot runs (the dialog may process events)
    bool progressDone = false;    // an import ended while the slot ran
    ImageItem *pendingItem = nullptr;
    bool hasSelection = false;
    QList<QAction *> itemActions;
    QGraphicsRectItem *pageFrameItem = nullptr;
    int32_t darkBackground = 0;
    // Set while the results of stopped readers are taken in to be freed unseen.
    bool discardingResults = false;
    double softproofDpi = 0;
    int32_t printJobPending = 1;
    int32_t nextPageId = 123;
    int32_t currentPage = 0;
    QDir cacheDir;
    QDialog *printerSelectionDialog = nullptr;
    Ui_printer_selection *printerSelectionUi = nullptr;
    const qffilter_args *jobArgs = nullptr;

    // ---- printing ----
public:
    // The absolute path of a free file name in the cache directory for a file taken over
    // (created empty, so no one else takes it); empty when none can be made.
    QString getSavePath(const QString &source, const QString &extension);
    // The print monitor of the print under way, or null.
    printmonitor *printMonitor_() const { return printMonitor; }
    // The exit status the last print leaves the composer: 0 after a print that succeeded or
    // was cancelled (or none), a failure status after a failed one, so that the user daemon
    // prints the job without a window.
    int printExitStatus() const;

public slots:
    // Prints the chosen sheets (action 14 Print, 15 Print + Exit).
    void on_but_print_clicked(int action);
    // Starts the print in the refine reader.
    void slot_print_job();
    // The monitor is done: released, and after Print + Exit the composer ends.
    void slot_printdialog_finished(int status);

private:
    // Shows a box of the window's kind (icon, "Notice" or "Error" heading, text).
    void showPrintBox(int icon, const QString &heading, const QString &text);

    printmonitor *printMonitor = nullptr;
    bool printStartReported = false;   // the print under way reported its open job
    int printFailure = 0;              // the failure of the last print, 0 for none

    // ---- window settings, print settings panel, printing presets, screen profile ----
public:
    // Slots of screen profile files.
    static constexpr int screen_icc_slots = 3;
    // The window settings file: <data location>/settings.ini.
    static QString windowSettingsPath();
    // Reads the window settings file into the window and the members it keeps (missing keys
    // give their defaults).
    void loadWindowSettings();
    // Writes the window settings file safely: 0, or -9 after one box saying so (the old file
    // stays whole).
    int saveWindowSettings();
    // Three profile paths for the slots: entries beyond three dropped, missing ones, labels
    // and directories empty.
    static QStringList storableICCEntries(const QStringList &entries);
    const QStringList &screenProfileEntries() const { return screenICCEntries; }
    int32_t screenProfileIndex() const { return activeScreenICCIndex; }
    const QString &screenProfileDirectory() const { return lastICCPath; }
    void setScreenProfiles(const QStringList &entries, int32_t index, const QString &directory)
    {
        screenICCEntries = entries;
        activeScreenICCIndex = index;
        lastICCPath = directory;
    }
    const QMap<QString, QString> &activePresetMap() const { return activePresets; }
    const QMap<QString, QString> &lastMediaSizeMap() const { return lastMediaSizes; }
    void setActivePreset(const QString &queue, const QString &name) { activePresets[queue] = name; }
    const QString &lastPrinterName() const { return lastPrinter; }
    const QString &lastFileDirectory() const { return lastFilePath; }
    void setLastFilePath(const QString &path) { lastFilePath = path; }

    // The panel's label object of a bound item, or null.
    QWidget *settingLabel(int item) const;
    // Binds a row of the print settings panel once: fills it from the store, sets "qfi" and
    // connects it; the combo box for combo rows, else null.
    QComboBox *setupPrintSetting(int item);
    // Reads one row again from the store without signals (nothing for an item without row).
    void refreshPrintSetting(int item);
    // Hides label and control of the ink set, feed and tray below two choices.
    void hideSingleChoiceSetting(int item);
    // Reads the whole panel again and the document's mirrors of the print settings.
    void refreshPrintSettingsPanel();
    // Applies a value of an item (index -1: its current value, without user action).
    void combodelegate_selection_changed(int item, int index);
    // Drops the tiles of job pages and of image files converted with the settings' profile.
    void releaseSettingDependentTiles();
    // Applies printing preset index of the current queue; keepPageSize keeps the page size.
    void applyPrintingPreset(int index, bool keepPageSize);
    // Fills the preset box with "Standard Settings" and the queue's presets, the active one
    // selected.
    void fillPresetCombo();
    static bool isGreyColourMode(int id);
    // Soft-proof rebuilds asked of the input thread, and the request id of the last one.
    int32_t softproofRebuilds() const { return rebuildsRequested; }
    int32_t lastSoftproofRebuildId() const { return lastRebuildId; }
    int32_t softproofState() const { return softproofBusy; }

    // ---- screen profile ----
    // A Little CMS profile from a whole file, or null (a file that opens but is no profile
    // shows the load error).
    void *loadScreenICCFile(const QString &path);
    void showICCLoadError();
    // Replaces the screen transform by one from sRGB to screen (closed here); nothing for null.
    void createScreenICCTransform(void *screen);
    // The profile's description (at most 62 characters), the sRGB text for none.
    QString screenProfileDescription(void *profile);
    void setScreenICCInfo(void *profile);
    // Builds the screen transform from the saved slot at start.
    void loadStartupScreenProfile();
    uint32_t screenTransformStamp() override { return screenTransformGeneration; }
    Ui_dialog_screenicc *screenProfileForm() const { return screenIccUi; }
    // The driver settings dialog in the side panel, or null.
    config *settingsDialog() const { return configDialog; }

public slots:
    void on_combo_selection_changed(int index);
    void on_setting_clicked();
    void setSoftProofAnimation(int frame);
    void on_ICCradio_selected(int id);
    void on_button_ICCFileSelect();

private:
    // Reads one bound control from the store, its signals blocked.
    void readPrintSetting(int item);
    // Selects the page size of a description id in the store and the panel.
    void selectPageSizeChoice(int descriptionId);
    // Starts a soft-proof rebuild now, or marks one more wanted while one runs.
    void requestSoftproofRebuild();
    void startSoftproofRebuild();

    void dropScreenTransform();

    int32_t rebuildsRequested = 0;
    int32_t lastRebuildId = 0;
    QDialog *screenIccDialog = nullptr;
    Ui_dialog_screenicc *screenIccUi = nullptr;
    uint32_t screenTransformGeneration = 1;

private:
    QStringList screenICCEntries;   // profile paths of the three slots
    int32_t activeScreenICCIndex = -1;   // 0 to 2 a slot, 3 the built-in sRGB profile
    QString lastICCPath;   // directory of the last profile picked

    // ---- the sheet and source strips ----
public:
    // Adds the button of sheet index to the sheet strip with the gap row below it (the first
    // also gets gap row 0 and fits the view); with addSourceRow the sheet's first element
    // gets a source row too. Without addButton only a strip without gap rows gets one.
    void addPageThumbnail(int index, bool addSourceRow = false, bool addButton = true);
    // addPageThumbnail without a source row, with the button.
    void insertPageThumbnail(int index);
    // Removes every sheet button and every gap row but the first, in one pass.
    void clearPageThumbnails();
    // Sets every number label after from to its own index.
    void renumberPageLabels(int from);
    // Renders sheet index again and sets the result on its button; the shown sheet's.
    void redrawPageThumbnail(int index);
    void redrawShownPageThumbnail();
    // Renders the sheet's elements by stacking order (sorting them) from their previews into
    // pixmap, its non-printable margins white.
    void drawSheetThumbnail(QPixmap &pixmap, page &sheet);
    thumbsModel *sourceStripModel() const { return thumbModel; }
    MyListItemDelegate *sourceStripDelegate() const { return thumbDelegate; }
    const QList<QAbstractButton *> &sheetButtons() const { return pageButtons; }
    const QList<QToolButton *> &insertButtons() const { return plusButtons; }
    const QList<QLabel *> &sheetNumberLabels() const { return pageNumberLabels; }

public slots:
    // Builds gap row pageno: the insert button, the number of the sheet above it and that
    // sheet's remove button.
    void addPlusButton(int pageno);
    // Removes the button of sheet index and the gap row below it; the rest is renumbered and
    // the strip's height set at the next turn of the event loop.
    void removePageFromThumbnails(int index);
    // A sheet button: shows the sheet it stands for.
    void on_thumb_clicked();
    // Shows the information of the row's source in the object information panel.
    void on_thumbsListView_activated(const QModelIndex &index);
    // The page view's operations that no control is connected to: turning the view by 22.5
    // degrees, the scene rectangle grown by 4/3 or shrunk by 3/4, and editing a cell of the
    // sending item view (column 0 edits column 1 of its row).
    void rotateClockwise();
    void enlarge();
    void shrink();
    void editCell(const QModelIndex &index);

private:
    // Puts a new, empty content frame into the sheet strip; the one there goes with the next
    // turn of the event loop, with everything in it.
    void newSheetStripContent();
    QVBoxLayout *sheetStripLayout() const;
    // The strip's content height for the buttons it holds, each thumbHeight pixels high.
    void setSheetStripHeight(int thumbHeight);
    // Sets the number labels after from and the strip's height at the next turn of the event
    // loop, in one pass for every removal before it.
    void settleSheetStripLater(int from);
    // Takes the item at position at out of the sheet strip; its widgets are deleted later.
    void discardStripItem(int at);

    thumbsModel *thumbModel = nullptr;
    MyListItemDelegate *thumbDelegate = nullptr;
    QList<QAbstractButton *> pageButtons;   // by sheet index
    QList<QToolButton *> plusButtons;       // by gap row: gap k lies above sheet k
    QList<QLabel *> pageNumberLabels;       // by gap row
    int labelsRenumberFrom = -1;            // of the pending strip settling, -1 for none
    QPointer<QObject> stripLeftovers;       // deletes the removed rows' widgets, later

    // ---- hot folder, editing and added files ----
public:
    // True when this composer holds the hot folder's lock (taken at the first success and
    // kept for the rest of the run).
    bool acquireHotfolderLock();
    // The watched hot folder and its lock file.
    const QString &hotfolderDirectory() const { return hotfolderPath; }
    const QString &hotfolderLockFile() const { return hotfolderLockPath; }
    // Scans of the hot folder so far (with or without the lock).
    int hotfolderScanCount() const { return hotfolderScans; }

    // The index of a tool bar action's object name (exact), or -1.
    static int toolbarActionIndex(const QString &objectName);
    // Deletes the selected objects (not their frames), then one snapshot.
    void deleteSelectedObjects();
    // Takes a picture (its frame first) off the canvas and its element off its sheet, and
    // frees both.
    void removeOneItem(ImageItem *item);
    // Inserts a sheet like sheet c (the last one for c past the end), without objects, at c.
    void insertSheet(int c);
    // Removes sheet index, refused for the last sheet.
    void removeSheet(int index);
    const QList<page_element *> &clipboard() const { return clipboardItems; }
    // The mode a file is handed to the reader with: 4096 for a PDF, EPS or PostScript
    // document (by its suffix in any case), else 0.
    static int loadModeOf(const QString &file);

public slots:
    // Object editing and the sheet commands.
    void on_but_copy_clicked();
    void on_but_paste_clicked();
    void on_but_rotate_clicked();
    void on_button_hcenter_clicked();
    void on_button_vcenter_clicked();
    void on_button_set_original_size_clicked();
    void on_button_fittopage_clicked();
    void on_button_fillpage_clicked();
    void on_spinbox_value_changed_filter(double value);
    void on_spinbox_value_changed(double value);
    void on_newPage_clicked();
    void on_button_removepage_clicked();
    // The hot folder changed: its completely written files are taken.
    void watchDirModified(const QString &path);
    // The retry a second after a file that was not taken yet.
    void timerFileAccess();

protected:
    // Hands a file to a reader's worker ("slot_loadExternalImage", queued).
    virtual void queueFileLoad(InputThread *reader, const QString &path, int mode);
    // Asks a reader's worker for pages first to last of an open document
    // ("slot_read_pdf_pages", queued).
    virtual void queuePdfPages(InputThread *reader, int docId, int firstPage, int lastPage);

private:
    // Finds the lock file and the hot folder, takes the lock, watches the folder and takes
    // what waits there already.
    void setupHotfolder();
    void scanHotfolder(const QString &path, bool directoryChanged);
    void centreSelectedObjects(bool horizontal, bool vertical);
    void scaleSelectedToSheet(bool fill);
    // Applies a measure box's value v (in the current unit) to the measured element.
    void applyMeasureBox(QDoubleSpinBox *box, double v);
    // The sheet a sheet strip button stands for, or -1.
    int sheetOfInsertButton(QObject *button) const;
    int sheetOfRemoveButton(QObject *button) const;

    hotfolder_lock hotfolderLock;
    hotfolder_inbox hotfolderInbox;
    bool hotfolderRetryPending = false;
    int hotfolderScans = 0;
};

#endif
