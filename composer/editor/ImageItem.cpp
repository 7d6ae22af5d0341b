// A picture on the page canvas and its selection frame: geometry kept in step with the
// element, selection, quarter turns, mouse handling and removal.
#include "editor/ImageItem.h"

#include "editor/FigureEditor.h"
#include "editor/editorHost.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QtGlobal>
#include <cmath>

namespace {

// Moves during this time after a press are taken as part of the click.
constexpr qint64 move_guard_ms = 250;
// Frames lie this far above their picture.
constexpr double frame_z_offset = 190000;

bool is_finite(double v) { return std::isfinite(v); }

} // namespace

bool ImageItem::showable(const page_element *e)
{
    if (!e || !e->img) {
        qWarning("picture item: element without a source image not shown");
        return false;
    }
    const image *im = e->img;
    if (!(im->baseWidth > 0) || !is_finite(im->baseWidth) || im->sourcePixelWidth <= 0 ||
        im->sourcePixelHeight <= 0) {
        qWarning("picture item: source image %d with natural width %g and %dx%d pixels not shown",
                 static_cast<int>(im->index), im->baseWidth, static_cast<int>(im->sourcePixelWidth),
                 static_cast<int>(im->sourcePixelHeight));
        return false;
    }
    return true;
}

ImageItem::ImageItem(page_element *el, bool isFrame, editorHost *main)
    : QGraphicsRectItem(nullptr), element(el), isLinkedCopy(isFrame), mainWindow(main)
{
    setFlag(ItemUsesExtendedStyleOption);
    img = el ? el->img : nullptr;
    if (img)
        img->update_base_size();
    if (showable(el)) {
        sourceResolution = 100.0 * img->sourcePixelWidth / img->baseWidth;
        const double d = sourceResolution;
        cropRect = QRectF(el->cropLeft * d, el->cropTop * d, el->cropWidth * d, el->cropHeight * d);
        pixelWidth = img->sourcePixelWidth;
        pixelHeight = img->sourcePixelHeight;
    }
    previousCropRect = cropRect;
    setCursor(Qt::OpenHandCursor);
    // The item draws its own outline, so its bounds are exactly its pixels.
    setPen(Qt::NoPen);
    setRect(0, 0, pixelWidth, pixelHeight);
    setFlag(ItemIsMovable);
    itemScale = scale();
    if (el)
        setRotation(el->rotation);
}

ImageItem::~ImageItem()
{
    if (isLinkedCopy) {
        if (linkedItem)
            linkedItem->linkedItem = nullptr;
        delete element;   // the frame's own copy
        element = nullptr;
    } else if (linkedItem) {
        ImageItem *frame = linkedItem;
        linkedItem = nullptr;
        frame->linkedItem = nullptr;
        delete frame;
    }
    if (mainWindow)
        mainWindow->forgetItem(this);
}

myCanvas *ImageItem::canvas() const { return dynamic_cast<myCanvas *>(scene()); }

ImageItem *ImageItem::picture() { return isLinkedCopy && linkedItem ? linkedItem : this; }

QPointF ImageItem::paperPos() const
{
    return pg ? QPointF(pg->offsetX, pg->offsetY) : QPointF(0, 0);
}

int32_t ImageItem::viewQuadrant() const
{
    const auto *editor = dynamic_cast<const FigureEditor *>(view);
    return editor ? editor->quarterTurns : 0;
}

void ImageItem::addToScene(QGraphicsScene *s)
{
    if (!s)
        return;
    const QList<QGraphicsView *> views = s->views();
    view = views.isEmpty() ? nullptr : views.first();
    selectionSeen = selectionSeen && isSelected();
    s->addItem(this);
}

void ImageItem::syncElementGeometry()
{
    if (!element || !(sourceResolution > 0))
        return;
    ImageItem *target = isLinkedCopy && linkedItem ? linkedItem : this;
    const double d = sourceResolution;
    if (img && static_cast<int64_t>(element->sourceDpiX) != static_cast<int64_t>(img->dpiX)) {
        cropRect.setWidth(element->cropWidth * d);
        cropRect.setHeight(element->cropHeight * d);
        element->sourceDpiX = img->dpiX;
        element->sourceDpiY = img->dpiY;
    }
    element->cropTop = cropRect.y() / d;
    element->cropLeft = cropRect.x() / d;
    element->cropWidth = cropRect.width() / d;
    element->cropHeight = cropRect.height() / d;
    const QPointF paper = paperPos();
    const QRectF visible = target->mapRectToScene(cropRect);
    element->x = visible.x() - paper.x();
    element->y = visible.y() - paper.y();
    element->width = visible.width();
    element->height = visible.height();
    const QRectF whole = target->mapRectToScene(QRectF(0, 0, pixelWidth, pixelHeight));
    element->fullX = whole.x() - paper.x();
    element->fullY = whole.y() - paper.y();
    element->fullWidth = whole.width();
    element->fullHeight = whole.height();
    if (!isLinkedCopy) {
        myCanvas *c = canvas();
        if (c && c->selectedElement == element)
            c->updateMeasureBoxes();
    }
}

void ImageItem::setItemScale(bool sync, double s)
{
    if (!(s > 0) || !is_finite(s)) {
        qWarning("picture item: scale %g refused", s);
        return;
    }
    prepareGeometryChange();
    setScale(s);
    itemScale = s;
    update();
    if (sync)
        syncElementGeometry();
    if (isLinkedCopy && linkedItem)
        linkedItem->setItemScale(sync, s);
}

void ImageItem::setItemScaleAndSync(double s) { setItemScale(true, s); }

void ImageItem::setRotatedPos(double x, double y)
{
    if (!is_finite(x) || !is_finite(y)) {
        qWarning("picture item: position (%g, %g) refused", x, y);
        return;
    }
    ImageItem *pic = picture();
    const int32_t q = pic->element ? ((pic->element->rotation / 90) % 4 + 4) % 4 : 0;
    const double sw = pic->pixelWidth * pic->itemScale, sh = pic->pixelHeight * pic->itemScale;
    if (q == 1)
        x += sh;
    else if (q == 2) {
        x += sw;
        y += sh;
    } else if (q == 3)
        y += sw;
    pic->setPos(x, y);
    if (pic->linkedItem)
        pic->linkedItem->setPos(x, y);
}

void ImageItem::setMoved(bool setChanged)
{
    if (!element)
        return;
    const QPointF paper = paperPos();
    const double fx = pos().x() - paper.x(), fy = pos().y() - paper.y();
    if (fx == element->fullX && fy == element->fullY)
        return;
    element->fullX = fx;
    element->fullY = fy;
    syncElementGeometry();
    if (setChanged) {
        changed = true;
        if (isLinkedCopy && linkedItem)
            linkedItem->changed = true;
    }
}

void ImageItem::syncFromElement()
{
    if (!element || !img)
        return;
    img->update_base_size();
    const bool turned = element->rotation == 90 || element->rotation == 270;
    const double s = (turned ? element->fullWidth : element->fullHeight) / pixelHeight;
    if (!(s > 0) || !is_finite(s)) {
        qWarning("picture item: element of %gx%g without a scale left in place", element->fullWidth,
                 element->fullHeight);
        return;
    }
    // The turned box is placed with the new scale, so the scale is taken first, unsynced.
    ImageItem *scaled = !isLinkedCopy && linkedItem ? linkedItem : this;
    scaled->setItemScale(false, s);
    setRotatedPos(paperPos().x() + element->fullX, paperPos().y() + element->fullY);
    scaled->setItemScale(true, s);
}

void ImageItem::updateSelection()
{
    const bool s = isSelected();
    if (s == selectionSeen) {
        if (!isLinkedCopy && linkedItem) {
            linkedItem->setSelected(s);
            linkedItem->updateSelection();
        }
        return;
    }
    if (!isLinkedCopy && linkedItem)
        linkedItem->updateSelection();
    selectionSeen = s;
    if (isLinkedCopy)
        return;
    myCanvas *c = canvas();
    if (s) {
        setCacheMode(DeviceCoordinateCache);
        if (c) {
            if (c->measureWidget)
                c->measureWidget->show();
            c->selectedElement = element;
        }
        if (!linkedItem) {
            auto *frame = new ImageItem(new page_element(*element), true, mainWindow);
            frame->cropRect = cropRect;
            frame->previousCropRect = cropRect;
            frame->pixelWidth = pixelWidth;
            frame->pixelHeight = pixelHeight;
            frame->sourceResolution = sourceResolution;
            frame->pg = pg;
            frame->itemScale = itemScale;
            frame->setScale(itemScale);
            frame->setRotation(rotation());
            frame->setFlag(ItemIsSelectable);
            frame->setRect(rect());
            frame->setPos(pos());
            frame->linkedItem = this;
            linkedItem = frame;
            frame->setSelected(true);
            frame->addToScene(scene());
        } else {
            linkedItem->show();
        }
        linkedItem->setZValue(zValue() + frame_z_offset);
        linkedItem->setSelected(true);
        linkedItem->applyCrop();
    } else {
        setCacheMode(NoCache);
        if (linkedItem)
            linkedItem->hide();
        if (c && c->selectedItems().isEmpty()) {
            if (c->measureWidget)
                c->measureWidget->hide();
            c->selectedElement = nullptr;
        }
    }
}

void ImageItem::rotateBy90(int32_t from, int32_t to)
{
    if (!element)
        return;
    if (element->rotation >= 360)
        element->rotation -= 360;
    const QRectF r = mapRectToScene(QRectF(0, 0, pixelWidth, pixelHeight));
    const QPointF c = mapToScene(cropRect.center());
    const double a = c.x() - r.x(), b = c.y() - r.y(), cc = r.width() - a, d = r.height() - b;
    QPointF p = pos();
    const int32_t s = from / 90;
    int32_t t = to / 90;
    if (t < s)
        t += 4;
    // A whole turn leaves the picture where it is; more than one never indexes past the list.
    const int32_t steps = (t - s) % 4;
    const double dist[7] = {b, a, d, cc, b, a, d};
    for (int32_t n = 0; n < steps; ++n) {
        const double *q = dist + n;
        switch ((((s + n) % 4) + 4) % 4) {
        case 0: p += QPointF(q[1] + q[0], q[0] - q[1]); break;
        case 1: p += QPointF(q[0] - q[3], q[0] + q[3]); break;
        case 2: p += QPointF(-(q[3] + q[2]), q[3] - q[2]); break;
        default: p += QPointF(q[1] - q[2], -(q[2] + q[1])); break;
        }
    }
    element->rotation = ((t % 4) + 4) % 4 * 90;
    const bool upright = element->rotation == 0 || element->rotation == 180;
    if (!upright)
        setCacheMode(NoCache);
    else if (!isLinkedCopy)
        setCacheMode(DeviceCoordinateCache);
    setRotation(element->rotation);
    setPos(p);
    if (linkedItem && !isLinkedCopy)
        linkedItem->setPos(p);
    syncElementGeometry();
    update();
    if (!isLinkedCopy && linkedItem) {
        ImageItem *frame = linkedItem;
        if (frame->element)
            frame->element->rotation = element->rotation;
        frame->setRotation(element->rotation);
        frame->setPos(p);
        frame->syncElementGeometry();
        frame->update();
    }
}

void ImageItem::refresh() { update(rect()); }

void ImageItem::applyCrop()
{
    if (isLinkedCopy && linkedItem) {
        linkedItem->cropRect = cropRect;
        linkedItem->setRect(rect());
        linkedItem->syncElementGeometry();
    }
    update();
    syncElementGeometry();
}

void ImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    painter->setClipRect(option->exposedRect);
    if (isLinkedCopy) {
        painter->setPen(QPen(Qt::black, 0, Qt::DashDotLine));
        painter->setBrush(Qt::NoBrush);
        if (cropRect.width() > 2 && cropRect.height() > 2)
            painter->drawRect(cropRect);
        return;
    }
    if (!img || !img->pixmap || img->pixmap->width() <= 0 || img->pixmap->height() <= 0)
        return;
    const double xs = pixelWidth / img->pixmap->width();
    const double ys = pixelHeight / img->pixmap->height();
    const QRectF source(cropRect.x() / xs, cropRect.y() / ys, cropRect.width() / xs,
                        cropRect.height() / ys);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, !dragging);
    painter->drawPixmap(cropRect, *img->pixmap, source);
}

void ImageItem::hoverMoveEvent(QGraphicsSceneHoverEvent *) {}

void ImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    myCanvas *c = canvas();
    if (event->button() == Qt::RightButton) {
        if (c)
            c->showItemMenu(this);
        event->accept();
        return;
    }
    // The faded, cropped-away parts of a selected picture take no clicks.
    if (!cropRect.contains(event->pos())) {
        event->ignore();
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    pressTime = QDateTime::currentDateTime();
    if (linkedItem)
        linkedItem->pressTime = pressTime;
    if (isSelected()) {
        if (isLinkedCopy && linkedItem) {
            linkedItem->setSelected(true);
            if (c)
                c->selectedElement = linkedItem->element;
            linkedItem->syncElementGeometry();
        } else if (linkedItem) {
            linkedItem->setSelected(true);
            if (c)
                c->selectedElement = element;
            syncElementGeometry();
        }
    } else {
        if (mainWindow && img)
            mainWindow->setCurrentImageIndex(img->index);
        if (!(event->modifiers() & Qt::ControlModifier) && scene())
            scene()->clearSelection();
    }
    QGraphicsRectItem::mousePressEvent(event);
    event->accept();
}

void ImageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (pressTime.isValid() && pressTime.msecsTo(QDateTime::currentDateTime()) < move_guard_ms)
        return;
    dragging = true;
    QGraphicsRectItem::mouseMoveEvent(event);
    if (isLinkedCopy && linkedItem) {
        linkedItem->setMoved(false);
        linkedItem->dragging = true;
    } else if (linkedItem) {
        linkedItem->setPos(pos());
        setMoved(false);
    }
}

void ImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    dragging = false;
    if (linkedItem)
        linkedItem->dragging = false;
    if (event->button() == Qt::LeftButton)
        setCursor(Qt::OpenHandCursor);
    if (scene())
        for (QGraphicsItem *other : scene()->selectedItems())
            if (ImageItem *item = qgraphicsitem_cast<ImageItem *>(other))
                item->setMoved(true);
}
