// Tests of the polynomial printer models: the numbering and size of the term sets, the fit
// into the model slots with its failures, and the prediction quality on the synthetic printer.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "synthetic_printer.h"

namespace {

using qf_test::colour_table;
using qf_test::make_engine;

// The tests share engine_test's env_, whose log the failure test reads. Each test builds its own
// colour_table and engine, fits with polyfit() and reads the result from e->model;
// free_work_tables() is called by hand before the engine goes.
class Polyfit : public qf_test::engine_test {};

// Exponents of a term, read back from its value at the primes 2, 3, 5, 7, 11.
std::vector<int> exponents(double value, int vars)
{
    // Unique factorisation makes the value a full record of the monomial: for three variables a^2b
    // is 4 * 3 = 12 and comes back as {2, 1, 0}.
    const int primes[5] = {2, 3, 5, 7, 11};
    std::vector<int> e(vars, 0);
    long long v = std::llround(value);
    // The v > 0 test ends the loop for a term of value 0, which every prime divides. A zero
    // therefore gives all-zero exponents, the same as the constant term 1, so numbers outside a
    // set are checked by value and not by exponents.
    for (int i = 0; i < vars; i++)
        while (v > 0 && v % primes[i] == 0) {
            v /= primes[i];
            e[i]++;
        }
    return e;
}

// Evaluates term n at the primes so that exponents() can factor it again. A vars other than 3 or 4
// selects the five-variable set.
double term(int vars, int n)
{
    const double v[5] = {2, 3, 5, 7, 11};
    return vars == 3 ? cmm_class::poly_term3(n, v)
                     : vars == 4 ? cmm_class::poly_term4(n, v) : cmm_class::poly_term5(n, v);
}

// Total degree as the sum of the exponents: a^2b gives 12, then {2, 1, 0}, then 3. A term of value
// 0 also yields 0, so the result means something only inside the set.
int degree(int vars, int n)
{
    int d = 0;
    for (int x : exponents(term(vars, n), vars))
        d += x;
    return d;
}

TEST_F(Polyfit, TermNumbering)
{
    // The first twenty terms of three channels: 1, a, b, c, a^2, ab, b^2, ac, bc, c^2, a^3,
    // a^2b, ab^2, b^3, a^2c, abc, b^2c, ac^2, bc^2, c^3.
    const int first[20][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                              {1, 1, 0}, {0, 2, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 2},
                              {3, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 3, 0}, {2, 0, 1},
                              {1, 1, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {0, 0, 3}};
    for (int n = 0; n < 20; n++) {
        std::vector<int> e = exponents(term(3, n), 3);
        EXPECT_EQ(e, std::vector<int>(first[n], first[n] + 3)) << "term " << n;
    }
    // The last terms and the first number outside each set.
    EXPECT_EQ(exponents(term(3, 63), 3), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(term(3, 64), 0);
    EXPECT_EQ(exponents(term(4, 99), 4), (std::vector<int>{3, 3, 3, 0}));
    EXPECT_EQ(term(4, 100), 0);
    EXPECT_NE(term(5, 383), 0);
    EXPECT_EQ(term(5, 384), 0);
    EXPECT_EQ(term(3, -1), 0);
    // Set sizes: every term inside the set is a distinct monomial.
    for (int vars : {3, 4, 5}) {
        int size = vars == 3 ? 64 : vars == 4 ? 100 : 384;
        // Different values at the primes mean different monomials, so comparing each value with
        // the earlier ones finds a repeated term.
        std::vector<double> seen;
        for (int n = 0; n < size; n++) {
            double t = term(vars, n);
            ASSERT_GT(t, 0) << vars << " " << n;
            for (double s : seen)
                ASSERT_NE(s, t);
            seen.push_back(t);
            if (n > 0) {
                // A fit with fewer terms takes the first ones of the numbering, so the degree must
                // not fall from one term to the next; otherwise a short model would hold high
                // powers while lacking lower ones.
                EXPECT_GE(degree(vars, n), degree(vars, n - 1));
            }
        }
    }
    // The prefixes the generation uses end where the Parts say.
    struct prefix {
        // last_degree belongs to term terms - 1, the last one kept, and next_degree to the first
        // one left out. Different values mean the prefix ends with a complete degree (32 terms: 4,
        // then 5); equal ones mean it cuts through a degree, as 40 terms do in degree 5.
        int vars, terms, last_degree, next_degree;
    } prefixes[] = {
        {3, 32, 4, 5},  // all terms up to degree 4
        {3, 40, 5, 5},
        {3, 52, 6, 6},
        {4, 57, 4, 5},  // all terms up to degree 4
        {5, 70, 4, 4},  // degree 3 and the first 14 of degree 4
    };
    for (const prefix &p : prefixes) {
        SCOPED_TRACE(p.terms);
        EXPECT_EQ(degree(p.vars, p.terms - 1), p.last_degree);
        EXPECT_EQ(degree(p.vars, p.terms), p.next_degree);
    }
    // Five variables have 8 * 7 * 6 / 6 = 56 monomials up to degree 3, which are the terms 0 to
    // 55; the 70-term prefix therefore adds 14 of degree 4.
    EXPECT_EQ(degree(5, 55), 3);
    EXPECT_EQ(degree(5, 56), 4);
}

// A CMY patch set whose colours are a known ten-term polynomial of the inks (0.6 x the
// coefficients, so the values stay below the daylight white's limit).
std::vector<patch_record> polynomial_patches(const double coef[3][10], int count_limit = 729)
{
    std::vector<patch_record> out;
    // Nine levels per ink give 9^3 = 729 patches, the default limit. The last step is 31 and not
    // 32, so that full ink is exactly 255.
    const int nine[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (int c : nine)
        for (int m : nine)
            for (int y : nine) {
                // Yellow runs fastest, so a small limit keeps a corner of the grid: 5 patches
                // differ in yellow alone, and 32 patches all have c = 0 and m of at most 96.
                if ((int)out.size() == count_limit)
                    return out;
                patch_record p{};
                p.device[1] = (uint8_t)c;
                p.device[2] = (uint8_t)m;
                p.device[3] = (uint8_t)y;
                const double v[3] = {c / 255.0, m / 255.0, y / 255.0};
                for (int k = 0; k < 3; k++) {
                    double s = 0;
                    for (int t = 0; t < 10; t++)
                        s += coef[k][t] * cmm_class::poly_term3(t, v);
                    // Stored values are whole thousandths of what the model predicts: a constant
                    // of 0.9 is stored as 540 and fitted as 0.54. Rounding adds an error of up to
                    // 0.0005 in model units.
                    p.values[k] = (int16_t)std::lround(600 * s);
                }
                out.push_back(p);
            }
    return out;
}

std::unique_ptr<cmm_class> loaded(colour_table &t)
{
    auto e = make_engine();
    // EXPECT and not ASSERT, because ASSERT macros return void and can't be used in a function
    // that returns a value.
    EXPECT_EQ(e->alloc_work_tables(), 0);
    e->daylight = 5000;
    cmm_class::daylight_white(e->daylight_white_xyz, 5000);
    e->measurement_condition = 2;
    e->multi3c_mode = 0;
    e->multichannel_mode = 0;
    e->patch_ink_limit = 2000;
    // Loading comes last, once the work tables exist and the settings above are in place.
    e->load_patches(&t.table);
    return e;
}

// One row per colour value, with the columns in the order of the term numbering: 1, a, b, c, a^2,
// ab, b^2, ac, bc, c^2. known[0][4] = 0.2 is thus the a^2 coefficient of the first value.
const double known[3][10] = {{0.9, -0.3, 0.1, 0.05, 0.2, -0.1, 0.04, 0.03, 0.02, 0.01},
                             {0.8, 0.1, -0.35, 0.05, 0.01, 0.02, 0.15, 0.03, -0.05, 0.02},
                             {0.7, 0.05, 0.1, -0.3, 0.02, 0.01, 0.03, -0.02, 0.01, 0.12}};

TEST_F(Polyfit, KnownModelIsRecoveredIntoItsSlot)
{
    colour_table t(3, 3);
    t.set_patches(polynomial_patches(known));
    auto e = loaded(t);
    // 729 shows that loading dropped no patch, so the fit sees the whole grid.
    ASSERT_EQ(e->patch_count, 729);
    ASSERT_EQ(e->polyfit(3, 10, 0), 0);
    const cmm_poly_model &m = e->model[CMM_MODEL_CMY];
    ASSERT_EQ(m.terms, 10);
    // The tolerance leaves room for the rounding of the stored patch values to integers, which
    // keeps even an exact polynomial from coming back exactly.
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 10; i++)
            EXPECT_NEAR(m.coef[k]->elements[i], 0.6 * known[k][i], 2e-3) << k << " " << i;
    // The evaluation reproduces a patch colour.
    const double v[3] = {128 / 255.0, 64 / 255.0, 255 / 255.0};
    double out[3];
    e->poly_eval(&m, 3, v, out);
    for (int k = 0; k < 3; k++) {
        double s = 0;
        for (int i = 0; i < 10; i++)
            s += known[k][i] * cmm_class::poly_term3(i, v);
        EXPECT_NEAR(out[k], 0.6 * s, 1e-3);
    }
    e->free_work_tables();
}

TEST_F(Polyfit, ModesFillTheirSlots)
{
    // Odd modes go to the grey slots, and modes 4 and 5 to the set 1 slots. The exceptions are
    // mode 2, which shares the slot of mode 0, and five channels, where mode 4 lands in the same
    // slot as mode 0.
    struct row {
        int channels, mode, slot;
    } cases[] = {
        {3, 0, CMM_MODEL_CMY},       {3, 1, CMM_MODEL_CMY_GREY},
        {3, 4, CMM_MODEL_CMY_SET1},  {3, 5, CMM_MODEL_CMY_SET1_GREY},
        {3, 2, CMM_MODEL_CMY},       {4, 0, CMM_MODEL_KCMY},
        {4, 1, CMM_MODEL_KCMY_GREY}, {4, 4, CMM_MODEL_KCMY_SET1},
        {4, 5, CMM_MODEL_KCMY_SET1_GREY},
        {5, 0, CMM_MODEL_LIGHT},     {5, 4, CMM_MODEL_LIGHT},
        {5, 1, CMM_MODEL_LIGHT_GREY},
    };
    qf_test::synthetic_printer printer;
    std::vector<patch_record> list = printer.patch_set(true);
    // Every patch twice, once as set 1, so the set modes have patches too.
    size_t n = list.size();
    // n is fixed before the loop because the list grows inside it, and p is a copy because
    // push_back may move the elements. Copying stops once the list holds 2000 patches.
    for (size_t i = 0; i < n && list.size() < 2000; i++) {
        patch_record p = list[i];
        p.device[6] = 1;
        list.push_back(p);
    }
    colour_table t(6, 4);
    t.set_patches(list);
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode);
        // A new engine for each case starts with empty slots, so the loop over all slots can show
        // that the fit wrote to one slot only.
        auto e = loaded(t);
        ASSERT_EQ(e->polyfit(c.channels, 4, c.mode), 0);
        for (int s = 0; s < CMM_MODEL_SLOTS; s++)
            EXPECT_EQ(e->model[s].terms, s == c.slot ? 4 : 0) << s;
        e->free_work_tables();
    }
}

TEST_F(Polyfit, FitsWithoutEnoughPatchesFailAndKeepTheSlot)
{
    colour_table t(3, 3);
    t.set_patches(polynomial_patches(known));
    auto e = loaded(t);
    // The same call succeeds on the full 729 patches, so the failures below come from the patch
    // sets and not from the settings.
    ASSERT_EQ(e->polyfit(3, 10, 0), 0);
    e->free_work_tables();

    struct row {
        // As many patches as terms is already too few: 32 patches for 32 terms must return -999.
        int patches, terms;
    } cases[] = {{32, 32}, {20, 32}, {5, 10}};
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << c.patches << " patches, " << c.terms << " terms");
        colour_table few(3, 3);
        few.set_patches(polynomial_patches(known, c.patches));
        auto f = loaded(few);
        env_->clear_log();
        EXPECT_EQ(f->polyfit(3, c.terms, 0), -999);
        EXPECT_EQ(f->model[CMM_MODEL_CMY].terms, 0);
        char line[96];
        std::snprintf(line, sizeof(line), "polyfit mode=0 channels=3 terms=%d patches=%d failed",
                      c.terms, c.patches);
        EXPECT_NE(env_->log().find(line), std::string::npos) << env_->log();
        f->free_work_tables();
    }

    // A singular design (every patch the same inks) fails instead of storing NaN.
    std::vector<patch_record> same(100, polynomial_patches(known, 2)[1]);
    // The repeated patch is the second of the grid, c 0, m 0, y 32. A hundred rows are more than
    // enough for 10 terms, so here the lack of variation is what stops the fit.
    colour_table flat(3, 3);
    flat.set_patches(same);
    auto g = loaded(flat);
    g->polyfit(3, 10, 0);
    EXPECT_EQ(g->model[CMM_MODEL_CMY].terms, 0);
    EXPECT_EQ(g->polyfit(3, 10, 0), -999);
    g->free_work_tables();
}

TEST_F(Polyfit, SyntheticPrinterIsPredicted)
{
    qf_test::synthetic_printer printer;
    colour_table t(6, 4);
    t.set_patches(printer.patch_set(true));
    auto e = loaded(t);
    e->intent = 1;
    // Must run before the fits: the predictions are turned back with logrgb_to_xyz, so the models
    // have to be fitted to log RGB values.
    e->patches_to_logrgb();
    ASSERT_EQ(e->polyfit(4, 57, 0), 0);
    ASSERT_EQ(e->polyfit(5, 70, 0), 0);

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ink(0, 255);
    const double *w = e->daylight_white_xyz;
    auto lab_of = [&](const double *xyz, double *lab) {
        // Scales each component from the daylight white to the D50 white, so unprinted white
        // becomes 96.422, 100, 82.521 and both Lab values compared below refer to the same white.
        e->xyz_to_lab(lab, xyz[0] * 96.422 / w[0], xyz[1] * 100 / w[1], xyz[2] * 82.521 / w[2]);
    };
    for (int channels : {4, 5}) {
        double sum = 0, worst = 0;
        int n = 0;
        // Counts accepted samples only: ink sums over 700 are drawn again, so each model is judged
        // on exactly 400 colours within that limit.
        while (n < 400) {
            double amounts[qf_test::SP_INKS] = {0};
            double v[5];
            int c = ink(rng), m = ink(rng), y = ink(rng), x = ink(rng), z = ink(rng);
            if (channels == 4) {
                if (c + m + y + x > 700)
                    continue;
                amounts[qf_test::SP_K] = x / 255.0;
                // The model takes its variables as C, M, Y and then K, although the slot's name
                // puts K first.
                v[3] = x / 255.0;
            } else {
                if (c + m + y + x + z > 700)
                    continue;
                amounts[qf_test::SP_LC] = x / 255.0;
                amounts[qf_test::SP_LM] = z / 255.0;
                v[3] = x / 255.0;
                v[4] = z / 255.0;
            }
            amounts[qf_test::SP_C] = c / 255.0;
            amounts[qf_test::SP_M] = m / 255.0;
            amounts[qf_test::SP_Y] = y / 255.0;
            v[0] = c / 255.0;
            v[1] = m / 255.0;
            v[2] = y / 255.0;
            double xyz[3], lab_true[3], rgb[3], xyz_model[3], lab_model[3];
            printer.measure(amounts, 5000, xyz);
            lab_of(xyz, lab_true);
            e->poly_eval(&e->model[channels == 4 ? CMM_MODEL_KCMY : CMM_MODEL_LIGHT], channels,
                         v, rgb);
            // Converts from model units to the scale of logrgb_to_xyz: a patch value stored as 540
            // is 0.54 in the model and 54 here.
            e->logrgb_to_xyz(xyz_model, rgb[0] * 100, rgb[1] * 100, rgb[2] * 100, 6.0);
            e->xyz_to_lab(lab_model, xyz_model[0], xyz_model[1], xyz_model[2]);
            cmsCIELab a = {lab_true[0], lab_true[1], lab_true[2]};
            cmsCIELab b = {lab_model[0], lab_model[1], lab_model[2]};
            double d = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
            sum += d;
            worst = d > worst ? d : worst;
            n++;
        }
        std::printf("synthetic printer, %d-channel model: mean dE00 %.3f, max %.3f, n=%d\n",
                    channels, sum / n, worst, n);
        // Only the mean is held to a limit; the largest difference is printed for information.
        EXPECT_LE(sum / n, 1.0);
    }
    e->free_work_tables();
}

} // namespace
