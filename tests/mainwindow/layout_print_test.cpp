// The layout file as the composer writes it, printed by the print path into a TIFF file at
// 150 dpi: solid rectangles made by netpbm at known places, sizes and turns (one partly off
// the sheet) land where the layout put them, measured by ImageMagick per colour; the same
// from the composer's window with its job, when Print is pressed.
#include "mainwindow/layout_fixture.h"
#include "mainwindow/main_fixture.h"
#include "mainwindow/layout_xml_writer.h"

#include "common/cupsd_harness.h"
#include "common/store_fixture.h"
#include "composer/sources/qt_app.h"
#include "job/job_settings.h"
#include "job/qffilter_args.h"
#include "job/raster_fixture.h"
#include "sources/printjob.h"
#include "sources/printmonitor.h"

#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

using qf_test::placed_object;
using qf_test::raster_test;
using qf_test::whole;

class layout_print_test : public raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        qf_test::qt_app();
        const char *old = std::getenv("PATH");
        path_.set((std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "/usr/bin:/bin")).c_str());
        ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    }
    qf_test::scoped_env path_{"PATH"};
};

// A solid rectangle made by netpbm, where it lies on a 4 x 3 inch sheet and where it must
// print at 150 dpi.
struct rectangle {
    const char *colour;   // netpbm and ImageMagick colour
    int pixels_w, pixels_h;
    double base_w, base_h, x, y, w, h;   // 1/100 inch; w x h on the sheet, after the turn
    int rotation;
    int left, top, right, bottom;        // expected pixels, right and bottom exclusive
};

const rectangle rects[] = {
    {"#ff0000", 60, 40, 120, 80, 50, 40, 100, 50, 0, 75, 60, 225, 135},
    {"#00ff00", 60, 40, 120, 80, 200, 100, 80, 120, 90, 300, 150, 420, 330},
    {"#0000ff", 50, 30, 100, 60, -30, 200, 100, 60, 0, 0, 300, 105, 390},
};

// The rectangles as image files on one sheet of 4 x 3 inches.
qf_test::sheet_spec rectangle_sheet(const std::function<int(const std::string &)> &sh,
                                    const std::function<std::string(const std::string &)> &work)
{
    qf_test::sheet_spec sheet;
    sheet.width = 400, sheet.height = 300;
    int n = 0;
    for (const rectangle &r : rects) {
        const std::string file = "r" + std::to_string(n++) + ".tif";
        EXPECT_EQ(0, sh(std::string("ppmmake '") + r.colour + "' " + std::to_string(r.pixels_w) + " " +
                        std::to_string(r.pixels_h) + " | pnmtotiff > " + file + " 2>/dev/null"));
        placed_object o = whole(image_kind_file, r.base_w, r.base_h, r.x, r.y, r.w, r.h, r.rotation);
        o.file = QString::fromStdString(work(file));
        sheet.objects.push_back(o);
    }
    return sheet;
}

// Checks out.tif in the work directory: tiffinfo takes it, 600 x 450 pixels, and each
// rectangle's bounding box (ImageMagick, per colour) within one pixel of its place.
void expect_rectangles(const std::function<int(const std::string &)> &sh,
                       const std::function<std::string(const std::string &)> &work)
{
    ASSERT_EQ(0, sh("tiffinfo out.tif > info.txt 2>&1"));
    EXPECT_NE(std::string::npos, qf_test::read_file(work("info.txt")).find("Image Width: 600 Image Length: 450"))
        << qf_test::read_file(work("info.txt"));
    for (const rectangle &rc : rects) {
        SCOPED_TRACE(rc.colour);
        ASSERT_EQ(0, sh(std::string("convert out.tif -alpha off -colorspace sRGB -fuzz 25% -fill white +opaque '") +
                        rc.colour + "' -format '%@' info: > box.txt"));
        int w = 0, h = 0, x = 0, y = 0;
        const std::string box = qf_test::read_file(work("box.txt"));
        ASSERT_EQ(4, std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y)) << box;
        EXPECT_NEAR(rc.left, x, 1) << box;
        EXPECT_NEAR(rc.top, y, 1) << box;
        EXPECT_NEAR(rc.right, x + w, 1) << box;
        EXPECT_NEAR(rc.bottom, y + h, 1) << box;
    }
}

} // namespace

TEST_F(layout_print_test, PlacedRectanglesPrintWhereTheLayoutPutsThem)
{
    auto run = [this](const std::string &c) { return sh(c); };
    auto in_work = [this](const std::string &f) { return work(f); };
    qf_test::layout_document d({rectangle_sheet(run, in_work)});
    const std::string xml = work("layout.xml");
    {
        LayoutXmlWriter w(d.doc);
        ASSERT_TRUE(w.openFile(QString::fromStdString(xml)) && w.writeLayout(nullptr, false) && w.closeFile())
            << w.errorText().toStdString();
    }
    // A blank job on the image printer, 4 x 3 inches at 150 dpi, printed with this layout.
    ASSERT_TRUE(qf_test::write_file(work("job.ps"), "%!PS\n<< /PageSize [288 216] >> setpagedevice\nshowpage\n"));
    const std::string ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
    const std::string job_file = work("job.ps"), out = work("out.tif");
    qffilter_args args;
    std::memset(&args, 0, sizeof args);
    args.printer = "Image_TIFF";
    args.jobname = "rectangles";
    args.user = "alice";
    args.ppdfile = ppd.c_str();
    args.psfile = job_file.c_str();
    args.options = "PageSize=Custom.4x3in Resolution=150x150dpi";
    args.output_file = out.c_str();
    args.output_mode = QFOUT_FILE;
    args.outsocket = -1;
    args.copies = 1;
    printjob job;
    ASSERT_EQ(0, job.init_from_job(&args)) << env_->log();
    int jobid = -1;
    ASSERT_EQ(0, job.print_setup_job(&args, &jobid)) << env_->log();
    const int r = job.print_layout(xml.c_str(), nullptr, nullptr);
    ASSERT_TRUE(r == 0 || r == QF_NO_MORE_PAGES) << r << "\n" << env_->log();

    expect_rectangles(run, in_work);
}

namespace {

class composer_print_test : public qf_test::main_test {
protected:
    void SetUp() override
    {
        main_test::SetUp();
        ASSERT_TRUE(qf_test::install_test_profiles(env_->path("share/profiles")));
        ASSERT_EQ(0, qf_test::run_program({"cp", std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg",
                                           env_->path("config/quillforge.cfg")}));
        const char *old = std::getenv("PATH");
        path_.set((std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "/usr/bin:/bin")).c_str());
    }
    int sh(const std::string &command) { return std::system(("cd '" + env_->path("") + "' && " + command).c_str()); }
    std::string work(const std::string &name) { return env_->path(name); }

    qf_test::scoped_env path_{"PATH"};
};

// Takes a sheet of the test's own out of the document however the test ends.
struct borrowed_sheet {
    document &doc;
    page *sheet;
    ~borrowed_sheet() { doc.pages.removeAll(sheet); }
};

} // namespace

TEST_F(composer_print_test, PressingPrintPrintsTheChosenSheetIntoTheJobsFile)
{
    // The daemon's hand-over of a blank 4 x 3 inch job for the image printer, printed to a file.
    ASSERT_TRUE(qf_test::write_file(work("job.ps"), "%!PS\n<< /PageSize [288 216] >> setpagedevice\nshowpage\n"));
    const std::string ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
    const std::string job_file = work("job.ps"), out = work("out.tif");
    qffilter_args args = {};
    args.printer = "Image_TIFF";
    args.queue = "0000";
    args.jobid = 7;
    args.user = "alice";
    args.jobname = "rectangles";
    args.ppdfile = ppd.c_str();
    args.psfile = job_file.c_str();
    args.options = "PageSize=Custom.4x3in Resolution=150x150dpi";
    args.outprinter = "";
    args.output_file = out.c_str();
    args.output_mode = QFOUT_FILE;
    args.outsocket = -1;
    args.copies = 1;
    qf_test::queue_spool::queues = {{"Image_TIFF", "Image_TIFF"}};
    scene_ = new myCanvas();
    main_.reset(new Main(scene_, &args));
    Main &m = *main_;
    ASSERT_EQ(0, m.initPrintjobClass(false, true)) << env_->log();
    ASSERT_EQ(0, m.initMainClass());
    document &doc = m.composed();
    // Print is offered once the job's pages are all there.
    EXPECT_FALSE(m.form().actionPrint->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 1 && m.form().actionPrint->isEnabled(); }, 180000))
        << env_->log();

    // The rectangles on a second sheet; only that sheet is chosen.
    auto run = [this](const std::string &c) { return sh(c); };
    auto in_work = [this](const std::string &f) { return work(f); };
    qf_test::layout_document rectangles({rectangle_sheet(run, in_work)});
    doc.pages.append(rectangles.doc.pages[0]);
    borrowed_sheet borrowed{doc, rectangles.doc.pages[0]};
    m.form().checkPrintRange->setChecked(true);
    m.form().edit_printrange->setText(QStringLiteral("2"));
    // The process's layout file, as the composer's start makes it.
    char kept[sizeof qffilter_layout_xml_path];
    std::memcpy(kept, qffilter_layout_xml_path, sizeof kept);
    std::snprintf(qffilter_layout_xml_path, sizeof qffilter_layout_xml_path, "%s", work("qf1_1.tmp.xml").c_str());
    struct restore_path {
        char *kept;
        ~restore_path() { std::memcpy(qffilter_layout_xml_path, kept, sizeof qffilter_layout_xml_path); }
    } restore{kept};
    jobPrinted = false;
    auto *button = qobject_cast<QToolButton *>(m.form().toolBar->widgetForAction(m.form().actionPrint));
    ASSERT_NE(nullptr, button);
    QTest::mouseClick(button, Qt::LeftButton);
    printmonitor *monitor = m.printMonitor_();
    ASSERT_NE(nullptr, monitor);
    EXPECT_TRUE(jobPrinted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->done_percent() == 100 || monitor->error_code() != 0; }, 180000))
        << env_->log();
    EXPECT_EQ(0, monitor->error_code()) << env_->log();
    expect_rectangles(run, in_work);
    m.slot_printdialog_finished(0);
    EXPECT_EQ(nullptr, m.printMonitor_());
}
