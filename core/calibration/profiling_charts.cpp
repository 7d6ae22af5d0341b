// cmmtarget: the profiling charts. Patch tables laid out as rows of raw ink patches for full
// pages, small pages, CD/DVD discs and the interlocking hexagon rows of HP Z printers.
#include "calibration/cmmtarget.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration/profile_tables.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Places the patches of a named table on chart pages as raw ink elements and prints them page by
// page. The general layout completes the page info first, hands big pages of the ordinary types to
// the large layout and handles the rest itself. Both layouts begin the first page, settle HQ mode,
// ink limit and separation in profile_setup, and load the table into patches. They then loop over
// the pages: next_chart_page begins the later ones, end_chart_page outputs and ends the current
// one. Results travel as QF codes, and the loops stop at the first that is not QF_OK.
enum profile_type {
    PROFILE_NORMAL = 0,
    PROFILE_HQ = 1,
    PROFILE_CD = 2,
    PROFILE_HPZ = 3,
    PROFILE_GREY = 4
};

// Ink sets printed through the table of many inks.
const int many_ink_sets[] = {13, 14, 15, 19, 20, 21, 23, 24, 27, 31, 32};

// Grey levels of the bit pairs of the chart number.
const int chart_number_greys[4] = {0, 32, 96, 255};

// Black marker colour (kind 2, arguments c1, c2, c3, c0).
#define MARKER_COLOUR 2, 0, 0, 0, 255

// Rounds up, so a part-filled row or page still counts: 53 patches at 26 per row give (53 + 25) /
// 26 = 3 rows. A divisor of 0 or less gives 0 instead of a division fault.
int ceil_div(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

// The table of the printers without HQ separation.
const char *plain_table(int channels, int ink_set)
{
    // The ink set is tested before the channel count, so a listed set gets table "8" even with 3
    // or 4 channels.
    for (int s : many_ink_sets)
        if (s == ink_set)
            return "8";
    return channels == 3 ? "3" : (channels == 4 ? "4" : "6");
}

// Ink sets whose plain profiling chart is the HQ one.
bool hq_only(int channels, int ink_set)
{
    // Both numbers must match: ink set 16 with 6 channels, for instance, keeps its plain chart.
    return (channels == 5 && (ink_set == 16 || ink_set == 25)) || (channels == 6 && ink_set == 26);
}

// The CD disc's offset of patch j in row f (a ring round the centre hole).
int cd_offset(int f, int j)
{
    // The offset is added to 180 + j * 307. Rows outside 4 to 11 have one offset, so their eight
    // patches stay together. In rows 6 to 9 the left four end at 180 + 4 * 307 = 1408 and the
    // right four start at 180 + 1842 + 1228 = 3250, which leaves the hole free. Rows 4, 5, 10 and
    // 11 leave a narrower gap, from 1561 to 3096.
    if (f < 4 || f > 11)
        return 921;
    if (f >= 6 && f <= 9)
        return j <= 3 ? 0 : 1842;
    return j < 4 ? 153 : 1688;
}

} // namespace

// Must follow every page that was begun, failed or not. An earlier error in r skips the output,
// but the page is still ended and its elements freed, so they cannot reach the next page. The
// earlier error wins over the result of ending the page.
int cmmtarget::end_chart_page(int r)
{
    if (r == QF_OK)
        r = output_page();
    const int ended = page_step(TARGET_END_PAGE);
    free_elements();
    return r == QF_OK ? ended : r;
}

// Gives the range of rows or columns for a page; the last page gets the remainder. With 70 in
// total and 29 per page, page 2 has first = 58 and count = 12. Page 0 is not begun here because
// the callers begin it before profile_setup.
int cmmtarget::next_chart_page(int page, int per_page, int total, int *first, int *count)
{
    *first = page * per_page;
    *count = total - *first < per_page ? total - *first : per_page;
    return page > 0 ? page_step(TARGET_BEGIN_PAGE) : QF_OK;
}

int cmmtarget::page_step(int step)
{
    // A sink, when set, replaces the driver for all page steps, so layout code must go through
    // page_step and not call the driver's page functions itself.
    if (page_sink)
        return page_sink(driver, page_context, step);
    switch (step) {
    case TARGET_COMPLETE_PAGEINFO: return driver->complete_pageinfo();
    case TARGET_BEGIN_PAGE: return driver->begin_page();
    default: return driver->end_page();
    }
}

// Needs patches to be allocated, so the layouts call it after profile_setup. On failure
// patch_count keeps its former value and must not be used.
int cmmtarget::load_patches(const char *name)
{
    const profile_patch_table *t = find_profile_table(name);
    if (!patches || !t || t->count > TARGET_PATCHES)
        return QF_FAILED;
    for (int i = 0; i < t->count; i++) {
        target_patch &p = patches[i];
        std::memset(&p, 0, sizeof(p));
        // The first six row values go to inks 0 to 5 in table order. The three preview values are
        // skipped, and the extra value becomes ink 6.
        for (int k = 0; k < 6; k++)
            p.inks[k] = t->rows[i][k];
        p.inks[6] = t->rows[i][PROFILE_EXTRA];
    }
    patch_count = t->count;
    return QF_OK;
}

// HQ mode, ink limit and separation of a profiling chart (steps shared by both layouts).
int cmmtarget::profile_setup(chart_info *info, int *type, int *main_inks)
{
    const int n = driver->page_channels.numchannels;
    const int s = driver->page_channels.channelformat;
    // The change goes back through the pointer, so callers must choose their table after this
    // call, by hq_mode rather than by the type they asked for.
    if (*type == PROFILE_NORMAL && hq_only(n, s))
        *type = PROFILE_HQ;
    if (*type == PROFILE_NORMAL) {
        hq_mode = 0;
        info->hq_mode = 0;
    } else {
        // The low two bits are the mode and the next two the flags. Types other than
        // PROFILE_NORMAL need a mode, so 0 becomes 1 and is written back: a value of 4 gives flags
        // 1, mode 1 and a stored 5. CD and HPZ charts therefore end up with hq_mode set too.
        hq_mode = info->hq_mode & 3;
        hq_flags = (info->hq_mode >> 2) & 3;
        if (hq_mode == 0) {
            info->hq_mode = (info->hq_mode & ~3) | 1;
            hq_mode = 1;
        }
    }
    if (info->ink_limit == 0)
        info->ink_limit = n < 4 ? 300 : 250;
    *main_inks = n;
    // The default limit was stored in info first, so the layouts must read info->ink_limit after
    // this function, not before.
    setup_separation(info->ink_limit, main_inks);
    return alloc();
}

int cmmtarget::add_separated_patch(int x, int y, int width, int height, int shape,
                                   const target_patch &patch, int limit, int main_inks, int *kcm)
{
    // Separates one patch and adds an overlapping element per channel that carries ink, all with
    // the same box and shape. A patch without ink adds no element and still returns QF_OK. kcm is
    // set before the first element is added; the layouts use it to find pale patches.
    multichannel_ink ink;
    std::memset(&ink, 0, sizeof(ink));
    for (int k = 0; k < 7; k++)
        ink.ink[k] = patch.inks[k];
    int32_t out[TARGET_SEPARATION_CHANNELS];
    separate_patch(&ink, patch.inks[6], limit, main_inks, out);
    *kcm = ink.ink[CMM_INK_K] + ink.ink[CMM_INK_C] + ink.ink[CMM_INK_M];
    // Keeps the loop inside out when the separation has more channels than the array.
    const int n = sep_channels < TARGET_SEPARATION_CHANNELS ? sep_channels : TARGET_SEPARATION_CHANNELS;
    for (int c = 0; c < n; c++) {
        const int v = clip_ink(out[c]);
        // A raw value of 0 leaves the channel as the page has it: nothing to add.
        if (v == 0)
            continue;
        const int r = add_element(x, y, width, height, 6, c, v, 0, 0, shape);
        if (r != QF_OK)
            return r;
    }
    return QF_OK;
}

// The black point wedge below the rows: black with rising colour, then rising colour on
// little black, labelled.
int cmmtarget::add_black_point_strip(int x0, int y, int n, int limit)
{
    char label[16];
    for (int i = 0; i < n; i++) {
        const int x = x0 + i * 342;
        int black, colour, text;
        if (i <= 5) {
            // Steps 0 to 5: full black with colour rising from 0 to 128, labelled 0 to 50.
            black = 255;
            colour = i * 128 / 5;
            text = i * 10;
        } else if (i <= 16) {
            // Steps 6 to 16: the percentage rises by 10 from 0 but stops at a third of the ink
            // limit. With a limit of 250 that is 83, so steps 15 and 16 both print 83 * 255 / 100
            // = 211. The label follows the step and not the capped value: step 7 reads 32, step 16
            // reads 100.
            black = 8;
            const int percent = limit / 3 < i * 10 - 60 ? limit / 3 : i * 10 - 60;
            colour = percent * 255 / 100;
            text = int(std::sqrt((i - 6) / 10.0) * 100 + 0.5);
        } else {
            // Steps from 17 on stay empty; -1 suppresses the label.
            black = colour = 0;
            text = -1;
        }
        for (int c = 0; c < 4 && c < sep_channels; c++) {
            const int v = c == 0 ? black : colour;
            // The leading ink fills the whole height of 255 and the other just 127, so part of
            // each field shows the leading ink alone. Black leads in steps 0 to 5, colour
            // afterwards.
            const int h = (c == 0) == (i < 6) ? 255 : 127;
            if (v == 0)
                continue;
            const int r = add_rect(x, y, 342, h, 6, c, v, 0, 0);
            if (r != QF_OK)
                return r;
        }
        if (text >= 0) {
            std::snprintf(label, sizeof(label), "%d", text);
            const int r = add_text(x, y + 255, label, 100, 0, 0);
            if (r != QF_OK)
                return r;
        }
    }
    return QF_OK;
}

int cmmtarget::print_profile_quillforge(chart_info *info, int type)
{
    chart_info none;
    // The set-up writes defaults into info, so a missing one is replaced by a zeroed local copy.
    if (!info) {
        std::memset(&none, 0, sizeof(none));
        info = &none;
    }
    if (info->paper_class == CHART_PAPER_CLASS_CD) {
        g_os->printlog("cmmtarget::print_profile_quillforge: paper_class == PAPER_CLASS_CD");
        type = PROFILE_CD;
    }
    // Has to come first, as the choice of layout below reads the page size.
    int r = page_step(TARGET_COMPLETE_PAGEINFO);
    if (r != QF_OK)
        return r;
    const pageinfo &p = driver->pageinfo_rec;
    // Leaves before a page is begun, since the large layout begins its own.
    if ((type == PROFILE_NORMAL || type == PROFILE_HQ || type == PROFILE_GREY) && p.width >= 8000 &&
        p.height >= 10000)
        return print_profile_large(info, type);

    ink_direct = 1;
    driver->set_cmyk_input(65);
    // Runs before profile_setup, so the driver gets the limit as the caller gave it, 0 included,
    // and not the default filled in later.
    driver->set_table_override(info->ink_limit);
    r = page_step(TARGET_BEGIN_PAGE);
    if (r != QF_OK)
        return r;

    int main_inks = 0;
    int n = 26;
    if (type == PROFILE_CD)
        n = 8;
    else if (type == PROFILE_HPZ)
        n = 18;
    r = profile_setup(info, &type, &main_inks);
    if (r != QF_OK) {
        // The first page is already open here, so it is ended before the set-up error is returned.
        page_step(TARGET_END_PAGE);
        return r;
    }
    const int channel_count = driver->page_channels.numchannels;
    const int limit = info->ink_limit;
    const char *table;
    int spacing = 0;
    // CD and HPZ must be tested before hq_mode, because profile_setup has set a mode for them as
    // well.
    if (type == PROFILE_CD) {
        table = "C";
        spacing = 35;
    } else if (type == PROFILE_HPZ) {
        // With 39 hexagons the right marker ends at 39 * 551 + 551 + 512 = 22552, which fits a
        // width of 24000; 18 hexagons end at 10981.
        const bool wide = p.width >= 24000;
        table = wide ? "Z1014" : "Z450";
        n = wide ? 39 : 18;
    } else if (hq_mode) {
        if (p.width <= 6000 || p.height <= 8000) {
            wrap_width = 4150;
            rows_per_page = 15;
            compact = 1;
            table = "H";
            n = 18;
        } else {
            table = type == PROFILE_GREY ? "I" : "G";
            n = 30;
            // The narrower pitch of 297 keeps the row length: 30 * 297 = 8910 against 26 * 342 =
            // 8892 for the plain chart.
            spacing = 45;
        }
    } else {
        table = plain_table(channel_count, driver->page_channels.channelformat);
    }
    r = load_patches(table);
    // May be null when loading failed, so t is read inside the QF_OK branch.
    const profile_patch_table *t = find_profile_table(table);
    if (r == QF_OK) {
        patch_rows = ceil_div(patch_count, n);
        const int pages = ceil_div(patch_rows, rows_per_page);
        const int x0 = compact ? 650 : 950;
        const int pitch = 342 - spacing;
        char text[16];
        for (int page = 0; page < pages && r == QF_OK; page++) {
            int first, rows;
            r = next_chart_page(page, rows_per_page, patch_rows, &first, &rows);
            // The new page was not begun, so the loop leaves without end_chart_page.
            if (r != QF_OK)
                break;
            int kcm = 0;
            if (type == PROFILE_CD) {
                for (int f = rows - 1; f >= 0 && r == QF_OK; f--) {
                    const int y = 320 + f * 255;
                    for (int j = 0; j < n && r == QF_OK; j++) {
                        // The first patches of a page go to its last row: with 15 rows on page 0,
                        // f = 14 starts at patch 0 and f = 0 at patch 112. The offset depends on
                        // f, the place on the disc, and not on the patch number.
                        const int i = (first + rows - 1 - f) * n + j;
                        if (i >= patch_count)
                            break;
                        const int x = 180 + cd_offset(f, j) + j * 307;
                        r = add_separated_patch(x, y, 307, 255, TARGET_RECT, patches[i], limit, main_inks, &kcm);
                        // Pale patches at either end of a row get a black bar 35 wide on their
                        // outer side. Yellow is not in the sum, so it does not prevent the bar.
                        if (r == QF_OK && kcm <= 69 && j == 0)
                            r = add_rect(x - 35, y, 35, 255, MARKER_COLOUR);
                        if (r == QF_OK && kcm <= 69 && j == n - 1)
                            r = add_rect(x + pitch, y, 35, 255, MARKER_COLOUR);
                    }
                }
            } else if (type == PROFILE_HPZ) {
                // This width of the colour bar puts it between the two markers: for n = 18 it is
                // 9643, so the fields run from 728 to about 10370 and the right marker starts at
                // 10469.
                const int w = n * 551 - 275;
                r = add_marker(118, 0, 512, 335, MARKER_COLOUR);
                // Each bit of i switches on one of the first four channels, so the fields show
                // their combinations; i = 5 prints channels 0 and 2, and i = 0 stays blank.
                for (int i = 0; i < 16 && r == QF_OK; i++)
                    for (int c = 0; c < 4 && c < channel_count && r == QF_OK; c++)
                        if (i & (1 << c))
                            r = add_rect(728 + i * w / 16, 0, w / 16, 335, 6, c, 255, 0, 0);
                if (r == QF_OK)
                    r = add_marker(n * 551 + 551, 0, 512, 335, MARKER_COLOUR);
                if (r == QF_OK)
                    r = print_driver_info(info, rows * 512 + 473);
                if (r == QF_OK)
                    r = add_text(0, rows * 512 + 1497, ".", 100, 0, 0);
                for (int f = 0; f < rows && r == QF_OK; f++) {
                    // Odd rows start 275 further left, half a hexagon of 551, and carry their
                    // marker on the right instead of the left. Rows are 512 apart but hexagons 650
                    // high, so neighbouring rows interlock; changing one of these numbers alone
                    // breaks the fit.
                    const bool even = f % 2 == 0;
                    r = add_marker(even ? 118 : 118 + n * 551 + 433, f * 512 + 492, 512, 335, MARKER_COLOUR);
                    for (int j = 0; j < n && r == QF_OK; j++) {
                        // Unlike the other layouts, rows are filled from f = 0 on.
                        const int i = (first + f) * n + j;
                        if (i >= patch_count)
                            break;
                        r = add_separated_patch(118 + (even ? 610 : 335) + j * 551, f * 512 + 335, 551, 650,
                                                TARGET_HEXAGON, patches[i], limit, main_inks, &kcm);
                    }
                }
            } else {
                r = print_driver_info(info, 0);
                // The driver info is added before rotation is switched on. No return may be placed
                // before set_rotated(0) below, or the next page would start rotated.
                set_rotated(1);
                for (int f = rows - 1; f >= 0 && r == QF_OK; f--) {
                    const int y = 150 + f * 255;
                    // Rows are filled from the last up, so the first patches lie in the last row.
                    const int column = first + rows - 1 - f;
                    if (!compact) {
                        std::snprintf(text, sizeof(text), "%d", column + 1);
                        r = add_text(x0 - 600, y + 100, text, 150, 0, 0);
                    }
                    for (int j = 0; j < n && r == QF_OK; j++) {
                        const int i = column * n + j;
                        if (i >= patch_count)
                            break;
                        const int x = x0 + j * pitch;
                        // Compact pages keep the pitch of 342 but draw patches 287 wide, which
                        // leaves gaps of 55; otherwise the patches touch.
                        r = add_separated_patch(x, y, pitch - (compact ? 55 : 0), 255, TARGET_RECT, patches[i],
                                                limit, main_inks, &kcm);
                        if (r == QF_OK && kcm <= 69 && j == 0)
                            r = add_rect(x - 35, y, 35, 255, MARKER_COLOUR);
                        if (r == QF_OK && kcm <= 69 && j == n - 1)
                            r = add_rect(x + pitch, y, 35, 255, MARKER_COLOUR);
                    }
                }
                const int below = 150 + rows * 255;
                // The strip starts at below + 10 and has its labels at below + 265, so the column
                // letters at below + 415 stay clear of it.
                if (r == QF_OK && channel_count > 3 && !hq_mode)
                    r = add_black_point_strip(x0, below + 10, n, limit);
                if (r == QF_OK && !compact) {
                    for (int j = 0; j < n && r == QF_OK; j++) {
                        std::snprintf(text, sizeof(text), "%c", 'A' + j);
                        r = add_text(x0 + 150 + j * pitch, below + 415, text, 150, 0, 0);
                    }
                    const char letter[2] = {t->letter, '\0'};
                    if (r == QF_OK)
                        r = add_text(x0 - 300, below + 415, letter, 150, 0, 0);
                }
                set_rotated(0);
            }
            r = end_chart_page(r);
        }
    } else {
        // No page loop ran, so the page begun before the set-up is ended here; r keeps the load
        // error.
        page_step(TARGET_END_PAGE);
    }
    free_patches();
    return r;
}

// Expects completed page info and no open page. Patches run down columns of n, with up to 29
// columns on a page.
int cmmtarget::print_profile_large(chart_info *info, int type)
{
    chart_info none;
    if (!info) {
        std::memset(&none, 0, sizeof(none));
        info = &none;
    }
    ink_direct = 1;
    driver->set_cmyk_input(65);
    driver->set_table_override(info->ink_limit);
    int r = page_step(TARGET_BEGIN_PAGE);
    if (r != QF_OK)
        return r;
    int main_inks = 0;
    r = profile_setup(info, &type, &main_inks);
    if (r != QF_OK) {
        page_step(TARGET_END_PAGE);
        return r;
    }
    const int limit = info->ink_limit;
    const char *table;
    int n = 26;
    if (hq_mode) {
        table = type == PROFILE_GREY ? "I" : "G";
        n = 30;
    } else {
        table = plain_table(driver->page_channels.numchannels, driver->page_channels.channelformat);
    }
    r = load_patches(table);
    if (r != QF_OK) {
        page_step(TARGET_END_PAGE);
        free_patches();
        return r;
    }
    const profile_patch_table *t = find_profile_table(table);
    const int columns = ceil_div(patch_count, n);
    patch_rows = columns;
    // Tied to the fixed bar below, whose width of 6844 is 29 * 236.
    const int per_page = 29;
    const int pages = ceil_div(columns, per_page);
    // The codes depend on the order and not on the page, so one call serves all pages.
    encode_chart_number(info, n);
    char text[16];
    for (int page = 0; page < pages && r == QF_OK; page++) {
        int first, cols;
        r = next_chart_page(page, per_page, columns, &first, &cols);
        if (r != QF_OK)
            break;
        r = print_driver_info(info, 0);
        if (r == QF_OK)
            r = add_rect(500, 1303, 6844, 236, MARKER_COLOUR);
        for (int i = 0; i < n && r == QF_OK; i++) {
            // Centred on its patch row: the row starts at 2247 and is 236 high, so 59 remain above
            // and below a diamond of 118.
            r = add_diamond(106, 2306 + 236 * i, 197, 118, MARKER_COLOUR);
            if (r == QF_OK)
                r = add_diamond(7541, 2306 + 236 * i, 197, 118, MARKER_COLOUR);
        }
        for (int j = 0; j < cols && r == QF_OK; j++) {
            const int x = 500 + 236 * j;
            for (int i = 0; i < n && r == QF_OK; i++) {
                // Counts down the columns and on across pages; the last column may end early.
                const int index = (first + j) * n + i;
                if (index >= patch_count)
                    break;
                int kcm = 0;
                r = add_separated_patch(x, 2247 + 236 * i, 236, 236, TARGET_RECT, patches[index], limit,
                                        main_inks, &kcm);
                // Same limit as in the other layout, with the bars above the first and below the
                // last patch of a column.
                if (r == QF_OK && kcm < 70 && i == 0)
                    r = add_rect(x, 2212, 236, 35, MARKER_COLOUR);
                if (r == QF_OK && kcm < 70 && i == n - 1)
                    r = add_rect(x, 2247 + 236 * n, 236, 35, MARKER_COLOUR);
            }
        }
        // The chart-number column.
        const int xc = 500 + 236 * cols;
        for (int i = 0; i < n && r == QF_OK; i++) {
            const int y = 2247 + 236 * i;
            // A value of 0 in array 2 marks a grey field of the chart number; otherwise the field
            // is a step of one channel.
            if (chart_number_codes[2][i] == 0)
                r = add_rect(xc, y, 236, 236, 2, 0, 0, 0, chart_number_codes[0][i]);
            else
                r = add_rect(xc, y, 236, 236, 6, chart_number_codes[1][i], chart_number_codes[2][i], 0, 0);
        }
        // Lies 35 below the patches, just past the bars under pale ones.
        const int label_y = 2282 + 236 * n;
        for (int j = 0; j < cols && r == QF_OK; j++) {
            std::snprintf(text, sizeof(text), "%d", first + j + 1);
            r = add_text(570 + 236 * j, label_y, text, 80, 0, 0);
        }
        const char letter[2] = {t->letter, '\0'};
        if (r == QF_OK)
            r = add_text(570 + 236 * cols, label_y, letter, 150, 0, 0);
        r = end_chart_page(r);
    }
    free_patches();
    return r;
}

void cmmtarget::encode_chart_number(const chart_info *info, int n)
{
    // The chart-number arrays are filled up to 32 positions at most.
    if (n > 32)
        n = 32;
    for (int a = 0; a < 3; a++)
        for (int i = 0; i < n; i++)
            chart_number_codes[a][i] = 0;
    char digits[8] = "";
    int used = 0;
    const char *order = info ? info->order_number : "";
    // Looks at the first eight characters, skips what is not a digit and takes up to six digits;
    // missing ones are filled with zeros on the right. "A12-34" becomes "123400", a missing order
    // "000000".
    for (int i = 0; i < 8 && order[i] && used < 6; i++)
        if (order[i] >= '0' && order[i] <= '9')
            digits[used++] = order[i];
    while (used < 6)
        digits[used++] = '0';
    digits[6] = '\0';
    int number = 0;
    for (int i = 0; i < 6; i++)
        number = number * 10 + (digits[i] - '0');
    g_os->printlog_nolf("barcode string=");
    g_os->printlog_nolf(digits);
    g_os->printlog(" number=%d", number);

    for (int k = 0; k < 12; k++) {
        // The number is written as bit pairs on even positions, the lowest pair at 22. For 123400
        // pair 1 is 2, so position 20 gets grey 96.
        const int position = 22 - 2 * k;
        if (position < n)
            chart_number_codes[0][position] = chart_number_greys[(number >> (2 * k)) & 3];
    }
    if (n > 0)
        chart_number_codes[0][0] = 96;

    const int channel_count = driver->page_channels.numchannels;
    // The more channels, the fewer steps each gets, so that more channels fit into the free
    // positions.
    const int e = channel_count > 9 ? 1 : (channel_count >= 7 ? 2 : (channel_count >= 5 ? 3 : 4));
    int channel = 0, value = 255, done = 0;
    for (int position = n - 1; position >= 0; position--) {
        // Even positions up to 22 belong to the number. The remaining ones take the channel steps,
        // from the end backwards.
        if (position <= 22 && position % 2 == 0)
            continue;
        chart_number_codes[1][position] = channel;
        chart_number_codes[2][position] = value;
        // With four channels, steps are 255, 127, 63 and 31. The value is reset before it can
        // reach 0, which the drawing code relies on to tell steps from greys.
        value /= 2;
        if (++done == e) {
            done = 0;
            value = 255;
            channel++;
            if (channel >= channel_count)
                channel = channel_count > 1 ? 1 : 0;
        }
    }
}
