// Measured patches of the colour matching engine: loading with daylight interpolation and the
// measurement condition, classification of the special patches, adaptation to D50 logarithmic
// RGB, the patch filter of the fits and the nearest record of a 9x9x9 ink table.
#include <climits>
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "system/os_class.h"

// Columns follow ink[0] to ink[5]. load_patches copies a patch that equals row n to
// reference_patches[n], so the row order fixes where each colour is found.
const unsigned char cmm_class::reference_inks[CMM_REFERENCE_ROWS][6] = {
    {0, 0, 0, 0, 0, 0},       {32, 0, 0, 0, 0, 0},     {64, 0, 0, 0, 0, 0},
    {96, 0, 0, 0, 0, 0},      {128, 0, 0, 0, 0, 0},    {160, 0, 0, 0, 0, 0},
    {192, 0, 0, 0, 0, 0},     {224, 0, 0, 0, 0, 0},    {255, 0, 0, 0, 0, 0},
    {160, 160, 0, 0, 0, 0},   {160, 0, 160, 0, 0, 0},  {160, 0, 0, 160, 0, 0},
    {160, 64, 0, 0, 0, 0},    {160, 0, 64, 0, 0, 0},   {160, 0, 0, 64, 0, 0},
    {64, 64, 0, 0, 0, 0},     {64, 0, 64, 0, 0, 0},    {64, 0, 0, 64, 0, 0},
    {64, 64, 64, 0, 0, 0},    {64, 64, 0, 64, 0, 0},   {64, 0, 64, 64, 0, 0},
    {64, 160, 0, 0, 0, 0},    {64, 0, 160, 0, 0, 0},   {64, 0, 0, 160, 0, 0},
    {0, 64, 0, 0, 0, 0},      {64, 255, 0, 0, 0, 0},   {0, 64, 64, 0, 0, 0},
    {0, 255, 255, 0, 0, 0},   {0, 0, 64, 0, 0, 0},     {64, 0, 255, 0, 0, 0},
    {0, 255, 0, 255, 0, 0},   {0, 0, 255, 255, 0, 0},
};

namespace {

bool on_grid_level(int v)
{
    return v == 0 || v == 255 || v % 32 == 0;
}

} // namespace

// Fills columns 0 to 5 with inks and 9 to 11 with the colour, leaving 6 to 8 alone. The copy is
// taken during loading, so patches_to_logrgb does not change it.
void cmm_class::store_reference_patch(int index, int row)
{
    const multichannel_ink &p = patch[index];
    int32_t *r = reference_patches[row];
    for (int i = 0; i < 6; i++)
        r[i] = p.ink[i];
    for (int i = 0; i < 3; i++)
        r[9 + i] = p.colour[i];
}

// Marks the corners of the grid cell around an ink triple, the grid having grid_size nodes from 0
// to 255 on each axis. cmytable must be allocated.
void cmm_class::mark_cube(int c, int m, int y)
{
    const int n = grid_size;
    const int f = (n - 1) * 65536 / 255;
    int lo[3], hi[3];
    const int v[3] = {c, m, y};
    for (int i = 0; i < 3; i++) {
        // f is cut down to an integer, so 255 would fall just below the last node: with 9 nodes f
        // is 2056 and (255 * 2056) >> 16 is 7, not 8.
        if (v[i] >= 255) {
            lo[i] = hi[i] = n - 1;
            continue;
        }
        lo[i] = (v[i] * f) >> 16;
        // With 9 nodes ink 100 gives lo 3 and hi 4. Ink 0 gives (-1 >> 16) + 1 = 0, so both ends
        // meet at node 0 and no neighbour is marked on that axis.
        hi[i] = ((v[i] * f - 1) >> 16) + 1;
        lo[i] = lo[i] < 0 ? 0 : lo[i] > n - 1 ? n - 1 : lo[i];
        hi[i] = hi[i] < 0 ? 0 : hi[i] > n - 1 ? n - 1 : hi[i];
    }
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int d = 0; d < 2; d++) {
                int ci = a ? hi[0] : lo[0], mi = b ? hi[1] : lo[1], yi = d ? hi[2] : lo[2];
                cmytable[ci * n * n + mi * n + yi].flags[2] = 1;
            }
}

// Blends two of the three triples in values, which belong to 5000, 6500 and 8000. The weights add
// up to 1500: daylight 5600 gives 900 and 600, so 800 and 810 become 804. Outside 5000 to 8000 one
// weight turns negative and the formula extrapolates.
void cmm_class::sample_colour(const patch_record &rec, int32_t *colour) const
{
    const int temp = daylight;
    int lo_base = 0, hi_base = 3, w_lo = 6500 - temp, w_hi = temp - 5000;
    if (temp > 6500) {
        lo_base = 3;
        hi_base = 6;
        w_lo = 8000 - temp;
        w_hi = temp - 6500;
    }
    // Percentage of the m0 part that is added: all of it for condition 0, 142 percent for 1,
    // nothing otherwise.
    const int m0_factor = measurement_condition == 0 ? 100 : measurement_condition == 1 ? 142 : 0;
    for (int i = 0; i < 3; i++) {
        const int limit = cmm_int(10 * daylight_white_xyz[i]);
        int v = (750 + rec.values[lo_base + i] * w_lo + rec.values[hi_base + i] * w_hi) / 1500;
        int m0 = (750 + rec.m0[lo_base + i] * w_lo + rec.m0[hi_base + i] * w_hi) / 1500;
        v += m0 * m0_factor / 100;
        colour[i] = v > limit ? limit : v;
    }
}

// Rebuilds the patch list and the indices of the special patches, where -1 means not present. A
// null t or patches pointer loads nothing, and the result is 0 in every case. When inks repeat,
// the last patch takes the special index, but paper white keeps its first.
int cmm_class::load_patches(matchtable *t)
{
    cmy_patch = black_patch = white_patch = -1;
    kcmy_patch = kc_patch = km_patch = ky_patch = -1;
    int64_t white_sum[3] = {0, 0, 0};
    white_patch_count = 0;

    int kept = 0;
    const int count = t && t->patches ? t->patch_count : 0;
    for (int src = 0; src < count; src++) {
        const patch_record &rec = t->patches[src];
        int ink[7];
        bool usable = true;
        for (int i = 0; i < 7; i++)
            ink[i] = rec.device[i];
        if (!multi3c_mode) {
            for (int i = 0; i < 6; i++) {
                if (!on_grid_level(ink[i]))
                    usable = false;
                // Grid levels map to themselves, 96 giving q = 6 and (1530 + 15) >> 4 = 96, while
                // 256, which passes the test as a multiple of 32, becomes 255.
                int q = ((ink[i] + 8) * 16) / 255;
                ink[i] = (q * 255 + 15) >> 4;
            }
        }
        if (!usable)
            continue;
        int32_t colour[3];
        sample_colour(rec, colour);
        const bool no_other = ink[1] == 0 && ink[2] == 0 && ink[3] == 0 && ink[4] == 0 &&
                              ink[5] == 0;
        // Standing before the limit check, this lets a further white add to the average without
        // needing a free slot.
        if (no_other && ink[0] == 0 && white_patch >= 0) {
            // A further paper white is not kept; it only adds to the average.
            for (int i = 0; i < 3; i++)
                white_sum[i] += colour[i];
            white_patch_count++;
            continue;
        }
        if (kept == MAX_CMM_PATCHES) {
            g_os->printlog("cmm_class::load_patches: only the first %d patches are loaded",
                           MAX_CMM_PATCHES);
            break;
        }
        multichannel_ink &p = patch[kept];
        std::memset(&p, 0, sizeof(p));
        p.flags[0] = 1;
        p.flags[1] = 1;
        for (int i = 0; i < 7; i++)
            p.ink[i] = ink[i];
        for (int i = 0; i < 3; i++)
            p.colour[i] = colour[i];
        cmm_patchdata &d = patchdata[kept];
        for (int i = 0; i < 7; i++)
            d.v[i] = (int16_t)ink[i];
        for (int i = 0; i < 3; i++)
            d.v[7 + i] = (int16_t)p.colour[i];
        d.v[10] = d.v[11] = 0;

        if (no_other) {
            // Rounds the ink to one of nine slots: 32 gives 384 / 255 = 1, and 255 gives 2168 /
            // 255 = 8.
            black_ramp[(ink[0] * 8 + 128) / 255] = (int16_t)p.colour[0];
            if (ink[0] == 0) {
                white_patch = kept;
                for (int i = 0; i < 3; i++)
                    white_sum[i] += p.colour[i];
                white_patch_count++;
            } else if (ink[0] == 255) {
                black_patch = kept;
            }
        }
        const bool no_light = ink[4] == 0 && ink[5] == 0;
        if (ink[0] == 0 && no_light && ink[1] == 255 && ink[2] == 255 && ink[3] == 255) {
            cmy_patch = kept;
            if (ink[6] == 0)
                no_cmy_black_patch = 0;
        }
        if (ink[0] == 255 && no_light) {
            if (ink[1] == 255 && ink[2] == 255 && ink[3] == 255)
                kcmy_patch = kept;
            else if (ink[1] == 255 && ink[2] == 0 && ink[3] == 0)
                kc_patch = kept;
            else if (ink[1] == 0 && ink[2] == 255 && ink[3] == 0)
                km_patch = kept;
            else if (ink[1] == 0 && ink[2] == 0 && ink[3] == 255)
                ky_patch = kept;
        }
        for (int row = 0; row < CMM_REFERENCE_ROWS; row++) {
            bool same = true;
            for (int i = 0; i < 6; i++)
                same = same && ink[i] == reference_inks[row][i];
            if (same) {
                store_reference_patch(kept, row);
                break;
            }
        }
        if (multichannel_mode && cmytable)
            mark_cube(ink[1], ink[2], ink[3]);
        kept++;
    }
    patch_count = kept;
    // Sum and count are complete only after the loop. The mean is cut to an integer, so whites of
    // 950, 952 and 953 give 951, and it goes to patch, paper_white and patchdata alike.
    if (white_patch_count > 0 && white_patch >= 0) {
        multichannel_ink &w = patch[white_patch];
        for (int i = 0; i < 3; i++)
            w.colour[i] = (int32_t)(white_sum[i] / white_patch_count);
        paper_white = w;
        cmm_patchdata &d = patchdata[white_patch];
        for (int i = 0; i < 3; i++)
            d.v[7 + i] = (int16_t)w.colour[i];
    }
    return 0;
}

// Converts the patch colours in place, so it must run once after load_patches: a second call would
// treat RGB as XYZ. patchdata keeps the loaded colours.
void cmm_class::patches_to_logrgb()
{
    const double d50[3] = {96.422, 100, 82.521};
    for (int n = 0; n < patch_count; n++) {
        multichannel_ink &p = patch[n];
        double xyz[3];
        // Intents 5 to 7 adapt with the full matrix. The others scale each channel by D50 over the
        // white, so X = 950 under a white of 95 becomes 964.22 before rounding.
        if (intent >= 5 && intent <= 7) {
            double v[3];
            apply_matrix(v, daylight_to_d50, p.colour[0], p.colour[1], p.colour[2]);
            for (int i = 0; i < 3; i++)
                xyz[i] = (int16_t)cmm_int(v[i] + 0.5);
        } else {
            for (int i = 0; i < 3; i++) {
                double w = daylight_white_xyz[i];
                xyz[i] = (int16_t)cmm_int((p.colour[i] * d50[i] + w / 2) / w);
            }
        }
        int16_t rgb[3];
        xyz_to_logrgb10(rgb, xyz[0] / 10, xyz[1] / 10, xyz[2] / 10);
        for (int i = 0; i < 3; i++)
            p.colour[i] = rgb[i];
    }
    // Only colours are refreshed here, and a patch that was not found leaves its record as it was.
    if (white_patch >= 0)
        for (int i = 0; i < 3; i++)
            paper_white.colour[i] = patch[white_patch].colour[i];
    if (black_patch >= 0)
        for (int i = 0; i < 3; i++)
            solid_black.colour[i] = patch[black_patch].colour[i];
    if (cmy_patch >= 0)
        for (int i = 0; i < 3; i++)
            solid_cmy.colour[i] = patch[cmy_patch].colour[i];
}

// mode is a set of bits: 1 limits the CMY spread, 2 asks for set 0, 4 for set 1, and 2 decides if
// both are given. The CMM_INK_LK slot serves as the set number, so it stays out of the ink sum.
int cmm_class::patch_usable(const multichannel_ink *p, int channels, int mode) const
{
    const int32_t *ink = p->ink;
    const int k = ink[CMM_INK_K], c = ink[CMM_INK_C], m = ink[CMM_INK_M], y = ink[CMM_INK_Y];
    const int lc = ink[CMM_INK_LC], lm = ink[CMM_INK_LM], set = ink[CMM_INK_LK];
    if (!multi3c_mode && k + c + m + y + lc + lm > patch_ink_limit)
        return 0;
    if (mode & 1) {
        int hi = c > m ? c : m, lo = c < m ? c : m;
        hi = y > hi ? y : hi;
        lo = y < lo ? y : lo;
        if (hi - lo > 128)
            return 0;
    }
    auto solid = [](int v) { return v == 0 || v == 255; };
    switch (channels) {
    case 3:
        if (mode & 2)
            return set == 0;
        if (mode & 4)
            return set == 1 || (set == 0 && c == 0 && m == 0 && y == 0);
        return k == 0 && lc == 0 && lm == 0;
    case 4:
        if (lc != 0 || lm != 0)
            return 0;
        if (mode & 2)
            return set == 0;
        // From set 0 only the corners pass, with K, C, M and Y each at 0 or 255.
        if (mode & 4)
            return set == 1 || (set == 0 && solid(k) && solid(c) && solid(m) && solid(y));
        return set != 1;
    case 5:
        return k == 0;
    default:
        return 0;
    }
}

// Considers filled entries whose six inks add up to no more than limit and returns the squared
// distance, cut to INT32_MAX. On a tie the lowest index wins.
int cmm_class::nearest_grid_patch(const multichannel_ink *t, const int32_t *colour, int grey,
                                  int limit, int *position) const
{
    int64_t best = INT64_MAX;
    int found = -1;
    for (int i = 0; i < CMM_STABLE_SIZE; i++) {
        const multichannel_ink &r = t[i];
        if (r.flags[0] != 1)
            continue;
        int sum = 0;
        for (int k = 0; k < 6; k++)
            sum += r.ink[k];
        if (sum > limit)
            continue;
        int64_t d = 0;
        for (int k = 0; k < 3; k++) {
            int64_t e = (int64_t)r.colour[k] - colour[k];
            d += e * e;
        }
        // A positive grey pulls the choice toward entries with C, M and Y near that value: grey
        // 128 against 128, 128, 96 adds 32 * 32 = 1024.
        if (grey > 0)
            for (int k = CMM_INK_C; k <= CMM_INK_Y; k++) {
                int64_t e = (int64_t)grey - r.ink[k];
                d += e * e;
            }
        if (d < best) {
            best = d;
            found = i;
        }
    }
    // 255 cannot be a level position, so it marks the failure. The result alone does not, as a
    // very large distance is also cut to INT32_MAX.
    if (found < 0) {
        position[0] = position[1] = position[2] = 255;
        return INT32_MAX;
    }
    position[0] = found / 81;
    position[1] = found / 9 % 9;
    position[2] = found % 9;
    return best > INT32_MAX ? INT32_MAX : (int)best;
}
