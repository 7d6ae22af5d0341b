// The binding of the driver settings dialog's widgets to preference items: finding and tagging
// the widgets of each table row, filling and setting them, the full re-read and write-back, and
// the change dispatcher.
#include "dialogs/config_data.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVariant>
#include <cstdlib>
#include <new>

#include "dialogs/config.h"
#include "dialogs/config_store.h"
#include "dialogs/qqfconfig.h"

namespace {

// These row numbers index the binding tables and the record's parallel arrays alike, so moving a
// table row means changing them here, along with the literal rows that the panel functions use.
constexpr int roll_width_row = 10;
constexpr int colour_model_row = 5;
constexpr int halftone_row = 32;
constexpr int shape_row = 33;
// Four check boxes share one item that holds 0 to 3, and the row is preset_first plus that value:
// item value 2 belongs to row 21.
constexpr int preset_first = 19, preset_last = 22;
constexpr int preset_item = 224;

bool is_preset_row(int r) { return r >= preset_first && r <= preset_last; }

// Searches the whole subtree and returns null for a missing root, name or widget; callers narrow
// the result with qobject_cast, which passes null through.
QWidget *find_in(QObject *root, const char *name)
{
    return root && name ? root->findChild<QWidget *>(QLatin1String(name)) : nullptr;
}

// Accepts either kind of button and ignores null or other classes. Setting the state from code
// does not emit clicked, the signal that bind_check connects, so no slot runs.
void set_checked(QWidget *w, bool on)
{
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        button->setChecked(on);
    } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
        const bool blocked = box->blockSignals(true);
        box->setChecked(on);
        box->blockSignals(blocked);
    }
}

bool is_checked(const QWidget *w)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->isChecked();
    return false;
}

// Signals stay live here, so on a connected box a new value runs spinbox_changed. An integer box
// drops the fraction.
void set_spin(QWidget *w, double value)
{
    if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        d->setValue(value);
    else if (auto *i = qobject_cast<QSpinBox *>(w))
        i->setValue(static_cast<int>(value));
}

// The current entry's user-role data, made positive; 0 without data or box.
int combo_current_data(const QComboBox *box)
{
    if (!box)
        return 0;
    // Disabled choices carry negative ids, so the sign is removed; with no current entry the
    // variant is invalid and the result is 0.
    const QVariant v = box->currentData(Qt::UserRole);
    return v.isValid() ? std::abs(v.toInt()) : 0;
}

} // namespace

// ---- record ----

config_data *config_data::create()
{
    // Zeroed memory makes every widget pointer null, which the other functions read as "row not
    // bound", and every value 0. It comes from calloc, so it has to go back through destroy and
    // not through delete.
    void *block = std::calloc(1, sizeof(config_data));
    if (!block)
        return nullptr;
    auto *record = static_cast<config_data *>(block);
    for (int r = 0; r < config_slider_rows; r++)
        record->displayFormatText[r] =
            new QString(QString::fromLatin1(config_slider_table[r].displayFormat));
    return record;
}

void config_data::destroy(config_data *record)
{
    if (!record)
        return;
    // The strings and the binder are separate heap objects and must go before the block that
    // points to them. Deleting the binder also cuts its connections, so no widget signal can reach
    // the record afterwards.
    for (int r = 0; r < config_slider_rows; r++)
        delete record->displayFormatText[r];
    delete record->binder;
    std::free(record);
}

// ---- small operations ----

void setTag(QObject *object, intptr_t value)
{
    // The number travels as a void pointer inside the variant, so the same property can hold a
    // table tag or the address of a label. It conveys no ownership.
    if (object)
        object->setProperty("Tag", QVariant::fromValue(reinterpret_cast<void *>(value)));
}

intptr_t readTag(const QObject *object)
{
    if (!object)
        return 0;
    // An absent property gives an invalid variant and therefore 0, the same result as a stored 0;
    // callers take 0 as "no label" or look it up as a tag.
    const QVariant v = object->property("Tag");
    if (!v.isValid())
        return 0;
    return reinterpret_cast<intptr_t>(v.value<void *>());
}

void emitSettingsChanged(config_data *data, int item)
{
    if (data && data->dialog)
        emit data->dialog->settingsChanged(item);
}

static void add_combo_entry(QComboBox *box, const QByteArray &text, int id)
{
    // The id keeps its sign in the user data. A negative one marks a choice that is listed but
    // cannot be picked, which is done by clearing the enabled flag in the standard item model.
    box->addItem(QString::fromUtf8(text), QVariant(id));
    if (id < 0)
        if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
            if (QStandardItem *item = model->item(box->count() - 1))
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

static void select_combo_data(QComboBox *box, int value)
{
    if (!box)
        return;
    // Matches the id with its sign and stops at the first hit; without a match the current entry
    // stays as it was. Signals are held back so that listeners do not take this for a change.
    const bool blocked = box->blockSignals(true);
    for (int i = 0; i < box->count(); i++) {
        const QVariant v = box->itemData(i, Qt::UserRole);
        if (v.isValid() && v.toInt() == value) {
            box->setCurrentIndex(i);
            break;
        }
    }
    box->blockSignals(blocked);
    // The popup is made as wide as its longest text plus a margin. Above ten entries, Qt's default
    // visible limit, the margin grows from 20 to 30 pixels to leave room for the scroll bar.
    const QFontMetrics metrics(box->font());
    int widest = 0;
    for (int i = 0; i < box->count(); i++)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(i)));
    if (box->view())
        box->view()->setMinimumWidth(widest + (box->count() > 10 ? 30 : 20));
}

void fillCombo(config_data *data, int row)
{
    // The row's widget must already be in the record, since the box is found there; an unbound row
    // is left alone.
    QComboBox *box = data->comboWidgets[row];
    if (!box)
        return;
    box->clear();
    // The roll width list holds plain numbers in the display unit and has its own validator, so it
    // is filled elsewhere and gets no ids.
    if (row == roll_width_row) {
        fillRollWidthCombo(data, row);
        return;
    }
    const int item = config_combo_table[row].item;
    config_store *s = data->prefs;
    const int count = s->get_item_count(item);
    for (int k = 0; k < count; k++) {
        QByteArray text;
        // Item 42 shows text and key together, each cut to 60 bytes, so with the separator an
        // entry has at most 123 bytes; other items are cut at 120.
        if (item == 42)
            text = QByteArray(s->get_itemval_text(item, k)).left(60) + " - " +
                   QByteArray(s->get_itemval_key(item, k)).left(60);
        else
            text = QByteArray(s->get_itemval_text(item, k)).left(120);
        add_combo_entry(box, text, s->get_itemval_id(item, k));
    }
    select_combo_data(box, s->get_item_id(item));
}

void refillCombo(config_data *data, int row) { fillCombo(data, row); }

QString sliderDisplayText(config_data *data, int index, int position)
{
    // The index is the slider index, not the table row, so it is translated first; an unknown
    // index gives an empty text.
    const int r = config_slider_by_index(index);
    if (r < 0)
        return QString();
    // Without a record the table's own format is used, which lets updateSliderLabel work from the
    // slider alone. The conditional yields a temporary string that the reference keeps alive.
    const QString &format = data && data->displayFormatText[r]
                                ? *data->displayFormatText[r]
                                : QString::fromLatin1(config_slider_table[r].displayFormat);
    // The format is interpreted at run time, so the conversion in a table row has to fit the type
    // that config_slider_display returns.
    return QString::asprintf(format.left(127).toLatin1().constData(),
                             config_slider_display(r, position));
}

void updateSliderLabel(QSlider *slider)
{
    if (!slider)
        return;
    // The tags form a chain: the slider's tag is the address of its label, and the label's tag is
    // the slider index. Both must be set before this is called; a slider without a label is
    // skipped.
    auto *label = reinterpret_cast<QLabel *>(readTag(slider));
    if (!label)
        return;
    const int index = static_cast<int>(readTag(label));
    label->setText(sliderDisplayText(nullptr, index, slider->value()));
    label->update();
}

// ---- binding ----

static void bind_combo(config_data *data, int row, QComboBox *box)
{
    setTag(box, config_combo_table[row].tag);
    // The activated signal comes from the user's choice and not from code, so refilling or
    // selecting never re-enters the slot.
    QObject::connect(box, QOverload<int>::of(&QComboBox::activated), data->binder,
                     &qqfconfig::combo_activated);
    // A width can also be typed without picking an entry, which activated would not report in
    // every case, so the end of editing is connected too.
    if (row == roll_width_row && box->lineEdit())
        QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, data->binder,
                         &qqfconfig::rollWidthActivated);
}

static void bind_check(config_data *data, int row, QWidget *w)
{
    setTag(w, config_check_table[row].tag);
    // A push button gets its tag but no connection here; only real check boxes reach
    // checkbox_activated.
    if (auto *box = qobject_cast<QCheckBox *>(w))
        QObject::connect(box, &QCheckBox::clicked, data->binder, &qqfconfig::checkbox_activated);
}

static void bind_spin(config_data *data, int row, QWidget *w)
{
    setTag(w, static_cast<intptr_t>(config_spin_table[row].tag));
    // The two slots differ in scale: the double one converts the shown number with
    // config_spin_item, the integer one stores the number as it is. valueChanged also fires for
    // changes made by code.
    if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        QObject::connect(d, QOverload<double>::of(&QDoubleSpinBox::valueChanged), data->binder,
                         QOverload<double>::of(&qqfconfig::spinbox_changed));
    else if (auto *i = qobject_cast<QSpinBox *>(w))
        QObject::connect(i, QOverload<int>::of(&QSpinBox::valueChanged), data->binder,
                         QOverload<int>::of(&qqfconfig::spinbox_changed));
}

void bindWidgets(int32_t mask, config_data *data, config *dialog, QObject *root)
{
    // The panel functions search under lookupRoot, which is the root of the latest call, while
    // pageRoot keeps the root of the main page for the borderless slider.
    data->lookupRoot = root;
    if (mask & page_main)
        data->pageRoot = root;
    // One binder serves every call and is the receiver of all connections; it lives until destroy.
    if (!data->binder)
        data->binder = new qqfconfig(data);
    (void)dialog;

    // Combo boxes.
    for (int r = 0; config_combo_table[r].item != config_no_item; r++) {
        const config_combo_row &row = config_combo_table[r];
        if (!(row.pageMask & mask))
            continue;
        // A name that is missing or belongs to another widget class leaves the row's pointer null,
        // and later steps skip that row.
        auto *box = qobject_cast<QComboBox *>(find_in(root, row.objectName));
        if (!box)
            continue;
        // The pointer is recorded before fillCombo, which reads it from the record, and the slot
        // is connected only once the list is complete.
        data->comboWidgets[r] = box;
        fillCombo(data, r);
        bind_combo(data, r, box);
    }
    if (mask & page_colour) {
        data->colourSpaceAutoFrame = find_in(root, "frameColspaceAuto");
        updateColourSpaceWidgets(data);
    }
    // Runs after the combo boxes are filled, because it shows or hides some of them by their
    // number of entries.
    bindCartridgeFeedTray(data, mask);

    // Check boxes.
    for (int r = 0; config_check_table[r].tag != 0; r++) {
        const config_check_row &row = config_check_table[r];
        if (!(row.pageMask & mask) || !row.objectName)
            continue;
        QWidget *w = find_in(root, row.objectName);
        if (!w)
            continue;
        data->checkWidgets[r] = w;
        // The value comes from the record, not the store: in a fresh record it is 0 until
        // syncWithPrefs loads the item.
        set_checked(w, data->checkValues[r] != 0);
        bind_check(data, r, w);
    }

    // Spin boxes.
    for (int r = 0; config_spin_table[r].tag != 0; r++) {
        const config_spin_row &row = config_spin_table[r];
        if (!(row.pageMask & mask))
            continue;
        QWidget *w = find_in(root, row.objectName);
        if (!w)
            continue;
        data->spinWidgets[r] = w;
        // The item is an integer and the divisor gives the shown number: with a divisor of 10, 455
        // appears as 45.5. This happens before bind_spin, as otherwise the starting value would be
        // written back to the store.
        set_spin(w, static_cast<float>(data->spinValues[r]) / static_cast<float>(row.divisor));
        bind_spin(data, r, w);
    }

    bindInkCheckBoxes(data, mask);

    // Sliders.
    int walked = 0;
    for (int r = 0; config_slider_table[r].sliderIndex != -1; r++, walked++) {
        const config_slider_row &row = config_slider_table[r];
        if (!(row.pageMask & mask))
            continue;
        auto *slider = qobject_cast<QSlider *>(find_in(root, row.objectName));
        if (!slider)
            continue;
        // The record's slider arrays are ordered by slider index, which need not equal the table
        // row r.
        const int i = row.sliderIndex;
        data->sliderWidgets[i] = slider;
        // The label's name is the slider's with its first six characters replaced:
        // scrollBorderless leads to sctextBorderless.
        const QString label_name =
            QStringLiteral("sctext") + QString::fromLatin1(row.objectName).mid(6);
        auto *label = root->findChild<QLabel *>(label_name);
        data->sliderLabels[i] = label;
        setTag(label, i);
        setTag(slider, reinterpret_cast<intptr_t>(label));
        // The range is set before the position, since a slider clamps to the range it has at that
        // moment. The connection comes last, so neither step writes to the store.
        slider->setMinimum(row.minimum);
        slider->setMaximum(row.maximum);
        slider->setValue(data->sliderPositions[i]);
        updateSliderLabel(slider);
        QObject::connect(slider, &QSlider::valueChanged, data->binder, &qqfconfig::slider_changed);
    }
    // Counts the table rows walked, including those outside the mask or without a widget, so it is
    // not the number of bound sliders.
    data->sliderCount = walked;

    // The panel rules come last because they work on the widget pointers gathered above. Tag 0
    // keeps updateMediaProfileWidgets from opening its warning while the dialog is being built.
    if (mask & page_main)
        updateBorderlessSlider(data, data->prefs->get_item_value(46));
    if (mask & page_bright_inks) {
        data->brightMagentaPane = find_in(root, "brightMagentaPane");
        data->brightInksLabel = find_in(root, "brightInks");
        updateMediaProfileWidgets(data, 0);
    }
    if (mask & page_screen)
        updateScreenPrintPanels(data);
    if (mask & page_options)
        updateDropSizeFrame(data, data->prefs->get_item_count(257) > 1);
    updateSpinRanges(data, mask);
}

// ---- full synchronisation ----

void syncWithPrefs(config_data *data, config_sync direction)
{
    // In both directions the record is the middle: loading fills it from the store, storing writes
    // it out, and then the widgets are set from it.
    config_store *s = data->prefs;
    const bool load = direction == sync_load;

    for (int r = 0; config_check_table[r].tag != 0; r++) {
        const config_check_row &row = config_check_table[r];
        if (load) {
            if (row.item != config_no_item) {
                // Values above zero are reduced to 1, so a later store writes 1 and not the
                // original number.
                data->checkValues[r] = s->get_item_value(row.item) > 0;
            } else if (is_preset_row(r)) {
                // The shared item is spread over the four rows: value 1 sets row 20 and clears 19,
                // 21 and 22. A value outside 0 to 3 leaves the four as they were.
                const int preset = s->get_item_value(preset_item);
                if (preset >= 0 && preset <= 3)
                    data->checkValues[r] = r == preset_first + preset;
            } else if (r <= 2) {
                data->checkValues[r] = 0;
            }
        } else {
            // Rows without an item are not stored, except that the checked preset row writes its
            // offset, so row 22 stores 3.
            if (row.item != config_no_item)
                s->set_item_value(row.item, data->checkValues[r]);
            else if (is_preset_row(r) && data->checkValues[r])
                s->set_item_value(preset_item, r - preset_first);
        }
        set_checked(data->checkWidgets[r], data->checkValues[r] != 0);
    }
    updateScreenPrintPanels(data);
    enableColourAdjustSliders(data);

    for (int r = 0; config_combo_table[r].item != config_no_item; r++) {
        const int item = config_combo_table[r].item;
        // Item 72 is the roll width, a measure and not a choice, so it goes through the value
        // calls instead of the id calls.
        if (load)
            data->comboValues[r] = item == 72 ? s->get_item_value(item) : s->get_item_id(item);
        else if (item == 72)
            s->set_item_value(item, data->comboValues[r]);
        else
            s->set_item_id(item, data->comboValues[r]);
        QComboBox *box = data->comboWidgets[r];
        if (!box)
            continue;
        // The lists of rows 1 and 2 are rebuilt, the roll width is written as text, and the rest
        // only change their selection. A width of 24000 with factor 2.54 becomes 60960 and is
        // shown as 60.96.
        if (r == 1 || r == 2)
            fillCombo(data, r);
        else if (r == roll_width_row)
            setRollWidthText(box, static_cast<int>(data->comboValues[r] * data->unitFactor));
        else
            select_combo_data(box, data->comboValues[r]);
    }
    // Refreshing row 1 also runs updateScreenPrintPanels again, this time with the combo values of
    // this pass in the record.
    if (data->comboWidgets[2]) {
        refreshPaperCombo(data, 1);
        refreshPaperCombo(data, 2);
        refillCombo(data, 4);
        refillCombo(data, colour_model_row);
    }

    for (int i = 0; i < config_slider_rows; i++) {
        const int r = config_slider_by_index(i);
        if (r < 0)
            continue;
        const int item = config_slider_table[r].item;
        // The store holds item values and the record holds slider positions; the two config_slider
        // functions convert between them.
        if (load)
            data->sliderPositions[i] = config_slider_position(r, s->get_item_value(item));
        else
            s->set_item_value(item, config_slider_value(r, data->sliderPositions[i]));
        if (QSlider *slider = data->sliderWidgets[i]) {
            // The position is already in the record, so when setValue triggers slider_changed,
            // that slot finds no difference and emits nothing, unless the slider's range clamps
            // the position. It still writes the item.
            slider->setValue(data->sliderPositions[i]);
            updateSliderLabel(slider);
        }
    }

    for (int r = 0; r < config_spin_rows; r++) {
        const int item = config_spin_table[r].item;
        if (load)
            data->spinValues[r] = s->get_item_value(item);
        else
            s->set_item_value(item, data->spinValues[r]);
        set_spin(data->spinWidgets[r], static_cast<float>(data->spinValues[r]) /
                                           static_cast<float>(config_spin_table[r].divisor));
    }

    updateColourSpaceWidgets(data);
    updateBorderlessSlider(data, s->get_item_value(46));
    // Sent after every row is done, so listeners can read a consistent store.
    emitSettingsChanged(data, -1);
}

// ---- change dispatcher ----

void handleWidgetEvent(config_data *data, int64_t tag)
{
    config_store *s = data->prefs;
    switch (tag) {
    case 4505: {
        // The store was written by combo_activated before this call, and the record still has the
        // old value, which is what makes the comparison work. updateColourSpaceWidgets then reads
        // the new text from the store.
        const int v = combo_current_data(data->comboWidgets[colour_model_row]);
        const bool differed = v != data->comboValues[colour_model_row];
        data->comboValues[colour_model_row] = v;
        updateColourSpaceWidgets(data);
        if (differed)
            emitSettingsChanged(data, 38);
        return;
    }
    case 4528:
        // updateScreenPrintPanels reads this row from the record, so the value has to be there
        // first. No settingsChanged is sent for this tag or for 4552.
        data->comboValues[shape_row] = combo_current_data(data->comboWidgets[shape_row]);
        updateScreenPrintPanels(data);
        return;
    case 4552:
        data->comboValues[halftone_row] = combo_current_data(data->comboWidgets[halftone_row]);
        updateScreenPrintPanels(data);
        return;
    case 4501:
    case 4502:
    case 4503:
    case 4504:
    case 4507:
    case 4508: {
        const int r = config_combo_by_tag(tag);
        const int v = combo_current_data(data->comboWidgets[r]);
        // A quality change alters the colour data too: it is reported like the others.
        const bool changed = v != data->comboValues[r];
        s->set_item_id(config_combo_table[r].item, v);
        if (r <= 2) {
            // Rows 0 to 2 influence the lists of other rows. Their current values are taken before
            // the lists are rebuilt, and the change was already decided above, so the refresh
            // cannot hide it.
            for (int k = 0; k <= 2; k++)
                data->comboValues[k] = combo_current_data(data->comboWidgets[k]);
            refreshPaperCombo(data, 1);
            refreshPaperCombo(data, 2);
            refillCombo(data, 4);
            refillCombo(data, colour_model_row);
            updateMediaProfileWidgets(data, tag);
        }
        if (changed)
            emitSettingsChanged(data, config_combo_table[r].item);
        return;
    }
    default:
        break;
    }
    if (tag >= 4705 && tag <= 4762) {
        const int r = config_check_by_tag(tag);
        if (r < 0)
            return;
        // The four preset rows are not written here because they share one item, which
        // checkbox_activated handles. Of the check box tags only 4710 emits settingsChanged, with
        // item 220.
        data->checkValues[r] = is_checked(data->checkWidgets[r]);
        if (!is_preset_row(r) && config_check_table[r].item != config_no_item)
            s->set_item_value(config_check_table[r].item, data->checkValues[r]);
        if (tag == 4707)
            enableColourAdjustSliders(data);
        if (tag == 4710)
            emitSettingsChanged(data, 220);
    }
}

// ---- the binder's slots ----

void qqfconfig::combo_activated(int id)
{
    auto *box = qobject_cast<QComboBox *>(sender());
    if (!box)
        return;
    const int64_t tag = readTag(box);
    const int r = config_combo_by_tag(tag);
    if (r < 0)
        return;
    config_store *s = data->prefs;
    const QVariant entry = box->itemData(id, Qt::UserRole);
    // Roll width entries carry no id, so the visible text is parsed in the system's number format;
    // text that is not a number changes nothing.
    if (r == roll_width_row) {
        bool ok = false;
        const double number = QLocale::system().toDouble(box->currentText(), &ok);
        if (!ok)
            return;
        s->set_item_value(72, rollWidthItem(number, data->unitFactor));
    } else {
        s->set_item_id(config_combo_table[r].item, entry.isValid() ? entry.toInt() : 0);
    }
    const int a = entry.isValid() ? std::abs(entry.toInt()) : id;
    // The dispatcher compares the new choice with the record, so the record's row is updated only
    // afterwards; in the other order it would find no change and emit nothing.
    handleWidgetEvent(data, tag);
    if (r != roll_width_row)
        data->comboValues[r] = a;
    else
        data->comboValues[r] = s->get_item_value(72);
}

void qqfconfig::checkbox_activated()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const int64_t tag = readTag(box);
    const int r = config_check_by_tag(tag);
    if (r < 0)
        return;
    config_store *s = data->prefs;
    // The record is updated first because updateScreenPrintPanels reads the check values from it.
    data->checkValues[r] = box->isChecked();
    if (config_check_table[r].item != config_no_item)
        s->set_item_value(config_check_table[r].item, box->isChecked() ? 1 : 0);
    if (tag == 4710 || tag == 4711)
        updateScreenPrintPanels(data);
    // The preset boxes act as a radio group: checking row 21 stores 2 and clears rows 19, 20 and
    // 22. Unchecking the active box is undone, so clicks cannot leave the group empty.
    if (is_preset_row(r)) {
        if (box->isChecked()) {
            s->set_item_value(preset_item, r - preset_first);
            for (int k = preset_first; k <= preset_last; k++) {
                if (k == r)
                    continue;
                data->checkValues[k] = 0;
                set_checked(data->checkWidgets[k], false);
            }
        } else {
            data->checkValues[r] = 1;
            set_checked(box, true);
        }
    }
    handleWidgetEvent(data, tag);
}

void qqfconfig::spinbox_changed(double value)
{
    auto *box = qobject_cast<QDoubleSpinBox *>(sender());
    if (!box)
        return;
    const int r = config_spin_by_tag(readTag(box));
    if (r < 0)
        return;
    // Converts the shown number back to the item's integer scale, the reverse of the division by
    // the row's divisor.
    const int32_t v = config_spin_item(r, value);
    data->prefs->set_item_value(config_spin_table[r].item, v);
    data->spinValues[r] = v;
    emitSettingsChanged(data, config_spin_table[r].item);
}

void qqfconfig::spinbox_changed(int value)
{
    auto *box = qobject_cast<QSpinBox *>(sender());
    if (!box)
        return;
    const int r = config_spin_by_tag(readTag(box));
    if (r < 0)
        return;
    // An integer box shows the number it stores, so no conversion is applied here.
    data->prefs->set_item_value(config_spin_table[r].item, value);
    data->spinValues[r] = value;
    emitSettingsChanged(data, config_spin_table[r].item);
}

void qqfconfig::slider_changed(int value)
{
    auto *slider = qobject_cast<QSlider *>(sender());
    if (!slider)
        return;
    // The slider index is kept on the label, so a slider without one is ignored and its item is
    // not written.
    auto *label = reinterpret_cast<QLabel *>(readTag(slider));
    if (!label)
        return;
    const int index = static_cast<int>(readTag(label));
    const int r = config_slider_by_index(index);
    if (r < 0 || index < 0 || index >= config_slider_rows)
        return;
    data->prefs->set_item_value(config_slider_table[r].item, config_slider_value(r, value));
    // The old position is kept for the comparison below: the item is written every time, but
    // settingsChanged is sent only for a real move.
    const int previous = data->sliderPositions[index];
    data->sliderPositions[index] = value;
    updateSliderLabel(slider);
    if (value != previous)
        emitSettingsChanged(data, config_slider_table[r].item);
}

void qqfconfig::rollWidthActivated()
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    if (!edit)
        return;
    bool ok = false;
    const QLocale system = QLocale::system();
    const double number = system.toDouble(edit->text(), &ok);
    // Unreadable text stays in the field and the stored width is kept.
    if (!ok)
        return;
    // The field is rewritten with two decimals while its signals are held. The item is computed
    // from the number as typed, not from the rewritten text.
    const bool blocked = edit->blockSignals(true);
    edit->setText(system.toString(number, 'f', 2));
    edit->blockSignals(blocked);
    const int32_t v = rollWidthItem(number, data->unitFactor);
    data->prefs->set_item_value(72, v);
    data->comboValues[roll_width_row] = v;
}
