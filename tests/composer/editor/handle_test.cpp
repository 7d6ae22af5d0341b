// Picture handles: their squares at every zoom, the cursor by screen position, crops that stop
// at 20 pixels and at the source's edges, corner scaling about the opposite corner, the
// swallowed double click, and the strips repainted for a crop.
#include "composer/editor/editor_fixture.h"
#include "editor/HandleItem.h"

#include <gtest/gtest.h>

#include <QGraphicsSceneMouseEvent>

using qf_test::editor_scene;
using qf_test::make_image;

namespace {

// A selected picture of 600 x 900 pixels (2 x 3 inches) with its frame and handles.
struct framed : editor_scene {
    ImageItem *pic = nullptr;
    ImageItem *frame = nullptr;
    explicit framed(double w = 200, double h = 300, int32_t pw = 600, int32_t ph = 900,
                    int32_t rotation = 0)
    {
        image *img = add_image(make_image(image_kind_file, w, h, pw, ph));
        pic = place(img, 100, 100, rotation);
        pic->setSelected(true);
        frame = pic->linkedItem;
    }
    HandleItem *handle(int32_t index)
    {
        for (HandleItem *h : frame->handles)
            if (h && h->index == index)
                return h;
        return nullptr;
    }
    void send(HandleItem *h, QEvent::Type type, QPointF scene_pos)
    {
        QGraphicsSceneMouseEvent e(type);
        e.setScenePos(scene_pos);
        e.setPos(h->mapFromScene(scene_pos));
        e.setButton(Qt::LeftButton);
        e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        e.setAccepted(false);
        canvas.sendEvent(h, &e);
        last_accepted = e.isAccepted();
    }
    // Drags a handle from its centre by a scene distance.
    void drag(int32_t index, QPointF by)
    {
        HandleItem *h = handle(index);
        const QPointF from = h->sceneBoundingRect().center();
        send(h, QEvent::GraphicsSceneMousePress, from);
        send(h, QEvent::GraphicsSceneMouseMove, from + by);
        send(h, QEvent::GraphicsSceneMouseRelease, from + by);
    }
    bool last_accepted = false;
};

TEST(editor_handles, squares_are_eight_device_pixels_at_every_zoom)
{
    for (double zoom : {1.0, 2.0, 0.5}) {
        framed s;
        zoomFactor = zoom;
        s.frame->setItemScale(true, s.frame->itemScale);
        for (HandleItem *h : s.frame->handles) {
            ASSERT_NE(nullptr, h);
            EXPECT_NEAR(8.0, h->rect().width() * s.frame->itemScale * zoom, 1e-9);
            EXPECT_TRUE(s.frame->cropRect.contains(h->rect().center()) ||
                        s.frame->cropRect.adjusted(-1, -1, 1, 1).contains(h->rect().center()));
        }
        // Corners black without an outline, edges white with one; corners lie below edges.
        EXPECT_EQ(QColor(Qt::black), s.handle(0)->brush().color());
        EXPECT_EQ(Qt::NoPen, s.handle(0)->pen().style());
        EXPECT_EQ(QColor(Qt::white), s.handle(1)->brush().color());
        EXPECT_EQ(Qt::SolidLine, s.handle(1)->pen().style());
        EXPECT_LT(s.handle(0)->zValue(), s.handle(1)->zValue());
    }
    // A zoom of 0 keeps the last placement.
    framed s;
    const QRectF before = s.handle(4)->rect();
    zoomFactor = 0;
    s.handle(4)->place(s.frame->itemScale);
    EXPECT_EQ(before, s.handle(4)->rect());
    zoomFactor = 1;
    // The handles sit on the crop rectangle's corners and edge middles.
    const QRectF c = s.frame->cropRect;
    EXPECT_EQ(c.topLeft(), s.handle(0)->rect().center());
    EXPECT_EQ(QPointF(c.center().x(), c.top()), s.handle(1)->rect().center());
    EXPECT_EQ(c.bottomRight(), s.handle(4)->rect().center());
    EXPECT_EQ(QPointF(c.left(), c.center().y()), s.handle(7)->rect().center());
}

TEST(editor_handles, cursors_by_screen_position_and_view_parity)
{
    struct cursor_case {
        int32_t position;
        Qt::CursorShape even, odd;
    } cases[] = {
        {1, Qt::SplitVCursor, Qt::SplitHCursor},   {5, Qt::SplitVCursor, Qt::SplitHCursor},
        {3, Qt::SplitHCursor, Qt::SplitVCursor},   {7, Qt::SplitHCursor, Qt::SplitVCursor},
        {0, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor}, {4, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor},
        {2, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor}, {6, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor},
    };
    for (const cursor_case &c : cases) {
        EXPECT_EQ(c.even, HandleItem::cursorFor(c.position, false)) << c.position;
        EXPECT_EQ(c.odd, HandleItem::cursorFor(c.position, true)) << c.position;
    }
    // A picture turned by 90 degrees shows handle 0 at position 2.
    framed turned(200, 300, 600, 900, 90);
    EXPECT_EQ(Qt::SizeBDiagCursor, turned.handle(0)->cursor().shape());
    // With the view turned the top middle handle splits horizontally.
    framed s;
    s.view->quarterTurns = 1;
    s.frame->updateHandleCursors();
    EXPECT_EQ(Qt::SplitHCursor, s.handle(1)->cursor().shape());
}

TEST(editor_handles, crops_stop_at_twenty_pixels_and_at_the_source)
{
    // Scale 1/3: one scene unit is three item pixels.
    struct crop_case {
        const char *name;
        int32_t handle;
        QPointF by;          // scene units
        QRectF crop;         // item pixels afterwards
    } cases[] = {
        {"left_past_the_edge", 7, {-500, 0}, {0, 0, 600, 900}},
        {"left_inwards", 7, {50, 0}, {150, 0, 450, 900}},
        {"left_to_the_limit", 7, {400, 0}, {580, 0, 20, 900}},
        {"right_inwards", 3, {-100, 0}, {0, 0, 300, 900}},
        {"right_to_the_limit", 3, {-400, 0}, {0, 0, 20, 900}},
        {"top_inwards", 1, {0, 100}, {0, 300, 600, 600}},
        {"top_past_the_edge", 1, {0, -50}, {0, 0, 600, 900}},
        {"bottom_to_the_limit", 5, {0, -500}, {0, 0, 600, 20}},
    };
    for (const crop_case &c : cases) {
        SCOPED_TRACE(c.name);
        framed s;
        s.drag(c.handle, c.by);
        EXPECT_EQ(c.crop, s.frame->cropRect);
        EXPECT_EQ(c.crop, s.pic->cropRect);
        EXPECT_NEAR(c.crop.width() / 300, s.pic->element->cropWidth, 1e-9);
        EXPECT_TRUE(s.pic->changed);
        EXPECT_EQ(-1, s.frame->activeHandle);
    }
    // Widening a crop never passes the source's right edge.
    framed s;
    s.drag(3, {-100, 0});
    s.drag(3, {300, 0});
    EXPECT_EQ(QRectF(0, 0, 600, 900), s.frame->cropRect);
}

TEST(editor_handles, corners_scale_about_the_opposite_corner)
{
    // A square picture: 300 x 300 scene units at the start.
    framed s(300, 300, 600, 600);
    const QRectF before = s.frame->mapRectToScene(s.frame->cropRect);
    s.drag(4, {100, 0});
    const QRectF after = s.frame->mapRectToScene(s.frame->cropRect);
    EXPECT_NEAR(before.width() + 50, after.width(), 1e-6);
    EXPECT_NEAR(before.left(), after.left(), 1.0);
    EXPECT_NEAR(before.top(), after.top(), 1.0);
    EXPECT_NEAR(after.width(), s.pic->element->width, 1e-6);
    // The top-left corner scales about the bottom-right one.
    const QRectF start = after;
    s.drag(0, {-60, -60});
    const QRectF grown = s.frame->mapRectToScene(s.frame->cropRect);
    EXPECT_NEAR(start.right(), grown.right(), 1.0);
    EXPECT_NEAR(start.bottom(), grown.bottom(), 1.0);
    EXPECT_GT(grown.width(), start.width());
    // Inwards never below half an inch.
    s.drag(4, {-2000, -2000});
    EXPECT_NEAR(50, s.frame->mapRectToScene(s.frame->cropRect).width(), 1e-6);
}

TEST(editor_handles, a_turned_picture_scales_with_the_weights_of_the_screen_position)
{
    // Turned by 90 degrees, handle 0 shows at the top-right: dragging it right grows the
    // picture about the visible part's bottom-left corner on screen.
    framed s(300, 300, 600, 600, 90);
    HandleItem *h = s.handle(0);
    const QRectF before = s.frame->mapRectToScene(s.frame->cropRect);
    EXPECT_NEAR(before.right(), h->sceneBoundingRect().center().x(), 1e-6);
    EXPECT_NEAR(before.top(), h->sceneBoundingRect().center().y(), 1e-6);
    s.drag(0, {100, 0});
    EXPECT_EQ(2, h->screenIndex);
    const QRectF after = s.frame->mapRectToScene(s.frame->cropRect);
    EXPECT_NEAR(before.width() + 50, after.width(), 1e-6);
    EXPECT_NEAR(before.left(), after.left(), 1.0);
    EXPECT_NEAR(before.bottom(), after.bottom(), 1.0);
}

TEST(editor_handles, a_double_click_is_swallowed)
{
    framed s;
    const QRectF crop = s.frame->cropRect;
    s.send(s.handle(4), QEvent::GraphicsSceneMouseDoubleClick, s.handle(4)->sceneBoundingRect().center());
    EXPECT_TRUE(s.last_accepted);
    EXPECT_EQ(crop, s.frame->cropRect);
    EXPECT_TRUE(s.pic->isSelected());
}

TEST(editor_handles, strips_repainted_for_a_crop)
{
    framed s;
    ImageItem *f = s.frame;
    f->cropRect = QRectF(100, 200, 300, 400);
    struct strip_case {
        int32_t handle;
        QRectF strip;
    } sides[] = {
        {1, {100, 0, 300, 200}},
        {7, {0, 200, 100, 400}},
        {3, {400, 200, 200, 400}},
        {5, {100, 600, 300, 300}},
    };
    for (const strip_case &c : sides)
        EXPECT_EQ(c.strip, f->cropStripRect(c.handle)) << c.handle;
    struct change_case {
        const char *name;
        QRectF previous;
        QRectF strip;
    } changes[] = {
        {"x", {130, 200, 300, 400}, {100, 0, 30, 900}},
        {"y", {100, 150, 300, 400}, {0, 150, 600, 50}},
        {"width", {100, 200, 250, 400}, {350, 0, 51, 900}},
        {"height", {100, 200, 300, 420}, {0, 600, 600, 21}},
        {"none", {100, 200, 300, 400}, {}},
    };
    for (const change_case &c : changes) {
        f->previousCropRect = c.previous;
        EXPECT_EQ(c.strip, f->changedStripRect()) << c.name;
    }
}

} // namespace
