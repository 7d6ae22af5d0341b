// Main: the page view: the shown sheet with its paper, margins or borderless overlay and its
// pictures, the page counter, zoom, fit and turn, rulers and background, the selection, the
// arrival of pages and sharper tiles, and the choice of a preview level and its memory.
#include "mainwindow/Main.h"
#include "mainwindow/print_setting_widgets.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/QDRuler.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/thumbsModel.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

#include <QAbstractItemView>
#include <QGraphicsRectItem>
#include <QPen>
#include <QPixmap>
#include <algorithm>
#include <mutex>

namespace {

// The sheet the frame is drawn for when there is none.
const page default_sheet_frame = [] {
    page p;
    p.width = 2101;
    p.height = 2900;
    p.offsetX = 100;
    p.offsetY = 100;
    return p;
}();

// Stacking of the frame: shading under the outlines, both above every picture.
constexpr double shading_z = 65535;
constexpr double outline_z = 100000;

// The label and widget of the print settings panel for a preference item.
QGraphicsRectItem *shaded(QGraphicsScene *scene, QGraphicsItem *parent, const QRectF &r,
                          const QColor &colour)
{
    // A strip given a parent is deleted along with it, which lets drawPageBorders drop a whole
    // overlay by deleting one item. Without a parent the scene owns the strip until it is cleared.
    auto *item = parent ? new QGraphicsRectItem(r, parent) : scene->addRect(r);
    item->setPen(Qt::NoPen);
    item->setBrush(colour);
    item->setZValue(shading_z);
    return item;
}

} // namespace

// Rebuilds the scene for one sheet: the old items go, the frame is drawn again, then each element
// makes its item. An index past the end falls back to the last sheet; a negative one or an empty
// document drops the selection and leaves the scene as it was.
void Main::showSheet(int index, bool scroll)
{
    dropSelection();
    if (index < 0 || doc.pages.isEmpty())
        return;
    if (index >= doc.pages.size())
        index = doc.pages.size() - 1;
    // Done before the new items are made, so that requests from here on are not thrown away with
    // those of the sheet shown before.
    cancelTileRequests();
    currentPage = index;
    doc.currentPage = index;
    updatePageLabel();
    // drawPageBorders also empties the list, but it returns at once when there is no scene, so the
    // items are deleted here first.
    clearCanvasItems();
    drawPageBorders(false);
    if (!scene)
        return;
    for (page_element *e : doc.pages[index]->elements) {
        ImageItem *item = e->create_item(scene, this);
        if (!item)
            continue;
        // After the loop this points at the last item created, while refreshItems keeps them all
        // in the order of the sheet's elements.
        pendingItem = item;
        refreshItems.append(item);
    }
    // No events are let through here: a queued arrival waits until the caller has finished.
    // A strip filled again after it was emptied is shown here, laid out once.
    if (QWidget *content = ui.thumbScrollArea->widget(); content && content->isHidden())
        content->show();
    if (scroll && index < pageButtons.size())
        ui.thumbScrollArea->ensureWidgetVisible(pageButtons[index], 50, 50);
}

void Main::updatePageLabel()
{
    ui.label_pagenum->setText(tr("Page %1 / %2").arg(doc.currentPage + 1).arg(doc.pages.size()));
}

// Draws the frame in one of two ways. With onlyBorderless false the whole scene is emptied,
// pictures included, so a caller that wants them back has to create them again, as showSheet does.
// With it true just the borderless overlay is replaced and the pictures stay.
void Main::drawPageBorders(bool onlyBorderless)
{
    if (!scene)
        return;
    // The geometry comes from the first sheet whichever sheet is shown, so a sheet of another size
    // would still get the first one's frame.
    const page &sheet = doc.pages.isEmpty() ? default_sheet_frame : *doc.pages.first();
    const double W = sheet.width, H = sheet.height, ox = sheet.offsetX, oy = sheet.offsetY;
    if (!onlyBorderless) {
        // The pictures belong to the scene; they go with it.
        refreshItems.clear();
        pendingItem = nullptr;
        scene->provisionalItem = nullptr;
        // clear() deletes the items, so every pointer kept to them has to be dropped before this,
        // or later loops over refreshItems would touch freed memory.
        scene->clear();
        QGraphicsRectItem *paper = scene->addRect(ox, oy, W, H);
        paper->setBrush(Qt::transparent);
        paper->setZValue(outline_z);
    } else {
        // The strips are children of this item and go with it; a null pointer is harmless here.
        delete pageFrameItem;
    }
    pageFrameItem = nullptr;
    prefs_class *p = prefs();
    if (p && p->get_item_value(QFI_BORDERLESS)) {
        const double e = doc.borderless_expand();
        // The expansion is a percentage of the whole side, split over both edges, hence 200. With
        // W = 800 and e = 5, dx is 20 and the frame is 840 wide, which is 105 %.
        const double dx = W * e / 200, dy = H * e / 200;
        QPen dashed(QColor(200, 200, 200));
        dashed.setStyle(Qt::DashLine);
        pageFrameItem = scene->addRect(ox - dx, oy - dy, W + 2 * dx, H + 2 * dy, dashed, Qt::transparent);
        pageFrameItem->setZValue(outline_z);
        const QColor strip(225, 225, 225, 150);
        // The strips are translucent, so they must not overlap, or the corners would look darker.
        // The top one takes both upper corners, the side ones run down through the lower corners,
        // and the bottom one covers just the sheet's width.
        shaded(scene, pageFrameItem, QRectF(ox - dx, oy - dy, W + 2 * dx, dy), strip);
        shaded(scene, pageFrameItem, QRectF(ox - dx, oy, dx, H + dy), strip);
        shaded(scene, pageFrameItem, QRectF(ox + W, oy, dx, H + dy), strip);
        shaded(scene, pageFrameItem, QRectF(ox, oy + H, W, dy), strip);
    } else if (!onlyBorderless) {
        const double T = sheet.top, L = sheet.left, R = sheet.right, B = sheet.bottom;
        const QColor margin(0, 0, 0, 30);
        // Laid out without overlap for the same reason: the top band spans the full width, the
        // sides start below it, and the bottom band fits between them.
        shaded(scene, nullptr, QRectF(ox, oy, W, T), margin);
        shaded(scene, nullptr, QRectF(ox, oy + T, L, H - T), margin);
        shaded(scene, nullptr, QRectF(ox + W - R, oy + T, R, H - T), margin);
        shaded(scene, nullptr, QRectF(ox + L, oy + H - B, W - L - R, B), margin);
    }
    if (editor)
        editor->updateRulers(true, true);
}

// Deletes the items of the shown sheet; a deleted graphics item leaves its scene by itself. Each
// pointer is taken off the list before its item is destroyed, so the list holds no dead entry
// meanwhile.
void Main::clearCanvasItems()
{
    pendingItem = nullptr;
    while (!refreshItems.isEmpty())
        delete refreshItems.takeFirst();
}

// Forgets the scene's selectedElement and hides the measure widget. Qt's own item selection is not
// changed here.
void Main::dropSelection()
{
    if (scene) {
        if (scene->measureWidget)
            scene->measureWidget->hide();
        scene->selectedElement = nullptr;
    }
}

void Main::repaintItems()
{
    if (doc.pages.isEmpty())
        return;
    for (ImageItem *item : refreshItems)
        item->update();
}

namespace {

// Re-applies every picture's own scale after the view's scale changed, so that frames and
// handles follow.
void reapply_scales(const QList<ImageItem *> &items)
{
    for (ImageItem *item : items) {
        // An item with a linked one passes the work to that one, whose own current scale is set
        // again.
        ImageItem *target = item->linkedItem ? item->linkedItem : item;
        target->setItemScaleAndSync(target->itemScale);
    }
}

} // namespace

// zoomFactor is the running product of the scales given to the view, so each call of editor->scale
// needs the matching multiplication. zoomOut uses the inverse step: 1.25 x 0.8 = 1, so one of each
// returns to the start.
void Main::zoomIn()
{
    if (doc.pages.isEmpty() || !editor)
        return;
    editor->scale(1.25, 1.25);
    zoomFactor *= 1.25;
    reapply_scales(refreshItems);
    editor->updateRulers(true, true);
}

void Main::zoomOut()
{
    if (doc.pages.isEmpty() || !editor)
        return;
    editor->scale(0.8, 0.8);
    zoomFactor *= 0.8;
    reapply_scales(refreshItems);
    editor->updateRulers(true, true);
}

// The sign alone counts: 3 steps zoom in once, just as 1 does. Zero leaves the view's scale alone
// and re-applies the pictures' scales.
void Main::on_editor_zoomed(int steps)
{
    if (steps > 0)
        zoomIn();
    else if (steps < 0)
        zoomOut();
    else
        reapply_scales(refreshItems);
}

void Main::zoomFullPage()
{
    if (doc.pages.isEmpty() || !editor || !scene)
        return;
    const page &sheet = *doc.pages.first();
    const double ox = sheet.offsetX, oy = sheet.offsetY;
    const double w = sheet.width + 0.5 * ox, h = sheet.height + 0.5 * oy;
    // The viewport is measured in scene units at the present scale, so the factor worked out below
    // is relative to that scale. If 3000 units are visible and 1500 are needed, s is 2 and the
    // view is enlarged twofold.
    const QRectF visible = editor->mapToScene(editor->viewport()->rect()).boundingRect();
    prefs_class *p = prefs();
    // In borderless mode the overlay reaches past the sheet, so the needed size grows by the same
    // percentage, for example 1.05 for an expansion of 5.
    const double c = p && p->get_item_value(QFI_BORDERLESS) ? (doc.borderless_expand() + 100) / 100.0 : 1.0;
    if (w <= 0 || h <= 0)
        return;
    const double s = std::min(visible.width() / (w * c), visible.height() / (h * c));
    // Written as a negation so that a NaN is turned away too.
    if (!(s > 0))
        return;
    editor->scale(s, s);
    // Set before centring, because the view can scroll no further than the scene rectangle allows.
    scene->setSceneRect(0, 0, w + 2 * ox, h + 2 * oy);
    editor->centerOn((int)(0.5 * sheet.width + ox), (int)(0.5 * sheet.height + oy));
    zoomFactor *= s;
    reapply_scales(refreshItems);
    editor->updateRulers(true, true);
}

void Main::rotateCounterClockwise()
{
    if (!editor)
        return;
    editor->rotateView(-90);
    // Counts the counterclockwise quarter turns modulo 4, so the fourth brings it back to 0. The
    // handle cursors are updated after the count has changed.
    editor->quarterTurns = (editor->quarterTurns + 1) % 4;
    for (ImageItem *item : refreshItems)
        if (item->linkedItem)
            item->linkedItem->updateHandleCursors();
}

void Main::rotateClockwise()
{
    if (editor)
        editor->rotateView(22.5);
}

// Changes the scene rectangle, not the view's scale. shrink is the inverse: a width of 900 becomes
// 1200 and then 900 again. Both put the origin back at 0, 0.
void Main::enlarge()
{
    if (!scene)
        return;
    const QRectF r = scene->sceneRect();
    scene->setSceneRect(0, 0, r.width() * 4 / 3, r.height() * 4 / 3);
}

void Main::shrink()
{
    if (!scene)
        return;
    const QRectF r = scene->sceneRect();
    // At least one unit is kept, so repeated shrinking cannot end in an empty rectangle.
    scene->setSceneRect(0, 0, std::max(1.0, r.width() * 3 / 4), std::max(1.0, r.height() * 3 / 4));
}

void Main::editCell(const QModelIndex &index)
{
    const QAbstractItemModel *model = index.model();
    auto *view = qobject_cast<QAbstractItemView *>(sender());
    if (!model || !view)
        return;
    // A click in column 0 opens the editor of column 1 in the same row; other columns are edited
    // where they were clicked. The view is taken from sender(), so this has to run as a slot of an
    // item view.
    view->edit(index.column() == 0 ? model->index(index.row(), 1, index.parent()) : index);
}

void Main::toggleRulers()
{
    if (editor && editor->horizontalRuler)
        editor->setRulersVisible(!editor->horizontalRuler->isVisible());
}

void Main::toggleBackgroundColor()
{
    // The action's state is read here, not flipped; without an action the background counts as
    // white.
    const bool white = !actionWhiteBackground || actionWhiteBackground->isChecked();
    if (scene)
        scene->setBackgroundBrush(white ? QColor(255, 255, 255) : QColor(210, 210, 210));
    darkBackground = white ? 0 : 1;
    showSheet(currentPage, false);
}

void Main::on_selection_changed()
{
    for (ImageItem *item : refreshItems)
        item->updateSelection();
    hasSelection = scene && !scene->selectedItems().isEmpty();
    updateActionStates();
    if (QAbstractItemModel *model = ui.thumbListView->model())
        if (lastPressedImage >= 0 && lastPressedImage < model->rowCount())
            ui.thumbListView->setCurrentIndex(model->index(lastPressedImage, 0));
}

void Main::addSourceThumbnail(const page_element *element)
{
    const image *img = element ? element->img : nullptr;
    if (!img || !thumbModel)
        return;
    QString caption = img->sourceName;
    // A name of at most one character is replaced by a page caption counted from 1: index 0 gives
    // "Page 1".
    if (caption.size() <= 1)
        caption = tr("Page") +
                  QStringLiteral(" %1").arg((img->kind == image_kind_pdf ? img->pageIndex : img->sourcePage) + 1);
    // The model gets the image's position in doc.images, which is -1 for an image not in that
    // list.
    thumbModel->addSource(img->pixmap ? *img->pixmap : QPixmap(), caption,
                          doc.images.indexOf(const_cast<image *>(img)), img->kind == image_kind_file);
    ui.thumbListView->scrollToBottom();
    ui.thumbListView->setCurrentIndex(thumbModel->index(thumbModel->rowCount() - 1, 0));
}

QWidget *Main::findSettingWidget(int item) const
{
    // The table ends at the first row with a negative item. Null comes back both for an item
    // without a row and for a widget that the frame does not contain.
    for (const print_setting_row *r = printSettingWidgets; r->item >= 0; r++)
        if (r->item == item)
            return ui.frameSettings->findChild<QWidget *>(QString::fromLatin1(r->widget));
    return nullptr;
}

// Serves two kinds of arrival. With refine set, index is an image's own index and the items
// showing that image are refreshed; otherwise it is a position in doc.pages, and the sheet gets a
// new serial and a thumbnail.
void Main::pageArrived(int index, int refine, bool flag)
{
    if (refine) {
        for (ImageItem *item : refreshItems) {
            if (!item->element || !item->element->img || item->element->img->index != index)
                continue;
            // The element takes over the image's present resolution before refresh(), so the item
            // is redrawn with the new values.
            item->element->sourceDpiX = item->element->img->dpiX;
            item->element->sourceDpiY = item->element->img->dpiY;
            pendingItem = item;
            item->refresh();
        }
        if (scene && scene->provisionalItem && scene->provisionalItem->img &&
            scene->provisionalItem->img->index == index)
            scene->provisionalItem->refresh();
        if (!tiledImages.contains(index))
            tiledImages.append(index);
        updateMemoryStatus();
        return;
    }
    if (!doc.pages.isEmpty() && index >= 0 && index < doc.pages.size()) {
        page *sheet = doc.pages[index];
        sheet->serial = ++nextPageId;
        addPageThumbnail(index, true, flag);
        updatePageLabel();
    }
    if (index == 0) {
        // showSheet returns early on an empty document, so this call is what draws the default
        // frame in that case.
        drawPageBorders(false);
        showSheet(0, true);
        redrawShownPageThumbnail();
    }
}

// Takes the first level that is at most about 10 % too coarse and whose successor exceeds three
// quarters of the wanted resolution, else the last one. With levels 75, 150 and 300, a wanted 160
// gives level 1 (160 / 150 = 1.07), while 170 gives level 2 (170 / 150 = 1.13). Without levels the
// result is 0.
int32_t Main::levelForDpi(int32_t dpi, const image *img) const
{
    const preview_geometry *info = img ? img->pageInfo : nullptr;
    if (!info || info->level_count < 1)
        return 0;
    const int32_t n = std::min(info->level_count, (int32_t)preview_max_levels);
    const int32_t want = (int32_t)(dpi * previewScale);
    for (int32_t i = 0; i + 1 < n; i++)
        if (info->resolutions[i + 1] > 0.75 * want && info->resolutions[i] > 0 &&
            (double)want / info->resolutions[i] < 1.1)
            return i;
    return n - 1;
}

int32_t Main::levelDpiFor(int32_t dpi, const image *img) const
{
    const preview_geometry *info = img ? img->pageInfo : nullptr;
    if (!info || info->level_count < 1)
        return 0;
    int32_t level = levelForDpi(dpi, img);
    // Level 0 is passed over as soon as there is a second one; it is used just when it is the sole
    // level.
    if (level == 0 && info->level_count > 1)
        level = 1;
    return info->resolutions[level];
}

int64_t Main::tileBytes(const image *img)
{
    if (!img)
        return 0;
    const int32_t count = img->pageInfo ? std::min(img->pageInfo->tile_count, (int32_t)preview_max_tiles)
                                        : preview_max_tiles;
    int64_t bytes = 0;
    // Four bytes are counted per pixel, so a tile of 256 x 256 adds 262144. The cast comes first
    // so that the product is worked out in 64 bits.
    for (int32_t t = 0; t < count; t++)
        if (const QPixmap *pm = img->tiles[t].pixmap)
            bytes += (int64_t)pm->width() * pm->height() * 4;
    return bytes;
}

void Main::releaseTiles(image *img)
{
    if (!img)
        return;
    // The tiles are deleted and their pointers reset under the document's lock, so code that takes
    // the same lock never meets a half-released tile.
    std::lock_guard<std::mutex> hold(doc.lock);
    for (imageTile &t : img->tiles) {
        delete t.pixmap;
        t.pixmap = nullptr;
        t.dpi = 0;
    }
    // The image's own pixmap is kept, and the recorded size goes back to its size now that the
    // tiles are gone.
    if (img->pixmap) {
        img->pixWidth = img->pixmap->width();
        img->pixHeight = img->pixmap->height();
    }
    img->dpiX = img->dpiY = img->initialWidth;
}

bool Main::isImageShown(int32_t index) const
{
    for (const ImageItem *item : refreshItems)
        if (item->element && item->element->img && item->element->img->index == index)
            return true;
    return false;
}

void Main::cancelTileRequests()
{
    // The records of the list that was active are out of every reader's reach once the lists
    // have flipped under the document's lock.
    qDeleteAll(doc.flip_tile_lists());
}

void Main::on_button_first_clicked()
{
    showSheet(0, true);
}

void Main::on_button_last_clicked()
{
    const int n = doc.pages.size();
    // Nothing is rebuilt when the last sheet is already shown.
    if (n > 0 && currentPage != n - 1)
        showSheet(n - 1, true);
}

void Main::on_button_next_clicked()
{
    if (currentPage < doc.pages.size() - 1)
        showSheet(currentPage + 1, true);
}

void Main::on_button_prev_clicked()
{
    if (!doc.pages.isEmpty() && currentPage > 0)
        showSheet(currentPage - 1, true);
}
