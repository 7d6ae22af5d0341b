// The editor view: rulers, scaling with the parent's width, wheel zoom and drops.
#include "editor/FigureEditor.h"

#include "editor/HandleItem.h"
#include "editor/ImageItem.h"
#include "editor/QDRuler.h"
#include "editor/document.h"
#include "editor/editorHost.h"
#include "editor/editor_drops.h"
#include "editor/editor_units.h"
#include "editor/myCanvas.h"
#include "editor/page.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QtGlobal>

// This width is static, so each resize of one view sets the base from which the next resize, of
// that view or another, takes its ratio.
int32_t FigureEditor::rememberedParentWidth = 0;

namespace {

// The refine worker's slot that loads a dropped file.
const char load_slot[] = "slot_loadExternalImage";
// indexOfMethod compares text, so the signature stays in Qt's normalized form: no spaces, and
// QString without const or reference.
const char load_signature[] = "slot_loadExternalImage(QString,int)";

// Hands one file to the worker, queued; false (logged) when the worker cannot take it.
bool queue_load(QObject *worker, const QString &path, int mode)
{
    if (!worker || worker->metaObject()->indexOfMethod(load_signature) < 0) {
        qWarning("dropped file '%s' not loaded: no refine worker takes it", qPrintable(path));
        return false;
    }
    // Queued, so the arguments are copied and the slot runs later from the event loop of the
    // worker's thread. True means the call was posted, not that the file was loaded.
    return QMetaObject::invokeMethod(worker, load_slot, Qt::QueuedConnection, Q_ARG(QString, path),
                                     Q_ARG(int, mode));
}

} // namespace

FigureEditor::FigureEditor(QGraphicsScene *scene, QWidget *parent, const char *name,
                           Qt::WindowFlags flags)
    : QGraphicsView(scene, parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setWindowFlags(flags);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The margins free a strip at the top and left, which the grid below fills with the rulers and
    // the corner label around the viewport.
    setViewportMargins(rulerThickness, rulerThickness, 0, 0);

    horizontalRuler = new QDRuler(QDRuler::horizontal, this);
    verticalRuler = new QDRuler(QDRuler::vertical, this);
    cornerLabel = new QLabel(QStringLiteral("cm"), this);
    cornerLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    cornerLabel->setBackgroundRole(QPalette::Window);
    cornerLabel->setFixedSize(rulerThickness, rulerThickness);

    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(cornerLabel, 0, 0);
    grid->addWidget(horizontalRuler, 0, 1);
    grid->addWidget(verticalRuler, 1, 0);
    grid->addWidget(viewport(), 1, 1);
    setLayout(grid);

    // Starting values only: updateRulers replaces origin, length and zoom once the scene has a
    // document, but it leaves the unit alone.
    verticalRuler->setRulerZoom(20);
    verticalRuler->setRulerUnit(1);
    horizontalRuler->setRulerZoom(10);
    horizontalRuler->setRulerUnit(1);
    horizontalRuler->setOrigin(100);
}

FigureEditor::~FigureEditor() = default;

void FigureEditor::setRulersVisible(bool visible)
{
    horizontalRuler->setVisible(visible);
    verticalRuler->setVisible(visible);
    cornerLabel->setVisible(visible);
    const int m = visible ? rulerThickness : 0;
    setViewportMargins(m, m, 0, 0);
}

void FigureEditor::clearScene()
{
    if (scene())
        scene()->clear();
}

// Does nothing unless the scene is a myCanvas with a document, so events that arrive earlier leave
// the rulers as they are.
void FigureEditor::updateRulers(bool horizontal, bool vertical)
{
    const auto *canvas = dynamic_cast<const myCanvas *>(scene());
    const document *doc = canvas ? canvas->sourceSet : nullptr;
    if (!doc)
        return;
    double gx = doc->offsetX, gy = doc->offsetY, w, h;
    const page *first = doc->pages.isEmpty() ? nullptr : doc->pages.first();
    if (first) {
        gx = first->offsetX;
        gy = first->offsetY;
        w = first->width;
        h = first->height;
    } else {
        // Without a page the paper size stands in, divided by ten: a stored width of 2100 gives
        // 210 scene units.
        w = doc->paper.width / 10.0;
        h = doc->paper.height / 10.0;
    }
    // Both corners go through the view's transform, so scroll, scale and turn are included. After
    // a quarter turn the horizontal difference comes from the page height, and a length can be
    // negative.
    const QPoint p0 = mapFromScene(QPointF(gx, gy));
    const QPoint p1 = mapFromScene(QPointF(gx + w, gy + h));
    const double zoom = zoomFactor * 10 / unitFactor;
    if (horizontal) {
        horizontalRuler->setOrigin(p0.x());
        horizontalRuler->setLength(p1.x() - p0.x());
        horizontalRuler->setRulerZoom(zoom);
        horizontalRuler->update();
    }
    if (vertical) {
        verticalRuler->setOrigin(p0.y());
        verticalRuler->setLength(p1.y() - p0.y());
        verticalRuler->setRulerZoom(zoom);
        verticalRuler->update();
    }
}

// The angle adds to the present turn. quarterTurns is not changed here, though the handles read it
// to choose their cursors.
void FigureEditor::rotateView(double angle)
{
    rotate(angle);
    updateRulers(true, true);
}

void FigureEditor::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
    // The base handler has already moved a dragged handle, so the rulers mark its new centre;
    // otherwise they mark the pointer.
    const QPoint at = activeHandle ? mapFromScene(activeHandle->sceneBoundingRect().center())
                                   : event->pos();
    horizontalRuler->extMouseMoveEvent(at);
    verticalRuler->extMouseMoveEvent(at);
}

void FigureEditor::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch is 120, so 240 asks for 2 steps and -120 for -1; the division drops
        // fractions of a notch. The view only asks and does not scale itself here.
        emit zoom(event->angleDelta().y() / 120);
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void FigureEditor::resizeEvent(QResizeEvent *event)
{
    const int32_t w = parentWidget() ? parentWidget()->width() : width();
    // A hidden parent has no width: it is only noted, and the next width counts as the first.
    if (event->size().height() <= 0 || w <= 0) {
        rememberedParentWidth = w > 0 ? w : 0;
    } else {
        // The view grows with its parent: from 800 to 1000 the ratio is 1.25. With no width noted
        // yet it is 1, so the first layout does not scale.
        const double r =
            rememberedParentWidth > 0 ? static_cast<double>(w) / rememberedParentWidth : 1.0;
        rememberedParentWidth = w;
        scale(r, r);
        // zoomFactor must follow the view's transform, because the rulers and HandleItem::place
        // compute their sizes from it.
        zoomFactor *= r;
        QGraphicsView::resizeEvent(event);
        emit zoom(0);
    }
    updateRulers(true, true);
}

void FigureEditor::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // A horizontal scroll moves only the horizontal ruler's origin, and a vertical one only the
    // vertical ruler's, so the other is not redrawn.
    updateRulers(dx != 0, dy != 0);
}

void FigureEditor::dropEvent(QDropEvent *event)
{
    if (!scene()) {
        event->ignore();
        return;
    }
    auto *canvas = dynamic_cast<myCanvas *>(scene());
    const QMimeData *data = event->mimeData();
    if (canvas && canvas->provisionalItem && data &&
        data->hasFormat(QLatin1String(item_drag_format))) {
        event->accept();
        ImageItem *item = canvas->provisionalItem;
        // Cleared before the signal, so that slots called by it no longer find the item pending on
        // the canvas.
        canvas->provisionalItem = nullptr;
        emit itemDropped(item);
        return;
    }
    if (data && data->hasUrls()) {
        QObject *worker = canvas && canvas->mainWindow ? canvas->mainWindow->refineWorker() : nullptr;
        bool passed = false;
        for (const QUrl &url : data->urls()) {
            const QString path = url.toLocalFile();
            const drop_file_kind kind = drop_kind_of(path);
            if (path.isEmpty() || kind == drop_not_accepted)
                continue;
            const int mode = kind == drop_image_file ? drop_mode_image : drop_mode_document;
            // queue_load stands left of the ||, so it runs for each accepted file even after one
            // has passed. One queued file is enough to accept the whole drop.
            passed = queue_load(worker, QFileInfo(path).absoluteFilePath(), mode) || passed;
        }
        if (passed)
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    QGraphicsView::dropEvent(event);
}
