// The source strip of the main window: a list view that takes drops and starts drags.
#include "mainwindow/sourceListView.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

namespace {

// The strip's own drag format, which the canvas reads too.
const char item_format[] = "application/x-dnditemdata";
// The refine worker's slot that loads a file.
const char load_slot[] = "slot_loadExternalImage";
const char load_signature[] = "slot_loadExternalImage(QString,int)";

// The files the strip takes, by suffix (compared without case), with their loading mode.
struct dropped_suffix {
    const char *suffix;
    int mode;
};
const dropped_suffix dropped_suffixes[] = {
    {"bmp", source_drop_image},    {"jpg", source_drop_image},    {"jpeg", source_drop_image},
    {"tiff", source_drop_image},   {"tif", source_drop_image},    {"png", source_drop_image},
    {"gif", source_drop_image},    {"pdf", source_drop_document}, {"ps", source_drop_document},
    {"eps", source_drop_document},
};

// The loading mode of a file, or -1 for a file the strip does not take.
int drop_mode_of(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const dropped_suffix &s : dropped_suffixes)
        if (suffix == QLatin1String(s.suffix))
            return s.mode;
    return -1;
}

} // namespace

sourceListView::sourceListView(QWidget *parent) : QListView(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
}

void sourceListView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasUrls()) {
        if (data->urls().first().isLocalFile())
            event->acceptProposedAction();
        return;
    }
    if (data->hasFormat(QLatin1String(item_format)))
        event->acceptProposedAction();
}

void sourceListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QLatin1String(item_format)))
        QListView::dragMoveEvent(event);
    else
        event->acceptProposedAction();
}

void sourceListView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls()) {
        QListView::dropEvent(event);
        return;
    }
    if (!refineWorker || refineWorker->metaObject()->indexOfMethod(load_signature) < 0)
        return;
    for (const QUrl &url : data->urls()) {
        // The path goes on as it was given; only its suffix is compared without case.
        const QString path = url.toLocalFile();
        const int mode = drop_mode_of(path);
        if (path.isEmpty() || mode < 0)
            continue;
        if (QMetaObject::invokeMethod(refineWorker, load_slot, Qt::QueuedConnection,
                                      Q_ARG(QString, path), Q_ARG(int, mode)))
            event->acceptProposedAction();
    }
}
