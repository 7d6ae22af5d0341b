// Ink-to-colour prediction of the colour matching engine: the polynomial models blended by the
// multichannel weight, the colour of an ink record, the ink limit of the measured patches and
// the CMY grid of separated candidates.
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "system/os_class.h"

namespace {

// The blend of a model and its set-1 partner by the weight w; an empty partner weighs 0.
void blend_models(const cmm_class *e, const cmm_poly_model &p, const cmm_poly_model &s,
                  int channels, const double *v, double w, double *out)
{
    double a[3], b[3];
    // The base model is evaluated on every call, but the partner only when it counts. With w =
    // 0.25 each output is a quarter partner and three quarters base.
    e->poly_eval(&p, channels, v, a);
    if (w > 0 && s.terms > 0) {
        e->poly_eval(&s, channels, v, b);
        for (int i = 0; i < 3; i++)
            out[i] = w * b[i] + (1 - w) * a[i];
    } else {
        for (int i = 0; i < 3; i++)
            out[i] = a[i];
    }
}

} // namespace

// Each ink goes through its slot's inverse curve and is divided so that a curve value of 2550
// becomes 1.0, the scale on which the grey test in predict_lab4 measures its spread.
void cmm_class::model_inputs(int c, int m, int y, int k, double *v) const
{
    v[0] = curve_at(smooth_inverse[CMM_SLOT_C], c) / 2550.0;
    v[1] = curve_at(smooth_inverse[CMM_SLOT_M], m) / 2550.0;
    v[2] = curve_at(smooth_inverse[CMM_SLOT_Y], y) / 2550.0;
    v[3] = curve_at(smooth_inverse[CMM_SLOT_K], k) / 2550.0;
}

void cmm_class::predict_lab3(int c, int m, int y, int16_t *out) const
{
    double v[4], r[3];
    model_inputs(c & 0xFFFF, m & 0xFFFF, y & 0xFFFF, 0, v);
    // The weight is divided by 255 to give a fraction, so 0 leaves the CMY model alone and 255
    // leaves only its partner, if that has terms.
    const double w = multichannel_weight(c, m, y, 0) / 255.0;
    blend_models(this, model[CMM_MODEL_CMY], model[CMM_MODEL_CMY_SET1], 3, v, w, r);
    for (int i = 0; i < 3; i++)
        out[i] = cmm_int16(r[i] * 1000);
}

void cmm_class::predict_lab4(int c, int m, int y, int k, int16_t *out) const
{
    double v[4], a[3];
    model_inputs(c & 0xFFFF, m & 0xFFFF, y & 0xFFFF, k & 0xFFFF, v);
    const double w = multichannel_weight(c, m, y, k) / 255.0;
    blend_models(this, model[CMM_MODEL_KCMY], model[CMM_MODEL_KCMY_SET1], 4, v, w, a);
    // Near-neutral colours fade into the grey model. The spread between the largest and smallest
    // of the C, M and Y inputs decides how much; K takes no part.
    if (model[CMM_MODEL_KCMY_GREY].terms > 0) {
        double hi = v[0] > v[1] ? v[0] : v[1], lo = v[0] < v[1] ? v[0] : v[1];
        hi = v[2] > hi ? v[2] : hi;
        lo = v[2] < lo ? v[2] : lo;
        const double r = hi - lo;
        if (r < 0.25) {
            double g[3];
            blend_models(this, model[CMM_MODEL_KCMY_GREY], model[CMM_MODEL_KCMY_SET1_GREY], 4, v,
                         w, g);
            // The two factors add up to 0.25, so multiplying by 4 makes them weights that sum to
            // 1. A spread of 0.1 gives 0.6 grey and 0.4 general; at 0.25 the grey share reaches 0,
            // so there is no jump at the threshold.
            for (int i = 0; i < 3; i++)
                a[i] = (g[i] * (0.25 - r) + a[i] * r) * 4;
        }
    }
    for (int i = 0; i < 3; i++)
        out[i] = cmm_int16(a[i] * 1000);
}

// Fills the colour of a record from its inks and leaves the inks as they are. Without patches the
// record is returned untouched.
void cmm_class::ink_to_lab(multichannel_ink *r)
{
    if (no_patches)
        return;
    int32_t *ink = r->ink;
    if (!ink[CMM_INK_K] && !ink[CMM_INK_C] && !ink[CMM_INK_M] && !ink[CMM_INK_Y] &&
        !ink[CMM_INK_LC] && !ink[CMM_INK_LM]) {
        // Without a paper-white patch the paper is the D50 white.
        int16_t white[3];
        if (white_patch >= 0) {
            for (int i = 0; i < 3; i++)
                white[i] = (int16_t)patch[white_patch].colour[i];
        } else {
            xyz_to_logrgb10(white, 96.422, 100, 82.521);
        }
        for (int i = 0; i < 3; i++)
            r->colour[i] = r->extra[i] = white[i];
        return;
    }
    int c = ink[CMM_INK_C], m = ink[CMM_INK_M], y = ink[CMM_INK_Y];
    // In multi3c_mode the inks stay uncurved, because the patches are interpolated directly
    // instead of going through a polynomial model.
    if (!multi3c_mode) {
        c = curve_at(smooth_table[CMM_SLOT_C], c);
        m = curve_at(smooth_table[CMM_SLOT_M], m);
        y = curve_at(smooth_table[CMM_SLOT_Y], y);
    }
    if (!use_black) {
        if (multi3c_mode) {
            multichannel_ink set1{}, set0{};
            for (multichannel_ink *p : {&set1, &set0}) {
                p->ink[CMM_INK_C] = c / 10;
                p->ink[CMM_INK_M] = m / 10;
                p->ink[CMM_INK_Y] = y / 10;
            }
            const int w = multichannel_weight(c, m, y, 0);
            if (w != 0 || use_black_point)
                interpolate_patches(&set1, 0, 4);
            // Set 0 is skipped only when its weight is zero and use_black_point is off. In that
            // case extra keeps its earlier contents.
            if (w != 255 || use_black_point) {
                interpolate_patches(&set0, 0, 2);
                for (int i = 0; i < 3; i++)
                    r->extra[i] = set0.colour[i];
            }
            for (int i = 0; i < 3; i++)
                r->colour[i] = (w * set1.colour[i] + (255 - w) * set0.colour[i] + 128) / 255;
        } else {
            int16_t out[3];
            predict_lab3(c, m, y, out);
            for (int i = 0; i < 3; i++)
                r->colour[i] = out[i];
        }
        return;
    }
    int kl = curve_at(smooth_table[CMM_SLOT_K], ink[CMM_INK_K]);
    int c2l = use_light_inks ? curve_at(smooth_table[CMM_SLOT_LC], ink[CMM_INK_LC]) : 0;
    int m2l = use_light_inks ? curve_at(smooth_table[CMM_SLOT_LM], ink[CMM_INK_LM]) : 0;
    // When both models below will run, their results are averaged, so K and the light inks are
    // doubled first to keep their overall share. For example, kl = 100 with c2l = 50 becomes 200
    // and 100, each seen by just one of the two models.
    if ((kl >= 1 && (c2l >= 1 || m2l >= 1)) || (kl == 0 && c2l == 0 && m2l == 0)) {
        kl *= 2;
        c2l *= 2;
        m2l *= 2;
    }
    int sum[3] = {0, 0, 0};
    bool with4 = false, with5 = false;
    int16_t part[3];
    // K alone uses the four-ink model and light inks alone use poly_lab5. Both run when K meets a
    // light ink, or when all three are zero and use_light_inks is on. At least one always runs, so
    // sum is never left unfilled.
    if (kl > 0 || (c2l == 0 && m2l == 0)) {
        predict_lab4(c, m, y, kl, part);
        for (int i = 0; i < 3; i++)
            sum[i] += part[i];
        with4 = true;
    }
    if (use_light_inks && (kl == 0 || c2l > 0 || m2l > 0)) {
        poly_lab5(c, m, y, c2l, m2l, part);
        for (int i = 0; i < 3; i++)
            sum[i] += part[i];
        with5 = true;
    }
    if (use_light_inks && with4 && with5)
        for (int &v : sum)
            v /= 2;
    for (int i = 0; i < 3; i++)
        r->colour[i] = sum[i];
}

void cmm_class::limit_patches(int limit, int mode)
{
    // Mode 0 limits the patches in place. Other modes limit a copy and move the patch colour
    // instead.
    if (mode == 0) {
        for (int i = 0; i < patch_count; i++)
            limit_total_ink(&patch[i], limit, 0);
        return;
    }
    // Every note is made before any patch changes; the inks stay.
    static thread_local int32_t notes[MAX_CMM_PATCHES][3];
    // These arrays outlive the call, so each flag is cleared before use and a stale note is never
    // applied. patch_count must not exceed MAX_CMM_PATCHES.
    static thread_local unsigned char noted[MAX_CMM_PATCHES];
    for (int i = 0; i < patch_count; i++) {
        noted[i] = 0;
        multichannel_ink copy = patch[i];
        limit_total_ink(&copy, limit, mode);
        // A patch already within the limit keeps its measured colour.
        if (std::memcmp(copy.ink, patch[i].ink, sizeof(copy.ink)) == 0)
            continue;
        interpolate_patches(&copy, 0, 0);
        // The colour moves away from the interpolated colour of the limited inks by their
        // difference: a measured 50 against an interpolated 45 becomes 55.
        for (int k = 0; k < 3; k++)
            notes[i][k] = 2 * patch[i].colour[k] - copy.colour[k];
        noted[i] = 1;
    }
    for (int i = 0; i < patch_count; i++)
        if (noted[i])
            for (int k = 0; k < 3; k++)
                patch[i].colour[k] = notes[i][k];
}

// Separates and predicts every grid node, then smooths the table or fills its holes. grid_size
// must be at least 2, because n - 1 is a divisor, and cmytable must hold n * n * n records.
void cmm_class::build_cmy_grid(int k0)
{
    const int n = grid_size;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++) {
                multichannel_ink &r = cmytable[(i * n + j) * n + k];
                // Spreads the nodes over 0 to 2550, rounded to nearest. With n = 9, node 1 gives
                // 2554 / 8 = 319 and node 8 gives exactly 2550.
                const int cc = (i * 2550 + (n - 1) / 2) / (n - 1);
                const int cm = (j * 2550 + (n - 1) / 2) / (n - 1);
                const int cy = (k * 2550 + (n - 1) / 2) / (n - 1);
                // With multi3c_table set, an unmarked node having any odd index is not computed
                // here.
                const bool skip = multi3c_table && !r.flags[2] && (i % 2 || j % 2 || k % 2);
                if (!skip) {
                    // The mark is saved because separate_cmy is handed the whole record, and it is
                    // put back afterwards.
                    const uint8_t mark = r.flags[2];
                    separate_cmy(cc, cm, cy, k0, &r);
                    r.flags[0] = 1;
                    r.flags[1] = 0;
                    r.flags[2] = mark;
                    ink_to_lab(&r);
                }
                // This must follow ink_to_lab, which needs the separated inks. Afterwards C, M and
                // Y hold the node's own coordinates, on skipped nodes too.
                r.ink[CMM_INK_C] = cc;
                r.ink[CMM_INK_M] = cm;
                r.ink[CMM_INK_Y] = cy;
            }
    if (!multi3c_mode)
        smooth_profile(cmytable, n, 3, 2);
    else if (multi3c_table)
        fill_grid_holes(cmytable);
}
