// The main window on a real X server (the test program runs under xvfb-run for these): Control
// and the wheel zoom the page view by whole steps, clicks on the sheet strip and on a source
// tile's squares, and a source dragged from the source strip onto the shown sheet. Elsewhere these
// tests skip.
#include "mainwindow/arrival_fixture.h"

#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/editor_units.h"
#include "editor/myCanvas.h"
#include "mainwindow/sourceListView.h"
#include "mainwindow/thumbsModel.h"

#include <QAbstractButton>
#include <QDrag>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

namespace {

using qf_test::delivered;
using qf_test::main_arrival_test;

bool on_x_server()
{
    qf_test::forms_app();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define NEED_X_SERVER()                                                                  \
    if (!on_x_server())                                                                  \
    GTEST_SKIP() << "runs under xvfb-run (ctest composer.main_window_on_screen)"

class main_screen : public main_arrival_test {
protected:
    // The blank document's window on screen with a picture on its sheet, another in the
    // source strip only, and a PDF page of its own sheet.
    Main &shown_window()
    {
        Main &m = blank_document();
        m.got_new_sourcepage(delivered(image_kind_file, 0), 0, 0, nullptr);
        m.got_new_sourcepage(delivered(image_kind_file, 1), 1, 0, nullptr);
        m.got_new_sourcepage(delivered(image_kind_pdf, 2, 2), 2, 0, nullptr);
        m.mainWindow().resize(1400, 900);
        m.mainWindow().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m.mainWindow()));
        QTest::qWait(50);
        return m;
    }
    // The window position of a point of a widget.
    static QPoint in_window(Main &m, QWidget *w, QPoint p) { return w->mapTo(&m.mainWindow(), p); }
};

TEST_F(main_screen, ControlAndTheWheelZoomByWholeStepsOnly)
{
    NEED_X_SERVER();
    Main &m = shown_window();
    QWidget *viewport = m.pageEditor()->viewport();
    struct turn {
        int delta;
        Qt::KeyboardModifiers keys;
        double factor;
    } turns[] = {
        {120, Qt::ControlModifier, 1.25}, {-120, Qt::ControlModifier, 0.8},
        {240, Qt::ControlModifier, 1.25},   // two notches are still one step
        {60, Qt::ControlModifier, 1.0},     {-119, Qt::ControlModifier, 1.0},
        {120, Qt::NoModifier, 1.0},         // scrolls, no zoom
    };
    for (const turn &t : turns) {
        SCOPED_TRACE(t.delta);
        const double before = zoomFactor;
        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, t.delta),
                          Qt::NoButton, t.keys, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        EXPECT_NEAR(t.factor, zoomFactor / before, 1e-9);
    }
}

TEST_F(main_screen, ClicksOnTheStripsShowSheetsAndCountCopies)
{
    NEED_X_SERVER();
    Main &m = shown_window();
    ASSERT_EQ(2, m.sheetButtons().size());
    QWindow *window = m.mainWindow().windowHandle();
    // The second sheet's button, then the first's.
    for (int sheet : {1, 0}) {
        QAbstractButton *b = m.sheetButtons()[sheet];
        m.form().thumbScrollArea->ensureWidgetVisible(b);
        QTest::qWait(20);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, in_window(m, b, b->rect().center()));
        QTest::qWait(20);
        EXPECT_EQ(sheet, m.shownPage());
    }
    // The add square of the second source's tile, twice, then its remove square once.
    sourceListView *list = m.form().thumbListView;
    thumbsModel *model = m.sourceStripModel();
    const QRect tile = list->visualRect(model->index(1, 0));
    ASSERT_FALSE(tile.isEmpty());
    const QPoint add(tile.right() - 8, tile.top() + 14 + 7), remove(tile.right() - 8, tile.top() + 7);
    for (const QPoint &p : {add, add, remove}) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, in_window(m, list->viewport(), p));
        QTest::qWait(20);
    }
    EXPECT_EQ(2, model->copiesAt(1));
    EXPECT_TRUE(list->selectionModel()->isSelected(model->index(1, 0)));
    // The selected source is described in the panel below the strip.
    EXPECT_TRUE(m.form().frame_objinfo->isVisible());
    EXPECT_EQ("Size: 80x100 px", m.form().label_objinfo3->text().toStdString());
}

TEST_F(main_screen, ASourceDraggedFromTheStripLandsOnTheShownSheet)
{
    NEED_X_SERVER();
    Main &m = shown_window();
    document &doc = m.composed();
    m.showSheet(0, true);
    QWindow *window = m.mainWindow().windowHandle();
    sourceListView *list = m.form().thumbListView;
    const QRect tile = list->visualRect(m.sourceStripModel()->index(1, 0));
    const QPoint from = in_window(m, list->viewport(), tile.center());
    QWidget *viewport = m.pageEditor()->viewport();
    const QPoint to = in_window(m, viewport, viewport->rect().center());
    ImageItem *dropped = nullptr;
    QObject::connect(m.pageEditor(), &FigureEditor::itemDropped, [&](ImageItem *item) { dropped = item; });

    // The drag runs its own loop: once the strip's drag exists, the moves and the release
    // come from inside that loop.
    bool moved = false;
    QTimer inside;
    inside.setInterval(10);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        if (moved || !list->findChild<QDrag *>())
            return;
        moved = true;
        for (int step = 1; step <= 10; step++) {
            QTest::mouseMove(window, from + (to - from) * step / 10);
            QTest::qWait(15);
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    });
    inside.start();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 5 && !moved; step++) {
        QTest::mouseMove(window, from + QPoint(step * 4, 0));
        QTest::qWait(10);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return moved; }, 5000));
    QTest::qWait(50);
    ASSERT_NE(nullptr, dropped);
    ASSERT_NE(nullptr, dropped->element);
    EXPECT_EQ(doc.images[m.sourceStripModel()->imageIndexAt(1)], dropped->element->img);
    EXPECT_EQ(doc.pages[0], dropped->element->pg);
    // The sheet took it as one of its pictures.
    EXPECT_TRUE(doc.pages[0]->elements.contains(dropped->element));
    EXPECT_TRUE(m.canvasItems().contains(dropped));
}

} // namespace
