// The editor's rulers: the tick passes as one table, the paper's stretch, a ruler rendered at
// fixed sizes read back pixel by pixel, and repaints only on change.
#include "composer/sources/qt_app.h"
#include "editor/QDRuler.h"
#include "editor/ruler_ticks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <vector>

namespace {

std::vector<ruler_mark> marks_of(const ruler_pass &p)
{
    std::vector<ruler_mark> out;
    ruler_tick_pass(p, [&](const ruler_mark &m) { out.push_back(m); });
    return out;
}

struct tick_case {
    const char *name;
    ruler_pass pass;
    size_t count;                 // marks drawn
    double first_position;        // of the first mark drawn
    double first_start;
    bool all_labelled;
    int32_t first_number;
};

TEST(editor_ruler, tick_passes)
{
    const tick_case cases[] = {
        // rulerZoom 2, T 35: the 1-step pass (spacing 2) draws nothing.
        {"zoom2_step1", {0, 0, 100, 2, 17.5, 35, false}, 0, 0, 0, false, 0},
        // The 5-step pass (spacing 10) draws short marks starting at 26.25.
        {"zoom2_step5", {0, 0, 100, 10, 8.75, 35, false}, 12, 0, 26.25, false, 0},
        // The 10-step pass (spacing 20 > 17) draws every mark long and numbered.
        {"zoom2_step10", {0, 0, 100, 20, 0, 35, true}, 7, 0, 0, true, 0},
        // Origin left of the span: the first number is the whole steps before the span.
        {"origin_left", {-95, 0, 100, 20, 0, 35, true}, 6, -15, 0, true, 4},
        // Origin right of the span: drawn backwards, numbered by steps from the origin.
        {"origin_right", {150, 0, 100, 20, 0, 35, true}, 6, 110, 0, true, 2},
        // A spacing that is not positive draws nothing (and never loops).
        {"zero_spacing", {10, 0, 100, 0, 0, 35, true}, 0, 0, 0, false, 0},
    };
    for (const tick_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ruler_mark> m = marks_of(c.pass);
        ASSERT_EQ(c.count, m.size());
        if (m.empty())
            continue;
        EXPECT_DOUBLE_EQ(c.first_position, m.front().position);
        EXPECT_DOUBLE_EQ(c.first_start, m.front().start);
        EXPECT_EQ(c.first_number, m.front().number);
        for (const ruler_mark &mark : m)
            EXPECT_EQ(c.all_labelled, mark.labelled) << mark.position;
    }
}

TEST(editor_ruler, marks_left_of_the_origin_count_up_like_those_to_its_right)
{
    const std::vector<ruler_mark> m = marks_of({50, 0, 100, 20, 0, 35, true});
    // Forwards 50, 70, 90 numbered 0, 1, 2; then backwards 50, 30, 10 numbered 0, 1, 2.
    ASSERT_EQ(6u, m.size());
    const double pos[] = {50, 70, 90, 50, 30, 10};
    const int32_t num[] = {0, 1, 2, 0, 1, 2};
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_DOUBLE_EQ(pos[i], m[i].position) << i;
        EXPECT_EQ(num[i], m[i].number) << i;
    }
}

TEST(editor_ruler, narrow_spacing_numbers_every_tenth_mark)
{
    // Spacing 3 with T 35 lies below an eighth (4): only every tenth index is long.
    for (const ruler_mark &m : marks_of({0, 0, 60, 3, 0, 35, true})) {
        const int32_t index = m.number;
        EXPECT_EQ(index % 10 == 0, m.labelled) << index;
        EXPECT_DOUBLE_EQ(m.labelled ? 0 : 17.5, m.start) << index;
    }
}

TEST(editor_ruler, paper_stretch)
{
    struct stretch_case {
        const char *name;
        double origin, length;
        int32_t start, end;
    } cases[] = {
        {"inside", 40, 100, 40, 140},
        {"wider_than_the_ruler", 10, 1000, 10, 500},
        {"starting_before", -30, 100, 0, 70},
        {"wholly_before", -300, 100, 0, 0},
        {"wholly_after", 600, 100, 500, 500},
        {"negative_length", 200, -100, 100, 200},
    };
    for (const stretch_case &c : cases) {
        const ruler_stretch s = ruler_paper_stretch(c.origin, c.length, 500);
        EXPECT_EQ(c.start, s.start) << c.name;
        EXPECT_EQ(c.end, s.end) << c.name;
    }
}

// A ruler of the given orientation and size rendered into an image.
QImage rendered(QDRuler &ruler, int w, int h)
{
    ruler.resize(w, h);
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(Qt::magenta);
    ruler.render(&out);
    return out;
}

bool is(QRgb px, int r, int g, int b, int tolerance = 0)
{
    return std::abs(qRed(px) - r) <= tolerance && std::abs(qGreen(px) - g) <= tolerance &&
           std::abs(qBlue(px) - b) <= tolerance;
}

TEST(editor_ruler, rendered_horizontal_ruler)
{
    qf_test::qt_app();
    QDRuler ruler(QDRuler::horizontal, nullptr);
    ruler.setRulerZoom(2);
    ruler.setOrigin(40);
    ruler.setLength(100);
    ruler.setMouseTrack(false);
    const QImage img = rendered(ruler, 300, 35);
    // Grey before the paper and after it, white on it (probed in row 20, clear of ticks).
    EXPECT_TRUE(is(img.pixel(5, 20), 225, 225, 225));
    EXPECT_TRUE(is(img.pixel(45, 20), 255, 255, 255));
    EXPECT_TRUE(is(img.pixel(145, 20), 225, 225, 225));
    // Long marks every 20 pixels from the origin run from the top; short marks every 10
    // pixels run from row 27 (26.25) down.
    for (int x = 40; x < 300; x += 20)
        EXPECT_TRUE(is(img.pixel(x, 3), 0, 0, 0)) << x;
    EXPECT_TRUE(is(img.pixel(50, 30), 0, 0, 0));
    EXPECT_FALSE(is(img.pixel(50, 20), 0, 0, 0));
    // No mark where none belongs.
    EXPECT_FALSE(is(img.pixel(45, 30), 0, 0, 0));
    // Numbers lie in their box right of their mark, between the top and row 10.
    bool glyph = false;
    for (int y = 0; y <= 10; ++y)
        for (int x = 62; x < 70; ++x)
            glyph = glyph || qGray(img.pixel(x, y)) < 128;
    EXPECT_TRUE(glyph);
}

TEST(editor_ruler, pointer_line_only_with_mouse_tracking)
{
    qf_test::qt_app();
    QDRuler ruler(QDRuler::vertical, nullptr);
    ruler.setRulerZoom(2);
    ruler.setOrigin(0);
    ruler.setLength(1000);
    ruler.extMouseMoveEvent(QPoint(10, 77));
    const QImage on = rendered(ruler, 35, 200);
    // Red at opacity 0.4 on white: about (255, 153, 153), across the whole ruler.
    EXPECT_TRUE(is(on.pixel(3, 77), 255, 153, 153, 3));
    EXPECT_TRUE(is(on.pixel(30, 77), 255, 153, 153, 3));
    ruler.setMouseTrack(false);
    const QImage off = rendered(ruler, 35, 200);
    EXPECT_TRUE(is(off.pixel(3, 77), 255, 255, 255));
}

// Counts the paint events a widget receives.
struct paint_counter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(editor_ruler, setters_repaint_only_on_change)
{
    qf_test::qt_app();
    QDRuler ruler(QDRuler::horizontal, nullptr);
    ruler.resize(200, 35);
    ruler.show();
    QCoreApplication::processEvents();
    paint_counter counter;
    ruler.installEventFilter(&counter);
    ruler.setOrigin(0);
    ruler.setLength(100);
    ruler.setRulerUnit(1);
    ruler.setRulerZoom(1);
    ruler.setMouseTrack(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, counter.paints);
    ruler.setOrigin(12);
    QCoreApplication::processEvents();
    EXPECT_EQ(1, counter.paints);
    EXPECT_EQ(12, ruler.property("origin").toDouble());
}

} // namespace
