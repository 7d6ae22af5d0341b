// The composer's main window: a window that never closes by itself but asks its controller.
#include "mainwindow/myMainWindow.h"

#include <QCloseEvent>

myMainWindow::myMainWindow(QWidget *parent) : QMainWindow(parent) {}

void myMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit close_request();
}
