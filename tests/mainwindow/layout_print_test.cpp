// The layout file as the composer writes it, printed by the print path into a TIFF file at
// 150 dpi: solid rectangles made by netpbm at known places, sizes and turns (one partly off
// the sheet) land where the layout put them, measured by ImageMagick per colour; the same
// from the composer's window with its job, when Print is pressed, into a file, over the
// daemon's socket and into a private print server's queue (followed and cancelled by the
// monitor); a PDF page added in the window prints where the window shows it; a full disk
// under the layout file stops the print and keeps the layout.
#include "mainwindow/layout_fixture.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/composer_print_fixture.h"
#include "mainwindow/main_fixture.h"
#include "mainwindow/layout_xml_writer.h"

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/store_fixture.h"
#include "composer/sources/event_loop_wait.h"
#include "composer/sources/qt_app.h"
#include "job/job_settings.h"
#include "job/qffilter_args.h"
#include "job/raster_fixture.h"
#include "sources/printjob.h"
#include "sources/monitor_update.h"
#include "sources/printmonitor.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
        path_.set(qf_test::gsmorv_search_path().c_str());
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

using qf_test::composer_print_test;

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

namespace {

// Points the process's layout file at path for a while.
struct layout_path {
    char kept[sizeof qffilter_layout_xml_path];
    explicit layout_path(const std::string &path)
    {
        std::memcpy(kept, qffilter_layout_xml_path, sizeof kept);
        std::snprintf(qffilter_layout_xml_path, sizeof qffilter_layout_xml_path, "%s", path.c_str());
    }
    ~layout_path() { std::memcpy(qffilter_layout_xml_path, kept, sizeof kept); }
};

// The composer as the user daemon starts it with a blank 4 x 3 inch job for the image
// printer, the output as the test sets it; the rectangles on a second sheet, the only one
// chosen for printing.
class composer_output_test : public composer_print_test {
protected:
    void SetUp() override
    {
        composer_print_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(qf_test::write_file(work("job.ps"), "%!PS\n<< /PageSize [288 216] >> setpagedevice\nshowpage\n"));
        ppd_ = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
        job_file_ = work("job.ps");
        out_ = work("out.tif");
        args_ = {};
        args_.printer = "Image_TIFF";
        args_.queue = "0000";
        args_.jobid = 7;
        args_.user = "alice";
        args_.jobname = "rectangles";
        args_.ppdfile = ppd_.c_str();
        args_.psfile = job_file_.c_str();
        args_.options = "PageSize=Custom.4x3in Resolution=150x150dpi";
        args_.outprinter = "";
        args_.output_file = out_.c_str();
        args_.output_mode = QFOUT_FILE;
        args_.outsocket = -1;
        args_.copies = 1;
    }
    void TearDown() override
    {
        if (main_)
            main_->composed().pages.removeAll(borrowed_);
        composer_print_test::TearDown();
    }
    // Starts the composer with args_ and waits until Print is offered.
    void start_composer()
    {
        qf_test::queue_spool::queues = {{"Image_TIFF", "Image_TIFF"}};
        scene_ = new myCanvas();
        main_.reset(new Main(scene_, &args_));
        ASSERT_EQ(0, main_->initPrintjobClass(false, true)) << env_->log();
        ASSERT_EQ(0, main_->initMainClass());
        document &doc = main_->composed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 1 && main_->form().actionPrint->isEnabled(); },
                                    180000))
            << env_->log();
    }
    // Starts the composer and adds the rectangles on the second sheet, the one to print.
    void open_composer()
    {
        start_composer();
        if (HasFatalFailure())
            return;
        document &doc = main_->composed();
        auto run = [this](const std::string &c) { return sh(c); };
        auto in_work = [this](const std::string &f) { return work(f); };
        rectangles_.reset(new qf_test::layout_document({rectangle_sheet(run, in_work)}));
        borrowed_ = rectangles_->doc.pages[0];
        doc.pages.append(borrowed_);
        main_->form().checkPrintRange->setChecked(true);
        main_->form().edit_printrange->setText(QStringLiteral("2"));
    }
    // Presses Print in the toolbar.
    void press_print()
    {
        auto *button = qobject_cast<QToolButton *>(main_->form().toolBar->widgetForAction(main_->form().actionPrint));
        ASSERT_NE(nullptr, button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Waits until the print path has ended, well or not.
    bool print_ended(printmonitor *monitor)
    {
        return QTest::qWaitFor([&] { return monitor->done_percent() == 100 || monitor->error_code() != 0; }, 180000);
    }
    void check_rectangles()
    {
        auto run = [this](const std::string &c) { return sh(c); };
        auto in_work = [this](const std::string &f) { return work(f); };
        expect_rectangles(run, in_work);
    }

    std::string ppd_, job_file_, out_;
    qffilter_args args_;
    std::unique_ptr<qf_test::layout_document> rectangles_;
    page *borrowed_ = nullptr;
};

// One framed message of the print path's socket.
struct frame {
    std::string tag, payload;
};

// The messages in what a peer received: a header of four tag characters and a 32-bit
// big-endian length, then the payload. A cut message ends the list with the tag "CUT".
std::vector<frame> frames_of(const std::string &bytes)
{
    std::vector<frame> frames;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            frames.push_back({"CUT", ""});
            break;
        }
        const unsigned char *h = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        const size_t length = ((size_t)h[4] << 24) | ((size_t)h[5] << 16) | ((size_t)h[6] << 8) | h[7];
        if (bytes.size() - at - 8 < length) {
            frames.push_back({"CUT", ""});
            break;
        }
        frames.push_back({bytes.substr(at, 4), bytes.substr(at + 8, length)});
        at += 8 + length;
    }
    return frames;
}

} // namespace

// A PDF page added with Add files, placed as the import preset says (a sheet of its own, at its
// own size, centred), prints at the size and place the window shows it in.
TEST_F(composer_output_test, AnAddedPdfPagePrintsWhereTheWindowShowsIt)
{
    start_composer();
    ASSERT_FALSE(HasFatalFailure());
    // A page of 2 x 1.5 inches, red all over.
    ASSERT_TRUE(qf_test::write_file(work("red.ps"), "%!PS\n<< /PageSize [144 108] >> setpagedevice\n"
                                                      "1 0 0 setrgbcolor 0 0 144 108 rectfill showpage\n"));
    ASSERT_EQ(0, sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=red.pdf red.ps"));
    Main &m = *main_;
    document &doc = m.composed();
    qf_test::answer_next_modal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->accept(); });
    m.loadFile(QString::fromStdString(work("red.pdf")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.pages.size() == 2; }, 180000)) << env_->log();
    m.showSheet(1, true);
    const page &sheet = *doc.pages[1];
    ImageItem *item = nullptr;
    for (ImageItem *i : m.canvasItems())
        if (i->element && i->element->pg == &sheet)
            item = i;
    ASSERT_NE(nullptr, item);
    const QRectF shown = item->mapRectToScene(item->cropRect).translated(-sheet.offsetX, -sheet.offsetY);
    EXPECT_NEAR(100, shown.x(), 0.5);
    EXPECT_NEAR(75, shown.y(), 0.5);
    EXPECT_NEAR(200, shown.width(), 0.5);
    EXPECT_NEAR(150, shown.height(), 0.5);
    // Selected, its measure boxes give the page's size in the window's unit.
    item->setSelected(true);
    QCoreApplication::processEvents();
    EXPECT_NEAR(2 * unitFactor, m.form().spinW->value(), 0.01);
    EXPECT_NEAR(1.5 * unitFactor, m.form().spinH->value(), 0.01);
    item->setSelected(false);

    m.form().checkPrintRange->setChecked(true);
    m.form().edit_printrange->setText(QStringLiteral("2"));
    layout_path layout(work("qf1_1.tmp.xml"));
    press_print();
    printmonitor *monitor = m.printMonitor_();
    ASSERT_NE(nullptr, monitor);
    ASSERT_TRUE(print_ended(monitor)) << env_->log();
    ASSERT_EQ(0, monitor->error_code()) << env_->log();
    // What is not the white paper, at 150 dpi: the box the window shows.
    ASSERT_EQ(0, sh("convert out.tif -alpha off -colorspace sRGB -fuzz 10% -format '%@' info: > box.txt"));
    const std::string box = qf_test::read_file(work("box.txt"));
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_EQ(4, std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y)) << box;
    EXPECT_NEAR(shown.x() * 1.5, x, 1) << box;
    EXPECT_NEAR(shown.y() * 1.5, y, 1) << box;
    EXPECT_NEAR(shown.width() * 1.5, w, 1) << box;
    EXPECT_NEAR(shown.height() * 1.5, h, 1) << box;
    m.slot_printdialog_finished(0);
}

TEST_F(composer_output_test, PrintingToTheDaemonsSocketSendsTheSheetAsFramedRawData)
{
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    std::string received;
    std::thread peer([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = read(sv[1], buffer, sizeof buffer)) > 0)
            received.append(buffer, (size_t)n);
    });
    struct closer {
        int *sv;
        std::thread &peer;
        ~closer()
        {
            if (sv[0] >= 0)
                close(sv[0]);
            if (peer.joinable())
                peer.join();
            close(sv[1]);
        }
    } close_on_exit{sv, peer};
    args_.output_file = nullptr;
    args_.output_mode = QFOUT_SOCKET;
    args_.outsocket = sv[0];
    open_composer();
    ASSERT_FALSE(HasFatalFailure());
    layout_path path(work("qf1_1.tmp.xml"));
    press_print();
    printmonitor *monitor = main_->printMonitor_();
    ASSERT_NE(nullptr, monitor);
    ASSERT_TRUE(print_ended(monitor)) << env_->log();
    EXPECT_EQ(0, monitor->error_code()) << env_->log();
    // The job on the socket is the daemon's job.
    EXPECT_EQ(7, monitor->job_id());
    main_->slot_printdialog_finished(0);

    // The peer sees the end of the stream once the socket is closed.
    close(sv[0]);
    sv[0] = -1;
    peer.join();
    const std::vector<frame> frames = frames_of(received);
    ASSERT_GE(frames.size(), 3u) << received.size() << " bytes";
    EXPECT_EQ("BRAW", frames.front().tag);
    EXPECT_EQ(std::string(1, '\0'), frames.front().payload);
    EXPECT_EQ("ERAW", frames.back().tag);
    EXPECT_EQ(std::string(1, '\0'), frames.back().payload);
    std::string data;
    for (size_t i = 1; i + 1 < frames.size(); i++) {
        EXPECT_EQ("DATA", frames[i].tag) << i;
        data += frames[i].payload;
    }
    ASSERT_TRUE(qf_test::write_file(work("out.tif"), data));
    check_rectangles();
}

TEST_F(composer_output_test, APrintIntoAFileClosesItsMonitorByItselfAndAFailedOneWaitsForTheUser)
{
    // A file in a folder that does not exist cannot be opened: the print fails at its start.
    const std::string unwritable = work("missing/out.tif");
    args_.output_file = unwritable.c_str();
    open_composer();
    ASSERT_FALSE(HasFatalFailure());
    layout_path path(work("qf1_1.tmp.xml"));
    Main &m = *main_;
    press_print();
    QPointer<printmonitor> failed(m.printMonitor_());
    ASSERT_FALSE(failed.isNull());
    ASSERT_TRUE(print_ended(failed)) << env_->log();
    EXPECT_NE(0, failed->error_code());
    // More updates than a finished job stays for: the failure stays on screen.
    for (int i = 0; i <= MONITOR_FINISHED_UPDATES + 1; i++)
        failed->update_status();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(failed.isNull());
    EXPECT_EQ(failed.data(), m.printMonitor_());
    EXPECT_TRUE(failed->isVisible());
    auto *close = failed->findChild<QPushButton *>(QStringLiteral("but_close"));
    ASSERT_NE(nullptr, close);
    ASSERT_TRUE(close->isEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(nullptr, m.printMonitor_());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(failed.isNull());

    // Into a file that can be written: the monitor shows the end, then closes by itself.
    args_.output_file = out_.c_str();
    press_print();
    QPointer<printmonitor> printed(m.printMonitor_());
    ASSERT_FALSE(printed.isNull());
    QLabel *progress = printed->findChild<QLabel *>(QStringLiteral("label_progress"));
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(print_ended(printed)) << env_->log();
    EXPECT_EQ(0, printed->error_code()) << env_->log();
    QString last;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (printed)
            last = progress->text();
        return printed.isNull();
    }, 60000)) << last.toStdString();
    EXPECT_EQ(status_text(MONITOR_FINISHED), last);
    EXPECT_EQ(nullptr, m.printMonitor_());
    check_rectangles();
}

namespace {

// A directory whose disk is full: a tmpfs of a few KiB mounted on it and filled to the last
// byte. Where no tmpfs can be mounted (no right to), a limit on the size of the files this
// process writes stands for it while the disk is held full. Unmounted at the end.
struct full_disk {
    std::string dir;
    bool mounted = false;
    int error;   // what a write there fails with
    struct rlimit kept;
    void (*kept_handler)(int) = nullptr;

    explicit full_disk(const std::string &where) : dir(where)
    {
        mkdir(dir.c_str(), 0700);
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=0700") == 0;
        error = mounted ? ENOSPC : EFBIG;
        FILE *f = std::fopen(filler().c_str(), "w");
        if (f && mounted) {
            static const char block[512] = {0};
            while (std::fwrite(block, 1, sizeof block, f) == sizeof block && std::fflush(f) == 0) {
            }
        }
        if (f)
            std::fclose(f);
    }
    ~full_disk()
    {
        if (mounted)
            umount2(dir.c_str(), MNT_DETACH);
    }
    std::string filler() const { return dir + "/filler"; }
    // While the disk is held full, no file grows (without a tmpfs: past a few bytes).
    void hold()
    {
        if (mounted)
            return;
        getrlimit(RLIMIT_FSIZE, &kept);
        kept_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = kept;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    void release()
    {
        if (mounted)
            return;
        setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, kept_handler);
    }
    // Room again.
    bool make_room() { return unlink(filler().c_str()) == 0; }
};

} // namespace

TEST_F(composer_output_test, AFullDiskStopsThePrintAndKeepsTheLayoutForAnotherTry)
{
    open_composer();
    ASSERT_FALSE(HasFatalFailure());
    // The disk fills up while the composer runs.
    full_disk disk(work("full"));
    layout_path path(disk.dir + "/qf1_1.tmp.xml");
    Main &m = *main_;
    document &doc = m.composed();
    const QList<page *> sheets = doc.pages;
    const std::vector<page_element *> objects(borrowed_->elements.begin(), borrowed_->elements.end());
    const int undo = doc.undoStack.size();
    jobPrinted = false;
    QString shown;
    qf_test::press_ok_on_next_box(&shown);
    disk.hold();
    press_print();
    disk.release();
    EXPECT_EQ("<b>Error:</b><br/>The layout file could not be written<br/>" + disk.dir + "/qf1_1.tmp.xml: " +
                  std::strerror(disk.error),
              shown.toStdString());
    // Nothing is printed and nothing is left on the disk but what was there.
    EXPECT_EQ(nullptr, m.printMonitor_());
    EXPECT_FALSE(jobPrinted);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out_)));
    EXPECT_EQ(QStringList{QStringLiteral("filler")},
              QDir(QString::fromStdString(disk.dir)).entryList(QDir::Files | QDir::Hidden));
    // The window, the sheets, their objects and the undo stay as they were.
    EXPECT_TRUE(m.mainWindow().isVisible());
    EXPECT_EQ(sheets, doc.pages);
    EXPECT_EQ(objects, std::vector<page_element *>(borrowed_->elements.begin(), borrowed_->elements.end()));
    EXPECT_EQ(undo, doc.undoStack.size());

    // With room again the same layout prints.
    ASSERT_TRUE(disk.make_room());
    press_print();
    printmonitor *monitor = m.printMonitor_();
    ASSERT_NE(nullptr, monitor);
    EXPECT_TRUE(jobPrinted);
    ASSERT_TRUE(print_ended(monitor)) << env_->log();
    EXPECT_EQ(0, monitor->error_code()) << env_->log();
    check_rectangles();
    m.slot_printdialog_finished(0);
}

namespace {

// The composer printing into a queue of a private print server whose capture back end keeps
// the data; the queue is stopped, so that the job waits there until it is cancelled.
class composer_queue_test : public qf_test::cupsd_suite<composer_queue_test, composer_output_test> {
public:
    static bool add_queues(qf_test::cupsd_harness &cupsd)
    {
        return cupsd.add_queue("Photo") && cupsd.cups_command({"cupsdisable", "Photo"}) == 0;
    }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The outside monitor program is a stand-in that records its arguments.
        const char *old = std::getenv("PATH");
        monitor_path_.set((std::string(QF_TEST_SOURCE_DIR) + "/composer/sources/standins:" +
                           (old ? old : "/usr/bin:/bin"))
                              .c_str());
        record_.set(work("monitor-argv").c_str());
        args_.output_file = nullptr;
        args_.output_mode = QFOUT_PRINTER;
        args_.outprinter = "Photo";
    }
    qf_test::scoped_env monitor_path_{"PATH"}, record_{"QF_MONITOR_RECORD"};
};

} // namespace

TEST_F(composer_queue_test, TheMonitorFollowsTheQueuesJobAndCancelsIt)
{
    open_composer();
    ASSERT_FALSE(HasFatalFailure());
    layout_path path(work("qf1_1.tmp.xml"));
    Main &m = *main_;
    press_print();
    printmonitor *monitor = m.printMonitor_();
    ASSERT_NE(nullptr, monitor);
    QPointer<printmonitor> alive(monitor);
    EXPECT_EQ("Photo", monitor->queue().toStdString());
    ASSERT_TRUE(print_ended(monitor)) << env_->log();
    EXPECT_EQ(0, monitor->error_code()) << env_->log();
    // The monitor follows the job the print made in the queue, which waits there.
    const int id = cupsd_->newest_job("Photo");
    ASSERT_GT(id, 0);
    EXPECT_EQ(id, monitor->job_id());
    std::string waiting;
    EXPECT_EQ(0, cupsd_->cups_command({"lpstat", "-o", "Photo"}, &waiting));
    EXPECT_NE(std::string::npos, waiting.find("Photo-" + std::to_string(id) + " ")) << waiting;

    // The spooler button starts the outside monitor on the queue.
    auto *spooler = monitor->findChild<QPushButton *>(QStringLiteral("but_spoolerwindow"));
    ASSERT_NE(nullptr, spooler);
    QTest::mouseClick(spooler, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(work("monitor-argv"))); }, 30000));
    EXPECT_EQ("-PPhoto\n", qf_test::read_file(work("monitor-argv")));

    // Cancel, confirmed, cancels the job in the queue; the monitor then closes.
    auto *cancel = monitor->findChild<QPushButton *>(QStringLiteral("but_cancel"));
    ASSERT_NE(nullptr, cancel);
    ASSERT_TRUE(cancel->isEnabled());
    QString asked;
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        asked = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ("Do you really want to cancel the print job?", asked.toStdString());
    EXPECT_EQ("canceled", qf_test::cupsd_harness::final_state(id));
    std::string left;
    EXPECT_EQ(0, cupsd_->cups_command({"lpstat", "-o", "Photo"}, &left));
    EXPECT_EQ("", left);
    EXPECT_TRUE(qf_test::gone_in_event_loop(alive));
}

TEST_F(composer_queue_test, AJobThatEndsWhileACancelQuestionWaitsClosesTheMonitorOnceAnswered)
{
    open_composer();
    ASSERT_FALSE(HasFatalFailure());
    layout_path path(work("qf1_1.tmp.xml"));
    Main &m = *main_;
    press_print();
    printmonitor *monitor = m.printMonitor_();
    ASSERT_NE(nullptr, monitor);
    ASSERT_TRUE(print_ended(monitor)) << env_->log();
    const int id = cupsd_->newest_job("Photo");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->job_id() == id; }, 30000));
    QPointer<printmonitor> alive(monitor);

    // The user presses Cancel and leaves the question open; meanwhile the job ends in the
    // queue, and the monitor sees it ended for longer than it waits before it is done.
    bool ended_in_queue = false;
    int input_after_end = 0;
    int seen_when_answered = -1;
    QString asked;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!ended_in_queue) {
            ended_in_queue = true;
            cupsd_->cups_command({"cancel", "Photo-" + std::to_string(id)});
            return;
        }
        if (!alive || alive->finished_count() <= MONITOR_FINISHED_UPDATES)
            return;
        // The user moves the mouse over the question for a while before answering: the
        // events wake the question's event loop.
        if (++input_after_end < 5) {
            QCoreApplication::postEvent(box, new QEvent(QEvent::User));
            return;
        }
        user.stop();
        seen_when_answered = alive->finished_count();
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    user.start();
    QTest::mouseClick(monitor->findChild<QPushButton *>(QStringLiteral("but_cancel")), Qt::LeftButton);
    user.stop();
    EXPECT_EQ("Do you really want to cancel the print job?", asked.toStdString());
    EXPECT_GT(seen_when_answered, MONITOR_FINISHED_UPDATES);
    EXPECT_EQ("canceled", qf_test::cupsd_harness::final_state(id));
    // Once answered, the monitor is done and goes.
    EXPECT_EQ(nullptr, m.printMonitor_());
    EXPECT_TRUE(qf_test::gone_in_event_loop(alive));
}
