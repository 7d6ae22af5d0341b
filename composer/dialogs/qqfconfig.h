// The binder of the driver settings dialog: the slots that the bound widgets' change signals
// reach; each finds its binding row by the sender's "Tag" and writes the item at once.
#ifndef QF_COMPOSER_DIALOGS_QQFCONFIG_H
#define QF_COMPOSER_DIALOGS_QQFCONFIG_H

#include <QObject>

struct config_data;

class qqfconfig : public QObject {
    Q_OBJECT
public:
    explicit qqfconfig(config_data *record) : QObject(nullptr), data(record) {}

public slots:
    // A combo box entry was picked.
    void combo_activated(int id);
    // A check box was clicked.
    void checkbox_activated();
    // A spin box changed.
    void spinbox_changed(double value);
    void spinbox_changed(int value);
    // A slider moved.
    void slider_changed(int value);
    // The roll width box's text was edited.
    void rollWidthActivated();

private:
    config_data *data;
};

#endif
