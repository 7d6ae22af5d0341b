// Picture items: placement of a turned picture, quarter turns about the visible centre,
// selection with its frame and the measure widget, sources that cannot be shown, and removal.
#include "composer/editor/editor_fixture.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <cmath>

using qf_test::editor_scene;
using qf_test::make_image;

namespace {

TEST(editor_item, turned_picture_is_placed_by_its_bounding_box)
{
    editor_scene s;
    image *img = s.add_image(make_image(image_kind_file, 1000, 500, 1000, 500));
    ImageItem *item = s.place(img, 0, 0, 180);
    ASSERT_NE(nullptr, item);
    item->setItemScale(false, 0.1);
    item->setRotatedPos(100, 100);
    // At a scale of 0.1 the picture is 100 x 50. Turned by 180 degrees it extends left and up from
    // its position, so a box starting at (100, 100) needs the position (100 + 100, 100 + 50).
    EXPECT_EQ(QPointF(200, 150), item->pos());
    EXPECT_NEAR(100, item->sceneBoundingRect().x(), 1e-9);
    EXPECT_NEAR(100, item->sceneBoundingRect().y(), 1e-9);
}

TEST(editor_item, quarter_turns_keep_the_visible_centre)
{
    for (int32_t to : {90, 180, 270}) {
        SCOPED_TRACE(to);
        editor_scene s;
        image *img = s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
        // The whole picture is visible; its centre lies at scene (500, 700).
        ImageItem *item = s.place(img, 350, 500);
        ASSERT_NE(nullptr, item);
        // Selecting creates the frame, which has to exist before the turn for its own rotation and
        // position to be checked afterwards.
        item->setSelected(true);
        ASSERT_NE(nullptr, item->linkedItem);
        item->rotateBy90(0, to);
        const QPointF c = item->mapToScene(item->cropRect.center());
        EXPECT_NEAR(500, c.x(), 1e-9);
        EXPECT_NEAR(700, c.y(), 1e-9);
        EXPECT_EQ(to, item->element->rotation);
        EXPECT_EQ(to, item->rotation());
        // At 90 and 270 degrees the element's width and height change places, 200 x 300 becoming
        // 300 x 200. At 180 degrees they stay.
        const bool turned = to != 180;
        EXPECT_NEAR(turned ? 300 : 200, item->element->width, 1e-9);
        EXPECT_NEAR(turned ? 200 : 300, item->element->height, 1e-9);
        // The frame turns with its picture.
        EXPECT_EQ(to, item->linkedItem->element->rotation);
        EXPECT_EQ(item->pos(), item->linkedItem->pos());
        // A quarter turn counter-clockwise from there comes back to the start at 0.
        item->rotateBy90(to, to == 90 ? 0 : to - 90);
        // Only the case that went to 90 is back at 0 now; the others stand at 90 and 180. The
        // record must then hold the page position given at the start, without the paper's offset
        // of 50.
        if (to == 90) {
            EXPECT_NEAR(350, item->element->fullX, 1e-9);
            EXPECT_NEAR(500, item->element->fullY, 1e-9);
        }
    }
}

// The upright 200 x 300 picture appears as 300 x 200 when turned, so a full size of 600 x 400
// doubles it. The scene box starts at the page position plus the paper's 50, (150, 170), and the
// record's own corner must not drift.
TEST(editor_item, a_new_scale_places_a_turned_picture_at_its_corner)
{
    editor_scene s;
    image *img = s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
    ImageItem *item = s.place(img, 100, 120, 90);
    ASSERT_NE(nullptr, item);
    page_element *e = item->element;
    e->fullWidth = 600;
    e->fullHeight = 400;
    // The record was changed directly, and this call is what brings the item's scale and position
    // in line with it.
    item->syncFromElement();
    // The bounding box is compared and not pos(), because for a turned item the position is not
    // the top-left corner of what is seen.
    const QRectF box = item->sceneBoundingRect();
    EXPECT_NEAR(150, box.x(), 1e-9);
    EXPECT_NEAR(170, box.y(), 1e-9);
    EXPECT_NEAR(600, box.width(), 1e-9);
    EXPECT_NEAR(400, box.height(), 1e-9);
    EXPECT_NEAR(100, e->fullX, 1e-9);
    EXPECT_NEAR(120, e->fullY, 1e-9);
}

TEST(editor_item, selection_keeps_the_measure_widget_while_any_picture_is_selected)
{
    editor_scene s;
    image *img = s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
    ImageItem *a = s.place(img, 10, 10);
    ImageItem *b = s.place(img, 400, 10);
    a->setSelected(true);
    b->setSelected(true);
    EXPECT_FALSE(s.measure.isHidden());
    ASSERT_NE(nullptr, a->linkedItem);
    ASSERT_NE(nullptr, b->linkedItem);
    EXPECT_TRUE(a->linkedItem->isLinkedCopy);
    // With several pictures selected, the canvas points to the element of the one selected last.
    EXPECT_EQ(b->element, s.canvas.selectedElement);
    // The frame has its own copy of the element.
    EXPECT_NE(a->element, a->linkedItem->element);
    EXPECT_EQ(a->element->fullWidth, a->linkedItem->element->fullWidth);

    a->setSelected(false);
    EXPECT_FALSE(s.measure.isHidden());
    // Deselecting hides the frame but leaves it linked, so linkedItem can still be read here.
    EXPECT_FALSE(a->linkedItem->isVisible());
    EXPECT_NE(nullptr, s.canvas.selectedElement);

    // Only when the last picture is deselected do the measure widget and the selected element go
    // away.
    b->setSelected(false);
    EXPECT_TRUE(s.canvas.selectedItems().isEmpty());
    EXPECT_TRUE(s.measure.isHidden());
    EXPECT_EQ(nullptr, s.canvas.selectedElement);
}

TEST(editor_item, sources_without_a_finite_resolution_make_no_item)
{
    // The resolution relates the pixel counts to the natural size, so a zero on either side leaves
    // no usable value and a negative width gives a negative one.
    struct source_case {
        const char *name;
        double base_width;
        int32_t pixels_wide, pixels_high;
    } cases[] = {
        {"no_natural_width", 0, 600, 900},
        {"no_pixels_across", 200, 0, 900},
        {"no_pixels_down", 200, 600, 0},
        {"negative_width", -200, 600, 900},
    };
    for (const source_case &c : cases) {
        SCOPED_TRACE(c.name);
        editor_scene s;
        // The image starts out valid and is then spoiled field by field, so each case fails for
        // its own reason only.
        image *img = s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
        img->baseWidth = c.base_width;
        img->sourcePixelWidth = c.pixels_wide;
        img->sourcePixelHeight = c.pixels_high;
        auto e = qf_test::make_element(img, s.paper.get(), 10, 20);
        // A copy taken before the attempt shows that a refused item leaves the element's position,
        // size and crop as they were.
        const page_element before = *e;
        EXPECT_EQ(nullptr, e->create_item(&s.canvas, &s.main));
        EXPECT_TRUE(s.canvas.items().isEmpty());
        EXPECT_EQ(before.fullX, e->fullX);
        EXPECT_EQ(before.width, e->width);
        EXPECT_EQ(before.cropWidth, e->cropWidth);
    }
}

TEST(editor_item, an_element_without_size_keeps_its_picture_and_record_finite)
{
    editor_scene s;
    image *img = s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
    ImageItem *item = s.place(img, 10, 20);
    ASSERT_NE(nullptr, item);
    page_element *e = item->element;
    // A size of zero would lead to a scale of 0. The calls after it add NaN and infinity, and none
    // of these may reach the item or be written back to the record.
    e->fullWidth = e->fullHeight = 0;
    item->syncFromElement();
    item->setItemScale(true, std::nan(""));
    item->setItemScale(true, 1.0 / 0.0);
    item->setRotatedPos(std::nan(""), 3);
    // The scale must also stay above 0, since an item scaled to nothing could not be mapped back
    // from the scene.
    EXPECT_TRUE(std::isfinite(item->scale()) && item->scale() > 0);
    EXPECT_TRUE(std::isfinite(item->pos().x()) && std::isfinite(item->pos().y()));
    for (double v : {e->x, e->y, e->width, e->height, e->fullX, e->fullY, e->cropWidth})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(editor_item, select_turn_and_remove_leave_nothing_behind)
{
    editor_scene s;
    image *img = s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
    ImageItem *a = s.place(img, 10, 10);
    ImageItem *b = s.place(img, 300, 10);
    a->setSelected(true);
    // The first turn happens with one picture selected and the second with both. Setting one
    // item's selection in code does not clear the others, so the first keeps its frame throughout.
    a->rotateBy90(0, 270);
    b->setSelected(true);
    a->rotateBy90(270, 180);
    ASSERT_NE(nullptr, a->linkedItem);
    // Two pictures, two frames and their eight handles each.
    EXPECT_EQ(20, s.canvas.items().size());
    // The main window removes a picture: the item goes with its frame and the frame's copy.
    s.canvas.selectedElement = nullptr;
    delete a;
    // Half of the 20 items remain: one picture, its frame and eight handles. The deleted picture
    // has also left the main window's list.
    EXPECT_EQ(10, s.canvas.items().size());
    EXPECT_EQ(1, s.main.items.size());
    EXPECT_EQ(b, s.main.items.first());
    // A frame that goes first unlinks itself from its picture.
    ImageItem *frame = b->linkedItem;
    ASSERT_NE(nullptr, frame);
    delete frame;
    EXPECT_EQ(nullptr, b->linkedItem);
    // Selecting an item that is already selected changes nothing, so it is deselected first. The
    // new selection must then build a fresh frame.
    b->setSelected(false);
    b->setSelected(true);
    EXPECT_NE(nullptr, b->linkedItem);
}

} // namespace
