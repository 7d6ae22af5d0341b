// The editor view: scaling with the parent's width, rulers following scrolls, units and turns,
// files dropped from outside handed to a refine worker in its own thread, the ruler margins,
// wheel zoom, and the paper where the scene mapping puts it after a turn.
#include "composer/editor/editor_fixture.h"
#include "editor/QDRuler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWheelEvent>

using qf_test::editor_scene;

namespace {

// The view hears of resizes through its viewport.
void resize_view(FigureEditor *view, QSize size)
{
    // The event carries the new size and is delivered at once, but it does not change the
    // viewport's geometry. The tests therefore set the host's width separately, and the two can
    // disagree on purpose.
    QResizeEvent event(size, view->viewport()->size());
    QCoreApplication::sendEvent(view->viewport(), &event);
}

// The first width of 800 only becomes the reference and leaves the scale at 1.0. The second is
// measured against it: 1000 / 800 = 1.25, in both directions and in the global zoomFactor.
TEST(editor_view, resizing_keeps_the_page_relative_to_the_window_width)
{
    editor_scene s;
    QSignalSpy zooms(s.view, SIGNAL(zoom(int)));
    s.host->resize(800, 600);
    resize_view(s.view, QSize(800, 600));
    EXPECT_DOUBLE_EQ(1.0, s.view->transform().m11());
    EXPECT_DOUBLE_EQ(1.0, zoomFactor);
    EXPECT_EQ(800, FigureEditor::rememberedParentWidth);
    s.host->resize(1000, 600);
    resize_view(s.view, QSize(1000, 600));
    EXPECT_DOUBLE_EQ(1.25, s.view->transform().m11());
    EXPECT_DOUBLE_EQ(1.25, s.view->transform().m22());
    EXPECT_DOUBLE_EQ(1.25, zoomFactor);
    // The count is asserted first because at(1) needs a second entry. Each resize sends a zoom of
    // 0 steps, which reports a changed scale without asking for a wheel step.
    ASSERT_EQ(2, zooms.count());
    EXPECT_EQ(0, zooms.at(1).at(0).toInt());
    EXPECT_EQ((QList<int>{0, 0}), s.main.zooms);
}

TEST(editor_view, a_hidden_parent_counts_as_no_width)
{
    editor_scene s;
    s.host->resize(800, 600);
    resize_view(s.view, QSize(800, 600));
    // A resize without height only notes the width.
    s.host->resize(400, 600);
    // 400 after 800 would halve the scale, but with a height of 0 the zoom stays at 1.0 and only
    // the reference width moves to 400.
    resize_view(s.view, QSize(400, 0));
    EXPECT_DOUBLE_EQ(1.0, zoomFactor);
    EXPECT_EQ(400, FigureEditor::rememberedParentWidth);
    // A parent without width is noted as none, and the next width is taken as the first.
    s.host->resize(0, 600);
    // The event says 500 while the host is 0 wide, so the remembered 0 shows that the width is
    // taken from the parent and not from the event.
    resize_view(s.view, QSize(500, 600));
    EXPECT_EQ(0, FigureEditor::rememberedParentWidth);
    EXPECT_DOUBLE_EQ(1.0, zoomFactor);
    s.host->resize(1000, 600);
    // With 0 remembered there is no ratio to form, so 1000 becomes the new reference and the scale
    // stays at 1.0.
    resize_view(s.view, QSize(1000, 600));
    EXPECT_DOUBLE_EQ(1.0, zoomFactor);
    EXPECT_DOUBLE_EQ(1.0, s.view->transform().m11());
    EXPECT_EQ(1000, FigureEditor::rememberedParentWidth);
}

TEST(editor_view, rulers_count_from_the_paper_corner_in_either_unit)
{
    for (double factor : {unit_factor_inch, unit_factor_cm}) {
        SCOPED_TRACE(factor);
        editor_scene s;
        s.host->resize(600, 500);
        s.view->resize(600, 500);
        // The unit is a global that has to be set before updateRulers, since the expected ruler
        // zoom of 10 / factor depends on it.
        unitFactor = factor;
        s.view->updateRulers(true, true);
        const QPoint corner = s.view->mapFromScene(QPointF(50, 50));
        // The paper starts at scene (50, 50) and measures 850 x 1100, which puts its far corner at
        // (900, 1150). Origin and length are viewport pixels, so both corners are mapped first and
        // then subtracted.
        const QPoint far = s.view->mapFromScene(QPointF(900, 1150));
        EXPECT_EQ(corner.x(), s.view->horizontalRuler->origin());
        EXPECT_EQ(corner.y(), s.view->verticalRuler->origin());
        EXPECT_EQ(far.x() - corner.x(), s.view->horizontalRuler->length());
        EXPECT_EQ(far.y() - corner.y(), s.view->verticalRuler->length());
        EXPECT_DOUBLE_EQ(10 / factor, s.view->horizontalRuler->rulerZoom());
        EXPECT_DOUBLE_EQ(10 / factor, s.view->verticalRuler->rulerZoom());
    }
    // Without pages the source set's default paper (1/1000 inch) is measured.
    editor_scene s;
    s.doc.pages.clear();
    // 4000 thousandths of an inch are 400 scene units, so the paper runs from x = 50 to x = 450.
    s.doc.paper.width = 4000;
    s.view->updateRulers(true, false);
    const QPoint corner = s.view->mapFromScene(QPointF(50, 50));
    const QPoint far = s.view->mapFromScene(QPointF(450, 50));
    EXPECT_EQ(far.x() - corner.x(), s.view->horizontalRuler->length());
}

// Counts the paint events of the widget it is installed on. Returning false lets each event go on
// to the widget, which still paints as usual.
struct paint_counter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(editor_view, a_horizontal_scroll_updates_only_the_horizontal_ruler)
{
    editor_scene s;
    s.host->resize(400, 400);
    s.view->resize(400, 400);
    // Hidden scroll bars still scroll, without repainting what lies over them.
    s.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.host->show();
    // The paints caused by showing the window must be over before the counters are installed, or
    // they would be counted as results of the scroll.
    QTest::qWait(50);
    // A scroll bar clamps its value to its range, so without enough room the step of 60 below
    // would come out shorter.
    ASSERT_GT(s.view->horizontalScrollBar()->maximum(), 100);
    paint_counter across, down;
    s.view->horizontalRuler->installEventFilter(&across);
    s.view->verticalRuler->installEventFilter(&down);
    const double before = s.view->horizontalRuler->origin();
    // Scrolling right by 60 moves the paper 60 pixels to the left, so the ruler's origin falls by
    // the same amount. Repaints are only queued here and run in processEvents.
    s.view->horizontalScrollBar()->setValue(s.view->horizontalScrollBar()->value() + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(before - 60, s.view->horizontalRuler->origin());
    // Qt may merge or split repaints, so at least one is expected here, while the ruler that did
    // not move must have none at all.
    EXPECT_GE(across.paints, 1);
    EXPECT_EQ(0, down.paints);
}

// Drops file URLs onto the view; true when the drop was taken.
bool drop_files(editor_scene &s, const QStringList &paths)
{
    // The mime data lives on the stack, which is enough because sendEvent returns only after the
    // view has handled the event.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // Enter, move and drop are sent in the order of a real drag, all with the same data. Only the
    // answer to the drop itself is returned.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view->viewport(), &enter);
    QDragMoveEvent move(QPoint(110, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view->viewport(), &move);
    QDropEvent event(QPointF(110, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view->viewport(), &event);
    return event.isAccepted();
}

// The refine worker in a thread of its own for as long as the test runs.
struct refine_thread {
    QThread thread;
    qf_test::load_recorder worker;
    refine_thread()
    {
        // An object can only be pushed to another thread from the one it lives in, so the move
        // happens here, before the thread starts. Queued calls to the worker then run in that
        // thread.
        worker.moveToThread(&thread);
        thread.start();
    }
    ~refine_thread()
    {
        // quit ends the event loop and wait blocks until the thread has finished. Both must come
        // before the members are destroyed, because a QThread must not be destroyed while it is
        // running.
        thread.quit();
        thread.wait();
    }
    // Polls until the expected number of calls has arrived or five seconds have passed, so a lost
    // call shows up as a short list and not as a hang. With 0 expected, only the final 20 ms pause
    // remains, which gives an unwanted call time to show.
    std::vector<qf_test::load_recorder::call> calls_after(size_t expected)
    {
        QElapsedTimer clock;
        clock.start();
        while (worker.calls().size() < expected && clock.elapsed() < 5000)
            QThread::msleep(5);
        QThread::msleep(20);   // nothing more arrives
        return worker.calls();
    }
};

TEST(editor_view, dropped_files_go_to_the_refine_worker_by_kind)
{
    editor_scene s;
    refine_thread refine;
    s.main.worker = &refine.worker;
    // The text file is passed over without spoiling the drop, and the suffix in capitals still
    // counts as a picture. The test creates none of these files, as only the paths and modes are
    // compared.
    EXPECT_TRUE(drop_files(s, {QStringLiteral("/tmp/qf-drop/Holiday.PNG"),
                               QStringLiteral("/tmp/qf-drop/letter.pdf"),
                               QStringLiteral("/tmp/qf-drop/notes.txt")}));
    const auto calls = refine.calls_after(2);
    // Exactly two calls also proves that notes.txt was not sent, and it guards the indexing below.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(QStringLiteral("/tmp/qf-drop/Holiday.PNG"), calls[0].path);
    EXPECT_EQ(1, calls[0].mode);
    EXPECT_EQ(QStringLiteral("/tmp/qf-drop/letter.pdf"), calls[1].path);
    EXPECT_EQ(0x1001, calls[1].mode);
    EXPECT_TRUE(calls[0].inOwnThread && calls[1].inOwnThread);
}

TEST(editor_view, drops_without_a_loadable_file_are_ignored)
{
    editor_scene s;
    refine_thread refine;
    s.main.worker = &refine.worker;
    EXPECT_FALSE(drop_files(s, {QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.docx")}));
    // Without a worker nothing can be passed either.
    s.main.worker = nullptr;
    // The suffix is a loadable one here, so the refusal comes from the missing worker alone.
    EXPECT_FALSE(drop_files(s, {QStringLiteral("/tmp/c.jpeg")}));
    EXPECT_TRUE(refine.calls_after(0).empty());
}

// The view with its margins readable.
struct margin_view : FigureEditor {
    using FigureEditor::FigureEditor;
    // viewportMargins is protected in Qt's scroll area, so reading it takes a subclass.
    QMargins margins() const { return viewportMargins(); }
};

TEST(editor_view, ruler_margins_come_and_go_with_the_rulers)
{
    // Widgets need the application object first. This test builds its canvas and view directly,
    // without editor_scene, and declares the canvas first so that it outlives the view.
    qf_test::qt_app();
    myCanvas canvas;
    margin_view view(&canvas);
    // The rulers are on from construction and take 35 pixels at the left and at the top. The
    // corner label fills the 35 x 35 square where they meet.
    EXPECT_EQ(QMargins(35, 35, 0, 0), view.margins());
    view.setRulersVisible(false);
    EXPECT_EQ(QMargins(0, 0, 0, 0), view.margins());
    EXPECT_TRUE(view.horizontalRuler->isHidden());
    EXPECT_TRUE(view.verticalRuler->isHidden());
    EXPECT_TRUE(view.cornerLabel->isHidden());
    view.setRulersVisible(true);
    EXPECT_EQ(QMargins(35, 35, 0, 0), view.margins());
    EXPECT_FALSE(view.cornerLabel->isHidden());
    EXPECT_EQ(QStringLiteral("cm"), view.cornerLabel->text());
    EXPECT_EQ(QSize(35, 35), view.cornerLabel->size());
}

TEST(editor_view, control_wheel_asks_for_zoom_steps)
{
    struct wheel_case {
        int delta;
        Qt::KeyboardModifiers modifiers;
        int emitted;   // -99: none
    } cases[] = {
        {240, Qt::ControlModifier, 2},
        {-120, Qt::ControlModifier, -1},
        {60, Qt::ControlModifier, 0},
        {240, Qt::NoModifier, -99},
    };
    // One wheel notch is 120, so 240 gives 2 steps and -120 gives -1. A half notch of 60 is cut to
    // 0 but still emitted, whereas without Control nothing is emitted.
    for (const wheel_case &c : cases) {
        editor_scene s;
        QSignalSpy zooms(s.view, SIGNAL(zoom(int)));
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, c.delta),
                          Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(s.view->viewport(), &wheel);
        if (c.emitted == -99) {
            EXPECT_EQ(0, zooms.count()) << c.delta;
        } else {
            ASSERT_EQ(1, zooms.count()) << c.delta;
            EXPECT_EQ(c.emitted, zooms.at(0).at(0).toInt()) << c.delta;
        }
    }
}

TEST(editor_view, the_paper_shows_where_the_scene_mapping_puts_it_after_a_turn)
{
    editor_scene s;
    s.canvas.setBackgroundBrush(QColor(210, 210, 210));
    // Without a pen the white ends exactly at the rectangle's edge, so a probe just outside meets
    // the grey background and not an outline.
    auto *paper = s.canvas.addRect(50, 50, 850, 1100, QPen(Qt::NoPen), QBrush(Qt::white));
    paper->setZValue(-1);
    s.host->resize(700, 700);
    s.view->resize(700, 700);
    // At half scale the paper covers 425 x 550 pixels, and 550 x 425 after the turn, so it fits
    // into the view either way.
    s.view->scale(0.5, 0.5);
    s.host->show();
    QCoreApplication::processEvents();
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        s.view->centerOn(475, 600);
        QCoreApplication::processEvents();
        const QImage shot = s.view->viewport()->grab().toImage();
        // Just inside and just outside each corner of the paper, as mapped now.
        const QPointF corners[] = {{50, 50}, {900, 50}, {900, 1150}, {50, 1150}};
        const QPointF centre(475, 600);
        int probed = 0;
        for (const QPointF &c : corners) {
            // Two percent of the way from corner to centre is (8.5, 11) scene units, about 4 by 5
            // pixels at half scale. That is far enough from the edge for rounding not to change
            // the side.
            const QPointF inward = c + (centre - c) * 0.02, outward = c - (centre - c) * 0.02;
            const QPoint in = s.view->mapFromScene(inward), out = s.view->mapFromScene(outward);
            if (!shot.rect().contains(in) || !shot.rect().contains(out))
                continue;
            ++probed;
            // The alpha bits are forced on so that only the colour is compared, whatever alpha the
            // grabbed image holds.
            EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(in) | 0xff000000u) << in.x() << "," << in.y();
            EXPECT_EQ(qRgb(210, 210, 210), shot.pixel(out) | 0xff000000u) << out.x() << "," << out.y();
        }
        // Corners outside the grabbed image are skipped above, so this keeps the test from passing
        // without having compared anything.
        EXPECT_GE(probed, 2);
        if (turn == 0) {
            // The turn comes at the end of the first pass, so the second pass centres, grabs and
            // probes the turned view with the same code.
            s.view->rotateView(-90);
            // Turned counter-clockwise: the paper's top edge now runs down the left side.
            const QPoint a = s.view->mapFromScene(QPointF(50, 50));
            const QPoint b = s.view->mapFromScene(QPointF(900, 50));
            EXPECT_NEAR(a.x(), b.x(), 1);
            EXPECT_GT(a.y(), b.y());
        }
    }
}

} // namespace
