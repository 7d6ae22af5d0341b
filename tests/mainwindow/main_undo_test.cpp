// Tests of the composed document's sheets and undo: clones never share elements, the sheets
// a list hands on or frees by their job page, a stack of 25 snapshots, undoing an edit, an
// inserted and a removed sheet, and job pages that arrived after a snapshot surviving undo.
#include "mainwindow/main_fixture.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/page_list.h"

namespace {

using qf_test::main_test;

// A source image of a job page, owned by the document.
image *job_image(document &doc, int32_t source_page)
{
    auto *img = new image();
    img->sourcePage = source_page;
    img->index = doc.images.size();
    doc.images.append(img);
    return img;
}

// A sheet of the given width showing the images, in order.
page *sheet(document &doc, double width, std::initializer_list<image *> images)
{
    auto *s = new page();
    s->width = width;
    s->height = 1100;
    s->doc = &doc;
    for (image *img : images) {
        auto *e = new page_element();
        e->img = img;
        e->pg = s;
        e->width = width / 2;
        s->elements.append(e);
    }
    return s;
}

// The widths of the document's sheets, in order.
std::vector<double> widths(const document &doc)
{
    std::vector<double> w;
    for (const page *s : doc.pages)
        w.push_back(s->width);
    return w;
}

TEST(page_list, ClonesCopyEveryElementAndCopiesShareNone)
{
    document doc;
    image a, b;
    a.sourcePage = 0;
    page *source = sheet(doc, 850, {&a, &b});
    source->serial = 7;
    source->jobValue = 2;
    page *clone = clone_page(*source);
    ASSERT_EQ(2, clone->elements.size());
    for (int n = 0; n < 2; n++) {
        EXPECT_NE(source->elements[n], clone->elements[n]);
        EXPECT_EQ(clone, clone->elements[n]->pg);
        EXPECT_EQ(source->elements[n]->img, clone->elements[n]->img);
        EXPECT_EQ(source->elements[n]->width, clone->elements[n]->width);
    }
    EXPECT_EQ(7, clone->serial);
    EXPECT_EQ(2, clone->jobValue);
    EXPECT_EQ(&doc, clone->doc);

    // A copy of the values keeps the target's own elements: freeing both sheets frees every
    // element once (the sanitizer reports a second free).
    page *target = sheet(doc, 100, {&b});
    page_element *own = target->elements[0];
    copy_page_from(*target, *source);
    EXPECT_EQ(850, target->width);
    ASSERT_EQ(1, target->elements.size());
    EXPECT_EQ(own, target->elements[0]);
    free_page(target);
    free_page(clone);
    free_page(source);
    free_page(nullptr);
}

TEST(page_list, SheetsAreHandedOnOnlyFromTheirJobPageOn)
{
    struct row {
        int32_t limit;
        bool to_list;
        std::vector<double> kept;   // widths of the sheets handed on, in order
    } rows[] = {
        {0, true, {}},
        {-3, true, {}},
        {1, true, {3, 5}},
        {4, true, {5}},
        {6, true, {}},
        {1, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "limit " << r.limit << " to " << r.to_list);
        document doc;
        image p0, p3, p5;
        p0.sourcePage = 0;
        p3.sourcePage = 3;
        p5.sourcePage = 5;
        QList<page *> from = {sheet(doc, 0, {&p0}), sheet(doc, 3, {&p3, &p0}),
                              sheet(doc, 1, {}), sheet(doc, 5, {&p5})};
        QList<page *> to;
        move_or_free_pages(from, r.to_list ? &to : nullptr, r.limit);
        EXPECT_TRUE(from.isEmpty());
        std::vector<double> kept;
        for (page *s : to)
            kept.push_back(s->width);
        EXPECT_EQ(r.kept, kept);
        move_or_free_pages(to, nullptr, 0);
    }
}

TEST_F(main_test, TheStackKeepsTheNewest25Snapshots)
{
    Main &m = make_main();
    document &doc = m.composed();
    image *img = job_image(doc, 0);
    doc.pages.append(sheet(doc, 100, {img}));
    // One snapshot: undo changes nothing and stays disabled.
    m.pushUndoCurrent(doc);
    EXPECT_FALSE(m.form().actionUndo->isEnabled());
    m.undo();
    EXPECT_EQ(1, m.composed().undoStack.size());
    EXPECT_EQ(std::vector<double>{100}, widths(doc));

    for (int n = 1; n <= 25; n++) {
        doc.pages[0]->width = 100 + n;
        m.pushUndo(doc, 0, 0);
    }
    ASSERT_EQ(25, m.composed().undoStack.size());
    EXPECT_TRUE(m.form().actionUndo->isEnabled());
    // The first snapshot (width 100) went; the oldest now holds width 101.
    EXPECT_EQ(101, m.composed().undoStack.first().pages[0]->width);
    EXPECT_EQ(125, m.composed().undoStack.last().pages[0]->width);
    // Each snapshot is a copy of its own.
    EXPECT_NE(doc.pages[0], m.composed().undoStack.last().pages[0]);
    EXPECT_NE(doc.pages[0]->elements[0], m.composed().undoStack.last().pages[0]->elements[0]);

    m.undo();
    EXPECT_EQ(std::vector<double>{124}, widths(doc));
    EXPECT_EQ(24, m.composed().undoStack.size());
}

TEST_F(main_test, UndoTakesBackInsertedAndRemovedSheets)
{
    Main &m = make_main();
    document &doc = m.composed();
    image *img = job_image(doc, 0);
    doc.pages = {sheet(doc, 1, {img}), sheet(doc, 2, {img})};
    m.pushUndoCurrent(doc);

    // A sheet inserted at the end (code 10000 + n): undone, the shown sheet is the new last.
    doc.pages.append(sheet(doc, 3, {}));
    doc.currentPage = 2;
    m.pushUndo(doc, 10000 + 2, 0);
    m.undo();
    EXPECT_EQ((std::vector<double>{1, 2}), widths(doc));
    EXPECT_EQ(1, doc.currentPage);

    // The first sheet removed (code ~0): undone, it is back at its place and shown.
    free_page(doc.pages.takeFirst());
    doc.currentPage = 0;
    m.pushUndo(doc, ~0, 0);
    EXPECT_EQ(std::vector<double>{2}, widths(doc));
    m.undo();
    EXPECT_EQ((std::vector<double>{1, 2}), widths(doc));
    EXPECT_EQ(0, m.shownPage());
    EXPECT_EQ(1, m.composed().undoStack.size());
}

TEST_F(main_test, AJobPageThatArrivedLaterSurvivesTwoUndos)
{
    Main &m = make_main();
    document &doc = m.composed();
    image *first = job_image(doc, 0);
    doc.pages.append(sheet(doc, 100, {first}));
    m.pushUndoCurrent(doc);
    doc.pages[0]->width = 200;
    m.pushUndoCurrent(doc);
    doc.pages[0]->width = 300;
    m.pushUndoCurrent(doc);

    // The job's second page arrives after the snapshots were taken.
    image *second = job_image(doc, 1);
    doc.pages.append(sheet(doc, 50, {second}));
    doc.lastJobPage = 1;

    m.undo();
    EXPECT_EQ((std::vector<double>{200, 50}), widths(doc));
    m.undo();
    EXPECT_EQ((std::vector<double>{100, 50}), widths(doc));
    ASSERT_EQ(2, doc.pages.size());
    EXPECT_EQ(second, doc.pages[1]->elements[0]->img);
    EXPECT_EQ(doc.pages[1], doc.pages[1]->elements[0]->pg);
}

} // namespace
