// Tests of the page view's operations that no control is connected to: the small clockwise
// turn, growing and shrinking the scene rectangle, and editing the value cell of a row.
#include "mainwindow/arrival_fixture.h"

#include "editor/FigureEditor.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <cmath>

namespace {

using qf_test::main_arrival_test;

TEST_F(main_arrival_test, TheClockwiseTurnIsAnEighthOfAQuarterAndLeavesTheQuarterCount)
{
    Main &m = blank_document();
    FigureEditor *view = m.pageEditor();
    const int turns = view->quarterTurns;
    // The angle comes from the matrix's first row, so an even zoom cancels out in atan2. The
    // result wraps at 180 degrees, so the difference below is the turn only if it doesn't cross
    // that point.
    const double before = std::atan2(view->transform().m12(), view->transform().m11()) * 180 / M_PI;
    m.rotateClockwise();
    const double after = std::atan2(view->transform().m12(), view->transform().m11()) * 180 / M_PI;
    EXPECT_NEAR(22.5, after - before, 1e-6);
    EXPECT_EQ(turns, view->quarterTurns);
}

TEST_F(main_arrival_test, EnlargeAndShrinkScaleTheSceneRectangleFromTheOrigin)
{
    Main &m = blank_document();
    // Enlarging multiplies both sides by 4/3 and shrinking by 3/4: 300 x 600 becomes 400 x 800 and
    // back. The second row's corner at 20, 30 is dropped; in the fourth, a width of 0.75 is raised
    // to 1 while 100 becomes 75.
    struct step {
        QRectF from;
        void (Main::*op)();
        QRectF to;
    } steps[] = {
        {QRectF(0, 0, 300, 600), &Main::enlarge, QRectF(0, 0, 400, 800)},
        {QRectF(20, 30, 300, 600), &Main::enlarge, QRectF(0, 0, 400, 800)},
        {QRectF(0, 0, 400, 800), &Main::shrink, QRectF(0, 0, 300, 600)},
        // Never below one unit either way.
        {QRectF(0, 0, 1, 100), &Main::shrink, QRectF(0, 0, 1, 75)},
        {QRectF(0, 0, 0.5, 0.5), &Main::shrink, QRectF(0, 0, 1, 1)},
    };
    for (const step &s : steps) {
        m.pageScene()->setSceneRect(s.from);
        (m.*s.op)();
        // QRectF compares its coordinates fuzzily, so rounding in the scaling doesn't fail a row.
        EXPECT_EQ(s.to, m.pageScene()->sceneRect());
    }
}

TEST_F(main_arrival_test, EditingACellOfTheFirstColumnEditsTheValueBesideIt)
{
    Main &m = blank_document();
    QStandardItemModel model(2, 2);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++)
            model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    QTreeView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QObject::connect(&view, &QAbstractItemView::activated, &m, &Main::editCell);
    struct cell {
        int row, column;
        const char *edited;
    } cells[] = {{0, 0, "r0c1"}, {1, 1, "r1c1"}, {1, 0, "r1c1"}};
    // A closed editor is only scheduled for deletion, so pending deletions are carried out before
    // counting; otherwise it could still be found as a child.
    auto editors = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.findChildren<QLineEdit *>();
    };
    for (const cell &c : cells) {
        SCOPED_TRACE(c.edited);
        emit view.activated(model.index(c.row, c.column));
        const QList<QLineEdit *> open = editors();
        ASSERT_EQ(1, open.size());
        EXPECT_EQ(c.edited, open[0]->text().toStdString());
        // Both positions are relative to the view's viewport, so they can be compared directly.
        // Column 1 is expected whichever column was activated.
        EXPECT_EQ(view.visualRect(model.index(c.row, 1)).topLeft(), open[0]->geometry().topLeft());
        QTest::keyClick(open[0], Qt::Key_Escape);
        EXPECT_TRUE(editors().isEmpty());
    }
    // Without a model, or called by no view, nothing is edited.
    emit view.activated(QModelIndex());
    EXPECT_TRUE(editors().isEmpty());
    // The index is valid here, but a direct call has no signal sender from which the slot could
    // learn the view.
    m.editCell(model.index(0, 0));
    EXPECT_TRUE(editors().isEmpty());
}

} // namespace
