// Printing presets: named snapshots of a printer's driver settings (the main window's print
// panel and every value bound in the driver settings dialog), one group per preset in a
// settings file per printer under the composer's data location.
#ifndef QF_COMPOSER_DIALOGS_HALFTONE_PRESETS_H
#define QF_COMPOSER_DIALOGS_HALFTONE_PRESETS_H

#include <QString>
#include <QStringList>

class QWidget;
struct config_data;

// The preset file of a printer: <data location>/presets/<printer>.ini, apart from the
// window's own settings file. Empty (and logged) for a name that cannot be a file name:
// empty, ".", ".." or holding "/".
QString presetFilePath(const QString &printer);
// The preset names of a printer, in the file's order; none without a file.
QStringList halftone_preset_names(const QString &printer);

// Re-reads the record from the store and writes it as the preset name of the printer,
// replacing a preset of that name: 0, 1 for a refused printer name, -9 when the file could not
// be written (a box over parent says so, the old file stays).
int savePreset(config_data *data, const QString &name, const QString &printer, QWidget *parent);
// Applies the preset name of the printer: the print panel's keys to the store at once, the
// dialog's values that are present to the record; the store and the widgets then follow when
// anything differed (a print panel item included), or, for a name of at most one character,
// the record is re-read from the store. 0.
int loadPreset(config_data *data, const QString &name, const QString &printer);
// Removes the preset name from the printer's file: 0, 1 for a refused printer name, -9 when
// the file could not be written.
int deletePreset(const QString &name, const QString &printer, QWidget *parent);

#endif
