// Placement of elements on their paper: scaling to the paper, shrinking into the printable
// area, the natural size, degenerate elements and stacking order.
#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

struct rect {
    double x, y, w, h, fx, fy, fw, fh;
};

struct margins {
    double top, left, right, bottom;
};

// A letter paper with the given margins and an element of the given kind on it.
struct fixture {
    document doc;
    page pg;
    image img;
    page_element e;

    fixture(int32_t kind, margins m, bool borderless = false, int32_t expand = 0)
    {
        doc.borderlessExpand = expand;
        pg.width = 850;
        pg.height = 1100;
        pg.top = m.top;
        pg.left = m.left;
        pg.right = m.right;
        pg.bottom = m.bottom;
        pg.borderless = borderless;
        pg.doc = &doc;
        img.kind = kind;
        e.img = &img;
        e.pg = &pg;
    }
    void place(const rect &r)
    {
        e.x = r.x;
        e.y = r.y;
        e.width = r.w;
        e.height = r.h;
        e.fullX = r.fx;
        e.fullY = r.fy;
        e.fullWidth = r.fw;
        e.fullHeight = r.fh;
    }
};

void expect_rect(const page_element &e, const rect &r)
{
    EXPECT_NEAR(e.x, r.x, 1e-6);
    EXPECT_NEAR(e.y, r.y, 1e-6);
    EXPECT_NEAR(e.width, r.w, 1e-6);
    EXPECT_NEAR(e.height, r.h, 1e-6);
    EXPECT_NEAR(e.fullX, r.fx, 1e-6);
    EXPECT_NEAR(e.fullY, r.fy, 1e-6);
    EXPECT_NEAR(e.fullWidth, r.fw, 1e-6);
    EXPECT_NEAR(e.fullHeight, r.fh, 1e-6);
}

struct scale_case {
    const char *name;
    int32_t kind;
    bool borderless;
    bool keep_size, fill;
    rect in, out;
};

TEST(PageElementScaleToPaper, PlacesByKindSizeAndBorderless)
{
    const margins m{25, 25, 25, 50};
    const scale_case cases[] = {
        // Smaller than the paper both ways: only centred (the margin fit changes nothing).
        {"keep size, fits", image_kind_job, false, true, false, {0, 0, 200, 100, 0, 0, 200, 100},
         {325, 500, 200, 100, 325, 500, 200, 100}},
        // Wider than the paper: fitted to the width, then shrunk into the printable area.
        {"keep size, too wide", image_kind_job, false, true, false,
         {0, 0, 1000, 100, 0, 0, 1000, 100}, {25, 510, 800, 80, 25, 510, 800, 80}},
        // Fill covers the paper height and lets the width overflow, centred; no margin fit.
        {"fill, wide", image_kind_pdf, false, false, true, {0, 0, 400, 200, 0, 0, 400, 200},
         {-675, 0, 2200, 1100, -675, 0, 2200, 1100}},
        // Borderless with 3 %: 1.03 times the paper, centred; the crop keeps its part and the
        // margins are not applied.
        {"borderless 3 %", image_kind_job, true, false, false, {10, 0, 85, 110, 0, 0, 170, 110},
         {-12.75, -16.5, 875.5, 1133, -115.75, -16.5, 1751, 1133}},
        // An image file fills the printable area and is centred in it.
        {"image file", image_kind_file, false, false, false, {0, 0, 100, 100, 0, 0, 100, 100},
         {25, 137.5, 800, 800, 25, 137.5, 800, 800}},
    };
    for (const scale_case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture f(c.kind, m, c.borderless, 3);
        f.place(c.in);
        f.e.scale_to_paper(c.keep_size, c.fill);
        expect_rect(f.e, c.out);
    }
}

TEST(PageElementFitContent, ContentInsideKeepsSizeAndPlace)
{
    fixture f(image_kind_job, {25, 25, 25, 50});
    f.img.blankTop = f.img.blankLeft = f.img.blankBottom = f.img.blankRight = 0.1;
    const rect r{100, 100, 200, 300, 100, 100, 200, 300};
    f.place(r);
    f.e.fit_content_to_printable_area(1);
    expect_rect(f.e, r);
}

TEST(PageElementFitContent, BlankSidesFollowTheRotation)
{
    // Only the source's left side is blank, and only the paper's top margin is not printable:
    // turned by 90 degrees that blank lies in the top margin and nothing shrinks.
    struct {
        int32_t rotation;
        double height, y;
    } const cases[] = {{0, 1050, 50}, {90, 1100, 0}, {180, 1050, 50}, {270, 1050, 50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rotation);
        fixture f(image_kind_job, {50, 0, 0, 0});
        f.img.blankLeft = 0.1;
        f.e.rotation = c.rotation;
        f.place({0, 0, 850, 1100, 0, 0, 850, 1100});
        f.e.fit_content_to_printable_area(1);
        EXPECT_NEAR(f.e.height, c.height, 1e-6);
        EXPECT_NEAR(f.e.y, c.y, 1e-6);
        EXPECT_NEAR(f.e.width / f.e.height, 850.0 / 1100.0, 1e-9);
    }
}

TEST(PageElementFitContent, ModesEqualiseOppositeBlanks)
{
    // Blank at the top and the left only; every margin is not printable.
    struct {
        int32_t mode;
        double height;
    } const cases[] = {
        {1, 1100.0 * 810 / 850},   // each blank covers its own margin
        {2, 1000},                  // top and bottom both take the smaller blank (none)
        {3, 1100.0 * 770 / 850},   // left and right too
        {4, 1100.0 * 770 / 850},   // more than 3 is the same as 3
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        fixture f(image_kind_pdf, {50, 40, 40, 50});
        f.img.blankTop = 0.1;
        f.img.blankLeft = 0.1;
        f.place({0, 0, 850, 1100, 0, 0, 850, 1100});
        f.e.fit_content_to_printable_area(c.mode);
        EXPECT_NEAR(f.e.height, c.height, 1e-6);
        EXPECT_LE(f.e.x + f.e.width, 850 - 40 + 1e-6);
        EXPECT_LE(f.e.y + f.e.height, 1100 - 50 + 1e-6);
    }
}

TEST(PageElementSetOriginalSize, NominalElseBaseAndTurned)
{
    struct {
        const char *name;
        double orig_w, orig_h;
        int32_t rotation;
        rect in, out;
    } const cases[] = {
        {"no nominal size", 0, 0, 0, {5, 7, 200, 150, 5, 7, 200, 150},
         {5, 7, 400, 300, 5, 7, 400, 300}},
        {"nominal size", 800, 600, 0, {5, 7, 200, 150, 5, 7, 200, 150},
         {5, 7, 800, 600, 5, 7, 800, 600}},
        {"turned", 0, 0, 90, {5, 7, 150, 200, 5, 7, 150, 200}, {5, 7, 300, 400, 5, 7, 300, 400}},
        {"cropped", 0, 0, 0, {5, 7, 100, 150, 5, 7, 200, 150}, {5, 7, 200, 300, 5, 7, 400, 300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture f(image_kind_file, {0, 0, 0, 0});
        f.img.baseWidth = 400;
        f.img.baseHeight = 300;
        f.img.origWidth = c.orig_w;
        f.img.origHeight = c.orig_h;
        f.e.rotation = c.rotation;
        f.place(c.in);
        f.e.set_original_size();
        expect_rect(f.e, c.out);
    }
}

TEST(PageElementGeometry, DegenerateElementsStayAsTheyWere)
{
    // A zero visible or whole size, or a paper without room, never brings NaN into a record.
    const rect cases[] = {
        {10, 20, 0, 100, 10, 20, 0, 100},
        {10, 20, 100, 0, 10, 20, 100, 0},
        {10, 20, 100, 100, 10, 20, 0, 0},
    };
    for (const rect &r : cases) {
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(op);
            fixture f(image_kind_job, {25, 25, 25, 25});
            f.img.baseWidth = f.img.baseHeight = 100;
            f.place(r);
            if (op == 0)
                f.e.scale_to_paper(false, false);
            else if (op == 1)
                f.e.fit_content_to_printable_area(3);
            else
                f.e.set_original_size();
            expect_rect(f.e, r);
        }
    }
    fixture f(image_kind_job, {600, 500, 500, 600});   // margins wider than the paper
    const rect r{0, 0, 850, 1100, 0, 0, 850, 1100};
    f.place(r);
    f.e.fit_content_to_printable_area(1);
    expect_rect(f.e, r);
    page_element orphan;
    orphan.width = orphan.height = orphan.fullWidth = orphan.fullHeight = 10;
    orphan.scale_to_paper(false, true);
    EXPECT_EQ(orphan.x, 0);
}

TEST(PageElementCompareZ, NullIsNeverInFront)
{
    page_element a, b;
    a.z = 100;
    b.z = 200;
    EXPECT_TRUE(page_element::compareZ(&a, &b));
    EXPECT_FALSE(page_element::compareZ(&b, &a));
    EXPECT_FALSE(page_element::compareZ(&a, &a));
    EXPECT_FALSE(page_element::compareZ(nullptr, &a));
    EXPECT_FALSE(page_element::compareZ(&a, nullptr));
}

} // namespace
