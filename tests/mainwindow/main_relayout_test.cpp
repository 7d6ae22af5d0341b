// Tests of relayout in the window: 1, 2 and 4 pages a sheet from the Edit menu, each one undo
// step that undo takes back; page arrivals queued meanwhile land after it; a new paper that
// keeps, scales or rebuilds the objects in one undo step, traced to the log and not to
// standard output, and that the job's pages still to come take until an undo; the cell and
// thumbnail layouts of the wizard's entry points, and a margin that leaves the cells no room
// told to the user, the sheets kept.
#include "mainwindow/arrival_fixture.h"
#include "mainwindow/main_fixture.h"

#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

#include <QAction>
#include <QMetaObject>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using qf_test::delivered;

// The choice of the page size item with description id.
int size_with_id(prefs_class *store, int id)
{
    for (int n = 0; n < store->get_item_count(QFI_PAGESIZE); n++)
        if (store->get_itemval_id(QFI_PAGESIZE, n) == id)
            return n;
    return -1;
}

// What fd 1 receives while body runs.
std::string standard_output_of(const std::function<void()> &body)
{
    char name[] = "/tmp/qf-stdout-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0)
        return "(no capture file)";
    std::fflush(stdout);
    const int kept = dup(1);
    dup2(file, 1);
    body();
    std::fflush(stdout);
    dup2(kept, 1);
    close(kept);
    std::string text;
    char buf[512];
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    close(file);
    unlink(name);
    return text;
}

class main_relayout_test : public qf_test::main_arrival_test {
protected:
    // A job of n pages on Letter sheets, every page received.
    Main &job_of(int n)
    {
        Main &m = job_document();
        for (int k = 0; k < n; k++)
            m.got_new_sourcepage(delivered(image_kind_job, k), k, 0, nullptr);
        m.slot_allPagesReceived(n, 0);
        return m;
    }
    // How many elements each sheet holds.
    static std::vector<int> objects_per_sheet(const document &doc)
    {
        std::vector<int> counts;
        for (const page *p : doc.pages)
            counts.push_back(p->elements.size());
        return counts;
    }
};

TEST_F(main_relayout_test, OneTwoAndFourUpAreOneUndoStepEach)
{
    Main &m = job_of(6);
    document &doc = m.composed();
    ASSERT_EQ(6, doc.pages.size());
    struct row {
        int nup;
        std::vector<int> per_sheet;
    };
    const row rows[] = {{4, {4, 2}}, {2, {2, 2, 2}}, {1, {1, 1, 1, 1, 1, 1}}};
    for (const row &r : rows) {
        const int snapshots = doc.undoStack.size();
        const int32_t serial = m.composed().pages.last()->serial;
        m.showSheet(1, false);
        ASSERT_TRUE(m.relayoutAction(r.nup)->isEnabled());
        m.relayoutAction(r.nup)->trigger();
        EXPECT_EQ(r.per_sheet, objects_per_sheet(doc)) << r.nup;
        ASSERT_EQ(snapshots + 1, doc.undoStack.size()) << r.nup;
        EXPECT_EQ(1, doc.undoStack.last().wholeDocument) << r.nup;
        EXPECT_EQ(0, doc.undoStack.last().code) << r.nup;
        EXPECT_EQ(0, m.shownPage()) << r.nup;
        EXPECT_EQ(r.per_sheet[0], m.canvasItems().size()) << r.nup;
        // The pages keep their order, each sheet knows its elements, and the sheets got new
        // serials.
        int k = 0;
        for (const page *p : doc.pages) {
            EXPECT_GT(p->serial, serial) << r.nup;
            for (const page_element *e : p->elements) {
                EXPECT_EQ(doc.images[k++], e->img) << r.nup;
                EXPECT_EQ(p, e->pg) << r.nup;
                EXPECT_GT(e->width, 0) << r.nup;
            }
        }
        // Undo gives back the six sheets of one page each.
        m.undo();
        EXPECT_EQ(std::vector<int>(6, 1), objects_per_sheet(doc)) << r.nup;
        EXPECT_EQ(snapshots, doc.undoStack.size()) << r.nup;
    }
}

TEST_F(main_relayout_test, FourUpPlacesEachPageInItsQuarter)
{
    Main &m = job_of(6);
    document &doc = m.composed();
    m.on_relayout4Document();
    ASSERT_EQ(2, doc.pages.size());
    // 8 x 10 inch pages in the quarters of a Letter sheet: the width fills, centred in height.
    const double qw = 425, qh = 550, h = 425 * 10.0 / 8;
    for (int k = 0; k < 6; k++) {
        const page_element *e = doc.pages[k / 4]->elements[k % 4];
        EXPECT_NEAR((k % 2) * qw, e->x, 1e-6) << k;
        EXPECT_NEAR(((k % 4) / 2) * qh + (qh - h) / 2, e->y, 1e-6) << k;
        EXPECT_NEAR(qw, e->width, 1e-6) << k;
        EXPECT_NEAR(h, e->height, 1e-6) << k;
        EXPECT_EQ(0, e->rotation) << k;
        EXPECT_EQ(1000, e->z) << k;
    }
}

TEST_F(main_relayout_test, APageQueuedDuringARelayoutArrivesAfterIt)
{
    Main &m = job_of(6);
    document &doc = m.composed();
    // The reader's next page is already queued when the user asks for 4-up.
    QMetaObject::invokeMethod(
        &m, [&m]() { m.got_new_sourcepage(delivered(image_kind_job, 6), 6, 0, nullptr); },
        Qt::QueuedConnection);
    const int snapshots = doc.undoStack.size();
    m.relayoutAction(4)->trigger();
    EXPECT_EQ((std::vector<int>{4, 2}), objects_per_sheet(doc));
    EXPECT_EQ(6, doc.images.size());
    EXPECT_EQ(snapshots + 1, doc.undoStack.size());
    QCoreApplication::processEvents();
    EXPECT_EQ(7, doc.images.size());
    EXPECT_EQ((std::vector<int>{4, 2, 1}), objects_per_sheet(doc));
}

TEST_F(main_relayout_test, ANewPaperKeepsScalesOrRebuildsTheObjectsInOneStep)
{
    Main &m = job_of(3);
    document &doc = m.composed();
    prefs_class *p = g_composer_prefs;
    ASSERT_NE(nullptr, p);
    const int letter = size_with_id(p, 2), a4 = size_with_id(p, 1);
    ASSERT_TRUE(letter >= 0 && a4 >= 0);
    p->set_item_value(QFI_PAGESIZE, letter);
    ASSERT_GT(doc.borderless_expand(), 0);
    m.pushUndoCurrent(doc);
    const page_element before = *doc.pages[0]->elements[0];
    const double f = std::min(1169 / 1100.0, 826 / 850.0);
    struct row {
        const char *what;
        int option;
        double x, y, w, h;   // of the first sheet's element
    };
    // Rebuilt 1-up: the 8 x 10 page fills the width of the A4 sheet, a borderless size,
    // widened by the expansion on every side, and is centred in height.
    const double grow = doc.borderless_expand() / 200.0;
    const double rebuilt_w = 826 * (1 + 2 * grow), rebuilt_h = rebuilt_w * 10 / 8;
    const row rows[] = {
        {"option 0 keeps position and size", 0, before.x, before.y, before.width, before.height},
        {"option 1 scales by the smaller ratio", 1, before.x * f, before.y * f, before.width * f,
         before.height * f},
        {"option 2 rebuilds from the sources", 2, -826 * grow, (1169 - rebuilt_h) / 2, rebuilt_w, rebuilt_h},
    };
    for (const row &r : rows) {
        const int snapshots = doc.undoStack.size();
        const std::string out = standard_output_of([&] { m.on_comboPapersize_activated(a4, r.option); });
        // The trace of the new format is in the log; standard output carries printer data only.
        EXPECT_EQ("", out) << r.what;
        EXPECT_NE(std::string::npos, env_->log().find("Neues Format: Breit=826, Höhe = 1169 Rand oben=0"))
            << r.what;
        EXPECT_EQ((std::vector<int>{1, 1, 1}), objects_per_sheet(doc)) << r.what;
        for (const page *sheet : doc.pages) {
            EXPECT_EQ(826, sheet->width) << r.what;
            EXPECT_EQ(1169, sheet->height) << r.what;
            EXPECT_TRUE(sheet->borderless) << r.what;
        }
        const page_element *e = doc.pages[0]->elements[0];
        EXPECT_NEAR(r.x, e->x, 1e-6) << r.what;
        EXPECT_NEAR(r.y, e->y, 1e-6) << r.what;
        EXPECT_NEAR(r.w, e->width, 1e-6) << r.what;
        EXPECT_NEAR(r.h, e->height, 1e-6) << r.what;
        ASSERT_EQ(snapshots + 1, doc.undoStack.size()) << r.what;
        EXPECT_EQ(3, doc.undoStack.last().wholeDocument) << r.what;
        EXPECT_EQ(QString::fromUtf8(p->get_itemval_text(QFI_PAGESIZE, a4)),
                  m.lastMediaSize(QStringLiteral("files-q")))
            << r.what;

        // Undo brings the Letter sheets, their objects and the paper size back.
        m.undo();
        EXPECT_EQ(2, p->get_item_id(QFI_PAGESIZE)) << r.what;
        for (const page *sheet : doc.pages) {
            EXPECT_EQ(850, sheet->width) << r.what;
            EXPECT_EQ(1100, sheet->height) << r.what;
            EXPECT_EQ(before.width, sheet->elements[0]->width) << r.what;
        }
    }
}

TEST_F(main_relayout_test, ACustomSizeIsRememberedAndComesBackWithUndo)
{
    Main &m = job_of(2);
    document &doc = m.composed();
    prefs_class *store = g_composer_prefs;
    store->set_item_value(QFI_PAGESIZE, 0);
    store->set_item_value(QFI_PAGEWIDTH, 4000);
    store->set_item_value(QFI_PAGEHEIGHT, 6000);
    m.on_comboPapersize_activated(0, 1);
    EXPECT_EQ(4000, m.lastCustomWidth());
    EXPECT_EQ(6000, m.lastCustomHeight());
    EXPECT_EQ(400, doc.pages[1]->width);
    store->set_item_value(QFI_PAGEWIDTH, 5000);
    store->set_item_value(QFI_PAGEHEIGHT, 7000);
    m.on_comboPapersize_activated(0, 0);
    EXPECT_EQ(500, doc.pages[1]->width);
    m.undo();
    EXPECT_EQ(4000, store->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(6000, store->get_item_value(QFI_PAGEHEIGHT));
    EXPECT_EQ(400, doc.pages[1]->width);
    EXPECT_EQ(600, doc.pages[1]->height);
}

TEST_F(main_relayout_test, JobPagesArrivingAfterANewPaperTakeItUntilUndoBringsTheOldBack)
{
    Main &m = job_document();
    document &doc = m.composed();
    prefs_class *p = g_composer_prefs;
    const int letter = size_with_id(p, 2), a4 = size_with_id(p, 1);
    ASSERT_TRUE(letter >= 0 && a4 >= 0);
    p->set_item_value(QFI_PAGESIZE, letter);
    // The job's paper as the readers place its pages: Letter, the 8 x 10 in page at the corner.
    document_paper job = doc.paper_copy();
    job.paper = paperDimensions();
    job.paper.width = 8500;
    job.paper.height = 11000;
    job.paper.extra[0] = 8000;
    job.paper.extra[1] = 10000;
    doc.set_paper(job);
    int next = 0;
    for (; next < 2; next++)
        m.got_new_sourcepage(delivered(image_kind_job, next), next, 0, nullptr);
    const double f = std::min(1169 / 1100.0, 826 / 850.0);
    const struct {
        const char *what;
        int option;
        double x, y, w, h;   // of the object of a page arriving on A4
    } rows[] = {
        {"option 0 keeps the object", 0, 0, 0, 800, 1000},
        {"option 1 scales it as the sheets' objects", 1, 0, 0, 800 * f, 1000 * f},
        {"option 2 fits it into the middle", 2, (826 - 850 * f) / 2, (1169 - 1100 * f) / 2, 800 * f,
         1000 * f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        m.on_comboPapersize_activated(a4, r.option);
        // Pages of the job keep coming: each lands on the A4 sheet the others show, also the
        // one its reader made before the change.
        m.got_new_sourcepage(delivered(image_kind_job, next), next, 0, nullptr);
        next++;
        for (const page *sheet : doc.pages) {
            EXPECT_EQ(826, sheet->width);
            EXPECT_EQ(1169, sheet->height);
        }
        const page_element *e = doc.pages.last()->elements[0];
        EXPECT_NEAR(r.x, e->x, 0.1);
        EXPECT_NEAR(r.y, e->y, 0.1);
        EXPECT_NEAR(r.w, e->width, 0.1);
        EXPECT_NEAR(r.h, e->height, 0.1);

        // Undo of the change: Letter for every sheet, the page that came meanwhile among them,
        // and for the pages still to come.
        m.undo();
        EXPECT_EQ(2, p->get_item_id(QFI_PAGESIZE));
        m.got_new_sourcepage(delivered(image_kind_job, next), next, 0, nullptr);
        next++;
        ASSERT_EQ(next, doc.pages.size());
        for (const page *sheet : doc.pages) {
            EXPECT_EQ(850, sheet->width);
            EXPECT_EQ(1100, sheet->height);
            const page_element *o = sheet->elements[0];
            EXPECT_NEAR(0, o->x, 0.1);
            EXPECT_NEAR(800, o->width, 0.1);
            EXPECT_NEAR(1000, o->height, 0.1);
        }
    }
}

TEST_F(main_relayout_test, CellsAndThumbnailsFillSheetsAndNeverMakeEmptyObjects)
{
    Main &m = job_of(5);
    document &doc = m.composed();
    struct row {
        const char *what;
        int count;
        double w, h, margin;
        std::vector<int> per_sheet;
    };
    const row rows[] = {
        // 4 x 5 inch cells on Letter: two by two.
        {"cells of a size", 0, 400, 500, 0, {4, 1}},
        {"three thumbnail columns", 3, 0, 0, 10, {5}},
    };
    for (const row &r : rows) {
        const int snapshots = doc.undoStack.size();
        m.on_relayoutImages_Cells(r.count, r.w, r.h, r.margin, true, false);
        EXPECT_EQ(r.per_sheet, objects_per_sheet(doc)) << r.what;
        EXPECT_EQ(snapshots + 1, doc.undoStack.size()) << r.what;
        for (const page *p : doc.pages)
            for (const page_element *e : p->elements) {
                EXPECT_GT(e->width, 0) << r.what;
                EXPECT_GT(e->height, 0) << r.what;
                EXPECT_GE(e->x, 0) << r.what;
                EXPECT_LE(e->x + e->width, 850 + 1e-6) << r.what;
            }
    }
}

TEST_F(main_relayout_test, AMarginWithoutRoomInTheCellsSaysSoAndKeepsTheSheets)
{
    Main &m = job_of(5);
    document &doc = m.composed();
    m.on_relayoutImages_Cells(3, 0, 0, 10, true, false);
    const std::vector<const page_element *> before = [&] {
        std::vector<const page_element *> all;
        for (const page *p : doc.pages)
            all.insert(all.end(), p->elements.begin(), p->elements.end());
        return all;
    }();
    ASSERT_EQ(5u, before.size());
    const int snapshots = doc.undoStack.size();
    struct row {
        const char *what;
        int count;
        double w, h, margin;
    } rows[] = {
        // A 5 inch margin in 8 columns of about an inch each.
        {"thumbnails", 8, 0, 0, 500},
        {"cells of a size without a size", 0, 0, 0, 50},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        QString said;
        QTimer *watch = qf_test::press_ok_on_next_box(&said);
        m.on_relayoutImages_Cells(r.count, r.w, r.h, r.margin, true, false);
        delete watch;
        EXPECT_TRUE(said.contains(QStringLiteral("no room"))) << said.toStdString();
        EXPECT_EQ(snapshots, doc.undoStack.size());
        std::vector<const page_element *> after;
        for (const page *p : doc.pages)
            after.insert(after.end(), p->elements.begin(), p->elements.end());
        EXPECT_EQ(before, after);
    }
}

TEST_F(main_relayout_test, WithoutSourceImagesNothingHappens)
{
    Main &m = blank_document();
    const int snapshots = m.composed().undoStack.size();
    m.on_relayoutImages_Thumbs(3, 10);
    m.on_relayoutImages_Format(400, 500, 0, true, true);
    m.on_relayoutDocument(4, nullptr);
    EXPECT_EQ(snapshots, m.composed().undoStack.size());
    EXPECT_EQ(1, m.composed().pages.size());
}

} // namespace
