// The arithmetic of a relayout, without a window: the grid of a cell or thumbnail layout, which
// object goes to which sheet and place and when a sheet's button is added, a sheet given a new
// paper, the n-up target sheet and the factor of a scaled paper change. Lengths in 1/100 inch.
#ifndef QF_COMPOSER_MAINWINDOW_RELAYOUT_GEOMETRY_H
#define QF_COMPOSER_MAINWINDOW_RELAYOUT_GEOMETRY_H

#include "editor/cellGrid.h"
#include "editor/paperDimensions.h"

#include <QList>
#include <cstdint>
#include <vector>

struct page;
class prefs_class;

// One row of the source strip: the image it shows and how many objects it asks for.
struct source_row {
    int32_t imageIndex = 0;
    int32_t copies = 1;
};

// The smallest object box a cell keeps: one hundredth of an inch.
constexpr double min_object_box = 1.0;

// The grid of a cell relayout on sheet (borderless expansion expand percent): count > 0 gives
// a thumbnail grid of count columns, else cells of width x height around each of which margin
// stays free. The margin is reduced where it would leave an object box below min_object_box.
cellGrid make_cell_grid(const page &sheet, int32_t expand, int32_t count, double width,
                        double height, double margin, bool rotate, bool crop);

// Where one object of a relayout goes.
struct relayout_slot {
    int32_t imageIndex = 0;
    int32_t sheet = 0;   // index of the sheet
    int32_t place = 0;   // n-up position or cell number on that sheet
};

// The whole walk of a relayout: every object in order, the sheets it needs (at least the one
// that stays) and the order in which sheet buttons are added (each sheet exactly once).
struct relayout_plan {
    std::vector<relayout_slot> placed;
    int32_t sheets = 1;
    std::vector<int32_t> buttons;
};

// Walks the rows with perSheet places on a sheet: each row gives its copies (rows with none
// are skipped); a full sheet's button is added when its last place is taken, the last, partly
// filled sheet's at the end.
relayout_plan plan_relayout(const QList<source_row> &rows, int32_t perSheet);

// Gives sheet the paper's size, margins and borderless state; the thumbnail height follows
// the new proportion (integer arithmetic).
void apply_paper(page &sheet, const paperDimensions &paper);

// The job's paper from the page size items (1/1000 inch) in 1/100 inch (integer division).
paperDimensions paper_from_items(prefs_class *prefs);

// Brings the custom size of the configuration within the printer's limits (items 49 and 50
// against their minimum and maximum), as the custom size fields would: a stored size, the
// configuration's default of 5 x 7 in among them, may not fit a small printer's range.
// Other page sizes are left alone.
void custom_size_in_range(prefs_class *prefs);

// Whether two papers of the document (1/1000 inch) are the same: size, margins, borderless
// state and the job page's element values.
bool same_paper(const paperDimensions &a, const paperDimensions &b);

// The sheet an n-up page is fitted against: tmpl's values, for 2 and 4 up with top and
// bottom margins both the larger of the two. No elements.
void nup_target_sheet(const page &tmpl, int32_t nup, page &target);

// The factor a scaled paper change multiplies objects by: the smaller of the two size ratios
// (1 when the old paper has no size).
double paper_scale_factor(double oldWidth, double oldHeight, double newWidth, double newHeight);

#endif
