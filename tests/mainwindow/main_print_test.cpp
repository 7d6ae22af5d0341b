// Tests of printing from the composer: the page ranges with odd and even sheets, the free
// names of files taken over, the print road (chosen sheets in the layout file, the shown
// sheet stacked from the bottom up, nothing printed when nothing is chosen or the layout file
// cannot be written), and the print reports reaching the monitor, with Print + Exit.
#include "mainwindow/main_fixture.h"
#include "mainwindow/layout_fixture.h"
#include "mainwindow/page_ranges.h"
#include "mainwindow/save_path.h"

#include "job/qffilter_args.h"
#include "sources/printmonitor.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <cstring>
#include <sys/stat.h>

namespace {

using qf_test::main_test;
using qf_test::placed_object;
using qf_test::sheet_spec;
using qf_test::whole;

std::string marked(const QByteArray &selection)
{
    std::string s;
    for (int i = 0; i < selection.size(); i++)
        if (selection.at(i))
            s += (s.empty() ? "" : ",") + std::to_string(i + 1);
    return s;
}

// The source pages of the objects in the layout file, in file order, one sheet per group.
std::string written_sheets(const std::string &xml)
{
    std::string s;
    const QString text = QString::fromStdString(xml);
    for (const QString &sheet : text.split(QStringLiteral("<Page>"), Qt::SkipEmptyParts).mid(1)) {
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("<SourcePage>(\\d+)</SourcePage>")).globalMatch(sheet);
        QStringList pages;
        while (it.hasNext())
            pages << it.next().captured(1);
        s += "[" + pages.join(QLatin1Char(' ')).toStdString() + "]";
    }
    return s;
}

// A job page whose object shows source page n with the stacking value z.
placed_object job_page(int n, int z = 1000)
{
    placed_object o = whole(image_kind_job, 827, 1169.3, 0, 0, 827, 1169.3);
    o.sourcePage = n;
    o.z = z;
    return o;
}

sheet_spec sheet_of(const std::vector<placed_object> &objects)
{
    sheet_spec s;
    s.objects = objects;
    return s;
}

// Keeps the process's layout file path and puts it back.
struct layout_path {
    char before[sizeof qffilter_layout_xml_path];
    layout_path(const std::string &path)
    {
        std::memcpy(before, qffilter_layout_xml_path, sizeof before);
        std::snprintf(qffilter_layout_xml_path, sizeof qffilter_layout_xml_path, "%s", path.c_str());
    }
    ~layout_path() { std::memcpy(qffilter_layout_xml_path, before, sizeof before); }
};

} // namespace

TEST(page_ranges, RangesPickSheetsOfTheChosenParity)
{
    struct range_case {
        const char *text;
        int n, mode;
        const char *sheets;
    } cases[] = {
        {"1-", 5, pages_all, "1,2,3,4,5"},
        {"2-4", 5, pages_all, "2,3,4"},
        {"4-2", 5, pages_all, "2,3,4"},
        {"3", 5, pages_all, "3"},
        {"6", 5, pages_all, ""},
        {"6-", 5, pages_all, ""},
        {"2-", 5, pages_all, "2,3,4,5"},
        {"0", 5, pages_all, "1"},
        {"0-0", 5, pages_all, "1,2,3,4,5"},
        {"5-0", 7, pages_all, "5,6,7"},
        {"1, 3", 5, pages_all, "1,3"},
        {"1-3,2-5", 5, pages_all, "1,2,3,4,5"},
        {"3-9", 5, pages_all, "3,4,5"},
        {",", 5, pages_all, "1"},
        {"x-2", 5, pages_all, "1,2"},
        {"1-6", 6, pages_odd, "1,3,5"},
        {"1-6", 6, 3, "1,3,5"},
        {"1-6", 6, pages_even, "2,4,6"},
        {"2", 6, pages_odd, ""},
        {"1-", 0, pages_all, ""},
        {"0-0", 0, pages_all, ""},
    };
    for (const range_case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " of " + std::to_string(c.n) + " mode " + std::to_string(c.mode));
        // A selection of an earlier print is cleared first.
        QByteArray selection(c.n, 1);
        const int count = parsePageRanges(QString::fromLatin1(c.text), selection, c.n, c.mode);
        EXPECT_EQ(c.sheets, marked(selection));
        EXPECT_EQ((int)std::count(selection.begin(), selection.end(), 1), count);
    }
}

TEST_F(main_test, FilesTakenOverGetFreeNamesThatNoOneElseTakes)
{
    Main &m = make_main();
    ASSERT_EQ(0, m.initMainClass());
    const QDir &dir = m.cacheDirectory();
    struct name_case {
        const char *source, *extension;
        std::vector<std::string> present;
        const char *name;
    } cases[] = {
        {"/hot/photo_007.jpg", "jpg", {}, "photo_000.jpg"},
        {"/hot/photo_007.jpg", "jpg", {"photo_000.jpg"}, "photo_001.jpg"},
        {"/hot/a.b.tif", "tif", {}, "a_000.tif"},
        {"/hot/scan_12.png", "png", {}, "scan_12_000.png"},
        {"/hot/_123.pdf", "pdf", {}, "_000.pdf"},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.source);
        for (const QString &f : dir.entryList(QDir::Files))
            QFile::remove(dir.absoluteFilePath(f));
        for (const std::string &p : c.present)
            ASSERT_TRUE(qf_test::write_file(dir.absoluteFilePath(QString::fromStdString(p)).toStdString(), "x"));
        const QString path = m.getSavePath(QString::fromLatin1(c.source), QString::fromLatin1(c.extension));
        EXPECT_EQ(dir.absoluteFilePath(QString::fromLatin1(c.name)).toStdString(), path.toStdString());
        // The name is taken: an empty file of the user's own.
        struct stat st;
        ASSERT_EQ(0, lstat(path.toLocal8Bit().constData(), &st));
        EXPECT_EQ(0, st.st_size);
        EXPECT_EQ(0600, (int)(st.st_mode & 07777));
    }
    // Past 999 the counter goes on, and a second request never gets the first one's name.
    for (const QString &f : dir.entryList(QDir::Files))
        QFile::remove(dir.absoluteFilePath(f));
    for (int i = 0; i < 1000; i++)
        ASSERT_TRUE(qf_test::write_file(dir.absoluteFilePath(QString::asprintf("p_%03d.jpg", i)).toStdString(), "x"));
    EXPECT_EQ(dir.absoluteFilePath(QStringLiteral("p_1000.jpg")), m.getSavePath(QStringLiteral("p_999.jpg"), QStringLiteral("jpg")));
    EXPECT_EQ(dir.absoluteFilePath(QStringLiteral("p_1001.jpg")), m.getSavePath(QStringLiteral("p_999.jpg"), QStringLiteral("jpg")));
    // A directory that cannot hold the file gives no name.
    EXPECT_TRUE(take_free_save_path(QDir(QString::fromStdString(env_->path("gone"))), QStringLiteral("a.jpg"),
                                    QStringLiteral("jpg")).isEmpty());
}

TEST_F(main_test, PrintWritesTheChosenSheetsWithTheShownSheetStackedFromTheBottomUp)
{
    Main &m = make_main();
    layout_path path(env_->path("layout.xml"));
    struct print_case {
        int parity;
        const char *range;   // none: every sheet
        bool reverse;
        const char *sheets;  // source pages per written sheet, in file order
    } cases[] = {
        {pages_all, nullptr, false, "[0][5 3 4][2][6]"},
        {pages_odd, nullptr, true, "[2][0]"},
        {pages_even, "1-3", false, "[5 3 4]"},
        {pages_all, "4, 1", true, "[6][0]"},
    };
    for (const print_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.parity) + (c.range ? c.range : "") + (c.reverse ? " r" : ""));
        // The second sheet is shown; its objects were placed in another order than they stack.
        qf_test::layout_document objects({sheet_of({job_page(0)}),
                                          sheet_of({job_page(3, 300), job_page(4, 400), job_page(5, 100)}),
                                          sheet_of({job_page(2)}), sheet_of({job_page(6)})});
        document &doc = m.composed();
        doc.pages = objects.doc.pages;
        m.composed().currentPage = 1;
        m.form().comboPages->setCurrentIndex(c.parity);
        m.form().checkPrintRange->setChecked(c.range != nullptr);
        if (c.range)
            m.form().edit_printrange->setText(QString::fromLatin1(c.range));
        m.form().checkReverseOrder->setChecked(c.reverse);
        jobPrinted = false;
        m.on_but_print_clicked(14);
        EXPECT_EQ(c.sheets, written_sheets(qf_test::read_file(env_->path("layout.xml"))));
        EXPECT_TRUE(jobPrinted);
        // Without a print job nothing more happens.
        EXPECT_EQ(nullptr, m.printMonitor_());
        doc.pages.clear();
    }
}

TEST_F(main_test, NothingChosenOrAnUnwritableLayoutFilePrintsNothingAndKeepsTheLayout)
{
    Main &m = make_main();
    const std::string gone = env_->path("gone/layout.xml");
    struct refusal_case {
        int sheets;
        const char *range;
        std::string path;
        std::string text;
    } cases[] = {
        {0, "1-", env_->path("layout.xml"), "<b>Notice:</b><br/>No pages are available or selected for printing"},
        {3, "6", env_->path("layout.xml"), "<b>Notice:</b><br/>No pages are available or selected for printing"},
        {3, "1-", gone,
         "<b>Error:</b><br/>The layout file could not be written<br/>" + gone + ": " + std::strerror(ENOENT)},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.text);
        layout_path path(c.path);
        std::vector<sheet_spec> sheets;
        for (int i = 0; i < c.sheets; i++)
            sheets.push_back(sheet_of({job_page(i)}));
        qf_test::layout_document objects(sheets);
        document &doc = m.composed();
        doc.pages = objects.doc.pages;
        const QList<page *> before = doc.pages;
        const int undo_before = m.composed().undoStack.size();
        m.form().checkPrintRange->setChecked(true);
        m.form().edit_printrange->setText(QString::fromLatin1(c.range));
        jobPrinted = false;
        QString shown;
        qf_test::press_ok_on_next_box(&shown);
        m.on_but_print_clicked(14);
        EXPECT_EQ(c.text, shown.toStdString());
        EXPECT_FALSE(jobPrinted);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path)));
        EXPECT_EQ(before, doc.pages);
        EXPECT_EQ(undo_before, m.composed().undoStack.size());
        EXPECT_TRUE(m.mainWindow().isVisible());
        doc.pages.clear();
    }
}

TEST_F(main_test, TheMonitorFollowsTheOpenJobAndIsDoneOnlyAtTheEnd)
{
    qf_test::queue_spool::queues = {{"Image_File", "files-q"}};
    Main &m = make_main();
    ASSERT_EQ(0, m.initPrintjobClass(true, false)) << env_->log();
    ASSERT_EQ(1, m.selectPrinter(true, false));
    layout_path path(env_->path("layout.xml"));
    qf_test::layout_document objects({sheet_of({job_page(0)}), sheet_of({job_page(1)})});
    const QList<page *> own = m.composed().pages;
    m.composed().pages = objects.doc.pages;
    struct report { int result, job; };
    struct report_case {
        const char *what;
        std::vector<report> reports;
        int job_after_first, done_after_first;   // the monitor after the first report
        int done, error;                         // and after the last; error -2: released
        const char *closed_with;                 // the button that ends a failed print's monitor
    } cases[] = {
        {"into a queue", {{0, 7}, {0, -1}}, 7, 0, 100, 0, nullptr},
        {"into a file", {{0, -1}, {0, -1}}, -1, 0, 100, 0, nullptr},
        {"no more pages", {{0, -1}, {QF_NO_MORE_PAGES, -1}}, -1, 0, 100, 0, nullptr},
        {"a failed print", {{0, 4}, {QF_WRITE_FAILED, -1}}, 4, 0, 0, QF_WRITE_FAILED, "but_cancel"},
        {"a failed set-up", {{QF_NO_SERVER, -1}}, -1, 0, 0, QF_NO_SERVER, "but_close"},
        {"cancelled", {{0, 3}, {QF_ABORTED, -1}}, 3, 0, 0, -2, nullptr},
    };
    for (const report_case &c : cases) {
        SCOPED_TRACE(c.what);
        m.on_but_print_clicked(14);
        printmonitor *monitor = m.printMonitor_();
        ASSERT_NE(nullptr, monitor);
        EXPECT_TRUE(monitor->isModal());
        EXPECT_FALSE(monitor->exit_when_finished());
        QPointer<printmonitor> alive(monitor);
        for (size_t i = 0; i < c.reports.size(); i++) {
            m.printing_finished(c.reports[i].result, c.reports[i].job);
            if (i == 0 && c.reports.size() > 1) {
                EXPECT_EQ(c.job_after_first, monitor->job_id());
                EXPECT_EQ(c.done_after_first, monitor->done_percent());
            }
        }
        if (c.error == -2) {
            // A cancelled print closes its monitor.
            EXPECT_EQ(nullptr, m.printMonitor_());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(alive.isNull());
            continue;
        }
        ASSERT_EQ(monitor, m.printMonitor_());
        EXPECT_EQ(c.done, monitor->done_percent());
        EXPECT_EQ(c.error, monitor->error_code());
        EXPECT_EQ(c.error == 0 ? 0 : c.error & 0xff, m.printExitStatus() & 0xff);
        if (c.closed_with) {
            // The failure is shown, and both buttons still end the monitor: Cancel after its
            // question, Close at once.
            monitor->update_status();
            auto *cancel = monitor->findChild<QPushButton *>(QStringLiteral("but_cancel"));
            auto *close = monitor->findChild<QPushButton *>(QStringLiteral("but_close"));
            EXPECT_TRUE(cancel->isEnabled());
            EXPECT_TRUE(close->isEnabled());
            auto *button = monitor->findChild<QPushButton *>(QString::fromLatin1(c.closed_with));
            if (button == cancel)
                qf_test::answer_next_modal([](QWidget *w) {
                    if (auto *box = qobject_cast<QMessageBox *>(w))
                        box->button(QMessageBox::Yes)->click();
                });
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            m.slot_printdialog_finished(0);
        }
        EXPECT_EQ(nullptr, m.printMonitor_());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }

    // Print + Exit: the window hides, the composer waits until the monitor is done and then
    // ends; after a failed print with a failure, so that the daemon prints the job itself,
    // after one the user cancelled with 0, and the next print starts clean.
    const struct {
        const char *what;
        int result;
        int status;
    } exits[] = {
        {"a failed print", QF_WRITE_FAILED, QF_WRITE_FAILED},
        {"a failed print whose code reads as 0", -256, 1},
        {"cancelled", QF_ABORTED, 0},
        {"printed", QF_OK, 0},
    };
    for (const auto &e : exits) {
        SCOPED_TRACE(e.what);
        m.on_but_print_clicked(15);
        ASSERT_NE(nullptr, m.printMonitor_());
        EXPECT_TRUE(m.printMonitor_()->exit_when_finished());
        EXPECT_FALSE(m.mainWindow().isVisible());
        EXPECT_EQ(0, m.printExitStatus());
        // The reports and the monitor's end reach the running event loop.
        QTimer::singleShot(0, [&] {
            m.printing_finished(0, -1);
            m.printing_finished(e.result, -1);
            if (m.printMonitor_())
                m.slot_printdialog_finished(0);
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        limit.start(20000);
        EXPECT_EQ(e.status, QCoreApplication::exec());
        EXPECT_EQ(nullptr, m.printMonitor_());
        EXPECT_EQ(e.status, m.printExitStatus());
    }
    m.composed().pages = own;
}
