// Main: what the reader threads send: new source pages (a sheet of their own, a picture on the
// blank or the shown sheet, or a row of the source strip), sharper tiles and the requests for
// them, the end of the job's pages, import progress and errors; the refresh timer that folds
// edits into undo steps and trims the requests; the tool bar's action states.
#include "mainwindow/Main.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/job_settings.h"
#include "mainwindow/page_list.h"
#include "mainwindow/relayout_geometry.h"
#include "sources/InputThread.h"
#include "sources/page_delivery.h"
#include "sources/printjob.h"

#include <QErrorMessage>
#include <QMessageBox>
#include <QProgressDialog>
#include <QToolBar>
#include <algorithm>
#include <mutex>

namespace {

// Image flags: place an object on the shown sheet; a PDF page as a sheet of its own.
constexpr int32_t flag_on_shown_sheet = 0x1;
constexpr int32_t flag_own_sheet = 0x2;
// Undo codes of an inserted sheet start here.
constexpr int32_t inserted_code = 10000;

// The classes of the tool bar's actions, by object name; names not listed stay as they are.
enum action_class { class_none, class_item, class_paste, class_undo, class_print, class_print_exit };
struct action_row {
    const char *name;
    action_class cls;
};
const action_row action_classes[] = {
    {"actionDown", class_item},       {"actionUp", class_item},
    {"actionDelete", class_item},     {"actionToBack", class_item},
    {"actionToFront", class_item},    {"actionRotate", class_item},
    {"actionCopy", class_item},       {"actionPaste", class_paste},
    {"actionFit", class_item},        {"actionCenter", class_item},
    {"actionFillPage", class_item},   {"actionCenterH", class_item},
    {"actionZoomIn", class_none},     {"actionZoomOut", class_none},
    {"actionDeletePage", class_none}, {"actionPrint", class_print},
    {"actionPrintExit", class_print_exit}, {"actionCancel", class_none},
    {"actionOriginalScale", class_item},   {"actionUndo", class_undo},
    {"actionDeleteAll", class_none},
};

action_class class_of(const QString &name)
{
    for (const action_row &r : action_classes)
        if (name == QLatin1String(r.name))
            return r.cls;
    return class_none;
}

// The colour-space findings that are worth a warning, by state.
const char *const colour_space_messages[] = {
    QT_TRANSLATE_NOOP("Main", "RGB colorspace was set, but document is 100% CMYK"),
    QT_TRANSLATE_NOOP("Main", "CMYK colorspace was set, but document is 100% RGB"),
    QT_TRANSLATE_NOOP("Main", "RGB colorspace was set, but document also contains CMYK colors"),
    QT_TRANSLATE_NOOP("Main", "CMYK colorspace was set, but document also contains RGB colors"),
};
constexpr int first_warned_state = 2;

// Frees a sheet the readers made, with its element and the element's image.
void free_delivered(page *pg)
{
    for (page_element *e : pg->elements)
        delete e->img;
    free_page(pg);
}

} // namespace

void Main::got_new_sourcepage(page *pg, int i, int refine, image *imgstruct)
{
    if (discardingResults) {
        if (pg)
            free_delivered(pg);
        delete imgstruct;
        return;
    }
    if (!pg) {
        // A sharper tile set; an image that is gone (or an index out of range) takes nothing.
        const int32_t index = imgstruct ? imgstruct->index : -1;
        if (doc.merge_refined(imgstruct))
            pageArrived(index, 1, false);
        return;
    }
    page_element *e = pg->elements.value(0);
    if (!e || !e->img) {
        free_delivered(pg);
        return;
    }
    image *img = e->img;
    // The reader made the image; it joins the list here, on the window's side.
    doc.append_image(img);
    pg->doc = &doc;
    (void)refine;

    if (doc.pages.isEmpty()) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 ui.but_preview, ui.button_first, ui.button_last, ui.button_next, ui.button_prev,
                 ui.but_zoomin, ui.but_zoomout})
            w->setEnabled(true);
        if (pg->jobValue == 2 && editor) {
            editor->rotateView(90);
            editor->quarterTurns = (editor->quarterTurns + 3) % 4;
            zoomOut();
        }
    }

    const bool placed_pdf = img->kind == image_kind_pdf && !(img->flags & flag_own_sheet);
    const QAbstractItemModel *sources = ui.thumbListView->model();
    bool joined = false;
    page *sheet = pg;
    if ((!sources || sources->rowCount() == 0) && doc.pages.size() == 1 && !placed_pdf) {
        // The first picture of a new document goes onto its blank sheet.
        sheet = doc.pages[0];
        sheet->doc = &doc;
        sheet->elements.append(e);
        pg->elements.clear();
        free_page(pg);
        e->pg = sheet;
        nextPageId--;
        joined = true;
    }
    if (!joined && (img->kind == image_kind_file || placed_pdf)) {
        addSourceThumbnail(e);
        pg->elements.clear();
        free_page(pg);
        if (img->flags & flag_on_shown_sheet && doc.currentPage >= 0 &&
            doc.currentPage < doc.pages.size()) {
            page *shown = doc.pages[doc.currentPage];
            e->z = shown->elements.isEmpty() ? 1000 : shown->elements.last()->z + 100;
            shown->elements.append(e);
            e->pg = shown;
            showSheet(doc.currentPage, true);
            redrawPageThumbnail(doc.currentPage);
            pushUndoCurrent(doc);
        } else {
            delete e;
        }
        return;
    }
    if (!joined) {
        // A page the reader made before a paper change in the window lands after it: it
        // takes the paper the document holds now.
        if (img->kind == image_kind_job && paperChangedInWindow)
            put_on_job_paper(sheet, job_paper_from(doc.paper_copy()));
        doc.pages.append(sheet);
        if (img->kind == image_kind_pdf)
            pushUndo(doc, inserted_code + doc.pages.size() - 1, 0);
        sheet->serial = nextPageId + 1;
    }

    sheet->doc = &doc;
    if (img->kind == image_kind_job)
        doc.lastJobPage = i;
    const int index = doc.pages.indexOf(sheet);
    if (index == 0) {
        doc.set_first_sheet(sheet);
        pushUndoCurrent(doc);
    } else if (index > 0 && img->kind == image_kind_job) {
        // A page that arrives late is in every earlier state, so that no undo loses it; in a
        // state of another paper it is on that paper, as it would have arrived then.
        document_paper placing = doc.paper_copy();
        for (undoEntry &entry : doc.undoStack) {
            page *late = clone_page(*doc.pages.last());
            if (!same_paper(entry.paper, placing.paper)) {
                document_paper then = placing;
                then.paper = entry.paper;
                put_on_job_paper(late, job_paper_from(then));
            }
            entry.pages.append(late);
            entry.lastJobPage++;
        }
    }
    pageArrived(index, 0, !joined);
}

void Main::slot_calculated_new_hirespage(int sourceid, int pageno)
{
    if (discardingResults)
        return;
    if (pageno > lastHiresPage)
        lastHiresPage = pageno;
    for (ImageItem *item : refreshItems) {
        const image *img = item->element ? item->element->img : nullptr;
        if (img && img->sourcePage == pageno && img->kind == sourceid)
            item->update();
    }
}

void Main::checkRefineTile(page_element *e, int32_t t, int32_t need, int32_t stamp, int32_t fromPaint)
{
    image *img = e ? e->img : nullptr;
    const preview_geometry *info = img ? img->pageInfo : nullptr;
    if (!info || t < 0 || t >= preview_max_tiles || info->level_count < 1)
        return;
    const int32_t n = std::min(info->level_count, (int32_t)preview_max_levels);
    int32_t w;
    if (img->kind == image_kind_job) {
        if (img->sourcePage <= lastHiresPage) {
            if (!e->pg || e->pg->width <= 0)
                return;
            w = (int32_t)(double(int64_t(need) * 100) / e->pg->width);
        } else if (!doc.softproof_copy().on) {
            return;
        } else {
            w = info->resolutions[0];
        }
    } else {
        // The largest level narrower than 1.2 times the need; below every level: level 0.
        int32_t h = n - 1;
        int64_t f = (int32_t)info->width;
        while (h >= 0) {
            f /= 2;
            if (need * 0.6 > f)
                break;
            h--;
        }
        w = h >= 0 ? info->resolutions[h] : 0;
    }
    imageTile &tile = img->tiles[t];
    std::unique_lock<std::mutex> hold(doc.lock);
    if (!tile.pixmap)
        tile.dpi = 0;
    const int32_t dpi = tile.dpi, requested = tile.requestedDpi, proof = tile.proofStamp;
    hold.unlock();

    int32_t level = levelForDpi(w, img);
    if (level >= n && level > 0)
        level--;
    if (n > 1 && level == 0)
        level = previewScale >= 1.0 && img->sourcePage <= lastHiresPage ? 1 : 0;
    if (level == 0 && stamp <= 0)
        return;
    const int32_t target = info->resolutions[level];
    if (dpi >= target && (fromPaint || proof >= stamp))
        return;
    if (requested >= 1 && (dpi >= target || target <= requested))
        return;
    hold.lock();
    tile.requestedDpi = target;
    tile.requestStamp = stamp;
    hold.unlock();
    requestTileRefine(img->index, t, target, doc.softproof_copy().id);
}

void Main::requestTileRefine(int32_t imageIndex, int32_t tile, int32_t dpi, int32_t stamp)
{
    doc.record_tile_request(imageIndex, tile, dpi);
    if (doc.softproof_copy().on)
        stamp |= proof_state_bit;
    if (refineThread)
        invoke_queued(refineThread, "refine_tile", Q_ARG(int, imageIndex), Q_ARG(int, tile),
                      Q_ARG(int, dpi), Q_ARG(int, stamp));
}

void Main::pruneTileRequests()
{
    QList<tileRequest *> &retired = doc.tileRequests[doc.activeTileList ? 0 : 1];
    qDeleteAll(retired);
    retired.clear();
    QList<int32_t> shown;
    for (ImageItem *item : refreshItems) {
        image *img = item->element ? item->element->img : nullptr;
        if (!img)
            continue;
        img->maxNeededDpi = 0;
        for (imageTile &t : img->tiles)
            t.neededDpi = 0;
        shown.append(img->index);
    }
    for (ImageItem *item : refreshItems)
        item->visibleSourceRect(false, nullptr);
    // Only this thread changes the lists: the active one is read here without the lock, and
    // the new records go into the retired one, which no reader looks at.
    for (const tileRequest *r : doc.tileRequests[doc.activeTileList ? 1 : 0]) {
        if (!r || !shown.contains(r->image))
            continue;
        image *img = doc.image_at(r->image);
        if (!img)
            continue;
        auto *kept = new tileRequest();
        kept->image = r->image;
        bool any = false;
        const int32_t count = std::min(img->tileCount, (int32_t)preview_max_tiles);
        for (int32_t j = 0; j < count; j++) {
            int32_t wanted = r->dpi[j];
            int32_t v = img->tiles[j].neededDpi;
            if (v != 0)
                v = levelDpiFor(v, img);
            if (v < wanted) {
                std::lock_guard<std::mutex> hold(doc.lock);
                img->tiles[j].requestedDpi = v;
                wanted = v;
            }
            kept->dpi[j] = wanted;
            any = any || wanted > 0;
        }
        if (any)
            retired.append(kept);
        else
            delete kept;
    }
    qDeleteAll(doc.flip_tile_lists());
}

void Main::timerevent()
{
    int changed = 0;
    for (ImageItem *item : refreshItems) {
        pendingItem = item;
        if (item->changed) {
            item->changed = false;
            changed++;
        }
    }
    if (changed) {
        redrawPageThumbnail(currentPage);
        pushUndoCurrent(doc);
    }
    if (++timerTicks > 2) {
        pruneTileRequests();
        timerTicks = 0;
    }
    refreshTimer.start(500);
}

void Main::updateMemoryStatus()
{
    const tile_memory_bounds &b = memoryBounds;
    int64_t used = 0;
    for (int32_t index : tiledImages) {
        image *img = doc.image_at(index);
        if (!img)
            continue;
        img->maxNeededDpi = 0;
        for (imageTile &t : img->tiles)
            t.neededDpi = 0;
        used += tileBytes(img);
    }
    // One walk: the images that no picture shows lose their tiles, oldest first.
    for (int n = 0; n < tiledImages.size() && (freeMemoryMB() < b.shortBelowMB || used > b.evictAbove);) {
        const int32_t index = tiledImages[n];
        if (isImageShown(index)) {
            n++;
            continue;
        }
        tiledImages.removeAt(n);
        if (image *img = doc.image_at(index)) {
            used -= tileBytes(img);
            releaseTiles(img);
        }
    }
    ui.label_Systeminfo->setText(
        QStringLiteral("MemUsage: %1 Free:%2").arg(used / 1048576).arg(freeMemoryMB()));
    if (used <= b.squeezeAbove)
        return;
    for (ImageItem *item : refreshItems)
        item->visibleSourceRect(false, nullptr);
    for (int pass = 1; pass <= 3 && used > b.squeezeAbove; pass++) {
        if (pass == 3)
            previewScale *= 0.9;
        for (int32_t index : tiledImages) {
            if (used <= b.squeezeAbove)
                break;
            image *img = doc.image_at(index);
            if (!img)
                continue;
            const int32_t needed = pass == 2 ? levelDpiFor(img->maxNeededDpi, img) : 0;
            for (int t = 0; t < preview_max_tiles && used > b.squeezeAbove; t++) {
                imageTile &tile = img->tiles[t];
                if (!tile.pixmap)
                    continue;
                std::lock_guard<std::mutex> hold(doc.lock);
                if (pass == 1 && tile.neededDpi == 0)
                    used -= img->release_level(t, false);
                else if (pass == 2 && tile.dpi > needed && needed > 0)
                    used -= img->scale_level(t, needed);
            }
        }
    }
}

void Main::slot_allPagesReceived(int pages, int state)
{
    (void)pages;
    if (discardingResults)
        return;
    if (itemActions.isEmpty())
        classifyToolbarActions();
    for (QAction *a : {printAction, printExitAction, actionRelayout1up, actionRelayout2up,
                       actionRelayout4up})
        if (a)
            a->setEnabled(true);
    if (state > 1)
        showColourSpaceWarning(state);
}

void Main::showColourSpaceWarning(int state)
{
    if (state < first_warned_state || state >= first_warned_state + 4)
        return;
    QString message = tr(colour_space_messages[state - first_warned_state]);
    const job_settings *job = printJob ? printJob->get_job_options() : nullptr;
    if (state == 2 && job && job->acrobat_job)
        message += tr("<br><br>If you are printing from Adobe Reader, please enable the option "
                      "\"Let printer determine colors\" in the the print dialog -> button "
                      "\"Advanced\"");
    QMessageBox box(QMessageBox::Warning, boxTitle(),
                    QStringLiteral("<b>%1:</b><br/>").arg(tr("Warning")) + message,
                    QMessageBox::Ok, &window);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void Main::slot_progressCounter(QString file, int progress)
{
    if (discardingResults)
        return;
    if (progressBusy) {
        // Called again while the dialog processes events: the end is kept for the outer call.
        if (progress >= 100)
            progressDone = true;
        return;
    }
    progressBusy = true;
    if (progress >= 100) {
        progressDone = true;
    } else {
        if (!importProgress) {
            importProgress = new QProgressDialog(&window);
            // The file name is shown as it is, never as markup.
            auto *label = new QLabel(importProgress);
            label->setTextFormat(Qt::PlainText);
            importProgress->setLabel(label);
            importProgress->setLabelText(tr("Importing file: ") + file);
            importProgress->setCancelButton(nullptr);
            importProgress->setRange(0, 100);
            importProgress->setMinimumDuration(500);
            importProgress->setModal(false);
            importProgress->setValue(0);
        }
        if (importProgress)
            importProgress->setValue(progress);
    }
    if (progressDone && importProgress) {
        importProgress->close();
        importProgress->hide();
        delete importProgress;
        importProgress = nullptr;
    }
    progressDone = false;
    progressBusy = false;
}

void Main::slot_error_message(QString title, QString message)
{
    if (discardingResults)
        return;
    // File names in the message are shown as text, and its lines stay lines.
    errorMessage->showMessage(message.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    qWarning("%s", qPrintable(title));
}

void Main::classifyToolbarActions()
{
    printAction = nullptr;
    printExitAction = nullptr;
    itemActions.clear();
    for (QAction *a : ui.toolBar->actions()) {
        switch (class_of(a->objectName())) {
        case class_item: itemActions.append(a); break;
        case class_paste: pasteAction = a; break;
        case class_undo: undoAction = a; break;
        case class_print: printAction = a; break;
        case class_print_exit: printExitAction = a; break;
        case class_none: break;
        }
    }
}

void Main::updateActionStates()
{
    bool origKnown = false;
    if (scene)
        for (QGraphicsItem *g : scene->selectedItems()) {
            auto *item = dynamic_cast<ImageItem *>(g);
            if (item && item->img && item->img->origWidth > 0)
                origKnown = true;
        }
    if (itemActions.isEmpty())
        classifyToolbarActions();
    for (QAction *a : itemActions)
        a->setEnabled(hasSelection && (a->objectName() != QLatin1String("actionOriginalScale") || origKnown));
    if (undoAction)
        undoAction->setEnabled(doc.undoStack.size() > 1);
    if (pasteAction)
        pasteAction->setEnabled(!clipboardItems.isEmpty());
}
