// The driver settings dialog: construction of the category tree from the form's tiles, the
// binding of every input, the printer's option rows and the entry points of the main window.
#include "dialogs/config.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>

#include "dialogs/category_button.h"
#include "dialogs/config_data.h"
#include "dialogs/config_store.h"
#include "dialogs/halftone_presets.h"
#include "dialogs/show_screen_test_page.h"
#include "editor/editor_units.h"
#include "forms/forms_resources.h"
#include "ui_config.h"

// Shows the driver settings as a tree of collapsible categories and passes the main window's calls
// on to one shared config_data. Both constructors end in build(), which binds the inputs, moves
// the form's tiles into the tree and then loads the store's values. The order matters: resources
// and form come first, and the data needs its store before the features that select the categories
// can be read. The later entry points work on the same data and mostly reload or refill widgets.
void qf_config_init_resources()
{
    qf_forms_init_resources();
    Q_INIT_RESOURCE(dialogs);
}

namespace {

// A row's position is also its index in categories, and build() opens rows 0, 1 and 5 by number.
// Inserting or moving a row means adapting those numbers and the limit in categoryItem().
struct categoryEntry {
    const char *title;
    // A function rather than a pointer, because the tiles exist only after setupUi() has run.
    QWidget *(*page)(const Ui_config *);
    int kind;
};

// Kind 0 always shown, 1 DTF printers, 2 screen-printing printers, 3 always (with the length
// correction only for screen printing).
const categoryEntry category_table[] = {
    {QT_TRANSLATE_NOOP("config", "Main"), [](const Ui_config *u) -> QWidget * { return u->tileMain1; }, 0},
    {QT_TRANSLATE_NOOP("config", "Color"), [](const Ui_config *u) -> QWidget * { return u->tileColor1; }, 0},
    {QT_TRANSLATE_NOOP("config", "Color Balance"), [](const Ui_config *u) -> QWidget * { return u->tileBalance; }, 0},
    {QT_TRANSLATE_NOOP("config", "Color Correction"), [](const Ui_config *u) -> QWidget * { return u->tileInk_Ctrl; }, 0},
    {QT_TRANSLATE_NOOP("config", "Ink"), [](const Ui_config *u) -> QWidget * { return u->tileInkPlus; }, 0},
    {QT_TRANSLATE_NOOP("config", "Screen Printing"), [](const Ui_config *u) -> QWidget * { return u->tileScreenPrint; }, 2},
    {QT_TRANSLATE_NOOP("config", "DTF"), [](const Ui_config *u) -> QWidget * { return u->tileDTF; }, 1},
    {QT_TRANSLATE_NOOP("config", "Options"), [](const Ui_config *u) -> QWidget * { return u->tileXtra; }, 3},
    {nullptr, nullptr, 0},
};

void copyTreeLook(QWidget *w, QTreeWidget *tree)
{
    w->setAutoFillBackground(true);
    w->setPalette(tree->palette());
    w->setBackgroundRole(tree->backgroundRole());
    w->setStyle(tree->style());
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
}

// The spacer that follows a widget in a box layout.
QSpacerItem *spacer_after(QLayout *layout, QWidget *w)
{
    if (!layout)
        return nullptr;
    // Stops one item early because the following item is read. The result is null when the widget
    // is last, is not in the layout or is followed by something other than a spacer.
    for (int i = 0; i + 1 < layout->count(); i++)
        if (layout->itemAt(i)->widget() == w)
            return layout->itemAt(i + 1)->spacerItem();
    return nullptr;
}

} // namespace

// Wraps the store in an adapter that the dialog owns; build() then creates the data on top of it.
// The plain pointer is kept too, for the two test page slots.
config::config(prefs_class *store, printjob *job, QWidget *container, bool havePrintJob)
    : QDialog(nullptr), ownStore(new prefs_config_store(store)), prefs(store), printJob(job)
{
    build(container, havePrintJob);
}

config::config(config_store *store, printjob *job, QWidget *container, bool havePrintJob)
    : QDialog(nullptr), printJob(job)
{
    (void)ownStore;
    // Created here so that build() finds data present and does not attach ownStore, which this
    // constructor leaves empty.
    data = config_data::create();
    if (data)
        data->prefs = store;
    build(container, havePrintJob);
}

void config::build(QWidget *container, bool havePrintJob)
{
    ui = new Ui_config;
    qf_config_init_resources();
    QFont font9 = font();
    font9.setPointSize(9);
    if (container)
        container->setFont(font9);
    ui->setupUi(this);

    categoryTree = new QTreeWidget;
    if (container && container->layout())
        container->layout()->addWidget(categoryTree);
    categoryTree->show();
    categoryTree->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    categoryTree->setColumnCount(1);
    categoryTree->setFocusPolicy(Qt::NoFocus);

    if (!data) {
        data = config_data::create();
        if (data)
            data->prefs = ownStore.get();
    }
    // Without data the tree stays empty. setDocumentMode(), refreshTiles() and updateMeasureUnit()
    // test data again for this case.
    if (!data)
        return;
    data->unitFactor = unitFactor;
    data->dialog = this;
    data->screenPrintSpacer = spacer_after(ui->tileScreenPrint->layout(), ui->frameScreenPrinting);
    data->documentMode = havePrintJob;
    bindWidgets(page_all, data, this, this);

    const int grow = ui->frameMultiblack->sizeHint().height() + 16;
    ui->tileScreenPrint->setMinimumHeight(ui->tileScreenPrint->minimumHeight() + grow);

    const QPalette palette;
    // The theme counts as dark when its text is lighter than its background, for example lightness
    // 230 on 50.
    const bool dark = palette.color(QPalette::WindowText).lightness() >
                      palette.color(QPalette::Window).lightness();

    categoryTree->setFont(font9);
    categoryTree->setAnimated(true);
    categoryTree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    categoryTree->setRootIsDecorated(false);
    categoryTree->setIndentation(0);
    categoryTree->setUniformRowHeights(false);
    categoryTree->setSelectionMode(QAbstractItemView::NoSelection);
    categoryTree->setExpandsOnDoubleClick(false);
    categoryTree->header()->setStretchLastSection(false);
    categoryTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    const int features = data->prefs->get_item_value(config_item_gui_features);
    const bool screen = (features & gui_feature_screen_printing) != 0;
    const bool dtf = (features & gui_feature_dtf) != 0;
    for (int n = 0; category_table[n].title; n++) {
        const categoryEntry &entry = category_table[n];
        // A skipped row gets no entry in categories, and later rows keep their table index.
        // Without screen printing, DTF is still categories[6] although it is the sixth item of the
        // tree.
        if ((entry.kind == 1 && !dtf) || (entry.kind == 2 && !screen))
            continue;
        auto *top = new QTreeWidgetItem;
        categoryTree->addTopLevelItem(top);
        auto *header = new QtCategoryButton(tr(entry.title), categoryTree, top, dark);
        copyTreeLook(header, categoryTree);
        categoryTree->setItemWidget(top, 0, header);
        // The page sits in a child item, so expanding or collapsing the top item shows or hides
        // it.
        auto *child = new QTreeWidgetItem;
        child->setFlags(child->flags() & ~Qt::ItemIsEnabled);
        top->addChild(child);
        QWidget *page = entry.page(ui);
        page->setParent(categoryTree);
        page->setFont(font9);
        categoryTree->setItemWidget(child, 0, page);
        copyTreeLook(page, categoryTree);
        if (entry.kind == 3)
            ui->frameLengthCorrection->setVisible(screen);
        categories[n] = top;
    }

    const int options = data->prefs->get_item_count(184);
    // Labels and boxes are looked up by object name, numbers 0 to 20, and a missing one is passed
    // over. With 3 options, rows 0 to 2 are shown and the frame below is limited to 3 * 38 - 5 =
    // 109 pixels.
    for (int j = 0; j <= 20; j++) {
        auto *label = ui->tileXtra->findChild<QLabel *>(QStringLiteral("label_Opt%1").arg(j));
        auto *box = ui->tileXtra->findChild<QComboBox *>(QStringLiteral("comboOpt%1").arg(j));
        const bool shown = j < options;
        if (label) {
            label->setVisible(shown);
            if (shown)
                label->setText(QString::fromUtf8(data->prefs->get_itemval_text(184, j)));
        }
        if (box)
            box->setVisible(shown);
    }
    // No options leave the frame no room at all (a negative height is no size).
    if (auto *frame = ui->tileXtra->findChild<QFrame *>(QStringLiteral("frameOptions")))
        frame->setMaximumHeight(std::max(0, options * 38 - 5));

    // The shown tiles were reparented to the tree above, so both roots move there before
    // syncWithPrefs() works with data.
    data->lookupRoot = categoryTree;
    data->pageRoot = categoryTree;
    syncWithPrefs(data, sync_load);

    scrollEater = new ScrollEater;
    // Has to follow the loop that moves the pages, since findChildren() sees only what is already
    // under the tree. An input added later needs the filter installed separately.
    for (QComboBox *box : categoryTree->findChildren<QComboBox *>())
        box->installEventFilter(scrollEater);
    for (QSlider *slider : categoryTree->findChildren<QSlider *>())
        slider->installEventFilter(scrollEater);

    categoryTree->header()->hide();
    categoryTree->setHeaderHidden(true);
    categoryTree->verticalScrollBar()->setSingleStep(12);
    categoryTree->verticalScrollBar()->setPageStep(1);

    connect(ui->but_TesterPage, &QPushButton::clicked, this, &config::my_button_TestPage_clicked);
    connect(ui->but_Adjust_DotGain, &QPushButton::clicked, this,
            &config::my_button_AdjustDotGain_clicked);
    ui->labelDithering->hide();
    ui->comboDithering->hide();

    if (categories[0])
        categories[0]->setExpanded(true);
    ui->tileScreenPrint->setMinimumHeight(ui->tileScreenPrint->minimumHeight() + grow);
    if (categories[1])
        categories[1]->setExpanded(true);
    // The test is needed because this category is skipped for printers without screen printing. It
    // starts open when item 220 is not zero.
    if (categories[5])
        categories[5]->setExpanded(data->prefs->get_item_value(220) != 0);
}

config::~config()
{
    // The data goes first, while the widgets it was bound to still exist. Deleting the tree then
    // takes the headers and the tiles moved into it, and deleting ui frees only the struct of
    // pointers.
    config_data::destroy(data);
    delete categoryTree;
    delete ui;
    delete scrollEater;
}

QTreeWidgetItem *config::categoryItem(int n) const
{
    // 8 is the number of rows in category_table before its terminator.
    return n >= 0 && n < 8 ? categories[n] : nullptr;
}

void config::setDocumentMode(bool mode)
{
    // An unchanged mode returns early, so the colour space widgets are updated only on a real
    // switch.
    if (!data || data->documentMode == mode)
        return;
    data->documentMode = mode;
    updateColourSpaceWidgets(data);
}

void config::refreshTiles()
{
    if (data)
        syncWithPrefs(data, sync_load);
}

void config::updateMeasureUnit()
{
    if (!data)
        return;
    // fillCombo() receives only data, so the new factor must be copied there before the refill.
    data->unitFactor = unitFactor;
    fillCombo(data, 10);
}

int config::saveHalftonePreset(const QString &name, const QString &printer)
{
    return savePreset(data, name, printer, window());
}

int config::loadHalftonePreset(const QString &name, const QString &printer)
{
    return loadPreset(data, name, printer);
}

int config::deleteHalftonePreset(const QString &name, const QString &printer)
{
    // Unlike saving and loading, deleting needs only the names and not the current settings.
    return deletePreset(name, printer, window());
}

void config::my_button_TestPage_clicked()
{
    // The dialog writes the store directly: the settings shown follow once it has closed.
    if (prefs)
        show_screen_test_page(prefs, 0, [this] { refreshTiles(); });
}

void config::my_button_AdjustDotGain_clicked()
{
    // Differs from the test page slot only in the second argument. The callback captures this, so
    // the dialog must still exist when it runs.
    if (prefs)
        show_screen_test_page(prefs, 1, [this] { refreshTiles(); });
}
