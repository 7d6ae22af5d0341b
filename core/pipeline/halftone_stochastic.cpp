// Stochastic screens: thresholds ordered by choosing, in turn, the point of most black and of
// most white energy and pushing energy away around each with a Gaussian mask.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pipeline/halftone.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// Sizes are always odd, so the mask has a centre point, and reach about four sigma. Without a
// frequency, sigma is 1.3 pixels: equal resolutions give 11 x 11, and 1200 x 600 gives 21 x 11.
void halftone::stochastic_mask(int xres, int yres, int frequency, int *width, int *height,
                               double *sigma, double *hole)
{
    double aspect = (double)xres / yres;
    double s = 1.3, h = 0;
    if (frequency) {
        double cell = std::min(xres, yres) / (frequency / 1000.0);
        s = 0.33 * cell;
        h = 0.25 * cell;
    }
    if (aspect > 1) {
        *width = (int)(4 * s * aspect) * 2 + 1;
        *height = (int)(4 * s) * 2 + 1;
    } else {
        *width = (int)(4 * s) * 2 + 1;
        *height = (int)(4 * s / aspect) * 2 + 1;
    }
    *sigma = s;
    *hole = h;
}

namespace {

// A value below every energy a free point can reach: taken points are set beneath it.
const double taken_energy = -999999.9;
// Lies just above taken_energy, so the strict comparisons below pass over taken points, and
// subtracting a mask only pushes those further down.
const double none_found = -999999.0;

// An energy map with the first largest value of each row kept, so that finding the first
// position holding the largest value scans rows instead of points. Values only decrease;
// a row is scanned again only when its kept position itself changed.
struct energy_map {
    // Row by row, w values per row. Both pointers refer to the caller's work block; the map does
    // not own them.
    double *v;
    int *row_best;   // position of the row's first largest value, -1 when none is free
    int w, h;

    // The strict comparison keeps the leftmost of equal values; a row with no free point gets -1.
    void rescan(int r)
    {
        const double *p = v + (size_t)r * w;
        double best = none_found;
        int at = -1;
        for (int x = 0; x < w; x++)
            if (p[x] > best) {
                best = p[x];
                at = r * w + x;
            }
        row_best[r] = at;
    }

    int first_largest() const
    {
        double best = none_found;
        int at = -1;
        for (int r = 0; r < h; r++) {
            int i = row_best[r];
            if (i >= 0 && v[i] > best) {
                best = v[i];
                at = i;
            }
        }
        return at;
    }

    // The new value must not be higher than the old one: a raised point would go unnoticed unless
    // it was already its row's best.
    void set(int i, double value)
    {
        v[i] = value;
        if (row_best[i / w] == i)
            rescan(i / w);
    }

    // Subtracts the mask (mw x mh) centred on position i, wrapping around the edges.
    void subtract(const double *mask, int mw, int mh, int i)
    {
        int cy = i / w, cx = i % w;
        for (int my = 0; my < mh; my++) {
            // Wrapping makes the tile join seamlessly to its repeats. The extra + h is needed
            // because % keeps the sign of a negative row.
            int r = ((cy + my - mh / 2) % h + h) % h;
            double *p = v + (size_t)r * w;
            int best = row_best[r];
            int hit = 0;
            int c = ((cx - mw / 2) % w + w) % w;
            const double *m = mask + (size_t)my * mw;
            for (int mx = 0; mx < mw; mx++) {
                p[c] -= m[mx];
                // Values only fall, so the kept best stays the largest unless the mask touched
                // that very point; just then is a rescan needed.
                hit |= r * w + c == best;
                if (++c == w)
                    c = 0;
            }
            if (hit)
                rescan(r);
        }
    }
};

} // namespace

// Gives the points ranks from both ends, black from 0 up and white from n - 1 down, then scales
// the ranks to thresholds. Ranks are stored in 16 bits, so the grid may hold at most 65536 points,
// which 256 x 256 just reaches.
int halftone::compute_stochastic_parameters(int xres, int yres, int frequency, int tile_w,
                                            int tile_h, int xf, int yf, int maximum,
                                            uint16_t *tile_a, uint16_t *tile_b)
{
    int mw, mh;
    double sigma, hole;
    stochastic_mask(xres, yres, frequency, &mw, &mh, &sigma, &hole);
    double aspect = (double)xres / yres;
    g_os->printlog("halftone::compute_stochastic_parameters: %d, %d, w=%d, h=%d",
                   (int)(sigma * 100 + 0.5), (int)(hole * 100 + 0.5), mw, mh);
    // A mask larger than the grid would wrap onto itself and lower the same point twice.
    if (mw > tile_w) {
        g_os->printlog("halftone::compute_stochastic_parameters: maskwidth %d > tilewidth %d",
                       mw, tile_w);
        return QF_FAILED;
    }
    if (mh > tile_h) {
        g_os->printlog("halftone::compute_stochastic_parameters: maskheight %d > tileheight %d",
                       mh, tile_h);
        return QF_FAILED;
    }
    const int n = tile_w * tile_h;
    size_t bytes = sizeof(double) * (size_t)(2 * n + mw * mh) + sizeof(int) * (size_t)(2 * tile_h) +
                   sizeof(uint16_t) * (size_t)n;
    uint8_t *work = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)bytes, "halftone::compute_stochastic_parameters"));
    if (!work)
        return QF_NO_MEMORY;
    // One block holds all arrays, widest type first, so that each stays aligned.
    double *black_v = reinterpret_cast<double *>(work);
    double *white_v = black_v + n;
    double *mask = white_v + n;
    int *rows = reinterpret_cast<int *>(mask + mw * mh);
    uint16_t *order = reinterpret_cast<uint16_t *>(rows + 2 * tile_h);

    for (int i = 0; i < n; i++) {
        // The faint noise breaks ties between otherwise equal points. The screen therefore depends
        // on the state of std::rand, and on this order of the draws.
        black_v[i] = std::rand() * 0.001 / 2147483647;
        white_v[i] = std::rand() * 0.001 / 2147483647;
    }
    for (int i = 0; i < mh; i++)
        for (int j = 0; j < mw; j++) {
            double dy = i - mh / 2, dx = j - mw / 2;
            // Distances are scaled to the finer axis, so the mask is round on paper even where the
            // pixels are not square.
            if (aspect > 1)
                dx /= aspect;
            else
                dy *= aspect;
            double e = dx * dx + dy * dy;
            double wgt = std::exp(-e / (2 * sigma * sigma));
            // Weights inside the hole are zero, so close neighbours of a chosen point are not
            // pushed away and dots can cluster. For a hole near 1 the circle test would catch
            // little more than the centre, so a square including the direct neighbours is used.
            if (hole >= 0.7 && hole <= 1.3) {
                if (std::fabs(dx) <= 1 && std::fabs(dy) <= 1)
                    wgt = 0;
            } else if (hole != 0 && e < hole * hole) {
                wgt = 0;
            }
            mask[i * mw + j] = wgt;
        }
    energy_map black{black_v, rows, tile_w, tile_h};
    energy_map white{white_v, rows + tile_h, tile_w, tile_h};
    for (int r = 0; r < tile_h; r++) {
        black.rescan(r);
        white.rescan(r);
    }
    std::memset(order, 0, sizeof(uint16_t) * (size_t)n);
    for (int i = 0; i < n / 2; i++) {
        int ib = black.first_largest();
        if (ib >= 0) {
            order[ib] = (uint16_t)i;
            // Taken in both maps before white is searched, or the same point could be chosen
            // twice.
            black.set(ib, taken_energy);
            white.set(ib, taken_energy);
        }
        int iw = white.first_largest();
        if (iw >= 0) {
            order[iw] = (uint16_t)(n - 1 - i);
            black.set(iw, taken_energy);
            white.set(iw, taken_energy);
        }
        // Skips the masks, since an index of -1 has no place in the map.
        if (ib < 0 || iw < 0) {
            g_os->printlog("halftone::compute_stochastic_tiles: error iblack=%d iwhite=%d", ib,
                           iw);
            continue;
        }
        // Black points repel only later black ones, and white only white, which spreads both ends
        // of the tone range evenly.
        black.subtract(mask, mw, mh, ib);
        white.subtract(mask, mw, mh, iw);
    }
    const int out_w = tile_w * xf;
    for (int y = 0; y < tile_h * yf; y++)
        for (int x = 0; x < out_w; x++) {
            // Repeats each grid point as xf x yf pixels: with xf = 2, output columns 0 and 1 both
            // read grid column 0.
            int src = (y / yf) * tile_w + x / xf;
            // With n = 65536 and maximum = 255, rank 128 still gives 0, rank 129 gives 1 and rank
            // 65535 gives 255.
            uint16_t t = (uint16_t)(((int64_t)n / 2 + (int64_t)maximum * order[src]) / n);
            tile_a[(size_t)y * out_w + x] = t;
            tile_b[(size_t)y * out_w + x] = t;
        }
    g_support->memfree(work);
    return QF_OK;
}
