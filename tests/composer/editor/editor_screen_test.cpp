// The editor on a real X server (the test program runs under xvfb-run for these): clicks
// select and Control-clicks add, a click beside a picture's visible part reaches the picture
// below, and a picture moves only after the press guard. Elsewhere these tests skip.
#include "composer/editor/editor_fixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

using qf_test::editor_scene;
using qf_test::make_image;

namespace {

bool on_x_server()
{
    qf_test::qt_app();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define NEED_X_SERVER()                                                                  \
    if (!on_x_server())                                                                  \
    GTEST_SKIP() << "runs under xvfb-run (ctest composer.editor_on_screen)"

// The editor shown in a window of its own, at zoom 1 with the scene's corner in view.
struct shown_editor : editor_scene {
    image *img = nullptr;
    shown_editor()
    {
        host->resize(900, 800);
        view->setGeometry(0, 0, 900, 800);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        img = add_image(make_image(image_kind_file, 200, 300, 600, 900));
    }
    QWindow *window() { return host->windowHandle(); }
    // The window position of a scene point.
    QPoint at(QPointF scene_point)
    {
        return view->viewport()->mapTo(host.get(), view->mapFromScene(scene_point));
    }
    void click(QPointF scene_point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(window(), Qt::LeftButton, modifiers, at(scene_point));
        QTest::qWait(20);
    }
};

TEST(editor_screen, clicks_select_and_control_clicks_add)
{
    NEED_X_SERVER();
    shown_editor s;
    ImageItem *a = s.place(s.img, 10, 10);
    ImageItem *b = s.place(s.img, 300, 10);
    s.click(QPointF(160, 200));
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(s.img->index, s.main.currentImageIndex);
    s.click(QPointF(450, 200), Qt::ControlModifier);
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(s.measure.isHidden());
    // A plain click on an unselected picture replaces the selection.
    ImageItem *c = s.place(s.img, 10, 400);
    s.click(QPointF(160, 600));
    EXPECT_TRUE(c->isSelected());
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(c->element, s.canvas.selectedElement);
}

TEST(editor_screen, a_click_beside_the_visible_part_reaches_the_picture_below)
{
    NEED_X_SERVER();
    shown_editor s;
    ImageItem *below = s.place(s.img, 10, 10, 0, 100);
    ImageItem *above = s.place(s.img, 60, 10, 0, 200);
    // Only the left third of the upper picture stays visible.
    above->cropRect = QRectF(0, 0, 200, 900);
    above->applyCrop();
    s.click(QPointF(200, 200));   // over the upper picture's cropped-away part
    EXPECT_TRUE(below->isSelected());
    EXPECT_FALSE(above->isSelected());
    // The selected picture's frame lies above every picture; without it the visible part of
    // the upper picture takes the click.
    s.canvas.clearSelection();
    s.click(QPointF(120, 200));
    EXPECT_TRUE(above->isSelected());
    EXPECT_FALSE(below->isSelected());
}

TEST(editor_screen, pictures_move_only_after_the_press_guard)
{
    NEED_X_SERVER();
    shown_editor s;
    ImageItem *item = s.place(s.img, 10, 10);
    const QPoint start = s.at(QPointF(160, 200));
    // Moved at once: the move is taken as part of the click.
    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(s.window(), start + QPoint(40, 30));
    QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 30));
    QTest::qWait(20);
    EXPECT_DOUBLE_EQ(10, item->element->fullX);
    EXPECT_DOUBLE_EQ(10, item->element->fullY);
    // Moved after the guard: the picture and its element follow the pointer.
    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::qWait(300);
    QTest::mouseMove(s.window(), start + QPoint(40, 30));
    QTest::qWait(20);
    EXPECT_TRUE(item->dragging);
    QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 30));
    QTest::qWait(20);
    EXPECT_FALSE(item->dragging);
    EXPECT_DOUBLE_EQ(50, item->element->fullX);
    EXPECT_DOUBLE_EQ(40, item->element->fullY);
    EXPECT_TRUE(item->changed);
    ASSERT_NE(nullptr, item->linkedItem);
    EXPECT_EQ(item->pos(), item->linkedItem->pos());
}

} // namespace
