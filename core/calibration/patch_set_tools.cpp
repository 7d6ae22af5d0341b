// Tools that build, clean up, order and list a set of chart patches (working tools of the chart
// designer; no chart command runs them).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>

#include "calibration/cmmtarget.h"
#include "colour/icc.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Row length shared by the row count, the padding and the list; sort_patches also relies on it
// being even.
const int patches_per_row = 26;

// Ramp levels of every patch set.
const int ramp_levels[17] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};

// Ink columns of a patch.
enum { INK_K = 0, INK_C = 1, INK_M = 2, INK_Y = 3, INK_LC = 4, INK_LM = 5, INK_EXTRA = 6 };

// Grid levels of the sets.
const int grid3[8] = {0, 32, 64, 96, 128, 192, 224, 255};
const int grid4a[7] = {0, 32, 64, 96, 160, 224, 255};
const int grid4b[4] = {0, 64, 160, 255};
// These levels all occur in grid4a too, so the patches of this grid repeat earlier ones until
// remove_duplicate_patches drops them.
const int grid4c[3] = {0, 64, 160};
const int grid5[5] = {0, 64, 128, 192, 255};
const int near_white[3] = {0, 16, 32};
const int near_black[3] = {192, 224, 255};

// Approximate colour of a patch on 0..1 and its HSV value and hue in degrees.
struct patch_colour {
    double value, hue;
};

patch_colour approximate(const target_patch &p)
{
    const int k = p.inks[INK_K], c = p.inks[INK_C], m = p.inks[INK_M], y = p.inks[INK_Y];
    const int lc = p.inks[INK_LC], lm = p.inks[INK_LM];
    // Black and cyan absorb red fully, light cyan by half and magenta by an eighth; the sum may
    // pass 255 and is cut at that in the next step.
    const int red_ink = k + c + lc / 2 + m / 8;
    const double r = 1.0 - std::min(255, red_ink) / 255.0;
    const double g = 1.0 - std::min(255, red_ink / 4 + k + m + lm / 2 + c / 4) / 255.0;
    const double b = 1.0 - std::min(255, k + y + c / 8 + m / 3) / 255.0;
    const double hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    patch_colour out = {hi, 0.0};
    const double d = hi - lo;
    // Greys and black have no hue; leaving here with 0 also avoids dividing by a zero spread.
    if (hi <= 0.0 || d <= 0.0)
        return out;
    double h;
    // On a tie red wins over green and green over blue. Pure yellow has r = g = 1 and b = 0, so it
    // lands here with 60 degrees; pure cyan has b highest and gets about 205.
    if (hi == r)
        h = 60.0 * ((g - b) / d);
    else if (hi == g)
        h = 60.0 * ((b - r) / d + 2.0);
    else
        h = 60.0 * ((r - g) / d + 4.0);
    // Happens when red is highest and blue exceeds green: -30 becomes 330.
    if (h < 0.0)
        h += 360.0;
    out.hue = h;
    return out;
}

// The sort key of a mode: value (0), hue (1) or hue turned by 240 degrees (2).
double sort_key(const target_patch &p, int mode)
{
    const patch_colour c = approximate(p);
    if (mode == 0)
        return c.value * 1000.0;
    double h = c.hue;
    if (mode == 2) {
        // Moves the start of the circle to 240 degrees, so hue 250 becomes 10 and hue 230 becomes
        // 350.
        h -= 240.0;
        if (h < 0.0)
            h += 360.0;
    }
    return h * 10.0;
}

} // namespace

int cmmtarget::compare_patches(const target_patch &first, const target_patch &second, int mode)
{
    // Positive when the second patch has the larger key, which means descending order. The cut to
    // int makes keys less than 1 apart equal, that is 0.001 in value or 0.1 degree in hue.
    return int(sort_key(second, mode) - sort_key(first, mode));
}

// Refills the patch array and sets patch_count but not patch_rows. remove_duplicate_patches
// computes the rows, so it has to run before sort_patches and write_patch_list can use this set.
int cmmtarget::generate_patch_set(int type)
{
    if (!patches)
        return QF_FAILED;
    std::memset(patches, 0, TARGET_PATCHES * sizeof(target_patch));
    int n = 0;
    auto put = [&](int k, int c, int m, int y, int lc, int lm, int extra) {
        // A full array drops further patches silently, so the total logged at the end does not
        // exceed TARGET_PATCHES.
        if (n >= TARGET_PATCHES)
            return;
        target_patch &p = patches[n++];
        p.inks[INK_K] = uint8_t(k);
        p.inks[INK_C] = uint8_t(c);
        p.inks[INK_M] = uint8_t(m);
        p.inks[INK_Y] = uint8_t(y);
        p.inks[INK_LC] = uint8_t(lc);
        p.inks[INK_LM] = uint8_t(lm);
        p.inks[INK_EXTRA] = uint8_t(extra);
    };
    // Ramps: C, M, Y, C = M = Y, then K (above 3) and the light inks (6 and 7).
    const int ramp_steps = type == 8 ? 1 : 17;
    int ramps[6][6] = {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0},
                       {0, 1, 1, 1, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1}};
    // Types up to 3 get four ramps, 6 and 7 get six, and the others five.
    const int ramp_count = type > 3 ? (type == 6 || type == 7 ? 6 : 5) : 4;
    for (int r = 0; r < ramp_count; r++) {
        // The sixth step puts two ramps one after the other, so types 6 and 7 get 7 x 17 = 119
        // ramp patches.
        if (r == 5) {
            for (int s = 0; s < ramp_steps; s++)
                put(0, 0, 0, 0, ramp_levels[s], 0, 0);
            for (int s = 0; s < ramp_steps; s++)
                put(0, 0, 0, 0, 0, ramp_levels[s], 0);
            continue;
        }
        for (int s = 0; s < ramp_steps; s++) {
            const int v = ramp_levels[s];
            put(ramps[r][0] * v, ramps[r][1] * v, ramps[r][2] * v, ramps[r][3] * v, 0, 0, 0);
        }
    }
    put(0, 0, 0, 0, 0, 0, 0);   // the white patch
    int black = 0;
    switch (type) {
    case 3:
        // 8 x 8 x 8 = 512 patches, which with 68 from the ramps and the white one make 581 if the
        // array has room.
        for (int c : grid3)
            for (int m : grid3)
                for (int y : grid3)
                    put(0, c, m, y, 0, 0, 0);
        break;
    case 4:
        for (int c : grid4a)
            for (int m : grid4a)
                for (int y : grid4a)
                    put(0, c, m, y, 0, 0, 0);
        for (int k : {64, 128, 192})
            for (int c : grid4b)
                for (int m : grid4b)
                    for (int y : grid4b)
                        put(k, c, m, y, 0, 0, 0);
        for (int c : grid4c)
            for (int m : grid4c)
                for (int y : grid4c)
                    put(0, c, m, y, 0, 0, 0);
        break;
    case 6:
        // K, C, M, Y on five levels; light inks only where their dark partner is at most 64.
        for (int k : grid5)
            for (int c : grid5)
                for (int m : grid5)
                    for (int y : grid5) {
                        // Counted before put, so 4 x 125 = 500 is reported even if the array fills
                        // up.
                        if (k > 0)
                            black++;
                        put(k, c, m, y, c <= 64 ? c : 0, m <= 64 ? m : 0, 0);
                    }
        break;
    case 7:
        for (int k : grid4b)
            for (int c : grid4b)
                for (int m : grid4b)
                    for (int y : grid4b)
                        put(k, c, m, y, 0, 0, 0);
        for (int lc = 0; lc <= 10; lc++)
            for (int lm = 0; lm <= 10; lm++)
                put(0, 0, 0, 0, lc * 255 / 10, lm * 255 / 10, 0);
        break;
    case 8:
        for (int c : near_white)
            for (int m : near_white)
                for (int y : near_white)
                    put(0, c, m, y, 0, 0, 1);
        for (int k : near_black)
            for (int c : near_black)
                for (int m : near_black)
                    put(k, c, m, 0, 0, 0, 1);
        break;
    default:
        break;
    }
    char line[64];
    std::snprintf(line, sizeof(line), "%d total", n);
    g_os->printlog(line);
    if (type == 6) {
        std::snprintf(line, sizeof(line), "%d black", black);
        g_os->printlog(line);
    }
    patch_count = n;
    return QF_OK;
}

void cmmtarget::remove_duplicate_patches()
{
    if (!patches)
        return;
    int n = 0;
    for (int i = 0; i < patch_count; i++) {
        int same = -1;
        // Compares the six ink columns and not the extra one, so patches that differ only there
        // count as duplicates and the first is kept.
        for (int j = 0; j < n && same < 0; j++)
            if (std::memcmp(patches[j].inks, patches[i].inks, 6) == 0)
                same = j;
        if (same >= 0) {
            // Duplicates with different markers leave the kept patch without one.
            if (patches[same].marker != patches[i].marker)
                patches[same].marker = 0;
            continue;
        }
        // Packs the array in place; n is never ahead of i, so no unread patch is overwritten.
        patches[n++] = patches[i];
    }
    int kept = 0;
    for (int i = 0; i < n; i++) {
        const uint8_t *v = patches[i].inks;
        int sum = v[INK_K] + v[INK_C] + v[INK_M] + v[INK_Y] + v[INK_LC] + v[INK_LM];
        // Values up to 8 in the extra column do not count as ink.
        if (v[INK_EXTRA] > 8)
            sum += v[INK_EXTRA];
        // Three full inks, 765, stay; adding 64 of a fourth gives 829 and the patch goes.
        if (sum > 768) {
            char line[160];
            std::snprintf(line, sizeof(line), "removing k=%d c=%d m=%d y=%d k2=%d c2=%d m2=%d", v[INK_K],
                          v[INK_C], v[INK_M], v[INK_Y], v[INK_EXTRA], v[INK_LC], v[INK_LM]);
            g_os->printlog(line);
            continue;
        }
        patches[kept++] = patches[i];
    }
    patch_count = kept;
    // Rounded up, so 27 patches take two rows.
    patch_rows = (patch_count + patches_per_row - 1) / patches_per_row;
}

void cmmtarget::sort_patches()
{
    if (!patches)
        return;
    // The last row is filled up with ink-free patches of L 100, which are then sorted with the
    // rest.
    int total = patch_rows * patches_per_row;
    if (total > TARGET_PATCHES)
        total = TARGET_PATCHES;
    for (int i = patch_count; i < total; i++) {
        std::memset(&patches[i], 0, sizeof(target_patch));
        patches[i].L = 100.0;
    }
    // Keeps every patch in the sort even if patch_rows is too small for patch_count.
    if (total < patch_count)
        total = patch_count;
    // Ordered by the exact keys: the truncated comparison is not a strict order.
    auto by = [](int mode) {
        return [mode](const target_patch &a, const target_patch &b) {
            return sort_key(a, mode) > sort_key(b, mode);
        };
    };
    // The light half comes first, then each half is ordered by hue on its own, the dark one from a
    // start turned by 240 degrees.
    std::stable_sort(patches, patches + total, by(0));
    const int half = total / 2;
    std::stable_sort(patches, patches + half, by(1));
    std::stable_sort(patches + half, patches + total, by(2));
    // Exchanges every second patch between the halves, which puts light and dark ones next to each
    // other along a row.
    for (int i = 1; i < half && half + i < total; i += 2)
        std::swap(patches[i], patches[half + i]);
    // Exchanging whole odd rows again undoes the step above for their odd columns and swaps their
    // even ones. Light and dark thus alternate down the columns too, like a chessboard.
    for (int r = 1; (r + 1) * patches_per_row <= half; r += 2)
        for (int i = r * patches_per_row; i < (r + 1) * patches_per_row && half + i < total; i++)
            std::swap(patches[i], patches[half + i]);
    // The padding patches now count as patches.
    patch_count = total;
}

int cmmtarget::write_patch_list()
{
    FILE *f = std::fopen("patches.txt", "w");
    if (!f)
        return QF_NOT_OPENED;
    // Lists full rows up to the array size, padding included, not patch_count entries; without
    // patches the file is left empty.
    const int total = std::min(patch_rows * patches_per_row, TARGET_PATCHES);
    for (int i = 0; i < total && patches; i++) {
        const uint8_t *v = patches[i].inks;
        const int k = v[INK_K], c = v[INK_C], m = v[INK_M], y = v[INK_Y], lc = v[INK_LC], lm = v[INK_LM];
        // The three middle columns are a plain RGB estimate, with black taken off each channel and
        // light inks at half weight: c=100, lc=50 gives red 255 - 125 = 130.
        std::fprintf(f, "{ %d,%d,%d,%d, %d,%d,  %d,%d,%d, %d },\n", k, c, m, y, lc, lm,
                     255 - std::min(255, k + c + lc / 2), 255 - std::min(255, k + m + lm / 2),
                     255 - std::min(255, k + y), v[INK_EXTRA]);
    }
    // Closing flushes buffered text, so a failed write can first show here.
    return std::fclose(f) == 0 ? QF_OK : QF_WRITE_FAILED;
}

int cmmtarget::evaluation_patches()
{
    icc *profile = new (std::nothrow) icc();
    cmm_class *local = new cmm_class();   // null when the allocation fails
    if (!profile || !local) {
        delete profile;
        delete local;
        return QF_NO_MEMORY;
    }
    local->setup_anyrgb(5, 12, 0);
    int result = QF_OK;
    FILE *f = nullptr;
    if (profile->open("../../icc/isocoated.icc", 3) != QF_OK) {
        g_os->printerror("cmmtarget_class::evaluation_patches: icc file open not successful\n");
        result = QF_NOT_OPENED;
    } else if (!profile->four_channel) {
        g_os->printerror("cmmtarget_class::evaluation_patches: no cmyk profile");
        // The output file is opened last, so whichever test fails, no file is left open for the
        // cleanup below.
        result = QF_NOT_OPENED;
    } else if (!(f = std::fopen("lab.txt", "wb"))) {
        result = QF_NOT_OPENED;
    }
    if (result != QF_OK) {
        profile->close();
        delete profile;
        delete local;
        return result;
    }
    // CMYK corners of the column L* = 0, b* = -112, by a*.
    static const struct {
        int a;
        double cmyk[4];
    } corners[] = {{32, {0, 0, 0, 0}},  {48, {0, 0, 0, 1}},  {-112, {1, 0, 0, 0}}, {-96, {0, 1, 0, 0}},
                   {-80, {0, 0, 1, 0}}, {-64, {1, 1, 0, 0}}, {-48, {1, 0, 1, 0}},  {-32, {0, 1, 1, 0}}};
    // Reversed start values, so that the first accepted patch sets both.
    int n = 0, l_min = 100, l_max = 0;
    for (int L = 0; L <= 100; L += 5)
        for (int a = -112; a <= 104; a += 8)
            for (int b = -112; b <= 104; b += 8) {
                if (n >= TARGET_PATCHES)
                    continue;
                double cmyk[4] = {0, 0, 0, 0}, xyz[3], back[3], lab[3] = {double(L), double(a), double(b)};
                double stored[3];
                int marker = 0;
                bool corner_column = L == 0 && b == -112;
                const double *corner = nullptr;
                for (const auto &c : corners)
                    if (corner_column && c.a == a)
                        corner = c.cmyk;
                // Of this column just the eight listed a values are used; the others are skipped.
                if (corner_column && !corner)
                    continue;
                profile->lab_to_xyz(lab, xyz);
                if (corner) {
                    std::memcpy(cmyk, corner, sizeof(cmyk));
                    marker = 1;
                    profile->device_to_pcs(cmyk, back);
                    profile->xyz_to_lab(back, stored);
                } else {
                    const bool neutral = a == 0 && b == 0;
                    const bool near = std::abs(a) <= 16 && std::abs(b) <= 16;
                    const bool coarse = a % 16 == 0 && b % 16 == 0;
                    // Neutrals are tried at each L step of 5, colours at multiples of 10, either
                    // near the grey axis or on a grid of 16. At L=50, a=8 b=-16 and a=32 b=-48
                    // pass, while a=24 b=0 does not.
                    if (!neutral && (L % 10 != 0 || !(near || coarse)))
                        continue;
                    // Goes to ink and back to see whether the profile can reproduce the colour; a
                    // distance of 1 or more from the requested Lab drops the point.
                    profile->pcs_to_device(xyz, cmyk);
                    profile->device_to_pcs(cmyk, back);
                    profile->xyz_to_lab(back, stored);
                    const double dl = stored[0] - L, da = stored[1] - a, db = stored[2] - b;
                    if (std::sqrt(dl * dl + da * da + db * db) >= 1.0)
                        continue;
                }
                double rgb[3];
                local->xyz_to_srgb(rgb, xyz[0] * 100.0, xyz[1] * 100.0, xyz[2] * 100.0, 2.2);
                // Without a patch array the text file is still written and the patches still
                // counted.
                if (patches) {
                    target_patch &p = patches[n];
                    std::memset(&p, 0, sizeof(p));
                    // Black moves from last in the profile's order to first in the patch. The cast
                    // cuts fractions, so 0.5 gives 127.
                    p.inks[0] = uint8_t(cmyk[3] * 255.0);
                    p.inks[1] = uint8_t(cmyk[0] * 255.0);
                    p.inks[2] = uint8_t(cmyk[1] * 255.0);
                    p.inks[3] = uint8_t(cmyk[2] * 255.0);
                    p.L = int(stored[0]);
                    p.a = int(stored[1]);
                    p.b = int(stored[2]);
                    p.marker = marker;
                }
                auto rgb8 = [](double v) { return v < 0 ? 0 : (v > 255 ? 255 : int(v + 0.5)); };
                // Here the inks keep the order C, M, Y, K, unlike patches.txt, which begins with
                // K.
                std::fprintf(f, "{ %d,%d,%d,%d, 0,0,  %d,%d,%d,  %d, %d,%d,%d },\n", int(cmyk[0] * 255.0),
                             int(cmyk[1] * 255.0), int(cmyk[2] * 255.0), int(cmyk[3] * 255.0), rgb8(rgb[0]),
                             rgb8(rgb[1]), rgb8(rgb[2]), marker, int(stored[0]), int(stored[1]),
                             int(stored[2]));
                l_min = std::min(l_min, int(stored[0]));
                l_max = std::max(l_max, int(stored[0]));
                n++;
            }
    std::fclose(f);
    char line[160];
    std::snprintf(line, sizeof(line), "cmmtarget_class::evaluation_patches: %d patches, l_min=%d l_max=%d", n,
                  l_min, l_max);
    g_os->printlog(line);
    // patch_rows is not updated, so it does not follow this count.
    patch_count = n;
    profile->close();
    delete profile;
    delete local;
    return QF_OK;
}
