// Tests of what the readers deliver as the window takes it: where a new source page goes (a
// sheet of its own, the blank sheet, the shown sheet, the source strip), late job pages in
// every undo state, the choice of sharper tiles and its cancelling and trimming, the bounds of
// tile memory, the import progress dialog, the colour-space warnings and the page frame.
#include "mainwindow/arrival_fixture.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>

namespace {

using qf_test::delivered;
using qf_test::main_arrival_test;
using qf_test::strip_rows;

TEST_F(main_arrival_test, EachSourcePageGoesWhereItsKindAndFlagsSay)
{
    // Table: what arrives, and where it is then: sheets, objects on the shown sheet, strip rows.
    struct step {
        const char *what;
        int kind, flags;
        int sheets, shown_objects, rows;
        int32_t last_z;
    };
    const step steps[] = {
        {"the first picture joins the blank sheet", image_kind_file, 0, 1, 1, 1, 0},
        {"the next is only offered in the strip", image_kind_file, 0, 1, 1, 2, 0},
        {"one for the shown sheet goes above the last object", image_kind_file, 1, 1, 2, 3, 100},
        {"a PDF page as a placed object stays in the strip", image_kind_pdf, 0, 1, 2, 4, 100},
        {"a PDF page of its own becomes a sheet", image_kind_pdf, 2, 2, 2, 5, 100},
    };
    Main &m = blank_document();
    document &doc = m.composed();
    const int32_t blank_serial = doc.pages[0]->serial;
    EXPECT_EQ(124, blank_serial);
    int images = 0;
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        m.got_new_sourcepage(delivered(s.kind, images, s.flags), images, 0, nullptr);
        images++;
        ASSERT_EQ(images, doc.images.size());
        EXPECT_EQ(images - 1, doc.images.last()->index);
        EXPECT_EQ(s.sheets, doc.pages.size());
        EXPECT_EQ(s.shown_objects, doc.pages[0]->elements.size());
        EXPECT_EQ(s.rows, strip_rows(m));
        EXPECT_EQ(s.last_z, doc.pages[0]->elements.last()->z);
        for (const page_element *e : doc.pages[0]->elements)
            EXPECT_EQ(doc.pages[0], e->pg);
    }
    // The blank sheet kept its number; the PDF's own sheet is an inserted one in the undo.
    EXPECT_EQ(blank_serial, doc.pages[0]->serial);
    EXPECT_EQ(10000 + 1, doc.undoStack.last().code);
    EXPECT_EQ(doc.pages[0]->elements.size(), m.canvasItems().size());
}

TEST_F(main_arrival_test, JobPagesBecomeNumberedSheetsAndALatePageSurvivesTwoUndos)
{
    Main &m = job_document();
    document &doc = m.composed();
    m.got_new_sourcepage(delivered(image_kind_job, 0), 0, 0, nullptr);
    ASSERT_EQ(1, doc.pages.size());
    const int32_t first = doc.pages[0]->serial;
    EXPECT_TRUE(m.form().button_next->isEnabled());
    EXPECT_EQ("Page 1 / 1", m.form().label_pagenum->text().toStdString());
    EXPECT_EQ(1, m.canvasItems().size());
    // Two edits of the first sheet, then the job's second page.
    doc.pages[0]->elements[0]->x = 10;
    m.pushUndoCurrent(doc);
    doc.pages[0]->elements[0]->x = 20;
    m.pushUndoCurrent(doc);
    m.got_new_sourcepage(delivered(image_kind_job, 1), 1, 0, nullptr);
    ASSERT_EQ(2, doc.pages.size());
    EXPECT_EQ(first + 1, doc.pages[1]->serial);
    EXPECT_EQ(1, doc.lastJobPage);
    EXPECT_EQ("Page 1 / 2", m.form().label_pagenum->text().toStdString());
    m.undo();
    m.undo();
    ASSERT_EQ(2, doc.pages.size());
    EXPECT_EQ(0, doc.pages[0]->elements[0]->x);
    EXPECT_EQ(doc.images[1], doc.pages[1]->elements[0]->img);

    // The end of the job's pages opens printing and relayout.
    EXPECT_FALSE(m.form().actionPrint->isEnabled());
    m.slot_allPagesReceived(2, 0);
    EXPECT_TRUE(m.form().actionPrint->isEnabled());
    EXPECT_TRUE(m.form().actionPrintExit->isEnabled());
    for (int n : {1, 2, 4})
        EXPECT_TRUE(m.relayoutAction(n)->isEnabled()) << n;
}

TEST_F(main_arrival_test, SharperTilesAreAskedOncePerLevelAndCancelledWithTheSheet)
{
    Main &m = job_document();
    document &doc = m.composed();
    m.got_new_sourcepage(delivered(image_kind_file, 0, 2 /* not placed */), 0, 0, nullptr);
    m.got_new_sourcepage(delivered(image_kind_job, 0), 0, 0, nullptr);
    image *file = doc.images[0], *job = doc.images[1];
    page_element *e = doc.pages[0]->elements[0];
    ASSERT_EQ(job, e->img);

    // A job page before its high-resolution pass asks for nothing (soft proof off).
    m.checkRefineTile(e, 0, 3000, 2, 1);
    EXPECT_EQ(0, doc.tile_state(job->index, 0).wanted);
    // Once the pass reached it: the level for the need across the sheet's width.
    m.slot_calculated_new_hirespage(0, 0);
    EXPECT_EQ(0, m.highestHiresPage());
    m.checkRefineTile(e, 0, 3400, 2, 1);   // 3400 pixels over 8.5 inches: 400 dpi
    EXPECT_EQ(400, doc.tile_state(job->index, 0).wanted);
    EXPECT_EQ(400, job->tiles[0].requestedDpi);
    // The same need again while the request is under way asks nothing more; a higher one does.
    m.checkRefineTile(e, 0, 3400, 2, 1);
    EXPECT_EQ(400, doc.tile_state(job->index, 0).wanted);
    m.checkRefineTile(e, 0, 6800, 2, 1);
    EXPECT_EQ(800, doc.tile_state(job->index, 0).wanted);

    // A picture file: the largest level narrower than 1.2 times the need; never below level 1.
    page_element on_file;
    on_file.img = file;
    struct want {
        int32_t need, level_dpi;
    };
    for (const want &w : {want{100, 200}, want{900, 200}, want{1800, 200}, want{5000, 400},
                          want{12000, 800}}) {
        SCOPED_TRACE(w.need);
        {
            std::lock_guard<std::mutex> hold(doc.lock);
            file->tiles[1].requestedDpi = 0;
        }
        m.cancelTileRequests();
        m.checkRefineTile(&on_file, 1, w.need, 2, 1);
        EXPECT_EQ(w.level_dpi, doc.tile_state(file->index, 1).wanted);
    }
    // Trimming keeps only the requests of pictures on the canvas: the file is not shown.
    m.checkRefineTile(e, 1, 6800, 2, 1);
    ASSERT_EQ(800, doc.tile_state(job->index, 1).wanted);
    m.pruneTileRequests();
    EXPECT_EQ(0, doc.tile_state(file->index, 1).wanted);
    // Showing another sheet cancels every pending request.
    m.showSheet(0, true);
    EXPECT_EQ(0, doc.tile_state(job->index, 0).wanted);
    EXPECT_EQ(0, doc.tile_state(file->index, 1).wanted);
}

TEST_F(main_arrival_test, TileMemoryAboveItsBoundFreesPicturesNotShownInListOrder)
{
    Main &m = job_document();
    document &doc = m.composed();
    m.got_new_sourcepage(delivered(image_kind_job, 0), 0, 0, nullptr);
    for (int n = 1; n <= 3; n++)
        m.got_new_sourcepage(delivered(image_kind_file, n, 2), n, 0, nullptr);
    // Each image gets one sharper tile of 100 x 100 pixels (40000 bytes).
    for (int n = 0; n < 4; n++) {
        auto *tile = new image();
        tile->index = n;
        tile->tileCount = 4;
        tile->tiles[0].pixmap = new QPixmap(100, 100);
        tile->tiles[0].dpi = 200;
        m.memoryBounds.evictAbove = 100000;
        m.got_new_sourcepage(nullptr, n, 1, tile);
    }
    // Sheet 0 shows image 0; images 1 and 2 went, 3 stays within the bound.
    ASSERT_TRUE(m.isImageShown(0));
    EXPECT_EQ(QList<int32_t>({0, 3}), m.tiledImageList());
    EXPECT_NE(nullptr, doc.images[0]->tiles[0].pixmap);
    EXPECT_EQ(nullptr, doc.images[1]->tiles[0].pixmap);
    EXPECT_EQ(0, doc.images[1]->tiles[0].dpi);
    EXPECT_EQ(10, doc.images[1]->dpiX);
    EXPECT_NE(nullptr, doc.images[3]->tiles[0].pixmap);
    EXPECT_EQ(80000, Main::tileBytes(doc.images[0]) + Main::tileBytes(doc.images[3]));
    EXPECT_EQ("MemUsage: 0 Free:256", m.form().label_Systeminfo->text().toStdString());
    // A refined tile for an image that is not there is freed and changes nothing.
    auto *stray = new image();
    stray->index = 99;
    stray->tiles[0].pixmap = new QPixmap(10, 10);
    m.got_new_sourcepage(nullptr, 99, 1, stray);
    EXPECT_EQ(QList<int32_t>({0, 3}), m.tiledImageList());
}

TEST_F(main_arrival_test, OneImportDialogFromTheFirstValueToOneHundred)
{
    Main &m = blank_document();
    m.slot_progressCounter(QStringLiteral("a <b>name</b>.tif"), 100);
    EXPECT_EQ(nullptr, m.importDialog());
    m.slot_progressCounter(QStringLiteral("a <b>name</b>.tif"), 10);
    QProgressDialog *dialog = m.importDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(10, dialog->value());
    EXPECT_EQ(nullptr, dialog->findChild<QPushButton *>());
    auto *label = dialog->findChild<QLabel *>();
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("Importing file: a <b>name</b>.tif", label->text().toStdString());
    EXPECT_EQ(Qt::PlainText, label->textFormat());
    m.slot_progressCounter(QStringLiteral("a <b>name</b>.tif"), 50);
    EXPECT_EQ(dialog, m.importDialog());
    EXPECT_EQ(50, dialog->value());
    m.slot_progressCounter(QStringLiteral("a <b>name</b>.tif"), 100);
    EXPECT_EQ(nullptr, m.importDialog());
}

TEST_F(main_arrival_test, ThePaperShowsItsMarginsOrTheBorderlessOverlay)
{
    Main &m = blank_document("Epson_PhotoStudio_6C");
    document &doc = m.composed();
    page &sheet = *doc.pages[0];
    sheet.width = 400;
    sheet.height = 600;
    sheet.top = sheet.left = sheet.right = sheet.bottom = 40;
    doc.borderlessExpand = 0;
    // Scene pixels at 1/100 inch each: the colour over white at a point of the scene.
    auto pixel_at = [&](double x, double y) {
        QImage out(700, 800, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        m.pageScene()->render(&painter, QRectF(0, 0, 700, 800), QRectF(0, 0, 700, 800));
        painter.end();
        return QColor(out.pixel((int)x, (int)y));
    };
    g_composer_prefs->set_item_value(QFI_BORDERLESS, 0);
    ASSERT_EQ(0, g_composer_prefs->get_item_value(QFI_BORDERLESS));
    m.drawPageBorders(false);
    // Inside the margins a black shade of alpha 30, the printable area white, outside white.
    EXPECT_NEAR(255 * (1 - 30 / 255.0), pixel_at(50 + 20, 50 + 300).red(), 1);
    EXPECT_EQ(255, pixel_at(50 + 200, 50 + 300).red());
    EXPECT_EQ(255, pixel_at(20, 300).red());

    // Borderless: strips outside the paper, no margin shade.
    g_composer_prefs->set_item_value(QFI_BORDERLESS, 1);
    ASSERT_EQ(1, g_composer_prefs->get_item_value(QFI_BORDERLESS));
    doc.set_paper([&] {
        document_paper p = doc.paper_copy();
        p.borderlessExpand = 10;
        return p;
    }());
    m.drawPageBorders(false);
    const QColor strip = pixel_at(50 - 10, 50 + 300);   // dx = 400 x 10 / 200 = 20
    EXPECT_NEAR(225 * 150 / 255.0 + 255 * (1 - 150 / 255.0), strip.red(), 1);
    EXPECT_EQ(255, pixel_at(50 + 20, 50 + 300).red());
    // Only the overlay again, borderless off: the overlay goes and nothing else changes.
    g_composer_prefs->set_item_value(QFI_BORDERLESS, 0);
    m.drawPageBorders(true);
    EXPECT_EQ(255, pixel_at(50 - 10, 50 + 300).red());
}

TEST_F(main_arrival_test, ZoomTurnAndPagingOfTheView)
{
    Main &m = blank_document();
    document &doc = m.composed();
    m.got_new_sourcepage(delivered(image_kind_file, 0), 0, 0, nullptr);
    m.got_new_sourcepage(delivered(image_kind_pdf, 1, 2), 1, 0, nullptr);
    ASSERT_EQ(2, doc.pages.size());
    m.showSheet(0, true);
    zoomFactor = 1.0;
    m.zoomIn();
    EXPECT_DOUBLE_EQ(1.25, zoomFactor);
    m.on_editor_zoomed(0);
    EXPECT_DOUBLE_EQ(1.25, zoomFactor);
    m.on_editor_zoomed(-1);
    EXPECT_DOUBLE_EQ(1.0, zoomFactor);
    m.rotateCounterClockwise();
    EXPECT_EQ(1, m.pageEditor()->quarterTurns);
    // Edits of pictures are folded into one undo step per tick of the refresh timer.
    ASSERT_EQ(1, m.canvasItems().size());
    const int steps = doc.undoStack.size();
    m.canvasItems()[0]->changed = true;
    m.timerevent();
    m.timerevent();
    EXPECT_EQ(steps + 1, doc.undoStack.size());
    EXPECT_FALSE(m.canvasItems()[0]->changed);
    // Paging stops at both ends; an index past the end shows the last sheet.
    struct move {
        void (Main::*press)();
        int shown;
    };
    for (const move &mv : {move{&Main::on_button_prev_clicked, 0}, move{&Main::on_button_next_clicked, 1},
                           move{&Main::on_button_next_clicked, 1}, move{&Main::on_button_first_clicked, 0},
                           move{&Main::on_button_last_clicked, 1}}) {
        (m.*mv.press)();
        EXPECT_EQ(mv.shown, m.shownPage());
    }
    m.showSheet(7, false);
    EXPECT_EQ(1, m.shownPage());
    EXPECT_EQ("Page 2 / 2", m.form().label_pagenum->text().toStdString());
    EXPECT_EQ(m.form().comboPagesize, m.findSettingWidget(QFI_PAGESIZE));
    EXPECT_EQ(m.form().checkGrayMode, m.findSettingWidget(QFI_COLORMODE));
    EXPECT_EQ(nullptr, m.findSettingWidget(QFI_BORDERLESS));
}

} // namespace
