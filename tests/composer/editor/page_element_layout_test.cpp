// Tests of the elements a relayout makes: n-up halves and quarters on portrait and landscape
// sheets, turning to the place's orientation, the whole sheet against the printable area, the
// borderless widening, the fit against the margins of the n-up target sheet, and cells with
// turning, cropping equally on both sides and centring.
#include "composer/editor/sheet_fixture.h"
#include "editor/cellGrid.h"
#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Resolution levels of a job page of w x h inches, with 800 dpi at the top.
preview_geometry job_levels(double w, double h)
{
    preview_geometry g = {};
    g.level_count = 2;
    g.resolutions[0] = 100;
    g.resolutions[1] = 800;
    g.tile_count = 1;
    g.width = (int64_t)(w * 800);
    g.height = (int64_t)(h * 800);
    return g;
}

// A source of w x h inches: a job page (with levels) or an image file (natural size).
struct source {
    preview_geometry levels = {};
    image img;

    source(int kind, double w, double h)
    {
        img.kind = kind;
        img.initialWidth = img.initialHeight = 72;
        if (kind == image_kind_job) {
            levels = job_levels(w, h);
            img.pageInfo = &levels;
        } else {
            img.baseWidth = w * 100;
            img.baseHeight = h * 100;
        }
    }
};

using qf_test::sheet;

struct box {
    double x, y, w, h;
    int32_t rotation;
};

void expect_box(const page_element &e, const box &b, const char *what)
{
    EXPECT_NEAR(b.x, e.x, 0.01) << what;
    EXPECT_NEAR(b.y, e.y, 0.01) << what;
    EXPECT_NEAR(b.w, e.width, 0.01) << what;
    EXPECT_NEAR(b.h, e.height, 0.01) << what;
    EXPECT_EQ(b.rotation, e.rotation) << what;
}

TEST(page_element_layout, NupPlacesHalvesAndQuartersTurnedToTheirOrientation)
{
    // Image files on a sheet without margins: the printable area is the sheet.
    struct row {
        const char *what;
        double sheet_w, sheet_h;
        double src_w, src_h;   // inches
        int32_t nup, pos;
        box expected;
    };
    const row rows[] = {
        {"1-up landscape picture on a portrait sheet is turned", 850, 1100, 4, 3, 1, 0,
         {12.5, 0, 825, 1100, 90}},
        {"2-up portrait sheet: top half", 850, 1100, 4, 3, 2, 0, {58.33, 0, 733.33, 550, 0}},
        {"2-up portrait sheet: bottom half", 850, 1100, 4, 3, 2, 1, {58.33, 550, 733.33, 550, 0}},
        {"2-up landscape sheet: left half, turned", 1100, 850, 4, 3, 2, 0, {0, 58.33, 550, 733.33, 90}},
        {"2-up landscape sheet: right half, turned", 1100, 850, 4, 3, 2, 1, {550, 58.33, 550, 733.33, 90}},
        {"a square picture stays in a portrait quarter", 850, 1100, 3, 3, 4, 3, {425, 612.5, 425, 425, 0}},
        {"quarters in reading order: top right", 850, 1100, 3, 3, 4, 1, {425, 62.5, 425, 425, 0}},
        {"quarters in reading order: bottom left", 850, 1100, 3, 3, 4, 2, {0, 612.5, 425, 425, 0}},
        {"a square picture is turned in a landscape half", 850, 1100, 3, 3, 2, 0, {150, 0, 550, 550, 90}},
    };
    for (const row &r : rows) {
        source s(image_kind_file, r.src_w, r.src_h);
        const page p = sheet(r.sheet_w, r.sheet_h, 0, 0, 0, 0);
        std::unique_ptr<page_element> e(page_element::make_nup(&s.img, p, p, r.nup, r.pos, false));
        ASSERT_TRUE(e) << r.what;
        expect_box(*e, r.expected, r.what);
        // The whole source is shown; the whole and visible rectangles are one.
        EXPECT_EQ(0, e->cropLeft) << r.what;
        EXPECT_EQ(0, e->cropTop) << r.what;
        EXPECT_DOUBLE_EQ(r.src_w, e->cropWidth) << r.what;
        EXPECT_DOUBLE_EQ(r.src_h, e->cropHeight) << r.what;
        EXPECT_EQ(e->x, e->fullX) << r.what;
        EXPECT_EQ(e->width, e->fullWidth) << r.what;
        EXPECT_EQ(1000, e->z) << r.what;
        EXPECT_EQ(72, e->sourceDpiX) << r.what;
    }
}

TEST(page_element_layout, NupAreaIsTheSheetOrThePrintableAreaWidenedWhenBorderless)
{
    document doc;
    doc.borderlessExpand = 3;
    struct row {
        const char *what;
        int kind;
        bool whole, borderless;
        double margin;
        box expected;
    };
    const row rows[] = {
        // An image file fills the printable area.
        {"image file in the printable area", image_kind_file, false, false, 50, {50, 64.71, 750, 970.59, 0}},
        // A job page covers the sheet, then shrinks until its content is inside the margins.
        {"job page on the whole sheet, fitted to the margins", image_kind_job, true, false, 50,
         {50, 64.71, 750, 970.59, 0}},
        // Borderless: 3 % wider, half of it on each side, and not fitted back into the paper.
        {"borderless whole sheet", image_kind_job, true, true, 0, {-12.75, -16.5, 875.5, 1133, 0}},
        {"borderless printable area", image_kind_file, false, true, 0, {-12.75, -16.5, 875.5, 1133, 0}},
    };
    for (const row &r : rows) {
        // A source of the sheet's own proportion: 8.5 x 11 inches.
        source s(r.kind, 8.5, 11);
        page p = sheet(850, 1100, r.margin, r.margin, r.margin, r.margin);
        p.borderless = r.borderless;
        p.doc = &doc;
        std::unique_ptr<page_element> e(page_element::make_nup(&s.img, p, p, 1, 0, r.whole));
        ASSERT_TRUE(e) << r.what;
        expect_box(*e, r.expected, r.what);
        EXPECT_EQ(nullptr, e->pg) << r.what;
    }
}

TEST(page_element_layout, NupPagesFitTheTargetMarginsOnePairOrBothPairsEqual)
{
    // Job pages whose left fifth is blank, on a sheet with side margins of 50: in 2-up only
    // top and bottom are made equal, so the blank may lie in the left margin; in 4-up both
    // pairs are, so the whole page keeps clear of the side margins.
    struct row {
        const char *what;
        double src_w, src_h;
        int32_t nup;
        double tmpl_top, tmpl_bottom;
        box expected;
    };
    const row rows[] = {
        {"2-up: the blank edge lies in the left margin", 17, 8.5, 2, 50, 50, {0, 75, 800, 400, 0}},
        {"4-up: the page keeps clear of both side margins", 8.5, 11, 4, 50, 50, {50, 50, 375, 485.29, 0}},
        // The target's top and bottom are both the larger of the template's: 60, not 20.
        {"2-up with top 20 and bottom 60 fits below 60", 11, 8.5, 2, 20, 60, {107.94, 60, 634.12, 490, 0}},
    };
    for (const row &r : rows) {
        source s(image_kind_job, r.src_w, r.src_h);
        s.img.blankLeft = 0.2;
        const page tmpl = sheet(850, 1100, 50, r.tmpl_top, 50, r.tmpl_bottom);
        const double both = std::max(r.tmpl_top, r.tmpl_bottom);
        const page target = sheet(850, 1100, 50, both, 50, both);
        std::unique_ptr<page_element> e(page_element::make_nup(&s.img, tmpl, target, r.nup, 0, true));
        ASSERT_TRUE(e) << r.what;
        expect_box(*e, r.expected, r.what);
        EXPECT_GE(e->y + 1e-6, both) << r.what;
        EXPECT_LE(e->x + e->width, 800 + 1e-6) << r.what;
    }
}

TEST(page_element_layout, NupOfASourceWithoutSizeMakesNoElement)
{
    source s(image_kind_file, 0, 0);
    const page p = sheet(850, 1100, 0, 0, 0, 0);
    EXPECT_EQ(nullptr, page_element::make_nup(&s.img, p, p, 1, 0, false));
    source job(image_kind_job, 1, 1);
    job.img.pageInfo = nullptr;
    EXPECT_EQ(nullptr, page_element::make_nup(&job.img, p, p, 1, 0, true));
}

// A grid of 400 x 500 cells at (10, 20) with gaps of 5.
cellGrid grid(bool rotate, bool crop, int32_t swapped = 0, double margin = 0)
{
    cellGrid g;
    g.x0 = 10;
    g.y0 = 20;
    g.cellWidth = 400;
    g.cellHeight = 500;
    g.hGap = g.vGap = 5;
    g.margin = margin;
    g.columns = g.rows = 2;
    g.autoRotate = rotate;
    g.crop = crop;
    g.swapped = swapped;
    return g;
}

TEST(page_element_layout, CellsTurnFitOrCropEquallyAndCentre)
{
    struct row {
        const char *what;
        double src_w, src_h;
        cellGrid g;
        int32_t c, r;
        box visible;
        double full_x, full_y, full_w, full_h;
        double crop_left, crop_top, crop_w, crop_h;
    };
    // Cell (1, 1) has its box at (415, 525), 400 x 500.
    const row rows[] = {
        {"landscape picture, auto-rotate: turned, fitted by height, centred", 3, 2, grid(true, false), 1, 1,
         {448.33, 525, 333.33, 500, 90}, 448.33, 525, 333.33, 500, 0, 0, 3, 2},
        {"crop: covers the box, the overflow cut on both ends of the source's width", 3, 2, grid(true, true),
         1, 1, {415, 525, 400, 500, 90}, 415, 475, 400, 600, 0.25, 0, 2.5, 2},
        {"without auto-rotate an unswapped grid keeps every picture upright", 3, 2, grid(false, false), 0, 0,
         {10, 136.67, 400, 266.67, 0}, 10, 136.67, 400, 266.67, 0, 0, 3, 2},
        {"without auto-rotate a swapped grid turns every picture", 2, 3, grid(false, false, 1), 0, 0,
         {10, 136.67, 400, 266.67, 90}, 10, 136.67, 400, 266.67, 0, 0, 2, 3},
        {"a square picture in a portrait cell stays upright", 2, 2, grid(true, false), 0, 0,
         {10, 70, 400, 400, 0}, 10, 70, 400, 400, 0, 0, 2, 2},
        {"crop of a square picture cuts left and right equally", 2, 2, grid(true, true), 0, 0,
         {10, 20, 400, 500, 0}, -40, 20, 500, 500, 0.2, 0, 1.6, 2},
        {"the margin shrinks the box on every side", 4, 5, grid(true, false, 0, 50), 0, 0,
         {60, 82.5, 300, 375, 0}, 60, 82.5, 300, 375, 0, 0, 4, 5},
    };
    for (const row &r : rows) {
        source s(image_kind_file, r.src_w, r.src_h);
        std::unique_ptr<page_element> e(page_element::make_cell(&s.img, r.g, r.c, r.r));
        ASSERT_TRUE(e) << r.what;
        expect_box(*e, r.visible, r.what);
        EXPECT_NEAR(r.full_x, e->fullX, 0.01) << r.what;
        EXPECT_NEAR(r.full_y, e->fullY, 0.01) << r.what;
        EXPECT_NEAR(r.full_w, e->fullWidth, 0.01) << r.what;
        EXPECT_NEAR(r.full_h, e->fullHeight, 0.01) << r.what;
        EXPECT_NEAR(r.crop_left, e->cropLeft, 1e-9) << r.what;
        EXPECT_NEAR(r.crop_top, e->cropTop, 1e-9) << r.what;
        EXPECT_NEAR(r.crop_w, e->cropWidth, 1e-9) << r.what;
        EXPECT_NEAR(r.crop_h, e->cropHeight, 1e-9) << r.what;
        EXPECT_EQ(1000, e->z) << r.what;
    }
}

TEST(page_element_layout, ACellWithoutRoomMakesNoElement)
{
    source s(image_kind_file, 3, 2);
    cellGrid g = grid(true, false, 0, 250);   // 400 - 2 x 250 < 0
    EXPECT_EQ(nullptr, page_element::make_cell(&s.img, g, 0, 0));
}

TEST(page_element_layout, ScalingAnElementKeepsCropTurnAndStacking)
{
    page p;
    auto *e = new page_element();
    e->fullX = 10;
    e->fullY = 20;
    e->x = 12;
    e->y = 22;
    e->width = 100;
    e->height = 200;
    e->fullWidth = 110;
    e->fullHeight = 210;
    e->cropLeft = 0.5;
    e->cropWidth = 2;
    e->rotation = 90;
    e->z = 1300;
    p.elements.append(e);
    p.scale_element(0, 0.5);
    p.scale_element(1, 2);   // out of range: nothing
    EXPECT_EQ(5, e->fullX);
    EXPECT_EQ(10, e->fullY);
    EXPECT_EQ(6, e->x);
    EXPECT_EQ(11, e->y);
    EXPECT_EQ(50, e->width);
    EXPECT_EQ(100, e->height);
    EXPECT_EQ(55, e->fullWidth);
    EXPECT_EQ(105, e->fullHeight);
    EXPECT_EQ(0.5, e->cropLeft);
    EXPECT_EQ(2, e->cropWidth);
    EXPECT_EQ(90, e->rotation);
    EXPECT_EQ(1300, e->z);
    delete e;
}

} // namespace
