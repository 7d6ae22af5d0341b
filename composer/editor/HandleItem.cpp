// The handles of a picture's frame: their look, cursors and the crop and scale drags.
#include "editor/HandleItem.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/myCanvas.h"
#include "editor/page_element.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

// Signed values by direction 0 to 7.
struct direction {
    // A crop value is the sign with which a move along the axis shrinks the crop. An anchor of 1
    // keeps the bottom or right side fixed during a scale, 0 the top or left. A weight is the sign
    // with which a move widens the picture.
    int8_t vertical_crop, horizontal_crop, anchor_bottom, anchor_right, y_weight, x_weight;
};
// Directions run clockwise from 0 at the top left, so even ones are corners and odd ones sides: 1
// top, 3 right, 5 bottom, 7 left. Row order must match place and the cursor table.
const direction directions[8] = {
    {0, 0, 1, 1, -1, -1}, {1, 0, 0, 0, 0, 0},  {0, 0, 1, 0, -1, 1}, {0, -1, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1},   {-1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, -1}, {0, 1, 0, 0, 0, 0},
};

// Cursors by screen position, for a view turned an even and an odd number of times.
const Qt::CursorShape cursors[8][2] = {
    {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor}, {Qt::SplitVCursor, Qt::SplitHCursor},
    {Qt::SizeBDiagCursor, Qt::SizeFDiagCursor}, {Qt::SplitHCursor, Qt::SplitVCursor},
    {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor}, {Qt::SplitVCursor, Qt::SplitHCursor},
    {Qt::SizeBDiagCursor, Qt::SizeFDiagCursor}, {Qt::SplitHCursor, Qt::SplitVCursor},
};

// Fewest item pixels a crop leaves visible, and the narrowest visible part a scale leaves.
constexpr int32_t min_crop_pixels = 20;
constexpr double min_visible_width = 50;

// The remainder of a negative number is negative in C++, so 8 is added before the second
// remainder: -1 becomes 7.
int32_t wrap8(int32_t v) { return ((v % 8) + 8) % 8; }

// Whole quarter turns as 0 to 3: a rotation of -90 gives 3. An item without an element counts as
// not turned.
int32_t quadrant_of(const ImageItem *item)
{
    return item && item->element ? ((item->element->rotation / 90) % 4 + 4) % 4 : 0;
}

} // namespace

// The owner is also the parent item, so the handle lives in its coordinates and is deleted with
// it. The index is clamped because it selects rows of the tables.
HandleItem::HandleItem(int32_t i, ImageItem *o)
    : QGraphicsRectItem(o), owner(o), index(std::clamp(i, 0, 7))
{
    setCursor(cursorFor(index, false));
    setAcceptHoverEvents(true);
    if (owner && owner->pixelWidth > 0)
        aspect = owner->pixelHeight / owner->pixelWidth;
    diagonal = std::sqrt(aspect * aspect + 1);
    if (isEdge()) {
        // A pen of width 0 is cosmetic: it stays one pixel wide at any zoom.
        setPen(QPen(QBrush(Qt::black), 0, Qt::SolidLine));
        setOpacity(1.0);
        setBrush(QBrush(Qt::white, Qt::SolidPattern));
        setZValue(255);
    } else {
        setPen(Qt::NoPen);
        setBrush(QBrush(Qt::black, Qt::SolidPattern));
        setZValue(20);
    }
    place(1.0);
}

HandleItem::~HandleItem() = default;

FigureEditor *HandleItem::editor() const
{
    return owner ? dynamic_cast<FigureEditor *>(owner->view) : nullptr;
}

// Keeps the handle 8 pixels across on the screen: with s 0.25 and zoomFactor 2 the device scale is
// 0.5, so it gets 16 item units. It must run again whenever either scale or the crop changes.
void HandleItem::place(double s)
{
    const double device = s * zoomFactor;
    // Written as a negation so that NaN is refused too; the old rectangle then stays.
    if (!(device > 0) || !std::isfinite(device) || !owner)
        return;
    const double half = 4 / device;
    const QRectF c = owner->cropRect;
    double px = c.x() - half, py = c.y() - half;
    if (index == 1 || index == 5)
        px += c.width() / 2;
    if (index == 3 || index == 7)
        py += c.height() / 2;
    if (index >= 2 && index <= 4)
        px += c.width();
    if (index >= 4 && index <= 6)
        py += c.height();
    setRect(px, py, 2 * half, 2 * half);
}

Qt::CursorShape HandleItem::cursorFor(int32_t p, bool viewOdd) { return cursors[wrap8(p)][viewOdd]; }

void HandleItem::updateCursor(int32_t q)
{
    const FigureEditor *view = editor();
    // A quarter turn moves a handle two places on: the top one, 1, acts as 3 for q of 1. An odd
    // turn of the view selects the second cursor column.
    setCursor(cursorFor(index + 2 * q, view && view->quarterTurns % 2 != 0));
}

void HandleItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepted for every button, so that the press does not go on to items below; only the left
    // button starts a drag.
    event->accept();
    if (event->button() != Qt::LeftButton || !owner)
        return;
    pressed = 1;
    if (FigureEditor *view = editor())
        view->activeHandle = this;
    ImageItem *pic = owner->picture();
    pic->activeHandle = index;
    if (myCanvas *c = owner->canvas())
        c->selectedElement = pic->element;
    pic->syncElementGeometry();
    owner->activeHandle = index;

    // The drag is computed from this state at the press, not from the previous move, so rounding
    // does not add up. These rectangles are in scene coordinates, while the crop edge and extent
    // below are in item pixels.
    cropAtPress = owner->mapRectToScene(owner->cropRect);
    fullAtPress = owner->mapRectToScene(QRectF(0, 0, owner->pixelWidth, owner->pixelHeight));
    if (cropAtPress.width() > 0)
        aspect = cropAtPress.height() / cropAtPress.width();
    diagonal = std::sqrt(aspect * aspect + 1);
    scaleAtPress = owner->itemScale;
    fullXAtPress = static_cast<int32_t>(fullAtPress.x());
    fullYAtPress = static_cast<int32_t>(fullAtPress.y());
    pressPoint = event->scenePos();
    // Scaling works along scene axes, so it needs the corner as it appears: handle 6 of a picture
    // turned by 90 acts as 0.
    screenIndex = wrap8(index + 2 * quadrant_of(owner));
    const QRectF c = owner->cropRect;
    const bool across = index == 3 || index == 7;
    cropEdgeAtPress = static_cast<int32_t>(across ? c.x() : c.y());
    cropExtentAtPress = static_cast<int32_t>(across ? c.width() : c.height());
    if (isEdge())
        owner->repaintCropStrip(index);
}

void HandleItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!pressed || !owner)
        return;
    const QPointF d = event->scenePos() - pressPoint;
    if (d.x() == 0 && d.y() == 0)
        return;
    if (isEdge()) {
        const direction &dir = directions[index];
        // Both points are taken into item coordinates, which removes the picture's scale and turn,
        // so cropping uses the handle's own index.
        const QPointF o = owner->mapFromScene(pressPoint), n = owner->mapFromScene(event->scenePos());
        QRectF &crop = owner->cropRect;
        const int32_t edge = cropEdgeAtPress, extent = cropExtentAtPress;
        if (index == 3 || index == 7) {
            const int32_t g = dir.horizontal_crop;
            int32_t v = static_cast<int32_t>(n.x() - o.x());
            // Stops the side where 20 pixels remain: with extent 100 a left-side move of 90
            // becomes 80, and a right-side move of -90 becomes -80.
            if (extent - g * v <= min_crop_pixels - 1)
                v = g * (extent - min_crop_pixels);
            if (index == 7) {
                if (edge + v < 0)
                    v = -edge;
                // moveLeft keeps the width, and setWidth below then restores the right side: edge
                // 10, extent 100 and a move of 30 give left 40 and width 70, so the right stays at
                // 110.
                crop.moveLeft(edge + v);
            }
            double w = extent - g * v;
            if (crop.x() + w > owner->pixelWidth)
                w = owner->pixelWidth - crop.x();
            crop.setWidth(w);
        } else {
            const int32_t g = dir.vertical_crop;
            int32_t v = static_cast<int32_t>(n.y() - o.y());
            if (extent - g * v <= min_crop_pixels - 1)
                v = g * (extent - min_crop_pixels);
            if (index == 1) {
                if (edge + v < 0)
                    v = -edge;
                // As with the left side, the top moves first and the new height then keeps the
                // bottom in place.
                crop.moveTop(edge + v);
            }
            double h = extent - g * v;
            if (crop.y() + h > owner->pixelHeight)
                h = owner->pixelHeight - crop.y();
            crop.setHeight(h);
        }
        owner->applyCrop();
        return;
    }
    const direction &dir = directions[screenIndex];
    const double w0 = cropAtPress.width(), h0 = cropAtPress.height();
    if (!(w0 > 0))
        return;
    // Projects the move onto the diagonal, so the proportions hold. For the bottom right corner,
    // width 200, aspect 0.75 and a move of (40, 30) add 62.5 / 1.5625 = 40, giving 240.
    const double width = std::max(
        min_visible_width,
        (d.y() * aspect * dir.y_weight + d.x() * dir.x_weight) / (aspect * aspect + 1) + w0);
    const double ratio = width / w0;
    // Moves the full picture so that the anchored side of the crop stays put. With full x 100,
    // crop x 120, width 200, ratio 1.2 and the right side anchored, the shift is -0.2 * 220 = -44:
    // the crop then spans 80 to 320, its old right side.
    const double shift_x =
        (1 - ratio) * (cropAtPress.x() - fullXAtPress + (dir.anchor_right ? w0 : 0));
    const double shift_y =
        (1 - ratio) * (cropAtPress.y() - fullYAtPress + (dir.anchor_bottom ? h0 : 0));
    // Based on the scale at the press, since ratio covers the whole drag; using the current scale
    // would compound it with every move.
    owner->setItemScale(false, ratio * scaleAtPress);
    owner->setRotatedPos(fullXAtPress + shift_x, fullYAtPress + shift_y);
    owner->syncElementGeometry();
    owner->picture()->syncElementGeometry();
}

void HandleItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    event->accept();
    if (FigureEditor *view = editor())
        if (view->activeHandle == this)
            view->activeHandle = nullptr;
    pressed = 0;
    update();
    if (!owner)
        return;
    owner->picture()->changed = true;
    // -1 stands for no handle, as 0 is the top left one. It is set before the strip is repainted.
    owner->activeHandle = -1;
    if (isEdge())
        owner->repaintCropStrip(index);
}

// The default handler would treat the second click as another press and start a drag.
void HandleItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) { event->accept(); }
