// The measure boxes of the main window: a double spin box whose arrow clicks commit the value
// as leaving the field does.
#ifndef QF_COMPOSER_MAINWINDOW_MYSPINBOX_H
#define QF_COMPOSER_MAINWINDOW_MYSPINBOX_H

#include <QDoubleSpinBox>

class MySpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    // A spin box inside parent.
    explicit MySpinBox(QWidget *parent = nullptr);

    // Set from a press on the up or down arrow until the release that follows it.
    bool arrowPressed = false;

protected:
    // Remembers a press on an arrow after the spin box's own handling.
    void mousePressEvent(QMouseEvent *event) override;
    // After the spin box's own handling, a release that ends an arrow press emits
    // editingFinished().
    void mouseReleaseEvent(QMouseEvent *event) override;
};

#endif
