// The printer profiles dialog: construction, the filling from the store and the locale file,
// the profile list and the data table of the selected profile, the utility page look-ups and
// the dialog's own buttons.
#include "dialogs/ProfilePrefs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdio>
#include <cstring>
#include <new>

#include "dialogs/config_strings.h"
#include "dialogs/dialogs_resources.h"
#include "dialogs/new_profile_wizard.h"
#include "dialogs/profile_charts.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"
#include "ui_ProfilePrefs.h"

namespace {

// The first description id of a user profile.
const int first_user_id = 1000;
// Flags of item 143.
const int flag_linearization = 1;
// Bits of one mask, tested singly with &, so a profile can carry several at once: a value of 9 is
// a copy (8) with linearization (1).
const int flag_color_data = 2;
const int flag_icc = 4;
const int flag_copy = 8;
// The text number that ends the profile data rows.
const int rows_end = 172;
// The chart page whose presence enables the print button, and the measurement page.
const int chart_page = 103;
const int measurement_page = 107;
// Manual topics of the two tabs.
const int help_topic_profiles = 20;
const int help_topic_colorspaces = 21;
// Longest value the data table shows, in characters.
const int value_limit = 255;

// The item each kind of fillCombo fills from.
struct combo_kind_row {
    // Matched against the kind argument of fillCombo.
    int kind;
    // Store item whose choices fill the box.
    int item;
};
// A kind without a row here leaves fillCombo with no item, and it returns before touching the box.
const combo_kind_row combo_kinds[] = {
    {ProfilePrefs::kind_user_profiles, QFI_PAPER},    {ProfilePrefs::kind_paper_class, QFI_PROFILEPAPER},
    {ProfilePrefs::kind_quality, QFI_QUALITY},        {ProfilePrefs::kind_media_size, QFI_NEWSIZE},
    {ProfilePrefs::kind_input_slot, QFI_FEED},        {ProfilePrefs::kind_icm_method, QFI_AUXVALUE},
    {ProfilePrefs::kind_borderless, QFI_BORDERLESS},
};

// Null becomes an empty string, so store and locale look-ups can be passed in unchecked.
QString utf8(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

// The default file chooser: Qt's file dialogs.
QString qt_file_dialog(QWidget *parent, int kind, const QString &caption, const QString &start,
                       const QString &filter)
{
    // Only an export names a file that may not exist yet; every other kind picks an existing one.
    // Both dialogs return an empty string when cancelled.
    if (kind == PROFILE_FILE_EXPORT)
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

} // namespace

// Rows appear in the data table in this order. Each holds a text number, the fallback label and
// either a store item or a row_ code that showProfileData handles itself; a 0 item is passed over
// there. The loop stops on the text number rows_end, so that entry must stay last.
const profile_data_row ProfilePrefs::profile_data_rows[] = {
    {136, "File name", 0},
    {137, "Id", 0},
    {138, "Status", row_status},
    {139, "Cartridge", row_cartridge},
    {140, "Linearization", row_linearization},
    {141, "Color data", row_color_data},
    {142, "Driver", QFI_PAPERDRIVER},
    {143, "User", QFI_PAPERUSERNAME},
    {144, "Paperclass", 0},
    {145, "Paper manufacturer", QFI_PAPERMAKER},
    {146, "Paper", QFI_PAPERNAME},
    {147, "Ink manufacturer", QFI_PAPERINKMAKER},
    {148, "Ink", QFI_PAPERINKNAME},
    {rows_end, nullptr, 0},
};

ProfilePrefs::ProfilePrefs(QWidget *parent)
    : QDialog(parent), form(nullptr), prefs(nullptr), locale(nullptr), colour_printer(true)
{
    std::memset(&request, 0, sizeof(request));
    qf_dialogs_init_resources();
    form = new Ui_ProfilePrefs;
    form->setupUi(this);
    char dir[QF_PATH_MAX];
    g_os->clear_dir_name(dir);
    colorspace_dir = QDir(QFile::decodeName(dir));
    setWindowTitle(tr("Tintwell Profiles"));
}

ProfilePrefs::~ProfilePrefs()
{
    // Both helpers were built with a pointer to this dialog, so they go while the form still
    // exists.
    wizard_.reset();
    // Removes the private directory of the measured data.
    charts_.reset();
    delete form;
}

// Looks up text n in config_strings, with def as the fallback, and decodes the result as UTF-8.
QString ProfilePrefs::text(int n, const char *def)
{
    return QString::fromUtf8(config_strings.get(n, def).c_str());
}

int ProfilePrefs::message(QMessageBox::Icon icon, const QString &text,
                          QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("Tintwell"), text, buttons, this);
    // Names and descriptions come from files: never taken as markup.
    box.setTextFormat(Qt::PlainText);
    // Blocks until the user answers and returns the button pressed.
    return box.exec();
}

void ProfilePrefs::storeFailed(const char *operation, int code)
{
    char line[160];
    // The buffer bounds the log line: a long operation name is cut, not overrun.
    std::snprintf(line, sizeof(line), "ProfilePrefs: %s failed (%d)", operation, code);
    g_os->printerror_text(line);
    message(QMessageBox::Critical,
            tr("Error: %1 failed (error code %2).")
                .arg(QString::fromLatin1(operation))
                .arg(code));
}

QString ProfilePrefs::chooseFile(int kind, const QString &caption, const QString &start,
                                 const QString &filter)
{
    // A chooser set in choose_file_ replaces Qt's dialogs entirely.
    return choose_file_ ? choose_file_(this, kind, caption, start, filter)
                        : qt_file_dialog(this, kind, caption, start, filter);
}

// Must run before the other methods that read the store, since the constructor leaves prefs null.
// The store and the locale file are borrowed and have to outlive the dialog. QF_ABORTED comes back
// before anything is shown, when the control cannot be allocated or opened; missing locale
// sections are only logged.
int ProfilePrefs::init(prefs_class *store, int config, localefile_class *file)
{
    // The dialog converts its own texts as UTF-8 and its paths through QFile: the process's
    // locale codec stays as it is.
    locale = file;
    prefs = store;
    control *c = new (std::nothrow) control();
    if (!c)
        return QF_ABORTED;
    // Closed with its last user: a command thread may still print with it after the dialog.
    control_.reset(c, [](control *utility) {
        utility->close();
        delete utility;
    });
    if (control_->open(prefs) != QF_OK) {
        // Dropping the pointer runs the deleter above, so close() is also called on a control
        // whose open failed.
        control_.reset();
        return QF_ABORTED;
    }
    config_strings.load(locale, config_string_defs);
    control_->select_config(config);

    // select_section returns 0 on success, and the get_text calls below name no section, so the
    // widget texts must all be read before the next section is selected.
    if (locale && locale->select_section("qfcfg_profiles_widgets") == 0) {
        config_strings.apply_to_widgets(this);
        form->tabProfiles->setTabText(
            0, utf8(locale->get_text("label_profiles_printer", "Printer profiles")));
        form->tabProfiles->setTabText(
            1, utf8(locale->get_text("label_profiles_spaces", "Color Spaces")));
        setWindowTitle(utf8(locale->get_text("window_profiles", "Tintwell profiles")));
    } else {
        g_os->printerror("locale section 'profile_widgets' not found");
    }
    if (locale && locale->select_section(QF_CONFIG_STRINGS_SECTION) == 0)
        config_strings.refresh();
    else
        g_os->printerror("locale section 'xqfconfig_strings' not found");

    const char *name = prefs->get_item_strval(QFI_NAME);
    const QString printer = name && name[0] ? utf8(name).left(40) : QStringLiteral("??");
    form->label_profiles_printername->setText(
        QStringLiteral("%1: %2").arg(text(5), printer.toHtmlEscaped()));
    showProfiles();
    return QF_OK;
}

void ProfilePrefs::showProfiles()
{
    // The cartridge colour item answers for the selected cartridge, so the loop selects each one
    // in turn and the user's choice is kept here to be put back. With colour values 0, 1, 0 the
    // loop ends on cartridge 2 with colour_printer true. No cartridges at all counts as not
    // colour.
    const int cartridge = prefs->get_item_value(QFI_CARTRIDGE);
    const int cartridges = prefs->get_item_count(QFI_CARTRIDGE);
    colour_printer = false;
    for (int i = 0; i < cartridges; i++) {
        prefs->set_item_value(QFI_CARTRIDGE, i);
        if (prefs->get_item_value(QFI_CARTRIDGECOLOR) == 1)
            colour_printer = true;
    }
    // Put back before the filling below, which reads the same store.
    prefs->set_item_value(QFI_CARTRIDGE, cartridge);

    fillColorSpaces();
    // Also fills the data table and sets the buttons, through showProfileData.
    fillCombo(form->ComboProfiles, kind_user_profiles);
    if (!colour_printer) {
        // Without a colour cartridge the profiles tab is locked, and the dialog opens on the
        // colour spaces instead.
        form->tab1->setEnabled(false);
        form->tabProfiles->setCurrentIndex(1);
    }
    // Asks findUtilityPage directly, because findChartPage would put up a warning box when the
    // printer has no pages.
    form->button_profiles_print->setText(findUtilityPage(measurement_page) >= 0 ? text(170)
                                                                                  : text(171));
    show();
    // Comes after show(), as the box blocks until it is closed and the dialog should already be
    // visible behind it.
    if (!colour_printer)
        message(QMessageBox::Warning, text(135));
}

// Each entry carries its store choice as item data, because skipped choices make box positions and
// store choices differ. The quality box only mirrors the store; the other kinds also write the
// selection back to it.
void ProfilePrefs::fillCombo(QComboBox *box, int kind)
{
    int item = -1;
    for (const combo_kind_row &row : combo_kinds)
        if (row.kind == kind)
            item = row.item;
    if (!box || item < 0)
        return;
    const int count = prefs->get_item_count(item);
    if (kind == kind_quality) {
        box->clear();
        for (int i = 0; i < count; i++)
            box->addItem(QStringLiteral("%1 (%2)").arg(utf8(prefs->get_itemval_text(item, i)).left(100),
                                                       utf8(prefs->get_itemval_key(item, i)).left(100)),
                         i);
        // findData gives -1 for a value that is not listed, which leaves the box with nothing
        // selected.
        box->setCurrentIndex(box->findData(prefs->get_item_value(item)));
        return;
    }
    const int current = prefs->get_item_value(item);
    box->clear();
    int selected = -1;
    for (int i = 0; i < count; i++) {
        // Hides the descriptions that are not user profiles. With ids 12, 1000, 1001 and current
        // choice 0, the box gets choices 1 and 2, selected becomes 1, the store is moved to 1 and
        // box position 0 is shown.
        if (kind == kind_user_profiles && prefs->get_itemval_id(item, i) < first_user_id)
            continue;
        box->addItem(utf8(prefs->get_itemval_text(item, i)), i);
        // The current choice when it is listed, else the first listed one.
        if (i == current || selected < 0)
            selected = i;
    }
    // With nothing listed, selected is still -1 and must not reach the store.
    if (box->count() > 0) {
        prefs->set_item_value(item, selected);
        box->setCurrentIndex(box->findData(selected));
    }
    // -1 tells showProfileData that there is no profile, which disables the buttons.
    if (kind == kind_user_profiles)
        showProfileData(box->count() > 0 ? selected : -1);
}

// Needs the two columns set up beforehand. The table takes ownership of the new items.
void ProfilePrefs::addDataRow(const QString &label, const QString &value)
{
    QTableWidget *t = form->table_profiledata;
    const int row = t->rowCount();
    t->insertRow(row);
    t->setItem(row, 0, new QTableWidgetItem(label));
    t->setItem(row, 1, new QTableWidgetItem(value.left(value_limit)));
}

// n is a choice of QFI_PAPER, not a position in the box; a negative n means no profile. Then
// flags, chart and redirected keep their zero values, so the buttons end up disabled, with export
// and verify hidden.
int ProfilePrefs::showProfileData(int n)
{
    QTableWidget *t = form->table_profiledata;
    int flags = 0;
    bool chart = false;
    bool redirected = false;
    if (n >= 0) {
        // Selects the profile in the store first: the get_item_value calls below take no profile
        // argument and answer for the selected one.
        prefs->set_item_id(QFI_PAPER, prefs->get_itemval_id(QFI_PAPER, n));
        flags = prefs->get_item_value(QFI_PAPERSTATE);
        redirected = prefs->get_item_value(QFI_DESCRIPTIONREDIRECTED) != 0;
        // May put up a warning box, when the printer has no utility pages.
        chart = findChartPage(chart_page) >= 0;
        const bool copy = (flags & flag_copy) != 0;
        t->setRowCount(0);
        t->setColumnCount(2);
        t->setHorizontalHeaderLabels({text(151), QString()});
        t->verticalHeader()->hide();
        // Stretching is off while the columns are measured and comes back on at the end, so the
        // last column then takes the remaining width.
        t->horizontalHeader()->setStretchLastSection(false);
        t->resizeColumnsToContents();
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::NoSelection);

        addDataRow(text(149), utf8(prefs->get_itemval_text(QFI_PAPER, n)));
        // A description below the user ids gets only its name and one fixed row.
        if (prefs->get_itemval_id(QFI_PAPER, n) < first_user_id) {
            addDataRow(text(162), text(163));
        } else {
            for (const profile_data_row *row = profile_data_rows + 1; row->text != rows_end; row++) {
                if (row->item == 0 || row->item == row_linearization)
                    continue;
                // Compares item numbers, so it relies on how these constants are ordered: an item
                // numbered between the two bounds is hidden for copies as well.
                if (copy && row->item >= QFI_PAPERINKMAKER && row->item <= QFI_PAPERNAME)
                    continue;
                const QString label = text(row->text, row->label);
                if (row->item == row_status) {
                    // A copy is judged by its linearization, any other profile by its colour data.
                    // Flags 9 give text 153 and flags 8 text 156, while flags 1, not being a copy,
                    // give text 154.
                    const int flag = copy ? flag_linearization : flag_color_data;
                    addDataRow(label, (flags & flag) ? text(153) : copy ? text(156) : text(154));
                } else if (row->item == row_cartridge) {
                    // The profile stores its cartridge as a choice number, which is turned into a
                    // name here; the quality below works the same way. This one table entry yields
                    // two rows, or four when the profile is not a copy.
                    addDataRow(label, utf8(prefs->get_itemval_text(
                                          QFI_CARTRIDGE, prefs->get_item_value(QFI_PAPERCARTRIDGE))));
                    addDataRow(text(96), utf8(prefs->get_itemval_key(
                                             QFI_QUALITY, prefs->get_item_value(QFI_PAPERQUALITY))));
                    if (!copy) {
                        addDataRow(text(84), utf8(prefs->get_itemval_text(QFI_PAPERCLASSTEXT, n)));
                        addDataRow(text(97),
                                   QString::number(prefs->get_item_value(QFI_PAPERMAXINK)));
                    }
                } else if (row->item == row_color_data) {
                    QString value;
                    if (flags & flag_color_data) {
                        if (flags & flag_icc) {
                            const QString file = utf8(prefs->get_itemval_text(QFI_PAPERICCDESCRIPTION, n));
                            // At most 25 + 200 characters plus a space and two brackets, 228 in
                            // all, so the closing bracket survives the cut in addDataRow.
                            value = QStringLiteral("%1 (%2)").arg(
                                text(159).left(25),
                                (file.isEmpty() ? QStringLiteral("void") : file).left(200));
                        } else {
                            value = prefs->get_item_value(QFI_PAPER3C) != 0 ? text(161) : text(160);
                        }
                    } else if (copy) {
                        QString pattern = text(157);
                        // The text holds a printf-style mark, which is replaced as plain text
                        // instead of being used as a format; left(200) does the work of its
                        // precision.
                        pattern.replace(QLatin1String("%.200s"),
                                        utf8(prefs->get_itemval_text(QFI_PAPERCLASSTEXT, n)).left(200));
                        value = pattern;
                    } else {
                        value = text(158);
                    }
                    addDataRow(label, value);
                } else {
                    addDataRow(label, utf8(prefs->get_itemval_text(row->item, n)));
                }
            }
        }
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    t->resizeRowsToContents();
    t->setAlternatingRowColors(true);

    const bool copy = (flags & flag_copy) != 0;
    // Chart printing needs the chart page and a profile that is not a copy.
    form->button_profiles_print->setEnabled(chart && !copy);
    for (QPushButton *b : {form->button_profiles_delete, form->button_profiles_import,
                           form->button_profiles_rename, form->button_profiles_export,
                           form->button_profiles_verify})
        b->setEnabled(n >= 0);
    form->button_profiles_export->setVisible((flags & flag_color_data) != 0);
    form->button_profiles_verify->setVisible(redirected);
    return 1;
}

// Returns the position of the first page whose type is page_id, not the id itself, or -1 when
// there is no such page or no open control. Position 0 is valid, so callers compare with >= 0.
int ProfilePrefs::findUtilityPage(int page_id)
{
    if (!control_)
        return -1;
    const int count = control_->get_page_count();
    for (int n = 0; n < count; n++) {
        const control_entry *e = control_->get_page_entry(n);
        if (e && e->type == page_id)
            return n;
    }
    return -1;
}

int ProfilePrefs::findChartPage(int page_id)
{
    // Without a control this stays silent, and findUtilityPage returns -1.
    if (control_ && control_->get_page_count() == 0) {
        message(QMessageBox::Warning, text(16));
        // No page at all: nothing to print, not page 0.
        return -1;
    }
    return findUtilityPage(page_id);
}

void ProfilePrefs::on_ComboProfiles_activated(int index)
{
    // The box position is not the store choice, which sits in the item data.
    const int choice = form->ComboProfiles->itemData(index).toInt();
    prefs->set_item_value(QFI_PAPER, choice);
    showProfileData(choice);
}

void ProfilePrefs::fillProfileCombo()
{
    fillCombo(form->ComboProfiles, kind_user_profiles);
}

int ProfilePrefs::shownProfileChoice()
{
    // The count is checked because the data of an empty box would convert to 0, which is a real
    // choice.
    return form->ComboProfiles->count() > 0 ? form->ComboProfiles->currentData().toInt() : -1;
}

void ProfilePrefs::on_button_profiles_new_clicked()
{
    // Built at the first use and kept, with its dialog.
    if (!wizard_)
        wizard_.reset(new new_profile_wizard(this));
    wizard_->run();
}

void ProfilePrefs::on_button_profiles_print_clicked()
{
    // Built at the first use and kept, with its dialogs and its private directory.
    if (!charts_)
        charts_.reset(new profile_charts(this));
    charts_->on_button_profiles_print_clicked();
}

void ProfilePrefs::on_button_profiles_exit_clicked()
{
    // Closes the dialog with the rejected result; choices already written to the store are not
    // undone here.
    reject();
}

void ProfilePrefs::on_button_profiles_verify_clicked()
{
}

void ProfilePrefs::on_tabProfiles_currentChanged(int tabidx)
{
    // Fits the row heights again each time the colour spaces tab comes to the front.
    if (tabidx == 1)
        form->table_colorSpaces->resizeRowsToContents();
}

void ProfilePrefs::on_button_profiles_help_clicked()
{
    g_os->open_manual_page(form->tabProfiles->currentIndex() == 1 ? help_topic_colorspaces
                                                                   : help_topic_profiles);
}
