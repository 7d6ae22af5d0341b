// The sheets of a composed document: copies, clones and the freeing of sheets and lists.
#include "mainwindow/page_list.h"

#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

// Treats a sheet as the owner of the elements in its list: a clone gets elements of its own, and
// freeing a sheet deletes them first. Cloning builds on the plain value copy, while undo snapshots
// are freed through the same loop that can pass sheets on to a second list.
page &copy_page_from(page &target, const page &source)
{
    target.width = source.width;
    target.height = source.height;
    target.top = source.top;
    target.left = source.left;
    target.right = source.right;
    target.bottom = source.bottom;
    target.offsetX = source.offsetX;
    target.offsetY = source.offsetY;
    target.borderless = source.borderless;
    target.reserved = source.reserved;
    target.thumbWidth = source.thumbWidth;
    target.thumbHeight = source.thumbHeight;
    target.pageNumber = source.pageNumber;
    target.serial = source.serial;
    target.jobValue = source.jobValue;
    target.doc = source.doc;
    return target;
}

page *clone_page(const page &source)
{
    page *copy = new page();
    copy_page_from(*copy, source);
    copy->elements.reserve(source.elements.size());
    for (const page_element *e : source.elements) {
        page_element *element = new page_element(*e);
        // Without this the element could go on naming the source sheet, which may be freed before
        // the clone.
        element->pg = copy;
        copy->elements.append(element);
    }
    return copy;
}

QList<page *> clone_page_list(const QList<page *> &list)
{
    QList<page *> copy;
    copy.reserve(list.size());
    // The pointer is dereferenced, so list must hold no null sheet.
    for (const page *sheet : list)
        copy.append(clone_page(*sheet));
    return copy;
}

void free_page_elements(page &sheet)
{
    while (!sheet.elements.isEmpty())
        delete sheet.elements.takeFirst();
}

void free_page(page *sheet)
{
    if (!sheet)
        return;
    free_page_elements(*sheet);
    delete sheet;
}

void move_or_free_pages(QList<page *> &from, QList<page *> *to, int32_t limit)
{
    while (!from.isEmpty()) {
        page *sheet = from.takeFirst();
        bool keep = to && limit > 0 && sheet && !sheet->elements.isEmpty();
        if (keep) {
            const page_element *first = sheet->elements.first();
            // Only the first element decides: with limit 3, source page 3 keeps the sheet and 2
            // frees it, as does a first element without an image.
            keep = first && first->img && first->img->sourcePage >= limit;
        }
        if (keep)
            to->append(sheet);
        else
            free_page(sheet);
    }
}

void free_undo_pages(undoEntry &entry)
{
    move_or_free_pages(entry.pages, nullptr, 0);
}

void drop_last_undo(QList<undoEntry> &stack)
{
    if (stack.isEmpty())
        return;
    // Taken off before freeing, so the stack never holds deleted sheets.
    undoEntry last = stack.takeLast();
    free_undo_pages(last);
}
