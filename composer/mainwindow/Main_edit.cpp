// Main: editing the shown sheet: the tool bar's dispatcher, stacking, deleting, copying and
// pasting, turning, centring, fitting, filling and the original size of the selected
// objects, the four measure boxes, a source dropped on the sheet, and inserting and removing
// sheets.
#include "mainwindow/Main.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/MySpinBox.h"
#include "mainwindow/page_list.h"

#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {

// The tool bar's actions by object name, in the order of their indices: a stacking move of
// the selected objects, or an operation of the window.
struct toolbar_row {
    const char *name;
    int32_t zorder;   // myCanvas::zOrderMove, or -1
    // Null in the stacking rows. tb_actionTriggered tests this pointer first, so the -1 in the
    // other rows is never handed to changeZOrder.
    void (*operation)(Main &);
};
const toolbar_row toolbar_actions[] = {
    {"actionDown", myCanvas::oneDown, nullptr},
    {"actionUp", myCanvas::oneUp, nullptr},
    {"actionDelete", -1, [](Main &m) { m.deleteSelectedObjects(); }},
    {"actionToBack", myCanvas::toBack, nullptr},
    {"actionToFront", myCanvas::toFront, nullptr},
    {"actionRotate", -1, [](Main &m) { m.on_but_rotate_clicked(); }},
    {"actionCopy", -1, [](Main &m) { m.on_but_copy_clicked(); }},
    {"actionPaste", -1, [](Main &m) { m.on_but_paste_clicked(); }},
    {"actionFit", -1, [](Main &m) { m.on_button_fittopage_clicked(); }},
    {"actionCenter", -1, [](Main &m) { m.on_button_vcenter_clicked(); }},
    {"actionCenterH", -1, [](Main &m) { m.on_button_hcenter_clicked(); }},
    {"actionZoomIn", -1, [](Main &m) { m.zoomIn(); }},
    {"actionZoomOut", -1, [](Main &m) { m.zoomOut(); }},
    {"actionDeletePage", -1, [](Main &m) { m.on_button_removepage_clicked(); }},
    {"actionPrint", -1, [](Main &m) { m.on_but_print_clicked(14); }},
    {"actionPrintExit", -1, [](Main &m) { m.on_but_print_clicked(15); }},
    {"actionCancel", -1, [](Main &m) { m.closePreview(); }},
    {"actionOriginalScale", -1, [](Main &m) { m.on_button_set_original_size_clicked(); }},
    {"actionUndo", -1, [](Main &m) { m.undo(); }},
    {"actionDeleteAll", -1, [](Main &m) { m.newDocument(); }},
    {"actionFillPage", -1, [](Main &m) { m.on_button_fillpage_clicked(); }},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof(toolbar_actions) / sizeof(toolbar_actions[0]) == 21, "21 tool bar actions");

// The position a new object takes before the stacking values are numbered again: on top.
constexpr int32_t top_z = 50000;
// How far each paste lands from the last, right and down (1/100 inch).
constexpr double paste_step = 50;
// An X or Y of exactly this many hundredths of an inch is stored without moving the object.
constexpr double unplaced_coordinate = -22222;

// The scene's selected pictures and frames, in the order of the selection.
QList<ImageItem *> selected_items(myCanvas *scene)
{
    // The result is a copy of the selection, so callers can delete or reselect items while they
    // walk it. Without a scene it is empty, which lets loops over it use the scene without a check
    // of their own.
    QList<ImageItem *> items;
    if (scene)
        for (QGraphicsItem *g : scene->selectedItems())
            if (auto *item = dynamic_cast<ImageItem *>(g))
                items.append(item);
    return items;
}

} // namespace

// Linear search with an exact, case-sensitive match. The result indexes toolbar_actions; an action
// that is not in the table gives -1, which the dispatcher ignores just as it ignores a null
// action.
int Main::toolbarActionIndex(const QString &objectName)
{
    const QByteArray name = objectName.toUtf8();
    for (size_t i = 0; i < sizeof(toolbar_actions) / sizeof(toolbar_actions[0]); i++)
        if (name == toolbar_actions[i].name)
            return (int)i;
    return -1;
}

void Main::tb_actionTriggered(QAction *action)
{
    const int index = action ? toolbarActionIndex(action->objectName()) : -1;
    if (index < 0)
        return;
    const toolbar_row &row = toolbar_actions[index];
    // An operation that edits the sheet sees to its own undo step, directly or through the changed
    // flag of its items, so the shared snapshot below is kept for the stacking moves.
    if (row.operation) {
        row.operation(*this);
        return;
    }
    // A selected picture's frame is selected with it: each picture moves once.
    QList<ImageItem *> moved;
    for (ImageItem *item : selected_items(scene)) {
        if (moved.contains(item->picture()))
            continue;
        moved.append(item->picture());
        pendingItem = item;
        scene->changeZOrder(row.zorder, item, false);
    }
    // One undo step covers the whole selection, however many pictures were restacked.
    pushUndoCurrent(doc);
    redrawPageThumbnail(currentPage);
}

void Main::deleteSelectedObjects()
{
    // Collected first and removed afterwards, because removing a picture also deletes its frame,
    // which may itself be in the selection. Frames are therefore left out: listing both would
    // delete the frame twice.
    QList<ImageItem *> doomed;
    for (ImageItem *item : selected_items(scene))
        if (!item->parentItem() && !item->isLinkedCopy)
            doomed.append(item);
    for (ImageItem *item : doomed)
        removeOneItem(item);
    dropSelection();
    pushUndoCurrent(doc);
    redrawPageThumbnail(currentPage);
}

void Main::on_signalRemoveItem(ImageItem *item)
{
    // The item is deleted by this call, so the pointer must not be used after it.
    removeOneItem(item);
    dropSelection();
    pushUndoCurrent(doc);
    redrawShownPageThumbnail();
}

// Deletes one item together with everything that points to it. The recursion goes one step deep: a
// frame is a linked copy, so its own call does not follow the link back to the picture.
void Main::removeOneItem(ImageItem *item)
{
    if (!item)
        return;
    // A picture's frame goes first; the frame's element is its own copy, freed with it.
    if (!item->isLinkedCopy && item->linkedItem)
        removeOneItem(item->linkedItem);
    // Taking an item out of the scene hands its ownership to the caller, which is why it can be
    // deleted at the end of this function.
    if (item->scene())
        item->scene()->removeItem(item);
    if (!item->isLinkedCopy && item->element) {
        // The element leaves its sheet's list before it is freed; otherwise the next snapshot or
        // redraw of the sheet would walk over a dead pointer.
        page_element *e = item->element;
        if (e->pg)
            e->pg->elements.removeOne(e);
        // applyMeasureBox dereferences the selected element, so it must not outlive the element it
        // names.
        if (scene && scene->selectedElement == e)
            scene->selectedElement = nullptr;
        item->element = nullptr;
        delete e;
    }
    // timerevent reads each entry of this list on every tick, so the item has to be gone from it
    // before the delete.
    refreshItems.removeAll(item);
    if (pendingItem == item)
        pendingItem = nullptr;
    delete item;
}

void Main::on_but_copy_clicked()
{
    // The clipboard owns its elements. They are copies, so later edits or the deletion of the
    // originals do not reach them. Copying with nothing selected leaves the clipboard empty, and
    // updateActionStates then disables pasting.
    qDeleteAll(clipboardItems);
    clipboardItems.clear();
    for (ImageItem *item : selected_items(scene))
        if (!item->isLinkedCopy && item->element)
            clipboardItems.append(new page_element(*item->element));
    updateActionStates();
}

void Main::on_but_paste_clicked()
{
    if (clipboardItems.isEmpty() || !scene || currentPage < 0 || currentPage >= doc.pages.size())
        return;
    page *sheet = doc.pages[currentPage];
    // Pasted from the lowest to the highest: each copy is put on top of the sheet, so this order
    // keeps the stacking the objects had among themselves. Equal values keep their clipboard
    // order.
    std::stable_sort(clipboardItems.begin(), clipboardItems.end(),
                     [](const page_element *a, const page_element *b) { return a->z < b->z; });
    int pasted = 0;
    for (page_element *stored : clipboardItems) {
        // The whole and the visible rectangle move together, so the copy is printed where it
        // is shown and not on top of its original.
        stored->fullX += paste_step;
        // The step is added to the stored element, not just to the copy, so it adds up: an object
        // copied at x = 200 is pasted at 250, then 300, then 350.
        stored->fullY += paste_step;
        stored->x += paste_step;
        stored->y += paste_step;
        auto *e = new page_element(*stored);
        e->pg = sheet;
        sheet->elements.append(e);
        // Done for each object, so after pasting several only the last one remains selected.
        scene->clearSelection();
        e->z = top_z;
        ImageItem *item = e->create_item(scene, this);
        // Without an item the element could not be seen or selected, so it is taken off the sheet
        // again and does not count as pasted.
        if (!item) {
            sheet->elements.removeOne(e);
            delete e;
            continue;
        }
        pendingItem = item;
        item->setSelected(true);
        item->updateSelection();
        refreshItems.append(item);
        // Renumbered before the next object is pasted, so that the next one at top_z lands above
        // this one and not level with it.
        scene->renumberZValues();
        pasted++;
    }
    if (pasted) {
        redrawPageThumbnail(currentPage);
        pushUndoCurrent(doc);
    }
}

void Main::on_but_rotate_clicked()
{
    // The target is the present angle plus 270, a quarter turn backwards without going negative: 0
    // becomes 270, and 90 is passed as 360, not reduced here.
    for (ImageItem *item : selected_items(scene))
        if (!item->isLinkedCopy && item->element)
            item->rotateBy90(item->element->rotation, item->element->rotation + 270);
    redrawPageThumbnail(currentPage);
    pushUndoCurrent(doc);
}

void Main::on_button_hcenter_clicked()
{
    centreSelectedObjects(true, false);
}

void Main::on_button_vcenter_clicked()
{
    centreSelectedObjects(false, true);
}

// Centres the visible rectangle, not the whole source, and then moves the whole rectangle by the
// same amount so that the crop stays as it is.
void Main::centreSelectedObjects(bool horizontal, bool vertical)
{
    // Across and down as the user sees the sheet: a view turned by a quarter swaps them.
    if (editor && (editor->quarterTurns & 1))
        std::swap(horizontal, vertical);
    if (currentPage < 0 || currentPage >= doc.pages.size())
        return;
    const page &sheet = *doc.pages[currentPage];
    // A selected picture's frame is selected with it and measures on the paper through it:
    // each picture is centred once, its frame following.
    QList<ImageItem *> done;
    for (ImageItem *selected : selected_items(scene)) {
        ImageItem *item = selected->picture();
        page_element *e = item->element;
        if (!e || done.contains(item))
            continue;
        done.append(item);
        // The crop offset is taken before the move. On a sheet 850 wide, a visible part 300 wide
        // at x = 100 with fullX = 80 has dx = 20; x becomes 275 and fullX 255. An axis that is not
        // centred gets its old value back.
        const double dx = e->x - e->fullX, dy = e->y - e->fullY;
        if (horizontal)
            e->x = (sheet.width - e->width) * 0.5;
        if (vertical)
            e->y = (sheet.height - e->height) * 0.5;
        e->fullX = e->x - dx;
        e->fullY = e->y - dy;
        item->setRotatedPos(sheet.offsetX + e->fullX, sheet.offsetY + e->fullY);
        item->syncElementGeometry();
        // The frame measures through the picture, so it is synchronised after the picture has its
        // new place.
        if (item->linkedItem)
            item->linkedItem->syncElementGeometry();
        pendingItem = item;
        item->changed = true;
    }
    pushUndoCurrent(doc);
}

void Main::on_button_set_original_size_clicked()
{
    // No snapshot is taken here: the changed flag makes timerevent redraw the thumbnail and push
    // one undo step for all changed items on its next tick.
    for (ImageItem *item : refreshItems) {
        pendingItem = item;
        if (item->isSelected() && !item->isLinkedCopy && item->element && item->element->img &&
            item->element->img->origWidth > 0) {
            item->element->set_original_size();
            item->syncFromElement();
            item->changed = true;
        }
    }
}

void Main::on_button_fittopage_clicked()
{
    scaleSelectedToSheet(false);
}

void Main::on_button_fillpage_clicked()
{
    scaleSelectedToSheet(true);
}

void Main::scaleSelectedToSheet(bool fill)
{
    // As with the original size, the undo step and the thumbnail are left to timerevent, through
    // the changed flag.
    for (ImageItem *item : refreshItems) {
        pendingItem = item;
        if (item->isSelected() && !item->isLinkedCopy && item->element) {
            item->element->scale_to_paper(false, fill);
            item->syncFromElement();
            item->changed = true;
        }
    }
}

void Main::on_spinbox_editing_finished()
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(sender()))
        applyMeasureBox(box, box->value());
}

void Main::on_spinbox_value_changed_filter(double value)
{
    // Only changes made with the arrows are applied at once; a value being typed is left to
    // on_spinbox_editing_finished, so half-entered numbers do not move or resize the object.
    auto *box = qobject_cast<MySpinBox *>(sender());
    if (box && box->arrowPressed)
        applyMeasureBox(box, value);
}

void Main::on_spinbox_value_changed(double value)
{
    applyMeasureBox(qobject_cast<QDoubleSpinBox *>(sender()), value);
}

// Applies one measure box to the selected element, which must belong to an item that is still
// selected. X and Y move the visible rectangle; W and H resize it with the whole picture's aspect
// ratio held.
void Main::applyMeasureBox(QDoubleSpinBox *box, double v)
{
    if (!box || !scene || !scene->selectedElement || currentPage < 0 ||
        currentPage >= doc.pages.size())
        return;
    ImageItem *found = nullptr;
    for (ImageItem *item : selected_items(scene))
        if (item->element == scene->selectedElement) {
            found = item;
            break;
        }
    if (!found)
        return;
    // The box may refer to a picture or to its frame. The position is set on the picture, while
    // the scale goes to the frame if there is one.
    ImageItem *owner = found->isLinkedCopy && found->linkedItem ? found->linkedItem : found;
    ImageItem *scaled = owner->linkedItem ? owner->linkedItem : owner;
    page_element &e = *scene->selectedElement;
    const page &sheet = *doc.pages[currentPage];
    // Hundredths of the unit shown in the box; dividing by unitFactor gives 1/100 inch. With a
    // unitFactor of 2.54, a value of 5.08 makes n = 508 and a position of 200.
    const double n = 100 * v;
    const QString name = box->objectName();
    bool placed = true;
    if (name == QLatin1String("spinX") || name == QLatin1String("spinY")) {
        const bool isX = name == QLatin1String("spinX");
        int32_t &shown = isX ? scene->valueX : scene->valueY;
        // The last value is remembered in whole hundredths. An unchanged one ends here, so
        // finishing an edit that was already applied adds no second undo step.
        if ((int32_t)n == shown)
            return;
        shown = (int32_t)n;
        double &pos = isX ? e.x : e.y;
        double &full = isX ? e.fullX : e.fullY;
        const double crop = pos - full;
        pos = n / unitFactor;
        full = pos - crop;
        placed = pos != unplaced_coordinate;
    } else if (name == QLatin1String("spinW") || name == QLatin1String("spinH")) {
        const bool isW = name == QLatin1String("spinW");
        int32_t &shown = isW ? scene->valueW : scene->valueH;
        if ((int32_t)n == shown)
            return;
        const image *img = e.img;
        // Each of these is a divisor or part of one below. Written as "not greater than zero", the
        // tests also turn away NaN. They come before the value is remembered, so a refused value
        // is not taken for an applied one.
        if (!img || !(e.cropWidth > 0) || !(e.cropHeight > 0) || !(e.fullWidth > 0) ||
            !(scaled->itemScale > 0))
            return;
        shown = (int32_t)n;
        // How much larger the whole source is than its visible part.
        double gx = img->baseWidth / (100 * e.cropWidth), gy = img->baseHeight / (100 * e.cropHeight);
        const bool turned = e.rotation == 90 || e.rotation == 270;
        // The ratios follow the source's own sides; on a picture turned by a quarter, its width
        // runs down the paper.
        if (turned)
            std::swap(gx, gy);
        // The crop offset in unscaled item units. Multiplied by the new scale further down, it
        // keeps the same part visible while the visible corner stays put: an offset of 20 at scale
        // 0.5 is 40 here, and 40 again on paper at scale 1.
        const double ox = (e.x - e.fullX) / scaled->itemScale, oy = (e.y - e.fullY) / scaled->itemScale;
        const double a = e.fullHeight / e.fullWidth;
        double scale;
        if (isW) {
            // With gx = gy = 2 and a = 1.5, a width of 300 gives a whole width of 600, a whole
            // height of 900 and a visible height of 450.
            e.width = n / unitFactor;
            e.fullWidth = e.width * gx;
            e.fullHeight = e.fullWidth * a;
            e.height = e.fullHeight / gy;
            // pixelWidth belongs to the unturned picture, so after a quarter turn it is compared
            // with the height on paper.
            scale = ((e.rotation / 90) % 2 ? e.fullHeight : e.fullWidth) / owner->pixelWidth;
        } else {
            e.height = n / unitFactor;
            e.fullHeight = e.height * gy;
            e.fullWidth = e.fullHeight / a;
            e.width = e.fullWidth / gx;
            scale = ((e.rotation / 90) % 2 ? e.fullWidth : e.fullHeight) / owner->pixelHeight;
        }
        scaled->setItemScale(false, scale);
        e.fullX = e.x - ox * scale;
        e.fullY = e.y - oy * scale;
        // The other side follows; shown without being applied again.
        QDoubleSpinBox *other = isW ? scene->spinH : scene->spinW;
        const double side = isW ? e.height : e.width;
        if (other) {
            // Setting the other box would otherwise emit its change signal and lead back here,
            // resizing the object again from a rounded value.
            const QSignalBlocker quiet(other);
            other->setValue(side * unitFactor / 100);
        }
        (isW ? scene->valueH : scene->valueW) = (int32_t)(side * unitFactor);
    } else {
        return;
    }
    if (!placed)
        return;
    // The item is placed by the corner of the whole source, not of its visible part, shifted by
    // the sheet's offset in the scene.
    owner->setRotatedPos(sheet.offsetX + e.fullX, sheet.offsetY + e.fullY);
    redrawPageThumbnail(currentPage);
    pushUndoCurrent(doc);
}

void Main::on_item_dropped(ImageItem *item)
{
    if (!item || !item->element || currentPage < 0 || currentPage >= doc.pages.size())
        return;
    item->mainWindow = this;
    page *sheet = doc.pages[currentPage];
    // A provisional value: renumberZValues below gives the object its final place at the top of
    // the sheet.
    item->element->z = top_z;
    sheet->elements.append(item->element);
    if (scene)
        scene->clearSelection();
    item->setSelected(true);
    item->updateSelection();
    refreshItems.append(item);
    item->syncFromElement();
    if (scene)
        scene->renumberZValues();
    redrawPageThumbnail(currentPage);
}

void Main::on_newPage_clicked()
{
    const int c = sheetOfInsertButton(sender());
    if (c >= 0)
        insertSheet(c);
}

// Makes a new sheet c, where c may equal the number of sheets to append one. At least one sheet
// must exist, as the new one is modelled on a neighbour.
void Main::insertSheet(int c)
{
    if (c < 0 || c > doc.pages.size() || doc.pages.isEmpty())
        return;
    // The model is the sheet now at c, or the last one when appending: with three sheets and c = 3
    // it is sheet 2.
    const page &model = *doc.pages[c == doc.pages.size() ? c - 1 : c];
    auto *sheet = new page();
    copy_page_from(*sheet, model);
    doc.pages.insert(c, sheet);
    // The shown sheet moves up by one if the new one goes in at or before it, so both indices
    // still name it until showSheet turns to the new sheet.
    if (currentPage >= c) {
        currentPage++;
        doc.currentPage = currentPage;
    }
    pageArrived(c, 0, true);
    renumberPageLabels(c + 1);
    showSheet(c, true);
    // The code carries the position: a sheet inserted at 2 is recorded as 10002. Removals use
    // negative codes, so the two cannot be confused.
    pushUndo(doc, 10000 + c, 0);
}

void Main::on_button_removepage_clicked()
{
    int index = sheetOfRemoveButton(sender());
    // The tool bar's action has no number label to name a sheet, so the shown sheet is removed.
    if (index < 0)
        index = doc.currentPage;
    removeSheet(index);
}

void Main::removeSheet(int index)
{
    if (doc.pages.size() <= 1) {
        QMessageBox box(QMessageBox::Warning, boxTitle(),
                        QStringLiteral("<b>%1:</b><br/>").arg(tr("Warning")) +
                            tr("Page cannot be removed as there must be at least one page left."),
                        QMessageBox::Ok, &window);
        box.exec();
        return;
    }
    if (index < 0 || index >= doc.pages.size())
        return;
    if (scene)
        scene->clearSelection();
    // The snapshot before the removal holds the state as it is now, under its own code.
    if (!doc.undoStack.isEmpty()) {
        // The new snapshot comes with a code of its own, so the old code is saved and put back;
        // what the earlier step stood for is not lost.
        const int32_t code = doc.undoStack.last().code;
        drop_last_undo(doc.undoStack);
        pushUndoCurrent(doc);
        doc.undoStack.last().code = code;
    }
    // Taken before currentPage is adjusted, since both the clearing of the canvas and the final
    // showSheet depend on it.
    const bool shown = index == currentPage;
    // No picture may outlive the element it shows.
    if (shown)
        clearCanvasItems();
    removePageFromThumbnails(index);
    free_page(doc.pages.takeAt(index));
    // Removing sheet 1 while 3 is shown makes the shown index 2. If the last of four sheets is
    // shown and removed, the index 3 is cut back to 2 below.
    if (currentPage > index)
        currentPage--;
    if (currentPage >= doc.pages.size())
        currentPage = doc.pages.size() - 1;
    doc.currentPage = currentPage;
    pushUndoCurrent(doc);
    // The complement keeps the code negative even for the first sheet: index 0 gives -1, index 2
    // gives -3.
    doc.undoStack.last().code = ~index;
    showSheet(currentPage, shown);
}

int Main::sheetOfInsertButton(QObject *button) const
{
    // Gap row c of the sheet strip lies above sheet c: its insert button makes sheet c.
    auto *tool = qobject_cast<QToolButton *>(button);
    // A sender that is no tool button, or not one of the insert buttons, gives -1, and
    // on_newPage_clicked then does nothing.
    return tool ? plusButtons.indexOf(tool) : -1;
}

int Main::sheetOfRemoveButton(QObject *button) const
{
    // A remove button names the number label of its gap row, which shows the sheet above.
    const QVariant named = button ? button->property("numLabel") : QVariant();
    if (!named.isValid())
        return -1;
    auto *label = qobject_cast<QLabel *>(named.value<QObject *>());
    const int row = label ? pageNumberLabels.indexOf(label) : -1;
    // Row 3 stands for sheet 2. Row 0 has no sheet above it and gives -1, like a label that is not
    // in the list.
    return row > 0 ? row - 1 : -1;
}
