// Linearisation curves of the colour matching engine: per ink channel a curve from ink amount
// (0..2550) to a normalised value and its inverse, their smoothed copies, and the paper curve.
#include <cmath>
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Exponents of the synthetic ramps by slot: light/dark cyan, magenta, yellow, the others.
double ramp_exponent(int lin_mode, int slot)
{
    // The result shapes the ramps of lin_mode 2 and 4 only; build_lin_table ignores it in the
    // other modes.
    if (slot == CMM_SLOT_C || slot == CMM_SLOT_LC)
        return 1.2;
    if (slot == CMM_SLOT_M || slot == CMM_SLOT_LM)
        return 1.7;
    if (slot == CMM_SLOT_Y)
        return lin_mode == 4 ? 1.4 : 0.2;
    return lin_mode == 4 ? 1.3 : 2.0;
}

// A lightness or density ramp of the paper data is usable with 2 to 50 values.
bool ramp_usable(int count)
{
    // A single value gives no slope to invert, and the upper limit bounds what is copied into
    // paper_points.
    return count >= 2 && count <= QF_CURVE_POINTS;
}

} // namespace

// Collects raw values by ink position, higher meaning lighter, then turns each slot into a rising
// curve and its inverse. Mode 1 takes log RGB sums or synthetic ramps, mode 0 takes lightness.
// Each run overwrites the same tables, so build_smoothed_curves has to copy the mode 1 curves
// before mode 0 is built.
void cmm_class::build_lin_table(int mode)
{
    for (int s = 0; s < CMM_CURVE_SLOTS; s++) {
        for (int j = 0; j < CMM_CURVE_SIZE; j++) {
            lin_table[s][j] = -1;
            lin_inverse[s][j] = -1;
        }
        for (int j = 0; j < 9; j++)
            ipol_weights[s][j] = -1;
        // Crossed limits, so the first placed value replaces both. A slot without values keeps
        // them crossed, which the normalisation detects by mn < mx being false.
        lin_max[s] = -32768;
        lin_min[s] = 32767;
    }
    // Which positions of each slot hold a value.
    static thread_local bool set[CMM_CURVE_SLOTS][CMM_CURVE_SIZE];
    // The array is static and keeps the marks of the previous run on this thread; without
    // clearing, old positions would count as measured.
    std::memset(set, 0, sizeof(set));

    // Records a point and widens the slot's range in one step, because the normalisation relies on
    // both limits.
    auto place = [&](int s, int pos, int value) {
        lin_table[s][pos] = (int16_t)value;
        set[s][pos] = true;
        if (value < lin_min[s])
            lin_min[s] = (int16_t)value;
        if (value > lin_max[s])
            lin_max[s] = (int16_t)value;
    };

    if (mode == 1 && (profile_mode != 0 || multichannel_mode)) {
        int channels = table ? table->numchannels : 0;
        if (channels > QF_MAX_INK_CHANNELS)
            channels = QF_MAX_INK_CHANNELS;
        for (int s = 0; s < CMM_CURVE_SLOTS; s++) {
            // A slot that no channel uses falls back to the range of channel 0; if several
            // channels share a slot, the last one decides.
            int d = 0;
            for (int c = 0; c < channels; c++)
                if (table->channel_colors[c] == s)
                    d = c;
            int start = lin_range_start[d], end = lin_range_end[d];
            double e = ramp_exponent(lin_mode, s);
            for (int j = 0; j < CMM_CURVE_SIZE; j++) {
                // Dividing by 2551 keeps the last step just short of the end: for a range of 0 to
                // 1000, j = 2550 gives 999.
                int x = (end - start) * j / 2551 + start;
                int g;
                double u = x / 1000.0;
                // Outside 0..1 one of the powers below would have a negative base.
                u = u < 0 ? 0 : u > 1 ? 1 : u;
                // lin_mode 3 is a straight line over the channel's range. Mode 4 rises from 0 at u
                // = 0 to 20000 at u = 1, mode 2 falls from 20000 to 0, and the remaining modes
                // follow j and ignore the range.
                if (lin_mode == 3)
                    g = 10 * x;
                else if (lin_mode == 4)
                    g = cmm_int(10000 * (1 - std::pow(1 - u, 1 / e) + std::pow(u, e)));
                else if (lin_mode == 2)
                    g = cmm_int(10000 * (1 - std::pow(u, 1 / e) + std::pow(1 - u, e)));
                else
                    g = j;
                // Subtracting makes a larger g read as darker, in line with the measured values.
                // The power ramps reach at most 20000, so they stay at 12767 or above and fit 16
                // bits.
                place(s, j, (int16_t)(32767 - g));
            }
        }
    } else {
        double wx = paper_white.colour[0], wy = paper_white.colour[1], wz = paper_white.colour[2];
        for (int i = 0; i < patch_count && patch; i++) {
            const multichannel_ink &p = patch[i];
            double x = p.colour[0], y = p.colour[1], z = p.colour[2];
            int value;
            if (mode == 1) {
                double rgb[3];
                // Scales the patch so that the paper becomes the D50 white, which makes the values
                // relative to the paper. The tenths in which the colours are held cancel out, but
                // the paper white must not be 0.
                xyz_to_logrgb(rgb, x * 96.422 / wx, y * 100 / wy, z * 82.521 / wz,
                              logrgb_reserved);
                value = cmm_int(3 * (rgb[0] + rgb[1] + rgb[2]));
            } else {
                double lab[3];
                // Lightness is absolute here, not relative to the paper, and is kept in tenths: L
                // = 95 becomes 950.
                xyz_to_lab(lab, x / 10, y / 10, z / 10);
                value = cmm_int(10 * lab[0]);
            }
            const int32_t *ink = p.ink;
            int k = ink[CMM_INK_K], c = ink[CMM_INK_C], m = ink[CMM_INK_M], ye = ink[CMM_INK_Y];
            int lc = ink[CMM_INK_LC], lm = ink[CMM_INK_LM];
            int slot = -1, v = 0;
            // Bare paper is the zero point of every slot from K to CMY. It sets the light end
            // outright instead of widening it, though a lighter patch read later can still raise
            // it. lin_min is left alone, as it belongs to the dark end.
            if (k == 0 && c == 0 && m == 0 && ye == 0 && lc == 0 && lm == 0) {
                for (int s = CMM_SLOT_K; s <= CMM_SLOT_CMY; s++) {
                    lin_table[s][0] = (int16_t)value;
                    set[s][0] = true;
                    lin_max[s] = (int16_t)value;
                }
                continue;
            }
            // Only patches of one ink, or of equal cyan, magenta and yellow, describe a single
            // curve. Other mixtures keep slot -1 and are skipped.
            if (c == 0 && m == 0 && ye == 0 && lc == 0 && lm == 0)
                slot = CMM_SLOT_K, v = k;
            else if (k == 0 && m == 0 && ye == 0 && lc == 0 && lm == 0)
                slot = CMM_SLOT_C, v = c;
            else if (k == 0 && c == 0 && ye == 0 && lc == 0 && lm == 0)
                slot = CMM_SLOT_M, v = m;
            else if (k == 0 && c == 0 && m == 0 && lc == 0 && lm == 0)
                slot = CMM_SLOT_Y, v = ye;
            else if (k == 0 && c == 0 && m == 0 && ye == 0 && lm == 0)
                slot = CMM_SLOT_LC, v = lc;
            else if (k == 0 && c == 0 && m == 0 && ye == 0 && lc == 0)
                slot = CMM_SLOT_LM, v = lm;
            else if (k == 0 && lc == 0 && lm == 0 && c == m && m == ye)
                slot = CMM_SLOT_CMY, v = c;
            if (slot < 0 || v < 0 || v > 255)
                continue;
            // Brings 0..255 to curve positions in steps of ten: 128 lands on 1280.
            place(slot, (v * 2550 + 128) / 255, value);
        }
    }

    // Normalise each slot to 0 (lightest) .. 2550 (darkest) and join the points linearly.
    for (int s = 0; s < CMM_CURVE_SLOTS; s++) {
        int mn = lin_min[s], mx = lin_max[s];
        int e = -1, f = 0;
        bool inverse_written = false;
        for (int p = 0; p < CMM_CURVE_SIZE; p++) {
            if (!set[s][p])
                continue;
            int raw = lin_table[s][p];
            // The lightest value becomes 0 and the darkest 2550, rounded. With limits 200 and 950,
            // a raw 575 gives (375 + 375 * 2550) / 750 = 1275. Without a real range the raw value
            // stays, which avoids a division by 0.
            int n = mn < mx ? ((mx - mn) / 2 + (mx - raw) * 2550) / (mx - mn) : raw;
            if (e >= 0) {
                // Overwrites raw values up to and including p; this is harmless because the raw
                // value at p has already been read. p is always greater than e, so the divisor is
                // not 0.
                for (int k = e; k <= p; k++)
                    lin_table[s][k] = (int16_t)(f + ((k - e) * (n - f) + (p - e) / 2) / (p - e));
                if (n >= f) {
                    // Swaps the axes of the segment. From (0, 0) to (100, 50), value 25 leads back
                    // to position 50. A level segment maps to its lower ink position, a falling
                    // one adds nothing, and a later segment overwrites entries it shares with an
                    // earlier one.
                    for (int l = f; l <= n; l++) {
                        // A slot without a range carries raw values that may lie outside the
                        // inverse table.
                        if (l < 0 || l > CMM_CURVE_MAX)
                            continue;
                        lin_inverse[s][l] =
                            (int16_t)(n == f ? e : e + ((l - f) * (p - e) + (n - f) / 2) / (n - f));
                        inverse_written = true;
                    }
                }
            }
            e = p;
            f = n;
        }
        // Pins both ends whatever was measured: no ink gives 0 and full ink 2550.
        lin_table[s][0] = 0;
        lin_table[s][CMM_CURVE_MAX] = CMM_CURVE_MAX;
        lin_inverse[s][0] = 0;
        lin_inverse[s][CMM_CURVE_MAX] = CMM_CURVE_MAX;
        // Where the values fall between two points no inverse entry is written: such an
        // entry takes the last written entry below it.
        if (inverse_written) {
            // The pinned entry 0 guarantees a value to carry upwards. A slot that received no
            // inverse entries skips this and keeps -1 between its ends.
            int last = 0;
            for (int l = 0; l < CMM_CURVE_SIZE; l++) {
                if (lin_inverse[s][l] != -1)
                    last = lin_inverse[s][l];
                else
                    lin_inverse[s][l] = (int16_t)last;
            }
        }
    }
}

// Returns the first nonzero result of the smoothing at once; the slots done before it have then
// already been replaced, so the caller must not use the set.
int cmm_class::build_smoothed_curves()
{
    for (int s = 0; s < CMM_CURVE_SLOTS; s++) {
        smooth_min[s] = lin_min[s];
        smooth_max[s] = lin_max[s];
        std::memcpy(smooth_table[s], lin_table[s], sizeof(smooth_table[s]));
        // Half-width 5 over the 2551 entries.
        int r = g_support->smooth_curve(smooth_table[s], CMM_CURVE_SIZE, CMM_CURVE_SIZE / 5);
        if (r != 0)
            return r;
        std::memcpy(smooth_inverse[s], lin_inverse[s], sizeof(smooth_inverse[s]));
        // Slots with the same smoothed curve (the unused ones) share one inversion.
        int same = -1;
        // Looks only at earlier slots, whose inverses are complete, and stops at the first match.
        for (int t = 0; t < s && same < 0; t++)
            if (std::memcmp(smooth_table[t], smooth_table[s], sizeof(smooth_table[s])) == 0)
                same = t;
        if (same >= 0)
            std::memcpy(smooth_inverse[s], smooth_inverse[same], sizeof(smooth_inverse[s]));
        else
            support::invert_curve(smooth_table[s], CMM_CURVE_SIZE, smooth_inverse[s],
                                  CMM_CURVE_SIZE);
    }
    return 0;
}

int cmm_class::build_density_curve()
{
    // A straight line from 0 to 2550 serves when the paper data has no usable ramp. Measured
    // lightness is preferred to density.
    paper_points[0] = 0;
    paper_points[1] = CMM_CURVE_MAX;
    paper_point_count = 2;
    if (table && ramp_usable(table->grey_lvalue_count)) {
        paper_point_count = table->grey_lvalue_count;
        for (int i = 0; i < paper_point_count; i++)
            paper_points[i] = (int16_t)(2550 - (table->grey_lvalues[i] * 2550 + 500) / 1000);
    } else if (table && ramp_usable(table->grey_density_count)) {
        paper_point_count = table->grey_density_count;
        for (int i = 0; i < paper_point_count; i++) {
            double xyz[3], lab[3];
            // Density has to pass through lightness to share that scale: a density of 100 means Y
            // = 10, L of about 37.8 and a darkness of about 1585.
            density_to_xyz(xyz, table->grey_density[i]);
            xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
            paper_points[i] = (int16_t)(2550 - cmm_int((2550 * lab[0] + 50) / 100));
        }
    }
    // Turns the ramp round, so that paper_level can look up a position by the darkness it wants.
    support::invert_curve(paper_points, paper_point_count, paper_curve, CMM_CURVE_SIZE);
    // Half-width 50 over the 2551 entries.
    int r = g_support->smooth_curve(paper_curve, CMM_CURVE_SIZE, CMM_CURVE_SIZE / 50);
    // Brings the smoothed curve back into 0..2550; this also runs when the smoothing failed, and
    // the failure is still returned.
    for (int16_t &v : paper_curve)
        v = v < 0 ? 0 : v > CMM_CURVE_MAX ? CMM_CURVE_MAX : v;
    return r;
}
