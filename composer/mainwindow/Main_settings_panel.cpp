// Main: the print settings panel: its controls bound to preference items, the follow-ups of a
// change made there or in the driver settings dialog, the tiles that depend on the settings,
// and the printing presets of the current queue.
#include "mainwindow/Main.h"

#include "dialogs/config.h"
#include "dialogs/halftone_presets.h"
#include "dialogs/message_box.h"
#include "editor/image.h"
#include "mainwindow/print_setting_widgets.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "sources/gfxFileSource.h"
#include "sources/printjob.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMutexLocker>
#include <QSpinBox>

// Connects the settings panel to the preference items and carries changes in both directions. A
// change by the user reaches combodelegate_selection_changed() through a slot that reads the item
// number from the control's "qfi" property; the value is stored there and announced with
// settingStored. printSettingsChanged() handles the follow-ups: it copies values into doc, updates
// controls, asks for a new soft proof and releases tiles that depend on the settings. Controls are
// filled with their signals blocked, so reading a preference never counts as a user's change.
// Presets are remembered per queue in activePresets and end in the same follow-ups.
const print_setting_row printSettingWidgets[] = {
    {QFI_PAGESIZE, "txtPagesize", "comboPagesize"},
    {QFI_CARTRIDGE, "txtCartridge", "comboCartridge"},
    {61, "txtFeed", "comboFeed"},
    {63, "txtTray", "comboTray"},
    {64, "txtDuplex", "comboDuplex"},
    {QFI_COLORMODE, "txtColMode", "checkGrayMode"},
    {66, "txtCopies", "spinCopies"},
    {67, "txtCollate", "checkCollate"},
    {68, "txtMirror", "checkMirror"},
    {-1, nullptr, nullptr},
};

namespace {

// The first five must match the numbers in the table above. 96 and 220 have no row there.
constexpr int item_feed = 61, item_tray = 63, item_copies = 66, item_collate = 67,
              item_mirror = 68, item_cmyk_space = 96, item_screen_printing = 220;
// A change that only asks for a new soft proof.
constexpr int softproof_only = -2;

const print_setting_row *setting_row(int item)
{
    // The row with item -1 ends the search, so it must stay last and real items must not be
    // negative.
    for (const print_setting_row *r = printSettingWidgets; r->item >= 0; r++)
        if (r->item == item)
            return r;
    return nullptr;
}

// Shares no id with isGreyColourMode(); id 2, for example, is in neither set.
bool is_cmyk_mode(int id) { return id == 4 || id == 6; }

// Items whose choice list is hidden below two choices.
bool hides_single_choice(int item)
{
    return item == QFI_CARTRIDGE || item == item_feed || item == item_tray;
}

// Entry n of the box is choice n of the item, so a chosen index can be stored as the item's value
// without translation. The caller must block the box's signals.
void fill_choices(QComboBox *box, prefs_class *p, int item)
{
    box->clear();
    const int count = p->get_item_count(item);
    for (int n = 0; n < count; n++)
        box->addItem(QString::fromUtf8(p->get_itemval_text(item, n)));
    box->setCurrentIndex(p->get_item_value(item));
}

} // namespace

void fitComboPopupWidth(QComboBox *box)
{
    if (!box)
        return;
    const QFontMetrics metrics(box->font());
    int widest = 0;
    for (int n = 0; n < box->count(); n++)
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(n)));
    // A box shows ten entries before it scrolls by default, and longer lists get 10 pixels more.
    // With a widest text of 100 pixels, ten entries give 120 and eleven give 130.
    box->view()->setMinimumWidth(widest + (box->count() > 10 ? 30 : 20));
}

bool Main::isGreyColourMode(int id)
{
    return id == 0 || id == 1 || id == 5;
}

QWidget *Main::settingLabel(int item) const
{
    const print_setting_row *row = setting_row(item);
    return row ? ui.frameSettings->findChild<QWidget *>(QLatin1String(row->label)) : nullptr;
}

// Labels, connects and fills one row of the table. The result is null for a row without a combo
// box too, so null does not mean that a spin box or check box failed to bind.
QComboBox *Main::setupPrintSetting(int item)
{
    prefs_class *p = prefs();
    const print_setting_row *row = setting_row(item);
    if (!p || !row)
        return nullptr;
    if (auto *label = qobject_cast<QLabel *>(settingLabel(item)))
        label->setText(item == QFI_COLORMODE ? tr("Grayscale")
                                             : QString::fromUtf8(p->get_ppdoption_label(item)));
    QWidget *control = findSettingWidget(item);
    if (!control)
        return nullptr;
    // The slots are shared by several controls and learn from this property which item was
    // changed.
    control->setProperty("qfi", item);
    if (item == item_copies) {
        // valueChanged also fires when code sets the value, which is why readPrintSetting() blocks
        // signals. The unique connection keeps a second setup from handling a change twice.
        if (auto *spin = qobject_cast<QSpinBox *>(control))
            connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                    &Main::on_combo_selection_changed, Qt::UniqueConnection);
    } else if (item == item_collate || item == item_mirror || item == QFI_COLORMODE) {
        // clicked comes from the user, not from setChecked().
        if (auto *box = qobject_cast<QCheckBox *>(control))
            connect(box, &QCheckBox::clicked, this, &Main::on_setting_clicked,
                    Qt::UniqueConnection);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // activated also fires when the current entry is picked again, so the handler has to
        // compare values itself.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                &Main::on_combo_selection_changed, Qt::UniqueConnection);
    }
    readPrintSetting(item);
    return qobject_cast<QComboBox *>(control);
}

void Main::readPrintSetting(int item)
{
    prefs_class *p = prefs();
    QWidget *control = findSettingWidget(item);
    if (!p || !control)
        return;
    const QSignalBlocker quiet(control);
    if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(p->get_item_value(item));
    } else if (auto *box = qobject_cast<QCheckBox *>(control)) {
        // The box stands for a group of colour modes: it is ticked for ids 0, 1 and 5, whatever
        // position the mode has in its list.
        box->setChecked(item == QFI_COLORMODE ? isGreyColourMode(p->get_item_id(QFI_COLORMODE))
                                              : p->get_item_value(item) != 0);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        fill_choices(combo, p, item);
        fitComboPopupWidth(combo);
        hideSingleChoiceSetting(item);
    }
}

void Main::refreshPrintSetting(int item)
{
    if (findSettingWidget(item))
        readPrintSetting(item);
}

// Hides label and control together while there are fewer than two choices, and shows them again
// once a new printer or tray setup offers more. Items outside hides_single_choice() are left as
// they are.
void Main::hideSingleChoiceSetting(int item)
{
    prefs_class *p = prefs();
    if (!p || !hides_single_choice(item))
        return;
    const bool shown = p->get_item_count(item) >= 2;
    for (QWidget *w : {settingLabel(item), findSettingWidget(item)})
        if (w)
            w->setVisible(shown);
}

void Main::refreshPrintSettingsPanel()
{
    prefs_class *p = prefs();
    if (!p)
        return;
    for (int item : {int(QFI_PAGESIZE), int(QFI_CARTRIDGE), item_feed, item_tray, 64, int(QFI_COLORMODE)})
        refreshPrintSetting(item);
    // Rows bound at the start are only read again: their connections stay as they are.
    for (int item : {item_mirror, item_copies, item_collate})
        refreshPrintSetting(item);
    const int mode = p->get_item_id(QFI_COLORMODE);
    doc.greyMode = isGreyColourMode(mode) ? 1 : 0;
    // -1 stands for no CMYK space. printSettingsChanged() relies on this to see that a CMYK mode
    // was in use before.
    doc.cmykSpaceId = is_cmyk_mode(mode) ? p->get_item_id(item_cmyk_space) : -1;
    {
        std::lock_guard<std::mutex> hold(doc.lock);
        doc.borderlessExpand = p->get_item_value(QFI_BORDERLESSEXPAND);
    }
    doc.screenPrinting = p->get_item_value(item_screen_printing);
    drawPageBorders(true);
}

void Main::on_combo_selection_changed(int index)
{
    // Called without a signal there is no sender, and nothing happens. For the copies spin box the
    // index is the number of copies itself.
    const QVariant qfi = sender() ? sender()->property("qfi") : QVariant();
    if (qfi.isValid())
        combodelegate_selection_changed(qfi.toInt(), index);
}

void Main::on_setting_clicked()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const QVariant qfi = box->property("qfi");
    if (qfi.isValid())
        combodelegate_selection_changed(qfi.toInt(), box->isChecked() ? 1 : 0);
}

// Stores a change and starts what follows from it. A negative index means that the call does not
// come from the user: the current value is kept and nothing counts as changed. With a stored value
// of 2, index 3 gives value 3 and a change; index -1 gives value 2 and none.
void Main::combodelegate_selection_changed(int item, int index)
{
    prefs_class *p = prefs();
    if (!p)
        return;
    const int cur = p->get_item_value(item);
    const bool user = index >= 0;
    int value = user ? index : cur;
    bool changed = user && value != cur;
    // For the grey box the index is its tick, not a choice number, so grey is compared with grey.
    // A tick while mode 5 is set is no change; a tick while mode 2 is set is one.
    if (item == QFI_COLORMODE && user)
        changed = (index != 0) != isGreyColourMode(p->get_item_id(QFI_COLORMODE));
    if (item == item_collate)
        value = value != 0 ? 1 : 0;

    if (item == QFI_PAGESIZE) {
        // Choice 0 is acted on even when it is already current; other sizes must differ from the
        // stored one.
        if (value == 0 || changed) {
            // Asked before anything is stored, so a negative answer just has to put the control
            // back to the old size.
            const int rearrange = askRearrangeOption(value);
            if (rearrange < 0) {
                // selectPageSizeChoice() expects the id of a size, not its position in the list.
                selectPageSizeChoice(p->get_itemval_id(QFI_PAGESIZE, cur));
                return;
            }
            p->set_item_value(QFI_PAGESIZE, value);
            on_comboPapersize_activated(value, rearrange);
        }
        return;
    }
    // The grey box stores a colour mode by id, not its own state.
    if (item != QFI_COLORMODE) {
        p->set_item_value(item, value);
        if (user)
            emit settingStored(item);
    }
    if (item == QFI_CARTRIDGE && configDialog)
        configDialog->refreshTiles();
    if (item == QFI_COLORMODE && changed) {
        if (user) {
            // A ticked box stores mode 1, a cleared one mode 2. The mode that was set before is
            // not remembered.
            p->set_item_id(QFI_COLORMODE, index != 0 ? 1 : 2);
            emit settingStored(item);
            if (configDialog)
                configDialog->refreshTiles();
        } else {
            doc.greyMode = isGreyColourMode(p->get_item_id(QFI_COLORMODE)) ? 1 : 0;
        }
    }
    // softproof_only matches no case in printSettingsChanged(), which leaves just the new proof
    // request and no release of tiles.
    if (changed && (item == QFI_COLORMODE || item == QFI_CARTRIDGE))
        printSettingsChanged(softproof_only);
}

// Applies a stored change to the document and the panel. Unless the item is -1, it ends with a new
// soft proof request and, where the case set release, with tiles dropped and items repainted.
void Main::printSettingsChanged(int item)
{
    prefs_class *p = prefs();
    if (!p)
        return;
    bool release = false;
    switch (item) {
    // Stands for any number of changes at once. The nested calls have made their own proof
    // requests, so this one returns early.
    case -1:
        printSettingsChanged(QFI_COLORMODE);
        printSettingsChanged(item_cmyk_space);
        refreshPrintSettingsPanel();
        return;
    case QFI_COLORMODE: {
        const int mode = p->get_item_id(QFI_COLORMODE);
        // Reads the old cmykSpaceId, so it must run before the assignment below. Going from mode 4
        // to 2 releases tiles because the old space is still set; going from 2 to 1 does not.
        release = is_cmyk_mode(mode) || doc.cmykSpaceId >= 0;
        if (doc.softproofOn && isGreyColourMode(mode))
            doc.greyMode = 1;
        doc.cmykSpaceId = is_cmyk_mode(mode) ? p->get_item_id(item_cmyk_space) : -1;
        refreshPrintSetting(QFI_COLORMODE);
        // Index -1 keeps this from counting as a change, so the call does not lead back here.
        combodelegate_selection_changed(QFI_COLORMODE, -1);
        break;
    }
    case QFI_CARTRIDGE:
        if (auto *combo = qobject_cast<QComboBox *>(findSettingWidget(QFI_CARTRIDGE))) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(p->get_item_value(QFI_CARTRIDGE));
        }
        break;
    // The braces end the lock before the borders are drawn and before doc.lock is taken again
    // below; a std::mutex must not be locked twice by one thread.
    case QFI_BORDERLESSEXPAND: {
        std::lock_guard<std::mutex> hold(doc.lock);
        doc.borderlessExpand = p->get_item_value(QFI_BORDERLESSEXPAND);
    }
        drawPageBorders(true);
        break;
    case item_cmyk_space: {
        const int id = p->get_item_id(item_cmyk_space);
        if (id != doc.cmykSpaceId) {
            doc.cmykSpaceId = id;
            release = true;
            // Source 1 may be of another type, and then no path is passed on. Without a print job
            // the path is empty.
            if (auto *files = dynamic_cast<gfxFileSource *>(doc.sources[1])) {
                const QString path = printJob ? QString::fromUtf8(printJob->get_cmyk_profile_path())
                                              : QString();
                files->set_cmyk_profile_path(path);
            }
        }
        break;
    }
    case item_screen_printing:
        doc.screenPrinting = p->get_item_value(item_screen_printing);
        release = true;
        break;
    default:
        break;
    }
    {
        std::lock_guard<std::mutex> hold(doc.lock);
        // Counted up even while the proof is off: when it is switched on later, the request number
        // is above the finished one and the tables are rebuilt.
        doc.softproofRequestId++;
    }
    if (doc.softproofOn)
        requestSoftproofRebuild();
    if (release) {
        releaseSettingDependentTiles();
        repaintItems();
    }
}

void Main::releaseSettingDependentTiles()
{
    // The index moves on only past entries that stay. After entry 1 of three is removed, the
    // former entry 2 stands at 1 and is looked at next.
    for (int n = 0; n < tiledImages.size();) {
        image *img = doc.image_at(tiledImages[n]);
        // Print job pages depend on the settings in any case, files only if their CMYK handling
        // comes from them.
        const bool depends = img && (img->kind == image_kind_job ||
                                     (img->kind == image_kind_file && img->cmykFromSettings));
        if (!depends) {
            n++;
            continue;
        }
        tiledImages.removeAt(n);
        releaseTiles(img);
        img->tiles[0].requestedDpi = 0;
    }
}

void Main::on_button_toggleSettings()
{
    // isHidden() tells whether the panel itself was hidden, whereas isVisible() would also be
    // false while its window is not shown.
    const bool shown = !ui.dockWidget_Settings->isHidden();
    ui.dockWidget_Settings->setVisible(!shown);
    ui.but_showSettings->setText(shown ? tr("Show Print Settings") : tr("Hide Print Settings"));
}

void Main::on_dockWidget_closed()
{
    on_button_toggleSettings();
}

void Main::selectPageSizeChoice(int descriptionId)
{
    restorePageSize(descriptionId);
}

// Index 0 goes back to the standard settings, a higher one loads the preset shown in the combo
// box. Both can change the page size, so the old id is noted first, to be restored or compared at
// the end.
void Main::applyPrintingPreset(int index, bool keepPageSize)
{
    prefs_class *p = prefs();
    if (!p)
        return;
    QString name = ui.combo_presets->currentText();
    const int oldSize = p->get_item_id(QFI_PAGESIZE);
    if (index == 0) {
        // Standard settings are remembered as an empty name, which fillPresetCombo() does not find
        // and so shows as entry 0.
        name.clear();
        if (printJob)
            printJob->reinit_from_prefs();
        if (configDialog)
            configDialog->refreshTiles();
    }
    const QString queue = QString::fromUtf8(p->get_item_strval(QFI_SHORT));
    if (index > 0 && configDialog)
        configDialog->loadHalftonePreset(name, queue);
    activePresets[queue] = name;
    printSettingsChanged(QFI_CARTRIDGE);
    if (keepPageSize) {
        selectPageSizeChoice(oldSize);
        return;
    }
    // Without keepPageSize a new size is put to the user first; a negative answer restores the old
    // one.
    if (p->get_item_id(QFI_PAGESIZE) != oldSize) {
        const int rearrange = askRearrangeOption(p->get_item_value(QFI_PAGESIZE));
        if (rearrange < 0)
            selectPageSizeChoice(oldSize);
        else
            on_comboPapersize_activated(p->get_item_value(QFI_PAGESIZE), rearrange);
    }
}

void Main::fillPresetCombo()
{
    prefs_class *p = prefs();
    // Clearing and refilling would otherwise signal index changes nobody made.
    const QSignalBlocker quiet(ui.combo_presets);
    ui.combo_presets->clear();
    ui.combo_presets->addItem(tr("Standard Settings"));
    if (!p)
        return;
    const QString queue = QString::fromUtf8(p->get_item_strval(QFI_SHORT));
    ui.combo_presets->addItems(halftone_preset_names(queue));
    const int active = ui.combo_presets->findText(activePresets.value(queue), Qt::MatchExactly);
    // A remembered preset that no longer exists falls back to the standard entry.
    ui.combo_presets->setCurrentIndex(active > 0 ? active : 0);
}

void Main::newPreset()
{
    prefs_class *p = prefs();
    if (!p || !configDialog)
        return;
    QString base = ui.combo_presets->currentIndex() > 0 ? ui.combo_presets->currentText()
                                                        : tr("New Preset");
    base += QLatin1Char('-');
    int i = 1;
    // Finds the first free number: with "New Preset-1" taken, "New Preset-2" is offered.
    while (ui.combo_presets->findText(base + QString::number(i), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        i++;
    const QString name = requestPresetName(base + QString::number(i));
    // A null name or one of a single character saves nothing.
    if (name.isNull() || name.size() <= 1)
        return;
    const QString queue = QString::fromUtf8(p->get_item_strval(QFI_SHORT));
    configDialog->saveHalftonePreset(name, queue);
    const QSignalBlocker quiet(ui.combo_presets);
    // An existing name is selected again rather than listed twice.
    int at = ui.combo_presets->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        ui.combo_presets->addItem(name);
        at = ui.combo_presets->count() - 1;
    }
    ui.combo_presets->setCurrentIndex(at);
    activePresets[queue] = name;
}

void Main::deletePreset()
{
    prefs_class *p = prefs();
    const int index = ui.combo_presets->currentIndex();
    // Entry 0 is the standard settings and cannot be deleted; -1 means that nothing is selected.
    if (!p || index <= 0)
        return;
    const QString name = ui.combo_presets->currentText();
    if (message_box(&window, 1, tr("Attention!"),
                    tr("Do you really want to delete the printing preset '%1'?").arg(name)) != 0)
        return;
    if (configDialog)
        configDialog->deleteHalftonePreset(name, QString::fromUtf8(p->get_item_strval(QFI_SHORT)));
    // Signals are not blocked here, so the combo box announces the entry it moves to.
    ui.combo_presets->removeItem(index);
}

void Main::slotSelectPreset(int index)
{
    applyPrintingPreset(index, false);
}
