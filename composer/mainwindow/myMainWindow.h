// The composer's main window: a window that never closes by itself but asks its controller.
#ifndef QF_COMPOSER_MAINWINDOW_MYMAINWINDOW_H
#define QF_COMPOSER_MAINWINDOW_MYMAINWINDOW_H

#include <QMainWindow>

class myMainWindow : public QMainWindow {
    Q_OBJECT
public:
    // A top-level main window (or one inside parent).
    explicit myMainWindow(QWidget *parent = nullptr);

signals:
    // Sent for every close request; the window stays open.
    void close_request();

protected:
    // Ignores the close event and emits close_request().
    void closeEvent(QCloseEvent *event) override;
};

#endif
