// The settings dock of the main window: a dock widget that tells when it is closed.
#ifndef QF_COMPOSER_MAINWINDOW_QCLOSEDOCKWIDGET_H
#define QF_COMPOSER_MAINWINDOW_QCLOSEDOCKWIDGET_H

#include <QDockWidget>

class QCloseDockWidget : public QDockWidget {
    Q_OBJECT
public:
    // A dock inside parent with the given window flags.
    explicit QCloseDockWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

signals:
    // Sent when the dock receives a close event, before it closes.
    void closed();

protected:
    // Emits closed() and lets the dock close.
    void closeEvent(QCloseEvent *event) override;
};

#endif
