// The source strip of the main window: a list view that takes drops and starts drags.
#include "mainwindow/sourceListView.h"

sourceListView::sourceListView(QWidget *parent) : QListView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
}
