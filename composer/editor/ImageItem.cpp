// A picture on the page canvas and its selection frame: geometry kept in step with the
// element, selection, quarter turns, mouse handling and removal.
#include "editor/ImageItem.h"

#include "editor/FigureEditor.h"
#include "editor/HandleItem.h"
#include "editor/editorHost.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "editor/display_pipeline.h"
#include "editor/editor_units.h"
#include "editor/document.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmapCache>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QImage>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <lcms2.h>

namespace {

// Moves during this time after a press are taken as part of the click.
constexpr qint64 move_guard_ms = 250;
// Frames lie this far above their picture.
constexpr double frame_z_offset = 190000;

bool is_finite(double v) { return std::isfinite(v); }

} // namespace

// The constructor divides by the natural width and keeps its default geometry when this returns
// false, so each refusal is logged here. Writing the width test as !(x > 0) also rejects NaN,
// which would pass a plain x <= 0 check.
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

// Item coordinates are source pixels: the rectangle spans the whole source and the crop is a part
// of it. Crop values in the element are turned into pixels by sourceResolution. A source 2000
// pixels wide with a natural width of 500 gives 400, so a cropLeft of 0.5 starts at pixel 200.
ImageItem::ImageItem(page_element *el, bool isFrame, editorHost *main)
    : QGraphicsRectItem(nullptr), element(el), isLinkedCopy(isFrame), mainWindow(main)
{
    // Without this flag Qt hands paint() the full bounding rectangle as exposedRect, and each
    // repaint would redraw the whole picture.
    setFlag(ItemUsesExtendedStyleOption);
    img = el ? el->img : nullptr;
    // Runs before showable() and the division below, since both read baseWidth.
    if (img)
        img->update_base_size();
    if (showable(el)) {
        sourceResolution = 100.0 * img->sourcePixelWidth / img->baseWidth;
        const double d = sourceResolution;
        cropRect = QRectF(el->cropLeft * d, el->cropTop * d, el->cropWidth * d, el->cropHeight * d);
        pixelWidth = img->sourcePixelWidth;
        pixelHeight = img->sourcePixelHeight;
    }
    // changedStripRect() compares the two rectangles, so starting them equal means nothing is
    // pending for repaint.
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

// Ownership runs one way: a picture deletes its frame, and a frame deletes its element copy. The
// picture's own element is not deleted here. A frame destroyed first only clears the picture's
// pointer to it.
ImageItem::~ImageItem()
{
    if (isLinkedCopy) {
        if (linkedItem)
            linkedItem->linkedItem = nullptr;
        delete element;   // the frame's own copy
        element = nullptr;
    } else if (linkedItem) {
        ImageItem *frame = linkedItem;
        // Both ends of the link are cut before the delete, so the frame's destructor does not
        // write back into this half-destroyed picture.
        linkedItem = nullptr;
        frame->linkedItem = nullptr;
        delete frame;
    }
    if (mainWindow)
        mainWindow->forgetItem(this);
}

myCanvas *ImageItem::canvas() const { return dynamic_cast<myCanvas *>(scene()); }

ImageItem *ImageItem::picture() { return isLinkedCopy && linkedItem ? linkedItem : this; }

// The page's offset in the scene. Element positions are relative to it, so it is subtracted when
// writing to the element and added when reading from it.
QPointF ImageItem::paperPos() const
{
    return pg ? QPointF(pg->offsetX, pg->offsetY) : QPointF(0, 0);
}

// Uses the view stored by addToScene(), so the result is 0 until the item has been added to a
// scene that already has a view, or when that view is not the editor's.
int32_t ImageItem::viewQuadrant() const
{
    const auto *editor = dynamic_cast<const FigureEditor *>(view);
    return editor ? editor->quarterTurns : 0;
}

// Only frames get handles. They are created on the first call and reused on later ones, where just
// their visibility, cursor and place are renewed.
void ImageItem::addToScene(QGraphicsScene *s)
{
    if (!s)
        return;
    const QList<QGraphicsView *> views = s->views();
    view = views.isEmpty() ? nullptr : views.first();
    selectionSeen = selectionSeen && isSelected();
    s->addItem(this);
    if (!isLinkedCopy)
        return;
    // The double modulo keeps the quadrant in 0 to 3 for angles outside one turn: -90 gives -1,
    // then 3, and 450 gives 5, then 1.
    const int32_t q = element ? ((element->rotation / 90) % 4 + 4) % 4 : 0;
    int n = 0;
    // Corners come first, so slots 0 to 3 of the array hold corner handles and slots 4 to 7 edge
    // handles. The slot number n is therefore not the handle's index.
    for (int32_t index : {0, 2, 4, 6, 1, 3, 5, 7}) {
        if (!handles[n])
            handles[n] = new HandleItem(index, this);
        handles[n]->setVisible(isSelected());
        handles[n]->updateCursor(q);
        ++n;
    }
    placeHandles(itemScale);
}

void ImageItem::placeHandles(double s)
{
    for (HandleItem *h : handles)
        if (h)
            h->place(s);
}

void ImageItem::updateHandleCursors()
{
    const int32_t q = element ? ((element->rotation / 90) % 4 + 4) % 4 : 0;
    for (HandleItem *h : handles)
        if (h)
            h->updateCursor(q);
}

// A frame or picture without its own host falls back on its partner's; the result can still be
// null and callers check for it.
editorHost *ImageItem::host() const
{
    return mainWindow ? mainWindow : (linkedItem ? linkedItem->mainWindow : nullptr);
}

// Writes the item's geometry into its element: the crop in the element's units, then the visible
// part and the whole picture as page-relative boxes. syncFromElement() goes the other way. It
// relies on position, scale and rotation being set already, and does nothing without a positive
// sourceResolution, which it divides by.
void ImageItem::syncElementGeometry()
{
    if (!element || !(sourceResolution > 0))
        return;
    // A frame measures through the picture's transform, so its element copy describes the picture
    // and not the frame item.
    ImageItem *target = isLinkedCopy && linkedItem ? linkedItem : this;
    const double d = sourceResolution;
    // When the source's resolution differs from the one recorded in the element, the element's
    // crop size wins over the rectangle and the new resolution is recorded. Fractions are dropped
    // first, so 300.2 and 300.7 count as equal. The crop's position is still taken from the
    // rectangle.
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
    // The result is an upright bounding box, so a quarter turn swaps its sides: a 400x200 crop at
    // scale 0.5 is 200x100 upright and 100x200 when turned by 90 degrees.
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
    // The canvas refers to the picture's element, never to the frame's copy, so only the picture's
    // sync refreshes the measure boxes.
    if (!isLinkedCopy) {
        myCanvas *c = canvas();
        if (c && c->selectedElement == element)
            c->updateMeasureBoxes();
    }
}

// Scaling a frame also scales its picture, but scaling a picture leaves its frame alone. Code that
// wants both has to start from the frame, as syncFromElement() does. Zero, negative, NaN and
// infinite scales are refused with nothing changed.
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
    if (isLinkedCopy) {
        if (linkedItem)
            linkedItem->setItemScale(sync, s);
        // Handles keep a fixed size on the screen, so they are placed again for each new scale.
        placeHandles(s);
    }
}

void ImageItem::setItemScaleAndSync(double s) { setItemScale(true, s); }

// Takes the scene position wanted for the top-left corner of the turned picture's box. Qt turns
// the item about its own origin, the source's top-left corner, so the origin has to be shifted.
// For 400x200 pixels at scale 0.5 the shift is 100 to the right at 90 degrees, 200 right and 100
// down at 180, and 200 down at 270.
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
    // The frame shares the picture's origin, scale and rotation, so it takes the same shifted
    // position.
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
    // For a turned picture these hold the item's origin only briefly: syncElementGeometry()
    // replaces them with the corner of the whole picture's box.
    element->fullX = fx;
    element->fullY = fy;
    syncElementGeometry();
    if (setChanged) {
        changed = true;
        // A drag updates only the picture's element, so on release the picture's own call can find
        // nothing new and return early. The frame's copy still holds the old position, and its
        // call marks both as changed.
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
    // The source's height lies along the box's width after a quarter turn. With 400x200 pixels, a
    // full height of 100 upright or a full width of 100 when turned both give 0.5. A zero pixel
    // height ends in the refusal below.
    const double s = (turned ? element->fullWidth : element->fullHeight) / pixelHeight;
    if (!(s > 0) || !is_finite(s)) {
        qWarning("picture item: element of %gx%g without a scale left in place", element->fullWidth,
                 element->fullHeight);
        return;
    }
    // The turned box is placed with the new scale, so the scale is taken first, unsynced.
    ImageItem *scaled = !isLinkedCopy && linkedItem ? linkedItem : this;
    // Syncing at this point would overwrite fullX and fullY from the old position before the next
    // line reads them.
    scaled->setItemScale(false, s);
    setRotatedPos(paperPos().x() + element->fullX, paperPos().y() + element->fullY);
    // With scale and position both in place, the same scale is applied again just to write the
    // geometry back.
    scaled->setItemScale(true, s);
}

// Compares Qt's selection state with the one last handled, so repeated calls do the work once. The
// picture leads: it creates, shows or hides the frame, while the frame only switches its handles.
// With no change, the picture still passes its state on to the frame.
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
    if (isLinkedCopy) {
        for (HandleItem *h : handles)
            if (h)
                h->setVisible(s);
        return;
    }
    myCanvas *c = canvas();
    if (s) {
        setCacheMode(DeviceCoordinateCache);
        if (c) {
            if (c->measureWidget)
                c->measureWidget->show();
            c->selectedElement = element;
        }
        // The frame is built at the first selection, then only hidden and shown until the picture
        // is destroyed. It gets its own element copy, which its destructor deletes, and takes over
        // the picture's current geometry in place of what its constructor worked out.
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
            // Selected before it enters the scene, because addToScene() shows the handles by
            // isSelected(). The selectable flag must be set by then, as Qt ignores setSelected()
            // without it.
            frame->setSelected(true);
            frame->addToScene(scene());
        } else {
            // Shown before it is selected below, since Qt does not select a hidden item.
            linkedItem->show();
        }
        linkedItem->setZValue(zValue() + frame_z_offset);
        linkedItem->setSelected(true);
        linkedItem->applyCrop();
    } else {
        setCacheMode(NoCache);
        // Hiding also deselects the frame in Qt, so it no longer counts in the selectedItems()
        // test that follows.
        if (linkedItem)
            linkedItem->hide();
        // When another picture has been selected instead, the measure boxes and selectedElement
        // belong to that one and stay.
        if (c && c->selectedItems().isEmpty()) {
            if (c->measureWidget)
                c->measureWidget->hide();
            c->selectedElement = nullptr;
        }
    }
}

// Turns the picture clockwise about the centre of its visible part, so that centre stays in place.
// Qt turns about the item's origin, so the origin is moved by hand for each quarter turn. The from
// angle must match the current rotation, as it decides which corner of the box the origin is. The
// frame follows when the call is made on the picture.
void ImageItem::rotateBy90(int32_t from, int32_t to)
{
    if (!element)
        return;
    if (element->rotation >= 360)
        element->rotation -= 360;
    const QRectF r = mapRectToScene(QRectF(0, 0, pixelWidth, pixelHeight));
    const QPointF c = mapToScene(cropRect.center());
    // Distances from the crop centre to the left, top, right and bottom sides of the whole
    // picture's box, taken before anything is turned.
    const double a = c.x() - r.x(), b = c.y() - r.y(), cc = r.width() - a, d = r.height() - b;
    QPointF p = pos();
    const int32_t s = from / 90;
    // A target below the start is moved one turn on, so 270 to 0 becomes 3 to 4, a single step.
    int32_t t = to / 90;
    if (t < s)
        t += 4;
    // A whole turn leaves the picture where it is; more than one never indexes past the list.
    const int32_t steps = (t - s) % 4;
    // A clockwise quarter turn makes the old left distance the new top one, the old bottom the new
    // left, and so on. Moving one place along this list gives the distances for the next step.
    const double dist[7] = {b, a, d, cc, b, a, d};
    for (int32_t n = 0; n < steps; ++n) {
        const double *q = dist + n;
        // Each case moves the origin from its present box corner to where a quarter turn takes it.
        // For an uncropped 400x200 box at (0, 0), a is 200 and b is 100, so case 0 moves the
        // origin to (300, -100). The turned box spans 100 to 300 by -100 to 300, and its centre is
        // still (200, 100).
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
    // Must come after the rotation and position are set, because the boxes are mapped through
    // them.
    syncElementGeometry();
    update();
    if (!isLinkedCopy && linkedItem) {
        ImageItem *frame = linkedItem;
        if (frame->element)
            frame->element->rotation = element->rotation;
        frame->setRotation(element->rotation);
        frame->setPos(p);
        frame->syncElementGeometry();
        frame->updateHandleCursors();
        frame->update();
    }
}

void ImageItem::refresh() { update(rect()); }

// Called on the frame, this makes its crop the picture's crop, so the frame's rectangle has to be
// current. Both elements are then synced and the handles move to the new edges.
void ImageItem::applyCrop()
{
    if (isLinkedCopy && linkedItem) {
        linkedItem->cropRect = cropRect;
        linkedItem->setRect(linkedItem->rect());
        linkedItem->syncElementGeometry();
    }
    repaintChangedStrip();
    if (isLinkedCopy)
        placeHandles(itemScale);
    syncElementGeometry();
}

// The part of the picture cut away beyond one edge handle; corner handles give an empty rectangle.
// For 400x200 pixels and a crop at (50, 20) of 300x150, handle 1 gives (50, 0) 300x20 and handle 3
// gives (350, 20) 50x150.
QRectF ImageItem::cropStripRect(int32_t handle) const
{
    const double x = cropRect.x(), y = cropRect.y(), w = cropRect.width(), h = cropRect.height();
    switch (handle) {
    case 1: return QRectF(x, 0, w, y);
    case 7: return QRectF(0, y, x, h);
    case 3: return QRectF(x + w, y, pixelWidth - x - w, h);
    case 5: return QRectF(x, y + h, w, pixelHeight - h - y);
    default: return QRectF();
    }
}

// Returns the area swept by the first difference found, in the order x, y, width, height. Moving
// the left edge from 50 to 80 changes x and width together, and the x strip from 50 to 80 already
// covers it. A null rectangle means that nothing changed.
QRectF ImageItem::changedStripRect() const
{
    const QRectF &c = cropRect, &p = previousCropRect;
    if (c.x() != p.x())
        return QRectF(std::min(c.x(), p.x()), 0, std::fabs(c.x() - p.x()), pixelHeight);
    if (c.y() != p.y())
        return QRectF(0, std::min(c.y(), p.y()), pixelWidth, std::fabs(c.y() - p.y()));
    if (c.width() != p.width())
        return QRectF(c.x() + std::min(c.width(), p.width()), 0,
                      std::fabs(c.width() - p.width()) + 1, pixelHeight);
    if (c.height() != p.height())
        return QRectF(0, c.y() + std::min(c.height(), p.height()), pixelWidth,
                      std::fabs(c.height() - p.height()) + 1);
    return QRectF();
}

// The frame first hands its crop and active handle to the picture, whose paint() needs them for
// the faded part, and then has the picture repaint the same strip. The recursion ends there, since
// a picture is not a linked copy.
void ImageItem::repaintCropStrip(int32_t handle)
{
    if (isLinkedCopy && linkedItem) {
        pixelWidth = linkedItem->pixelWidth;
        pixelHeight = linkedItem->pixelHeight;
        linkedItem->activeHandle = activeHandle;
        linkedItem->cropRect = cropRect;
    }
    update(cropStripRect(handle));
    if (isLinkedCopy && linkedItem)
        linkedItem->repaintCropStrip(handle);
}

void ImageItem::repaintChangedStrip()
{
    cropMarker = 1;
    const QRectF strip = changedStripRect();
    if (strip.isNull())
        return;
    update(strip);
    if (isLinkedCopy && linkedItem) {
        linkedItem->cropRect = cropRect;
        // The picture works out its strip from its own previousCropRect, so frame and picture each
        // repaint what changed for them.
        linkedItem->repaintChangedStrip();
    }
    previousCropRect = cropRect;
}

// Shared by all items. The first holds the size of the largest single work image, not a sum; the
// other two count screen transforms run and cached results reused.
int64_t ImageItem::workImagePeakBytes = 0;
int64_t ImageItem::screenTransforms = 0;
int64_t ImageItem::screenCacheHits = 0;

namespace {

// The resolution of the image's highest preview level, 0 without levels.
int32_t top_resolution(const image *im)
{
    const preview_geometry *g = im ? im->pageInfo : nullptr;
    // A level count outside the array's range is treated as no levels, which keeps the index below
    // in bounds.
    if (!g || g->level_count <= 0 || g->level_count > preview_max_levels)
        return 0;
    return g->resolutions[g->level_count - 1];
}

// Clamped so that loops over the bands stay within arrays of preview_max_tiles entries.
int32_t band_count(const image *im) { return im ? std::clamp(im->tileCount, 0, preview_max_tiles) : 0; }

} // namespace

// Sets how sharp each band has to be and returns the picture's width on the screen in device
// pixels, or -1 without a view, image or element. With reset the marks are replaced; without it
// they are only raised. Despite its name it returns no rectangle.
int32_t ImageItem::visibleSourceRect(bool reset, const QRectF *exposed)
{
    QGraphicsScene *s = scene();
    const QList<QGraphicsView *> views = s ? s->views() : QList<QGraphicsView *>();
    QGraphicsView *v = views.isEmpty() ? nullptr : views.first();
    if (!v || !img || !element)
        return -1;
    const QRectF visible = exposed ? mapRectToScene(*exposed)
                                   : v->mapToScene(v->viewport()->rect()).boundingRect();
    const QRectF box = sceneBoundingRect();
    const QRect screen = v->mapFromScene(box).boundingRect();
    const int32_t q = ((element->rotation / 90) % 4 + 4) % 4;
    const auto *editor = dynamic_cast<const FigureEditor *>(v);
    const int32_t vq = editor ? editor->quarterTurns : 0;
    // Finds the screen side along which the source's width runs. A turn of the picture and a turn
    // of the view cancel out when both are odd; when just one is odd, the width runs down the
    // screen.
    const int32_t across = (q % 2) == (vq % 2) ? screen.width() : screen.height();

    const double d = sourceResolution;
    QRectF crop(element->cropLeft * d, element->cropTop * d, element->cropWidth * d,
                element->cropHeight * d);
    const int32_t handle = picture()->activeHandle;
    // While the top or bottom edge is dragged, the cut-away part is drawn faded, so its bands are
    // needed too. The side edges need no such step, because each band spans the full width.
    if (handle == 1)
        crop.setTop(0);
    else if (handle == 5)
        crop.setBottom(pixelHeight);
    const QRectF cropScene = mapRectToScene(crop);
    const double paperWidth = pg ? pg->width : 0;
    // A picture 1200 pixels across on a page 800 wide gives 150. Without a page width the result
    // is 0, which marks bands as not needed, and drawRegion() skips those.
    const int32_t wanted = paperWidth > 0 ? static_cast<int32_t>(across * 100 / paperWidth) : 0;

    // Each band's share of the picture, the last taking the rest.
    const int n = band_count(img);
    const preview_geometry *geo = img->pageInfo;
    double share[preview_max_tiles] = {};
    double used = 0;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            share[i] = std::max(0.0, 1 - used);
        } else if (geo && geo->height > 0) {
            share[i] = static_cast<double>(geo->tile_height[i]) / geo->height;
        } else if (img->pixmap && img->pixmap->width() > 0 && img->pixHeight > 0) {
            share[i] = img->pixWidth / img->pixmap->width() * (img->pixmap->height() / n) /
                       img->pixHeight;
        }
        used += share[i];
    }
    const bool along_y = q == 0 || q == 2;
    // Bands are stacked down the source. At 90 degrees the source's top faces right and at 180 it
    // faces down, so walking the box from its left or top meets the last band first.
    const bool forwards = q == 0 || q == 3;
    const double length = along_y ? box.height() : box.width();
    double pos = along_y ? box.y() : box.x();
    for (int k = 0; k < n; ++k) {
        const int i = forwards ? k : n - 1 - k;
        const double extent = share[i] * length;
        const QRectF band = along_y ? QRectF(box.x(), pos, box.width(), extent)
                                    : QRectF(pos, box.y(), extent, box.height());
        pos += extent;
        const QRectF a = band.intersected(visible), b = band.intersected(cropScene);
        // Bands that merely touch an edge have no area in common and do not count as shown.
        const bool shown = a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0;
        imageTile &t = img->tiles[i];
        if (reset) {
            t.neededDpi = shown ? wanted : 0;
        } else {
            if (shown && t.neededDpi < wanted)
                t.neededDpi = wanted;
            if (img->maxNeededDpi < wanted)
                img->maxNeededDpi = wanted;
        }
    }
    editorHost *h = host();
    QWidget *w = h ? h->pixelRatioWidget() : nullptr;
    const double ratio = w ? w->devicePixelRatioF() : 1.0;
    return static_cast<int32_t>(across * ratio);
}

void ImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF exposed = option->exposedRect;
    if (isLinkedCopy) {
        painter->setClipRect(exposed);
        painter->setPen(QPen(Qt::black, 0, Qt::DashDotLine));
        painter->setBrush(Qt::NoBrush);
        if (cropRect.width() > 2 && cropRect.height() > 2)
            painter->drawRect(cropRect);
        return;
    }
    if (!img)
        return;
    // Has to run before any drawing, because drawRegion() leaves out bands whose neededDpi is 0.
    const int32_t needed = visibleSourceRect(true, &exposed);
    // On failure the last usable width is kept for drawPatch().
    if (needed > 0)
        neededPixels = needed;

    // Bands too coarse for the screen ask for sharper ones.
    editorHost *h = host();
    const myCanvas *c = canvas();
    const document *doc = c ? c->sourceSet : nullptr;
    const int32_t top = top_resolution(img);
    if (h && needed > 0) {
        const double factor = h->refinementFactor();
        for (int i = 0; i < band_count(img); ++i) {
            // Bands out of sight, or already at the highest level, are not asked for again.
            const imageTile &t = img->tiles[i];
            if (t.neededDpi == 0 || t.dpi >= top)
                continue;
            // With 1200 pixels needed and a factor of 0.5, a band is requested when its pixmap is
            // narrower than 600 or does not exist yet.
            if (!t.pixmap || needed * factor > t.pixmap->width())
                h->checkRefineTile(element, i, needed, doc ? doc->softproofRequestId : 0, 1);
        }
    }

    // One device pixel and a half around the exposed part, inside the picture.
    const double device = itemScale * zoomFactor;
    double margin = device > 0 && std::isfinite(device) ? 1.5 + 1 / device : 1;
    // The margin is in source pixels, so it grows as the picture shrinks on the screen: at 0.25
    // device pixels per source pixel it is 1.5 + 4 = 5.5, rounded down to 5. The upper limit stops
    // a tiny scale from giving a margin beyond the picture's longer side.
    margin = std::clamp(std::floor(margin), 1.0, std::max(1.0, std::max(pixelWidth, pixelHeight)));
    const QRectF clip =
        exposed.adjusted(-margin, -margin, margin, margin).intersected(QRectF(0, 0, pixelWidth, pixelHeight));
    painter->setClipRect(clip);

    // While an edge is dragged the part it cuts away shows faded.
    if (linkedItem && isSelected() && activeHandle % 2 != 0 && activeHandle > 0) {
        QRectF strip = cropStripRect(activeHandle).intersected(clip);
        if (activeHandle == 1 || activeHandle == 5) {
            strip.setLeft(std::max(strip.left(), cropRect.left()));
            strip.setRight(std::min(strip.right(), cropRect.right()));
        } else {
            strip.setTop(std::max(strip.top(), cropRect.top()));
            strip.setBottom(std::min(strip.bottom(), cropRect.bottom()));
        }
        if (strip.width() > 0 && strip.height() > 0) {
            painter->setOpacity(0.6);
            drawRegion(painter, img, strip);
        }
    }
    painter->setOpacity(1.0);
    QRectF shown = cropRect.intersected(clip);
    // Starts the region on a whole source row: a clip top of 37.4 becomes 37, but never above the
    // crop's top.
    shown.setTop(std::max(cropRect.y(), std::floor(clip.y())));
    if (shown.width() > 0 && shown.height() > 0)
        drawRegion(painter, img, shown);
}

// Draws a region given in source pixels from the bands it crosses, using the coarse preview for
// bands that have no pixmap of their own. Smoothing is off during a drag.
void ImageItem::drawRegion(QPainter *painter, image *source, const QRectF &region)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, !dragging);
    if (!source || !source->pixmap || source->pixmap->width() <= 0 ||
        source->pixmap->height() <= 0)
        return;
    const double x = region.x(), y = region.y(), w = region.width(), h = region.height();
    const preview_geometry *geo = source->pageInfo;
    const int n = band_count(source);
    const int32_t top = top_resolution(source);
    // Without bands the preview is the only picture.
    if (n == 0 || !geo || geo->height <= 0) {
        // Source pixels per preview pixel: 4000 over 1000 gives 4, so a region starting at 200 is
        // read from preview column 50.
        const double xs = pixelWidth / source->pixmap->width();
        const double ys = pixelHeight / source->pixmap->height();
        drawPatch(painter, region, *source->pixmap, QRectF(x / xs, y / ys, w / xs, h / ys));
        return;
    }
    // passed counts the height above the region and drawn the height already covered; together
    // they give the current band's top. With bands of 100 and a region from 150 to 250, band 0 is
    // skipped, band 1 gives its lower 50 and band 2 its upper 50.
    double passed = 0, drawn = 0, heights = 0;
    for (int i = 0; i < n && drawn < h; ++i) {
        const imageTile &t = source->tiles[i];
        const double hb = i == n - 1 ? pixelHeight - heights
                                     : static_cast<double>(geo->tile_height[i]) * pixelHeight / geo->height;
        heights += hb;
        if (passed + drawn + hb <= y) {
            passed += hb;
            continue;
        }
        // Positive only in the first band the region touches. In later bands it is minus the
        // height already covered, so h + off is what remains and reading starts at the band's top.
        double off = y - drawn - passed, part = h;
        if (off < 0) {
            part = h + off;
            off = 0;
        }
        if (part + off > hb)
            part = hb - off;
        if (t.neededDpi != 0 && part > 0) {
            const bool own = t.pixmap && t.pixmap->width() > 0 && t.dpi > 0;
            const QPixmap &pm = own ? *t.pixmap : *source->pixmap;
            const double xs = pixelWidth / pm.width();
            double ys, from;
            if (own) {
                // One row of a coarser band stands for several rows of the finest level: with a
                // top of 600, a band at 150 has rows worth 4. The remaining factor turns those
                // into source pixels.
                ys = static_cast<double>(top / t.dpi) * pixelHeight / geo->height;
                from = off / ys;
            } else {
                ys = pixelHeight / source->pixmap->height();
                // The preview holds the whole picture, so its rows count from the picture's top
                // and not from the band's.
                from = (drawn + passed + off) / ys;
            }
            if (ys > 0)
                drawPatch(painter, QRectF(x, y + drawn, w, part), pm,
                          QRectF(x / xs, from, w / xs, part / ys));
        }
        // Counted even when the band was not drawn, so a band left out does not shift the ones
        // after it.
        passed += off;
        drawn += part;
    }
}

// Draws one patch straight from its pixmap, or through a work image when its colours have to be
// converted. Each route fills the target with the scene's background first, so that transparent
// pixels show it.
void ImageItem::drawPatch(QPainter *painter, const QRectF &target, const QPixmap &pixmap,
                          const QRectF &source)
{
    const QBrush brush = scene() ? scene()->backgroundBrush() : QBrush();
    double w = target.width(), h = target.height();
    // The work image need not be finer than the screen: a 4000x1000 target with 800 pixels needed
    // is converted at 800x200 and stretched when drawn.
    if (neededPixels > 0 && w > neededPixels) {
        h = h * neededPixels / w;
        w = neededPixels;
    }
    const myCanvas *c = canvas();
    const document *doc = c ? c->sourceSet : nullptr;
    editorHost *main = host();
    void *screen = main ? main->screenTransform() : nullptr;
    const display_path path = [&] {
        if (!doc)
            return display_direct;
        const bool asked = doc->greyMode || doc->softproofOn || doc->screenPrinting;
        const int32_t mode = asked && main ? main->colourModeId() : -1;
        return choose_display_path(doc->greyMode, doc->softproofOn, doc->screenPrinting, mode);
    }();
    if (path == display_direct && !screen) {
        painter->fillRect(target, brush);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->drawPixmap(target, pixmap, source);
        return;
    }
    const int iw = static_cast<int>(w + 0.5), ih = static_cast<int>(h + 0.5);
    if (iw <= 0 || ih <= 0)
        return;
    // Patches shown only through the screen transform are kept once transformed, per source
    // pixmap, part, size and transform.
    QString cacheKey;
    // Only patches of the direct path are cached. Grey and soft-proof results depend on document
    // settings that the key does not hold. The stamp is part of the key, so a different stamp does
    // not find older results.
    if (path == display_direct) {
        cacheKey = QStringLiteral("qf-screen:%1:%2:%3:%4:%5:%6x%7:%8")
                       .arg(pixmap.cacheKey())
                       .arg(source.x())
                       .arg(source.y())
                       .arg(source.width())
                       .arg(source.height())
                       .arg(iw)
                       .arg(ih)
                       .arg(main ? main->screenTransformStamp() : 0);
        QPixmap done;
        if (QPixmapCache::find(cacheKey, &done)) {
            screenCacheHits++;
            painter->fillRect(target, brush);
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter->drawPixmap(target, done, QRectF(0, 0, iw, ih));
            return;
        }
    }
    QImage work(iw, ih, QImage::Format_ARGB32);
    if (work.isNull()) {
        qWarning("picture item: no memory for a %dx%d work image", iw, ih);
        return;
    }
    workImagePeakBytes = std::max<int64_t>(workImagePeakBytes, work.sizeInBytes());
    {
        QPainter into(&work);
        // A new QImage holds undefined pixels. Source mode overwrites them, alpha included,
        // instead of blending with them. The enclosing block ends the painter before the bits are
        // changed.
        into.setCompositionMode(QPainter::CompositionMode_Source);
        into.setRenderHint(QPainter::SmoothPixmapTransform, true);
        into.drawPixmap(QRectF(0, 0, iw, ih), pixmap, source);
    }
    unsigned char *bits = work.bits();
    if (path == display_grey) {
        grey_display_pixels(bits, iw, ih, static_cast<int32_t>(work.bytesPerLine()));
        // Grey patches skip the screen transform below.
        screen = nullptr;
    } else if (path == display_softproof) {
        if (!main)
            screen = nullptr;
        else if (doc->softproofDoneId > 0)
            main->softproofConvert(iw, ih, bits, img && img->kind == image_kind_job);
    }
    if (screen) {
        // Converts in place with one call for the whole image. That works because ARGB32 rows take
        // 4 bytes per pixel with no padding, and it requires a transform that reads and writes
        // 4-byte pixels.
        cmsDoTransform(static_cast<cmsHTRANSFORM>(screen), bits, bits,
                       static_cast<cmsUInt32Number>(iw) * static_cast<cmsUInt32Number>(ih));
        screenTransforms++;
    }
    if (!cacheKey.isEmpty())
        QPixmapCache::insert(cacheKey, QPixmap::fromImage(work));
    painter->fillRect(target, brush);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(target, work);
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
    // Either item may receive the moves that follow, so both get the start time for the click
    // guard.
    if (linkedItem)
        linkedItem->pressTime = pressTime;
    if (isSelected()) {
        if (isLinkedCopy && linkedItem) {
            linkedItem->setSelected(true);
            // The frame lies above the picture and usually takes the press, but the canvas must
            // refer to the picture's element and not the frame's copy.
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
        // Cleared before the base handler selects this item; holding Control keeps the others
        // selected.
        if (!(event->modifiers() & Qt::ControlModifier) && scene())
            scene()->clearSelection();
    }
    QGraphicsRectItem::mousePressEvent(event);
    // Accepting the press makes this item the mouse grabber, so it receives the moves and the
    // release.
    event->accept();
}

// Qt moves the selected items from where they stood at the press, so motion held back by the guard
// is caught up at the first accepted move. The picture's element follows during the drag without
// being marked as changed; that is left to the release.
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
    // A drag moves the whole selection, so each selected picture and frame records its move, not
    // just the item under the mouse.
    if (scene())
        for (QGraphicsItem *other : scene()->selectedItems())
            if (ImageItem *item = qgraphicsitem_cast<ImageItem *>(other))
                item->setMoved(true);
}
