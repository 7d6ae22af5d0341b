// qfpreview_class's soft proof: lookup tables from the printer's ink amounts to display RGB,
// built from the job engine's preview table (printed CIELAB over a CMY or KCMY grid), once
// plainly and once for RGB content through the job's RGB profile; and the conversion of
// cached pages through the CMYK soft-proof renderer.
#include "sources/qfpreview_class.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "colour/cmm_class.h"
#include "colour/icc.h"
#include "job/rendercmm_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Display gamma of the tables' sRGB values.
const double display_gamma = 2.2;

// A channel of 0..255 and above, as a table byte: values above 255 give 255, others the
// integer part of value + 0.5 (negative values 0).
unsigned char table_byte(double v)
{
    // Exactly 255.0 passes this test and still fits: 255.5 cut to an integer is 255.
    if (v > 255.0)
        return 255;
    // Written as a negation so that a NaN also ends here as 0 and is never cast to an integer.
    if (!(v > 0.0))
        return 0;
    return (unsigned char)(int)(v + 0.5);
}

// The soft-proof lock, where the cache has one.
class softproof_guard {
public:
    // A null lock makes the guard do nothing. Otherwise the lock is held until the scope ends, so
    // the early returns in the methods below need no unlock of their own.
    explicit softproof_guard(os_event *lock) : lock_(lock)
    {
        if (lock_)
            g_os->lock(lock_);
    }
    ~softproof_guard()
    {
        if (lock_)
            g_os->unlock(lock_);
    }
    // A copy would unlock the same lock a second time.
    softproof_guard(const softproof_guard &) = delete;
    softproof_guard &operator=(const softproof_guard &) = delete;

private:
    os_event *lock_;
};

} // namespace

// Keeps the pointer to the table rather than a copy, so the table must stay alive while soft
// proofs are built or converted. If memory runs out, all six byte tables are released and the
// renderer is left as it was.
int qfpreview_class::init_softproof(const color_table_export *table)
{
    softproof_guard guard(softproof_lock_);
    preview_table_ = table;
    const int32_t size = table && table->entries > 0 ? table->entries : 0;
    for (int i = 0; i < 6; i++) {
        if (softproof_tables_[i])
            g_support->memfree(softproof_tables_[i]);
        softproof_tables_[i] = nullptr;
    }
    // The grid stays 0 until all six tables exist. After a failed allocation,
    // softproof_convert_buffer therefore copies pixels through unchanged.
    softproof_grid_ = 0;
    if (size > 0) {
        for (int i = 0; i < 6; i++) {
            softproof_tables_[i] =
                static_cast<unsigned char *>(g_support->memalloc((uint32_t)size, "softproof"));
            if (!softproof_tables_[i]) {
                // Only the tables before i need freeing: slot i holds null, and the later ones
                // were cleared above.
                for (int j = 0; j < i; j++) {
                    g_support->memfree(softproof_tables_[j]);
                    softproof_tables_[j] = nullptr;
                }
                return QF_NO_MEMORY;
            }
            // build_softproof_table can return without writing anything, so the bytes need a known
            // value first.
            std::memset(softproof_tables_[i], 0, (size_t)size);
        }
        softproof_grid_ = table->points;
    }
    // Mode 0 fills the first set with plain inverted ink levels and resets the stored mode, flags
    // and id. The lock is already held here, as build_softproof_table takes none itself.
    build_softproof_table(0, 0, 0, 0, 0);
    build_softproof_table(0, 0, 0, 0, 1);

    // The renderer starts again on the default conversion. A CMYK profile loaded earlier by
    // build_cmyk_rgb_tables is dropped, so that method has to run after this one.
    if (softproof_renderer_) {
        softproof_renderer_->free_tables();
        delete softproof_renderer_;
    }
    softproof_renderer_ = new rendercmm_class();
    int r = softproof_renderer_->initialize_cmm(nullptr);
    if (r != QF_OK) {
        softproof_renderer_->free_tables();
        delete softproof_renderer_;
        softproof_renderer_ = nullptr;
        return r;
    }
    return QF_OK;
}

// Tries the named profile first and falls back to the default when there is no name or the profile
// can't be loaded. An error therefore means that the default failed too, and then no renderer is
// left.
int qfpreview_class::build_cmyk_rgb_tables(const char *cmyk_profile)
{
    softproof_guard guard(softproof_lock_);
    if (softproof_renderer_)
        softproof_renderer_->free_tables();
    else
        softproof_renderer_ = new rendercmm_class();
    if (cmyk_profile && cmyk_profile[0]) {
        char path[1024];
        g_os->get_profile_path(path, cmyk_profile);
        std::string line =
            std::string("qfpreview_class::build_cmyk_rgb_tables: icc cmyk color profile path=") + path;
        g_os->printlog_text(line.c_str());
        if (softproof_renderer_->initialize_cmm(path) == QF_OK)
            return QF_OK;
        // Whatever the failed attempt had set up is released before the same renderer is
        // initialized again.
        softproof_renderer_->free_tables();
    }
    g_os->printlog("qfpreview_class::build_cmyk_rgb_tables: no cmyk color profile - use default");
    int r = softproof_renderer_->initialize_cmm(nullptr);
    if (r != QF_OK) {
        softproof_renderer_->free_tables();
        delete softproof_renderer_;
        softproof_renderer_ = nullptr;
    }
    return r;
}

// Only replaces the profile. The second table set keeps its old colours until the tables are next
// built. If opening fails, no profile remains, and the second set is then computed without a
// profile step.
int qfpreview_class::set_printjob_rgb_profile(const char *rgb_profile)
{
    softproof_guard guard(softproof_lock_);
    char path[1024];
    g_os->get_profile_path(path, rgb_profile ? rgb_profile : "");
    std::string line =
        std::string("qfpreview_class::set_printjob_rgb_profile: icc rgb color profile path=") + path;
    g_os->printlog_text(line.c_str());
    if (job_rgb_profile_)
        job_rgb_profile_->close();
    else
        job_rgb_profile_ = new icc();
    int r = job_rgb_profile_->open(path, 1);
    if (r != QF_OK) {
        job_rgb_profile_->close();
        delete job_rgb_profile_;
        job_rgb_profile_ = nullptr;
    }
    return r;
}

// Both sets are built under one hold of the lock, so a conversion that takes the lock doesn't meet
// one new set beside an old one.
void qfpreview_class::build_softproof_tables(int mode, int black, int white, int32_t id)
{
    softproof_guard guard(softproof_lock_);
    build_softproof_table(mode, black, white, id, 0);
    build_softproof_table(mode, black, white, id, 1);
}

// Builds again from another table with the mode and flags of the last build. The byte tables and
// softproof_grid_ stay as init_softproof made them, so the new table must have the same size and
// grid.
void qfpreview_class::reinit_softproof_tables(const color_table_export *table, int32_t id)
{
    softproof_guard guard(softproof_lock_);
    preview_table_ = table;
    build_softproof_table(softproof_mode_, black_flag_, white_flag_, id, 0);
    build_softproof_table(softproof_mode_, black_flag_, white_flag_, id, 1);
}

// The caller holds the soft-proof lock. Mode, flags and id are stored before the checks, so they
// are kept even when nothing can be built yet, and reinit_softproof_tables can use them later.
void qfpreview_class::build_softproof_table(int mode, int black, int white, int32_t id, int set)
{
    softproof_mode_ = (unsigned char)mode;
    black_flag_ = (unsigned char)black;
    white_flag_ = (unsigned char)white;
    softproof_state_ = id;
    const color_table_export *t = preview_table_;
    if (!t || !t->lab_preview_valid || !softproof_tables_[0] || !cmm_)
        return;
    const int g = t->points;
    const int kcmy = t->cmyk_input != 0;
    const int32_t g3 = g * g * g;
    const int32_t n = t->grid_points;
    // At least two grid points are needed because the ink levels divide by g - 1. The entry count
    // must match the grid exactly: with g = 9 that is 729 for CMY or 6561 for KCMY.
    if (g < 2 || n < 1 || n > t->entries || n != (kcmy ? g3 * g : g3))
        return;
    // Set 0 owns tables 0 to 2 and set 1 tables 3 to 5, in the order red, green, blue.
    unsigned char *red = softproof_tables_[set * 3], *green = softproof_tables_[set * 3 + 1],
                  *blue = softproof_tables_[set * 3 + 2];
    const int16_t *const *curve = t->lab_preview;

    // Reference colours: display white, paper and half of the full-ink black.
    double w[3], p[3], b[3];
    cmm_->lab_to_xyz(w, 100.0, 0.0, 0.0);
    // Entry 0 has no ink, so it is the bare paper. The table holds Lab values times 100.
    cmm_->lab_to_xyz(p, curve[0][0] / 100.0, curve[1][0] / 100.0, curve[2][0] / 100.0);
    // The last entry has every ink at full. A stored lightness of 1600 means L = 16 and gives lb =
    // 8. The black reference is neutral, whatever tint the printed black has.
    const double lb = curve[0][n - 1] / 100.0 / 2.0;
    cmm_->lab_to_xyz(b, lb, 0.0, 0.0);

    // The display RGB of one printed colour, with paper white and black point scaling.
    auto display = [&](double l, double a, double bb, unsigned char *out) {
        double xyz[3], lab[3], rgb[3];
        cmm_->lab_to_xyz(xyz, l, a, bb);
        // Without the white flag, paper is scaled to display white, channel by channel: with paper
        // at 80 and white at 95, 80 becomes 95 and 40 becomes 47.5. Anything brighter than paper
        // is capped at white.
        if (!white)
            for (int c = 0; c < 3; c++)
                xyz[c] = p[c] > 0.0 ? std::min(xyz[c] * w[c] / p[c], w[c]) : w[c];
        if (!black) {
            for (int c = 0; c < 3; c++) {
                // Moves the black reference to 0 and keeps white in place. With w = 100 and b = 1,
                // 1 gives 0, 100 stays 100 and 50 gives about 49.5. Darker colours would turn
                // negative and are held at 0.
                double v = w[c] - b[c] != 0.0 ? (xyz[c] - b[c]) * w[c] / (w[c] - b[c]) : xyz[c];
                xyz[c] = v < 0.0 ? 0.0 : v;
            }
            cmm_->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
            // Lightness is stretched in the same way: with lb = 8, L = 54 becomes 46 * 100 / 92 =
            // 50. The test on lb avoids a division by zero.
            double ls = lb < 100.0 ? (lab[0] - lb) * 100.0 / (100.0 - lb) : lab[0];
            lab[0] = ls < 0.0 ? 0.0 : ls;
        } else {
            cmm_->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
        }
        cmm_->lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
        cmm_->xyz_to_srgb(rgb, xyz[0], xyz[1], xyz[2], display_gamma);
        for (int c = 0; c < 3; c++)
            out[c] = table_byte(rgb[c]);
    };

    const icc *profile = set == 1 ? job_rgb_profile_ : nullptr;
    for (int32_t e = 0; e < n; e++) {
        // Yellow varies fastest, then magenta, cyan and black. With g = 3, entry 32 is k = 1 and
        // slice 5, which is c = 0, m = 1, y = 2. The levels are then 0, 127 and 255 for grid steps
        // 0, 1 and 2.
        const int k = kcmy ? (int)(e / g3) : 0;
        const int32_t slice = e % g3;
        const int ci = (int)(slice / (g * g)), mi = (int)((slice / g) % g), yi = (int)(slice % g);
        const int lk = k * 255 / (g - 1), lc = ci * 255 / (g - 1), lm = mi * 255 / (g - 1),
                  ly = yi * 255 / (g - 1);
        if (mode == 0) {
            // Black is added to each ink and the sum capped at 255, so c = 127 with k = 255 gives
            // red 0 instead of wrapping around in the byte.
            if (set == 0) {
                red[e] = (unsigned char)(255 - std::min(lc + lk, 255));
                green[e] = (unsigned char)(255 - std::min(lm + lk, 255));
                blue[e] = (unsigned char)(255 - std::min(ly + lk, 255));
            }
            continue;
        }
        unsigned char out[3];
        if (k > 0) {
            // Black above 0: the first set shows the entry's own printed colour; RGB content
            // never reaches these entries, so the second set repeats its K=0 counterpart.
            if (set == 1) {
                // The K=0 entry is ready by now: entries are visited in rising order, and slice is
                // below e whenever k is above 0.
                red[e] = red[slice];
                green[e] = green[slice];
                blue[e] = blue[slice];
                continue;
            }
            display(curve[0][e] / 100.0, curve[1][e] / 100.0, curve[2][e] / 100.0, out);
        } else {
            int rgb[3] = {255 - lc, 255 - lm, 255 - ly};
            if (profile) {
                // The profile takes channels of 0..1, and its XYZ is scaled by 100 for the colour
                // module. The resulting sRGB bytes replace the job's RGB, and their inverses are
                // the ink amounts looked up below.
                double in[3] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0}, xyz[3], s[3];
                profile->rgb_to_pcs(in, xyz);
                cmm_->xyz_to_srgb(s, xyz[0] * 100.0, xyz[1] * 100.0, xyz[2] * 100.0,
                                  display_gamma);
                for (int c = 0; c < 3; c++)
                    rgb[c] = table_byte(s[c]);
            }
            double lab[3];
            // Interpolation is needed because the profile moves colours off the grid points. It
            // reads from the start of each curve, which is the K=0 slice in a KCMY table too.
            for (int c = 0; c < 3; c++)
                lab[c] = support::interpolate_lut3_16(255 - rgb[0], 255 - rgb[1], 255 - rgb[2],
                                                      255, curve[c], g) /
                         100.0;
            display(lab[0], lab[1], lab[2], out);
        }
        red[e] = out[0];
        green[e] = out[1];
        blue[e] = out[2];
    }
}

// Converts count pixels of four bytes, stored as blue, green, red and a fourth byte that is passed
// on unchanged. src and dst may be the same buffer, since each pixel is read completely before it
// is written.
void qfpreview_class::softproof_convert_buffer(const unsigned char *src, unsigned char *dst,
                                               int64_t count, int second)
{
    softproof_guard guard(softproof_lock_);
    const color_table_export *t = preview_table_;
    const int set = second ? 1 : 0;
    const unsigned char *red = softproof_tables_[set * 3], *green = softproof_tables_[set * 3 + 1],
                        *blue = softproof_tables_[set * 3 + 2];
    const int g = softproof_grid_;
    if (!t || !red || g < 2) {
        if (src != dst)
            std::memmove(dst, src, (size_t)count * 4);
        return;
    }
    const int grey = t->grey != 0;
    const uint8_t *tone = t->tone;
    const unsigned char *const grids[3] = {red, green, blue};
    unsigned char full[3], none[3];
    const int tf = tone[255];
    if (grey) {
        full[0] = full[1] = full[2] = (unsigned char)(255 - tf);
        none[0] = none[1] = none[2] = 255;
    } else {
        // Solid black goes through the tone curve like other colours, but a pixel without ink
        // takes grid entry 0 directly. White areas thus show the paper colour whatever tone[0]
        // holds.
        support::interpolate_lut3_x3(tf, tf, tf, 255, grids, g, full);
        none[0] = red[0];
        none[1] = green[0];
        none[2] = blue[0];
    }
    // Neighbouring pixels often share a colour, so the last interpolated result is kept. The value
    // -1 matches no ink level of 0..255, which forces a lookup for the first such pixel.
    int last_c = -1, last_m = -1, last_y = -1;
    unsigned char last[3] = {0, 0, 0};
    for (int64_t i = 0; i < count; i++, src += 4, dst += 4) {
        const int c = 255 - src[2], m = 255 - src[1], y = 255 - src[0];
        const unsigned char fourth = src[3];
        const unsigned char *out;
        unsigned char grey_out[3];
        if (c == 255 && m == 255 && y == 255) {
            out = full;
        } else if (c == 0 && m == 0 && y == 0) {
            out = none;
        } else if (grey) {
            // The weights add up to 8, so the index stays within 0..255. For c = 200, m = 100 and
            // y = 40 it is (40 + 400 + 500) / 8 = 117.
            grey_out[0] = grey_out[1] = grey_out[2] =
                (unsigned char)(255 - tone[(y + 2 * c + 5 * m) / 8]);
            out = grey_out;
        } else {
            if (c != last_c || m != last_m || y != last_y) {
                support::interpolate_lut3_x3(tone[c], tone[m], tone[y], 255, grids, g, last);
                last_c = c;
                last_m = m;
                last_y = y;
            }
            out = last;
        }
        dst[0] = out[2];
        dst[1] = out[1];
        dst[2] = out[0];
        dst[3] = fourth;
    }
}

// Needs a renderer from init_softproof or build_cmyk_rgb_tables. Work goes in chunks of 1048576
// pixels because the renderer's length is passed as an int while count has 64 bits.
void qfpreview_class::softproof_display(const unsigned char *src, unsigned char *dst,
                                        int64_t count)
{
    // The renderer gives (255, R, G, B); the display wants (B, G, R, 255).
    const int chunk = 1 << 20;
    for (int64_t done = 0; done < count; done += chunk) {
        const int n = (int)std::min<int64_t>(chunk, count - done);
        unsigned char *d = dst + done * 4;
        softproof_renderer_->softproof_rgb_line(src + done * 4, d, n);
        for (int i = 0; i < n; i++, d += 4) {
            // All three channels are read before the first write, as the reordering happens within
            // the same four bytes.
            const unsigned char r = d[1], gr = d[2], b = d[3];
            d[0] = b;
            d[1] = gr;
            d[2] = r;
            d[3] = 255;
        }
    }
}

// Pointers are cleared as well as freed, so a second call does no harm and init_softproof can set
// everything up again. Until then, softproof_convert_buffer copies its input.
void qfpreview_class::free_softproof()
{
    softproof_guard guard(softproof_lock_);
    if (softproof_renderer_) {
        softproof_renderer_->free_tables();
        delete softproof_renderer_;
        softproof_renderer_ = nullptr;
    }
    if (job_rgb_profile_) {
        job_rgb_profile_->close();
        delete job_rgb_profile_;
        job_rgb_profile_ = nullptr;
    }
    for (int i = 0; i < 6; i++) {
        if (softproof_tables_[i])
            g_support->memfree(softproof_tables_[i]);
        softproof_tables_[i] = nullptr;
    }
    softproof_grid_ = 0;
}
