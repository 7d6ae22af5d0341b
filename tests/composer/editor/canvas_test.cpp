// The page canvas: stacking moves, the context menu's texts, the measure boxes, source pages
// dragged onto the paper (sizes, turned view) and drag data from outside the process.
#include "composer/editor/editor_fixture.h"
#include "editor/editor_drops.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTranslator>
#include <QUrl>
#include <memory>

using qf_test::editor_scene;
using qf_test::make_image;

namespace {

// Three pictures stacked 100, 200, 300 after renumbering.
struct three_pictures : editor_scene {
    ImageItem *bottom, *middle, *top;
    three_pictures()
    {
        // The starting z values 5, 7 and 9 settle just the order; renumberZValues() then spreads
        // them to 100, 200 and 300, which leaves room between neighbours.
        image *img = add_image(make_image(image_kind_file, 200, 300, 600, 900));
        bottom = place(img, 10, 10, 0, 5);
        middle = place(img, 20, 20, 0, 7);
        top = place(img, 30, 30, 0, 9);
        canvas.renumberZValues();
    }
    // The z value of each picture in the item and in its element.
    void expect_z(double b, double m, double t) const
    {
        EXPECT_EQ(b, bottom->zValue());
        EXPECT_EQ(m, middle->zValue());
        EXPECT_EQ(t, top->zValue());
        EXPECT_EQ(b, bottom->element->z);
        EXPECT_EQ(m, middle->element->z);
        EXPECT_EQ(t, top->element->z);
    }
};

TEST(editor_canvas, stacking_moves)
{
    struct z_case {
        const char *name;
        int32_t type;
        int which;    // 0 bottom, 1 middle, 2 top
        // Expected z per picture, not per position. In up_in_the_middle the middle picture trades
        // 200 for the top one's 300, giving 100, 300, 200. Moves to an end go half a step past it
        // instead: 300 + 50 = 350 at the front, 100 - 50 = 50 at the back.
        double b, m, t;
        int undo;     // signalPushUndo emitted
        bool changed;
    } cases[] = {
        {"to_front_on_top", myCanvas::toFront, 2, 100, 200, 350, 0, true},
        {"to_back_on_top", myCanvas::toBack, 2, 100, 200, 50, 0, true},
        {"up_on_top", myCanvas::oneUp, 2, 100, 200, 300, 0, false},
        {"down_on_bottom", myCanvas::oneDown, 0, 100, 200, 300, 0, false},
        {"up_in_the_middle", myCanvas::oneUp, 1, 100, 300, 200, 1, false},
        {"down_in_the_middle", myCanvas::oneDown, 1, 200, 100, 300, 1, false},
    };
    for (const z_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that neither z values nor the undo count carry over.
        three_pictures s;
        ImageItem *items[] = {s.bottom, s.middle, s.top};
        s.canvas.changeZOrder(c.type, items[c.which], true);
        s.expect_z(c.b, c.m, c.t);
        EXPECT_EQ(c.undo, s.main.undoSteps);
        EXPECT_EQ(c.changed, items[c.which]->changed);
    }
}

TEST(editor_canvas, a_frame_stands_for_its_picture_in_stacking)
{
    three_pictures s;
    // Selecting makes the scene emit selectionChanged, which the fixture passes on to
    // updateSelection() of the placed pictures; after that linkedItem holds the frame.
    s.bottom->setSelected(true);
    ASSERT_NE(nullptr, s.bottom->linkedItem);
    EXPECT_EQ(s.bottom->zValue() + 190000, s.bottom->linkedItem->zValue());
    // The frame itself, at 100 + 190000 = 190100, is handed in. The move must still count from its
    // picture's 100, so bottom and middle trade places and the top one stays at 300.
    s.canvas.changeZOrder(myCanvas::oneUp, s.bottom->linkedItem, true);
    s.expect_z(200, 100, 300);
}

// Records the translation context of every text asked for.
struct context_recorder : QTranslator {
    // Mutable because translate() is const in QTranslator, yet has to record here.
    mutable QStringList seen;
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        seen << QString::fromLatin1(context) + QLatin1Char('/') + QString::fromLatin1(source);
        // A null string tells Qt that there is no translation, so the menu keeps its source texts
        // and the test can compare them.
        return QString();
    }
    // No catalogue is loaded, so the base class would report this translator as empty.
    bool isEmpty() const override { return false; }
};

TEST(editor_canvas, item_menu_entries_run_their_moves)
{
    three_pictures s;
    context_recorder recorder;
    // Installed just while the menu is built, so the recorded texts are those createItemMenu()
    // asked for.
    QCoreApplication::installTranslator(&recorder);
    std::unique_ptr<QMenu> menu(s.canvas.createItemMenu(s.middle));
    QCoreApplication::removeTranslator(&recorder);
    const QList<QAction *> actions = menu->actions();
    const char *texts[] = {"ToFront", "ToBack", "MoveUp", "MoveDown", "Remove"};
    // The loop below indexes five actions, so a different count has to end the test here.
    ASSERT_EQ(5, actions.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QString::fromLatin1(texts[i]), actions[i]->text());
        // Qt looks texts up by context and source together. A menu asking under another context
        // would show the same source text here but miss its catalogue entry.
        EXPECT_TRUE(recorder.seen.contains(QStringLiteral("QGraphicsScene/") +
                                           QString::fromLatin1(texts[i])))
            << texts[i];
        // The action carries its picture as a bare void pointer, which must come from an ImageItem
        // pointer to convert back correctly.
        EXPECT_EQ(static_cast<void *>(s.middle), actions[i]->data().value<void *>());
    }
    actions[2]->trigger();   // MoveUp
    s.expect_z(100, 300, 200);
    EXPECT_EQ(1, s.main.undoSteps);
    // The canvas reports the removal by signal, and the recorder merely notes the picture, so
    // s.middle can still be compared afterwards.
    actions[4]->trigger();   // Remove
    ASSERT_EQ(1, s.main.removed.size());
    EXPECT_EQ(s.middle, s.main.removed.first());
}

TEST(editor_canvas, measure_boxes_in_both_units)
{
    struct box_case {
        double factor;
        // Position is scaled, then cut: 10.7 * 2.54 = 27.178 gives 27. Size is cut, scaled and cut
        // again: 1234.9 becomes 1234, * 2.54 = 3134.36 gives 3134, where scaling first would give
        // 3136.
        int32_t x, y, w, h;             // the values kept
        // The position boxes show the kept whole values, so 10.7 reads 0.10 and not 0.11. The size
        // boxes start from the uncut size: 1234.9 * 2.54 / 100 = 31.366 reads 31.37, although 3134
        // is kept.
        double bx, by, bw, bh;          // the boxes (two decimals)
    } cases[] = {
        {1.0, 10, 20, 1234, 567, 0.10, 0.20, 12.35, 5.68},
        {2.54, 27, 53, 3134, 1440, 0.27, 0.53, 31.37, 14.42},
    };
    for (const box_case &c : cases) {
        SCOPED_TRACE(c.factor);
        editor_scene s;
        page_element e;
        e.x = 10.7;
        e.y = 20.9;
        e.width = 1234.9;
        e.height = 567.6;
        s.canvas.selectedElement = &e;
        // unitFactor is global and the scene's constructor sets it back to inches, so it has to be
        // set after the scene is made.
        unitFactor = c.factor;
        // The spies are attached before the update: filling the boxes from the element must not
        // emit valueChanged, the signal an edit by the user gives.
        QSignalSpy changes(s.boxX, SIGNAL(valueChanged(double)));
        QSignalSpy w_changes(s.boxW, SIGNAL(valueChanged(double)));
        s.canvas.updateMeasureBoxes();
        EXPECT_EQ(0, changes.count());
        EXPECT_EQ(0, w_changes.count());
        EXPECT_EQ(c.x, s.canvas.valueX);
        EXPECT_EQ(c.y, s.canvas.valueY);
        EXPECT_EQ(c.w, s.canvas.valueW);
        EXPECT_EQ(c.h, s.canvas.valueH);
        EXPECT_DOUBLE_EQ(c.bx, s.boxX->value());
        EXPECT_DOUBLE_EQ(c.by, s.boxY->value());
        EXPECT_DOUBLE_EQ(c.bw, s.boxW->value());
        EXPECT_DOUBLE_EQ(c.bh, s.boxH->value());
        // The element is a local that is destroyed before the scene, so the canvas must let go of
        // it first.
        s.canvas.selectedElement = nullptr;
    }
}

// The thumbnail list's drag payload: the given strings in a stream.
QByteArray payload(const QStringList &strings)
{
    QByteArray bytes;
    // The strings are streamed one after another without a count in front. Each is a 32-bit length
    // in bytes followed by UTF-16 units, so "0" becomes length 2 and one unit.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QString &s : strings)
        out << s;
    return bytes;
}

std::unique_ptr<QMimeData> item_data(const QByteArray &bytes)
{
    // The caller keeps the data alive through enter, move and drop, because the events hold just a
    // pointer to it.
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(item_drag_format), bytes);
    return data;
}

// Drags data into the view over a scene point; true when the view took the drag.
bool drag_enter(editor_scene &s, const QMimeData *data, QPointF at = QPointF(400, 500))
{
    // The event wants viewport coordinates. The default scene point (400, 500) lies on the paper,
    // which spans 50 to 900 across and 50 to 1150 down.
    QDragEnterEvent enter(s.view->mapFromScene(at), Qt::CopyAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    // sendEvent() returns after the handlers have run, so the accepted flag can be read at once.
    QCoreApplication::sendEvent(s.view->viewport(), &enter);
    return enter.isAccepted();
}

void drop(editor_scene &s, const QMimeData *data, QPointF at = QPointF(400, 500))
{
    QDropEvent event(s.view->mapFromScene(at), Qt::CopyAction, data, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(s.view->viewport(), &event);
}

// Frees what a drag left behind.
void forget_dropped(editor_scene &s)
{
    for (ImageItem *item : s.main.dropped) {
        // Dropped pictures are in none of the fixture's owning lists. The element is fetched
        // before its item is deleted; deleting the item also takes it out of the scene, so the
        // later canvas.clear() does not meet it again.
        page_element *e = item->element;
        delete item;
        delete e;
    }
    s.main.dropped.clear();
}

// Gives the view room for the whole paper at zoom 1, as its far corner lies at (900, 1150) of the
// scene.
struct scene_with_view : editor_scene {
    scene_with_view()
    {
        host->resize(1000, 1200);
        view->resize(1000, 1200);
    }
};

TEST(editor_canvas, dragged_source_pages_take_their_size_on_the_paper)
{
    struct size_case {
        const char *name;
        double w, h;          // natural size, 1/100 inch
        int32_t quadrant;     // of the view
        int32_t rotation;
        // The paper of 850 x 1100 with margins of 25 leaves 800 x 1050 to print on. For 3000 x
        // 2000 the width is the tighter limit: 800 / 3000 = 0.2667, so the height becomes 533.33.
        // A quarter turn swaps 200 x 300 into 300 x 200.
        double full_w, full_h;
        bool scaled;          // fitted into the printable area
    } cases[] = {
        {"fits", 200, 300, 0, 0, 200, 300, false},
        {"larger_than_the_paper", 3000, 2000, 0, 0, 800, 533.333333, true},
        {"view_turned", 200, 300, 1, 90, 300, 200, false},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.name);
        scene_with_view s;
        s.view->quarterTurns = c.quadrant;
        // Three pixels per 1/100 inch make the source 300 dpi.
        s.add_image(make_image(image_kind_file, c.w, c.h, static_cast<int32_t>(c.w * 3),
                               static_cast<int32_t>(c.h * 3)));
        auto data = item_data(payload({QStringLiteral("0")}));
        ASSERT_TRUE(drag_enter(s, data.get()));
        ImageItem *item = s.canvas.provisionalItem;
        ASSERT_NE(nullptr, item);
        const page_element *e = item->element;
        EXPECT_EQ(c.rotation, e->rotation);
        EXPECT_NEAR(c.full_w, e->fullWidth, 1e-3);
        EXPECT_NEAR(c.full_h, e->fullHeight, 1e-3);
        EXPECT_EQ(50000, e->z);
        EXPECT_TRUE(item->changed);
        if (c.scaled) {
            // Limits in paper coordinates: 25 to 850 - 25 = 825 across, 25 to 1100 - 25 = 1075
            // down. They hold for the element; the item on the canvas is checked against the
            // pointer below.
            EXPECT_GE(e->x, 25 - 1e-6);
            EXPECT_GE(e->y, 25 - 1e-6);
            EXPECT_LE(e->x + e->width, 825 + 1e-6);
            EXPECT_LE(e->y + e->height, 1075 + 1e-6);
        }
        // The picture is centred on the pointer.
        EXPECT_NEAR(400, item->sceneBoundingRect().center().x(), 1e-6);
        EXPECT_NEAR(500, item->sceneBoundingRect().center().y(), 1e-6);
        drop(s, data.get());
        // The drop hands over the very item made on entering and the canvas gives up its pointer,
        // so the test has to free it.
        EXPECT_EQ(nullptr, s.canvas.provisionalItem);
        ASSERT_EQ(1, s.main.dropped.size());
        EXPECT_EQ(item, s.main.dropped.first());
        forget_dropped(s);
    }
}

TEST(editor_canvas, a_job_page_takes_its_size_from_the_levels)
{
    scene_with_view s;
    preview_geometry geo{};
    // The pixel size belongs to the 240 dpi level. Dividing by the first level's 30 would make the
    // page 66 inches wide.
    geo.level_count = 2;
    geo.resolutions[0] = 30;
    geo.resolutions[1] = 240;
    geo.tile_count = 4;
    geo.width = 1984;    // 8.27 inch at 240 dpi
    geo.height = 2806;
    image *img = s.add_image(make_image(image_kind_job, 827, 1169, 1984, 2806));
    img->pageInfo = &geo;
    auto data = item_data(payload({QStringLiteral("0"), QStringLiteral("7")}));
    ASSERT_TRUE(drag_enter(s, data.get()));
    ASSERT_NE(nullptr, s.canvas.provisionalItem);
    const page_element *e = s.canvas.provisionalItem->element;
    // The crop is in inches, the full size in 1/100 inch. 1984 / 240 gives 826.67, which the
    // tolerance tells apart from the image's own 827.
    EXPECT_NEAR(1984.0 / 240, e->cropWidth, 1e-9);
    EXPECT_NEAR(1984.0 / 240 * 100, e->fullWidth, 1e-6);
    EXPECT_NEAR(2806.0 / 240 * 100, e->fullHeight, 1e-6);
    // make_image() leaves the tile count alone; the drag takes it over from the page geometry.
    EXPECT_EQ(4, img->tileCount);
    // The provisional picture follows the pointer.
    QDragMoveEvent move(s.view->mapFromScene(QPointF(300, 420)), Qt::CopyAction, data.get(),
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    const QPointF centre = s.canvas.provisionalItem->sceneBoundingRect().center();
    EXPECT_NEAR(300, centre.x(), 1);
    EXPECT_NEAR(420, centre.y(), 1);
    // Leaving again takes the provisional picture away.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(s.view->viewport(), &leave);
    EXPECT_EQ(nullptr, s.canvas.provisionalItem);
    EXPECT_TRUE(s.canvas.items().isEmpty());
}

TEST(editor_canvas, drag_data_from_outside_is_checked)
{
    struct data_case {
        const char *name;
        QByteArray bytes;
    };
    QByteArray odd_length;   // a string length that is odd: corrupt
    {
        QDataStream out(&odd_length, QIODevice::WriteOnly);
        // The length counts bytes and a UTF-16 unit takes two, so 3 cannot be a string even though
        // three bytes do follow.
        out << quint32(3) << quint8('1') << quint8(0) << quint8('2');
    }
    QByteArray too_long;     // claims more bytes than follow
    {
        QDataStream out(&too_long, QIODevice::WriteOnly);
        // This length is even, so the mere two bytes behind it are what rules it out.
        out << quint32(0x7ffffff0) << quint16('1');
    }
    // The scene holds one image, so 0 is the one index that exists. "0x0" would also mean 0 if the
    // number's base were detected, and the huge number does not fit in 64 bits.
    const data_case cases[] = {
        {"empty", QByteArray()},
        {"not_a_number", payload({QStringLiteral("one")})},
        {"hex", payload({QStringLiteral("0x0")})},
        {"negative", payload({QStringLiteral("-1")})},
        {"beyond_the_list", payload({QStringLiteral("1")})},
        {"huge", payload({QStringLiteral("99999999999999999999")})},
        {"null_string", payload({QString()})},
        {"odd_length", odd_length},
        {"length_past_the_end", too_long},
    };
    for (const data_case &c : cases) {
        SCOPED_TRACE(c.name);
        scene_with_view s;
        s.add_image(make_image(image_kind_file, 200, 300, 600, 900));
        auto data = item_data(c.bytes);
        EXPECT_FALSE(drag_enter(s, data.get()));
        EXPECT_EQ(nullptr, s.canvas.provisionalItem);
        EXPECT_TRUE(s.canvas.items().isEmpty());
        // A drop is sent although the drag was refused: with no provisional picture to hand over,
        // nothing may reach the main window.
        drop(s, data.get());
        EXPECT_TRUE(s.main.dropped.isEmpty());
    }
}

TEST(editor_canvas, file_drags_are_accepted_by_suffix_whatever_the_case)
{
    struct url_case {
        const char *name;
        QStringList paths;
        // One acceptable file among several is enough. A file named just "tiff" has no suffix, and
        // the files are not created here, so the name alone decides.
        bool accepted;
    } cases[] = {
        {"upper_case_jpg", {QStringLiteral("/tmp/Photo.JPG")}, true},
        {"text_only", {QStringLiteral("/tmp/notes.txt")}, false},
        {"text_then_pdf", {QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.Pdf")}, true},
        {"no_suffix", {QStringLiteral("/tmp/tiff")}, false},
        {"encoded_name", {QStringLiteral("/tmp/my%20scan.TIF")}, true},
    };
    for (const url_case &c : cases) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : c.paths)
            urls << QUrl(QStringLiteral("file://") + p);
        data.setUrls(urls);
        EXPECT_EQ(c.accepted, myCanvas::hasAcceptableFileUrls(&data)) << c.name;
        scene_with_view s;
        // The view has to give the same answer to a real drag event as the static check does.
        EXPECT_EQ(c.accepted, drag_enter(s, &data)) << c.name;
    }
    // Data without any URLs is refused as well.
    QMimeData none;
    EXPECT_FALSE(myCanvas::hasAcceptableFileUrls(&none));
}

} // namespace
