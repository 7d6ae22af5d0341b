// The source strip of the main window: a list view that takes drops and starts drags.
#ifndef QF_COMPOSER_MAINWINDOW_SOURCELISTVIEW_H
#define QF_COMPOSER_MAINWINDOW_SOURCELISTVIEW_H

#include <QListView>

class sourceListView : public QListView {
    Q_OBJECT
public:
    // A list view inside parent that accepts drops and can be dragged from.
    explicit sourceListView(QWidget *parent = nullptr);

    // The refine reader's worker, which loads the files dropped here; null while no reader
    // runs.
    QObject *refineWorker = nullptr;
};

#endif
