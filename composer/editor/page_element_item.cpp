// The picture item of a placed element, made for the page canvas.
#include "editor/ImageItem.h"
#include "editor/image.h"
#include "editor/page_element.h"

#include <QCursor>
#include <QGraphicsScene>
#include <algorithm>

ImageItem *page_element::create_item(QGraphicsScene *scene, editorHost *mainWindow)
{
    // Tested before anything is allocated, so a refusal leaves no item to free and no change in
    // the scene.
    if (!ImageItem::showable(this))
        return nullptr;
    auto *item = new ImageItem(this, false, mainWindow);
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    item->changed = false;
    item->pg = pg;
    item->setCacheMode(QGraphicsItem::NoCache);
    // The tile count of the page's preview geometry wins when there is one; otherwise the image is
    // handed its own count.
    img->set_tile_count(img->pageInfo ? img->pageInfo->tile_count : img->tileCount);
    item->addToScene(scene);
    item->setZValue(z);
    item->setAcceptHoverEvents(true);
    item->setOpacity(1.0);
    item->syncFromElement();
    item->setCursor(Qt::OpenHandCursor);
    return item;
}
