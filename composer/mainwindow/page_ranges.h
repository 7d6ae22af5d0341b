// The sheets a print from the composer takes: the page range text with the odd or even
// choice, as one selection byte per sheet.
#ifndef QF_COMPOSER_MAINWINDOW_PAGE_RANGES_H
#define QF_COMPOSER_MAINWINDOW_PAGE_RANGES_H

#include <QByteArray>
#include <QString>

// Parity choices of the page selection (the items of the page choice box).
enum page_parity : int { pages_all = 0, pages_odd = 1, pages_even = 2 };

// Marks in selection (made n bytes long; 1 = print) the sheets of the range text among n
// sheets: comma-separated parts, each a sheet number or two joined by "-" (1 the first sheet;
// 0, an empty part or text that is no number the first; an open or 0 end the last sheet; a
// reversed range swapped), of the parity mode (0 all, 1 and 3 odd, 2 even sheet numbers).
// Returns the number of sheets marked, each counted once.
int parsePageRanges(const QString &text, QByteArray &selection, int n, int mode);

#endif
