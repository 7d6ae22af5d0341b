// The printer-dependent panels of the driver settings dialog: which widgets are shown, hidden,
// enabled, filled and relabelled for the printer, its cartridge, paper and colour model, and the
// screen-printing and DTF modes.
#include "dialogs/config_data.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QSpacerItem>
#include <QTreeWidget>

#include <cstring>

#include "dialogs/config.h"
#include "dialogs/config_store.h"
#include "dialogs/roll_width_validator.h"
#include "editor/editor_units.h"
#include "prefs/cartridge_colors.h"

namespace {

// The names of the cartridge colour table by colour id, for the ink boxes' tool tips in the
// user's language (translated in the context "cartridge_colors").
const char *const ink_names[] = {
    QT_TRANSLATE_NOOP("cartridge_colors", "Red"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Green"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Blue"),
    QT_TRANSLATE_NOOP("cartridge_colors", "White"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Black"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Cyan"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Magenta"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Yellow"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Light Cyan"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Light Magenta"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Light Yellow"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Grey"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Light Grey"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Very Light Grey"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Orange"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Empty"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Chroma"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Light Blue"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Photo Black"),
    QT_TRANSLATE_NOOP("cartridge_colors", "Matte Black"),
};

// The row's name translated; a name this list does not hold as it stands.
QString ink_name(const cartridge_color *row)
{
    // The list is indexed by colour id, and the name is compared as well, so an id whose entry
    // differs falls back to the untranslated name instead of showing another ink's.
    const size_t count = sizeof(ink_names) / sizeof(ink_names[0]);
    if (row->id >= 0 && size_t(row->id) < count && std::strcmp(ink_names[row->id], row->name) == 0)
        return QCoreApplication::translate("cartridge_colors", ink_names[row->id]);
    return QString::fromLatin1(row->name);
}

// Forms need not hold every widget: a missing one comes back as null, and set_visible and
// set_enabled ignore it, so the callers do not test.
QWidget *find_in(QObject *root, const char *name)
{
    return root ? root->findChild<QWidget *>(QLatin1String(name)) : nullptr;
}

void set_visible(QWidget *w, bool on)
{
    if (w)
        w->setVisible(on);
}

void set_enabled(QWidget *w, bool on)
{
    if (w)
        w->setEnabled(on);
}

// The widgets a profile without colour data locks: combo rows, then slider indexes.
const int locked_combos[] = {2, 4, 6, 0, 8, 7};
// Indexes 7 to 9 are left out because updateMediaProfileWidgets enables them by its own
// thresholds.
const int locked_sliders[] = {0, 1, 3, 2, 5, 6, 4, 16, 17, 18, 19, 10, 11, 12, 13, 14, 15};

} // namespace

int32_t rollWidthItem(double number, double unitFactor)
{
    // Turns the shown unit back into thousandths of an inch: 60.96 with factor 2.54 gives 24000,
    // and 24 with factor 1 gives the same. The factor must not be zero.
    return round_length(number * 1000.0 / unitFactor);
}

void updateColourSpaceWidgets(config_data *data)
{
    // The three modes exclude each other, so one of the three widgets is shown at a time. A CMYK
    // colour model wins over the document mode, which only decides between the other two.
    const bool cmyk = QString::fromUtf8(data->prefs->get_item_text(38)).contains(QLatin1String("CMYK"));
    const int mode = cmyk ? 1 : (data->documentMode ? 0 : 2);
    set_visible(find_in(data->lookupRoot, "comboCMYKspace"), mode == 1);
    set_visible(find_in(data->lookupRoot, "comboColorspace"), mode == 0);
    set_visible(data->colourSpaceAutoFrame, mode == 2);
}

void warnIncompleteMediaProfile(QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Quillforge"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QCoreApplication::translate("Main", "Attention:"));
    box.setInformativeText(QCoreApplication::translate(
        "Main", "You have chosen an incomplete media profile without color data!\nThis profile "
                "should only be used for printing color charts!"));
    box.setStandardButtons(QMessageBox::Ok);
    // Modal: the caller continues only after the user has closed the box.
    box.exec();
}

void updateMediaProfileWidgets(config_data *data, int64_t tag)
{
    // Each slider needs a higher value of item 174: with 5, sliders 7 and 8 are enabled, while 9
    // is disabled, the magenta pane is hidden and the label reads "Bright Inks".
    const int b = data->prefs->get_item_value(174);
    set_enabled(data->sliderWidgets[7], b > 3);
    set_enabled(data->sliderWidgets[8], b > 4);
    set_enabled(data->sliderWidgets[9], b > 5);
    if (data->brightMagentaPane) {
        data->brightMagentaPane->setVisible(b > 5);
        set_visible(find_in(data->lookupRoot, "label_brightM"), b > 5);
    }
    if (auto *label = qobject_cast<QLabel *>(data->brightInksLabel))
        label->setText(b > 5 ? QCoreApplication::translate("Main", "Bright Cyan\nUsage")
                             : QCoreApplication::translate("Main", "Bright Inks\nUsage"));
    // The value 2 stands for a profile without colour data and disables the listed combo boxes and
    // sliders; any other value enables them again.
    const bool complete = b != 2;
    for (int r : locked_combos)
        set_enabled(data->comboWidgets[r], complete);
    for (int i : locked_sliders)
        set_enabled(data->sliderWidgets[i], complete);
    // Only a change of the row tagged 4501 warns. Refreshes and the first binding pass other tags
    // and stay silent.
    if (tag == 4501 && b == 2)
        warnIncompleteMediaProfile(nullptr);
}

void updateBorderlessSlider(config_data *data, int on)
{
    // Searches the main page's root, because lookupRoot may have moved on to another page by the
    // time this is called.
    set_enabled(find_in(data->pageRoot, "scrollBorderless"), on != 0);
}

void updateScreenPrintPanels(config_data *data)
{
    QObject *root = data->lookupRoot;
    QWidget *multiblack = find_in(root, "frameMultiblack");
    QWidget *screen = find_in(root, "frameScreenPrinting");
    QWidget *halftone = find_in(root, "frameHalftone");
    QWidget *roll = find_in(root, "frameRollWidth");
    // These rules read the check and combo values from the record, so callers must update it
    // before the call.
    const bool multi = data->checkValues[6] != 0;
    if (data->screenPrintSpacer) {
        // The spacer gives up its height when the multi-black frame appears. A layout does not
        // notice changeSize by itself, so it is invalidated to be computed again.
        data->screenPrintSpacer->changeSize(20, multi ? 1 : 40, QSizePolicy::Minimum,
                                            QSizePolicy::Minimum);
        if (QWidget *tile = find_in(root, "tileScreenPrint"))
            if (tile->layout())
                tile->layout()->invalidate();
    }
    set_visible(multiblack, multi);
    set_enabled(screen, data->checkValues[5] != 0);
    set_enabled(halftone, data->comboValues[32] == 0);
    // Item 212 lists the selectable roll widths; without any, the frame is hidden.
    set_visible(roll, data->prefs->get_item_count(212) > 0);
    // The colour tiles are locked only while check row 5 is on and item 261 is zero; a non-zero
    // item 261 keeps them usable.
    const bool locked = data->checkValues[5] != 0 && data->prefs->get_item_value(261) == 0;
    for (const char *tile : {"tileColor1", "tileInk_Ctrl", "tileInkPlus", "tileBalance"})
        set_enabled(find_in(root, tile), !locked);
    // The last choice of item 234 switches the four spin boxes off: with four choices, values 0 to
    // 2 enable them and 3 disables them.
    const bool angles = data->comboValues[33] < data->prefs->get_item_count(234) - 1;
    for (int r = 4; r <= 7; r++)
        set_enabled(data->spinWidgets[r], angles);
}

void refreshPaperCombo(config_data *data, int row)
{
    // The id is read before the list is rebuilt and then recorded, so the record follows the store
    // even when the row has no widget.
    const int id = data->prefs->get_item_id(config_combo_table[row].item);
    fillCombo(data, row);
    data->comboValues[row] = id;
    if (row != 1)
        return;
    const int dtf = data->prefs->get_item_value(261);
    QWidget *tileDTF = find_in(data->lookupRoot, "tileDTF");
    QWidget *tileScreen = find_in(data->lookupRoot, "tileScreenPrint");
    updateScreenPrintPanels(data);
    // The DTF tile and the screen-printing tile are enabled in turn, by item 261. On a form
    // without the DTF tile the other one keeps its state.
    if (tileDTF) {
        tileDTF->setEnabled(dtf != 0);
        set_enabled(tileScreen, dtf == 0);
    }
}

void enableColourAdjustSliders(config_data *data)
{
    // This only enables. The same four sliders are also in locked_sliders, so whichever of the two
    // functions runs last decides their state.
    for (int i = 16; i <= 19; i++)
        set_enabled(data->sliderWidgets[i], true);
}

void updateDropSizeFrame(config_data *data, bool visible)
{
    set_visible(find_in(data->lookupRoot, "frame_Dropsize"), visible);
}

void setRollWidthText(QComboBox *box, int scaled)
{
    if (!box)
        return;
    // The argument is in thousandths of the shown unit, so 60960 becomes 60.96 in the system's
    // number format. Only the text changes, not the selected entry.
    box->setEditText(QLocale::system().toString(scaled / 1000.0, 'f', 2));
}

void fillRollWidthCombo(config_data *data, int row)
{
    QComboBox *box = data->comboWidgets[row];
    if (!box)
        return;
    QLineEdit *edit = box->lineEdit();
    // Filling the list also alters the text of an editable box, so the edit field's signals are
    // held until the end and then put back to their earlier state.
    const bool blocked = edit ? edit->blockSignals(true) : false;
    config_store *s = data->prefs;
    const int n = s->get_item_count(212);
    const int v = s->get_item_value(72);
    const int lo = s->get_item_min(72), hi = s->get_item_max(72);
    const double f = data->unitFactor;
    const QLocale system = QLocale::system();
    // The limits are converted to the shown unit: a minimum of 8000 with factor 2.54 allows 20.32
    // and more.
    auto *validator = new MyValidator(lo * f / 1000.0, hi * f / 1000.0, 2, box);
    QLocale own = system;
    // Group separators are refused so that a separator typed by mistake is not taken as thousands.
    own.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::IncludeTrailingZeroesAfterDot);
    validator->setLocale(own);
    const QValidator *previous = box->validator();
    box->setValidator(validator);
    // The box gets a new validator on every fill, so the old one is deleted, after the replacement
    // is in place; otherwise they would pile up with each refill.
    if (previous && previous != validator)
        delete previous;
    // The entries have no user data, which is why combo_activated parses their text for this row.
    for (int k = 0; k < n; k++)
        box->addItem(system.toString(s->get_itemval_id(212, k) * f / 1000.0, 'f', 2));
    setRollWidthText(box, static_cast<int>(v * f));
    // A factor above 1 means centimetres; a factor of 1 leaves the width in inches.
    if (auto *label = qobject_cast<QLabel *>(find_in(data->lookupRoot, "label_metric")))
        label->setText(f > 1.0 ? QCoreApplication::translate("cm", "cm")
                               : QCoreApplication::translate("inch", "inch"));
    if (edit)
        edit->blockSignals(blocked);
}

void updateSpinRanges(config_data *data, int32_t mask)
{
    if (!(mask & page_screen))
        return;
    for (int r = 0; config_spin_table[r].tag != 0; r++) {
        const config_spin_row &row = config_spin_table[r];
        auto *box = qobject_cast<QDoubleSpinBox *>(data->spinWidgets[r]);
        // Items 217 and 218 keep the range given by the form, and so do integer boxes.
        if (!box || row.item == 217 || row.item == 218)
            continue;
        // The boxes are already connected at this point, and a narrower range can change the
        // value, which would run spinbox_changed and write to the store.
        const bool blocked = box->blockSignals(true);
        box->setMinimum(static_cast<double>(data->prefs->get_item_min(row.item)) / row.divisor);
        box->setMaximum(static_cast<double>(data->prefs->get_item_max(row.item)) / row.divisor);
        box->blockSignals(blocked);
    }
}

void bindCartridgeFeedTray(config_data *data, int32_t mask)
{
    QObject *root = data->lookupRoot;
    if (mask & page_main) {
        QComboBox *cartridge = data->comboWidgets[0];
        // A list with one entry or none offers no choice, so the box and its label are hidden.
        if (cartridge && cartridge->count() <= 1) {
            cartridge->hide();
            set_visible(find_in(root, "labelCartridge"), false);
        }
        refreshPaperCombo(data, 1);
        refreshPaperCombo(data, 2);
        refillCombo(data, 4);
        refillCombo(data, 5);
    }
    // Done for every mask. The label is looked up under the current root only, and a row that is
    // not bound counts as not shown, so its label is hidden too.
    const std::pair<int, const char *> lists[] = {{35, "labelFeed"}, {36, "labelTray"}};
    for (const auto &l : lists) {
        QComboBox *box = data->comboWidgets[l.first];
        const bool shown = box && box->count() > 1;
        set_visible(box, shown);
        set_visible(find_in(root, l.second), shown);
    }
}

// Shows or hides an ink box; a shown box gets the ink's code, icon and name.
static void showInkCheckBox(QWidget *w, bool visible, const cartridge_color *row)
{
    auto *box = qobject_cast<QCheckBox *>(w);
    if (!box)
        return;
    // A hidden box keeps its old text and icon, as does one shown without a colour row.
    box->setVisible(visible);
    if (!visible || !row)
        return;
    box->setText(QString::fromLatin1(row->code));
    box->setIcon(QIcon(QStringLiteral(":/img/%1.png").arg(QLatin1String(row->icon))));
    box->setToolTip(ink_name(row));
}

static void ink_boxes(config_data *data, int item, const char *prefix, int usable)
{
    // The form has twelve numbered boxes per prefix, so a longer list is cut. With eight inks and
    // ten usable boxes, 0 to 7 are shown and 8 to 11 hidden.
    const int n = std::min(data->prefs->get_item_count(item), 12);
    for (int i = 0; i < 12; i++) {
        QWidget *box = find_in(data->lookupRoot, QStringLiteral("%1%2")
                                                      .arg(QLatin1String(prefix))
                                                      .arg(i)
                                                      .toLatin1()
                                                      .constData());
        if (i >= n || i >= usable) {
            showInkCheckBox(box, false, nullptr);
            continue;
        }
        // An ink id without a row in the colour table leaves its box as it is.
        if (const cartridge_color *row = find_cartridge_color(data->prefs->get_itemval_id(item, i)))
            showInkCheckBox(box, true, row);
    }
}

void bindInkCheckBoxes(config_data *data, int32_t mask)
{
    // Runs for every mask; on a form without these boxes the lookups give null and nothing
    // happens.
    ink_boxes(data, 240, "checkMb", 12);
    // White ink is kept for ten channels: the last two boxes have no item and stay hidden.
    if ((mask & page_dtf) && find_in(data->lookupRoot, "checkDTF0"))
        ink_boxes(data, 268, "checkDTF", 10);
}
