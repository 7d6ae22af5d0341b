// A small composed document for the layout file tests: sheets with objects of every source
// kind, built from plain values and freed with the fixture.
#ifndef QF_TEST_MAINWINDOW_LAYOUT_FIXTURE_H
#define QF_TEST_MAINWINDOW_LAYOUT_FIXTURE_H

#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <QString>
#include <vector>

namespace qf_test {

// One object: its source and where it lies (1/100 inch; crops in inches of the source).
struct placed_object {
    int kind = image_kind_job;
    QString file, pdf;
    int docId = 0, pageIndex = 0, sourcePage = 0;
    double baseWidth = 0, baseHeight = 0;
    double x = 0, y = 0, width = 0, height = 0;
    int rotation = 0;
    double cropTop = 0, cropLeft = 0, cropWidth = 0, cropHeight = 0;
    int z = 1000;
};

// A whole source placed at (x, y) with the size w x h.
inline placed_object whole(int kind, double baseWidth, double baseHeight, double x, double y,
                           double w, double h, int rotation = 0)
{
    placed_object o;
    o.kind = kind;
    o.baseWidth = baseWidth;
    o.baseHeight = baseHeight;
    o.x = x, o.y = y, o.width = w, o.height = h;
    o.rotation = rotation;
    o.cropWidth = baseWidth / 100;
    o.cropHeight = baseHeight / 100;
    return o;
}

struct sheet_spec {
    double width = 827, height = 1169.29;
    double top = 0, left = 0, right = 0, bottom = 0;
    std::vector<placed_object> objects;
};

// The sheets of a document, one image per object; the fixture frees them all.
struct layout_document {
    document doc;

    explicit layout_document(const std::vector<sheet_spec> &sheets) { add(sheets); }
    ~layout_document() { clear(); }

    void add(const std::vector<sheet_spec> &sheets)
    {
        for (const sheet_spec &s : sheets) {
            page *pg = new page();
            pg->width = s.width, pg->height = s.height;
            pg->top = s.top, pg->left = s.left, pg->right = s.right, pg->bottom = s.bottom;
            pg->doc = &doc;
            for (const placed_object &o : s.objects) {
                image *img = new image();
                img->kind = o.kind;
                img->filePath = o.file;
                img->pdfPath = o.pdf;
                img->docId = o.docId;
                img->pageIndex = o.pageIndex;
                img->sourcePage = o.sourcePage;
                img->baseWidth = o.baseWidth;
                img->baseHeight = o.baseHeight;
                img->dpiX = img->dpiY = 50;
                doc.append_image(img);
                page_element *e = new page_element();
                e->img = img;
                e->pg = pg;
                e->x = o.x, e->y = o.y, e->width = o.width, e->height = o.height;
                e->rotation = o.rotation;
                e->cropTop = o.cropTop, e->cropLeft = o.cropLeft;
                e->cropWidth = o.cropWidth, e->cropHeight = o.cropHeight;
                e->sourceDpiX = e->sourceDpiY = 50;
                e->z = o.z;
                pg->elements.append(e);
            }
            doc.pages.append(pg);
        }
    }
    void clear()
    {
        for (page *pg : doc.pages) {
            qDeleteAll(pg->elements);
            delete pg;
        }
        doc.pages.clear();
        qDeleteAll(doc.images);
        doc.images.clear();
    }
};

} // namespace qf_test

#endif
