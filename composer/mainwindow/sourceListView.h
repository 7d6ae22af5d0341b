// The source strip of the main window: a list view that starts drags of its sources and takes
// dropped image and document files, which it hands to the refine reader to load.
#ifndef QF_COMPOSER_MAINWINDOW_SOURCELISTVIEW_H
#define QF_COMPOSER_MAINWINDOW_SOURCELISTVIEW_H

#include <QListView>

// Loading modes of a file dropped on the strip: an image file, or a PDF or PostScript
// document (the document source's bit).
constexpr int source_drop_image = 0;
constexpr int source_drop_document = 4096;

class sourceListView : public QListView {
    Q_OBJECT
public:
    // A list view inside parent that accepts drops and can be dragged from.
    explicit sourceListView(QWidget *parent = nullptr);

    // The refine reader's worker, which loads the files dropped here; null while no reader
    // runs.
    QObject *refineWorker = nullptr;

protected:
    // Takes files when the first is a local one, and the strip's own item format.
    void dragEnterEvent(QDragEnterEvent *event) override;
    // The item format moves inside the strip; anything else is taken as proposed.
    void dragMoveEvent(QDragMoveEvent *event) override;
    // Hands every dropped image or document file to the refine reader; a drop without files
    // is the strip's own move.
    void dropEvent(QDropEvent *event) override;
};

#endif
