// Tests of editing the shown sheet: the tool bar's table of actions and their groups, the
// stacking moves, quarter turns, centring on the whole sheet as the user sees it, the measure
// boxes (a new width keeps the crop and the proportion, the value shown changes nothing, the
// coordinate that leaves the object in place), pasting read back from the layout file by
// xmllint, and inserting and removing sheets with their undo.
#include "mainwindow/arrival_fixture.h"

#include "common/cupsd_harness.h"
#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/layout_xml_writer.h"

#include <QAction>
#include <QMessageBox>
#include <QPixmap>
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

using qf_test::main_test;

// A picture of 8 x 10 inches as the file reader delivers it for the shown sheet (flag 1).
page *picture_sheet(int index)
{
    return qf_test::delivered(image_kind_file, index, 1, &qf_test::one_level);
}

class main_edit_test : public main_test {
protected:
    void TearDown() override
    {
        unitFactor = unit_factor_cm;
        main_test::TearDown();
    }
    // A window without a job, its blank sheet shown with count pictures on it (the window
    // and store of an earlier call are closed first).
    Main &sheet_with_pictures(int count)
    {
        drop_main();
        close_store();
        Main &m = window_on_file_printer();
        for (int i = 0; i < count; i++)
            m.got_new_sourcepage(picture_sheet(i), i, 0, nullptr);
        EXPECT_EQ(count, m.canvasItems().size());
        return m;
    }
    static ImageItem *item_of(Main &m, const page_element *e)
    {
        for (ImageItem *item : m.canvasItems())
            if (item->element == e)
                return item;
        return nullptr;
    }
    static void select_only(Main &m, ImageItem *item)
    {
        m.pageScene()->clearSelection();
        item->setSelected(true);
    }
    QAction *action(Main &m, const char *name)
    {
        auto *a = m.mainWindow().findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, a) << name;
        return a;
    }
    // The shown sheet's objects from the bottom up, by their first picture's number.
    static std::string stacking(Main &m)
    {
        QList<page_element *> list = m.composed().pages[m.shownPage()]->elements;
        std::stable_sort(list.begin(), list.end(),
                         [](const page_element *a, const page_element *b) { return a->z < b->z; });
        std::string s;
        for (const page_element *e : list)
            s += char('A' + e->img->sourcePage);
        return s;
    }
};

TEST_F(main_edit_test, TheToolBarTableHasItsTwentyOneNamesExactly)
{
    const char *const names[] = {"actionDown", "actionUp", "actionDelete", "actionToBack", "actionToFront",
                                 "actionRotate", "actionCopy", "actionPaste", "actionFit", "actionCenter",
                                 "actionCenterH", "actionZoomIn", "actionZoomOut", "actionDeletePage",
                                 "actionPrint", "actionPrintExit", "actionCancel", "actionOriginalScale",
                                 "actionUndo", "actionDeleteAll", "actionFillPage"};
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(i, Main::toolbarActionIndex(QString::fromLatin1(names[i]))) << names[i];
    for (const char *unknown : {"actiondown", "actionDown ", "", "actionZoom", "actionPrintexit"})
        EXPECT_EQ(-1, Main::toolbarActionIndex(QString::fromLatin1(unknown))) << unknown;

    // An action of another name does nothing; the groups follow the selection, the
    // clipboard and the undo steps.
    Main &m = sheet_with_pictures(1);
    const int snapshots = m.composed().undoStack.size();
    QAction stranger(QStringLiteral("Stranger"));
    stranger.setObjectName(QStringLiteral("actionStranger"));
    m.tb_actionTriggered(&stranger);
    EXPECT_EQ(snapshots, m.composed().undoStack.size());
    struct group_state {
        const char *what;
        bool select, copy;
        bool object, paste;
    } states[] = {
        {"nothing selected", false, false, false, false},
        {"a selected object", true, false, true, false},
        {"a filled clipboard", true, true, true, true},
    };
    for (const group_state &g : states) {
        SCOPED_TRACE(g.what);
        if (g.select)
            select_only(m, m.canvasItems()[0]);
        if (g.copy)
            m.tb_actionTriggered(action(m, "actionCopy"));
        // The form hides the stacking actions (Down, Up, To Back, To Front): hidden actions
        // read as disabled.
        for (const char *name : {"actionDelete", "actionRotate", "actionCopy", "actionFit", "actionCenter", "actionCenterH",
                                 "actionFillPage"})
            EXPECT_EQ(g.object, action(m, name)->isEnabled()) << name;
        EXPECT_EQ(g.paste, action(m, "actionPaste")->isEnabled());
    }
    m.tb_actionTriggered(action(m, "actionRotate"));
    EXPECT_TRUE(action(m, "actionUndo")->isEnabled());
}

TEST_F(main_edit_test, StackingMovesMoveTheSelectedObjectOneStepOrToAnEnd)
{
    Main &m = sheet_with_pictures(3);
    EXPECT_EQ("ABC", stacking(m));
    ImageItem *b = item_of(m, m.composed().pages[0]->elements[1]);
    select_only(m, b);
    struct move {
        const char *action;
        const char *order;
    } moves[] = {
        {"actionToFront", "ACB"}, {"actionToBack", "BAC"}, {"actionUp", "ABC"},
        {"actionUp", "ACB"},      {"actionDown", "ABC"},   {"actionDown", "BAC"},
    };
    for (const move &mv : moves) {
        SCOPED_TRACE(mv.action);
        const int before = m.composed().undoStack.size();
        m.tb_actionTriggered(action(m, mv.action));
        EXPECT_EQ(mv.order, stacking(m));
        EXPECT_EQ(std::min(before + 1, 25), m.composed().undoStack.size());
    }
}

TEST_F(main_edit_test, RotateTurnsByQuartersCounterClockwise)
{
    Main &m = sheet_with_pictures(1);
    page_element *e = m.composed().pages[0]->elements[0];
    select_only(m, m.canvasItems()[0]);
    for (int expected : {270, 180, 90, 0}) {
        const int before = m.composed().undoStack.size();
        m.tb_actionTriggered(action(m, "actionRotate"));
        EXPECT_EQ(expected, e->rotation);
        EXPECT_EQ(before + 1, m.composed().undoStack.size());
        EXPECT_EQ(expected, m.composed().undoStack.last().pages[0]->elements[0]->rotation);
    }
}

TEST_F(main_edit_test, CentringUsesTheWholeSheetAsTheUserSeesIt)
{
    struct row {
        const char *action;
        int quarterTurns;
        bool across, down;   // centred in x, in y of the sheet
    } rows[] = {
        {"actionCenterH", 0, true, false}, {"actionCenter", 0, false, true},
        {"actionCenterH", 1, false, true}, {"actionCenter", 1, true, false},
        {"actionCenterH", 2, true, false}, {"actionCenter", 3, true, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.action) + " " + std::to_string(r.quarterTurns));
        Main &m = sheet_with_pictures(1);
        page *sheet = m.composed().pages[0];
        // Margins unlike on both sides: the printable area's centre is elsewhere.
        sheet->left = 100;
        sheet->top = 200;
        page_element *e = sheet->elements[0];
        ImageItem *item = m.canvasItems()[0];
        item->cropRect = QRectF(10, 20, 40, 50);
        item->setRotatedPos(50 + 20, 50 + 40);
        item->syncElementGeometry();
        const double x = e->x, y = e->y, dx = e->x - e->fullX, dy = e->y - e->fullY;
        m.pageEditor()->quarterTurns = r.quarterTurns;
        select_only(m, item);
        const int before = m.composed().undoStack.size();
        m.tb_actionTriggered(action(m, r.action));
        EXPECT_NEAR(r.across ? (sheet->width - e->width) / 2 : x, e->x, 1e-6);
        EXPECT_NEAR(r.down ? (sheet->height - e->height) / 2 : y, e->y, 1e-6);
        EXPECT_NEAR(dx, e->x - e->fullX, 1e-6);
        EXPECT_NEAR(dy, e->y - e->fullY, 1e-6);
        EXPECT_TRUE(item->changed);
        EXPECT_EQ(before + 1, m.composed().undoStack.size());
        // The picture on the canvas stands where its element says.
        EXPECT_NEAR(sheet->offsetX + e->fullX, item->pos().x(), 1e-6);
        EXPECT_NEAR(sheet->offsetY + e->fullY, item->pos().y(), 1e-6);
    }
}

TEST_F(main_edit_test, MeasureBoxesKeepTheCropAndTheProportionAndIgnoreTheValueShown)
{
    Main &m = sheet_with_pictures(1);
    unitFactor = unit_factor_inch;
    page_element *e = m.composed().pages[0]->elements[0];
    ImageItem *item = m.canvasItems()[0];
    // The visible part is the middle half across and 60 % down of the source.
    item->cropRect = QRectF(20, 20, 40, 60);
    item->syncElementGeometry();
    select_only(m, item);
    ASSERT_EQ(e, m.pageScene()->selectedElement);
    const double crop[4] = {e->cropLeft, e->cropTop, e->cropWidth, e->cropHeight};
    const double proportion = e->fullHeight / e->fullWidth;
    const double gx = e->fullWidth / e->width, gy = e->fullHeight / e->height;
    auto enter = [&](QDoubleSpinBox *box, double v) {
        box->setValue(v);
        emit box->editingFinished();
    };
    int snapshots = m.composed().undoStack.size();

    enter(m.form().spinW, 3.0);
    EXPECT_NEAR(300, e->width, 1e-6);
    EXPECT_NEAR(300 * gx, e->fullWidth, 1e-6);
    EXPECT_NEAR(proportion, e->fullHeight / e->fullWidth, 1e-9);
    EXPECT_NEAR(e->fullHeight / gy, e->height, 1e-6);
    EXPECT_NEAR(e->height / 100, m.form().spinH->value(), 0.005);
    const double kept[4] = {e->cropLeft, e->cropTop, e->cropWidth, e->cropHeight};
    for (int i = 0; i < 4; i++)
        EXPECT_DOUBLE_EQ(crop[i], kept[i]) << i;
    EXPECT_EQ(++snapshots, m.composed().undoStack.size());
    // The picture shows the new size: its whole source over the new full width.
    EXPECT_NEAR(e->fullWidth, item->linkedItem->itemScale * 80, 1e-6);

    // The value already shown changes nothing.
    const double w = e->width, h = e->height, fx = e->fullX;
    enter(m.form().spinW, 3.0);
    EXPECT_EQ(w, e->width);
    EXPECT_EQ(h, e->height);
    EXPECT_EQ(fx, e->fullX);
    EXPECT_EQ(snapshots, m.composed().undoStack.size());

    // H: the width follows the proportion the other way.
    enter(m.form().spinH, 5.0);
    EXPECT_NEAR(500, e->height, 1e-6);
    EXPECT_NEAR(proportion, e->fullHeight / e->fullWidth, 1e-9);
    EXPECT_NEAR(e->width / 100, m.form().spinW->value(), 0.005);
    EXPECT_EQ(++snapshots, m.composed().undoStack.size());

    // X moves the object with its crop offset; exactly -22222 is kept in the element only.
    const double dx = e->x - e->fullX;
    enter(m.form().spinX, 1.25);
    EXPECT_NEAR(125, e->x, 1e-9);
    EXPECT_NEAR(125 - dx, e->fullX, 1e-9);
    EXPECT_NEAR(50 + e->fullX, item->pos().x(), 1e-6);
    EXPECT_EQ(++snapshots, m.composed().undoStack.size());
    const QPointF at = item->pos();
    enter(m.form().spinX, -222.22);
    EXPECT_EQ(-22222, e->x);
    EXPECT_EQ(at, item->pos());
    EXPECT_EQ(snapshots, m.composed().undoStack.size());
}

TEST_F(main_edit_test, EachPastePrintsHalfAnInchFurtherRightAndDown)
{
    Main &m = sheet_with_pictures(1);
    page_element *original = m.composed().pages[0]->elements[0];
    ImageItem *item = m.canvasItems()[0];
    item->cropRect = QRectF(10, 10, 50, 70);
    item->syncElementGeometry();
    const double x = original->x, y = original->y, fx = original->fullX;
    select_only(m, item);
    m.tb_actionTriggered(action(m, "actionCopy"));
    ASSERT_EQ(1, m.clipboard().size());
    const int before = m.composed().undoStack.size();
    m.tb_actionTriggered(action(m, "actionPaste"));
    m.tb_actionTriggered(action(m, "actionPaste"));
    EXPECT_EQ(before + 2, m.composed().undoStack.size());
    const QList<page_element *> &elements = m.composed().pages[0]->elements;
    ASSERT_EQ(3, elements.size());
    EXPECT_NEAR(fx + 100, elements[2]->fullX, 1e-9);
    // Only the last copy stays selected, on top.
    EXPECT_TRUE(item_of(m, elements[2])->isSelected());
    EXPECT_FALSE(item_of(m, elements[1])->isSelected());
    EXPECT_EQ("AAA", stacking(m));
    EXPECT_GT(elements[2]->z, elements[1]->z);

    const std::string path = env_->path("layout.xml");
    LayoutXmlWriter w(m.composed());
    ASSERT_TRUE(w.openFile(QString::fromStdString(path)) && w.writeLayout(nullptr, false) && w.closeFile())
        << w.errorText().toStdString();
    LayoutXmlWriter format(m.composed());
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        for (const char *field : {"XPos", "YPos"}) {
            std::string value;
            const std::string xpath = "string(/dokument/Page[1]/PageElement[" + std::to_string(i + 1) +
                                      "]/ImageDimensions/" + field + ")";
            ASSERT_EQ(0, qf_test::run_program({"xmllint", "--xpath", xpath, path}, &value));
            if (!value.empty() && value.back() == '\n')
                value.pop_back();
            const double base = std::string(field) == "XPos" ? x : y;
            EXPECT_EQ(format.formatLength(base + 50 * i).toStdString(), value) << field;
        }
    }
}

TEST_F(main_edit_test, InsertingAndRemovingSheetsKeepsTheShownSheetAndUndoBringsItBack)
{
    Main &m = sheet_with_pictures(1);
    document &doc = m.composed();
    page *first = doc.pages[0];
    // A sheet after the last is like the last, without its objects.
    m.insertSheet(1);
    m.insertSheet(2);
    ASSERT_EQ(3, doc.pages.size());
    for (int i : {1, 2}) {
        EXPECT_TRUE(doc.pages[i]->elements.isEmpty());
        EXPECT_EQ(first->width, doc.pages[i]->width);
        EXPECT_EQ(first->height, doc.pages[i]->height);
    }
    EXPECT_EQ(10002, doc.undoStack.last().code);
    EXPECT_EQ(2, m.shownPage());

    // Before the shown sheet: that sheet moves on by one, then the new one is shown.
    m.showSheet(1, false);
    page *shown = doc.pages[1];
    m.insertSheet(1);
    ASSERT_EQ(4, doc.pages.size());
    EXPECT_EQ(shown, doc.pages[2]);
    EXPECT_EQ(1, m.shownPage());
    EXPECT_EQ(10001, doc.undoStack.last().code);
    EXPECT_NE(shown->serial, doc.pages[1]->serial);

    // Removing the shown last sheet shows the new last one; undo puts it back at its index.
    m.showSheet(3, false);
    page *last = doc.pages[3];
    const int32_t serial = last->serial;
    m.removeSheet(3);
    ASSERT_EQ(3, doc.pages.size());
    EXPECT_EQ(2, m.shownPage());
    EXPECT_EQ(~3, doc.undoStack.last().code);
    m.undo();
    ASSERT_EQ(4, doc.pages.size());
    EXPECT_EQ(serial, doc.pages[3]->serial);

    // The last sheet is refused with the message.
    while (doc.pages.size() > 1)
        m.removeSheet(0);
    const int snapshots = doc.undoStack.size();
    std::string shownText;
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        shownText = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    m.removeSheet(0);
    EXPECT_EQ("<b>Warning:</b><br/>Page cannot be removed as there must be at least one page left.", shownText);
    EXPECT_EQ(1, doc.pages.size());
    EXPECT_EQ(snapshots, doc.undoStack.size());
}

} // namespace

namespace {

TEST_F(main_edit_test, TheSheetStripsButtonsInsertAndRemoveTheSheetsTheyStandFor)
{
    Main &m = sheet_with_pictures(1);
    document &doc = m.composed();
    auto click_insert = [&](int gap) {
        ASSERT_LT(gap, m.insertButtons().size());
        QTest::mouseClick(m.insertButtons()[gap], Qt::LeftButton);
    };
    auto click_remove = [&](int gap) {
        ASSERT_LT(gap, m.sheetNumberLabels().size());
        auto *remove = qobject_cast<QAbstractButton *>(
            m.sheetNumberLabels()[gap]->property("delbutton").value<QObject *>());
        ASSERT_NE(nullptr, remove);
        QTest::mouseClick(remove, Qt::LeftButton);
    };
    page *first = doc.pages[0];
    click_insert(1);   // below the only sheet
    ASSERT_EQ(2, doc.pages.size());
    EXPECT_EQ(first, doc.pages[0]);
    EXPECT_EQ(1, m.shownPage());
    click_insert(0);   // above the first
    ASSERT_EQ(3, doc.pages.size());
    EXPECT_EQ(first, doc.pages[1]);
    EXPECT_EQ(0, m.shownPage());
    EXPECT_EQ(3, m.sheetButtons().size());
    // The remove button beside number 2 (gap row 2) removes the second sheet.
    click_remove(2);
    ASSERT_EQ(2, doc.pages.size());
    EXPECT_NE(first, doc.pages[1]);
    EXPECT_EQ(~1, doc.undoStack.last().code);
    EXPECT_EQ(2, m.sheetButtons().size());
}

} // namespace

namespace {

TEST_F(main_edit_test, DeletingRemovesTheSelectedObjectsAndTheContextMenusOne)
{
    Main &m = sheet_with_pictures(3);
    document &doc = m.composed();
    QList<page_element *> elements = doc.pages[0]->elements;
    // The toolbar deletes the selection (the picture with its frame) in one step.
    select_only(m, item_of(m, elements[0]));
    item_of(m, elements[1])->setSelected(true);
    int snapshots = doc.undoStack.size();
    m.tb_actionTriggered(action(m, "actionDelete"));
    ASSERT_EQ(1, doc.pages[0]->elements.size());
    EXPECT_EQ(elements[2], doc.pages[0]->elements[0]);
    EXPECT_EQ(1, m.canvasItems().size());
    EXPECT_EQ(nullptr, m.pageScene()->selectedElement);
    EXPECT_EQ(++snapshots, doc.undoStack.size());
    // What is left on the canvas is the last picture alone, without a stray frame.
    int pictures = 0;
    for (QGraphicsItem *g : m.pageScene()->items())
        if (dynamic_cast<ImageItem *>(g))
            pictures++;
    EXPECT_EQ(1, pictures);
    // The picture's context menu asks the canvas to remove it.
    emit m.pageScene()->signalRemoveItem(m.canvasItems()[0]);
    EXPECT_TRUE(doc.pages[0]->elements.isEmpty());
    EXPECT_TRUE(m.canvasItems().isEmpty());
    EXPECT_EQ(++snapshots, doc.undoStack.size());
    // Undo brings the last one back.
    m.undo();
    EXPECT_EQ(1, doc.pages[0]->elements.size());
}

} // namespace

namespace {

TEST_F(main_edit_test, OriginalSizeFitAndFillMarkTheSelectedObjectsForTheNextSnapshot)
{
    struct row {
        const char *action;
        double origWidth, origHeight;   // the source's size asked for (0: none)
        double width, height;           // the whole object afterwards, 0: unchanged
    } rows[] = {
        {"actionOriginalScale", 0, 0, 0, 0},
        {"actionOriginalScale", 300, 375, 300, 375},
        {"actionFit", 0, 0, -1, -1},
        {"actionFillPage", 0, 0, -2, -2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.action) + " " + std::to_string(r.origWidth));
        Main &m = sheet_with_pictures(2);
        page *sheet = m.composed().pages[0];
        page_element *e = sheet->elements[0], *other = sheet->elements[1];
        e->img->origWidth = r.origWidth;
        e->img->origHeight = r.origHeight;
        ImageItem *item = item_of(m, e);
        ImageItem *left = item_of(m, other);
        // Start from a quarter of the size, so that every operation has something to do.
        item->setItemScaleAndSync(item->itemScale / 4);
        left->changed = item->changed = false;
        const double w = e->fullWidth, h = e->fullHeight, ow = other->fullWidth;
        select_only(m, item);
        const int snapshots = m.composed().undoStack.size();
        m.tb_actionTriggered(action(m, r.action));
        // No snapshot at once: the refresh timer collects the changed objects.
        EXPECT_EQ(snapshots, m.composed().undoStack.size());
        EXPECT_EQ(ow, other->fullWidth);
        EXPECT_FALSE(left->changed);
        // The printable area, grown by the expansion on a borderless sheet.
        const double grow = sheet->borderless ? (100.0 + sheet->borderless_expand()) / 100.0 : 1.0;
        const double area_w = (sheet->width - sheet->left - sheet->right) * grow;
        const double area_h = (sheet->height - sheet->top - sheet->bottom) * grow;
        if (r.width == 0) {
            EXPECT_EQ(w, e->fullWidth);
            EXPECT_EQ(h, e->fullHeight);
            EXPECT_FALSE(item->changed);
            continue;
        }
        EXPECT_TRUE(item->changed);
        if (r.width > 0) {
            EXPECT_NEAR(r.width, e->fullWidth, 1e-6);
            EXPECT_NEAR(r.height, e->fullHeight, 1e-6);
        } else if (r.width == -1) {
            // Fit: inside the printable area, touching it on one side.
            EXPECT_LE(e->width, area_w + 1e-6);
            EXPECT_LE(e->height, area_h + 1e-6);
            EXPECT_TRUE(std::fabs(e->width - area_w) < 1e-6 || std::fabs(e->height - area_h) < 1e-6);
        } else {
            // Fill: covering the printable area.
            EXPECT_GE(e->width, area_w - 1e-6);
            EXPECT_GE(e->height, area_h - 1e-6);
        }
        EXPECT_NEAR(e->fullWidth / e->fullHeight, w / h, 1e-9);
        // The picture shows what the element says.
        EXPECT_NEAR(e->fullWidth, item->linkedItem->itemScale * 80, 1e-6);
    }
}

} // namespace
