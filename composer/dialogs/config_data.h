// The binding record of the driver settings dialog: per binding row the widget and the value it
// last showed, the search roots, the store and the dialog; and the operations that bind the
// widgets, re-read or write back every row and dispatch single changes.
#ifndef QF_COMPOSER_DIALOGS_CONFIG_DATA_H
#define QF_COMPOSER_DIALOGS_CONFIG_DATA_H

#include <QString>
#include <cstdint>

#include "dialogs/config_tables.h"

class QComboBox;
class QLabel;
class QObject;
class QSlider;
class QSpacerItem;
class QWidget;
class config;
class config_store;
class qqfconfig;

struct config_data {
    QSlider *sliderWidgets[config_slider_rows];
    QLabel *sliderLabels[config_slider_rows];
    QWidget *checkWidgets[config_check_rows];
    QWidget *spinWidgets[config_spin_rows];
    QComboBox *comboWidgets[config_combo_rows + 1];
    QWidget *brightCyanPane, *brightMagentaPane, *brightInksLabel;
    QWidget *colourSpaceAutoFrame;
    QObject *lookupRoot;
    int32_t sliderCount;
    int32_t checkValues[config_check_rows];
    int32_t comboValues[config_combo_rows + 1];
    int32_t sliderPositions[config_slider_rows];
    int32_t spinValues[config_spin_rows];
    QObject *pageRoot;
    QSpacerItem *screenPrintSpacer;
    config_store *prefs;
    qqfconfig *binder;
    config *dialog;
    bool documentMode;
    double unitFactor;
    // The value labels' formats, one per slider row.
    QString *displayFormatText[config_slider_rows];

    // A zero-filled record with the slider formats made; null without memory.
    static config_data *create();
    // Frees the formats, deletes the binder and frees the record (nothing for null).
    static void destroy(config_data *record);
};

// Direction of a full synchronisation.
enum config_sync { sync_load, sync_store };

// Finds, tags, fills, sets and connects every widget of the rows in mask under root.
void bindWidgets(int32_t mask, config_data *data, config *dialog, QObject *root);
// Re-reads every row from the store (load) or writes the record back (store); ends with
// settingsChanged -1.
void syncWithPrefs(config_data *data, config_sync direction);
// The change dispatcher for combo box and check box tags.
void handleWidgetEvent(config_data *data, int64_t tag);
// settingsChanged on the record's dialog, when there is one.
void emitSettingsChanged(config_data *data, int item);
// Clears the row's combo box and fills it with the item's choices, then selects the current one.
void fillCombo(config_data *data, int row);
void refillCombo(config_data *data, int row);
// The value label text of slider index at position.
QString sliderDisplayText(config_data *data, int index, int position);
// Writes the slider's value label from its position.
void updateSliderLabel(QSlider *slider);

// The "Tag" property: a pointer-sized number (0 when absent or not convertible).
void setTag(QObject *object, intptr_t value);
intptr_t readTag(const QObject *object);

// ---- the printer-dependent panel rules ----
void updateColourSpaceWidgets(config_data *data);
void updateMediaProfileWidgets(config_data *data, int64_t tag);
void warnIncompleteMediaProfile(QWidget *parent);
void updateBorderlessSlider(config_data *data, int on);
void updateScreenPrintPanels(config_data *data);
void refreshPaperCombo(config_data *data, int row);
void enableColourAdjustSliders(config_data *data);
void updateDropSizeFrame(config_data *data, bool visible);
void fillRollWidthCombo(config_data *data, int row);
void setRollWidthText(QComboBox *box, int scaled);
void updateSpinRanges(config_data *data, int32_t mask);
// The binding's cartridge, feed, tray and ink check box steps.
void bindCartridgeFeedTray(config_data *data, int32_t mask);
void bindInkCheckBoxes(config_data *data, int32_t mask);

// The rounding of a roll width typed in the unit of the factor into 1/1000 inch.
int32_t rollWidthItem(double number, double unitFactor);

#endif
