// Main: relayout of every sheet from the source rows: n-up (1, 2 or 4 pages per sheet), cells
// of a picture size, a thumbnail grid, and a new paper that keeps, scales or rebuilds the
// objects. Each relayout ends with one undo snapshot of the whole document and runs without
// taking other events in between.
#include "mainwindow/Main.h"

#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/page_list.h"
#include "mainwindow/relayout_geometry.h"
#include "mainwindow/thumbsModel.h"

#include <QMessageBox>
#include <QWidget>
#include <algorithm>

namespace {

// Whole-document flags of the snapshots: a relayout, a paper change.
constexpr int32_t undo_relayout = 1;
constexpr int32_t undo_paper_change = 3;

} // namespace

QList<source_row> Main::relayoutSources() const
{
    QList<source_row> rows;
    if (!thumbModel)
        return rows;
    for (int r = 0; r < thumbModel->rowCount(); r++) {
        source_row row;
        row.imageIndex = thumbModel->imageIndexAt(r);
        row.copies = thumbModel->copiesAt(r);
        rows.append(row);
    }
    return rows;
}

void Main::on_relayout1Document()
{
    on_relayoutDocument(1, nullptr);
}

void Main::on_relayout2Document()
{
    on_relayoutDocument(2, nullptr);
}

void Main::on_relayout4Document()
{
    on_relayoutDocument(4, nullptr);
}

void Main::on_relayoutDocument(int nup, const paperDimensions *paper)
{
    relayoutNup(nup, paper, true);
}

void Main::relayoutNup(int nup, const paperDimensions *paper, bool push)
{
    if (doc.images.isEmpty() || doc.pages.isEmpty())
        return;
    if (nup != 2 && nup != 4)
        nup = 1;
    dropSelection();
    clearCanvasItems();
    releaseDocumentPages();

    page tmpl;
    copy_page_from(tmpl, *doc.pages.first());
    if (paper) {
        apply_paper(tmpl, *paper);
        copy_page_from(*doc.pages.first(), tmpl);
    }
    page target;
    nup_target_sheet(tmpl, nup, target);

    const relayout_plan plan = plan_relayout(relayoutSources(), nup);
    placeRelayout(plan, tmpl, nup, [&](const relayout_slot &s, image *img) {
        const bool whole_sheet = img && (img->kind == image_kind_job || img->kind == image_kind_pdf);
        return page_element::make_nup(img, tmpl, target, nup, s.place, whole_sheet);
    });
    doc.set_first_sheet(doc.pages.first());
    showSheet(0, true);
    if (push)
        pushUndo(doc, 0, undo_relayout);
}

void Main::placeRelayout(const relayout_plan &plan, const page &tmpl, int32_t perSheet,
                         const std::function<page_element *(const relayout_slot &, image *)> &make)
{
    size_t next_button = 0;
    for (const relayout_slot &s : plan.placed) {
        // Sheets are made as the objects need them, copies of the template.
        while (s.sheet >= doc.pages.size()) {
            page *sheet = new page();
            copy_page_from(*sheet, tmpl);
            sheet->doc = &doc;
            doc.pages.append(sheet);
        }
        page *sheet = doc.pages[s.sheet];
        if (page_element *e = make(s, doc.image_at(s.imageIndex))) {
            e->pg = sheet;
            sheet->elements.append(e);
            sheet->serial = ++nextPageId;
        }
        // A full sheet gets its button once its last place is taken.
        if (s.place == perSheet - 1 && next_button < plan.buttons.size())
            addPageThumbnail(plan.buttons[next_button++]);
    }
    // The last, partly filled sheet.
    for (; next_button < plan.buttons.size(); next_button++)
        addPageThumbnail(plan.buttons[next_button]);
}

void Main::on_relayoutImages_Format(double width, double height, double margin, bool rotate, bool crop)
{
    on_relayoutImages_Cells(0, width, height, margin, rotate, crop);
}

void Main::on_relayoutImages_Thumbs(int count, double margin)
{
    on_relayoutImages_Cells(count, 0, 0, margin, false, false);
}

void Main::on_relayoutImages_Cells(int count, double width, double height, double margin,
                                   bool rotate, bool crop)
{
    if (doc.images.isEmpty() || doc.pages.isEmpty())
        return;
    const cellGrid grid = make_cell_grid(*doc.pages.first(), doc.borderless_expand(), count, width,
                                         height, margin, rotate, crop);
    // A margin that leaves no room in the cells would leave pictures too small to see: the
    // user is told, and the sheets stay as they are.
    if (grid.margin < std::max(0.0, margin)) {
        QMessageBox box(QMessageBox::Warning, boxTitle(),
                        QStringLiteral("<b>%1:</b><br/>").arg(tr("Warning")) +
                            tr("The margin leaves no room for the pictures in the cells. The layout "
                               "stays as it is."),
                        QMessageBox::Ok, &window);
        box.exec();
        return;
    }
    dropSelection();
    clearCanvasItems();
    releaseDocumentPages();
    page tmpl;
    copy_page_from(tmpl, *doc.pages.first());

    const int32_t per_sheet = grid.columns * grid.rows;
    placeRelayout(plan_relayout(relayoutSources(), per_sheet), tmpl, per_sheet,
                  [&](const relayout_slot &s, image *img) {
                      return page_element::make_cell(img, grid, s.place % grid.columns,
                                                     s.place / grid.columns);
                  });
    showSheet(0, true);
    pushUndo(doc, 0, undo_relayout);
}

void Main::layoutNewPageSize(const paperDimensions *paper, int option)
{
    // A rebuild and the new paper are one step for the undo.
    if (option == 2)
        relayoutNup(1, paper, false);
    relayoutObjects(paper, option == 1);
}

void Main::relayoutObjects(const paperDimensions *paper, bool scale)
{
    clearPageThumbnails();
    for (int n = 0; n < doc.pages.size(); n++) {
        page *sheet = doc.pages[n];
        if (paper) {
            const double f = paper_scale_factor(sheet->width, sheet->height, (double)paper->width,
                                                (double)paper->height);
            apply_paper(*sheet, *paper);
            if (scale)
                for (int i = 0; i < sheet->elements.size(); i++)
                    sheet->scale_element(i, f);
        }
        addPageThumbnail(n);
    }
    if (!doc.pages.isEmpty()) {
        doc.set_first_sheet(doc.pages.first());
        if (scene) {
            const page *first = doc.pages.first();
            scene->setSceneRect(0, 0, first->width + 2 * first->offsetX,
                                first->height + 2 * first->offsetY);
        }
    }
    showSheet(doc.currentPage, true);
    pushUndo(doc, 0, undo_paper_change);
}
