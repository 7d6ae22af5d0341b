// The screen-printing test page dialog: every widget writes its preference item as soon as it
// changes, the pages are rebuilt from the stored values, and Ok prints the test chart of the
// chosen test through the command runner with its progress window.
#include "dialogs/screentestpage_class.h"

#include <QCheckBox>
#include <QMessageBox>

#include <cstring>
#include <memory>

#include "calibration/control.h"
#include "dialogs/dialogs_resources.h"
#include "dialogs/locale_widget_text.h"
#include "dialogs/myIOCommand.h"
#include "editor/editor_units.h"
#include "prefs/cartridge_colors.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "system/os_class.h"
#include "ui_screentestpage.h"

namespace {

// What each test prints and says.
struct test_kind_row {
    int32_t chart_id;      // the utility page's id
    int32_t help_topic;    // manual topic
    // Locale key and built-in text of the message shown once the chart has run without an error.
    const char *completed_key;
    const char *completed_text;
    // The key is also the name of the test's radio button, so the headline and the button take
    // their wording from one locale entry.
    const char *headline_key;
    const char *headline_default;
};

// Indexed directly by testKind, so the rows must stay in the order of the test constants.
const test_kind_row test_kinds[2] = {
    {109, 27, "message_screeninkvolume_completed",
     "Test page is being printed.\nIf the ink does not dry properly, retry with a lower maximum "
     "ink amount.\nExpose the page on silk screen and look for the section with the lowest ink "
     "amount where the exposure result is good.",
     "rb_spt_inksaturation", "Ink Saturation"},
    {110, 28, "message_screenbrightness_completed",
     "Find the section where the intensity of the fine gradient matches the coarse gradient. The "
     "number at the left should be set as brightness in print settings.",
     "rb_spt_calibration", "Calibration"},
};

// Comparison screen frequencies: the entry shown and item 225's value.
struct compare_lpi_row {
    const char *label;
    // The label's number times 1000: entry "12" stores 12000.
    int32_t milli_lpi;
};
// The row number is the combo box index, both when the list is filled and when a choice is
// written, so a label and its value must move together.
const compare_lpi_row compare_lpis[] = {{"10", 10000}, {"12", 12000}, {"14", 14000},
                                        {"16", 16000}, {"20", 20000}, {"25", 25000},
                                        {"30", 30000}, {"35", 35000}, {"40", 40000}};
// The entry selected when the dialog opens, and its value written then.
const int compare_lpi_start = 3;

// Maximum ink saturations of the ink saturation test.
const int32_t max_inks[] = {200, 300, 400};

// Ink saturations offered: 100 % to 400 % in steps of 10.
const int saturation_first = 100;
const int saturation_step = 10;
// Entry i stands for 100 + 10 * i percent, so entry 30, the last of 31, is 400.
const int saturation_entries = 31;

// A dialog's message box titled with the profile dialogs' product name.
int message(QWidget *parent, QMessageBox::Icon icon, const QString &text,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("Tintwell"), text, buttons, parent);
    return box.exec();
}

// The round value of a spin box in thousandths.
int32_t milli(double value)
{
    // 45.5 becomes 45500. Rounding matters because a decimal fraction times 1000 can land just
    // beside the whole number.
    return round_length(value * 1000.0);
}

// A combo box refilled with an item's choices and the stored choice selected.
void fill_choices(QComboBox *box, prefs_class *prefs, int item, int count, int selected)
{
    // Clearing and refilling make the box emit index changes, so callers must hold the updating
    // flag or the slots would write these passing indexes to the store.
    box->clear();
    for (int i = 0; i < count; i++) {
        // A choice without text still gets an entry, since the position in the box is the value
        // written to the item.
        const char *text = prefs->get_itemval_text(item, i);
        box->addItem(QString::fromUtf8(text ? text : ""));
    }
    box->setCurrentIndex(selected);
}

} // namespace

// The updating flag starts out true: signals raised while the form is being built reach slots that
// return at once, before there is a store to write to.
screentestpage_class::screentestpage_class(QWidget *parent)
    : QDialog(parent), updating(true), ui(nullptr), prefs(nullptr), locale(nullptr), page(0),
      testKind(0), mediaIndex(0), qualityIndex(0), shapeIndex(0), lpiMilli(0), angleMilli(0),
      saturationIndex(0), saturationValue(0), maxInkWritten(false), paperSourceIndex(0),
      maxInkIndex(0), compareLpiIndex(0), multiBlack(0)
{
    std::memset(allBlack, 0, sizeof(allBlack));
    qf_dialogs_init_resources();
    ui = new Ui_screentestpage;
    ui->setupUi(this);
}

screentestpage_class::~screentestpage_class()
{
    delete ui;
}

// Boxes are numbered from 1 like their names in the form; any number outside 1 to 12 gives null.
QCheckBox *screentestpage_class::ink_box(int k) const
{
    QCheckBox *const boxes[ink_boxes] = {
        ui->check_spt_mb1, ui->check_spt_mb2, ui->check_spt_mb3,  ui->check_spt_mb4,
        ui->check_spt_mb5, ui->check_spt_mb6, ui->check_spt_mb7,  ui->check_spt_mb8,
        ui->check_spt_mb9, ui->check_spt_mb10, ui->check_spt_mb11, ui->check_spt_mb12};
    return k >= 1 && k <= ink_boxes ? boxes[k - 1] : nullptr;
}

// Must run before the dialog is used: it supplies the store and copies its values into the members
// from which update_page draws. The store and locale file are kept as plain pointers and must
// outlive the dialog's use of them.
int screentestpage_class::init(prefs_class *store, localefile_class *file, int kind)
{
    locale = file;
    // Any other kind falls back to the ink saturation test, which keeps testKind a valid index
    // into test_kinds.
    testKind = kind == calibration_test ? calibration_test : ink_saturation_test;
    prefs = store;
    // The caller has already named the test, so the dialog opens on the settings; the page for
    // choosing the test is reached with Back.
    page = 1;
    ui->rb_spt_inksaturation->setChecked(true);

    select_locale_section(locale, "qfcfg_screentestpage");
    setWindowTitle(locale_string(locale, "window_screentestpage",
                                 "Tintwell - Screen Printing Test Page"));
    set_label_text(locale, ui->label_screentestpage_headline, "label_screentestpage_headline");
    for (QGroupBox *box : {ui->frame_spt_type, ui->frame_spt_settings, ui->frame_spt_options})
        set_groupbox_title(locale, box, box->objectName().toLatin1().constData());
    for (QLabel *label : {ui->label_spt_mediatype, ui->label_spt_printquality,
                          ui->label_spt_inksaturation, ui->label_spt_maxink, ui->label_spt_complpi,
                          ui->label_spt_papersource, ui->label_spt_lpi, ui->label_spt_angle,
                          ui->label_spt_shape})
        set_label_text(locale, label, label->objectName().toLatin1().constData());
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             ui->rb_spt_inksaturation, ui->rb_spt_calibration, ui->check_spt_multiblack})
        set_button_text(locale, b, b->objectName().toLatin1().constData());
    // The button texts live in another section. It stays selected afterwards, which is why the
    // headline lookups in update_page name their section themselves.
    select_locale_section(locale, "qfcfg_profiles2_widgets");
    set_button_text(locale, ui->button_spt_help, "button_color_help");
    set_button_text(locale, ui->button_spt_back, "button_color_back");
    set_button_text(locale, ui->button_spt_continue, "button_color_continue");
    set_button_text(locale, ui->button_spt_cancel, "button_color_cancel");
    set_button_text(locale, ui->button_spt_ok, "button_color_ok");

    // Ink boxes named by the cartridge colours of the printer's screen inks.
    const int inks = std::min(prefs->get_item_count(QFI_SCREENALLBLACK), int(ink_boxes));
    // Box 1 is blanked first, so it shows no design text when the printer lists no screen inks or
    // the first one has no known colour.
    ui->check_spt_mb1->setText(QString());
    for (int i = 0; i < inks; i++) {
        const cartridge_color *colour =
            find_cartridge_color(prefs->get_itemval_id(QFI_SCREENALLBLACK, i));
        // Ink i, counted from 0, belongs to box i + 1; an ink whose id has no cartridge colour
        // leaves its box text as it was.
        if (colour)
            ink_box(i + 1)->setText(QString::fromLatin1(colour->code));
    }

    // Opening the dialog already changes the store: this item and the comparison frequency below
    // are written before the user touches anything.
    prefs->set_item_value(QFI_SCREENENABLED, 1);
    mediaIndex = prefs->get_item_value(QFI_PAPER);
    qualityIndex = prefs->get_item_value(QFI_QUALITY);
    // Kept apart from the item itself, because done() needs it to undo a maximum chosen for the
    // test.
    saturationValue = prefs->get_item_value(QFI_SCREENINKSATURATION);
    maxInkWritten = false;
    // A stored 250 gives entry 15. A stored 80 would give -2 and is shown as entry 0, while
    // saturationValue keeps the 80.
    saturationIndex = std::max(0, (saturationValue - saturation_first) / saturation_step);
    paperSourceIndex = prefs->get_item_value(QFI_FEED);
    maxInkIndex = 0;
    compareLpiIndex = compare_lpi_start;
    // Entry 3 is "16", so 16000 is written and the box agrees with the store from the start.
    prefs->set_item_value(QFI_SCREENLPI, compare_lpis[compare_lpi_start].milli_lpi);
    shapeIndex = prefs->get_item_value(QFI_SCREENSHAPE);
    lpiMilli = prefs->get_item_value(QFI_SCREENLPIK);
    angleMilli = prefs->get_item_value(QFI_SCREENANGLEK);
    multiBlack = prefs->get_item_value(QFI_SCREENMULTIBLACK);
    for (int k = 0; k < 16; k++)
        allBlack[k] = prefs->get_item_value(QFI_SCREENALLBLACK_0 + k);

    // The flag has to fall before the call below, as update_page does nothing while it is set.
    updating = false;
    update_page();
    // Asks for no size at all, so the layout shrinks the dialog to the smallest size its visible
    // widgets allow.
    resize(0, 0);
    return 0;
}

// Draws the current page from the members, not from what the widgets show, so a slot must update
// its member before calling this.
int screentestpage_class::update_page()
{
    if (updating || !prefs)
        return 0;
    // Everything set below fires change signals. With the flag up the slots ignore them; otherwise
    // clearing a list would store index -1.
    updating = true;
    // Counts are read again on each rebuild, so the lists follow whatever the store offers after a
    // change such as a new medium.
    const int inks = prefs->get_item_count(QFI_SCREENALLBLACK);
    const int media = prefs->get_item_count(QFI_PAPER);
    const int qualities = prefs->get_item_count(QFI_QUALITY);
    const int sources = prefs->get_item_count(QFI_FEED);
    const int shapes = prefs->get_item_count(QFI_SCREENSHAPE);
    ui->stack_screentestpage_dialog->setCurrentIndex(page);
    QRadioButton *radio = testKind == calibration_test ? ui->rb_spt_calibration
                                                       : ui->rb_spt_inksaturation;
    const bool calibration = testKind == calibration_test;

    if (page == 0) {
        ui->button_spt_back->hide();
        ui->button_spt_continue->show();
        ui->button_spt_ok->hide();
        radio->setChecked(true);
    } else if (page == 1) {
        const test_kind_row &k = test_kinds[testKind];
        // With the default texts this reads "Screen Testpage - Calibration".
        ui->label_screentestpage_headline->setText(
            QStringLiteral("%1 - %2")
                .arg(locale_string(locale, "label_screentestpage_headline", "Screen Testpage",
                                   "qfcfg_screentestpage"),
                     locale_string(locale, k.headline_key, k.headline_default,
                                   "qfcfg_screentestpage")));
        radio->setChecked(true);
        // Saturation is a given only for calibration. The ink saturation test sets its maximum on
        // the last page instead.
        ui->label_spt_inksaturation->setVisible(calibration);
        ui->cb_spt_inksaturation->setVisible(calibration);
        fill_choices(ui->cb_spt_mediatype, prefs, QFI_PAPER, media, mediaIndex);
        fill_choices(ui->cb_spt_printquality, prefs, QFI_QUALITY, qualities, qualityIndex);
        ui->cb_spt_inksaturation->clear();
        for (int i = 0; i < saturation_entries; i++)
            ui->cb_spt_inksaturation->addItem(
                QStringLiteral("%1%").arg(saturation_first + saturation_step * i));
        ui->cb_spt_inksaturation->setCurrentIndex(saturationIndex);
        // The range before the value, so that a stored value outside the form's range stands.
        ui->spin_spt_lpi->setDecimals(1);
        ui->spin_spt_lpi->setRange(10, 1000);
        ui->spin_spt_lpi->setSingleStep(5);
        // The box shows one decimal but the member keeps its thousandths: 32520 appears as 32.5
        // and stays 32520 until the user edits it.
        ui->spin_spt_lpi->setValue(lpiMilli / 1000.0);
        ui->spin_spt_angle->setDecimals(1);
        ui->spin_spt_angle->setRange(0, 360);
        ui->spin_spt_angle->setSingleStep(5);
        ui->spin_spt_angle->setValue(angleMilli / 1000.0);
        fill_choices(ui->cb_spt_shape, prefs, QFI_SCREENSHAPE, shapes, shapeIndex);
        ui->check_spt_multiblack->setChecked(multiBlack != 0);
        for (int k = 1; k <= ink_boxes; k++) {
            QCheckBox *box = ink_box(k);
            box->setVisible(inks >= k);
            // Without the multiple black option the boxes are greyed but still show their stored
            // marks, which therefore survive switching the option off and on.
            box->setEnabled(multiBlack != 0 && inks >= k);
            box->setChecked(allBlack[k - 1] != 0);
        }
        ui->button_spt_back->show();
        ui->button_spt_continue->show();
        ui->button_spt_ok->hide();
    } else {
        // Each test has one choice of its own here: maximum ink for ink saturation, comparison
        // frequency for calibration.
        ui->label_spt_maxink->setVisible(!calibration);
        ui->cb_spt_maxink->setVisible(!calibration);
        ui->label_spt_complpi->setVisible(calibration);
        ui->cb_spt_complpi->setVisible(calibration);
        ui->cb_spt_maxink->clear();
        for (int32_t ink : max_inks)
            ui->cb_spt_maxink->addItem(QStringLiteral("%1%").arg(ink));
        ui->cb_spt_maxink->setCurrentIndex(maxInkIndex);
        ui->cb_spt_complpi->clear();
        for (const compare_lpi_row &row : compare_lpis)
            ui->cb_spt_complpi->addItem(QString::fromLatin1(row.label));
        ui->cb_spt_complpi->setCurrentIndex(compareLpiIndex);
        fill_choices(ui->cb_spt_papersource, prefs, QFI_FEED, sources, paperSourceIndex);
        ui->button_spt_back->show();
        ui->button_spt_continue->hide();
        ui->button_spt_ok->show();
    }
    updating = false;
    return 0;
}

void screentestpage_class::on_cb_spt_mediatype_currentIndexChanged(int index)
{
    if (updating)
        return;
    mediaIndex = index;
    prefs->set_item_value(QFI_PAPER, index);
    // Rebuilt after the write, so the lists are filled from the store as it stands with the new
    // medium.
    update_page();
}

void screentestpage_class::on_cb_spt_printquality_currentIndexChanged(int index)
{
    if (updating)
        return;
    qualityIndex = index;
    prefs->set_item_value(QFI_QUALITY, index);
}

void screentestpage_class::on_cb_spt_inksaturation_currentIndexChanged(int index)
{
    if (updating)
        return;
    saturationIndex = index;
    saturationValue = saturation_first + saturation_step * index;
    // The user's own setting has just replaced any test maximum in the shared item, so done() has
    // nothing left to put back.
    maxInkWritten = false;
    prefs->set_item_value(QFI_SCREENINKSATURATION, saturationValue);
}

void screentestpage_class::on_cb_spt_shape_currentIndexChanged(int index)
{
    if (updating)
        return;
    shapeIndex = index;
    prefs->set_item_value(QFI_SCREENSHAPE, index);
}

void screentestpage_class::on_cb_spt_maxink_currentIndexChanged(int index)
{
    if (updating)
        return;
    maxInkIndex = index;
    // The maximum of the test shares its item with the printer's saturation setting: it
    // stands in for it until the dialog ends.
    if (index >= 0 && index < int(sizeof(max_inks) / sizeof(max_inks[0]))) {
        prefs->set_item_value(QFI_SCREENINKSATURATION, max_inks[index]);
        // saturationValue is left alone on purpose: with 250 stored and 300 picked here, done()
        // writes 250 again.
        maxInkWritten = true;
    }
}

// Accepting, rejecting, Escape and closing the window all end in QDialog::done, so overriding it
// restores the saturation on each way out.
void screentestpage_class::done(int result)
{
    if (prefs && maxInkWritten) {
        prefs->set_item_value(QFI_SCREENINKSATURATION, saturationValue);
        maxInkWritten = false;
    }
    QDialog::done(result);
}

void screentestpage_class::on_cb_spt_complpi_currentIndexChanged(int index)
{
    if (updating)
        return;
    compareLpiIndex = index;
    // An index of -1, sent when no entry is selected, must not reach the table.
    if (index >= 0 && index < int(sizeof(compare_lpis) / sizeof(compare_lpis[0])))
        prefs->set_item_value(QFI_SCREENLPI, compare_lpis[index].milli_lpi);
}

void screentestpage_class::on_cb_spt_papersource_currentIndexChanged(int index)
{
    if (updating)
        return;
    paperSourceIndex = index;
    prefs->set_item_value(QFI_FEED, index);
}

void screentestpage_class::on_check_spt_multiblack_stateChanged(int state)
{
    if (updating)
        return;
    multiBlack = state == Qt::Checked ? 1 : 0;
    prefs->set_item_value(QFI_SCREENMULTIBLACK, multiBlack);
    // The rebuild enables or greys the ink boxes to match.
    update_page();
}

// k is the box number and starts at 1, hence k - 1 for the array.
void screentestpage_class::set_all_black(int k, int state)
{
    if (updating)
        return;
    allBlack[k - 1] = state == Qt::Checked ? 1 : 0;
    prefs->set_item_value(QFI_SCREENALLBLACK + k, allBlack[k - 1]);
}

void screentestpage_class::on_spin_spt_lpi_valueChanged(double value)
{
    if (updating)
        return;
    lpiMilli = milli(value);
    prefs->set_item_value(QFI_SCREENLPIK, lpiMilli);
}

void screentestpage_class::on_spin_spt_angle_valueChanged(double value)
{
    if (updating)
        return;
    angleMilli = milli(value);
    prefs->set_item_value(QFI_SCREENANGLEK, angleMilli);
}

// Bound to the click, which setChecked does not emit, so selecting the radio button in update_page
// does not lead back here.
void screentestpage_class::on_rb_spt_inksaturation_clicked()
{
    if (updating)
        return;
    testKind = ink_saturation_test;
    update_page();
}

void screentestpage_class::on_rb_spt_calibration_clicked()
{
    if (updating)
        return;
    testKind = calibration_test;
    update_page();
}

void screentestpage_class::on_button_spt_continue_clicked()
{
    // Pages run from 0 to 2; this stops the count at the last one.
    if (page <= 1)
        page++;
    update_page();
}

void screentestpage_class::on_button_spt_back_clicked()
{
    if (page > 0)
        page--;
    update_page();
}

void screentestpage_class::on_button_spt_help_clicked()
{
    g_os->open_manual_page(test_kinds[testKind].help_topic);
}

void screentestpage_class::on_button_spt_cancel_clicked()
{
    // Goes through done() so that a test maximum does not stay in the store.
    done(0);
}

// Asks for the film, finds the chart's page, runs it and reports. Only a successful run closes the
// dialog; after a refusal or an error it stays open with its choices.
void screentestpage_class::on_button_spt_ok_clicked()
{
    const test_kind_row &kind = test_kinds[testKind];
    if (message(this, QMessageBox::Question,
                setup_string(locale, "message_insert_film",
                             "Please insert one sheet of screen printing film size Letter/A4 or "
                             "larger into the printer."),
                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The controller lives as long as the command that prints with it.
    std::shared_ptr<control> controller(new control(), [](control *c) {
        // Also runs when open() below fails, since the pointer is then released on return.
        c->close();
        delete c;
    });
    // No settings are gathered here: the slots have already written each change to this store.
    if (controller->open(prefs) != QF_OK) {
        g_os->printerror("screentestpage_dialog: could not open utility class");
        return;
    }
    int n = 0;
    const int count = controller->get_page_count();
    for (; n < count; n++) {
        const control_entry *entry = controller->get_page_entry(n);
        // Pages are looked up by id, but the runner wants the position, so n is kept after the
        // loop; n equal to count means the printer has no such page.
        if (entry && entry->type == kind.chart_id)
            break;
    }
    if (n >= count)
        return;
    auto request = std::make_shared<utility_request>();
    std::memset(request.get(), 0, sizeof(*request));
    request->type = kind.chart_id;
    // Starts as a failure, so a run that ends without reporting an outcome is not taken for a
    // success.
    int outcome = QF_ABORTED;
    auto runner = std::make_unique<myIOCommand>();
    if (call_)
        runner->set_command(call_);
    const int rc = runner->execute(controller, tr("Creating Test Page"), n, request, &outcome);
    // Both must be good: a run can return normally and still report a cancelled or failed page.
    if (rc != QF_OK || outcome != QF_OK) {
        message(this, QMessageBox::Critical,
                outcome == QF_CANCELLED ? tr("Error: procedure was cancelled")
                                        : tr("Error: process execution failed"),
                QMessageBox::Ok);
        return;
    }
    message(this, QMessageBox::Information,
            setup_string(locale, kind.completed_key, kind.completed_text), QMessageBox::Ok);
    // Called only after the run has returned, because done() puts back the saturation that the
    // test maximum replaced while printing.
    done(1);
}
