// Angled spot screens: the two-tile cell geometry, the spot function and its thresholds, and
// the walk of a line through both tiles.
#include "pipeline/halftone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// Starts without tiles. The destructor does not release them, so the owner calls free_tiles before
// the object goes away.
halftone::halftone()
    : dot_value_(0), wa_(0), ha_(0), wb_(0), hb_(0), divisor_(1), angle_switch_(0),
      tile_a_(nullptr), tile_b_(nullptr), line_in_b_(0), line_row_(0), line_col_(0)
{
}

// Can be called repeatedly: null pointers are skipped, and both are cleared so that screen_line
// sees there is no screen.
void halftone::free_tiles()
{
    if (tile_a_)
        g_support->memfree(tile_a_);
    if (tile_b_)
        g_support->memfree(tile_b_);
    tile_a_ = tile_b_ = nullptr;
}

// Needs the tile sizes set and the old tiles released, as it overwrites both pointers. It leaves
// either both tiles or neither.
int halftone::alloc_tiles()
{
    uint32_t a = (uint32_t)(wa_ * ha_), b = (uint32_t)(wb_ * hb_);
    // The two spare bytes keep the request above zero when a tile is empty, as tile B is at angle
    // 0.
    tile_a_ = static_cast<uint16_t *>(g_support->memalloc(2 * a + 2, "halftone::tile_a"));
    tile_b_ = static_cast<uint16_t *>(g_support->memalloc(2 * b + 2, "halftone::tile_b"));
    if (!tile_a_ || !tile_b_) {
        free_tiles();
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

void halftone::compute_parameters(int xres, int yres, int frequency, int angle, int *wa,
                                  int *ha, int *wb, int *hb, int *divisor, int *angle_switch)
{
    double lpi = frequency / 1000.0;
    double gx = std::max(1.0, xres / lpi), gy = std::max(1.0, yres / lpi);
    int d = 1;
    if (g_os && g_os->get_accurate_screens() && gx > 11.9 && gy > 11.9 &&
        (gx < 100 || gy < 100)) {
        // Puts d x d dots into one larger cell, bringing its shorter side to about 100 pixels, so
        // that rounding to whole pixels distorts the screen less. At 600 dpi and 50 lines per inch
        // the side is 12, d is 8 and the cell becomes 96.
        d = (int)(std::max(100 / gx, 100 / gy) + 0.5);
        gx *= d;
        gy *= d;
    }
    // Any angle is first brought into 0..360 degrees; a cell turned by 180 is the same cell.
    double a = std::fmod(angle / 1000.0, 360.0);
    if (a < 0)
        a += 360;
    if (a > 180)
        a -= 180;
    int sw = 0;
    // Angles past 90 become a switch plus the rest: 135 degrees gives sw = 1 and 45.
    if (a > 90) {
        sw = 1;
        a -= 90;
    }
    const double pi = 3.141592654;
    // The sides are the cell's cosine and sine parts, so the two tile areas add up to about gx *
    // gy. A 10-pixel cell at 45 degrees gives 7.07 + 0.6, cut to 7, for all four sides.
    double s = std::sin(a * pi / 180), c = std::cos(a * pi / 180);
    // sizes far beyond any usable cell are kept finite for the caller's check
    auto size = [](double v) { return v > 1e9 ? 1000000000 : (int)v; };
    *wa = size(c * gx + 0.6);
    *ha = size(c * gy + 0.6);
    *wb = size(gx * s + 0.6);
    *hb = size(gy * s + 0.6);
    *divisor = d;
    *angle_switch = sw;
    if (g_os) {
        g_os->printlog_nolf("halftone::compute_parameters: upper x=%d y=%d lower x=%d y=%d", *wa,
                            *ha, *wb, *hb);
        g_os->printlog(" divisor=%d", d);
    }
}

namespace {

// Carries its tile and index so that the points of both tiles can be sorted as one list and
// written back.
struct spot_point {
    double value;
    int tile;   // 0 tile A, 1 tile B
    int index;  // position within the tile
};

// The spot function of a cell with tiles wA x hA and wB x hB.
struct spot_function {
    double cw, ch;  // cell width and height: wA + wB, hA + hB
    double p, q;
    int angle_switch;
    int shape;

    inline double operator()(int x, int y) const
    {
        double u = x / cw, v = y / ch;
        double r = angle_switch ? p * u - q * v : q * u + p * v;
        // Shape shifts the weight from distance to direction: 0 leaves a round dot, while 6
        // cancels the first term and leaves lines along which r is constant.
        return (18 - 3 * shape) * (u * u + v * v) + shape * r * r;
    }
};

} // namespace

// Ranks the points of both tiles by the spot function and turns the rank into a threshold, so dots
// grow point by point as the input rises.
int halftone::build_spot(int shape, int max_in)
{
    const int D = divisor_;
    const int wA = wa_, hA = ha_, wB = wb_, hB = hb_;
    int V1, U1, V2, U2;
    // Both branches describe the same grid of repeats; the wider tile comes first, and the signs
    // make up for the exchange.
    if (wA >= wB) {
        V1 = wA;
        U1 = hA;
        V2 = wB;
        U2 = hB;
    } else {
        V1 = wB;
        U1 = hB;
        V2 = -wA;
        U2 = -hA;
    }
    const double G = (double)(wA + wB) * (hA + hB);
    spot_function spot;
    spot.cw = wA + wB;
    spot.ch = hA + hB;
    if (wA < wB) {
        spot.p = (double)wA / wB;
        spot.q = 1;
    } else {
        spot.p = 1;
        spot.q = (double)wB / wA;
    }
    spot.angle_switch = angle_switch_;
    spot.shape = shape;
    const int N = wA * hA + wB * hB;
    spot_point *pts = static_cast<spot_point *>(
        g_support->memalloc((uint32_t)(sizeof(spot_point) * (size_t)(N ? N : 1)),
                            "halftone::init(points)"));
    if (!pts)
        return QF_NO_MEMORY;
    const int halfV1 = V1 / 2, halfH = (hA + hB) / 2, halfV12 = (V1 + V2) / 2,
              halfU = (U2 - U1) / 2;
    int k = 0;
    for (int t = 0; t < 2; t++) {
        int w = t ? wB : wA, h = t ? hB : hA;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Tile B lies directly below tile A. Scaling by D lets the repeats of the large
                // cell stand for its D x D single dots.
                int X = x * D, Y = (t ? y + hA : y) * D;
                double m1 = HUGE_VAL, m2 = HUGE_VAL;
                // Tries (3D + 1) squared repeats for the nearest centre, 625 per point at D = 8,
                // so the run time grows quickly with the divisor.
                for (int i = -D; i <= 2 * D; i++)
                    for (int j = -D; j <= 2 * D; j++) {
                        int px = X - i * V2 - j * V1, py = Y - i * U1 + j * U2;
                        double s1 = spot(px - halfV1, py - halfH);
                        double s2 = spot(px + halfV12 - halfV1, py - halfU - halfH);
                        if (s1 < m1)
                            m1 = s1;
                        if (s2 < m2)
                            m2 = s2;
                    }
                // m1 measures to the dot centre, m2 to the centre of the gap between dots. Points
                // near the gap rank by G - m2, which grows towards its centre, so where G
                // outweighs the spot values the gap fills last.
                pts[k].value = m1 > 2 * m2 ? G - m2 : m1;
                pts[k].tile = t;
                pts[k].index = y * w + x;
                k++;
            }
    }
    // A stable sort keeps equal points in tile and row order, so the same settings give the same
    // screen.
    std::stable_sort(pts, pts + N,
                     [](const spot_point &a, const spot_point &b) { return a.value < b.value; });
    for (int i = 0; i < N; i++) {
        // Spreads the ranks over the input range with rounding: with N = 100 and max_in = 255,
        // rank 0 gives 0 and rank 99 gives 252.
        uint16_t thr = (uint16_t)((N / 2 + (int64_t)i * max_in) / N);
        (pts[i].tile ? tile_b_ : tile_a_)[pts[i].index] = thr;
    }
    g_support->memfree(pts);
    return QF_OK;
}

int halftone::init(int xres, int yres, int frequency, int angle, int shape, int max_in,
                   int max_out)
{
    free_tiles();
    dot_value_ = (int16_t)max_out;
    line_in_b_ = line_row_ = line_col_ = 0;
    if (shape == 7) {
        int mw, mh;
        double sigma, hole;
        stochastic_mask(xres, yres, frequency, &mw, &mh, &sigma, &hole);
        // Enlarges the points until the mask takes up at most about a quarter of the 256-point
        // grid: mw = 101 gives (404 + 255) >> 8 = 2 and a tile 512 wide.
        int xf = 4 * mw > 256 ? (4 * mw + 255) >> 8 : 1;
        int yf = 4 * mh > 256 ? (4 * mh + 255) >> 8 : 1;
        wa_ = wb_ = 256 * xf;
        ha_ = hb_ = 256 * yf;
        divisor_ = 1;
        angle_switch_ = 0;
        if (alloc_tiles())
            return QF_NO_MEMORY;
        int rc = compute_stochastic_parameters(xres / xf, yres / yf, frequency, 256, 256, xf,
                                               yf, max_in, tile_a_, tile_b_);
        if (rc != QF_OK)
            free_tiles();
        return rc;
    }
    if (frequency <= 0) {
        g_os->printerror("halftone::init: screen frequency %d not usable", frequency);
        return QF_FAILED;
    }
    compute_parameters(xres, yres, frequency, angle, &wa_, &ha_, &wb_, &hb_, &divisor_,
                       &angle_switch_);
    // an empty tile A leaves the whole cell to tile B; an empty tile B takes no part
    if (wa_ <= 0 || ha_ <= 0) {
        // Tile A must not be empty, because the line walk starts in it. At 90 degrees the cosine
        // sides are 0 and the whole cell arrives in tile B.
        std::swap(wa_, wb_);
        std::swap(ha_, hb_);
    }
    // Both sides are cleared together, so that the walk, which tests one side at a time, cannot
    // enter tile B.
    if (wb_ <= 0 || hb_ <= 0)
        wb_ = hb_ = 0;
    if (wa_ <= 0 || ha_ <= 0) {
        g_os->printerror("halftone::init: no screen cell (frequency %d, angle %d)", frequency,
                         angle);
        wa_ = ha_ = wb_ = hb_ = 0;
        return QF_NO_MEMORY;
    }
    // Computed in 64 bits, since sides can reach 1000000000. The limit also keeps the int products
    // and 32-bit byte counts of the later allocations in range.
    int64_t points = (int64_t)wa_ * ha_ + (int64_t)wb_ * hb_;
    if (points > QF_HALFTONE_MAX_POINTS || wa_ > QF_HALFTONE_MAX_POINTS ||
        ha_ > QF_HALFTONE_MAX_POINTS) {
        g_os->printerror("halftone::init: screen cell too large (frequency %d)", frequency);
        wa_ = ha_ = wb_ = hb_ = 0;
        return QF_FAILED;
    }
    if (alloc_tiles())
        return QF_NO_MEMORY;
    int rc = build_spot(shape, max_in);
    if (rc != QF_OK)
        free_tiles();
    return rc;
}

// Fills both tiles with the same thresholds. As they are equally high, a line walk alternates
// between them on the same row and the pattern simply repeats.
int halftone::init_matrix(int xres, int yres, int frequency, int maximum, int tile_w,
                          int tile_h)
{
    free_tiles();
    dot_value_ = (int16_t)maximum;
    line_in_b_ = line_row_ = line_col_ = 0;
    wa_ = wb_ = tile_w;
    ha_ = hb_ = tile_h;
    divisor_ = 1;
    angle_switch_ = 0;
    if (alloc_tiles())
        return QF_NO_MEMORY;
    int rc = compute_stochastic_parameters(xres, yres, frequency, tile_w, tile_h, 1, 1, maximum,
                                           tile_a_, tile_b_);
    if (rc != QF_OK)
        free_tiles();
    return rc;
}

// Takes over the line position as well, so the copy continues on the same line. The source must be
// another object, because the own tiles are released first.
int halftone::copy(const halftone *other)
{
    free_tiles();
    dot_value_ = other->dot_value_;
    wa_ = other->wa_;
    ha_ = other->ha_;
    wb_ = other->wb_;
    hb_ = other->hb_;
    divisor_ = other->divisor_;
    angle_switch_ = other->angle_switch_;
    line_in_b_ = other->line_in_b_;
    line_row_ = other->line_row_;
    line_col_ = other->line_col_;
    if (!other->tile_a_)
        return QF_OK;
    if (alloc_tiles())
        return QF_NO_MEMORY;
    std::memcpy(tile_a_, other->tile_a_, sizeof(uint16_t) * (size_t)(wa_ * ha_));
    std::memcpy(tile_b_, other->tile_b_, sizeof(uint16_t) * (size_t)(wb_ * hb_));
    return QF_OK;
}

// Works on copies of the line position, so the page moves down exactly one line whatever count is.
// Without tiles it returns with the output and the position untouched.
void halftone::screen_line(const uint16_t *in, uint16_t *out, int count, int stride)
{
    if (!tile_a_ || wa_ <= 0 || ha_ <= 0)
        return;
    const uint16_t dot = (uint16_t)dot_value_;
    int in_b = line_in_b_, row = line_row_, col = line_col_;
    int left = count;
    while (left > 0) {
        int w = in_b ? wb_ : wa_;
        const uint16_t *t = (in_b ? tile_b_ : tile_a_) + (size_t)row * w;
        int run = w - col;
        if (run > left)
            run = left;
        for (int i = 0; i < run; i++, in += stride, out += stride)
            *out = t[col + i] < *in ? dot : 0;
        left -= run;
        col = 0;
        // Finds the tile to the right: leaving A lands hb_ rows further down, leaving B on the
        // same row number counted from the top of A. With ha_ = 7 and hb_ = 3, row 2 of A leads to
        // A 5, B 1 and then A 1.
        int c = in_b ? row : row + hb_;
        if (c < ha_) {
            in_b = 0;
            row = c;
        } else {
            in_b = 1;
            row = c - ha_;
        }
    }
    next_line_position();
}

void halftone::skip_line()
{
    next_line_position();
}

// Steps down one row and, at a tile's bottom edge, into the tile below. line_col_ stays inside the
// current tile's width, which screen_line needs for its first run. With widths 7 and 3, A column 0
// leads to B 0, A 4, A 1 and B 1.
void halftone::next_line_position()
{
    line_row_++;
    if (line_in_b_) {
        if (line_row_ >= hb_) {
            line_row_ = 0;
            line_col_ += wa_;
            if (line_col_ >= wb_) {
                line_in_b_ = 0;
                line_col_ -= wb_;
            }
        }
    } else if (line_row_ >= ha_) {
        line_row_ = 0;
        if (line_col_ < wb_)
            line_in_b_ = 1;
        else
            line_col_ -= wb_;
    }
}
