// Tests of a relayout's arithmetic without a window: cell and thumbnail grids (turned cells,
// spreading beside big margins, the borderless paper, the object box that never vanishes),
// which object goes to which sheet and when each sheet's button comes, the factor of a scaled
// paper change, lengths typed in a unit, the wizard's size check with its messages, the
// built-in layout presets and the rule for preset names.
#include "composer/editor/sheet_fixture.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/layout_presets.h"
#include "mainwindow/layout_wizard_check.h"
#include "mainwindow/relayout_geometry.h"

#include <gtest/gtest.h>

#include <QValidator>
#include <memory>

namespace {

using qf_test::sheet;

// 9 x 13 cm in hundredths of an inch.
constexpr double cm9 = 900 / 2.54, cm13 = 1300 / 2.54;

// Cells of a given size get whole columns and rows, at least one each, and the space left over is
// split into equal gaps before, between and after them. Where a sheet margin is wider than that
// gap, the cells start at the margin instead and the remaining gaps are worked out again. Lengths
// are hundredths of an inch.
TEST(relayout_geometry, CellGridsTurnSpreadAndKeepAtLeastOneCell)
{
    struct row {
        const char *what;
        page sheet;
        // A count of 0 asks for cells of w x h; a count above 0 is the number of thumbnail
        // columns, and w and h are then 0. An expand of 4 on the 850 x 1100 borderless sheet works
        // out as 17 more on the left and right and 22 more at top and bottom: the gap is (850 + 34
        // - 800) / 3 = 28, and the first cell starts at 28 - 17 = 11, measured from the real paper
        // edge.
        int32_t expand, count;
        // The object margin is added on both sides of the cell: 300 with a margin of 100 takes
        // 500. It also counts towards the sheet margins, so a sheet margin of 40 with an object
        // margin of 10 keeps 30 free.
        double w, h, margin;
        // Thumbnail rows follow from the column width: 850 - 2 * 30 leaves 790, four columns are
        // 197 wide, 1060 / 197 gives 5 rows, and each is 1060 / 5 = 212 high.
        int32_t columns, rows, swapped;
        // Starts are cut to whole hundredths while gaps keep their fraction: (1100 - 2 * cm13) / 3
        // is 25.46, so x0 is 25. A cell larger than the sheet is centred, which makes start and
        // gap negative: (850 - 2000) / 2 = -575.
        double cell_w, cell_h, x0, y0, h_gap, v_gap;
    };
    // In the first row three upright cells fit across 1100 and one down 850, three in all; turned,
    // two by two fit, so swapped is 1 and the cell's width and height change places. With a left
    // margin of 100 and two cells of 300, the even gap of 83 is too small: the cells start at 100
    // and the other 150 is split into two gaps of 75. If the right margin of 90 is too wide as
    // well, only the gap between the cells is left: 850 - 190 - 600 = 60.
    const row rows[] = {
        {"9 x 13 cm on landscape Letter: turned cells fit four instead of three",
         sheet(1100, 850, 0, 0, 0, 0), 0, 0, cm9, cm13, 0, 2, 2, 1, cm13, cm9, 25, 47,
         (1100 - 2 * cm13) / 3, (850 - 2 * cm9) / 3},
        {"9 x 13 cm on portrait Letter stays upright", sheet(850, 1100, 0, 0, 0, 0), 0, 0, cm9, cm13, 0, 2,
         2, 0, cm9, cm13, 47, 25, (850 - 2 * cm9) / 3, (1100 - 2 * cm13) / 3},
        {"a big left margin: the cells move beside it", sheet(850, 1100, 100, 0, 20, 0), 0, 0, 300, 300, 0, 2,
         3, 0, 300, 300, 100, 50, 75, 50},
        {"both side margins above the gap: the cells fill between them", sheet(850, 1100, 100, 0, 90, 0), 0,
         0, 300, 300, 0, 2, 3, 0, 300, 300, 100, 50, 60, 50},
        {"the object margin covers the sheet margins", sheet(850, 1100, 100, 0, 90, 0), 0, 0, 300, 300, 100,
         1, 2, 0, 500, 500, 175, 33, 175, 100. / 3},
        {"borderless: spread over the paper grown on every side", sheet(850, 1100, 0, 0, 0, 0, true), 4, 0,
         400, 500, 0, 2, 2, 0, 400, 500, 11, 26, 28, 48},
        {"a cell larger than the sheet still gives one", sheet(850, 1100, 10, 10, 10, 10), 0, 0, 2000, 2000,
         0, 1, 1, 0, 2000, 2000, -575, -450, -575, -450},
        {"thumbnails: columns across the usable width, rows of square-ish cells",
         sheet(850, 1100, 10, 10, 10, 10), 0, 3, 0, 0, 25, 3, 3, 0, 283, 1100 / 3.0, 0, 0, 0, 0},
        {"thumbnails keep the margins the object margin leaves", sheet(850, 1100, 40, 30, 40, 30), 0, 4, 0,
         0, 10, 4, 5, 0, 197, 212, 30, 20, 0, 0},
    };
    for (const row &r : rows) {
        // The last two arguments come back unchanged as autoRotate and crop. Neither is the same
        // as swapped, which tells whether the grid itself turned its cells.
        const cellGrid g = make_cell_grid(r.sheet, r.expand, r.count, r.w, r.h, r.margin, true, false);
        EXPECT_EQ(r.columns, g.columns) << r.what;
        EXPECT_EQ(r.rows, g.rows) << r.what;
        EXPECT_EQ(r.swapped, g.swapped) << r.what;
        EXPECT_NEAR(r.cell_w, g.cellWidth, 1e-9) << r.what;
        EXPECT_NEAR(r.cell_h, g.cellHeight, 1e-9) << r.what;
        EXPECT_NEAR(r.x0, g.x0, 1e-9) << r.what;
        EXPECT_NEAR(r.y0, g.y0, 1e-9) << r.what;
        EXPECT_NEAR(r.h_gap, g.hGap, 1e-9) << r.what;
        EXPECT_NEAR(r.v_gap, g.vGap, 1e-9) << r.what;
        EXPECT_EQ(1, g.autoRotate) << r.what;
        EXPECT_EQ(0, g.crop) << r.what;
    }
}

// The grid cuts the margin down to what its cells can hold, so that an object placed in a cell
// still has a positive size.
TEST(relayout_geometry, AThumbnailMarginNeverLeavesAnEmptyObjectBox)
{
    // A 5 inch margin with 8 columns on A4: the 103-wide cells keep a box of one hundredth.
    const page a4 = sheet(827, 1169, 12, 12, 12, 12);
    // 827 / 8 gives columns of 103. Two margins of 500 cannot fit in that, so the margin becomes
    // (103 - 1) / 2 = 51 and 103 - 102 = 1 is left for the object.
    const cellGrid g = make_cell_grid(a4, 0, 8, 0, 0, 500, false, false);
    EXPECT_EQ(103, g.cellWidth);
    EXPECT_EQ(51, g.margin);
    EXPECT_GE(g.cellWidth - 2 * g.margin, min_object_box);
    EXPECT_GE(g.cellHeight - 2 * g.margin, min_object_box);
    // The image is declared before the elements, which are built with its address, so it outlives
    // each of them.
    image img;
    img.kind = image_kind_file;
    img.baseWidth = 400;
    img.baseHeight = 300;
    for (int32_t c = 0; c < g.columns; c++) {
        // The caller owns the element that make_cell returns. Walking the last row takes in the
        // bottom right cell, the one nearest to leaving the paper.
        std::unique_ptr<page_element> e(page_element::make_cell(&img, g, c, g.rows - 1));
        ASSERT_TRUE(e);
        EXPECT_GT(e->width, 0);
        EXPECT_GT(e->height, 0);
        EXPECT_LE(e->x + e->width, 827 + 1e-6);
    }
    // A margin the cells have room for stays as it is.
    EXPECT_EQ(25, make_cell_grid(a4, 0, 3, 0, 0, 25, false, false).margin);
}

// Copies are dealt out in row order, and a new sheet begins only when another object needs a
// place. That is why rows without copies add no sheet, even after a full one.
TEST(relayout_geometry, ObjectsFillSheetsInOrderAndEachSheetGetsOneButton)
{
    struct row {
        const char *what;
        // Each source row is an image index and its number of copies. The index is passed through
        // as it is and need not start at 0, as the quarters numbered 5 to 9 show.
        QList<source_row> rows;
        int32_t per_sheet;
        // Three parallel lists with one entry per placed object: its image, its sheet and its
        // place on that sheet, which starts at 0 again on each sheet.
        std::vector<int32_t> images, sheets, places;
        int32_t sheet_count;
        // Sheet numbers in the order their buttons are due. With nothing placed there is still one
        // sheet, and so one button for sheet 0.
        std::vector<int32_t> buttons;
    };
    // Three copies at two per sheet take places 0 and 1 on sheet 0, then place 0 on sheet 1, so
    // two sheets and the buttons 0 and 1 are expected.
    const row rows[] = {
        {"three copies continue on a new sheet", {{0, 3}}, 2, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 2, {0, 1}},
        {"a row without copies after an exactly full sheet adds nothing", {{0, 2}, {1, 0}}, 2, {0, 0}, {0, 0},
         {0, 1}, 1, {0}},
        {"rows without copies are skipped in between", {{0, 1}, {1, 0}, {2, 2}}, 4, {0, 2, 2}, {0, 0, 0},
         {0, 1, 2}, 1, {0}},
        {"quarters over two sheets, the last one partly filled", {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
         4, {5, 6, 7, 8, 9}, {0, 0, 0, 0, 1}, {0, 1, 2, 3, 0}, 2, {0, 1}},
        {"no rows: the sheet that stays gets its button", {}, 1, {}, {}, {}, 1, {0}},
        {"only rows without copies", {{0, 0}, {1, 0}}, 1, {}, {}, {}, 1, {0}},
    };
    for (const row &r : rows) {
        const relayout_plan plan = plan_relayout(r.rows, r.per_sheet);
        std::vector<int32_t> images, sheets, places;
        for (const relayout_slot &s : plan.placed) {
            images.push_back(s.imageIndex);
            sheets.push_back(s.sheet);
            places.push_back(s.place);
        }
        EXPECT_EQ(r.images, images) << r.what;
        EXPECT_EQ(r.sheets, sheets) << r.what;
        EXPECT_EQ(r.places, places) << r.what;
        EXPECT_EQ(r.sheet_count, plan.sheets) << r.what;
        EXPECT_EQ(r.buttons, plan.buttons) << r.what;
    }
}

// The thumbnail keeps its width and only its height follows the new paper, so the order matters:
// the new width and height must be known before the proportion is taken.
TEST(relayout_geometry, ANewPaperGivesSizeMarginsAndThumbnailProportion)
{
    page p = sheet(850, 1100, 10, 10, 10, 10);
    p.thumbWidth = 135;
    p.thumbHeight = 174;
    paperDimensions a4;
    a4.width = 827;
    a4.height = 1169;
    a4.left = 12;
    a4.top = 13;
    a4.right = 14;
    a4.bottom = 50;
    a4.borderless = true;
    apply_paper(p, a4);
    EXPECT_EQ(827, p.width);
    EXPECT_EQ(1169, p.height);
    EXPECT_EQ(12, p.left);
    EXPECT_EQ(13, p.top);
    EXPECT_EQ(14, p.right);
    EXPECT_EQ(50, p.bottom);
    EXPECT_TRUE(p.borderless);
    // Whole-number arithmetic, multiplied before it is divided: 135 * 1169 / 827 is 190. Dividing
    // first would lose the proportion.
    EXPECT_EQ(135 * 1169 / 827, p.thumbHeight);

    // The n-up target takes the larger of top and bottom for both, for 2 and 4 up only.
    for (int32_t nup : {1, 2, 4}) {
        page target;
        nup_target_sheet(p, nup, target);
        EXPECT_EQ(nup == 1 ? 13 : 50, target.top) << nup;
        EXPECT_EQ(50, target.bottom) << nup;
        EXPECT_EQ(12, target.left) << nup;
        EXPECT_TRUE(target.elements.isEmpty());
    }
}

// The factor is the lower of new width / old width and new height / old height, so content scaled
// by it stays within the new paper in both directions.
TEST(relayout_geometry, AScaledPaperChangeUsesTheSmallerRatio)
{
    struct row {
        double ow, oh, nw, nh, factor;
    };
    // Letter to A4 gives 827 / 850 = 0.973 and 1169 / 1100 = 1.063, and the first is taken. An old
    // size of 0 gives no ratio to divide by, hence the factor 1.
    const row rows[] = {
        {850, 1100, 827, 1169, 827 / 850.0},     // Letter to A4: the width shrinks
        {827, 1169, 850, 1100, 1100 / 1169.0},   // and back: the height
        {850, 1100, 1700, 2200, 2},              // twice the size
        {850, 1100, 1100, 850, 850 / 1100.0},    // turned
        {0, 0, 850, 1100, 1},                    // no old size: unchanged
    };
    for (const row &r : rows)
        EXPECT_DOUBLE_EQ(r.factor, paper_scale_factor(r.ow, r.oh, r.nw, r.nh)) << r.nw << "x" << r.nh;
}

// The factor is the number of shown units in an inch, so the stored value is shown / factor *
// 1000, rounded. Cutting would turn 21 cm into 8267, and could lose a thousandth from decimals
// such as 8.11 that a double cannot hold exactly.
TEST(relayout_geometry, TypedLengthsRoundToTheNearestThousandth)
{
    struct row {
        double shown, factor;
        int32_t stored;
    };
    const row rows[] = {
        {21, unit_factor_cm, 8268},    // 8267.7: rounded, not cut
        {29.7, unit_factor_cm, 11693},
        {8.5, unit_factor_inch, 8500},
        {8.11, unit_factor_inch, 8110},
        {3.543, unit_factor_inch, 3543},   // the 9 x 13 cm preset shown in inches
        {5.118, unit_factor_inch, 5118},
        {9, unit_factor_cm, 3543},
        {13, unit_factor_cm, 5118},
        {0, unit_factor_cm, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.stored, thousandths_from_shown(r.shown, r.factor)) << r.shown << " / " << r.factor;
    // The presets' values shown in inches come back as they were.
    for (int n = 0; n < layout_preset_count; n++) {
        // Widths go through inches and heights through centimetres, so both factors are covered:
        // 5118 is shown as 12.99972 cm and rounds back to 5118. The values are passed on in full,
        // not cut to the decimals of an input field.
        const layoutPreset p = builtin_layout_preset(n);
        EXPECT_EQ(p.width, thousandths_from_shown(p.width * unit_factor_inch / 1000, unit_factor_inch));
        EXPECT_EQ(p.height, thousandths_from_shown(p.height * unit_factor_cm / 1000, unit_factor_cm));
    }
}

// A size is limited by the printable area but the room for a margin is measured on the whole
// paper, after the size has been limited. A cell at least as wide as it is high is compared with
// the area turned on its side.
TEST(relayout_geometry, TheWizardLimitsASizeToTwiceItsPairedExtent)
{
    // A4 (827 x 1169) with 12 on every side: printable 803 x 1145.
    const page a4 = sheet(827, 1169, 12, 12, 12, 12);
    // Centimetres to hundredths of an inch, rounded half up for lengths of 0 or more: 30 becomes
    // 1181 and 50 becomes 1969.
    const auto cm = [](double v) { return (int32_t)(v * 100 / 2.54 + 0.5); };
    struct row {
        const char *what;
        int32_t w, h, m;
        // The margin that comes back is the smaller of the one asked for and the room, and the
        // room is negative when the cell is larger than the paper: (1169 - 1575) / 2 = -203 for 30
        // x 40 cm.
        int32_t out_w, out_h, out_m;
        // The margin flag is set only when a margin above 0 was asked for. With 0 the returned
        // margin may turn negative while the flag stays false, so the user is not told of a
        // reduction.
        bool width, height, margin;
    };
    // The limits are 2 * 803 = 1606 and 2 * 1145 = 2290. The 2400 x 1000 cell is wider than high,
    // so its width is held to 2290 and not to 1606. For 700 x 1000 the room is the smaller of (827
    // - 700) / 2 = 63 and (1169 - 1000) / 2 = 84, which reduces a margin of 300 to 63.
    const row rows[] = {
        {"30 x 40 cm is below twice the area: accepted", cm(30), cm(40), 0, cm(30), cm(40), -203, false,
         false, false},
        {"50 x 70 cm: both sides to twice the printable extents", cm(50), cm(70), 0, 1606, 2290, -560, true,
         true, false},
        {"a landscape cell is paired with the turned area", 2400, 1000, 0, 2290, 1000, -560, true, false, false},
        {"a square cell on a portrait area is paired turned", 2000, 2000, 0, 2000, 1606, -415, false, true,
         false},
        {"a margin that fits stays", 300, 400, 100, 300, 400, 100, false, false, false},
        {"a margin beyond the room is reduced", 700, 1000, 300, 700, 1000, 63, false, false, true},
        {"a cell beyond its extent: any margin above 0 is reduced", 1000, 1000, 10, 1000, 1000, -86, false,
         false, true},
        {"width, height and margin at once", 2000, 3000, 50, 1606, 2290, -560, true, true, true},
    };
    for (const row &r : rows) {
        const wizard_size s = check_wizard_size(r.w, r.h, r.m, a4);
        EXPECT_EQ(r.out_w, s.width) << r.what;
        EXPECT_EQ(r.out_h, s.height) << r.what;
        EXPECT_EQ(r.out_m, s.margin) << r.what;
        EXPECT_EQ(r.width, s.widthChanged) << r.what;
        EXPECT_EQ(r.height, s.heightChanged) << r.what;
        EXPECT_EQ(r.margin, s.marginReduced) << r.what;
        EXPECT_EQ(r.width || r.height || r.margin, s.adjusted()) << r.what;
    }
}

// The message is built from the three flags alone; the sizes in the struct keep their defaults
// here. Width and height go into the main text and the margin into the informative one, so a
// reduced margin by itself leaves just the opening word in the main text.
TEST(relayout_geometry, TheWizardMessageNamesWhatIsAdjusted)
{
    struct row {
        bool width, height, margin;
        const char *text, *informative;
    };
    const row rows[] = {
        {true, false, false, "Attention! Width is too big and will be adjusted!", ""},
        {false, true, false, "Attention! Height is too big and will be adjusted!", ""},
        {true, true, false, "Attention! Width and Height are too big and will be adjusted!", ""},
        {true, true, true, "Attention! Width and Height are too big and will be adjusted!",
         "Margin is reduced so that the image fits on the page!"},
        {false, false, true, "Attention! ", "Margin is reduced so that the image fits on the page!"},
    };
    for (const row &r : rows) {
        wizard_size s;
        s.widthChanged = r.width;
        s.heightChanged = r.height;
        s.marginReduced = r.margin;
        QString text, informative;
        wizard_size_message(s, &text, &informative);
        EXPECT_EQ(r.text, text.toStdString());
        EXPECT_EQ(r.informative, informative.toStdString());
    }
}

// Sizes are thousandths of an inch, except in entry 7, where the wizard's thumbnail page keeps its
// number of columns as the width. Entry 0 holds the values of the size page, and entries 1 to 5
// belong to the preset buttons.
TEST(relayout_geometry, TheBuiltInPresetTableHasEightEntries)
{
    struct row {
        int32_t width, height, margins;
        bool crop, rotate;
        const char *name;
    };
    // The array takes its length from layout_preset_count, so a smaller table would no longer
    // compile with these eight rows.
    const row rows[layout_preset_count] = {
        {3543, 5118, 0, false, false, ""},       {3543, 5118, 0, true, true, "9 x 13 cm"},
        {3938, 5907, 0, true, true, "10 x 15 cm"}, {4000, 6000, 0, true, true, "4 x 6 in"},
        {5000, 7000, 0, true, true, "5 x 7 in"},  {1000, 1000, 0, false, false, ""},
        {0, 0, 0, false, false, ""},              {3, 0, 250, true, false, ""},
    };
    // The table is shared by the whole program. Changing a name and a number first shows that the
    // reset restores both, and the reset also leaves the built-in values for the tests that run
    // later.
    layoutPresets[3].name = QStringLiteral("changed");
    layoutPresets[7].width = 8;
    reset_layout_presets();
    for (int n = 0; n < layout_preset_count; n++) {
        const layoutPreset &p = layoutPresets[n];
        EXPECT_EQ(rows[n].width, p.width) << n;
        EXPECT_EQ(rows[n].height, p.height) << n;
        EXPECT_EQ(rows[n].margins, p.margins) << n;
        EXPECT_EQ(rows[n].crop, p.crop) << n;
        EXPECT_EQ(rows[n].rotate, p.rotate) << n;
        EXPECT_EQ(rows[n].name, p.name.toStdString()) << n;
    }
}

// Only a complete match counts as accepted. A validator may also answer Intermediate for text that
// could still become valid, and this test treats that as refused, the empty name included.
TEST(relayout_geometry, PresetNamesAdmitLettersDigitsUmlautsAndFewSigns)
{
    // Without a parent object the unique_ptr is the validator's only owner.
    std::unique_ptr<QValidator> names(make_preset_name_validator(nullptr));
    struct row {
        const char *name;   // UTF-8
        bool accepted;
    };
    // Of the letters beyond ASCII, the umlauts and ß pass while é does not, so the rule is a fixed
    // set and not any letter Unicode knows. A tab is refused although a space is allowed.
    const row rows[] = {
        {"9 x 13 cm", true},         {"Größe_1-2.5", true},      {u8"ÄÖÜ äöü ß", true},
        {"A/B", false},              {"10:15", false},           {"name*", false},
        {"tab\there", false},        {"é", false},               {"", false},
    };
    for (const row &r : rows) {
        // The names are decoded as UTF-8, also those written without the u8 prefix, so the
        // compiler has to keep plain literals in UTF-8. A local copy is needed because validate
        // takes the text and the position by non-const reference.
        QString text = QString::fromUtf8(r.name);
        int pos = 0;
        const bool ok = names->validate(text, pos) == QValidator::Acceptable;
        EXPECT_EQ(r.accepted, ok) << r.name;
    }
}

} // namespace
