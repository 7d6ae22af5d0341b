// Main: the window settings file: the unit, the printer, paper and directories last used,
// the screen profiles, the window's geometry and panels, the layout presets and, per printer
// queue, the printing preset and the media size last used.
#include "mainwindow/Main.h"

#include "dialogs/settings_file.h"
#include "editor/FigureEditor.h"
#include "editor/QDRuler.h"
#include "editor/editor_units.h"
#include "mainwindow/layout_presets.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The group of layout preset n: "fpreset0" with its last character the digit n, "A" for 7.
QString preset_group(int n)
{
    // Numbers 0 to 6 give "fpreset0" to "fpreset6". Every n from 7 up gives "fpresetA", so two
    // presets numbered 7 or more would share one group.
    return QStringLiteral("fpreset") + (n < 7 ? QString::number(n) : QStringLiteral("A"));
}

} // namespace

// Loading and saving both take the path from here. Qt builds the directory from the organization
// and application names, so these must be set before the first call and stay the same, or the two
// would use different files.
QString Main::windowSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) +
           QStringLiteral("/settings.ini");
}

// Runs on loading and on saving, so a label is dropped either way. The answer has exactly
// screen_icc_slots entries and each keeps its index: with three slots, {"(empty)", "/p/a.icc"}
// becomes {"", "/p/a.icc", ""}. Entries beyond the slots are cut off.
QStringList Main::storableICCEntries(const QStringList &entries)
{
    // Three slots of profile paths: labels and directories are no profiles.
    QStringList kept;
    for (int i = 0; i < screen_icc_slots; i++) {
        QString entry = i < entries.size() ? entries[i] : QString();
        // The label is compared both in its source text and in the current language, as a list may
        // hold either. A path that does not exist is kept, since isDir() is false for it.
        if (entry == QLatin1String("(empty)") || entry == tr("(empty)") ||
            (!entry.isEmpty() && QFileInfo(entry).isDir()))
            entry.clear();
        kept.append(entry);
    }
    return kept;
}

// A missing file or key is no error: value() then gives the default passed with it, or an empty
// value. Keys, groups and value types must match those written by saveWindowSettings.
void Main::loadWindowSettings()
{
    QSettings s(windowSettingsPath(), QSettings::IniFormat);

    // The locale decides only while no "measure" is stored; a locale that is not metric gives
    // inches.
    const QString metric =
        QLocale::system().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("cm")
                                                                        : QStringLiteral("inch");
    // Any stored text other than "inch" counts as centimetres.
    const bool inch = s.value(QStringLiteral("measure"), metric).toString() == QLatin1String("inch");
    (inch ? actionUnitInch : actionUnitCm)->setChecked(true);
    unitFactor = inch ? unit_factor_inch : unit_factor_cm;

    lastPrinter = s.value(QStringLiteral("lastPrinter")).toString();
    lastCustomPageWidth = s.value(QStringLiteral("lastCustomPageWidth"), 0).toInt();
    lastCustomPageHeight = s.value(QStringLiteral("lastCustomPageHeight"), 0).toInt();
    lastFilePath = s.value(QStringLiteral("lastFilePath")).toString();
    lastICCPath = s.value(QStringLiteral("lastICCPath")).toString();
    // Without a stored value the index is -1, which is no valid slot.
    activeScreenICCIndex = s.value(QStringLiteral("activeScreenICCIndex"), -1).toInt();
    screenICCEntries = storableICCEntries(s.value(QStringLiteral("screenICCEntries")).toStringList());

    // An empty array means that nothing was stored; the window then keeps the geometry it already
    // has. The two splitters below follow the same rule.
    const QByteArray geometry = s.value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
    const QByteArray split1 = s.value(QStringLiteral("splitter1State")).toByteArray();
    if (!split1.isEmpty())
        ui.splitter->restoreState(split1);
    const QByteArray split2 = s.value(QStringLiteral("splitter2State")).toByteArray();
    if (!split2.isEmpty())
        ui.splitter_2->restoreState(split2);

    const bool rulers = s.value(QStringLiteral("ShowRulers"), true).toBool();
    if (editor)
        editor->setRulersVisible(rulers);
    actionShowRulers->setChecked(rulers);
    actionWhiteBackground->setChecked(s.value(QStringLiteral("BackgroundWhite"), true).toBool());
    toggleBackgroundColor();
    const bool settingsShown = s.value(QStringLiteral("ShowPrintSettings"), true).toBool();
    ui.dockWidget_Settings->setVisible(settingsShown);
    ui.but_showSettings->setText(settingsShown ? tr("Hide Print Settings")
                                               : tr("Show Print Settings"));

    for (int n = 0; n < layout_preset_count; n++) {
        s.beginGroup(preset_group(n));
        const int width = s.value(QStringLiteral("width"), 0).toInt();
        // A width above 0 marks a stored preset. saveWindowSettings writes no group for a smaller
        // width, so such a preset comes back as the built-in one.
        if (width > 0) {
            layoutPresets[n] = {width, s.value(QStringLiteral("height"), 0).toInt(),
                                s.value(QStringLiteral("margins"), 0).toInt(),
                                s.value(QStringLiteral("crop"), false).toBool(),
                                s.value(QStringLiteral("rotate"), false).toBool(),
                                s.value(QStringLiteral("name")).toString()};
        } else {
            layoutPresets[n] = builtin_layout_preset(n);
            if (layoutPresets[n].name.isEmpty())
                layoutPresets[n].name = tr("empty");
        }
        s.endGroup();
    }

    for (const char *group : {"activePresets", "lastMediaSize"}) {
        // The first letter tells the two groups apart, so a further group in this list would need
        // another test.
        QMap<QString, QString> &map = group[0] == 'a' ? activePresets : lastMediaSizes;
        s.beginGroup(QLatin1String(group));
        // The keys are the printer queues themselves, so they are listed from the file. Entries
        // already in the map under other keys stay.
        for (const QString &queue : s.childKeys())
            map[queue] = s.value(queue).toString();
        s.endGroup();
    }
}

// Writes the current state through settings_file and answers what its commit returns. The commit
// is called even when no settings object could be had and nothing was written.
int Main::saveWindowSettings()
{
    settings_file file(windowSettingsPath());
    if (QSettings *s = file.settings()) {
        s->setValue(QStringLiteral("measure"), actionUnitCm->isChecked() ? QStringLiteral("cm")
                                                                         : QStringLiteral("inch"));
        s->setValue(QStringLiteral("lastPrinter"), lastPrinter);
        s->setValue(QStringLiteral("lastCustomPageWidth"), lastCustomPageWidth);
        s->setValue(QStringLiteral("lastCustomPageHeight"), lastCustomPageHeight);
        s->setValue(QStringLiteral("lastFilePath"), lastFilePath);
        s->setValue(QStringLiteral("lastICCPath"), lastICCPath);
        s->setValue(QStringLiteral("screenICCEntries"), storableICCEntries(screenICCEntries));
        s->setValue(QStringLiteral("activeScreenICCIndex"), activeScreenICCIndex);
        s->setValue(QStringLiteral("BackgroundWhite"), darkBackground == 0);
        s->setValue(QStringLiteral("geometry"), window.saveGeometry());
        s->setValue(QStringLiteral("splitter1State"), ui.splitter->saveState());
        s->setValue(QStringLiteral("splitter2State"), ui.splitter_2->saveState());
        // isHidden() tells whether the ruler itself was hidden. isVisible() would also be false
        // while the window around it is not shown.
        s->setValue(QStringLiteral("ShowRulers"),
                    editor && editor->horizontalRuler && !editor->horizontalRuler->isHidden());
        s->setValue(QStringLiteral("ShowPrintSettings"), !ui.dockWidget_Settings->isHidden());
        for (int n = 0; n < layout_preset_count; n++) {
            const layoutPreset &p = layoutPresets[n];
            // No group is written for an unused preset; loading takes the missing width as 0 and
            // falls back to the built-in one.
            if (p.width <= 0)
                continue;
            s->beginGroup(preset_group(n));
            s->setValue(QStringLiteral("width"), p.width);
            s->setValue(QStringLiteral("height"), p.height);
            s->setValue(QStringLiteral("margins"), p.margins);
            s->setValue(QStringLiteral("crop"), p.crop);
            s->setValue(QStringLiteral("rotate"), p.rotate);
            s->setValue(QStringLiteral("name"), p.name);
            s->endGroup();
        }
        s->beginGroup(QStringLiteral("activePresets"));
        for (auto it = activePresets.cbegin(); it != activePresets.cend(); ++it)
            s->setValue(it.key(), it.value());
        s->endGroup();
        s->beginGroup(QStringLiteral("lastMediaSize"));
        for (auto it = lastMediaSizes.cbegin(); it != lastMediaSizes.cend(); ++it)
            s->setValue(it.key(), it.value());
        s->endGroup();
    }
    return file.commit_or_warn(&window);
}
