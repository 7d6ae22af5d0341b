// Tests of files added as sources: handed on only once the window is ready and then in order,
// each with the mode its suffix gives; the add-files dialog with its filter, its choice and
// its cancel; and the PDF import options dialog: its widgets, its page range and option bits,
// its plain-text heading, and documents made by Ghostscript read through the real readers up
// to the layout file.
#include "mainwindow/main_fixture.h"

#include "common/cupsd_harness.h"
#include "editor/ImageItem.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/layout_xml_writer.h"
#include "mainwindow/recording_main.h"
#include "sources/pdf_document.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QErrorMessage>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

namespace {

using qf_test::main_test;
using qf_test::recording_main;
using qf_test::run_program;

// The upper bound for waits on real readers and programs, three minutes in milliseconds.
// QTest::qWaitFor returns as soon as its condition holds, so only a failing run uses it up.
constexpr int wait_ms = 180000;

// Adds to the shared fixture a window whose start-up is left to the test, since some cases need to
// act before initMainClass runs, and a maker of small documents.
class main_addfiles_test : public main_test {
protected:
    // A window of a new document on the file printer, not yet started up.
    recording_main &window() { return window_on_file_printer<recording_main>(); }
    // A PostScript file of count pages made into PDF or EPS by Ghostscript.
    std::string made_by_ghostscript(const char *device, const char *name, int count)
    {
        // The page size is set once, before the first page, and holds for those that follow: 144
        // by 216 points is 2 by 3 inches.
        std::string ps = "%!PS\n<< /PageSize [144 216] >> setpagedevice\n";
        // One blue bar per page, widening by 10 points so that the pages differ: 20, 30 and 40 for
        // a count of 3. showpage ends the page, so count also becomes the number of pages.
        for (int i = 0; i < count; i++)
            ps += "0 0 1 setrgbcolor 10 10 " + std::to_string(20 + 10 * i) + " 40 rectfill showpage\n";
        // The output name with ".ps" added names the input, three.pdf.ps for three.pdf, so the two
        // files cannot collide.
        const std::string in = env_->path(std::string(name) + ".ps"), out = env_->path(name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(qf_test::write_file(in, ps));
        // -dBATCH and -dNOPAUSE make Ghostscript run through the pages and exit instead of waiting
        // for a key, which would hang the test.
        EXPECT_EQ(0, run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", std::string("-sDEVICE=") + device,
                                  "-sOutputFile=" + out, in}));
        return out;
    }
};

TEST_F(main_addfiles_test, FilesWaitForTheWindowThenGoInOrderWithTheModeOfTheirSuffix)
{
    // The suffix decides whatever its case: pdf, eps and ps give 4096, the rest 0. The last rows
    // are the edges: no suffix at all, only the final suffix counting in x.pdf.txt, and a dot in
    // the folder's name not counting.
    struct row {
        const char *file;
        int mode;
    } rows[] = {
        {"a.pdf", 4096}, {"B.PDF", 4096}, {"c.Eps", 4096}, {"d.ps", 4096},  {"e.png", 0},
        {"f.JPG", 0},    {"g.gif", 0},    {"noext", 0},    {"x.pdf.txt", 0}, {"dir.pdf/page", 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.mode, Main::loadModeOf(QString::fromLatin1(r.file))) << r.file;

    // initMainClass has not been run yet, so these three files must be held back in the pending
    // list rather than handed to a reader.
    recording_main &m = window();
    for (const char *f : {"/p/one.PDF", "/p/two.png", "/p/three.eps"})
        m.loadFile(QString::fromLatin1(f));
    EXPECT_TRUE(m.calls.empty());
    EXPECT_EQ(3, m.pendingFileList().size());
    // Start-up itself empties the pending list; the test runs no event loop of its own before
    // checking the calls.
    ASSERT_EQ(0, m.initMainClass());
    const std::vector<std::string> handed = {"refineThread one.PDF 4096", "refineThread two.png 0",
                                             "refineThread three.eps 4096"};
    EXPECT_EQ(handed, m.files());
    EXPECT_TRUE(m.pendingFileList().isEmpty());
    // After start-up a file goes straight through. The summary lines carry just the file's name,
    // so the full path is checked separately on the recorded call.
    m.loadFile(QStringLiteral("/p/four.Ps"));
    ASSERT_EQ(4u, m.calls.size());
    EXPECT_EQ("refineThread four.Ps 4096", m.files()[3]);
    EXPECT_EQ("/p/four.Ps", m.calls[3].path);
}

TEST_F(main_addfiles_test, TheAddFilesDialogHandsOnTheChosenFilesAtOnceAndCancelKeepsTheFolder)
{
    const std::string dir = env_->path("pictures");
    ASSERT_EQ(0, run_program({"mkdir", "-p", dir}));
    // The files hold only their own names: this test looks at what is handed on and not at what a
    // reader makes of it.
    for (const char *f : {"b.pdf", "a.png", "c.JPEG"})
        ASSERT_TRUE(qf_test::write_file(dir + "/" + f, f));
    recording_main &m = window();
    ASSERT_EQ(0, m.initMainClass());
    EXPECT_TRUE(m.form().button_addFiles->isEnabled());

    // No event is handled between two files: a zero timer started at the first has not run
    // by the last.
    bool between = false, ran = false;
    // The hook runs once a call is recorded, so the size is 1 at the first file. A zero timer
    // fires only when the event loop turns; if ran is already true at the second or third file,
    // events were handled in between.
    m.onCall = [&]() {
        if (m.calls.size() == 1)
            QTimer::singleShot(0, [&]() { ran = true; });
        else if (ran)
            between = true;
    };
    std::string filter;
    // The answer is set up before the click, because the click opens a modal dialog and does not
    // return until that is closed.
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(nullptr, d);
        filter = d->nameFilters().join(QStringLiteral(";;")).toStdString();
        // Only Qt's own dialog is made of widgets the test can drive; a native one would not take
        // the selection below.
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(QFileDialog::ExistingFiles, d->fileMode());
        d->setDirectory(QString::fromStdString(dir));
        // Several files are given the way the dialog's name field writes them: quoted names
        // separated by blanks, relative to the folder just set.
        d->selectFile(QStringLiteral("\"b.pdf\" \"a.png\" \"c.JPEG\""));
        // accept is protected in QFileDialog but public in QDialog. The cast gets past that, and
        // as the function is virtual the file dialog's own version still runs.
        static_cast<QDialog *>(d)->accept();
    });
    QTest::mouseClick(m.form().button_addFiles, Qt::LeftButton);
    const std::vector<std::string> handed = {"refineThread b.pdf 4096", "refineThread a.png 0",
                                             "refineThread c.JPEG 0"};
    EXPECT_EQ(handed, m.files());
    EXPECT_FALSE(between);
    EXPECT_EQ(dir, m.lastFileDirectory().toStdString());
    // The JPEG pattern is a pattern, with its dot.
    EXPECT_NE(std::string::npos, filter.find(" *.JPG *.JPEG *.jpe ")) << filter;
    // The leading blank makes this match a pattern that starts with "*JPEG", that is, one lacking
    // its dot.
    EXPECT_EQ(std::string::npos, filter.find(" *JPEG")) << filter;
    EXPECT_NE(std::string::npos, filter.find("All files(*)")) << filter;

    // Cancelled: nothing handed on, the folder kept.
    m.onCall = nullptr;
    // Emptied so that the check after the cancel sees only calls made by the second dialog.
    m.calls.clear();
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(nullptr, d);
        // The second dialog must open in the folder of the first choice. It is then moved to the
        // root before being rejected, so a folder stored on cancel would show up in the last
        // check.
        EXPECT_EQ(dir, d->directory().absolutePath().toStdString());
        d->setDirectory(QStringLiteral("/"));
        d->reject();
    });
    QTest::mouseClick(m.form().button_addFiles, Qt::LeftButton);
    EXPECT_TRUE(m.calls.empty());
    EXPECT_EQ(dir, m.lastFileDirectory().toStdString());
}

TEST_F(main_addfiles_test, TheImportOptionsDialogGivesTheRangeAndTheOptionBits)
{
    recording_main &m = window();
    ASSERT_EQ(0, m.initMainClass());
    // The name holds markup to prove it is not rendered, the seven pages set the range of both
    // boxes, and the id 3 must come back in the recorded call.
    pdf_document doc;
    doc.display_name = QStringLiteral("<b>Report</b>");
    doc.page_count = 7;
    doc.document_id = 3;

    // The form as the user meets it, and the heading as plain text.
    qf_test::answer_next_modal([&](QWidget *modal) {
        // A null text marks a widget that is checked only for its presence and class.
        struct widget_row {
            const char *name, *cls, *text;
        } rows[] = {
            {"label_2", "QLabel", "Please choose:"},
            {"label_3", "QLabel", "Import pages"},
            {"spinBox_firstPage", "QSpinBox", nullptr},
            {"label_4", "QLabel", "to"},
            {"spinBox_lastPage", "QSpinBox", nullptr},
            {"label_5", "QLabel", "Import size:"},
            {"rb_fitToDocument", "QRadioButton", "Fit to document page size"},
            {"rb_originalSize", "QRadioButton", "Keep original size"},
            {"rb_shrinkToDocument", "QRadioButton", "Shrink to document page size"},
            {"cb_appendToDocument", "QCheckBox", "Append pages to document"},
            {"cb_autoRotate", "QCheckBox", "Autorotate"},
            {"buttonBox", "QDialogButtonBox", nullptr},
        };
        for (const widget_row &r : rows) {
            QWidget *w = modal->findChild<QWidget *>(QString::fromLatin1(r.name));
            ASSERT_NE(nullptr, w) << r.name;
            EXPECT_STREQ(r.cls, w->metaObject()->className()) << r.name;
            // Radio buttons and check boxes are both QAbstractButton, so one branch reads either;
            // labels take the next one. The test of r.text keeps a null pointer out of the string
            // comparison.
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && r.text) {
                EXPECT_EQ(r.text, b->text().toStdString());
            }
            if (auto *l = qobject_cast<QLabel *>(w); l && r.text) {
                EXPECT_EQ(r.text, l->text().toStdString());
            }
        }
        EXPECT_EQ("Quillforge", modal->windowTitle().toStdString());
        EXPECT_TRUE(modal->windowFlags() & Qt::WindowStaysOnTopHint);
        auto *header = modal->findChild<QLabel *>(QStringLiteral("label_header"));
        EXPECT_EQ(Qt::PlainText, header->textFormat());
        EXPECT_EQ("Importing document '<b>Report</b>' with 7 pages", header->text().toStdString());
        qobject_cast<QDialog *>(modal)->accept();
    });
    EXPECT_EQ(0, m.slot_request_PdfOptions(&doc));

    // One pass through the dialog and what it must yield. The size choice and the two check boxes
    // add up in options: original size with rotate is 20, append adds 2 to make 22, and shrink
    // with append is 10, so shrink counts 8; fit counts 0.
    struct choice {
        const char *what;
        int first, last;            // typed; 0 leaves the preset
        const char *size;           // radio button to press, or null
        bool append, rotate;
        bool ok;
        int result, from, to, options;
    } choices[] = {
        {"as preset", 0, 0, nullptr, true, true, true, 0, 1, 7, 22},
        {"a reversed range", 5, 2, nullptr, true, true, true, 0, 2, 5, 22},
        {"fit, nothing checked", 3, 3, "rb_fitToDocument", false, false, true, 0, 3, 3, 0},
        {"shrink and append", 2, 6, "rb_shrinkToDocument", true, false, true, 0, 2, 6, 10},
        {"original size and rotate", 0, 0, "rb_originalSize", false, true, true, 0, 1, 7, 20},
        {"cancelled", 2, 3, nullptr, true, true, false, -1, 0, 0, -5},
    };
    for (const choice &c : choices) {
        SCOPED_TRACE(c.what);
        m.calls.clear();
        // A value no accepted row expects. Accepting must overwrite it, and the cancelled row
        // expects it unchanged.
        doc.option_flags = -5;
        qf_test::answer_next_modal([&](QWidget *modal) {
            auto *first = modal->findChild<QSpinBox *>(QStringLiteral("spinBox_firstPage"));
            auto *last = modal->findChild<QSpinBox *>(QStringLiteral("spinBox_lastPage"));
            // Checked in each row, so a range typed for one import must not carry over to the
            // next: the boxes start again at 1 and 7.
            for (QSpinBox *box : {first, last}) {
                EXPECT_EQ(1, box->minimum());
                EXPECT_EQ(7, box->maximum());
            }
            EXPECT_EQ(1, first->value());
            EXPECT_EQ(7, last->value());
            // Zero lies below the boxes' minimum of 1, so it can serve as the mark for "leave
            // alone".
            if (c.first)
                first->setValue(c.first);
            // In the reversed row the boxes are given 5 and 2, and the call must still carry 2 to
            // 5.
            if (c.last)
                last->setValue(c.last);
            if (c.size)
                modal->findChild<QRadioButton *>(QString::fromLatin1(c.size))->click();
            modal->findChild<QCheckBox *>(QStringLiteral("cb_appendToDocument"))->setChecked(c.append);
            modal->findChild<QCheckBox *>(QStringLiteral("cb_autoRotate"))->setChecked(c.rotate);
            auto *box = modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            // The real button is pressed, so the path from the button box to the dialog's result
            // is tested too.
            box->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        EXPECT_EQ(c.result, m.slot_request_PdfOptions(&doc));
        EXPECT_EQ(c.options, doc.option_flags);
        // A cancelled import returns -1 and asks no reader, so there is no call to look into.
        if (!c.ok) {
            EXPECT_TRUE(m.calls.empty());
            continue;
        }
        ASSERT_EQ(1u, m.calls.size());
        EXPECT_EQ("refineThread", m.calls[0].reader);
        EXPECT_EQ(3, m.calls[0].docId);
        EXPECT_EQ(c.from, m.calls[0].first);
        EXPECT_EQ(c.to, m.calls[0].last);
    }

    // A one-page document: both boxes fixed at 1.
    doc.page_count = 1;
    qf_test::answer_next_modal([&](QWidget *modal) {
        for (const char *name : {"spinBox_firstPage", "spinBox_lastPage"}) {
            auto *box = modal->findChild<QSpinBox *>(QString::fromLatin1(name));
            EXPECT_EQ(1, box->minimum()) << name;
            EXPECT_EQ(1, box->maximum()) << name;
            EXPECT_EQ(1, box->value()) << name;
        }
        qobject_cast<QDialog *>(modal)->accept();
    });
    EXPECT_EQ(0, m.slot_request_PdfOptions(&doc));
}

TEST_F(main_addfiles_test, GhostscriptDocumentsComeThroughTheReadersIntoTheLayout)
{
    // The programs are named without a folder, so PATH is set before the first of them runs.
    qf_test::scoped_env path("PATH");
    path.set(qf_test::gsmorv_search_path().c_str());
    const std::string pdf = made_by_ghostscript("pdfwrite", "three.pdf", 3);
    const std::string eps = made_by_ghostscript("eps2write", "one.eps", 1);
    std::string info;
    ASSERT_EQ(0, run_program({"pdfinfo", pdf}, &info));
    const size_t at = info.find("Pages:");
    ASSERT_NE(std::string::npos, at) << info;
    // "Pages:" is six characters long, so the number is read from just after the colon; atoi skips
    // the blanks before it.
    const int pages = std::atoi(info.c_str() + at + 6);
    EXPECT_EQ(3, pages);

    recording_main &m = window();
    // With forwarding on, the requests go on to the real readers instead of only being recorded.
    m.forward = true;
    ASSERT_EQ(0, m.initMainClass());
    document &doc = m.composed();
    int shownMaximum = 0;
    // Set up before the load: the options dialog opens while the wait below runs the event loop.
    // Its upper page limit is kept to be compared with pdfinfo's count.
    qf_test::answer_next_modal([&](QWidget *modal) {
        shownMaximum = modal->findChild<QSpinBox *>(QStringLiteral("spinBox_lastPage"))->maximum();
        qobject_cast<QDialog *>(modal)->accept();
    });
    m.loadFile(QString::fromStdString(pdf));
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.images.size() == 3; }, wait_ms)) << env_->log();
    EXPECT_EQ(pages, shownMaximum);
    // Appended as sheets of their own: the first fills the blank sheet.
    EXPECT_EQ(3, doc.pages.size());

    // The EPS file brings up the same dialog, so it needs an answer of its own; its single page
    // makes the fourth image.
    qf_test::answer_next_modal([&](QWidget *modal) { qobject_cast<QDialog *>(modal)->accept(); });
    m.loadFile(QString::fromStdString(eps));
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.images.size() == 4; }, wait_ms)) << env_->log();
    const std::string layout = env_->path("layout.xml");
    LayoutXmlWriter w(doc);
    // The steps are chained so that none runs after a failed one, and the file is closed before
    // xmllint reads it.
    ASSERT_TRUE(w.openFile(QString::fromStdString(layout)) && w.writeLayout(nullptr, false) && w.closeFile());
    // Placed at their own size (the import's preset): each page's box is its page's size, and
    // nothing is cropped off it.
    for (ImageItem *item : m.canvasItems()) {
        // The crop rectangle is in the item's own coordinates and is mapped to the scene, where it
        // can be compared with the image's base size.
        const QRectF shown = item->mapRectToScene(item->cropRect);
        EXPECT_NEAR(item->element->img->baseWidth, shown.width(), 0.1);
        EXPECT_NEAR(item->element->img->baseHeight, shown.height(), 0.1);
    }
    std::string grown;
    // Counts the boxes that differ from their base size by more than 0.2 or are cropped. XPath 1.0
    // has no absolute value, so both differences are written out.
    ASSERT_EQ(0, run_program({"xmllint", "--xpath",
                              "count(//ImageDimensions[Width - Basewidth > 0.2 or Basewidth - Width > 0.2 or "
                              "Height - Baseheight > 0.2 or Baseheight - Height > 0.2 or CropRight != 0 or "
                              "CropBottom != 0])",
                              layout},
                             &grown));
    EXPECT_EQ("0\n", grown) << qf_test::read_file(layout);
    std::string type, converted;
    ASSERT_EQ(0, run_program({"xmllint", "--xpath", "count(//PageElement[Type='EPS'])", layout}, &type));
    EXPECT_EQ("1\n", type) << qf_test::read_file(layout);
    ASSERT_EQ(0, run_program({"xmllint", "--xpath", "string(//PageElement[Type='EPS']/PDFFilePath)", layout},
                             &converted));
    // Drops the newline xmllint prints after the string. An empty path in the layout comes out as
    // that newline alone and is caught by the next check.
    converted.pop_back();
    EXPECT_FALSE(converted.empty());
    EXPECT_TRUE(qf_test::exists(converted)) << converted;
    std::string kind;
    // pdfinfo succeeding shows that the converted file can be read as a PDF, not merely that it
    // exists.
    EXPECT_EQ(0, run_program({"pdfinfo", converted}, &kind)) << kind;
}

TEST_F(main_addfiles_test, AFileThatCannotBeAddedGivesOneMessageWithItsLines)
{
    qf_test::scoped_env path("PATH");
    path.set(qf_test::gsmorv_search_path().c_str());
    // The first file has an EPS header but no BoundingBox comment and takes the document path; the
    // second is plain text under a picture's suffix and takes the image path.
    struct row {
        const char *file, *content;
        std::vector<std::string> lines;   // the message's lines as the box shows them
    } rows[] = {
        {"unboxed.eps", "%!PS-Adobe-3.0 EPSF-3.0\n0 0 10 10 rectfill\n",
         {"Could not load pdf document:'" + env_->path("unboxed.eps") + "'", "Error: -222",
          "PDFSource: cannot convert unboxed.eps to PDF: it has no BoundingBox"}},
        {"broken.png", "not a picture",
         {"Could not load image:'" + env_->path("broken.png") + "'",
          "Error: Image file format is not supported"}},
    };
    recording_main &m = window();
    m.forward = true;
    ASSERT_EQ(0, m.initMainClass());
    // One message box serves both rows, so a row has to leave it closed for the next.
    auto *box = m.mainWindow().findChild<QErrorMessage *>();
    ASSERT_NE(nullptr, box);
    for (const row &r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(qf_test::write_file(env_->path(r.file), r.content));
        m.loadFile(QString::fromStdString(env_->path(r.file)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, wait_ms)) << env_->log();
        // Whatever else the readers had to say about the file has arrived by now.
        QTest::qWait(300);
        auto *text = box->findChild<QTextEdit *>();
        ASSERT_NE(nullptr, text);
        // The box may hold formatted text; its plain form is split at line ends so that the number
        // of lines is compared as well as their words.
        const QStringList shown = text->toPlainText().split(QLatin1Char('\n'));
        std::vector<std::string> lines;
        for (const QString &l : shown)
            lines.push_back(l.toStdString());
        EXPECT_EQ(r.lines, lines);
        // QErrorMessage queues messages and shows the next one when the current one is closed. If
        // the box is still visible after the short wait, a second message was waiting.
        box->accept();
        QTest::qWait(100);
        EXPECT_FALSE(box->isVisible()) << "a second message for one file";
        // Needed when the check above fails: a box left open would satisfy the next row's wait at
        // once, with the wrong text.
        box->hide();
    }
}

} // namespace
