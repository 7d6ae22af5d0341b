// The store of the colour engine: ink records written into the job's colour table in channel
// format order with a Lab preview, the grey ramp, the light-ink passes and the landmark log.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "colour/cmm_grid_threads.h"
#include "colour/cmm_numeric.h"
#include "system/os_class.h"

namespace {

// Ink slots of each channel format, in table channel order (-1 ends a row).
struct channel_row {
    // Key of the row, compared with the table's channelformat in row_of.
    int format;
    // The longest row, format 22, has nine inks and its -1, which fills all ten places. A tenth
    // ink would need a larger array, because the loops over a row stop only at a negative slot.
    int slots[10];
};
const channel_row channel_rows[] = {
    {1, {CMM_INK_C, CMM_INK_M, CMM_INK_Y, -1}},
    {2, {CMM_INK_C, CMM_INK_M, CMM_INK_Y, -1}},
    {3, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, -1}},
    {4, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LC, CMM_INK_LM, -1}},
    // Seven channels k c m y k2 c2 m2, as the driver data and the pipeline give format 8.
    {8, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LK, CMM_INK_LC, CMM_INK_LM, -1}},
    {13, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LK, CMM_INK_LC, CMM_INK_LM,
          CMM_INK_G2, -1}},
    {14, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LC, CMM_INK_LM, CMM_INK_G2, -1}},
    {16, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_G2, -1}},
    {22, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LK, CMM_INK_LC, CMM_INK_LM,
          CMM_INK_G2, CMM_INK_G3, -1}},
    {25, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LC, -1}},
    {29, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LK, CMM_INK_G2, -1}},
    {30, {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LK, CMM_INK_G2, CMM_INK_G3, -1}},
};

// Gives nullptr for a format without a row; the callers turn that into QF_FAILED before they touch
// the table.
const channel_row *row_of(int format)
{
    for (const auto &r : channel_rows) {
        if (r.format == format)
            return &r;
    }
    return nullptr;
}

int row_channels(const channel_row *r)
{
    int n = 0;
    while (r->slots[n] >= 0)
        n++;
    return n;
}

// Landmark points: label and point (K, C, M, Y in tenths, or R, G, B on the 0..16 grid).
struct landmark {
    // Labels are padded to seven characters so that the log columns line up.
    const char *label;
    // RGB rows give three numbers, so the fourth is zero and is not read.
    int p[4];
};
const landmark cmyk_landmarks[] = {
    {"white  ", {0, 0, 0, 0}},   {"k+cmy  ", {10, 10, 10, 10}}, {"black  ", {10, 0, 0, 0}},
    {"black87", {8, 0, 0, 0}},   {"black75", {7, 0, 0, 0}},     {"black62", {6, 0, 0, 0}},
    {"black50", {5, 0, 0, 0}},   {"black25", {2, 0, 0, 0}},     {"cmy    ", {0, 10, 10, 10}},
    {"cmy75  ", {0, 7, 7, 7}},   {"cmy50  ", {0, 5, 5, 5}},     {"cmy25  ", {0, 2, 2, 2}},
    {"cyan   ", {0, 10, 0, 0}},  {"magenta", {0, 0, 10, 0}},    {"yellow ", {0, 0, 0, 10}},
    {"red    ", {0, 0, 10, 10}}, {"green  ", {0, 10, 0, 10}},   {"blue   ", {0, 10, 10, 0}},
};
// Here black is the share missing from full light: point 2 of 16 leaves 14/16 = 87.5 percent,
// logged as black87.
const landmark rgb_landmarks[] = {
    {"black  ", {0, 0, 0}},    {"black94", {1, 1, 1}},    {"black87", {2, 2, 2}},
    {"black75", {4, 4, 4}},    {"black62", {6, 6, 6}},    {"black50", {8, 8, 8}},
    {"black37", {10, 10, 10}}, {"black25", {12, 12, 12}}, {"black12", {14, 14, 14}},
    {"white  ", {16, 16, 16}}, {"cyan   ", {0, 16, 16}},  {"magenta", {16, 0, 16}},
    {"yellow ", {16, 16, 0}},  {"red    ", {16, 0, 0}},   {"green  ", {0, 16, 0}},
    {"blue   ", {0, 0, 16}},
};

// Position in the grid of 11 steps per ink, Y running fastest and K slowest. Each argument must be
// 0..10: black (10, 0, 0, 0) is record 13310 and full ink on all four is 14640, the last one.
inline int cmyk_index(int k, int c, int m, int y)
{
    return k * 1331 + c * 121 + m * 11 + y;
}

// Position in the 17 x 17 x 17 grid, B running fastest. Each argument must be 0..16: black is
// record 0 and white is 16 * 289 + 16 * 17 + 16 = 4912.
inline int rgb_index(int r, int g, int b)
{
    return r * 289 + g * 17 + b;
}

} // namespace

void cmm_class::record_lab(const multichannel_ink *record, double *lab) const
{
    int16_t rgb[3] = {cmm_int16(record->colour[0]), cmm_int16(record->colour[1]),
                      cmm_int16(record->colour[2])};
    double xyz[3];
    logrgb10_to_xyz(xyz, rgb);
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
}

// Writes one record at index across the channel arrays, with channel i taking the ink that slot i
// of the format's row names. The arrays are not checked here, so the caller must make sure that
// one exists for each slot in the row.
int cmm_class::set_memory_profile_entry(const matchtable *t, const multichannel_ink *record,
                                        int16_t *const *channels, int index)
{
    const channel_row *row = row_of(t->channelformat);
    if (!row) {
        g_os->printerror("cmm::set_memory_profile_entry: channelformat not supported");
        return QF_FAILED;
    }
    for (int i = 0; row->slots[i] >= 0; i++) {
        // A channel maximum of 0 counts as 1, which keeps the division below defined.
        int max = t->channel_max[i] ? t->channel_max[i] : 1;
        // Scales the ink so that an amount equal to the channel maximum becomes 1606; half the
        // maximum gives 803. The division drops the fraction.
        channels[i][index] = (int16_t)(record->ink[row->slots[i]] * 1606 / max);
    }
    return 0;
}

// Fills grey_profile by linear interpolation along the neutral diagonal of the RGB grid, so
// profile must already hold its final records.
void cmm_class::build_grey_ramp()
{
    // Record s is the neutral input (s x 255 + 32) / 64, between the neutral grid records
    // n (8-bit value n x 255 >> 4) and n + 1.
    for (int s = 0; s < PROFILE_GREY_STEPS; s++) {
        int v = (s * 255 + 32) / 64;
        // First estimate of the grid step below v. The limit of 15 keeps n + 1 on the grid when v
        // is 255.
        int n = std::min(v * 16 / 255, 15);
        while (n > 0 && ((n * 255) >> 4) > v)
            n--;
        // The estimate can be one step low because grid values are rounded down. For s = 36, v is
        // 143 and the estimate is 8, but step 9 also starts at 143, so n moves to 9.
        while (n < 15 && (((n + 1) * 255) >> 4) <= v)
            n++;
        int lo = (n * 255) >> 4, hi = ((n + 1) * 255) >> 4;
        // For s = 32, v is 128 and lies between lo = 127 (n = 8) and hi = 143, so f is 1/16. At v
        // = 255, lo is 239, hi is 255 and f is exactly 1.
        double f = (double)(v - lo) / (hi - lo);
        if (f > 1)
            f = 1;
        const multichannel_ink &a = profile[rgb_index(n, n, n)];
        const multichannel_ink &b = profile[rgb_index(n + 1, n + 1, n + 1)];
        multichannel_ink &out = grey_profile[s];
        // The copy carries over whatever the two loops below do not interpolate. Adding 0.5 before
        // floor rounds the inks and colours to the nearest whole number, also for negative values.
        out = a;
        for (int i = 0; i < 9; i++)
            out.ink[i] = (int32_t)std::floor(a.ink[i] + f * (b.ink[i] - a.ink[i]) + 0.5);
        for (int i = 0; i < 3; i++)
            out.colour[i] = (int32_t)std::floor(a.colour[i] + f * (b.colour[i] - a.colour[i]) + 0.5);
    }
}

// Copies the finished profile into the job's table. CMYK input keeps the grid order; RGB input
// also writes the grey ramp and stores the grid reversed. Returns 0 or QF_FAILED.
int cmm_class::store_memory_profile(matchtable *t)
{
    const channel_row *row = row_of(t->channelformat);
    if (!row) {
        g_os->printerror("cmm::set_memory_profile_entry: channelformat not supported");
        return QF_FAILED;
    }
    // Refused before anything is written: too few channels or a missing array.
    int needed = row_channels(row);
    // Once a required pointer is found missing, the loop below is skipped, so data is read only
    // for channels the table has. The grey arrays and the grey ramp are required only for RGB
    // input.
    bool missing = needed > t->numchannels || !t->lab_preview[0] || !t->lab_preview[1] ||
                   !t->lab_preview[2] || !profile;
    for (int i = 0; i < needed && !missing; i++) {
        if (!t->data[i] || (!cmyk_input && !t->grey_data[i]))
            missing = true;
    }
    if (missing || (!cmyk_input && !grey_profile)) {
        g_os->printerror("cmm::store_memory_profile: channel arrays missing");
        return QF_FAILED;
    }
    // Stores Lab in hundredths, so an L of 100 takes about 10000 and fits in 16 bits. Each call
    // writes only its own index, so calls for different records can run on several threads at
    // once.
    auto preview = [&](const multichannel_ink &rec, int index) {
        double lab[3];
        record_lab(&rec, lab);
        for (int i = 0; i < 3; i++)
            t->lab_preview[i][index] = cmm_int16(100 * lab[i] + 0.5);
    };
    int r;
    if (cmyk_input) {
        // the previews first, 11 parts of 1331 records on the print path's threads
        fill_points_on_threads(grid_pool, KPROFILE_SIZE, 11,
                               [&](int i) { preview(profile[i], i); });
        // The inks are written one record after another, so the first failure ends the store with
        // lab_preview_valid not yet set.
        for (int i = 0; i < KPROFILE_SIZE; i++) {
            if ((r = set_memory_profile_entry(t, &profile[i], t->data, i)))
                return r;
        }
        for (const auto &l : cmyk_landmarks) {
            int i = cmyk_index(l.p[0], l.p[1], l.p[2], l.p[3]);
            // The measured-side Lab is logged only when kcmy_profile exists, at three doubles per
            // record. log_lab leaves the line open and log_ink_record finishes it.
            if (kcmy_profile)
                log_lab(l.label, kcmy_profile + 3 * i);
            log_ink_record(l.label, &profile[i]);
        }
    } else {
        // The ramp must be built before the loop below copies it. It is stored in rising order, so
        // entry 0 is black, unlike the colour grid.
        build_grey_ramp();
        for (int s = 0; s < PROFILE_GREY_STEPS; s++) {
            if ((r = set_memory_profile_entry(t, &grey_profile[s], t->grey_data, s)))
                return r;
        }
        // the previews first, one plane of 289 records a part
        fill_points_on_threads(grid_pool, 4913, 17, [&](int i) { preview(profile[i], 4912 - i); });
        // The grid is written backwards: white, record 4912, goes to entry 0 and black, record 0,
        // to entry 4912. The previews above use the same reversed index, so inks and preview of a
        // colour share an entry.
        for (int i = 0; i < 4913; i++) {
            if ((r = set_memory_profile_entry(t, &profile[i], t->data, 4912 - i)))
                return r;
        }
        for (const auto &l : rgb_landmarks) {
            log_rgb_lab(l.label, l.p[0], l.p[1], l.p[2]);
            log_ink_record(l.label, &profile[rgb_index(l.p[0], l.p[1], l.p[2])]);
        }
    }
    // Set only after every preview and ink entry has been written; the failure returns above leave
    // the flag as it was.
    t->lab_preview_valid = 1;
    return 0;
}

// Makes light cyan and light magenta fall by at least light_ink_margin from one record to the
// next, but only where the next record's full-strength ink is exactly 255. With a margin of 10,
// light values 100 and 95 become 100 and 90. The result stops at 0, and from is not changed.
void cmm_class::light_ink_down(multichannel_ink *from, multichannel_ink *to) const
{
    const int pairs[2][2] = {{CMM_INK_LC, CMM_INK_C}, {CMM_INK_LM, CMM_INK_M}};
    for (const auto &p : pairs) {
        if (from->ink[p[0]] < light_ink_margin + to->ink[p[0]] && to->ink[p[1]] == 255)
            to->ink[p[0]] = std::max(0, from->ink[p[0]] - light_ink_margin);
    }
}

// Limits how far a light ink may rise from one record to the next. With a step of 50, light values
// 100 and 200 become 100 and 150, and the full-strength ink of the second record is set to 255
// whatever it held. That is the value light_ink_down tests for.
void cmm_class::light_ink_up(multichannel_ink *from, multichannel_ink *to) const
{
    const int pairs[2][2] = {{CMM_INK_LC, CMM_INK_C}, {CMM_INK_LM, CMM_INK_M}};
    for (const auto &p : pairs) {
        if (from->ink[p[0]] + light_ink_step < to->ink[p[0]]) {
            to->ink[p[0]] = from->ink[p[0]] + light_ink_step;
            to->ink[p[1]] = 255;
        }
    }
}

// Two sweeps over the CMYK grid, in place. The order matters: the upward limits of the second
// sweep set inks to 255, and the first sweep must not take those for its own condition.
void cmm_class::smooth_light_inks_cmyk()
{
    for (int k = 0; k <= 10; k++)
        for (int c = 0; c <= 10; c++)
            for (int m = 0; m <= 10; m++)
                for (int y = 0; y <= 10; y++) {
                    // Each neighbour changed here comes later in the sweep, so a lowered light ink
                    // is passed on from record to record in a single run.
                    multichannel_ink *p = &profile[cmyk_index(k, c, m, y)];
                    if (m < 10)
                        light_ink_down(p, &profile[cmyk_index(k, c, m + 1, y)]);
                    if (c < 10)
                        light_ink_down(p, &profile[cmyk_index(k, c + 1, m, y)]);
                    // With black_axis the sweep also follows K; without it, it follows the
                    // diagonal on which C, M and Y grow together.
                    if (black_axis) {
                        if (k < 10)
                            light_ink_down(p, &profile[cmyk_index(k + 1, c, m, y)]);
                    } else if (c < 10 && m < 10 && y < 10) {
                        light_ink_down(p, &profile[cmyk_index(k, c + 1, m + 1, y + 1)]);
                    }
                }
    // Runs from full ink back to white, so each record has its final value before it limits its
    // neighbours with less ink.
    for (int k = 10; k >= 0; k--)
        for (int c = 10; c >= 0; c--)
            for (int m = 10; m >= 0; m--)
                for (int y = 10; y >= 0; y--) {
                    multichannel_ink *p = &profile[cmyk_index(k, c, m, y)];
                    if (y > 0)
                        light_ink_up(p, &profile[cmyk_index(k, c, m, y - 1)]);
                    if (m > 0)
                        light_ink_up(p, &profile[cmyk_index(k, c, m - 1, y)]);
                    if (c > 0)
                        light_ink_up(p, &profile[cmyk_index(k, c - 1, m, y)]);
                    if (black_axis) {
                        if (k > 0)
                            light_ink_up(p, &profile[cmyk_index(k - 1, c, m, y)]);
                    } else if (c > 0 && m > 0 && y > 0) {
                        light_ink_up(p, &profile[cmyk_index(k, c - 1, m - 1, y - 1)]);
                    }
                }
}

// The RGB counterpart of the CMYK sweeps. Ink grows as RGB falls, so the first sweep runs from
// white to black and the second runs back.
void cmm_class::smooth_light_inks_rgb()
{
    // Neighbour steps in B, G, R, G+B, R+B, R+G and all three.
    const int steps[7][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1},
                             {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    for (int r = 16; r >= 0; r--)
        for (int g = 16; g >= 0; g--)
            for (int b = 16; b >= 0; b--) {
                multichannel_ink *p = &profile[rgb_index(r, g, b)];
                for (const auto &s : steps) {
                    // A step off the grid is skipped, since its index would land in another row or
                    // before the array.
                    if ((s[0] && r == 0) || (s[1] && g == 0) || (s[2] && b == 0))
                        continue;
                    light_ink_down(p, &profile[rgb_index(r - s[0], g - s[1], b - s[2])]);
                }
            }
    for (int r = 0; r <= 16; r++)
        for (int g = 0; g <= 16; g++)
            for (int b = 0; b <= 16; b++) {
                multichannel_ink *p = &profile[rgb_index(r, g, b)];
                for (const auto &s : steps) {
                    if ((s[0] && r == 16) || (s[1] && g == 16) || (s[2] && b == 16))
                        continue;
                    light_ink_up(p, &profile[rgb_index(r + s[0], g + s[1], b + s[2])]);
                }
            }
}

// Writes three comma-separated lines, one per colour value, from nine records spaced step apart;
// records must reach index 8 * step.
void cmm_class::print_patch_values(const multichannel_ink *records, int step)
{
    for (int v = 0; v < 3; v++) {
        std::printf("val%d,", v + 1);
        for (int i = 0; i < 9; i++)
            std::printf("%d,", records[i * step].colour[v]);
        std::printf("\n");
    }
}

void cmm_class::log_lab(const char *label, const double *lab) const
{
    if (!debug_print)
        return;
    g_os->printlog_nolf(label);
    // L is in tenths, and 100.0 would need four digits, so it is held at 999 to keep the columns
    // aligned.
    int l = std::min(cmm_int(10 * lab[0] + 0.5), 999);
    // No line end: the landmark's ink record follows on the same line.
    g_os->printlog_nolf("l=%3.3d a%+3.3d b%+3.3d", l, cmm_int(10 * lab[1]), cmm_int(10 * lab[2]));
}

// Logs the Lab that the engine computes for an RGB grid point, in whole units, and leaves the line
// open for log_ink_record.
void cmm_class::log_rgb_lab(const char *label, int r, int g, int b) const
{
    if (!debug_print)
        return;
    double xyz[3], lab[3];
    // Grid steps become 8-bit values as in the grey ramp: 8 gives 127 and 16 gives 255.
    rgb_to_xyz(xyz, (r * 255) >> 4, (g * 255) >> 4, (b * 255) >> 4, 0);
    xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    g_os->printlog_nolf(label);
    int l = std::min(cmm_int(lab[0] + 0.5), 99);
    g_os->printlog_nolf(" l=%2.2d a%+2.2d b%+2.2d", l, cmm_int(lab[1]), cmm_int(lab[2]));
}

// Finishes a landmark line with the record's Lab in tenths and its nine inks in percent. The label
// is not printed, as the call that opens the line writes it.
void cmm_class::log_ink_record(const char *label, const multichannel_ink *record) const
{
    (void)label;
    if (!debug_print)
        return;
    double lab[3];
    record_lab(record, lab);
    // An ink of 2560 counts as 100 percent, so 1280 logs as 50; fractions are dropped.
    auto pct = [record](int i) { return record->ink[i] * 100 / 2560; };
    g_os->printlog_nolf(" => ");
    g_os->printlog_nolf("l=%3.3d a%+3.3d b%+3.3d", std::min(cmm_int(10 * lab[0] + 0.5), 999),
                        cmm_int(10 * lab[1]), cmm_int(10 * lab[2]));
    g_os->printlog_nolf(": K%2.2d C%2.2d M%2.2d Y%2.2d c%2.2d ", pct(CMM_INK_K), pct(CMM_INK_C),
                        pct(CMM_INK_M), pct(CMM_INK_Y), pct(CMM_INK_LC));
    g_os->printlog("m%2.2d k%2.2d g%2.2d h%2.2d", pct(CMM_INK_LM), pct(CMM_INK_LK),
                   pct(CMM_INK_G2), pct(CMM_INK_G3));
}

// Logs the Lab under a label or, without one, hands it back in result. A label takes precedence
// when both are given. With debug_print off result is left untouched, so callers cannot rely on it
// being filled.
void cmm_class::log_patch_lab(const char *label, const multichannel_ink *record,
                              cmm_lab_result *result, int code) const
{
    if (!debug_print)
        return;
    double lab[3];
    record_lab(record, lab);
    if (label) {
        g_os->printlog_nolf(label);
        g_os->printlog("l=%3.3d a%+3.3d b%+3.3d", std::min(cmm_int(10 * lab[0] + 0.5), 999),
                       cmm_int(10 * lab[1]), cmm_int(10 * lab[2]));
    } else if (result) {
        // The values kept here are whole Lab units, not the tenths of the log or the hundredths of
        // the preview.
        result->code = code;
        for (int i = 0; i < 3; i++)
            result->lab[i] = cmm_int16(lab[i]);
    }
}
