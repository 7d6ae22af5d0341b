// The polynomial printer models of the colour matching engine: the numbered term sets of three,
// four and five ink variables, the least-squares fit into the model slots and its evaluation.
#include <cmath>

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "colour/cmm_numeric.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Exponents of every term of one set, numbered by total degree, then by the exponent of the
// last variable, the one before it and so on (the first variable varies fastest).
struct term_set {
    int count;
    unsigned char exp[384][5];
};

bool in_set(int vars, const int *e)
{
    if (vars == 3)
        return true;
    if (vars == 4) {
        int mx = e[0] > e[1] ? e[0] : e[1];
        mx = e[2] > mx ? e[2] : mx;
        return mx + e[3] <= 3;
    }
    return e[0] + e[3] <= 3 && e[1] + e[4] <= 3 && e[0] + e[1] + e[2] + e[3] + e[4] <= 8;
}

term_set make_set(int vars)
{
    term_set s{};
    for (int degree = 0; degree <= 3 * vars; degree++) {
        // Counting with the last variable as the most significant digit visits the terms of
        // one degree in the required order.
        int e[5] = {0, 0, 0, 0, 0};
        for (;;) {
            int sum = 0;
            for (int i = 0; i < vars; i++)
                sum += e[i];
            if (sum == degree && in_set(vars, e)) {
                for (int i = 0; i < vars; i++)
                    s.exp[s.count][i] = (unsigned char)e[i];
                s.count++;
            }
            int i = 0;
            while (i < vars && ++e[i] > 3)
                e[i++] = 0;
            if (i == vars)
                break;
        }
    }
    return s;
}

const term_set &terms_of(int vars)
{
    static const term_set sets[3] = {make_set(3), make_set(4), make_set(5)};
    return sets[vars - 3];
}

double term_value(int vars, int term, const double *v)
{
    const term_set &s = terms_of(vars);
    if (term < 0 || term >= s.count)
        return 0;
    double r = 1;
    for (int i = 0; i < vars; i++)
        r *= support::power(v[i], s.exp[term][i]);
    return r;
}

// Slot of a fit by channel count and mode bits.
int model_slot(int channels, int mode)
{
    bool grey = mode & 1, set1 = mode & 4;
    if (channels == 3)
        return set1 ? (grey ? CMM_MODEL_CMY_SET1_GREY : CMM_MODEL_CMY_SET1)
                    : (grey ? CMM_MODEL_CMY_GREY : CMM_MODEL_CMY);
    if (channels == 4)
        return set1 ? (grey ? CMM_MODEL_KCMY_SET1_GREY : CMM_MODEL_KCMY_SET1)
                    : (grey ? CMM_MODEL_KCMY_GREY : CMM_MODEL_KCMY);
    return grey ? CMM_MODEL_LIGHT_GREY : CMM_MODEL_LIGHT;
}

} // namespace

double cmm_class::poly_term3(int term, const double *v)
{
    return term_value(3, term, v);
}

double cmm_class::poly_term4(int term, const double *v)
{
    return term_value(4, term, v);
}

double cmm_class::poly_term5(int term, const double *v)
{
    return term_value(5, term, v);
}

void cmm_class::poly_eval(const cmm_poly_model *m, int channels, const double *v,
                          double *out) const
{
    out[0] = out[1] = out[2] = 0;
    if (!m || m->terms <= 0 || !m->coef[0] || channels < 3 || channels > 5)
        return;
    const term_set &s = terms_of(channels);
    // Powers 0..3 of each variable, then one product per term.
    double pw[5][4];
    for (int i = 0; i < channels; i++) {
        pw[i][0] = 1;
        pw[i][1] = v[i];
        pw[i][2] = v[i] * v[i];
        pw[i][3] = pw[i][2] * v[i];
    }
    int n = m->terms < s.count ? m->terms : s.count;
    const double *c0 = m->coef[0]->elements, *c1 = m->coef[1]->elements,
                 *c2 = m->coef[2]->elements;
    for (int t = 0; t < n; t++) {
        double x = 1;
        for (int i = 0; i < channels; i++)
            x *= pw[i][s.exp[t][i]];
        out[0] += c0[t] * x;
        out[1] += c1[t] * x;
        out[2] += c2[t] * x;
    }
}

void cmm_class::poly_lab5(int c, int m, int y, int lc, int lm, int16_t *out) const
{
    const int in[5] = {c, m, y, lc, lm};
    double v[5], sum[3];
    for (int i = 0; i < 5; i++)
        v[i] = curve_at(smooth_inverse[CMM_SLOT_C + i], in[i]) / 2550.0;
    poly_eval(&model[CMM_MODEL_LIGHT], 5, v, sum);
    for (int i = 0; i < 3; i++)
        out[i] = cmm_int16(1000 * sum[i]);
}

void cmm_class::free_models()
{
    for (cmm_poly_model &m : model) {
        for (support_matrix *&c : m.coef) {
            g_support->matrix_free(c);
            c = nullptr;
        }
        m.terms = 0;
    }
}

int cmm_class::polyfit(int channels, int terms, int mode)
{
    int p = 0;
    for (int i = 0; i < patch_count; i++)
        if (patch_usable(&patch[i], channels, mode))
            p++;
    g_os->printlog("polyfit mode=%d channels=%d terms=%d patches=%d", mode, channels, terms, p);
    // A fit needs more patches than terms; the result of one with fewer is not a model.
    if (channels < 3 || channels > 5 || terms < 1 || p <= terms) {
        g_os->printerror("polyfit mode=%d channels=%d terms=%d patches=%d failed", mode,
                         channels, terms, p);
        return QF_FAILED;
    }
    support_matrix *x = g_support->matrix_alloc(terms, p);
    support_matrix *target[3] = {nullptr, nullptr, nullptr};
    support_matrix *coef[3] = {nullptr, nullptr, nullptr};
    bool ok = x != nullptr;
    for (int i = 0; i < 3 && ok; i++) {
        target[i] = g_support->matrix_alloc(1, p);
        coef[i] = g_support->matrix_alloc(1, terms);
        ok = target[i] && coef[i];
    }
    auto release = [&](bool models) {
        g_support->matrix_free(x);
        for (int i = 0; i < 3; i++) {
            g_support->matrix_free(target[i]);
            if (models)
                g_support->matrix_free(coef[i]);
        }
    };
    if (!ok) {
        release(true);
        return QF_NO_MEMORY;
    }
    const term_set &s = terms_of(channels);
    int row = 0;
    for (int i = 0; i < patch_count; i++) {
        const multichannel_ink &pt = patch[i];
        if (!patch_usable(&pt, channels, mode))
            continue;
        double v[5];
        v[0] = pt.ink[CMM_INK_C] / 255.0;
        v[1] = pt.ink[CMM_INK_M] / 255.0;
        v[2] = pt.ink[CMM_INK_Y] / 255.0;
        v[3] = channels == 4 ? pt.ink[CMM_INK_K] / 255.0 : pt.ink[CMM_INK_LC] / 255.0;
        v[4] = pt.ink[CMM_INK_LM] / 255.0;
        double *xr = x->elements + (size_t)row * terms;
        for (int t = 0; t < terms; t++) {
            double value = 0;
            if (t < s.count) {
                value = 1;
                for (int k = 0; k < channels; k++)
                    value *= support::power(v[k], s.exp[t][k]);
            }
            xr[t] = value;
        }
        for (int c = 0; c < 3; c++)
            target[c]->elements[row] = pt.colour[c] / 1000.0;
        row++;
    }
    // An exact zero stops the fit as failed; so does a residual that is not a number.
    double residual = 0;
    bool finite = true;
    for (int c = 0; c < 3; c++) {
        residual = g_support->matrix_fit(x, target[c], coef[c]);
        if (!std::isfinite(residual)) {
            finite = false;
            break;
        }
        if (residual == 0)
            break;
    }
    if (residual == 0 || !finite) {
        g_os->printerror("polyfit mode=%d channels=%d terms=%d patches=%d failed", mode,
                         channels, terms, p);
        release(true);
        return QF_FAILED;
    }
    release(false);
    cmm_poly_model &slot = model[model_slot(channels, mode)];
    for (int c = 0; c < 3; c++) {
        g_support->matrix_free(slot.coef[c]);
        slot.coef[c] = coef[c];
    }
    slot.terms = (int16_t)terms;
    return 0;
}
