// The arithmetic of a relayout: cell and thumbnail grids, the walk over the source rows, a new
// paper for a sheet (the custom size kept within the printer's limits) and the factor of a
// scaled paper change.
#include "mainwindow/relayout_geometry.h"

#include "editor/page.h"
#include "mainwindow/page_list.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Whole part, towards zero.
double whole(double v)
{
    return std::trunc(v);
}

// The cells of one direction spread over the length: the gap between them and the first
// cell's place. sheetLength includes the borderless growth grow on each side; lowMargin and
// highMargin are the parts of the non-printable margins the object margin leaves.
void spread(double sheetLength, double grow, double lowMargin, double highMargin, int32_t count,
            double cell, double *gap, double *first)
{
    // count cells leave count + 1 equal gaps: two cells of 300 on a length of 850 give 250 / 3 =
    // 83.33 and a first place of 83. The growth is taken off the place because places count from
    // the ungrown sheet edge.
    double g = (sheetLength - count * cell) / (count + 1);
    double start = whole(g - grow);
    // A single cell stays centred whatever the margins are.
    if (count >= 2) {
        const double low = whole(lowMargin), high = whole(highMargin);
        const double big = std::max(low, high), small = std::min(low, high);
        // A margin wider than the equal gap takes its own end, and the other count gaps share the
        // rest. On 800 with two cells of 300 and margins 100 and 20, g is 66.7 and g2 is 50, so
        // the cells start at 100 and 450. If the smaller margin exceeds g2 too, both ends are
        // fixed and only the count - 1 inner gaps share what is left.
        if (big > g) {
            const double g2 = (sheetLength - big - count * cell) / count;
            if (small > g2) {
                g = (sheetLength - big - small - count * cell) / (count - 1);
                start = low;
            } else {
                g = g2;
                // This is the larger of lowMargin and g2: the margin when the wide one is at the
                // low end, the shared gap when it is at the high end.
                start = whole(lowMargin + std::max(0.0, g2 - lowMargin));
            }
        }
    }
    *gap = g;
    *first = start;
}

} // namespace

cellGrid make_cell_grid(const page &sheet, int32_t expand, int32_t count, double width,
                        double height, double margin, bool rotate, bool crop)
{
    cellGrid g;
    g.autoRotate = rotate ? 1 : 0;
    g.crop = crop ? 1 : 0;
    double W = sheet.width, H = sheet.height, ex = 0, ey = 0;
    // expand is a percentage of the whole size, half of it on each side: 4 percent of 850 adds 17
    // left and 17 right, so W becomes 884.
    if (sheet.borderless) {
        ex = expand * W / 200;
        ey = expand * H / 200;
        W += 2 * ex;
        H += 2 * ey;
    }
    // The object margin already keeps the object away from the cell's edge, so only the part of a
    // paper margin beyond it is reserved: left 25 with margin 10 reserves 15.
    const double e = std::max(0.0, margin);
    const double mL = std::max(0.0, sheet.left - e), mR = std::max(0.0, sheet.right - e);
    const double mT = std::max(0.0, sheet.top - e), mB = std::max(0.0, sheet.bottom - e);
    const double U = W - mL - mR, V = H - mT - mB;

    // The column count fixes the width, and the rows follow from cells about as high as wide. U =
    // 850, V = 1100 and 3 columns give a width of 283, 3 rows and a height of 366.67. The minimum
    // width also keeps the division for the rows away from zero.
    if (count > 0) {
        g.columns = count;
        g.x0 = mL;
        g.y0 = mT;
        g.cellWidth = std::max(min_object_box, whole(U / count));
        g.rows = std::max(1, (int32_t)whole(V / g.cellWidth));
        g.cellHeight = std::max(min_object_box, V / g.rows);
    } else {
        g.cellWidth = width + 2 * e;
        g.cellHeight = height + 2 * e;
        if (!(g.cellWidth >= min_object_box && g.cellHeight >= min_object_box)) {
            g.cellWidth = std::max(g.cellWidth, min_object_box);
            g.cellHeight = std::max(g.cellHeight, min_object_box);
        }
        g.columns = std::max(1, (int32_t)whole(U / g.cellWidth));
        g.rows = std::max(1, (int32_t)whole(V / g.cellHeight));
        // The turned counts are not raised to 1, so a turned cell that does not fit gives a
        // product of 0 and cannot win. For U = 800, V = 1000 and cells of 500 x 350, upright gives
        // 1 x 2 and turned 2 x 2, so the cell is swapped. A tie keeps it upright.
        const int32_t turned_columns = (int32_t)whole(U / g.cellHeight);
        const int32_t turned_rows = (int32_t)whole(V / g.cellWidth);
        if ((int64_t)turned_columns * turned_rows > (int64_t)g.columns * g.rows) {
            std::swap(g.cellWidth, g.cellHeight);
            g.columns = turned_columns;
            g.rows = turned_rows;
            g.swapped = 1;
        }
        // The gaps need the final cell size and counts, so this has to follow the swap.
        spread(W, ex, mL, mR, g.columns, g.cellWidth, &g.hGap, &g.x0);
        spread(H, ey, mT, mB, g.rows, g.cellHeight, &g.vGap, &g.y0);
    }
    g.columns = std::max(1, g.columns);
    g.rows = std::max(1, g.rows);
    // An object box keeps at least one hundredth of an inch: a larger margin is reduced.
    const double room = std::min(g.cellWidth, g.cellHeight) - min_object_box;
    g.margin = std::min(e, std::max(0.0, room / 2));
    return g;
}

relayout_plan plan_relayout(const QList<source_row> &rows, int32_t perSheet)
{
    relayout_plan plan;
    // At least one place, since k is divided by it.
    const int32_t places = std::max(1, perSheet);
    int32_t k = 0;
    for (const source_row &row : rows) {
        // k runs on across the rows, so a new source continues on a partly filled sheet. With 4
        // places and copies of 3 and 2, the fifth object gets sheet 1, place 0.
        for (int32_t n = 0; n < row.copies; n++, k++) {
            relayout_slot s;
            s.imageIndex = row.imageIndex;
            s.sheet = k / places;
            s.place = k % places;
            plan.placed.push_back(s);
            plan.sheets = std::max(plan.sheets, s.sheet + 1);
            if (s.place == places - 1)
                plan.buttons.push_back(s.sheet);
        }
    }
    // Only the last sheet can still lack its button. With no objects at all, sheets is still 1 and
    // sheet 0 gets its button here.
    if ((int32_t)plan.buttons.size() < plan.sheets)
        plan.buttons.push_back(plan.sheets - 1);
    return plan;
}

void apply_paper(page &sheet, const paperDimensions &paper)
{
    sheet.width = (double)paper.width;
    sheet.height = (double)paper.height;
    sheet.left = (double)paper.left;
    sheet.top = (double)paper.top;
    sheet.right = (double)paper.right;
    sheet.bottom = (double)paper.bottom;
    sheet.borderless = paper.borderless;
    // The thumbnail keeps its width: 100 wide for 850 x 1100 gives a height of 129. A paper
    // without width leaves the old height and avoids a division by zero.
    if (paper.width > 0)
        sheet.thumbHeight = (int32_t)((int64_t)sheet.thumbWidth * paper.height / paper.width);
}

paperDimensions paper_from_items(prefs_class *prefs)
{
    paperDimensions paper;
    if (!prefs)
        return paper;
    // The division drops the remainder: 8268 becomes 826.
    paper.width = prefs->get_item_value(QFI_PAGEWIDTH) / 10;
    paper.height = prefs->get_item_value(QFI_PAGEHEIGHT) / 10;
    paper.left = prefs->get_item_value(QFI_MARGINLEFT) / 10;
    paper.top = prefs->get_item_value(QFI_MARGINTOP) / 10;
    paper.right = prefs->get_item_value(QFI_MARGINRIGHT) / 10;
    paper.bottom = prefs->get_item_value(QFI_MARGINBOTTOM) / 10;
    paper.borderless = prefs->get_item_value(QFI_BORDERLESS) != 0;
    return paper;
}

void custom_size_in_range(prefs_class *prefs)
{
    if (!prefs || prefs->get_item_value(QFI_PAGETYPE) != 1)
        return;
    for (int item : {QFI_PAGEWIDTH, QFI_PAGEHEIGHT}) {
        const int32_t low = prefs->get_item_min(item), high = prefs->get_item_max(item);
        const int32_t value = prefs->get_item_value(item);
        // An inverted range is skipped because std::clamp is undefined for it; a value already in
        // range is not written again.
        if (low <= high && (value < low || value > high))
            prefs->set_item_value(item, std::clamp(value, low, high));
    }
}

bool same_paper(const paperDimensions &a, const paperDimensions &b)
{
    return a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top &&
           a.right == b.right && a.bottom == b.bottom && a.borderless == b.borderless &&
           std::equal(std::begin(a.extra), std::end(a.extra), std::begin(b.extra));
}

void nup_target_sheet(const page &tmpl, int32_t nup, page &target)
{
    // The copy comes first, as it would overwrite the evened margins. Top 17 and bottom 50 both
    // become 50, which centres the printable area vertically.
    copy_page_from(target, tmpl);
    if (nup == 2 || nup == 4)
        target.top = target.bottom = std::max(tmpl.top, tmpl.bottom);
}

double paper_scale_factor(double oldWidth, double oldHeight, double newWidth, double newHeight)
{
    // Written as a negation so that a NaN size gives 1 as well.
    if (!(oldWidth > 0 && oldHeight > 0))
        return 1.0;
    // The smaller ratio makes the content fit both ways: 850 x 1100 to 583 x 827 gives 0.686 from
    // the width, not 0.752 from the height.
    return std::min(newHeight / oldHeight, newWidth / oldWidth);
}
