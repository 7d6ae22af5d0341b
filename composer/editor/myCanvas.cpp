// The editor's graphics scene: drags of source pages with the provisional picture, stacking,
// the measure boxes and the context menu of a picture.
#include "editor/myCanvas.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/document.h"
#include "editor/editor_drops.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <memory>

namespace {

// Stacking values at and above this belong to frames, handles and paper outlines.
constexpr double picture_z_limit = 60000;
// Stacking value of a picture while it is dragged in.
constexpr int32_t provisional_z = 50000;

// One entry of the picture menu: its text and the slot it runs.
struct menu_entry {
    const char *text;
    // Slots are connected by their signature text, so a renamed slot shows up only when the menu
    // is built, as a failed connect.
    const char *slot;
};

// The context named here has to match the one createItemMenu passes to translate, or the menu
// shows the untranslated text.
const menu_entry item_menu[] = {
    {QT_TRANSLATE_NOOP("QGraphicsScene", "ToFront"), SLOT(on_actionToFront_triggered())},
    {QT_TRANSLATE_NOOP("QGraphicsScene", "ToBack"), SLOT(on_actionToBack_triggered())},
    {QT_TRANSLATE_NOOP("QGraphicsScene", "MoveUp"), SLOT(on_actionMoveFront_triggered())},
    {QT_TRANSLATE_NOOP("QGraphicsScene", "MoveDown"), SLOT(on_actionMoveBack_triggered())},
    {QT_TRANSLATE_NOOP("QGraphicsScene", "Remove"), SLOT(on_actionRemove_triggered())},
};

bool item_format(const QMimeData *data)
{
    return data && data->hasFormat(QLatin1String(item_drag_format));
}

// Sets a box's value without letting it tell anyone.
void show_value(QDoubleSpinBox *box, double value)
{
    if (!box)
        return;
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

} // namespace

myCanvas::myCanvas(QObject *parent) : QGraphicsScene(parent) {}

// The items go while the canvas is still whole: they look at it when they are destroyed.
myCanvas::~myCanvas()
{
    provisionalItem = nullptr;
    clear();
}

int32_t myCanvas::viewQuadrant() const
{
    const QList<QGraphicsView *> all = views();
    const auto *editor = all.isEmpty() ? nullptr : dynamic_cast<const FigureEditor *>(all.first());
    return editor ? editor->quarterTurns : 0;
}

bool myCanvas::hasAcceptableFileUrls(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (drop_kind_of(url.path(QUrl::FullyDecoded)) != drop_not_accepted)
            return true;
    return false;
}

// Needs a provisional item: dragEnterEvent sets it before calling, dragMoveEvent checks it. A 200
// x 100 box under a pointer at (400, 300) is placed with (300, 250).
void myCanvas::centreProvisional(const QPointF &at)
{
    const QRectF box = provisionalItem->sceneBoundingRect();
    provisionalItem->setRotatedPos(at.x() - box.width() / 2, at.y() - box.height() / 2);
}

// Builds a real element and item as soon as a source page enters; dragMoveEvent moves them,
// dropEvent keeps them by forgetting the provisional pointer, and dragLeaveEvent deletes both.
// Files from outside are only accepted or refused here, with nothing built.
void myCanvas::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!item_format(data)) {
        if (hasAcceptableFileUrls(data))
            event->accept();
        else
            event->ignore();
        return;
    }
    int32_t index = -1;
    // A second enter while a provisional picture exists is refused, since overwriting the pointer
    // would strand the first one in the scene.
    if (!sourceSet || provisionalItem ||
        !read_item_drag_index(data, static_cast<int32_t>(sourceSet->images.size()), &index)) {
        event->ignore();
        return;
    }
    image *img = sourceSet->images.at(index);
    if (!img || sourceSet->currentPage < 0 || sourceSet->currentPage >= sourceSet->pages.size() ||
        !sourceSet->pages.at(sourceSet->currentPage)) {
        qWarning("source page %d dragged without an image or a page to take it", index);
        event->ignore();
        return;
    }
    auto e = std::make_unique<page_element>();
    e->img = img;
    e->pg = sourceSet->pages.at(sourceSet->currentPage);
    const int32_t q = viewQuadrant();
    e->rotation = 90 * q;
    e->sourceDpiX = img->dpiX;
    e->sourceDpiY = img->dpiY;
    e->z = provisional_z;
    const preview_geometry *geo = img->pageInfo;
    if (img->kind == image_kind_job) {
        const int32_t top = geo && geo->level_count > 0 && geo->level_count <= preview_max_levels
                                ? geo->resolutions[geo->level_count - 1]
                                : 0;
        if (top <= 0) {
            qWarning("job page %d dragged without its resolution levels ignored", index);
            event->ignore();
            return;
        }
        // Pixels over dots per inch give inches, and 100 times that the scene's hundredths: 5100
        // at 600 is 8.5, then 850.
        e->cropWidth = static_cast<double>(geo->width) / top;
        e->cropHeight = static_cast<double>(geo->height) / top;
        e->fullWidth = e->cropWidth * 100;
        e->fullHeight = e->cropHeight * 100;
    } else {
        e->cropWidth = img->baseWidth / 100;
        e->cropHeight = img->baseHeight / 100;
        const bool nominal = img->origWidth != 0;
        e->fullWidth = nominal ? img->origWidth : img->baseWidth;
        e->fullHeight = nominal ? img->origHeight : img->baseHeight;
    }
    // After an odd number of quarter turns width and height trade places, 850 x 1100 becoming 1100
    // x 850; the crop size stays unturned.
    if (q % 2)
        std::swap(e->fullWidth, e->fullHeight);
    if (geo)
        img->tileCount = std::clamp(geo->tile_count, 0, preview_max_tiles);

    ImageItem *item = e->create_item(this, mainWindow);
    if (!item) {
        event->ignore();
        return;
    }
    // From here on the element is reached through the item, and dragLeaveEvent deletes it if the
    // drag is abandoned.
    page_element *el = e.release();
    item->pg = el->pg;
    item->setMoved(true);
    provisionalItem = item;
    // Compared after the swap, so a turned picture is measured as it lies on the paper. Only file
    // pictures are fitted here; job and PDF pages keep their size.
    if (img->kind == image_kind_file &&
        (el->fullWidth > el->pg->width || el->fullHeight > el->pg->height))
        el->scale_to_paper((img->flags & image_keep_size_flag) != 0, false);
    // The sync follows the fitting so that the item takes the final size, and the centring comes
    // last because it measures the item's box.
    item->syncFromElement();
    item->changed = true;
    centreProvisional(event->scenePos());
    event->accept();
}

void myCanvas::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (provisionalItem && item_format(data)) {
        event->accept();
        page_element *el = provisionalItem->element;
        el->fullX = event->scenePos().x();
        el->fullY = event->scenePos().y();
        centreProvisional(event->scenePos());
        // sourceDpiX was copied from the image when the drag entered; a higher dpiX means sharper
        // pixels have arrived since.
        if (el->img && el->img->dpiX > el->sourceDpiX)
            provisionalItem->refresh();
        return;
    }
    if (hasAcceptableFileUrls(data))
        event->accept();
    else
        event->ignore();
}

void myCanvas::dragLeaveEvent(QGraphicsSceneDragDropEvent *event)
{
    if (provisionalItem && item_format(event->mimeData())) {
        event->accept();
        ImageItem *item = provisionalItem;
        // The pointer is cleared first and the selection before the deletes, so neither is left
        // pointing at freed memory. removeItem hands ownership of the item back to the caller, and
        // the element goes after the item that refers to it.
        provisionalItem = nullptr;
        page_element *el = item->element;
        removeItem(item);
        if (selectedElement == el)
            selectedElement = nullptr;
        delete item;
        delete el;
        return;
    }
    event->ignore();
}

void myCanvas::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    if (provisionalItem && item_format(event->mimeData())) {
        event->accept();
        provisionalItem = nullptr;
        return;
    }
    event->ignore();
}

QList<QGraphicsItem *> myCanvas::renumberZValues()
{
    QList<QGraphicsItem *> list;
    int32_t z = 100;
    // items() returns a list of its own, so changing stacking values inside the loop does not
    // disturb the walk.
    for (QGraphicsItem *item : items(Qt::AscendingOrder)) {
        // Children stack within their parent and are skipped. A picture still at 50000 from its
        // drag is below the limit, so it is numbered like the rest.
        if (item->parentItem() || item->zValue() >= picture_z_limit)
            continue;
        item->setZValue(z);
        if (ImageItem *pic = qgraphicsitem_cast<ImageItem *>(item))
            if (pic->element)
                pic->element->z = z;
        list.append(item);
        z += 100;
    }
    return list;
}

void myCanvas::changeZOrder(int32_t type, ImageItem *item, bool pushUndo)
{
    if (!item)
        return;
    item = item->picture();
    const QList<QGraphicsItem *> list = renumberZValues();
    if (list.isEmpty())
        return;
    const int32_t found = static_cast<int32_t>(list.indexOf(item));
    int32_t k = found < 0 ? 0 : found;
    const double top = list.last()->zValue();
    auto set_z = [](QGraphicsItem *it, int32_t z) {
        it->setZValue(z);
        if (ImageItem *pic = qgraphicsitem_cast<ImageItem *>(it))
            if (pic->element)
                pic->element->z = z;
    };
    if (type == toFront || type == toBack) {
        // With three pictures renumbered to 100, 200 and 300 the front is 350 and the back 50: the
        // steps of 100 leave room beyond both ends, and the next renumbering evens them out.
        set_z(item, type == toFront ? static_cast<int32_t>(top + 100) - 50 : 50);
        item->changed = true;
        return;
    }
    if (type == oneDown) {
        if (k == 0)
            return;
        --k;
    } else if (type != oneUp || k + 1 >= list.size()) {
        return;
    }
    // k is now the lower of the two neighbours for either direction: moving index 2 down makes k 1
    // and swaps 200 with 300.
    const int32_t lower = static_cast<int32_t>(list.at(k)->zValue());
    const int32_t upper = static_cast<int32_t>(list.at(k + 1)->zValue());
    set_z(list.at(k), upper);
    set_z(list.at(k + 1), lower);
    if (pushUndo)
        emit signalPushUndo();
}

void myCanvas::updateMeasureBoxes()
{
    const page_element *e = selectedElement;
    if (!e)
        return;
    const double f = unitFactor;
    valueW = static_cast<int32_t>(static_cast<int64_t>(e->width) * f);
    valueH = static_cast<int32_t>(static_cast<int64_t>(e->height) * f);
    // The cast cuts toward zero: x 123.4 in centimetres is 313.436, kept as 313 and shown as 3.13.
    valueX = static_cast<int32_t>(e->x * f);
    valueY = static_cast<int32_t>(e->y * f);
    show_value(spinW, e->width * f / 100);
    show_value(spinH, e->height * f / 100);
    show_value(spinX, valueX / 100.0);
    show_value(spinY, valueY / 100.0);
}

QMenu *myCanvas::createItemMenu(ImageItem *item)
{
    ImageItem *pic = item ? item->picture() : nullptr;
    auto *menu = new QMenu;
    for (const menu_entry &entry : item_menu) {
        QAction *action =
            menu->addAction(QCoreApplication::translate("QGraphicsScene", entry.text));
        // Stored as void *, the type actionItem reads back. The action does not own the picture,
        // so it must not be triggered after the picture is gone.
        action->setData(QVariant::fromValue(static_cast<void *>(pic)));
        connect(action, SIGNAL(triggered()), this, entry.slot);
    }
    return menu;
}

void myCanvas::showItemMenu(ImageItem *item)
{
    // exec returns only once the menu has closed, so the menu can be freed at the end of this
    // method.
    std::unique_ptr<QMenu> menu(createItemMenu(item));
    menu->exec(QCursor::pos());
}

ImageItem *myCanvas::actionItem() const
{
    // sender() is set only while a signal runs the slot; when the slot is called directly this
    // gives null and nothing changes.
    const auto *action = qobject_cast<const QAction *>(sender());
    return action ? static_cast<ImageItem *>(action->data().value<void *>()) : nullptr;
}

void myCanvas::on_actionToFront_triggered() { changeZOrder(toFront, actionItem(), true); }
void myCanvas::on_actionToBack_triggered() { changeZOrder(toBack, actionItem(), true); }
void myCanvas::on_actionMoveFront_triggered() { changeZOrder(oneUp, actionItem(), true); }
void myCanvas::on_actionMoveBack_triggered() { changeZOrder(oneDown, actionItem(), true); }

void myCanvas::on_actionRemove_triggered()
{
    if (ImageItem *item = actionItem())
        emit signalRemoveItem(item);
}
