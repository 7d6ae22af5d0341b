// Tests of the controller's reader threads with real jobs as the daemon hands them over: the
// bundled photo PDF and twenty-page PostScript and PDF jobs arrive as sheets placed on the job's
// paper; a long job is stopped after its first page without rendering the rest, and nothing
// the readers sent is left behind; a file dropped on the page editor reaches the refine reader
// and comes back as a sheet; the canvas's undo requests reach the one undo stack; the sheet
// thumbnails of a job show its pages as Poppler draws them, and a refined tile is the band
// MuPDF and Poppler draw at its resolution.
#include "mainwindow/composer_print_fixture.h"

#include "common/cupsd_harness.h"
#include "editor/FigureEditor.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/qffilter_args.h"
#include "job/raster_fixture.h"
#include "mainwindow/sourceListView.h"
#include "sources/InputThread.h"

#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <dirent.h>
#include <unistd.h>

namespace {

// Generous bounds: the readers are waited for, never timed.
constexpr int wait_ms = 180000;

// Processes started by this process (any of its threads) that are still there.
std::vector<std::string> child_processes()
{
    std::vector<std::string> found;
    const std::string tasks = "/proc/" + std::to_string(getpid()) + "/task";
    DIR *d = opendir(tasks.c_str());
    if (!d)
        return found;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string children = qf_test::read_file(tasks + "/" + e->d_name + "/children");
        if (!children.empty())
            found.push_back(children);
    }
    closedir(d);
    return found;
}

class main_readers_test : public qf_test::composer_print_test {
protected:

    // The daemon's hand-over of a job for the image printer: the controller opens it and
    // starts its readers.
    Main &open_job(const std::string &file, const char *options)
    {
        job_ = file;
        qf_test::queue_spool::queues = {{"Image_TIFF", "Image_TIFF"}};
        args_ = {};
        args_.printer = "Image_TIFF";
        args_.queue = "0000";
        args_.jobid = 7;
        args_.user = "alice";
        args_.jobname = "reader job";
        args_.ppdfile = ppd_.c_str();
        args_.psfile = job_.c_str();
        args_.options = options;
        args_.outprinter = "";
        args_.output_file = "";
        args_.outsocket = -1;
        args_.output_mode = QFOUT_PRINTER;
        args_.copies = 1;
        drop_main();
        scene_ = new myCanvas();
        main_.reset(new Main(scene_, &args_));
        EXPECT_EQ(0, main_->initPrintjobClass(false, true)) << env_->log();
        EXPECT_EQ(0, main_->initMainClass());
        return *main_;
    }

    // A PostScript job of count one-inch pages, each a bar one step wider than the one
    // before; busy makes every page take a while to render.
    std::string bars_job(int count, int busy)
    {
        std::string ps = "%!PS\n<< /PageSize [72 72] >> setpagedevice\n";
        for (int i = 0; i < count; ++i) {
            if (busy)
                ps += "0 1 " + std::to_string(busy) + " { pop } for\n";
            ps += std::to_string(i / double(count)) + " 0 0 setrgbcolor 0 0 " +
                  std::to_string(2 + i) + " 72 rectfill showpage\n";
        }
        const std::string path = env_->path("bars.ps");
        EXPECT_TRUE(qf_test::write_file(path, ps));
        return path;
    }

    // Each sheet holds one page of the job at the job's paper, pages in their order.
    void expect_job_sheets(const document &doc, int count)
    {
        ASSERT_EQ(count, doc.pages.size());
        ASSERT_EQ(count, doc.images.size());
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const page *sheet = doc.pages[i];
            ASSERT_EQ(1, sheet->elements.size());
            const image *img = sheet->elements[0]->img;
            EXPECT_EQ(doc.images[i], img);
            EXPECT_EQ(i, img->index);
            EXPECT_EQ(i, img->sourcePage);
            EXPECT_EQ(image_kind_job, img->kind);
            ASSERT_NE(nullptr, img->pixmap);
            EXPECT_FALSE(img->pixmap->isNull());
            // The readers were made after the job's paper was in the document.
            EXPECT_NEAR(doc.paper.width / 10.0, sheet->width, 1e-9);
            EXPECT_NEAR(doc.paper.height / 10.0, sheet->height, 1e-9);
            EXPECT_EQ(&doc, sheet->doc);
        }
    }

    // A job of the twenty bars pages arrives as twenty sheets in its order, numbered from the
    // first serial after the blank sheet's; printing opens after the last, and a new document
    // leaves only the empty sheet.
    void expect_twenty_pages_in_order(const std::string &job)
    {
        Main &m = open_job(job, "PageSize=Custom.1x1in Resolution=150x150dpi");
        document &doc = m.composed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 20; }, wait_ms)) << env_->log();
        expect_job_sheets(doc, 20);
        EXPECT_EQ(19, doc.lastJobPage);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(124 + i, doc.pages[i]->serial) << i;
        // The first sheet is shown with its page on the canvas; printing opens after the last.
        EXPECT_EQ("Page 1 / 20", m.form().label_pagenum->text().toStdString());
        EXPECT_EQ(1, m.canvasItems().size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return m.form().actionPrint->isEnabled(); }, wait_ms));
        EXPECT_TRUE(m.relayoutAction(2)->isEnabled());
        // The bars grow from page to page: no page took another's place.
        const QImage first = doc.images[0]->pixmap->toImage();
        const QImage last = doc.images[19]->pixmap->toImage();
        EXPECT_NE(first.pixel(1, first.height() / 2), last.pixel(1, last.height() / 2));
        // A new document stops and restarts the readers: only the empty sheet stays.
        m.clearDocument(true);
        EXPECT_EQ(nullptr, m.readerThread(1));
        EXPECT_EQ(nullptr, m.form().thumbListView->refineWorker);
        ASSERT_EQ(1, doc.pages.size());
        EXPECT_TRUE(doc.pages[0]->elements.isEmpty());
        EXPECT_TRUE(doc.images.isEmpty());
    }

    const std::string ppd_ = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
    std::string job_;
    qffilter_args args_ = {};
};

TEST_F(main_readers_test, ThePhotoJobArrivesOnItsPaperAndTheReadersEndWithTheWindow)
{
    const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
    Main &m = open_job(photo, "PageSize=A4 Resolution=150x150dpi");
    document &doc = m.composed();
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        InputThread *t = m.readerThread(mode);
        ASSERT_NE(nullptr, t);
        EXPECT_TRUE(t->isRunning());
    }
    EXPECT_EQ("inputThread", m.readerThread(1)->objectName().toStdString());
    EXPECT_EQ("hiresThread", m.readerThread(2)->objectName().toStdString());
    EXPECT_EQ("refineThread", m.readerThread(3)->objectName().toStdString());
    EXPECT_EQ(m.readerThread(3)->get_worker(), m.form().thumbListView->refineWorker);
    EXPECT_EQ(m.readerThread(3)->get_worker(), m.refineWorker());

    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 1; }, wait_ms)) << env_->log();
    expect_job_sheets(doc, 1);
    // The higher levels of the page are rendered too; the window waits for none of it.
    QPointer<InputThread> threads[] = {m.readerThread(1), m.readerThread(2), m.readerThread(3)};
    drop_main();
    for (const QPointer<InputThread> &t : threads)
        EXPECT_TRUE(t.isNull());
    EXPECT_TRUE(child_processes().empty());
}

TEST_F(main_readers_test, TwentyPostScriptPagesArriveInOrder)
{
    expect_twenty_pages_in_order(bars_job(20, 0));
}

TEST_F(main_readers_test, TwentyPdfPagesArriveInOrder)
{
    // The same job as Ghostscript's PDF: its pages come through the PDF renderer one by one.
    const std::string ps = bars_job(20, 0), pdf = env_->path("bars.pdf");
    ASSERT_EQ(0, qf_test::run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                       "-sOutputFile=" + pdf, ps}));
    expect_twenty_pages_in_order(pdf);
}

// The mean colour of the middle half of one quadrant (column qx, row qy) of a picture.
QColor quadrant_mean(const QImage &img, int qx, int qy)
{
    const int w = img.width() / 2, h = img.height() / 2;
    const int x0 = qx * w + w / 4, y0 = qy * h + h / 4;
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = y0; y < y0 + h / 2; y++)
        for (int x = x0; x < x0 + w / 2; x++) {
            const QColor c = img.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            n++;
        }
    return n ? QColor((int)(r / n + 0.5), (int)(g / n + 0.5), (int)(b / n + 0.5)) : QColor();
}

TEST_F(main_readers_test, SheetThumbnailsShowTheJobPagesAsPopplerDrawsThem)
{
    // A PostScript job of A4 pages of four coloured quadrants, one page in RGB and one in CMYK;
    // Ghostscript makes the PDF of the same pages for Poppler.
    const char *quadrants[] = {
        "1 0 0 setrgbcolor 0 421 297.5 421 rectfill 0 0.6 0 setrgbcolor 297.5 421 297.5 421 rectfill "
        "0 0 1 setrgbcolor 0 0 297.5 421 rectfill 1 1 0 setrgbcolor 297.5 0 297.5 421 rectfill",
        "0 0 0 0.8 setcmykcolor 0 421 297.5 421 rectfill 1 0 0 0 setcmykcolor 297.5 421 297.5 421 rectfill "
        "0 1 0 0 setcmykcolor 0 0 297.5 421 rectfill 0 0 1 0 setcmykcolor 297.5 0 297.5 421 rectfill",
    };
    std::string ps = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
    for (const char *q : quadrants)
        ps += std::string(q) + " showpage\n";
    const std::string ps_path = env_->path("quadrants.ps"), pdf = env_->path("quadrants.pdf");
    ASSERT_TRUE(qf_test::write_file(ps_path, ps));
    ASSERT_EQ(0, qf_test::run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                       "-sOutputFile=" + pdf, ps_path}));
    Main &m = open_job(ps_path, "PageSize=A4 Resolution=150x150dpi");
    document &doc = m.composed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 2; }, wait_ms)) << env_->log();
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        page *sheet = doc.pages[i];
        ASSERT_GT(sheet->thumbWidth, 0);
        ASSERT_GT(sheet->thumbHeight, 0);
        QPixmap pm(sheet->thumbWidth, sheet->thumbHeight);
        m.drawSheetThumbnail(pm, *sheet);
        const QImage ours = pm.toImage();
        // Poppler's page, scaled by ImageMagick to the thumbnail's size.
        const std::string stem = env_->path("poppler" + std::to_string(i));
        ASSERT_EQ(0, qf_test::run_program({"pdftoppm", "-r", "30", "-f", std::to_string(i + 1), "-l",
                                           std::to_string(i + 1), "-singlefile", "-png", pdf, stem}));
        const std::string size = std::to_string(sheet->thumbWidth) + "x" + std::to_string(sheet->thumbHeight) + "!";
        ASSERT_EQ(0, qf_test::run_program({"convert", stem + ".png", "-resize", size, stem + "-small.png"}));
        QImage theirs(QString::fromStdString(stem + "-small.png"));
        ASSERT_EQ(ours.size(), theirs.size());
        for (int qy = 0; qy < 2; qy++)
            for (int qx = 0; qx < 2; qx++) {
                const QColor a = quadrant_mean(ours, qx, qy), b = quadrant_mean(theirs, qx, qy);
                SCOPED_TRACE(std::to_string(qx) + "," + std::to_string(qy) + " ours " + a.name().toStdString() +
                             " poppler " + b.name().toStdString());
                // Colour management differs, CMYK most: a turned or shifted page differs more.
                const int tolerance = i == 0 ? 24 : 60;
                EXPECT_LE(std::abs(a.red() - b.red()), tolerance);
                EXPECT_LE(std::abs(a.green() - b.green()), tolerance);
                EXPECT_LE(std::abs(a.blue() - b.blue()), tolerance);
            }
    }
}

// The mean difference per channel of the pixels two pictures share from their top-left corner.
double mean_difference(const QImage &a, const QImage &b)
{
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    double sum = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return w > 0 && h > 0 ? sum / (3.0 * w * h) : 1e9;
}

TEST_F(main_readers_test, ARefinedTileOfTheJobIsTheBandMuPdfAndPopplerDraw)
{
    const std::string photo = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";
    Main &m = open_job(photo, "PageSize=A4 Resolution=150x150dpi");
    document &doc = m.composed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 1 && m.highestHiresPage() >= 0; }, wait_ms))
        << env_->log();
    image *img = doc.images[0];
    ASSERT_NE(nullptr, img->pageInfo);
    const int levels = img->pageInfo->level_count;
    ASSERT_GT(levels, 1);
    // The first band at the second level, as the view asks for it.
    const int dpi = img->pageInfo->resolutions[1];
    m.requestTileRefine(img->index, 0, dpi, doc.softproof_copy().id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return img->tiles[0].pixmap && img->tiles[0].dpi == dpi; }, wait_ms))
        << env_->log();
    const QImage band = img->tiles[0].pixmap->toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(band.height(), 10);

    struct reader {
        const char *what;
        std::vector<std::string> command;
        std::string out;
        double tolerance;
    } readers[] = {
        {"mutool", {"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(dpi), "-o", env_->path("m.ppm"), photo, "1"},
         env_->path("m.ppm"), 2.0},
        {"pdftoppm", {"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile", photo, env_->path("p")},
         env_->path("p.ppm"), 5.0},
    };
    for (const reader &r : readers) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(0, qf_test::run_program(r.command));
        QImage page(QString::fromStdString(r.out));
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(page.width(), band.width(), 2);
        EXPECT_LE(mean_difference(band, page.copy(0, 0, page.width(), band.height())), r.tolerance);
    }
}

// Also the sequence the ThreadSanitizer build runs (see the README): the window paints while
// the readers render.
TEST_F(main_readers_test, ZoomingAndPagingThroughAJobBringsSharperTilesOfTheShownSheet)
{
    Main &m = open_job(bars_job(8, 0), "PageSize=Custom.1x1in Resolution=150x150dpi");
    document &doc = m.composed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 8 && m.highestHiresPage() >= 7; }, wait_ms))
        << env_->log();
    m.mainWindow().resize(1200, 900);
    m.zoomFullPage();
    for (int n = 0; n < 8; n++) {
        SCOPED_TRACE(n);
        m.showSheet(n, true);
        for (int z = 0; z < 3; z++) {
            m.zoomIn();
            m.pageEditor()->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        // The shown page gets a band above its preview's resolution.
        image *img = doc.pages[n]->elements[0]->img;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                m.pageEditor()->viewport()->repaint();
                for (const imageTile &t : img->tiles)
                    if (t.pixmap && t.dpi > img->initialWidth)
                        return true;
                return false;
            },
            wait_ms))
            << env_->log();
        for (int z = 0; z < 3; z++)
            m.zoomOut();
        EXPECT_EQ(n, m.shownPage());
    }
}

TEST_F(main_readers_test, ALongJobStopsAfterItsFirstPageAndLeavesNothingBehind)
{
    const int count = 60;
    Main &m = open_job(bars_job(count, 1000000), "PageSize=Custom.1x1in Resolution=150x150dpi");
    document &doc = m.composed();
    int sent = 0;
    QObject counter;
    QObject::connect(m.readerThread(1), &InputThread::newPage, &counter,
                     [&](page *, int, int, image *) { sent++; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.pages.isEmpty(); }, wait_ms)) << env_->log();

    QPointer<InputThread> threads[] = {m.readerThread(1), m.readerThread(2), m.readerThread(3)};
    m.clearDocument(false);
    for (const QPointer<InputThread> &t : threads)
        EXPECT_TRUE(t.isNull());
    // The render ended at its next page instead of going through the whole job, and its
    // renderer is gone.
    EXPECT_LT(sent, count);
    EXPECT_TRUE(child_processes().empty());
    // Pages sent before the stop were freed unseen (the leak check sees to them); none
    // arrives later.
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc.pages.isEmpty());
    EXPECT_TRUE(doc.images.isEmpty());
    for (imageSource *s : doc.sources)
        EXPECT_EQ(nullptr, s);
}

TEST_F(main_readers_test, TheColourSpaceFindingWarnsWithTheReaderHintOnlyForAcrobatRgb)
{
    const std::string job = env_->path("acrobat.ps");
    ASSERT_TRUE(qf_test::write_file(job, "%!PS-Adobe-3.0\n%%Creator: Adobe Acrobat 9.0\n%%EndComments\n"
                                         "<< /PageSize [72 72] >> setpagedevice\n"
                                         "0 0 1 setrgbcolor 0 0 30 30 rectfill showpage\n"));
    Main &m = open_job(job, "PageSize=Custom.1x1in Resolution=150x150dpi");
    const std::string hint = "<br><br>If you are printing from Adobe Reader, please enable the option "
                             "\"Let printer determine colors\" in the the print dialog -> button "
                             "\"Advanced\"";
    struct finding {
        int state;
        const char *text;   // null: no box
    };
    const finding findings[] = {
        {1, nullptr},
        {2, "RGB colorspace was set, but document is 100% CMYK"},
        {3, "CMYK colorspace was set, but document is 100% RGB"},
        {5, "CMYK colorspace was set, but document also contains RGB colors"},
        {6, nullptr},
    };
    for (const finding &f : findings) {
        SCOPED_TRACE(f.state);
        std::string shown;
        QTimer *watch = qf_test::answer_next_modal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(nullptr, box);
            shown = box->text().toStdString();
            EXPECT_EQ("Quillforge Composer", box->windowTitle().toStdString());
            box->button(QMessageBox::Ok)->click();
        });
        m.slot_allPagesReceived(1, f.state);
        if (!f.text) {
            EXPECT_EQ("", shown);
            delete watch;
            continue;
        }
        EXPECT_EQ(std::string("<b>Warning:</b><br/>") + f.text + (f.state == 2 ? hint : ""), shown);
    }
}

TEST_F(main_readers_test, AFileDroppedOnTheEditorComesBackFromTheRefineReader)
{
    open_store({{"Image_File", "files-q"}});
    Main &m = make_main();
    ASSERT_EQ(0, m.initPrintjobClass(true, false)) << env_->log();
    ASSERT_EQ(1, m.selectPrinter(true, true));
    ASSERT_EQ(0, m.initMainClass());
    document &doc = m.composed();
    ASSERT_EQ(1, doc.pages.size());

    // CUPS's sample picture made into a TIFF by netpbm.
    std::string ppm, tif;
    ASSERT_EQ(0, qf_test::run_program({"pngtopnm", "/usr/share/cups/doc-root/images/sample-image.png"}, &ppm));
    ASSERT_TRUE(qf_test::write_file(env_->path("sample.ppm"), ppm));
    ASSERT_EQ(0, qf_test::run_program({"pnmtotiff", env_->path("sample.ppm")}, &tif));
    ASSERT_TRUE(qf_test::write_file(env_->path("sample.tif"), tif));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(env_->path("sample.tif")))});
    QWidget *viewport = m.pageEditor()->viewport();
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(110, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.images.size() == 1; }, wait_ms)) << env_->log();
    const image *img = doc.images[0];
    EXPECT_EQ(image_kind_file, img->kind);
    EXPECT_EQ(0, img->index);
    ASSERT_NE(nullptr, img->pixmap);
    EXPECT_FALSE(img->pixmap->isNull());

    // The canvas asks for undo steps; they go onto the document's stack.
    const int before = doc.undoStack.size();
    emit m.pageScene()->signalPushUndo();
    EXPECT_EQ(before + 1, doc.undoStack.size());
    EXPECT_TRUE(m.form().actionUndo->isEnabled());
}

} // namespace
