// The sheets of a composed document as the window holds them: copying, cloning and freeing
// sheets and sheet lists, and the sheet lists kept by the undo snapshots.
#ifndef QF_COMPOSER_MAINWINDOW_PAGE_LIST_H
#define QF_COMPOSER_MAINWINDOW_PAGE_LIST_H

#include "editor/document.h"

#include <QList>
#include <cstdint>

struct page;

// Copies every value of source into target (size, margins, offsets, borderless flag,
// thumbnail size, serial, job value, document). The elements are not copied: target keeps its
// own list, so no element is ever held by two sheets. Answers target.
page &copy_page_from(page &target, const page &source);
// A new sheet with source's values and a copy of every element, each pointing to the new
// sheet; the images stay shared.
page *clone_page(const page &source);
// A new list holding a clone of every sheet of list, in order.
QList<page *> clone_page_list(const QList<page *> &list);
// Removes and deletes every element of the sheet, first to last.
void free_page_elements(page &sheet);
// Frees the sheet's elements and the sheet; nothing for a null sheet.
void free_page(page *sheet);
// Empties from front to back. A sheet is freed when limit is 0 or less, when it has no
// elements, or when the source page of its first element's image lies below limit; every
// other sheet is appended to to (freed too when to is null).
void move_or_free_pages(QList<page *> &from, QList<page *> *to, int32_t limit);
// Frees every sheet of an undo snapshot.
void free_undo_pages(undoEntry &entry);
// Takes the newest snapshot off the stack and frees its sheets; nothing when the stack is
// empty.
void drop_last_undo(QList<undoEntry> &stack);

#endif
