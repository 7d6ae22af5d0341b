// The measure boxes of the main window: a double spin box whose arrow clicks commit the value
// as leaving the field does.
#include "mainwindow/MySpinBox.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>

MySpinBox::MySpinBox(QWidget *parent) : QDoubleSpinBox(parent) {}

void MySpinBox::mousePressEvent(QMouseEvent *event)
{
    QDoubleSpinBox::mousePressEvent(event);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QStyle::SubControl hit =
        style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, event->pos(), this);
    if (hit == QStyle::SC_SpinBoxUp || hit == QStyle::SC_SpinBoxDown)
        arrowPressed = true;
}

void MySpinBox::mouseReleaseEvent(QMouseEvent *event)
{
    QDoubleSpinBox::mouseReleaseEvent(event);
    if (arrowPressed) {
        arrowPressed = false;
        emit editingFinished();
    }
}
