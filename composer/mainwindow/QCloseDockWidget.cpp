// The settings dock of the main window: a dock widget that tells when it is closed.
#include "mainwindow/QCloseDockWidget.h"

#include <QCloseEvent>

QCloseDockWidget::QCloseDockWidget(QWidget *parent, Qt::WindowFlags flags)
    : QDockWidget(parent, flags)
{
}

void QCloseDockWidget::closeEvent(QCloseEvent *event)
{
    emit closed();
    QDockWidget::closeEvent(event);
}
