// The composer's application object: a QApplication that turns the desktop's file-open
// requests into a signal carrying the file name.
#ifndef QF_COMPOSER_MAINWINDOW_MYAPPLICATION_H
#define QF_COMPOSER_MAINWINDOW_MYAPPLICATION_H

#include <QApplication>

class myApplication : public QApplication {
    Q_OBJECT
public:
    // The application over the program's argument count and vector (both must outlive it).
    myApplication(int &argc, char **argv);

    // A file-open event emits loadFileSignal with its file and is taken (true); every other
    // event goes to QApplication.
    bool event(QEvent *event) override;

signals:
    // A file the desktop asked the composer to open.
    void loadFileSignal(const QString &file);
};

#endif
