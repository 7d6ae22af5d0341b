// Printing presets: saving, loading, deleting and listing the named snapshots of a printer's
// driver settings in its preset file.
#include "dialogs/halftone_presets.h"

#include "dialogs/config_data.h"
#include "dialogs/config_store.h"
#include "dialogs/settings_file.h"
#include "support/result_codes.h"
#include "system/os_class.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The keys of the main window's print panel and their items, in the file's order.
struct panel_key {
    const char *key;
    int item;
};
const panel_key panel_keys[] = {
    {"comboCartridge", 39}, {"comboFeed", 61},   {"comboTray", 63},    {"comboDuplex", 64},
    {"checkGrayMode", 38},  {"spinCopies", 66},  {"checkCollate", 67}, {"checkMirror", 68},
};

// Check rows: the first three keep no value in a preset; the screen halftone preset's four
// boxes are kept as the number of item 224 under the first box's key.
constexpr int first_stored_check_row = 3;
constexpr int halftone_preset_row = 19, halftone_preset_rows = 4;
constexpr int halftone_preset_item = 224;

QString key_text(const char *key) { return QString::fromLatin1(key); }

// The record's values as the store holds them now (widgets and signals untouched): the panel
// changes items behind the dialog, and a preset is compared with what is set, not with what
// the dialog showed last.
void read_record_values(config_data *data)
{
    config_store *s = data->prefs;
    for (int r = 0; config_combo_table[r].item != config_no_item; r++) {
        const int item = config_combo_table[r].item;
        data->comboValues[r] = item == 72 ? s->get_item_value(item) : s->get_item_id(item);
    }
    for (int r = 0; config_slider_table[r].sliderIndex >= 0; r++)
        data->sliderPositions[config_slider_table[r].sliderIndex] =
            config_slider_position(r, s->get_item_value(config_slider_table[r].item));
    const int preset = s->get_item_value(halftone_preset_item);
    for (int r = first_stored_check_row; config_check_table[r].tag != 0; r++) {
        if (config_check_table[r].item != config_no_item)
            data->checkValues[r] = s->get_item_value(config_check_table[r].item) > 0;
        else if (r >= halftone_preset_row && r < halftone_preset_row + halftone_preset_rows &&
                 preset >= 0 && preset < halftone_preset_rows)
            data->checkValues[r] = r == halftone_preset_row + preset;
    }
    for (int r = 0; config_spin_table[r].tag != 0; r++)
        data->spinValues[r] = s->get_item_value(config_spin_table[r].item);
}

} // namespace

QString presetFilePath(const QString &printer)
{
    if (printer.isEmpty() || printer == QLatin1String(".") || printer == QLatin1String("..") ||
        printer.contains(QLatin1Char('/'))) {
        if (g_os) {
            g_os->printlog("presetFilePath: refused name ");
            g_os->printlog_text(printer.toUtf8().constData());
        }
        return QString();
    }
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) +
           QStringLiteral("/presets/") + printer + QStringLiteral(".ini");
}

QStringList halftone_preset_names(const QString &printer)
{
    const QString path = presetFilePath(printer);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QSettings file(path, QSettings::IniFormat);
    return file.childGroups();
}

int savePreset(config_data *data, const QString &name, const QString &printer, QWidget *parent)
{
    const QString path = presetFilePath(printer);
    if (path.isEmpty() || !data)
        return QF_NOT_FOUND;
    settings_file file(path);
    syncWithPrefs(data, sync_load);
    if (QSettings *s = file.settings()) {
        config_store *store = data->prefs;
        s->beginGroup(name);
        for (const panel_key &k : panel_keys)
            s->setValue(key_text(k.key), store->get_item_id(k.item));
        for (int r = 0; config_combo_table[r].item != config_no_item; r++)
            s->setValue(key_text(config_combo_table[r].presetKey), data->comboValues[r]);
        for (int r = 0; config_slider_table[r].sliderIndex >= 0; r++)
            s->setValue(key_text(config_slider_table[r].presetKey),
                        data->sliderPositions[config_slider_table[r].sliderIndex]);
        for (int r = first_stored_check_row; config_check_table[r].tag != 0; r++) {
            const char *key = config_check_table[r].presetKey;
            if (!key)
                continue;
            if (r == halftone_preset_row)
                s->setValue(key_text(key), store->get_item_value(halftone_preset_item));
            else
                s->setValue(key_text(key), data->checkValues[r] != 0 ? 1 : 0);
        }
        for (int r = 0; config_spin_table[r].tag != 0; r++)
            s->setValue(key_text(config_spin_table[r].presetKey), data->spinValues[r]);
        s->endGroup();
    }
    return file.commit_or_warn(parent);
}

int loadPreset(config_data *data, const QString &name, const QString &printer)
{
    if (!data)
        return QF_OK;
    const bool shortName = name.size() <= 1;
    const QString path = presetFilePath(printer);
    bool differs = false;
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(name);
        config_store *store = data->prefs;
        bool ok = false;
        for (const panel_key &k : panel_keys) {
            const int id = s.value(key_text(k.key)).toInt(&ok);
            if (!ok)
                continue;
            const int before = store->get_item_value(k.item);
            store->set_item_id(k.item, id);
            // The print panel shows the store: it follows through the signal below.
            differs = differs || store->get_item_value(k.item) != before;
        }
        // The record as the store holds it now, the panel's items included, so that writing
        // it back below keeps what the panel keys set.
        read_record_values(data);
        auto take = [&](const char *key, int32_t &held) {
            if (!key)
                return;
            const int v = s.value(key_text(key)).toInt(&ok);
            if (!ok)
                return;
            differs = differs || v != held;
            held = v;
        };
        for (int r = 0; config_combo_table[r].item != config_no_item; r++)
            take(config_combo_table[r].presetKey, data->comboValues[r]);
        for (int r = 0; config_slider_table[r].sliderIndex >= 0; r++)
            take(config_slider_table[r].presetKey,
                 data->sliderPositions[config_slider_table[r].sliderIndex]);
        for (int r = first_stored_check_row; config_check_table[r].tag != 0; r++)
            if (r != halftone_preset_row)
                take(config_check_table[r].presetKey, data->checkValues[r]);
        for (int r = 0; config_spin_table[r].tag != 0; r++)
            take(config_spin_table[r].presetKey, data->spinValues[r]);
        // The screen halftone preset number checks one of its four boxes; without the key the
        // boxes stay as they are.
        const int preset =
            s.value(key_text(config_check_table[halftone_preset_row].presetKey)).toInt(&ok);
        if (ok) {
            for (int e = 0; e < halftone_preset_rows; e++) {
                int32_t &held = data->checkValues[halftone_preset_row + e];
                const int32_t v = e == preset ? 1 : 0;
                differs = differs || v != held;
                held = v;
            }
        }
        s.endGroup();
    }
    if (shortName)
        syncWithPrefs(data, sync_load);
    else if (differs)
        syncWithPrefs(data, sync_store);
    return QF_OK;
}

int deletePreset(const QString &name, const QString &printer, QWidget *parent)
{
    const QString path = presetFilePath(printer);
    if (path.isEmpty())
        return QF_NOT_FOUND;
    if (!QFileInfo::exists(path))
        return QF_OK;
    settings_file file(path);
    if (QSettings *s = file.settings())
        s->remove(name);
    return file.commit_or_warn(parent);
}
