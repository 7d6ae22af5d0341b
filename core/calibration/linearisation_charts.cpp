// The raw-ink charts: linearisation ramps and their test variants, the drop-size calibration
// rows, the HP linearisation charts, the grey ramp and the ink-limit charts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration/cmmtarget.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Colour codes of the inks the light-step rules name.
const int code_black = 4;
const int code_cyan = 5;
const int code_magenta = 6;
const int code_yellow = 7;
const int code_light_cyan = 8;
const int code_light_magenta = 9;
const int code_light_black = 11;
const int code_further_black = 12;

// Light-step thresholds on 0..255 per colour code (other codes: every step is light).
struct light_rule {
    int code;
    int ramp_limit;      // ramps (tenths: x 10)
    int level_limit;     // drop-size level rows
};
// The limits are inclusive, so a step equal to its limit still counts as light. Magenta, yellow,
// light cyan and light magenta have no entry.
const light_rule light_rules[] = {
    {code_black, 50, 25},
    {code_light_black, 50, 25},
    {code_cyan, 100, 128},
    {code_further_black, 150, 192},
};

// Returns null for a colour code without an entry; callers test for that first and then treat the
// step as light.
const light_rule *find_light_rule(int code)
{
    for (const light_rule &r : light_rules)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The step orders of the HP charts.
const int b9180_order[16] = {16, 1, 15, 2, 14, 3, 13, 4, 12, 5, 11, 6, 10, 7, 9, 8};
// A permutation of 1 to 24, so each step is printed exactly once. A repeated or dropped number
// would lose a tone from the ramp.
const int hp130_order24[24] = {24, 12, 20, 2, 13, 6, 22, 10, 18, 4, 15, 8,
                               1, 16, 5, 23, 9, 17, 3, 14, 7, 21, 11, 19};
// Permutation of 1 to 48: the even steps fill the first 24 places, which are two rows of twelve
// patches, and the odd steps fill the last two rows.
const int hp130_order48[48] = {38, 22, 42, 14, 28, 6, 34, 18, 46, 10, 32, 2, 16, 30, 8, 36,
                               20, 44, 12, 26, 4, 40, 24, 48, 47, 23, 39, 3, 25, 11, 43, 19,
                               35, 7, 29, 15, 1, 31, 9, 45, 17, 33, 5, 27, 13, 41, 21, 37};

// B9180 row channels: four-channel printers, others.
const int b9180_rows[8][2] = {{1, 4}, {1, 1}, {2, 5}, {2, 2}, {3, 3}, {0, 0}, {0, 6}, {0, 0}};

// HP 130 ramp blocks: channel, first row, steps.
const int hp130_blocks[6][3] = {{0, 2, 24}, {5, 5, 24}, {2, 8, 24}, {1, 11, 24}, {3, 14, 48}, {4, 19, 24}};

// HP 130 frame and registration marks: x, y, width, height, tone a.
const int hp130_frame[12][5] = {
    {0, 0, 6580, 402, 127},     {7050, 804, 470, 8442, 127}, {690, 452, 30, 302, 127},
    {545, 595, 320, 16, 127},   {690, 8492, 30, 302, 127},   {545, 8635, 320, 16, 127},
    {6800, 8492, 30, 302, 127}, {6655, 8635, 320, 16, 127},  {6580, 402, 940, 50, 255},
    {7470, 402, 50, 402, 255},  {0, 8442, 50, 804, 255},     {0, 9196, 940, 50, 255},
};

} // namespace

// The loaded curves take precedence; the page's channel ids serve when there are none. An index
// out of range gives -1, which matches no light rule and no component in add_ramp.
int cmmtarget::colour_code(int channel) const
{
    const channelcurves *curves = driver->get_curves();
    if (curves && channel >= 0 && channel < QF_MAX_INK_CHANNELS)
        return curves->channel[channel].color;
    if (channel >= 0 && channel < QF_MAX_INK_CHANNELS)
        return driver->page_channels.channel[channel].id;
    return -1;
}

// Ink limit of the channel in percent. Without curves, or for an index out of range, it is 100, so
// tones are not reduced.
int cmmtarget::channel_limit(int channel) const
{
    const channelcurves *curves = driver->get_curves();
    if (curves && channel >= 0 && channel < QF_MAX_INK_CHANNELS)
        return curves->channel[channel].max;
    return 100;
}

// Splits a tone scale of 32 steps (0 to 31) into two ramps of 16, in tenths of the 0..255 scale:
// step 15, step 16 and step 31. Adding 1550, half the divisor, rounds to nearest. A limit of 100
// gives 1234, 1316 and 2550.
void cmmtarget::limit_ranges(int limit, int *ranges)
{
    ranges[0] = (limit * 38250 + 1550) / 3100;
    ranges[1] = (limit * 40800 + 1550) / 3100;
    ranges[2] = (limit * 79050 + 1550) / 3100;
}

// Maps tone a through a fixed curve and scales it by b percent; a test chart gets a back unchanged
// and b has no effect. a must stay within 0..255, since a larger one would make the square root's
// argument negative.
int cmmtarget::hp_tone_value(int selector, int a, int b, int test)
{
    (void)selector;
    if (test)
        return a;
    // The bracket runs from 0 at a = 0 to 2 at a = 255, hence the division by 200. With b = 100, a
    // = 127 becomes 69 and 255 stays 255; with b = 80, 255 becomes 204.
    const double x = a / 255.0;
    return int(std::floor(b * 255.0 * (x * x + 1.0 - std::sqrt(1.0 - x)) / 200.0 + 0.5));
}

// Draws the steps from left to right, each a 35 wide marker strip followed by its patch, and stops
// at the first rectangle that fails, returning that result.
int cmmtarget::add_ramp(int x, int y, int width, int height, int channel, int low, int high,
                        int steps, int colour_kind)
{
    char line[160];
    std::snprintf(line, sizeof(line), "calib_range %d %d %d %d color %d lo %d hi %d steps %d", x, y,
                  width, height, channel, low, high, steps);
    g_os->printlog(line);
    const light_rule *rule = find_light_rule(colour_code(channel));
    // Kinds 7 and 8 carry values in tenths, up to 2550, so the light thresholds must grow by the
    // same factor.
    const int tenths = colour_kind == 7 || colour_kind == 8 ? 10 : 1;
    for (int i = 0; i < steps; i++) {
        // Both ends are hit exactly: 0 to 255 in 16 steps advances by 17. A single step takes low,
        // which also avoids dividing by zero.
        const int v = steps > 1 ? low + i * (high - low) / (steps - 1) : low;
        // Multiplying before dividing spreads a width that does not divide evenly over the steps
        // instead of adding up the rounding loss.
        const int xi = x + i * width / steps;
        // The strip changes from 255 to 0 where the ramp turns dark. For cyan in tenths the
        // threshold is 1000: in a ramp from 0 to 1234, step 12 (987) is light and step 13 (1069)
        // is not.
        const int light = !rule || v <= rule->ramp_limit * tenths;
        int r = add_rect(xi, y, 35, height, 2, 0, 0, 0, light ? 255 : 0);
        if (r != QF_OK)
            return r;
        const int w = width / steps - 35;
        // These kinds address the ink by channel number and pass its value directly; the other
        // kinds need the value placed by colour.
        if (colour_kind >= 4 && colour_kind <= 8) {
            r = add_rect(xi + 35, y, w, height, colour_kind, channel, v, 0, 0);
        } else {
            // Four-component patch: the value in the component of the channel's colour.
            int c[4] = {0, 0, 0, 0};   // c0 black, c1 cyan, c2 magenta, c3 yellow
            const int code = colour_code(channel);
            if (code == code_black)
                c[0] = v;
            else if (code == code_cyan)
                c[1] = v;
            else if (code == code_magenta)
                c[2] = v;
            else if (code == code_yellow)
                c[3] = v;
            else if (colour_kind == 3 && code == code_light_cyan)
                c[1] = v >> 4;
            else if (colour_kind == 3 && code == code_light_magenta)
                c[2] = v >> 4;
            // Under kind 3 an ink and its light variant share one component: the full ink keeps
            // the upper four bits and the light ink uses the lower four. A value of 187 becomes
            // 176 for cyan and 11 for light cyan.
            if (colour_kind == 3) {
                c[1] = code == code_cyan ? (v & 0xF0) : c[1];
                c[2] = code == code_magenta ? (v & 0xF0) : c[2];
            }
            r = add_rect(xi + 35, y, w, height, colour_kind, c[1], c[2], c[3], c[0]);
        }
        if (r != QF_OK)
            return r;
    }
    return QF_OK;
}

// Completes the page information, switches to direct ink, and begins the page last, so the input
// mode is set before the page starts. When this fails, callers return at once without
// finish_raw_chart.
int cmmtarget::begin_raw_chart(int input_mode)
{
    int r = page_step(TARGET_COMPLETE_PAGEINFO);
    if (r != QF_OK)
        return r;
    ink_direct = 1;
    driver->set_cmyk_input(input_mode);
    return page_step(TARGET_BEGIN_PAGE);
}

// Charts come here after a failed rectangle too: their loops stop on the error and fall through,
// so a page that was begun is handed to end_chart_page together with the result.
int cmmtarget::finish_raw_chart(int r)
{
    return end_chart_page(r);
}

// Each channel gets a full ramp and, if it has 3 to 16 levels, a second row showing its drop
// sizes. Rows are 250 high at a pitch of 260.
int cmmtarget::print_calibration()
{
    int r = begin_raw_chart(65);
    if (r != QF_OK)
        return r;
    r = print_driver_info(nullptr, 0);
    const int n = driver->page_channels.numchannels;
    int y = 300;
    for (int i = 0; i < n && i < QF_MAX_INK_CHANNELS && r == QF_OK; i++) {
        r = add_ramp(800, y, 6400, 250, i, 0, 255, 16, 5);
        y += 260;
        channelinfo &ch = driver->page_channels.channel[i];
        const int levels = ch.levels;
        // On an error this continue ends the loop through its condition; otherwise it skips the
        // level row, and y moves on by one row only.
        if (r != QF_OK || levels < 3 || levels > 16)
            continue;
        const light_rule *rule = find_light_rule(colour_code(i));
        for (int j = 0; j < 16 && r == QF_OK; j++) {
            // Spreads the levels over 16 columns: with 3 levels, columns 0 to 5 show level 0, 6 to
            // 10 level 1 and 11 to 15 level 2. The drop size is scaled as a percentage, so 50
            // becomes 128.
            const int e = (channel_drop_size(ch, j * levels / 16) * 255 + 50) / 100;
            const int light = !rule || e <= rule->level_limit;
            r = add_rect(800 + 400 * j, y, 35, 250, 2, 0, 0, 0, light ? 255 : 0);
            if (r == QF_OK)
                r = add_rect(835 + 400 * j, y, 365, 250, 4, i, e, 0, 0);
        }
        y += 260;
    }
    return finish_raw_chart(r);
}

// Prints one channel's 32 steps as two rows, the second continuing one step above the end of the
// first. It takes up 520 units in height, the pitch its callers use. Test charts ignore the
// channel's limit and use 100.
int cmmtarget::add_linearisation_ramps(int channel, int y, int test)
{
    int ranges[3];
    limit_ranges(test ? 100 : channel_limit(channel), ranges);
    char line[96];
    std::snprintf(line, sizeof(line), "densities=%d,%d,%d,%d", 0, ranges[0], ranges[1], ranges[2]);
    g_os->printlog(line);
    const int kind = test ? 8 : 7;
    int r = add_ramp(800, y, 6400, 250, channel, 0, ranges[0], 16, kind);
    if (r == QF_OK)
        r = add_rect(0, y, 35, 250, 2, 40, 40, 40, 0);
    if (r == QF_OK)
        r = add_ramp(800, y + 260, 6400, 250, channel, ranges[1], ranges[2], 16, kind);
    if (r == QF_OK)
        r = add_rect(0, y + 260, 35, 250, 2, 40, 40, 40, 0);
    return r;
}

int cmmtarget::print_linearization(chart_info *info, int test)
{
    int r = begin_raw_chart(test ? 65 : 81);
    if (r != QF_OK)
        return r;
    r = print_driver_info(info, 0);
    const int n = driver->page_channels.numchannels;
    for (int i = 0; i < n && i < 10 && r == QF_OK; i++)
        r = add_linearisation_ramps(i, 300 + 520 * i, test);
    return finish_raw_chart(r);
}

// Lays the ramps of two inks on the same spot, so each group shows a two-ink overprint; black
// stands alone. Each ink keeps its own channel limit, and channels of other colours are not
// printed.
int cmmtarget::print_rgb_inklimit(chart_info *info, int test)
{
    static const int groups[4][2] = {{code_magenta, code_yellow},
                                     {code_cyan, code_yellow},
                                     {code_cyan, code_magenta},
                                     {code_black, -1}};
    int r = begin_raw_chart(test ? 65 : 81);
    if (r != QF_OK)
        return r;
    r = print_driver_info(info, 0);
    const int n = driver->page_channels.numchannels;
    for (int g = 0; g < 4 && r == QF_OK; g++) {
        // y is the group's second row; the ramps start one row higher, at 300 for the first group.
        const int y = 560 + 520 * g;
        for (int i = 0; i < n && i < QF_MAX_INK_CHANNELS && r == QF_OK; i++) {
            const int code = colour_code(i);
            if (code == groups[g][0] || code == groups[g][1])
                r = add_linearisation_ramps(i, y - 260, test);
        }
    }
    return finish_raw_chart(r);
}

int cmmtarget::print_linearization_hp_b9180(chart_info *info, int test)
{
    (void)info;
    g_os->printlog("cmmtarget::print_linearization_hp_b9180");
    int r = begin_raw_chart(test ? 65 : 81);
    if (r != QF_OK)
        return r;
    const int kind = test ? 6 : 4;
    // Selects the column of b9180_rows: 0 for four channels, 1 for any other count.
    const int four = driver->page_channels.numchannels == 4 ? 0 : 1;
    const int rows = driver->pageinfo_rec.paper_param[1] == 1 ? 7 : 8;
    for (int i = 0; i < rows && r == QF_OK; i++) {
        const int y = 400 + 320 * i;
        const int channel = b9180_rows[i][four];
        const int limit = channel_limit(channel);
        // Full tone is the channel's limit on 0..255, or plain 255 on a test chart. The marks at
        // both sides of the row use it.
        const int full = hp_tone_value(0, 255, limit, test);
        r = add_rect(150, y, 200, 300, kind, channel, full, 0, 0);
        if (r == QF_OK)
            r = add_rect(1150, y, 50, 300, kind, channel, full, 0, 0);
        if (r == QF_OK)
            r = add_rect(7550, y, 200, 300, kind, channel, full, 0, 0);
        if (r == QF_OK && channel == 0) {
            r = add_rect(4270, 40, 640, 100, kind, channel, full, 0, 0);
            if (r == QF_OK)
                r = add_rect(4270, 40, 64, 100, kind, channel, full, 0, 0);
            if (r == QF_OK)
                r = add_rect(7550, y, 20, 300, kind, channel, full, 0, 0);
        }
        for (int j = 0; j < 16 && r == QF_OK; j++) {
            // Sixteenths of full tone, rounded: step 16 gives 255, step 8 gives 128 and step 1
            // gives 16. The order table puts dark and light patches side by side.
            const int a = (b9180_order[j] * 255 + 8) >> 4;
            r = add_rect(2030 + 320 * j, y, 320, 300, kind, channel, hp_tone_value(0, a, limit, test),
                         0, 0);
        }
    }
    return finish_raw_chart(r);
}

int cmmtarget::print_linearization_hp_130(chart_info *info, int test)
{
    (void)info;
    g_os->printlog("cmmtarget::print_linearization_hp_130");
    int r = begin_raw_chart(test ? 65 : 81);
    if (r != QF_OK)
        return r;
    const int k = test ? 6 : 4;
    // The limit is fixed at 100 here, so the channel limits of the curves do not affect this
    // chart.
    auto v = [&](int a) { return hp_tone_value(0, a, 100, test); };
    for (const auto &f : hp130_frame)
        if (r == QF_OK)
            r = add_rect(f[0], f[1], f[2], f[3], 2, 0, 0, 0, v(f[4]));
    for (int i = 0; i < 4 && r == QF_OK; i++)
        r = add_rect(940 + 470 * i, 8844, 470, 402, k, 0, v(51 + 38 * i), 0, 0);
    // Drawn apart from the loop because its increment of 38 would reach 203 rather than 204.
    if (r == QF_OK)
        r = add_rect(2820, 8844, 470, 402, k, 0, v(204), 0, 0);
    for (int i = 0; i < 6 && r == QF_OK; i++)
        r = add_rect(3290 + 470 * i, 8844, 470, 402, k, i, v(255), 0, 0);
    for (int b = 0; b < 6 && r == QF_OK; b++) {
        const int channel = hp130_blocks[b][0], row = hp130_blocks[b][1], steps = hp130_blocks[b][2];
        // A solid bar beside the block, as high as its patches: 24 steps make two rows (804), 48
        // make four (1608).
        r = add_rect(0, row * 402, 470, steps * 402 / 12, k, channel, v(255), 0, 0);
        // This mark straddles the top edge of the block, 25 units to each side; the first block
        // has none.
        if (r == QF_OK && b > 0)
            r = add_rect(470, row * 402 - 25, 470, 50, k, channel, v(255), 0, 0);
        for (int o = 0; o < steps && r == QF_OK; o++) {
            const int s = steps == 24 ? hp130_order24[o] : hp130_order48[o];
            // Rounded share of full tone: step 12 of 24 gives 128, step 1 of 48 gives 5.
            const int a = steps == 24 ? (s * 255 + 12) / 24 : (s * 255 + 24) / 48;
            r = add_rect(940 + (o % 12) * 470, (o / 12 + row) * 402, 470, 402, k, channel, v(a), 0, 0);
        }
    }
    return finish_raw_chart(r);
}

// Eleven columns from 200 to 300 percent total ink, each overprinting three channels on one spot
// under its printed percentage.
int cmmtarget::print_inklimit_ladder()
{
    int r = begin_raw_chart(65);
    if (r != QF_OK)
        return r;
    r = print_driver_info(nullptr, 0);
    // With more than three channels, channel 0 is left out and channels 1 to 3 are used.
    const int first = driver->page_channels.numchannels > 3 ? 1 : 0;
    for (int c = 0; c < 11 && r == QF_OK; c++) {
        const int x = 800 + 394 * c;
        const int p = 200 + 10 * c;
        char text[8];
        std::snprintf(text, sizeof(text), "%d", p);
        r = add_text(x + 35, 220, text, 150, 1, 0);
        int value = 0;
        for (int i = first; i < first + 3 && r == QF_OK; i++) {
            // Each ink carries a third of the total, reduced by its own limit: at a limit of 100,
            // 200 percent gives 170 and 300 percent gives 255.
            value = (channel_limit(i) * p * 255 + 15000) / 30000;
            r = add_rect(x, 210, 359, 260, 4, i, value, 0, 0);
        }
        if (r == QF_OK)
            r = add_rect(x, 470, 359, 130, 4, first + 2, value, 0, 0);
    }
    return finish_raw_chart(r);
}

// Prints 32 grey steps in two rows, each separated into the printer's inks. It does the steps of
// begin_raw_chart itself because the table override has to go in before the page begins.
int cmmtarget::print_grey_linearization(chart_info *info)
{
    chart_info none;
    if (!info) {
        std::memset(&none, 0, sizeof(none));
        info = &none;
    }
    int r = page_step(TARGET_COMPLETE_PAGEINFO);
    if (r != QF_OK)
        return r;
    const int n = driver->page_channels.numchannels;
    ink_direct = 1;
    driver->set_cmyk_input(65);
    // Receives the limit as the caller gave it, so a 0 is passed on before the default replaces it
    // below.
    driver->set_table_override(info->ink_limit);
    // The default is written into the caller's record, and print_driver_info later receives it
    // filled in.
    if (info->ink_limit == 0)
        info->ink_limit = n < 4 ? 300 : 250;
    r = page_step(TARGET_BEGIN_PAGE);
    if (r != QF_OK)
        return r;
    const int limit = info->ink_limit;
    hq_mode = 2;
    int main_inks = 0;
    // Must precede separate_patch, which takes the main_inks value set here and the same limit.
    setup_separation(limit, &main_inks);
    r = print_driver_info(info, 0);
    for (int row = 0; row < 2 && r == QF_OK; row++) {
        const int y = row == 0 ? 300 : 560;
        for (int i = 0; i < 16 && r == QF_OK; i++) {
            // The second row continues the first: 4095 is 16 * 255 + 15. Row one runs from 0 to
            // 123, row two from 132 to 255.
            const int k = row == 0 ? (i * 255 + 15) / 31 : (i * 255 + 4095) / 31;
            multichannel_ink ink;
            std::memset(&ink, 0, sizeof(ink));
            ink.ink[0] = k;
            int32_t out[TARGET_SEPARATION_CHANNELS] = {};
            separate_patch(&ink, 1, limit, main_inks, out);
            char line[200];
            int at = std::snprintf(line, sizeof(line), "k=%d => ", k);
            // snprintf returns the length it would have needed, so at can pass the end of the
            // buffer; the test stops before the remaining size would wrap around.
            for (int c = 0; c < n && c < TARGET_SEPARATION_CHANNELS && at < int(sizeof(line)); c++)
                at += std::snprintf(line + at, sizeof(line) - size_t(at), "%d ", int(out[c]));
            g_os->printlog(line);
            r = add_rect(800 + i * 400, y, 35, 260, 2, 0, 0, 0, 255);
            for (int c = 0; c < n && c < TARGET_SEPARATION_CHANNELS && r == QF_OK; c++)
                r = add_rect(835 + i * 400, y, 365, 260, 6, c, clip_ink(out[c]), 0, 0);
        }
    }
    return finish_raw_chart(r);
}

// Nine blocks from 100 to 300 percent ink, each with 27 cells that combine three tones of three
// inks. On CDs the blocks lie on a circle and the driver information is left out.
int cmmtarget::print_hq_inklimit(chart_info *info)
{
    static const int tone[3] = {0, 170, 255};
    const int cd = info && info->paper_class == CHART_PAPER_CLASS_CD;
    int r = begin_raw_chart(65);
    if (r != QF_OK)
        return r;
    if (cd)
        g_os->printlog("cmmtarget::print_hq_inklimit: paper_class == PAPER_CLASS_CD");
    else
        r = print_driver_info(nullptr, 0);
    const int n = driver->page_channels.numchannels;
    for (int k = 0; k < 9 && r == QF_OK; k++) {
        const int p = 100 + 25 * k;
        int x = 150 + 837 * k, y = 200;
        if (cd) {
            // Real division: whole radians would put the first two blocks on one spot.
            const double t = (p - 100) / 37.0 - 1.57;
            // The circle has radius 1500 around (1630, 2330); the first block, at 100 percent,
            // lands at (1631, 830).
            x = int(1500 * std::cos(t) + 1630);
            y = int(1500 * std::sin(t) + 2330);
        }
        int main_inks = 0;
        // The separation is set up for at least 150 percent; the blocks at 100 and 125 are scaled
        // down afterwards.
        setup_separation(p > 150 ? p : 150, &main_inks);
        const char digits[3] = {char('0' + p / 100), char('0' + p / 10 % 10), char('0' + p % 10)};
        for (int d = 0; d < 3 && r == QF_OK; d++) {
            const char text[2] = {digits[d], 0};
            r = add_text(x + 80, y + 100 + 140 * d, text, 140, 0, 0);
        }
        // The separated values of every cell, scaled down below 150 percent.
        int values[9][3][TARGET_SEPARATION_CHANNELS];
        // All cells are computed before any is drawn, because the first cell drawn needs the
        // values of the last one.
        for (int i = 0; i < 9; i++)
            for (int j = 0; j < 3; j++) {
                multichannel_ink ink;
                std::memset(&ink, 0, sizeof(ink));
                ink.ink[1] = tone[j];
                ink.ink[2] = tone[i % 3];
                ink.ink[3] = tone[i / 3];
                int32_t out[TARGET_SEPARATION_CHANNELS] = {};
                separate_patch(&ink, 1, p, main_inks, out);
                for (int c = 0; c < TARGET_SEPARATION_CHANNELS; c++) {
                    int32_t v = out[c];
                    if (p <= 149)
                        v = v * (150 + 25 * k) / 200;
                    values[i][j][c] = clip_ink(v);
                }
            }
        for (int i = 0; i < 9 && r == QF_OK; i++)
            for (int j = 0; j < 3 && r == QF_OK; j++) {
                const int px = x + 197 + 197 * j, py = y + 65 * i;
                for (int c = 0; c < n && c < TARGET_SEPARATION_CHANNELS && r == QF_OK; c++) {
                    // Cell (8, 2) has all three tones at 255. Cell (0, 0), whose own tones are all
                    // 0, shows it as a checkerboard of 3 by 10 fields with every other one filled.
                    const int v = values[8][2][c];
                    if (i != 0 || j != 0) {
                        r = add_rect(px, py, 197, 65, 6, c, values[i][j][c], 0, 0);
                        continue;
                    }
                    for (int q = 0; q < 3 && r == QF_OK; q++)
                        for (int s = 0; s < 10 && r == QF_OK; s++)
                            if ((s + q) % 2 == 1)
                                r = add_rect(px + s * 197 / 10, py + q * 65 / 3, 19, 21, 6, c, v, 0, 0);
                }
            }
    }
    return finish_raw_chart(r);
}
