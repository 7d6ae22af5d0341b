// Main: the undo snapshots of the composed document (at most 25 complete copies of every
// sheet, with the document's paper), undoing the last step, and releasing the source images.
#include "mainwindow/Main.h"

#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/page_list.h"
#include "mainwindow/relayout_geometry.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"


namespace {

// Snapshots kept on the stack.
const int undo_depth = 25;
// Codes of a snapshot: at and above this, a sheet was inserted (code - base).
const int32_t inserted_code_base = 10000;

} // namespace

void Main::pushUndo(document &d, int32_t code, int32_t wholeDocument)
{
    undoEntry entry;
    entry.pages = clone_page_list(d.pages);
    entry.code = code;
    entry.wholeDocument = wholeDocument;
    entry.lastJobPage = d.lastJobPage;
    entry.paper = d.paper_copy().paper;
    if (prefs_class *p = prefs()) {
        entry.pageFormat = p->get_item_id(QFI_PAGESIZE);
        entry.customWidth = p->get_item_value(QFI_PAGEWIDTH);
        entry.customHeight = p->get_item_value(QFI_PAGEHEIGHT);
    }
    d.undoStack.append(entry);
    while (d.undoStack.size() > undo_depth) {
        undoEntry oldest = d.undoStack.takeFirst();
        free_undo_pages(oldest);
    }
    updateActionStates();
}

void Main::pushUndoCurrent(document &d)
{
    pushUndo(d, d.currentPage, 0);
}

void Main::resetUndo(document &d, bool push)
{
    while (!d.undoStack.isEmpty()) {
        undoEntry entry = d.undoStack.takeFirst();
        free_undo_pages(entry);
    }
    if (push)
        pushUndo(d, d.currentPage, 0);
    updateActionStates();
}

void Main::undo()
{
    if (doc.undoStack.size() <= 1) {
        updateActionStates();
        return;
    }
    undoEntry undone = doc.undoStack.takeLast();
    const int32_t inserted = undone.code >= inserted_code_base ? undone.code - inserted_code_base : -1;
    const int32_t removed = undone.code < 0 ? ~undone.code : -1;
    const int32_t whole = undone.wholeDocument;
    const int32_t code = undone.code;
    free_undo_pages(undone);

    const undoEntry &previous = doc.undoStack.last();
    QList<page *> current = doc.pages;
    doc.pages = clone_page_list(previous.pages);

    // Sheets of job pages that arrived after the snapshot, and the sheet being taken out
    // again, go on after the restored sheets.
    int32_t limit = 0;
    if (doc.lastJobPage > previous.lastJobPage)
        limit = previous.lastJobPage + 1;
    if (inserted >= 0 && inserted >= limit)
        limit = inserted + 1;
    move_or_free_pages(current, &doc.pages, limit);

    // The paper of the restored state is the one job pages still to come take.
    const document_paper placing = doc.paper_copy();
    if (!same_paper(placing.paper, previous.paper))
        setDocumentPaper(previous.paper, placing.jobValue, placing.borderlessExpand);

    prefs_class *p = prefs();
    if (p && (p->get_item_id(QFI_PAGESIZE) != previous.pageFormat ||
              p->get_item_value(QFI_PAGEWIDTH) != previous.customWidth ||
              p->get_item_value(QFI_PAGEHEIGHT) != previous.customHeight)) {
        restorePageSize(previous);
        if (scene && !doc.pages.isEmpty()) {
            const page *first = doc.pages.first();
            scene->setSceneRect(0, 0, first->width + 2 * first->offsetX,
                                first->height + 2 * first->offsetY);
        }
    }

    if (whole) {
        clearPageThumbnails();
        for (int n = 0; n < doc.pages.size(); n++)
            insertPageThumbnail(n);
        showSheet(code, true);
    } else if (inserted >= 0) {
        removePageFromThumbnails(inserted);
        doc.currentPage = inserted < doc.pages.size() ? inserted : doc.pages.size() - 1;
        if (doc.currentPage >= 0)
            showSheet(inserted, false);
    } else if (removed >= 0) {
        insertPageThumbnail(removed);
        if (currentPage >= removed)
            currentPage++;
        showSheet(removed, true);
        renumberPageLabels(removed);
    } else if (code == currentPage) {
        showSheet(code, true);
        redrawPageThumbnail(code);
    } else {
        redrawPageThumbnail(code);
        showSheet(currentPage, true);
    }
    updateActionStates();
}

void Main::on_signalPushUndostack()
{
    pushUndoCurrent(doc);
    redrawPageThumbnail(currentPage);
}

void Main::releaseImages()
{
    while (!doc.images.isEmpty())
        delete doc.images.takeFirst();
    while (!clipboardItems.isEmpty())
        delete clipboardItems.takeFirst();
}

void Main::restorePageSize(const undoEntry &entry)
{
    prefs_class *p = prefs();
    if (!p)
        return;
    restorePageSize(entry.pageFormat);
    // A custom size comes back with the snapshot's own width and height.
    p->set_item_value(QFI_PAGEWIDTH, entry.customWidth);
    p->set_item_value(QFI_PAGEHEIGHT, entry.customHeight);
}
