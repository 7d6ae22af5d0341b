// The new profile wizard: the first page follows the printer (cartridges, paper classes and
// qualities refilled as each changes, the system driver's panel), Next checks the names
// before the summary, and OK creates the user paper and its profile entry through the store.
#include "dialogs/new_profile_wizard.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <cstring>
#include <memory>

#include "calibration/control.h"
#include "dialogs/config_strings.h"
#include "dialogs/dialogs_resources.h"
#include "dialogs/myIOCommand.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"
#include "ui_newProfileDialog.h"

// Leads the user through pages 0 to 2 of a modal dialog and turns the entered names and chosen
// settings into a user paper with a profile. run builds the dialog on first use, refills it and
// waits in exec while on_but_pressed moves wizard_page, with checkWizardPage deciding whether the
// next page may be shown. Combo choices go to the host's store as they are made, because later
// lists depend on them; after a cancel, run therefore selects the shown profile's paper again. On
// OK, create_profile writes the settings once more from the widgets before it adds the paper. This
// table gives showWizardPage the button flags of a page.
const uint8_t new_profile_wizard::wizard_page_flags[new_profile_wizard::wizard_pages] = {10, 14, 7};

namespace {

// Section of the wizard's widget texts.
const char *const widgets_section = "qfcfg_profiles2_widgets";
// Manual topic of the wizard.
const int help_topic = 23;
// Ink limits: the first entry and the last, in percent.
const int ink_limit_first = 100;
const int ink_limit_last = 300;
// The utility page of the ink limit test row.
const int ink_limit_page = 101;
// Longest name of a new paper, in characters.
const int paper_name_limit = 255;

// The entry fields with their labels and the items that take their texts (0: the paper's
// name).
struct entry_row {
    // Both names are object names looked up with findChild, so a rename in the form has to be made
    // here too.
    const char *entry;
    const char *label;
    int item;
};
// The index is shared: it is also the index in wizard_entries and the row in the entry and summary
// layouts. The paper's name has to stay at row 0, because create_profile hands that text to
// add_paper and starts its item loop at 1.
const entry_row entry_rows[new_profile_wizard::wizard_entry_count] = {
    {"entry_color_profilename", "label_color_profilename", 0},
    {"entry_color_user", "label_color_user", QFI_USERNAME},
    {"entry_color_manufacturer", "label_color_manufacturer", QFI_PAPERMAKERNAME},
    {"entry_color_product", "label_color_product", QFI_PAPERNAMETEXT},
    {"entry_color_inkmanufacturer", "label_color_inkmanufacturer", QFI_INKMAKER},
    {"entry_color_inkproduct", "label_color_inkproduct", QFI_INKNAME},
};

// The combo boxes of the first page and the items they set.
struct combo_row {
    // Matched against the sender's object name as well as used to find the box, so it must equal
    // the name in the form.
    const char *name;
    int item;
};
const combo_row combo_rows[] = {
    {"combo_cartridge", QFI_CARTRIDGE},   {"combo_paperclass", QFI_PROFILEPAPER},
    {"combo_quality", QFI_QUALITY},       {"combo_pagesize", QFI_NEWSIZE},
    {"combo_inputfeed", QFI_FEED},        {"combo_icmmethod", QFI_AUXVALUE},
    {"combo_borderless", QFI_BORDERLESS},
};

// Items a system-driver printer starts from at their description's default, in this order.
const int system_driver_defaults[] = {QFI_PAGESIZE, QFI_PROFILEPAPER, QFI_FEED, QFI_QUALITY};

// The summary rows after the six entries: the text number of the label.
const int summary_label_texts[] = {82, 83, 84, 96};
// Runs parallel to summary_label_texts and to the values array in checkWizardPage; a change of
// order must be made in all three.
const char *const summary_label_defaults[] = {"Ink saturation limit", "Cartridge", "Paper class",
                                              "Quality"};

// Text n of the numbered table.
QString text(int n, const char *def)
{
    return QString::fromStdString(config_strings.get(n, def));
}

// Null gives an empty string, so a text pointer from the store can be passed on without a test.
QString utf8(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

} // namespace

// The host is not deleted here and must outlive this object. The dialog is not made until the
// first run.
new_profile_wizard::new_profile_wizard(profile_dialog_host *h)
    : host(h), wizard(nullptr), form(nullptr), wizard_page(0)
{
    std::fill(wizard_entries, wizard_entries + wizard_entry_count, nullptr);
}

// The form record lies inside the dialog, so form points to nothing valid once the dialog is
// deleted.
new_profile_wizard::~new_profile_wizard()
{
    delete wizard;
}

// Asked of the store on each call instead of being remembered, so the answer follows a change of
// printer between runs.
bool new_profile_wizard::system_driver() const
{
    return host->profile_prefs()->get_item_value(QFI_DESCRIPTIONREDIRECTED) != 0;
}

// The combo holds positions, not percentages, so the code that fills the list and the code that
// turns a position back must use the same step. Position 4 means 200 with step 25 but 140 with
// step 10.
int new_profile_wizard::ink_limit_step() const
{
    return system_driver() ? 10 : 25;
}

// Returns the standard button that ended the box, for callers that ask a question. Before the
// dialog exists the host's dialog serves as parent.
int new_profile_wizard::message(int icon, const QString &body, int buttons)
{
    QMessageBox box(QMessageBox::Icon(icon), QStringLiteral("Tintwell"), body,
                    QMessageBox::StandardButtons(buttons),
                    wizard ? wizard.data() : host->profile_dialog());
    return box.exec();
}

namespace {

// A dialog that owns the form record it was built with.
class form_dialog : public QDialog {
public:
    // The record is a member, so it exists before the constructor body fills it and lives as long
    // as the widgets it points to.
    explicit form_dialog(QWidget *parent) : QDialog(parent) { form.setupUi(this); }
    Ui_newProfileDialog form;
};

} // namespace

// build casts the result to form_dialog without a check, so this must go on returning that type. A
// null parent leaves the deletion to the caller.
QDialog *new_profile_wizard::new_form(QWidget *parent)
{
    qf_dialogs_init_resources();
    return new form_dialog(parent);
}

// Called by run while there is no dialog yet, so the signals are connected once and later runs
// reuse the same widgets.
void new_profile_wizard::build()
{
    auto *built = static_cast<form_dialog *>(new_form(host->profile_dialog()));
    wizard = built;
    form = &built->form;
    localefile_class *locale = host->profile_locale();
    // A result of 0 counts as found. The section has to be selected before apply_to_widgets, which
    // walks whichever section is selected at that moment; without it the form's built-in texts
    // stay.
    if (locale && locale->select_section(widgets_section) == 0) {
        config_strings.apply_to_widgets(wizard);
        const char *title = locale->get_text("window_color", "Tintwell Printer Profiles");
        wizard->setWindowTitle(utf8(title));
        wizard->resize(400, 400);
    } else {
        g_os->printlog("locale section 'profiles2_widgets' not found");
    }
    for (QPushButton *b : {form->button_color_cancel, form->button_color_continue,
                           form->button_color_back, form->button_color_ok})
        connect(b, &QPushButton::clicked, this, &new_profile_wizard::on_but_pressed);
    // Qt's connection by slot name looks at the dialog's own slots; these belong to the wizard
    // object and need explicit connections.
    connect(form->button_color_help, &QPushButton::clicked, this,
            &new_profile_wizard::on_button_color_help_clicked);
    connect(form->button_color_inklimit, &QPushButton::clicked, this,
            &new_profile_wizard::on_but_printinklimit_clicked);
    connect(form->button_winprinter_settings, &QPushButton::clicked, this,
            &new_profile_wizard::on_but_winprintersettings_clicked);
    for (const combo_row &row : combo_rows) {
        QComboBox *box = wizard->findChild<QComboBox *>(row.name);
        // activated is sent for a choice by the user, not for setCurrentIndex or a refill, so
        // filling the boxes from code does not write back to the store.
        connect(box, QOverload<int>::of(&QComboBox::activated), this,
                &new_profile_wizard::on_combo_currentIndexChanged);
    }
}

// Runs at each start of the wizard, since the printer and the stored settings may differ from the
// last run. The order matters: defaults first, then the cartridge, then the lists that depend on
// it.
void new_profile_wizard::fill_first_page()
{
    prefs_class *prefs = host->profile_prefs();
    const bool gdi = system_driver();
    form->combo_cartridge->clear();
    if (gdi)
        for (int item : system_driver_defaults)
            prefs->set_item_id(item, prefs->get_item_default(item));

    const int cartridges = prefs->get_item_count(QFI_CARTRIDGE);
    form->label_color_quality->setVisible(!gdi);
    form->combo_quality->setVisible(!gdi);
    form->frame_gdi->setVisible(gdi);
    // Hidden for both kinds of printer, although their combo boxes are still filled below.
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->label_color_pagesize, form->combo_pagesize, form->label_color_inputfeed,
             form->combo_inputfeed, form->label_color_icmmethod, form->combo_icmmethod,
             form->label_color_borderless, form->combo_borderless})
        w->hide();
    form->button_color_continue->setEnabled(!gdi);
    form->button_color_inklimit->setVisible(!gdi);
    // A single cartridge leaves nothing to choose, so the row appears from two upwards.
    form->label_color_cartridge->setVisible(!gdi && cartridges > 1);
    form->combo_cartridge->setVisible(!gdi && cartridges > 1);

    prefs->set_item_value(QFI_PROFILEPAPER, prefs->get_item_value(QFI_PROFILEPAPER));
    // Each cartridge's text as it reads with that cartridge selected.
    const int remembered = prefs->get_item_value(QFI_CARTRIDGE);
    for (int i = 0; i < cartridges; i++) {
        prefs->set_item_value(QFI_CARTRIDGE, i);
        // The item data equals the position, which lets other methods use currentIndex as the
        // cartridge value.
        form->combo_cartridge->addItem(utf8(prefs->get_itemval_text(QFI_CARTRIDGE, i)), i);
    }
    // The loop leaves the last cartridge selected in the store. The earlier one must be back
    // before the paper classes are filled, because they follow the cartridge.
    prefs->set_item_value(QFI_CARTRIDGE, remembered);
    form->combo_cartridge->setCurrentIndex(form->combo_cartridge->findData(remembered));

    host->fillCombo(form->combo_paperclass, profile_dialog_host::kind_paper_class);
    host->fillCombo(form->combo_quality, profile_dialog_host::kind_quality);
    host->fillCombo(form->combo_pagesize, profile_dialog_host::kind_media_size);
    host->fillCombo(form->combo_inputfeed, profile_dialog_host::kind_input_slot);
    // The system driver's colour management: "None".
    prefs->set_item_value(QFI_AUXVALUE, 1);
    host->fillCombo(form->combo_icmmethod, profile_dialog_host::kind_icm_method);
    host->fillCombo(form->combo_borderless, profile_dialog_host::kind_borderless);

    const int step = ink_limit_step();
    // Position of the last entry: 200 / 25 = 8 gives nine entries, 200 / 10 = 20 gives twenty-one.
    // Both steps divide the range evenly, so the list ends exactly at 300.
    const int last = (ink_limit_last - ink_limit_first) / step;
    form->combo_inklimit->clear();
    for (int i = 0; i <= last; i++)
        form->combo_inklimit->addItem(QString::number(ink_limit_first + i * step));
    // Integer division rounds a stored limit between two entries down, and the clamp below catches
    // values outside the list. With step 25, 260 gives 160 / 25 = 6, shown as 250; 400 gives 12,
    // held at 8; 50 gives -2, raised to 0.
    const int at = (prefs->get_item_value(QFI_PROFILEMAXINK) - ink_limit_first) / step;
    form->combo_inklimit->setCurrentIndex(std::min(std::max(at, 0), last));
}

// Returns 0 after a cancel, 1 when the profile was created, otherwise the error code of the store
// call that failed. Texts typed in an earlier run are still in the entry fields, as nothing here
// clears them.
int new_profile_wizard::run()
{
    if (!wizard)
        build();
    wizard_page = 0;
    showWizardPage(0);
    checkWizardPage(0);
    // A field missing from the form leaves a null here, which checkWizardPage treats like an empty
    // field.
    for (int i = 0; i < wizard_entry_count; i++)
        wizard_entries[i] = wizard->findChild<QLineEdit *>(entry_rows[i].entry);
    fill_first_page();

    if (wizard->exec() == QDialog::Accepted)
        return create_profile();
    // Choices made in the wizard have already reached the store, so the paper of the profile still
    // on show is selected again. A negative number means there is none to return to.
    const int shown = host->shownProfileChoice();
    if (shown >= 0)
        host->profile_prefs()->set_item_value(QFI_PAPER, shown);
    return 0;
}

// Copies the widgets into the store, adds the paper and then writes its profile. The settings must
// be in place before those two calls, which are not given them as arguments.
int new_profile_wizard::create_profile()
{
    prefs_class *prefs = host->profile_prefs();
    prefs->set_item_id(QFI_PROFILEPAPER, prefs->get_item_id(QFI_PROFILEPAPER));
    // The length limit is applied to the QString's characters before the conversion, not to the
    // resulting bytes.
    const QByteArray name =
        wizard_entries[0] ? wizard_entries[0]->text().left(paper_name_limit).toLocal8Bit()
                          : QByteArray();
    // Starts at 1 because row 0 is the paper's name and has no item. The converted bytes are a
    // temporary that lasts until the call has returned.
    for (int i = 1; i < wizard_entry_count; i++)
        prefs->set_item_strval(entry_rows[i].item, wizard_entries[i]
                                                       ? wizard_entries[i]->text().toLocal8Bit().constData()
                                                       : "");
    prefs->set_item_value(QFI_PROFILEMAXINK,
                          ink_limit_first + form->combo_inklimit->currentIndex() * ink_limit_step());
    // Cartridge, paper class, quality: each list depends on the one before it, so the values are
    // set in that order.
    prefs->set_item_value(QFI_CARTRIDGE, form->combo_cartridge->currentIndex());
    prefs->set_item_value(QFI_PROFILEPAPER, form->combo_paperclass->currentIndex());
    prefs->set_item_value(QFI_QUALITY, form->combo_quality->currentIndex());

    // Names the call in progress, so the error message can tell which of the two failed.
    const char *step = "add_paper";
    int r = prefs->add_paper(name.constData(), 0);
    if (r == QF_OK) {
        step = "write_profile";
        r = prefs->write_profile(0);
    }
    if (r != QF_OK) {
        // The profile shown before stays the selected one, not whichever choice is last.
        g_os->printerror("new_profile_wizard: the profile was not created (%d)", r);
        const int shown = host->shownProfileChoice();
        if (shown >= 0)
            prefs->set_item_value(QFI_PAPER, shown);
        host->fillProfileCombo();
        message(QMessageBox::Critical,
                tr("Error: the new profile could not be created (%1: %2)")
                    .arg(QLatin1String(step))
                    .arg(r),
                QMessageBox::Ok);
        return r;
    }
    // The count is read after add_paper, and the new paper is taken to be the last choice: with 12
    // papers it is number 11. The selection is set before the host refills its combo box.
    prefs->set_item_value(QFI_PAPER, prefs->get_item_count(QFI_PAPER) - 1);
    host->fillProfileCombo();
    return 1;
}

// A number outside the range shows the nearest page but keeps flags at 0, which hides OK, Cancel
// and Next and disables Back.
void new_profile_wizard::showWizardPage(int n)
{
    int flags = 0;
    int shown = n;
    if (n > wizard_pages - 1)
        shown = wizard_pages - 1;
    else if (n < 0)
        shown = 0;
    else
        flags = wizard_page_flags[n];
    form->stacked_newprofile->setCurrentIndex(shown);
    form->button_color_ok->setVisible(flags & show_ok);
    form->button_color_cancel->setVisible(flags & show_cancel);
    form->button_color_back->setEnabled(flags & enable_back);
    form->button_color_continue->setVisible(flags & show_continue);
}

// Page 2 is the summary and the one page with conditions; the others pass at once. The call also
// fills the summary, so it has to come before that page is shown. False means the user has been
// told and the page must not change.
bool new_profile_wizard::checkWizardPage(int n)
{
    if (n != 2)
        return true;
    // Stops at the first empty field, so one message appears per attempt. A field holding just
    // spaces counts as filled.
    for (int i = 0; i < wizard_entry_count; i++) {
        if (wizard_entries[i] && !wizard_entries[i]->text().isEmpty())
            continue;
        QLabel *label = wizard->findChild<QLabel *>(entry_rows[i].label);
        QString name = label ? label->text() : QStringLiteral("not found");
        // Drops the label's colon for the message, so "User:" is quoted as 'User'.
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        message(QMessageBox::Warning,
                text(78, "Error:\nNo data has been entered in field:") + QStringLiteral(" '") +
                    name + QStringLiteral("'"),
                QMessageBox::Cancel);
        return false;
    }

    // Gives null for a row the layout lacks or a cell that holds no label; the callers then skip
    // that cell.
    auto cell = [](QFormLayout *layout, int row, QFormLayout::ItemRole role) -> QLabel * {
        QLayoutItem *item = layout->itemAt(row, role);
        return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
    };
    // The labels are copied from the entry page, so the summary shows the same translated wording.
    for (int j = 0; j < wizard_entry_count; j++) {
        QLabel *from = cell(form->form_profile_entries, j, QFormLayout::LabelRole);
        if (QLabel *to = cell(form->form_profile_data, j, QFormLayout::LabelRole))
            to->setText(from ? from->text() : QStringLiteral("unknown"));
        if (QLabel *to = cell(form->form_profile_data, j, QFormLayout::FieldRole))
            to->setText(wizard_entries[j] ? wizard_entries[j]->text() : QString());
    }
    const QString values[] = {
        QString::number(ink_limit_first + form->combo_inklimit->currentIndex() * ink_limit_step()),
        form->combo_cartridge->currentText(), form->combo_paperclass->currentText(),
        form->combo_quality->currentText()};
    // These rows follow the entries: with six entries, k = 0 fills row 6 and k = 3 fills row 9.
    for (int k = 0; k < 4; k++) {
        const int row = wizard_entry_count + k;
        if (QLabel *to = cell(form->form_profile_data, row, QFormLayout::LabelRole))
            to->setText(text(summary_label_texts[k], summary_label_defaults[k]) +
                        QStringLiteral(":"));
        if (QLabel *to = cell(form->form_profile_data, row, QFormLayout::FieldRole))
            to->setText(values[k]);
    }
    return true;
}

// Serves four buttons and tells them apart by object name, so those names are part of the logic.
void new_profile_wizard::on_but_pressed()
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("button_color_continue")) {
        if (wizard_page == 0 || wizard_page == 1) {
            // The number is raised before the check because checkWizardPage wants the page to be
            // entered. From page 1 it becomes 2; if a field is empty it drops back to 1, and page
            // 1 is still the one on show.
            wizard_page++;
            if (checkWizardPage(wizard_page))
                showWizardPage(wizard_page);
            else
                wizard_page--;
        }
    } else if (name == QLatin1String("button_color_back")) {
        // Going back needs no check, and the entered texts stay in their fields.
        if (wizard_page > 0)
            wizard_page--;
        showWizardPage(wizard_page);
    } else if (name == QLatin1String("button_color_ok")) {
        // Ends exec in run, which then creates the profile; nothing is created in this slot.
        wizard->accept();
    } else if (name == QLatin1String("button_color_cancel")) {
        wizard->reject();
    }
}

void new_profile_wizard::on_combo_currentIndexChanged(int selection)
{
    // Without a sender there is no way to tell which box changed, so a direct call does nothing.
    if (selection < 0 || !sender())
        return;
    const QByteArray name = sender()->objectName().toLatin1();
    prefs_class *prefs = host->profile_prefs();
    for (const combo_row &row : combo_rows) {
        if (std::strcmp(row.name, name.constData()) != 0)
            continue;
        // The position in the box is the item's value. It must be stored before the dependent list
        // is refilled, or that list would follow the old choice.
        prefs->set_item_value(row.item, selection);
        // Paper classes follow the cartridge, qualities the paper class.
        if (row.item == QFI_CARTRIDGE)
            host->fillCombo(form->combo_paperclass, profile_dialog_host::kind_paper_class);
        else if (row.item == QFI_PROFILEPAPER)
            host->fillCombo(form->combo_quality, profile_dialog_host::kind_quality);
        return;
    }
}

void new_profile_wizard::on_but_printinklimit_clicked()
{
    prefs_class *prefs = host->profile_prefs();
    // Stored before the question is put together, because its texts are read back from the store.
    // These values stay there even if the user declines.
    prefs->set_item_value(QFI_CARTRIDGE, form->combo_cartridge->currentIndex());
    prefs->set_item_value(QFI_PROFILEPAPER, form->combo_paperclass->currentIndex());
    prefs->set_item_value(QFI_QUALITY, form->combo_quality->currentIndex());
    // Passing all texts in one arg call fills the markers in a single pass, so a percent sign
    // inside a paper or quality name is not taken for a marker.
    const QString question =
        QStringLiteral("%1\n%2='%3'\n%4='%5 (%6)'\n%7")
            .arg(text(117, "Ink Limit Test Page:\nPlease check if settings are correct:").left(100),
                 text(118, "Medium").left(20), utf8(prefs->get_item_text(QFI_PROFILEPAPER)).left(80),
                 text(96, "Quality").left(20), utf8(prefs->get_item_text(QFI_QUALITY)).left(80),
                 utf8(prefs->get_item_key(QFI_QUALITY)).left(80),
                 text(119, "Please insert paper into the printer.").left(80));
    if (message(QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;

    prefs->set_item_value(QFI_PROFILEMAXINK,
                          ink_limit_first + form->combo_inklimit->currentIndex() * 25);
    // A negative page skips the run; rc and outcome then keep their initial failure values, which
    // leads to the error message below.
    const int page = host->findChartPage(ink_limit_page);
    utility_request *record = host->profile_request();
    record->type = ink_limit_page;
    int rc = QF_FAILED;
    int outcome = QF_FAILED;
    if (page >= 0) {
        // The command thread keeps its own copy of the record for as long as it runs.
        auto request = std::make_shared<utility_request>(*record);
        // Lives in this block, so the progress window is gone before the result message opens.
        myIOCommand runner(wizard);
        if (call_)
            runner.set_command(call_);
        rc = runner.execute(host->profile_control(),
                            text(122, "Creating ink limit test row"), page, request, &outcome);
    }
    // Both must be good: rc covers the progress pipe and a cancel, outcome the command itself. A
    // command can fail while rc is still QF_OK. After a cancel outcome is QF_CANCELLED, which
    // picks the first error text.
    if (rc == QF_OK && outcome == QF_OK)
        message(QMessageBox::Information,
                text(123, "Ink limit row is being printed.\nLook for the box with the highest "
                          "number where the text can be read clearly\nand the ink is dry within 2 "
                          "minutes.\nThe page can be reused for the color profile later."),
                QMessageBox::Ok);
    else
        message(QMessageBox::Critical,
                outcome == QF_CANCELLED ? text(CS_ERR_CANCELLED, "Error: procedure was cancelled")
                                        : text(CS_ERR_EXECFAILED, "Error: process execution failed"),
                QMessageBox::Ok);
}

void new_profile_wizard::on_button_color_help_clicked()
{
    g_os->open_manual_page(help_topic);
}

void new_profile_wizard::on_but_winprintersettings_clicked()
{
}
