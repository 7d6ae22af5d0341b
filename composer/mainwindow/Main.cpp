// Main: construction of the window with its form, menus, page editor and connections, the end
// of the start-up, closing the window and the destruction of the controller.
#include "mainwindow/Main.h"

#include "dialogs/config.h"
#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/myCanvas.h"
#include "editor/image.h"
#include "editor/page.h"
#include "mainwindow/MyListItemDelegate.h"
#include "mainwindow/myApplication.h"
#include "mainwindow/page_list.h"
#include "mainwindow/preview_cache_dir.h"
#include "mainwindow/thumbsModel.h"
#include "mainwindow/tool_button_style.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "sources/printjob.h"
#include "sources/printjobSource.h"
#include "system/os_class.h"

#include <QActionGroup>
#include <QErrorMessage>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMovie>
#include <QPixmapCache>
#include <QRegExpValidator>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>
#include <unistd.h>

// prefs() hands out this pointer, which may be null, so callers have to test it.
prefs_class *g_composer_prefs = nullptr;
bool jobPrinted = false;

namespace {

// Page numbers and ranges separated by commas, each comma followed by at most one blank.
const char page_range_pattern[] = "(\\d+|\\d+-\\d+)(,\\ {0,1}(\\d+|(\\d+-\\d+)))*";

// One entry of a menu built by the controller.
struct menu_entry {
    // Marked with QT_TR_NOOP in the tables and translated by tr when the menu is built.
    const char *text;
    const char *shortcut;
    void (Main::*slot)();
    bool checkable;
    bool enabled;
};

} // namespace

// Builds the window, with adding files disabled until initMainClass completes the start-up. The
// form is set up early, since the editor, the scene's links and the connections all refer to its
// widgets.
Main::Main(myCanvas *page_scene, const qffilter_args *args)
    : QObject(nullptr), window(nullptr), scene(page_scene), jobArgs(args)
{
    // Qt builds the standard cache path from these names, so they are set before initMainClass
    // asks for CacheLocation.
    QCoreApplication::setApplicationName(QStringLiteral("quillforge"));
    QCoreApplication::setOrganizationName(QStringLiteral("morvaly"));
    if (auto *app = qobject_cast<myApplication *>(QCoreApplication::instance()))
        connect(app, &myApplication::loadFileSignal, this, &Main::loadFile);
    // The limit is in kilobytes: 153600 is 150 MB.
    QPixmapCache::setCacheLimit(153600);

    doc.owner = this;
    doc.jobArgs = args;
    doc.softproofRequestId = 2;
    doc.offsetX = 50;
    doc.offsetY = 50;
    doc.thumbWidth = 135;

    busyMovie = new QMovie(QStringLiteral(":/img/gif-busy_big.gif"));
    // An animation that cannot be read leaves a null pointer, so code using busyMovie must test
    // it.
    if (!busyMovie->isValid()) {
        delete busyMovie;
        busyMovie = nullptr;
    }

    ui.setupUi(&window);
    ui.label_Systeminfo->hide();
    ui.frameUnderEditor->setStyleSheet(QString::fromLatin1(tool_button_style));
    ui.but_thumbInfo->setStyleSheet(QString::fromLatin1(tool_button_style));
    // Job and printer names are shown as they are, never as markup.
    ui.label_jobname->setTextFormat(Qt::PlainText);

    ui.comboPages->clear();
    ui.comboPages->addItems({tr("All Pages"), tr("Odd Pages Only"), tr("Even Pages Only")});
    ui.comboPages->setCurrentIndex(0);
    ui.checkPrintRange->setChecked(false);
    ui.edit_printrange->setEnabled(false);
    connect(ui.checkPrintRange, &QCheckBox::stateChanged, this, &Main::on_checkbox_clicked);

    previewIcon = ui.but_preview->icon();
    window.statusBar()->hide();
    window.show();
    connect(&window, &myMainWindow::close_request, this, &Main::closePreview);

    errorMessage = new QErrorMessage(window.window());
    // A null scene is allowed: its uses here are guarded, and the editor is then built without
    // one.
    if (scene)
        scene->mainWindow = this;

    editor = new FigureEditor(scene, &window);
    ui.splitter_2->setCollapsible(0, false);
    ui.splitter_2->setCollapsible(1, false);
    ui.viewcontainer->addWidget(editor);
    // A scroll area receives drops on its viewport, so enabling them on the editor alone would not
    // be enough.
    editor->viewport()->setAcceptDrops(true);
    if (scene) {
        // The scene gets pointers to the document and to the form's widgets. It outlives the
        // controller, so a pointer added here also needs clearing in the destructor.
        scene->sourceSet = &doc;
        scene->pixelInfo = ui.label_pixel_info;
        scene->colourInfo = ui.label_color_info;
        scene->spinX = ui.spinX;
        scene->spinY = ui.spinY;
        scene->spinW = ui.spinW;
        scene->spinH = ui.spinH;
    }
    ui.label_pixel_info->hide();
    ui.label_color_info->hide();

    ui.but_preview->setCheckable(true);
    ui.frame_printersettings->hide();
    ui.frame_objinfo->hide();

    undoAction = ui.actionUndo;
    pasteAction = ui.actionPaste;
    printAction = ui.actionPrint;
    printExitAction = ui.actionPrintExit;
    classifyToolbarActions();
    // Printing waits for the end of the job's pages.
    for (QAction *a : {printAction, printExitAction})
        if (a)
            a->setEnabled(false);

    if (scene) {
        connect(scene, &QGraphicsScene::selectionChanged, this, &Main::on_selection_changed);
        connect(scene, &myCanvas::signalPushUndo, this, &Main::on_signalPushUndostack);
        connect(scene, &myCanvas::signalRemoveItem, this, &Main::on_signalRemoveItem);
    }
    connect(editor, &FigureEditor::itemDropped, this, &Main::on_item_dropped);
    connect(editor, &FigureEditor::zoom, this, &Main::on_editor_zoomed);
    connect(ui.button_next, &QToolButton::clicked, this, &Main::on_button_next_clicked);
    connect(ui.button_prev, &QToolButton::clicked, this, &Main::on_button_prev_clicked);
    connect(ui.button_first, &QToolButton::clicked, this, &Main::on_button_first_clicked);
    connect(ui.button_last, &QToolButton::clicked, this, &Main::on_button_last_clicked);
    connect(ui.but_preview, &QToolButton::clicked, this, &Main::on_button_preview_clicked);
    connect(ui.but_rotateView, &QToolButton::clicked, this, &Main::rotateCounterClockwise);
    // initMainClass turns this on once the job's source is in place.
    ui.button_addFiles->setEnabled(false);
    connect(ui.button_addFiles, &QPushButton::clicked, this, &Main::on_button_addFiles_clicked);
    connect(ui.but_zoomin, &QToolButton::clicked, this, &Main::zoomIn);
    connect(ui.but_zoomout, &QToolButton::clicked, this, &Main::zoomOut);
    connect(ui.but_zoomFull, &QToolButton::clicked, this, &Main::zoomFullPage);
    connect(ui.but_showSettings, &QPushButton::clicked, this, &Main::on_button_toggleSettings);
    connect(ui.but_changePrinter, &QPushButton::clicked, this, &Main::on_button_changePrinter);
    connect(ui.but_newPreset, &QPushButton::clicked, this, &Main::newPreset);
    connect(ui.but_deletePreset, &QPushButton::clicked, this, &Main::deletePreset);
    // activated reports a choice by the user only; an index set from code does not reach
    // slotSelectPreset.
    connect(ui.combo_presets, QOverload<int>::of(&QComboBox::activated), this,
            &Main::slotSelectPreset);
    connect(ui.but_thumbInfo, &QPushButton::clicked, this, &Main::on_but_toggleThumbInfo);
    for (MySpinBox *spin : {ui.spinX, ui.spinY, ui.spinW, ui.spinH})
        connect(spin, &QDoubleSpinBox::editingFinished, this, &Main::on_spinbox_editing_finished);
    if (scene)
        scene->measureWidget = ui.measureBox;

    // Menus: Edit, the screen profile entry of the form's Settings menu, View and Help.
    QMenuBar *bar = window.menuBar();
    // Adds the entries in table order and returns the actions in that same order, which the
    // numbered look-ups below rely on. Slots hang on triggered, which setChecked does not emit, so
    // checking an entry here calls nothing.
    auto build = [&](QMenu *menu, std::initializer_list<menu_entry> entries) {
        QList<QAction *> made;
        for (const menu_entry &e : entries) {
            QAction *a = menu->addAction(tr(e.text));
            if (e.shortcut)
                a->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
            a->setCheckable(e.checkable);
            if (e.checkable)
                a->setChecked(true);
            a->setEnabled(e.enabled);
            connect(a, &QAction::triggered, this, e.slot);
            made.append(a);
        }
        bar->addMenu(menu);
        return made;
    };
    menuEdit = new QMenu(tr("&Edit"), bar);
    QList<QAction *> edit = build(menuEdit, {
        {QT_TR_NOOP("Undo"), "Ctrl+Z", &Main::undo, false, true},
        {QT_TR_NOOP("Layout &Wizard"), "Ctrl+W", &Main::on_layoutWizard, false, true},
        {QT_TR_NOOP("Relayout &1up"), "Ctrl+1", &Main::on_relayout1Document, false, false},
        {QT_TR_NOOP("Relayout &2up"), "Ctrl+2", &Main::on_relayout2Document, false, false},
        {QT_TR_NOOP("Relayout &4up"), "Ctrl+4", &Main::on_relayout4Document, false, false},
    });
    // The index is the row in the table above: 0 is Undo, 1 the wizard, 2 to 4 the relayouts. A
    // row inserted there shifts these.
    actionLayoutWizard = edit[1];
    actionRelayout1up = edit[2];
    actionRelayout2up = edit[3];
    actionRelayout4up = edit[4];
    actionScreenProfile = ui.menuSettings->addAction(tr("Set screen ICC profile"));
    connect(actionScreenProfile, &QAction::triggered, this, &Main::on_action_screenProfile);

    auto *units = new QActionGroup(this);
    units->setExclusive(true);
    units->addAction(ui.actionCM);
    units->addAction(ui.actionInch);
    actionUnitCm = ui.actionCM;
    actionUnitInch = ui.actionInch;
    // Checking the action from code does not run on_measureunit_triggered, so the matching factor
    // is set by hand.
    actionUnitCm->setChecked(true);
    unitFactor = unit_factor_cm;
    connect(units, &QActionGroup::triggered, this, &Main::on_measureunit_triggered);

    menuView = new QMenu(tr("&View"), bar);
    QList<QAction *> view = build(menuView, {
        {QT_TR_NOOP("Show/Hide &Rulers"), "Ctrl+S", &Main::toggleRulers, true, true},
        {QT_TR_NOOP("&Zoom in"), "Ctrl++", &Main::zoomIn, false, true},
        {QT_TR_NOOP("Zoom &out"), "Ctrl+-", &Main::zoomOut, false, true},
        {QT_TR_NOOP("Rotate"), "Ctrl+R", &Main::rotateCounterClockwise, false, true},
        {QT_TR_NOOP("White &background"), "Ctrl+B", &Main::toggleBackgroundColor, true, true},
    });
    actionShowRulers = view[0];
    actionWhiteBackground = view[4];
    menuHelp = new QMenu(tr("&Help"), bar);
    build(menuHelp, {
        {QT_TR_NOOP("&About"), "F1", &Main::help, false, true},
        {QT_TR_NOOP("&Help"), "F2", &Main::showManual, false, true},
    });

    connect(ui.dockWidget_Settings, &QCloseDockWidget::closed, this, &Main::on_dockWidget_closed);

    init();
    currentPage = 0;
    doc.currentPage = 0;

    ui.thumbScrollArea->setWidgetResizable(true);
    newSheetStripContent();

    QListView *list = ui.thumbListView;
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(135, 120));
    list->setGridSize(QSize(160, 150));
    list->setSpacing(10);
    list->setMovement(QListView::Free);
    list->setResizeMode(QListView::Adjust);
    thumbModel = new thumbsModel(this);
    list->setModel(thumbModel);
    thumbDelegate = new MyListItemDelegate(list, this);
    list->setItemDelegate(thumbDelegate);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragDrop);
    list->viewport()->setAcceptDrops(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Active, QPalette::Base, QColor(220, 230, 230));
    list->setPalette(palette);
    list->setFocusPolicy(Qt::NoFocus);
    // setModel gives the view a new selection model, so this connection has to come after it; one
    // made earlier would be tied to the replaced model.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Main::on_thumbsSelectionChanged);
    connect(ui.toolBar, &QToolBar::actionTriggered, this, &Main::tb_actionTriggered);

    // Accepts lists such as "2,4-6" or "2, 4-6", but not two blanks after a comma. It tests the
    // form alone, not whether a page exists.
    ui.edit_printrange->setValidator(
        new QRegExpValidator(QRegExp(QString::fromLatin1(page_range_pattern)), ui.edit_printrange));
    // Lets eventFilter see the field lose focus while empty, which the pattern does not accept as
    // a complete range.
    ui.edit_printrange->installEventFilter(this);

    loadWindowSettings();
    set_unit_label();
    loadStartupScreenProfile();

    // The timer fires once, through the event loop, about 200 ms after its start; another round
    // needs another start.
    refreshTimer.setSingleShot(true);
    connect(&refreshTimer, &QTimer::timeout, this, &Main::timerevent);
    refreshTimer.start(200);
    updateActionStates();
}

// The window is a member, so its widgets live until this body has run, and saving the settings and
// the clean-up can still use them.
Main::~Main()
{
    refreshTimer.stop();
    // If initMainClass never ran, the stored window settings are left as they are.
    if (initialised)
        saveWindowSettings();
    // The pictures go before the elements they show; the scene outlives the controller.
    clearCanvasItems();
    if (scene) {
        scene->clear();
        scene->mainWindow = nullptr;
        scene->sourceSet = nullptr;
        scene->measureWidget = nullptr;
        scene->pixelInfo = scene->colourInfo = nullptr;
        scene->spinX = scene->spinY = scene->spinW = scene->spinH = nullptr;
        scene->selectedElement = nullptr;
    }
    if (initialised) {
        clearDocument(false);
        // The settings dialog works on the job and the store: it goes before them.
        delete configDialog;
        configDialog = nullptr;
    } else {
        // A start-up that ended before the document was set up still frees its sheets.
        resetUndo(doc, false);
        move_or_free_pages(doc.pages, nullptr, 0);
        releaseImages();
    }
    if (printJob) {
        // With a job still pending, cleanup is skipped but the object is freed all the same.
        if (!printJobPending)
            printJob->cleanup();
        delete printJob;
        printJob = nullptr;
    }
    // The shared pointer is left alone only when it refers to a store other than ownPrefs. It is
    // cleared before the store is destroyed, so prefs() cannot return freed memory.
    if (g_composer_prefs == ownPrefs || !ownPrefs)
        g_composer_prefs = nullptr;
    if (ownPrefs) {
        ownPrefs->close();
        prefs_class::destroy(ownPrefs);
        ownPrefs = nullptr;
    }
    dropScreenTransform();
    // The error box and the menus have parents in the window; deleting them first takes them off
    // their parents' lists, so they are not freed twice. busyMovie has no parent and would leak.
    delete errorMessage;
    delete busyMovie;
    delete menuEdit;
    delete menuView;
    delete menuHelp;
}

// Second stage of the start-up, after the constructor. It returns 0 in every case; a cache
// directory that cannot be made is only logged.
int Main::initMainClass()
{
    // Set first: from here on the destructor saves the window settings and clears the whole
    // document, even if a later step does not complete.
    initialised = true;
    createConfigDialog();
    // The print settings panel, then the queue's printing presets with the active one applied
    // (the page size of the job stays).
    for (int item : {int(QFI_PAGESIZE), int(QFI_CARTRIDGE), 61, 63, 64, int(QFI_COLORMODE), 68, 66, 67})
        setupPrintSetting(item);
    refreshPrintSettingsPanel();
    fillPresetCombo();
    // Neither index 0 nor -1, which an empty combo box gives, is applied.
    if (ui.combo_presets->currentIndex() > 0)
        applyPrintingPreset(ui.combo_presets->currentIndex(), true);

    softproofDpi = 30.0;
    if (printJob)
        printJob->setup_softproof(0, 0, 0, 0);
    doc.sources[0] = new printjobSource(printJob);

    // The preview cache of this process, private to the user.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The process id keeps two composers running at once from sharing a directory.
    QString own = base + QStringLiteral("/preview_pid%1").arg(getpid());
    if (make_private_cache_dir(own.toStdString()) != QF_OK && g_os)
        g_os->printerror("Main::initMainClass: the preview cache directory cannot be made");
    // Set before the reader threads start, and also when the directory could not be made.
    cacheDir.setPath(own);

    startReaderThreads();
    setupHotfolder();
    ui.frame_printersettings->show();

    filesAccepted = true;
    ui.button_addFiles->setEnabled(true);
    toggleBackgroundColor();
    // The queue is worked from the front after filesAccepted is set; takeFirst removes an entry
    // before loadFile runs, so the loop does not load it again.
    while (!pendingFiles.isEmpty())
        loadFile(pendingFiles.takeFirst());
    return 0;
}

// Puts 1 into an empty range field when it loses focus. The result is false in every case, so the
// field still handles the event itself.
bool Main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.edit_printrange && event->type() == QEvent::FocusOut &&
        ui.edit_printrange->text().isEmpty())
        ui.edit_printrange->setText(QStringLiteral("1"));
    return false;
}

// The exit code tells whoever started the program whether jobPrinted was set: 0 if so, 1 if not.
void Main::lastWinClosed()
{
    QCoreApplication::exit(jobPrinted ? 0 : 1);
}

void Main::closePreview()
{
    // A single entry on the undo stack does not count as a change, so the question is asked from
    // the second on.
    if (doc.undoStack.size() > 1) {
        QMessageBox box(QMessageBox::Warning, boxTitle(),
                        QStringLiteral("<b>%1:</b><br/>").arg(tr("Warning")) +
                            tr("You have applied changes to the output document. Exit without "
                               "printing and discard changes?"),
                        QMessageBox::Ok | QMessageBox::Cancel, &window);
        box.setDefaultButton(QMessageBox::Ok);
        // Escape or closing the box gives Cancel, which keeps the window open; Ok, the default
        // button, discards the changes.
        if (box.exec() != QMessageBox::Ok)
            return;
    }
    QCoreApplication::exit(1);
}

void Main::init()
{
    // QGraphicsScene::clear deletes every item in the scene, so the pointers held here and in the
    // scene are dropped first and none is left dangling.
    refreshItems.clear();
    pendingItem = nullptr;
    pageFrameItem = nullptr;
    if (scene) {
        scene->provisionalItem = nullptr;
        scene->clear();
    }
    zoomFactor = 1.0;
    toggleBackgroundColor();
}

// Empties the scene as init does, but zoom and background stay as they are.
void Main::clear()
{
    refreshItems.clear();
    pendingItem = nullptr;
    pageFrameItem = nullptr;
    if (scene) {
        scene->provisionalItem = nullptr;
        scene->clear();
    }
}

void Main::createConfigDialog()
{
    delete configDialog;
    // Matters when there are no preferences: the early return then leaves null, not the address of
    // the deleted dialog.
    configDialog = nullptr;
    if (!prefs())
        return;
    configDialog = new config(prefs(), printJob, ui.frameTrees, doc.havePrintJob != 0);
    // The old dialog needs no disconnect, as Qt drops a connection when its sender is destroyed.
    connect(configDialog, &config::settingsChanged, this, &Main::printSettingsChanged);
}

prefs_class *Main::prefs() const
{
    return g_composer_prefs;
}

QString Main::boxTitle() const
{
    // The name stays untranslated. Passing both values to one arg call replaces the markers in a
    // single step, so a marker inside a translation is not expanded.
    return QStringLiteral("%1 %2").arg(QStringLiteral("Quillforge"), tr("Composer"));
}
