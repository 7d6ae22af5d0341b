// Sheets as the readers deliver them, and the two windows the arrival tests start from: a new
// document with its blank sheet, and a window waiting for a job's pages.
#ifndef QF_TEST_COMPOSER_MAINWINDOW_ARRIVAL_FIXTURE_H
#define QF_TEST_COMPOSER_MAINWINDOW_ARRIVAL_FIXTURE_H

#include "mainwindow/main_fixture.h"

#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/page_list.h"

#include <QAbstractItemModel>
#include <QPixmap>

namespace qf_test {

// Resolution levels of the test pictures: a 100 dpi base and 3 levels above it, 4 tiles.
inline const preview_geometry test_levels = [] {
    preview_geometry g = {};
    g.level_count = 4;
    g.resolutions[0] = 100;
    g.resolutions[1] = 200;
    g.resolutions[2] = 400;
    g.resolutions[3] = 800;
    g.tile_count = 4;
    g.width = 6400;   // 8 inches at 800 dpi
    g.height = 8000;
    return g;
}();

// Resolution levels of a picture read at 10 dpi only.
inline const preview_geometry one_level = [] {
    preview_geometry g = {};
    g.level_count = 1;
    g.resolutions[0] = 10;
    g.tile_count = 1;
    g.width = 80;
    g.height = 100;
    return g;
}();

// A sheet as a reader delivers it: one element showing a new 8 x 10 inch picture with the
// resolution levels given.
inline page *delivered(int kind, int source_page, int flags = 0,
                       const preview_geometry *levels = &test_levels)
{
    auto *img = new image();
    img->kind = kind;
    img->sourcePage = source_page;
    img->flags = flags;
    img->pageInfo = levels;
    img->pixmap = new QPixmap(80, 100);
    img->pixmap->fill(Qt::gray);
    img->pixWidth = 80;
    img->pixHeight = 100;
    img->baseWidth = 800;
    img->baseHeight = 1000;
    img->sourcePixelWidth = 80;
    img->sourcePixelHeight = 100;
    img->dpiX = img->dpiY = img->initialWidth = img->initialHeight = 10;
    img->tileCount = levels->tile_count;
    auto *sheet = new page();
    sheet->width = 850;
    sheet->height = 1100;
    sheet->offsetX = sheet->offsetY = 50;
    auto *e = new page_element();
    e->img = img;
    e->pg = sheet;
    e->width = e->fullWidth = 800;
    e->height = e->fullHeight = 1000;
    e->cropWidth = 8;   // inches of the source
    e->cropHeight = 10;
    sheet->elements.append(e);
    return sheet;
}

// A blank 8.5 x 11 inch sheet with one element showing img at width x height, its full and
// crop sizes the same.
inline page *blank_sheet_showing(image *img, double width, double height)
{
    auto *sheet = new page();
    sheet->width = 850;
    sheet->height = 1100;
    auto *e = new page_element();
    e->img = img;
    e->pg = sheet;
    e->width = e->fullWidth = e->cropWidth = width;
    e->height = e->fullHeight = e->cropHeight = height;
    sheet->elements.append(e);
    return sheet;
}

inline int strip_rows(Main &m)
{
    return m.form().thumbListView->model()->rowCount();
}

class main_arrival_test : public main_test {
protected:
    // A window without a job on the file printer, its blank sheet shown.
    Main &blank_document(const char *driver = "Image_File") { return window_on_file_printer(driver); }
    // A window as for a job: no sheet until the job's pages come.
    Main &job_document()
    {
        Main &m = blank_document();
        m.composed().havePrintJob = true;
        free_undo_pages(m.composed().undoStack.first());
        m.composed().undoStack.clear();
        m.removePageFromThumbnails(0);
        free_page(m.composed().pages.takeFirst());
        // Printing waits for the job's last page.
        m.form().actionPrint->setEnabled(false);
        m.form().actionPrintExit->setEnabled(false);
        return m;
    }
};

} // namespace qf_test

#endif
