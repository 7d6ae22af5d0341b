// The composer's application object: file-open requests become loadFileSignal.
#include "mainwindow/myApplication.h"

#include <QFileOpenEvent>

// Overrides event() to catch a file-open request before QApplication handles it; the signal is
// emitted first, then true ends its handling.
myApplication::myApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool myApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        emit loadFileSignal(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QApplication::event(event);
}
