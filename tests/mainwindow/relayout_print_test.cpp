// Relayouts printed from the window through the real print path into TIFF at 150 dpi, measured
// with libtiff and ImageMagick: the 4-up (from the menu, and as Ctrl+4 pressed in the shown
// window) on a job of six pages in six colours puts each page in its quarter, cells of
// 9 x 13 cm crop solid netpbm pictures to the cells, a paper change before a print to
// standard output leaves that stream a clean TIFF, and a received job prints on the paper the
// sheets show: the job's own without a change, the one chosen in the window after one, a
// custom size typed into the window's fields for the shipped image printer.
#include "mainwindow/composer_print_fixture.h"
#include "mainwindow/main_fixture.h"

#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/qffilter_args.h"
#include "mainwindow/thumbsModel.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "sources/printmonitor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using qf_test::composer_print_test;

// A colour of a page or picture: PostScript, netpbm and ImageMagick forms.
struct colour {
    const char *ps;
    const char *name;
};
const colour colours[] = {
    {"1 0 0", "#ff0000"}, {"0 1 0", "#00ff00"}, {"0 0 1", "#0000ff"},
    {"1 0 1", "#ff00ff"}, {"0 1 1", "#00ffff"}, {"1 1 0", "#ffff00"},
};

// A pixel box: left, top, right and bottom (exclusive).
struct box {
    double left, top, right, bottom;
};

class relayout_print_test : public composer_print_test {
protected:
    // Opens the composer on a job of the image printer at 150 dpi with PostScript ps, paper
    // options, output to the file out.tif or to standard output; waits until Print is offered.
    Main &open_job(const std::string &ps, const char *options, int mode, int pages)
    {
        drop_main();
        EXPECT_TRUE(qf_test::write_file(work("job.ps"), ps));
        ppd_ = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
        job_ = work("job.ps");
        out_ = work("out.tif");
        args_ = {};
        args_.printer = "Image_TIFF";
        args_.queue = "0000";
        args_.jobid = 9;
        args_.user = "alice";
        args_.jobname = "relayout";
        args_.ppdfile = ppd_.c_str();
        args_.psfile = job_.c_str();
        args_.options = options;
        args_.outprinter = "";
        args_.output_file = out_.c_str();
        args_.output_mode = mode;
        args_.outsocket = -1;
        args_.copies = 1;
        qf_test::queue_spool::queues = {{"Image_TIFF", "Image_TIFF"}};
        scene_ = new myCanvas();
        main_.reset(new Main(scene_, &args_));
        Main &m = *main_;
        EXPECT_EQ(0, m.initPrintjobClass(false, true)) << env_->log();
        EXPECT_EQ(0, m.initMainClass());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m.composed().pages.size() == pages && m.form().actionPrint->isEnabled(); }, 180000))
            << env_->log();
        return m;
    }
    // Prints every sheet and waits for the end; the layout file goes to the work directory.
    void print_all(Main &m)
    {
        std::snprintf(qffilter_layout_xml_path, sizeof qffilter_layout_xml_path, "%s",
                      work("qf1_1.tmp.xml").c_str());
        m.form().checkPrintRange->setChecked(false);
        m.on_but_print_clicked(14);
        printmonitor *monitor = m.printMonitor_();
        ASSERT_NE(nullptr, monitor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->done_percent() == 100 || monitor->error_code() != 0; },
                                    180000))
            << env_->log();
        EXPECT_EQ(0, monitor->error_code()) << env_->log();
        m.slot_printdialog_finished(0);
    }
    // The box of one colour in page n of out.tif.
    void expect_box(int n, const char *colour_name, const box &b)
    {
        SCOPED_TRACE(std::string(colour_name) + " on page " + std::to_string(n));
        ASSERT_EQ(0, sh("convert 'out.tif[" + std::to_string(n) + "]' -alpha off -colorspace sRGB -fuzz 25% -fill white +opaque '" +
                        colour_name + "' -format '%@' info: > box.txt"));
        int w = 0, h = 0, x = 0, y = 0;
        const std::string found = qf_test::read_file(work("box.txt"));
        ASSERT_EQ(4, std::sscanf(found.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y)) << found;
        EXPECT_NEAR(b.left, x, 1) << found;
        EXPECT_NEAR(b.top, y, 1) << found;
        EXPECT_NEAR(b.right, x + w, 1) << found;
        EXPECT_NEAR(b.bottom, y + h, 1) << found;
    }
    // tiffinfo's description of out.tif.
    std::string tiff_info()
    {
        EXPECT_EQ(0, sh("tiffinfo out.tif > info.txt 2>&1"));
        return qf_test::read_file(work("info.txt"));
    }
    // The index of the store's page size whose text holds name.
    static int page_size_index(prefs_class *p, const char *name)
    {
        for (int n = 0; n < p->get_item_count(QFI_PAGESIZE); n++)
            if (std::string(p->get_itemval_text(QFI_PAGESIZE, n)).find(name) != std::string::npos)
                return n;
        return -1;
    }
    static size_t count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    std::string ppd_, job_, out_;
    qffilter_args args_ = {};
};

// Six 4 x 6 inch pages, each framed by a solid border of its own colour.
std::string six_framed_pages()
{
    std::string ps = "%!PS\n<< /PageSize [288 432] >> setpagedevice\n";
    for (const colour &c : colours)
        ps += std::string(c.ps) + " setrgbcolor 24 setlinewidth 12 12 264 408 rectstroke showpage\n";
    return ps;
}

// How the 4-up is asked for: the Edit menu's action, or Ctrl+4 pressed in the shown window.
enum class ask { action, keys };

TEST_F(relayout_print_test, FourUpPrintsEachPageInItsQuarter)
{
    for (const ask how : {ask::action, ask::keys}) {
        SCOPED_TRACE(how == ask::keys ? "Ctrl+4" : "action");
        Main &m = open_job(six_framed_pages(), "PageSize=Custom.4x6in Resolution=150x150dpi", QFOUT_FILE, 6);
        document &doc = m.composed();
        ASSERT_EQ(6, doc.pages.size()) << env_->log();
        if (how == ask::keys) {
            QWidget *window = &m.mainWindow();
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            QApplication::setActiveWindow(window);
            QTest::keyClick(window, Qt::Key_4, Qt::ControlModifier);
        } else {
            m.relayoutAction(4)->trigger();
        }
        ASSERT_EQ(2, doc.pages.size());
        print_all(m);
        const std::string info = tiff_info();
        EXPECT_EQ(2u, count(info, "Image Width: 600 Image Length: 900")) << info;
        // The quarters of a 600 x 900 pixel sheet, each 300 x 450; a page of the sheet's own
        // proportion fills its quarter.
        for (int k = 0; k < 6; k++) {
            const int q = k % 4;
            const double left = (q % 2) * 300, top = (q / 2) * 450;
            expect_box(k / 4, colours[k].name, {left, top, left + 300, top + 450});
        }
    }
}

TEST_F(relayout_print_test, CellsOfNineByThirteenCentimetresCropThePictures)
{
    // A blank Letter job; four solid 3 x 2 inch pictures of netpbm are the sources.
    Main &m = open_job("%!PS\n<< /PageSize [612 792] >> setpagedevice\nshowpage\n",
                       "PageSize=Letter Resolution=150x150dpi", QFOUT_FILE, 1);
    document &doc = m.composed();
    ASSERT_EQ(1, doc.pages.size()) << env_->log();
    for (int k = 0; k < 4; k++) {
        const std::string file = "p" + std::to_string(k) + ".tif";
        ASSERT_EQ(0, sh(std::string("ppmmake '") + colours[k].name + "' 300 200 | pnmtotiff > " + file +
                        " 2>/dev/null"));
        auto *img = new image();
        img->kind = image_kind_file;
        img->filePath = QString::fromStdString(work(file));
        img->baseWidth = 300;
        img->baseHeight = 200;
        img->sourcePixelWidth = 300;
        img->sourcePixelHeight = 200;
        img->pixmap = new QPixmap(30, 20);
        img->pixmap->fill(Qt::gray);
        img->pixWidth = 30;
        img->pixHeight = 20;
        img->initialWidth = img->initialHeight = 10;
        doc.append_image(img);
        page_element row;
        row.img = img;
        m.addSourceThumbnail(&row);
    }
    // The job's own page stays out (no copies): only the pictures' rows are laid out.
    auto *model = qobject_cast<thumbsModel *>(m.form().thumbListView->model());
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(5, model->rowCount());
    model->setCopies(0, 0);
    const double cm = 100 / 2.54;
    m.on_relayoutImages_Format(9 * cm, 13 * cm, 0, true, true);
    ASSERT_EQ(1, doc.pages.size());
    ASSERT_EQ(4, doc.pages[0]->elements.size());
    print_all(m);
    EXPECT_NE(std::string::npos, tiff_info().find("Image Width: 1275 Image Length: 1650"));
    // Two by two cells of 354.3 x 511.8 hundredths spread over the borderless Letter paper
    // grown by its expansion on every side. Each landscape picture is turned into its portrait
    // cell and covers it; the overflow is cut, so the colour fills the cell exactly.
    ASSERT_TRUE(doc.pages[0]->borderless);
    const double ex = doc.borderless_expand() * 850 / 200.0, ey = doc.borderless_expand() * 1100 / 200.0;
    const double w = 9 * cm, h = 13 * cm;
    const double gx = (850 + 2 * ex - 2 * w) / 3, gy = (1100 + 2 * ey - 2 * h) / 3;
    for (int k = 0; k < 4; k++) {
        const double x = std::trunc(gx - ex) + (k % 2) * (gx + w), y = std::trunc(gy - ey) + (k / 2) * (gy + h);
        expect_box(0, colours[k].name, {x * 1.5, y * 1.5, (x + w) * 1.5, (y + h) * 1.5});
    }
}

TEST_F(relayout_print_test, APrintToStandardOutputAfterAPaperChangeIsAPlainTiff)
{
    Main &m = open_job(six_framed_pages(), "PageSize=Custom.4x6in Resolution=150x150dpi", QFOUT_STDOUT, 6);
    document &doc = m.composed();
    ASSERT_EQ(6, doc.pages.size()) << env_->log();
    prefs_class *p = g_composer_prefs;
    ASSERT_NE(nullptr, p);
    // Standard output goes to a file from the paper change to the print's end.
    const std::string stream = work("stdout.tif");
    const int file = open(stream.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    const int kept = dup(1);
    dup2(file, 1);
    close(file);
    int letter = -1;
    for (int n = 0; n < p->get_item_count(QFI_PAGESIZE); n++)
        if (std::string(p->get_itemval_text(QFI_PAGESIZE, n)).find("Letter") != std::string::npos)
            letter = n;
    ASSERT_GE(letter, 0);
    m.on_comboPapersize_activated(letter, 1);
    print_all(m);
    std::fflush(stdout);
    dup2(kept, 1);
    close(kept);
    EXPECT_EQ(850, doc.pages[0]->width);
    const std::string data = qf_test::read_file(stream);
    EXPECT_EQ(std::string::npos, data.find("Neues Format")) << "a trace in the printer data";
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(std::string("II*\0", 4), data.substr(0, 4));
    ASSERT_EQ(0, sh("tiffinfo stdout.tif > info.txt 2>&1"));
    const std::string info = qf_test::read_file(work("info.txt"));
    // Six sheets, one TIFF page each, on the Letter paper they show.
    EXPECT_EQ(6u, count(info, "TIFF Directory at offset")) << info;
    EXPECT_EQ(6u, count(info, "Image Width: 1275 Image Length: 1650")) << info;
    EXPECT_NE(std::string::npos, env_->log().find("Neues Format: Breit=850, Höhe = 1100"));
}

TEST_F(relayout_print_test, AReceivedJobPrintsOnThePaperTheSheetsShow)
{
    // The job's paper, the window's choice (none: no change) and the size of the printed
    // sheets at 150 dpi.
    struct paper_case {
        const char *options;
        const char *chosen;
        const char *printed;
    };
    const paper_case cases[] = {
        {"PageSize=A4", nullptr, "Image Width: 1240 Image Length: 1754"},
        {"PageSize=Letter", nullptr, "Image Width: 1275 Image Length: 1650"},
        {"PageSize=Custom.4x6in", nullptr, "Image Width: 600 Image Length: 900"},
        {"PageSize=A4", "Letter", "Image Width: 1275 Image Length: 1650"},
        {"PageSize=Letter", "A4", "Image Width: 1240 Image Length: 1754"},
        {"PageSize=Custom.4x6in", "Letter", "Image Width: 1275 Image Length: 1650"},
        // Chosen again, the job's own paper prints as the job asks.
        {"PageSize=Letter", "Letter", "Image Width: 1275 Image Length: 1650"},
    };
    for (const paper_case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + " then " + (c.chosen ? c.chosen : "no change"));
        // The job record keeps the options text for the run.
        const std::string options = std::string(c.options) + " Resolution=150x150dpi";
        Main &m = open_job("%!PS\n0 0 1 setrgbcolor 0 0 72 72 rectfill showpage\n"
                           "0 0 1 setrgbcolor 0 0 72 72 rectfill showpage\n",
                           options.c_str(), QFOUT_FILE, 2);
        prefs_class *p = g_composer_prefs;
        ASSERT_NE(nullptr, p);
        if (c.chosen) {
            const int size = page_size_index(p, c.chosen);
            ASSERT_GE(size, 0);
            m.on_comboPapersize_activated(size, 1);
        }
        print_all(m);
        EXPECT_EQ(2u, count(tiff_info(), c.printed)) << tiff_info();
    }
}

TEST_F(relayout_print_test, APaperChosenBackPrintsTheJobsOwnAgain)
{
    // Two prints of one job: after A4 was chosen, and after its own Letter was chosen again.
    Main &m = open_job("%!PS\nshowpage\n", "PageSize=Letter Resolution=150x150dpi", QFOUT_FILE, 1);
    prefs_class *p = g_composer_prefs;
    ASSERT_NE(nullptr, p);
    const struct {
        const char *chosen;
        const char *printed;
    } steps[] = {{"A4", "Image Width: 1240 Image Length: 1754"},
                 {"Letter", "Image Width: 1275 Image Length: 1650"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.chosen);
        const int size = page_size_index(p, step.chosen);
        ASSERT_GE(size, 0);
        m.on_comboPapersize_activated(size, 1);
        print_all(m);
        EXPECT_EQ(1u, count(tiff_info(), step.printed)) << tiff_info();
    }
}

TEST_F(relayout_print_test, ACustomSizeTypedInTheWindowPrintsOnThatSize)
{
    // The shipped description of the image printer: the job's paper, then 5 x 7 in set on the
    // items, or typed into the custom size fields of the panel's page size choice; the sheets
    // show what prints.
    enum class typed { none, items, fields };
    const struct {
        const char *options;
        typed how;
        double sheet_width, sheet_height;
        const char *printed;
    } cases[] = {
        {"PageSize=Letter", typed::none, 850, 1100, "Image Width: 1275 Image Length: 1650"},
        {"PageSize=Custom.4x6in", typed::none, 400, 600, "Image Width: 600 Image Length: 900"},
        {"PageSize=Letter", typed::items, 500, 700, "Image Width: 750 Image Length: 1050"},
        {"PageSize=Custom.4x6in", typed::items, 500, 700, "Image Width: 750 Image Length: 1050"},
        {"PageSize=Letter", typed::fields, 500, 700, "Image Width: 750 Image Length: 1050"},
        {"PageSize=Custom.4x6in", typed::fields, 500, 700, "Image Width: 750 Image Length: 1050"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.how == typed::none    ? " unchanged"
                                               : c.how == typed::items ? " then 5 x 7 in on the items"
                                                                       : " then 5 x 7 in typed"));
        const std::string options = std::string(c.options) + " Resolution=150x150dpi";
        Main &m = open_job("%!PS\n0 0 1 setrgbcolor 0 0 72 72 rectfill showpage\n", options.c_str(),
                           QFOUT_FILE, 1);
        prefs_class *p = g_composer_prefs;
        ASSERT_NE(nullptr, p);
        if (c.how == typed::items) {
            p->set_item_value(QFI_PAGESIZE, 0);
            p->set_item_value(QFI_PAGEWIDTH, 5000);
            p->set_item_value(QFI_PAGEHEIGHT, 7000);
            m.on_comboPapersize_activated(0, 1);
        } else if (c.how == typed::fields) {
            QComboBox *combo = m.setupPrintSetting(QFI_PAGESIZE);
            ASSERT_NE(nullptr, combo);
            qf_test::answer_next_modal([](QWidget *d) {
                d->findChild<QRadioButton *>(QStringLiteral("cbUnitInch"))->click();
                d->findChild<QDoubleSpinBox *>(QStringLiteral("spin_width"))->setValue(5);
                d->findChild<QDoubleSpinBox *>(QStringLiteral("spin_height"))->setValue(7);
                d->findChild<QRadioButton *>(QStringLiteral("radio_reposition"))->setChecked(true);
                static_cast<QDialog *>(d)->accept();
            });
            combo->setCurrentIndex(0);
            emit combo->activated(0);
        }
        const page *sheet = m.composed().pages.first();
        EXPECT_NEAR(c.sheet_width, sheet->width, 0.5);
        EXPECT_NEAR(c.sheet_height, sheet->height, 0.5);
        print_all(m);
        EXPECT_EQ(1u, count(tiff_info(), c.printed)) << tiff_info();
    }
    // The dialog's unit is kept for the run; the next test starts from the window's.
    dialogUnitFactor = 0;
}

} // namespace
