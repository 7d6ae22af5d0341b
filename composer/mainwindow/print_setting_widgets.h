// The print settings panel's table: per bound preference item its label and value objects in
// the main window's settings frame, ended by a row with a negative item.
#ifndef QF_COMPOSER_MAINWINDOW_PRINT_SETTING_WIDGETS_H
#define QF_COMPOSER_MAINWINDOW_PRINT_SETTING_WIDGETS_H

struct print_setting_row {
    int item;
    const char *label;
    const char *widget;
};

extern const print_setting_row printSettingWidgets[];

class QComboBox;
// Widens a combo box's drop-down list to its widest entry (+20, +30 above ten entries).
void fitComboPopupWidth(QComboBox *box);

#endif
