// cmmtarget: pages printed through the driver's colour management from CIELAB colours: the
// evaluation chart of the accuracy report, the Lab test page and the colour-table page.
#include "calibration/cmmtarget.h"

#include <cstdio>
#include <cstring>

#include "calibration/evaluation_tables.h"
#include "calibration/neutral_adjustments.h"
#include "pipeline/colour_records.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Lays out pages whose patches are given as CIELAB colours or as ink amounts from the driver's
// colour table. Each print method sets the driver's input mode, opens the page, adds elements
// while r stays QF_OK and then passes r to end_chart_page. add_lab_patch converts a Lab colour to
// RGB before adding it, while add_table_patch stacks one rectangle per ink. The evaluation chart
// can run over several pages and works on the shared patches array, so alloc must come before
// load_evaluation_patches, and free_patches after the last page.
enum evaluation_type { EVALUATION_CHART = 0, EVALUATION_HPZ = 3 };

// Black marker colour (kind 2, arguments c1, c2, c3, c0).
#define MARKER_COLOUR 2, 0, 0, 0, 255

// Patches of the evaluation chart's reference rows that are printed lighter than this are
// light: they get a black separator and row-end markers.
const double light_above = 50.0;

// Lab of the colour-table page's reference row.
const int reference_row[][3] = {
    {0, 0, 0},    {10, 0, 0},  {20, 0, 0},    {30, 0, 0},   {40, 0, 0},
    {50, 0, 0},   {60, 0, 0},  {70, 0, 0},    {80, 0, 0},   {90, 0, 0},
    {100, 0, 0},  {93, 0, 0},  {5, 0, 0},     {52, -33, -48}, {48, 72, -5},
    {88, -8, 95}, {47, 65, 54}, {46, -66, 32}, {19, 27, -49}};

// The grids of the Lab test page: lightness and origin.
const struct {
    // x is the left edge of the a* = -30 column, but y is the row of b* = 0, not the top: with y
    // 1200 the rows run from 300 to 2100.
    int L, x, y;
} lab_grids[] = {{20, 100, 1200}, {40, 2600, 1200}, {60, 100, 3500}, {80, 2600, 3500}};

// The lightness ramps of the Lab test page: y, a*, b*.
const struct {
    int y, a, b;
} lab_ramps[] = {{4800, 0, 0}, {5200, -5, 0}, {5600, 5, 0}, {6000, 0, -5}, {6400, 0, 5}};

// Rounds up so that a partly filled row or page still counts: 27 patches at 26 per row need 2
// rows. A divisor of zero or less gives 0.
int ceil_div(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

// Adding 50 before the division rounds to the nearest byte: 50 percent gives 128, 100 percent
// gives 255.
int percent_byte(int percent)
{
    return (percent * 255 + 50) / 100;
}

// A count of entries of the colour table, cut to the lists' size.
int entry_count(int count, const char *list)
{
    // The cut is logged because the page would otherwise show a shortened list without a sign of
    // it. A negative count becomes 0 below.
    if (count > QF_REFERENCE_PATCHES) {
        g_os->printlog_nolf("cmmtarget::print_table_info: ");
        g_os->printlog_nolf(list);
        g_os->printlog(": %d entries, %d printed", count, QF_REFERENCE_PATCHES);
        return QF_REFERENCE_PATCHES;
    }
    return count < 0 ? 0 : count;
}

} // namespace

int cmmtarget::add_lab_patch(int x, int y, int width, int height, int label, double L, double a,
                             double b, int hexagon)
{
    cmm_class *local = new cmm_class();
    if (!local)
        return QF_NO_MEMORY;
    local->setup_anyrgb(7, 12, 0);
    double xyz[3], rgb[3];
    local->lab_to_xyz(xyz, L, a, b);
    local->xyz_to_rgb(rgb, xyz[0], xyz[1], xyz[2], 0);
    delete local;
    int c[3];
    // Lab colours outside the RGB range are clamped to 0..255 instead of wrapping; the fraction is
    // dropped, so 254.9 becomes 254.
    for (int i = 0; i < 3; i++)
        c[i] = rgb[i] < 0 ? 0 : (rgb[i] > 255 ? 255 : int(rgb[i]));
    int r = add_element(x, y, width, height, 0, c[0], c[1], c[2], 0, hexagon ? TARGET_HEXAGON : TARGET_RECT);
    if (r == QF_OK && label) {
        char text[48];
        // The casts cut toward zero, so a b* of -5.7 is labelled -5. The label goes directly below
        // the patch.
        std::snprintf(text, sizeof text, "%d,%d,%d", int(L), int(a), int(b));
        r = add_text(x, y + height, text, 50, 0, 0);
    }
    return r;
}

int cmmtarget::add_table_patch(int x, int y, int width, int height, const matchtable_reference &entry,
                               int label)
{
    // The six rectangles share one position, each with the amount of its own ink, so together they
    // form the patch. A failure part way leaves the earlier ones in place.
    for (int c = 0; c < 6; c++) {
        const int r = add_rect(x, y, width, height, 6, c, entry.ink[c], 0, 0);
        if (r != QF_OK)
            return r;
    }
    if (!label)
        return QF_OK;
    char text[48];
    std::snprintf(text, sizeof text, "%d,%d,%d", int(entry.lab[0]), int(entry.lab[1]), int(entry.lab[2]));
    // Above the patch, unlike the labels of add_lab_patch, because print_table_info sets another
    // row directly below.
    return add_text(x, y - 50, text, 50, 0, 0);
}

void cmmtarget::load_evaluation_patches()
{
    for (int i = 0; i < EVALUATION_TABLE_ROWS && i < TARGET_PATCHES; i++) {
        const evaluation_reference &row = evaluation_table[i];
        target_patch &p = patches[i];
        std::memset(&p, 0, sizeof(p));
        // Ink order in the patch is K, C, M, Y, with the table's percentages turned into bytes.
        p.inks[0] = uint8_t(percent_byte(row.k));
        p.inks[1] = uint8_t(percent_byte(row.c));
        p.inks[2] = uint8_t(percent_byte(row.m));
        p.inks[3] = uint8_t(percent_byte(row.y));
        p.L = row.ref_l;
        p.a = row.ref_a;
        p.b = row.ref_b;
        p.name = row.name;
        p.group = uint8_t(row.group);
    }
    patch_count = EVALUATION_TABLE_ROWS;
}

// The driver's colour adjustments for the pages that print Lab patches as they are.
static int neutral_page(pdrive_class *driver)
{
    color_adjustments adjustments;
    fill_neutral_adjustments(&adjustments, 100);
    return driver->set_color_adjustments(&adjustments);
}

// Adjustments and input mode are set before the page begins. On failure the callers return at once
// without ending a page.
int cmmtarget::begin_neutral_chart()
{
    int r = neutral_page(driver);
    if (r != QF_OK)
        return r;
    ink_direct = 0;
    driver->set_cmyk_input(0);
    r = page_step(TARGET_BEGIN_PAGE);
    if (r == QF_OK)
        set_rotated(0);
    return r;
}

int cmmtarget::print_evaluation(chart_info *info, int type)
{
    int r = begin_neutral_chart();
    if (r != QF_OK)
        return r;
    r = alloc();
    if (r != QF_OK) {
        // begin_neutral_chart has already opened the page, so it must be ended before leaving.
        page_step(TARGET_END_PAGE);
        return r;
    }
    load_evaluation_patches();
    g_os->printlog("Evaluation target: %d patches", patch_count);

    const bool hpz = type == EVALUATION_HPZ;
    // Patches per row. The plain chart's 26 also fits its column letters A to Z and the fixed
    // position of its row-end marker.
    const int n = hpz ? 18 : 26;
    patch_rows = ceil_div(patch_count, n);
    const int pages = ceil_div(patch_rows, rows_per_page);
    char text[16];
    for (int page = 0; page < pages && r == QF_OK; page++) {
        int first, rows;
        r = next_chart_page(page, rows_per_page, patch_rows, &first, &rows);
        if (r != QF_OK)
            break;
        if (hpz) {
            r = add_marker(118, 0, 512, 335, MARKER_COLOUR);
            if (r == QF_OK)
                r = add_marker(10469, 0, 512, 335, MARKER_COLOUR);
            for (int i = 0; i < EVALUATION_STRIP_ROWS && r == QF_OK; i++) {
                const evaluation_reference &s = evaluation_strip[i];
                // Multiplying before dividing spreads the strip evenly over 9643 units without
                // adding up rounding errors.
                r = add_lab_patch(728 + i * 9643 / EVALUATION_STRIP_ROWS, 0, 688, 335, 0, s.ref_l,
                                  s.ref_a, s.ref_b, 0);
            }
            // Starts exactly where the last hexagon row ends: with 2 rows that row begins at 847
            // and is 650 high, which gives 1497, the same as 2 * 512 + 473.
            if (r == QF_OK)
                r = print_driver_info(info, rows * 512 + 473);
            if (r == QF_OK)
                r = add_text(0, rows * 512 + 1497, ".", 100, 0, 0);
            for (int f = 0; f < rows && r == QF_OK; f++) {
                const bool even = f % 2 == 0;
                // The marker changes sides with each row: even rows begin at 728, clear of the
                // left marker, and odd rows begin at 453 and end at 10371, short of the right one.
                r = add_marker(even ? 118 : 10469, f * 512 + 492, 512, 335, MARKER_COLOUR);
                for (int i = 0; i < n && r == QF_OK; i++) {
                    // first is the page's first row within the whole chart, so the index runs on
                    // across pages: row 12 and column 3 at 26 per row is patch 315.
                    const int index = (first + f) * n + i;
                    if (index >= patch_count)
                        break;
                    const target_patch &p = patches[index];
                    // Odd rows are shifted by 275, about half a patch width, and rows are 512
                    // apart but 650 high, so neighbouring hexagon rows interlock.
                    r = add_lab_patch(118 + (even ? 610 : 335) + 551 * i, f * 512 + 335, 551, 650, 0,
                                      p.L, p.a, p.b, 1);
                }
            }
        } else {
            r = print_driver_info(info, 0);
            set_rotated(1);
            for (int f = 0; f < rows && r == QF_OK; f++) {
                const int y = 150 + 260 * f;
                std::snprintf(text, sizeof text, "%d", first + f + 1);
                r = add_text(350, y + 100, text, 150, 0, 0);
                for (int i = 0; i < n && r == QF_OK; i++) {
                    const int index = (first + f) * n + i;
                    if (index >= patch_count)
                        break;
                    const target_patch &p = patches[index];
                    // A lightness of exactly 50 counts as dark and gets a white separator.
                    const bool light = p.L > light_above;
                    const bool last = i == n - 1 || index + 1 >= patch_count;
                    // Fills 915 to 950, ending where the first patch begins.
                    if (i == 0 && light)
                        r = add_rect(915, y, 35, 260, MARKER_COLOUR);
                    // The separator lies over the next patch's left edge and is added before it,
                    // so it stays on top.
                    if (r == QF_OK && !last)
                        r = add_lab_patch(950 + 324 * (i + 1), y, 35, 260, 0, light ? 0 : 100, 0, 0, 0);
                    // The last patch has no separator, so a light one gets this black bar at the
                    // right edge of column 26, x = 9374.
                    if (r == QF_OK && last && light)
                        r = add_rect(950 + 26 * 324, y, 35, 260, MARKER_COLOUR);
                    if (r == QF_OK)
                        r = add_lab_patch(950 + 324 * i, y, 324, 260, 0, p.L, p.a, p.b, 0);
                }
            }
            for (int i = 0; i < n && r == QF_OK; i++) {
                std::snprintf(text, sizeof text, "%c", 'A' + i);
                r = add_text(1100 + 324 * i, 0, text, 150, 0, 0);
            }
            // Leaves one row height free under the patches: 10 rows end at 2750 and the strip
            // starts at 3010.
            const int below = 150 + 260 * rows + 260;
            for (int i = 0; i < EVALUATION_STRIP_ROWS && r == QF_OK; i++) {
                const evaluation_reference &s = evaluation_strip[i];
                r = add_lab_patch(950 + 601 * i, below, 601, 260, 0, s.ref_l, s.ref_a, s.ref_b, 0);
            }
            // Restored before the page ends, since the next page's information strip is set
            // unrotated.
            set_rotated(0);
        }
        r = end_chart_page(r);
    }
    free_patches();
    return r;
}

int cmmtarget::print_lab_test()
{
    ink_direct = 0;
    driver->set_cmyk_input(64);
    int r = page_step(TARGET_BEGIN_PAGE);
    if (r != QF_OK)
        return r;
    set_rotated(0);
    // Without a chart_info the strip has no codes or order line, and no profile report is sent.
    r = print_driver_info(nullptr, 0);
    for (const auto &g : lab_grids)
        for (int a = -30; a <= 30 && r == QF_OK; a += 10)
            for (int b = -30; b <= 30 && r == QF_OK; b += 10)
                r = add_lab_patch(g.x + 300 * (a + 30) / 10, g.y + 30 * b, 250, 250, 1, g.L, a, b, 0);
    for (const auto &ramp : lab_ramps)
        for (int L = 0; L <= 100 && r == QF_OK; L += 10)
            r = add_lab_patch(100 + L * 359 / 10, ramp.y, 324, 260, 1, L, ramp.a, ramp.b, 0);
    return end_chart_page(r);
}

int cmmtarget::print_table_info()
{
    int r = begin_neutral_chart();
    if (r != QF_OK)
        return r;
    int measured_count = 0, old_count = 0;
    const matchtable_reference *measured = driver->get_table_info(&measured_count);
    const matchtable_reference *old_measured = driver->get_old_table_info(&old_count);
    g_os->printlog("num_measured=%d", measured_count);
    // A missing table counts as empty whatever count was reported, so the loops never read through
    // a null pointer.
    measured_count = measured ? entry_count(measured_count, "measured") : 0;
    old_count = old_measured ? entry_count(old_count, "old_measured") : 0;
    for (int i = 0; i < measured_count && r == QF_OK; i++)
        r = add_table_patch(30 + 245 * i, 3300, 245, 300, measured[i], 1);
    // Touches the measured row above, so each column compares the two tables; labels here would
    // fall on the measured patches.
    for (int i = 0; i < old_count && r == QF_OK; i++)
        r = add_table_patch(30 + 245 * i, 3600, 245, 300, old_measured[i], 0);
    int i = 0;
    for (const auto &lab : reference_row) {
        if (r != QF_OK)
            break;
        r = add_lab_patch(30 + 245 * i++, 3900, 245, 300, 1, lab[0], lab[1], lab[2], 0);
    }
    return end_chart_page(r);
}
