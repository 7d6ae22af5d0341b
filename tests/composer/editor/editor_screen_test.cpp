// The editor on a real X server (the test program runs under xvfb-run for these): clicks
// select and Control-clicks add, a click beside a picture's visible part reaches the picture
// below, a picture moves only after the press guard, and its handles show and crop.
// Elsewhere these tests skip.
#include "composer/editor/editor_fixture.h"
#include "editor/HandleItem.h"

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

// The colour at a scene point as the viewport shows it.
QRgb shown(shown_editor &s, QPointF at)
{
    const QImage shot = s.view->viewport()->grab().toImage();
    return shot.pixel(s.view->mapFromScene(at));
}

TEST(editor_screen, handles_are_eight_device_pixel_squares)
{
    NEED_X_SERVER();
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        shown_editor s;
        s.view->setTransform(QTransform::fromScale(zoom, zoom));
        s.view->horizontalScrollBar()->setValue(0);
        s.view->verticalScrollBar()->setValue(0);
        zoomFactor = zoom;
        ImageItem *pic = s.place(s.img, 10, 10);
        pic->setSelected(true);
        ImageItem *frame = pic->linkedItem;
        ASSERT_NE(nullptr, frame);
        frame->setItemScale(true, frame->itemScale);
        QTest::qWait(50);
        const QImage shot = s.view->viewport()->grab().toImage();
        for (HandleItem *h : frame->handles) {
            const QRect box = s.view->mapFromScene(h->sceneBoundingRect()).boundingRect();
            EXPECT_NEAR(8, box.width() - 1, 1) << h->index;
            EXPECT_NEAR(8, box.height() - 1, 1) << h->index;
            const QPoint c = box.center();
            if (h->isEdge()) {
                EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(c) | 0xff000000u) << h->index;
                // The outline is drawn with the view's antialiasing.
                EXPECT_LT(qGray(shot.pixel(box.left(), c.y())), 160) << h->index;
                EXPECT_LT(qGray(shot.pixel(box.right() - 1, c.y())), 160) << h->index;
            } else {
                for (const QPoint &p : {c, box.topLeft() + QPoint(1, 1), box.bottomRight() - QPoint(1, 1)})
                    EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(p) | 0xff000000u) << h->index;
            }
        }
    }
    zoomFactor = 1.0;
}

TEST(editor_screen, a_crop_drag_moves_the_edge_and_fades_the_cut_strip)
{
    NEED_X_SERVER();
    shown_editor s;
    s.canvas.setBackgroundBrush(Qt::white);
    ImageItem *pic = s.place(s.img, 10, 10);   // 200 x 300 scene units at scale 1/3
    pic->setSelected(true);
    ImageItem *frame = pic->linkedItem;
    ASSERT_NE(nullptr, frame);
    HandleItem *left = nullptr;
    for (HandleItem *h : frame->handles)
        if (h->index == 7)
            left = h;
    ASSERT_NE(nullptr, left);
    const QPoint start = s.at(left->sceneBoundingRect().center());
    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(s.window(), start + QPoint(30, 0));
    QTest::qWait(50);
    // 30 view pixels at zoom 1 are 30 scene units, 90 pixels of the picture.
    EXPECT_EQ(QRectF(90, 0, 510, 900), frame->cropRect);
    EXPECT_EQ(QRectF(90, 0, 510, 900), pic->cropRect);
    // While dragging the cut strip shows at opacity 0.6 over the white background.
    const QRgb faded = shown(s, QPointF(60 + 15, 200));
    EXPECT_NEAR(0.6 * 40 + 0.4 * 255, qRed(faded), 3);
    EXPECT_NEAR(0.6 * 90 + 0.4 * 255, qGreen(faded), 3);
    EXPECT_NEAR(0.6 * 200 + 0.4 * 255, qBlue(faded), 3);
    const QRgb kept = shown(s, QPointF(60 + 100, 200));
    EXPECT_EQ(qRgb(40, 90, 200), kept | 0xff000000u);
    QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 0));
    QTest::qWait(50);
    EXPECT_NEAR(30, pic->element->x - pic->element->fullX, 1e-9);
    EXPECT_TRUE(pic->changed);
    // Once released the strip is gone.
    EXPECT_EQ(qRgb(255, 255, 255), shown(s, QPointF(60 + 15, 200)) | 0xff000000u);
}

} // namespace
