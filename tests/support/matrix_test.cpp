// Tests of the matrix services: allocation, element access, product, transpose, inversion
// and the least-squares fit, checked against plain long double computations in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "support/support_matrix.h"

namespace {

// Builds small matrices through g_support, runs one matrix service on them and compares the result
// with values written out or recomputed in the test. The fixture's helpers fill and free the
// matrices, and the tests mostly read elements straight from the row-by-row storage, so the
// expected values do not lean on the service being tested. Refused calls are recognised by their
// text in the environment's log, which is cleared before a call whose message matters. Matrices
// are released before a test looks at the live block count, as that count includes the test's own
// matrices.
class Matrix : public qf_test::env_test {
protected:
    support_matrix *make(int columns, int rows, const std::vector<double> &values)
    {
        support_matrix *m = g_support->matrix_alloc(columns, rows);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function that returns a pointer. The values run row by row and must number
        // at least columns * rows.
        EXPECT_NE(m, nullptr);
        if (m)
            for (int i = 0; i < columns * rows; i++)
                m->elements[i] = values[i];
        return m;
    }
    // The generator is taken by reference, so successive calls continue one sequence and give
    // different matrices, while the fixed seed in each test repeats them from run to run.
    support_matrix *random_matrix(std::mt19937 &rng, int columns, int rows)
    {
        std::uniform_real_distribution<double> d(-1, 1);
        std::vector<double> v((size_t)columns * rows);
        for (auto &x : v)
            x = d(rng);
        return make(columns, rows, v);
    }
    void release(std::initializer_list<support_matrix *> list)
    {
        for (support_matrix *m : list)
            g_support->matrix_free(m);
    }
};

// Unchecked access to the row-by-row layout: in a matrix of 3 columns, column 2 of row 1 is
// element 2 + 1 * 3 = 5.
double el(const support_matrix *m, int c, int r)
{
    return m->elements[c + r * m->columns];
}

// Determinant by cofactor expansion along the first row, in long double: an independent
// computation for the small sizes used here.
long double cofactor_det(const std::vector<long double> &a, int n)
{
    if (n == 1)
        return a[0];
    long double det = 0;
    for (int col = 0; col < n; col++) {
        // The minor leaves out row 0 and column col and keeps the row-by-row order with n - 1
        // columns, which the recursive call relies on. For n = 3 and col = 1 it takes elements 3,
        // 5, 6 and 8.
        std::vector<long double> minor;
        for (int r = 1; r < n; r++)
            for (int c = 0; c < n; c++)
                if (c != col)
                    minor.push_back(a[c + r * n]);
        long double term = a[col] * cofactor_det(minor, n - 1);
        // Signs alternate from plus at column 0: {1, 2, 3, 4} gives 1 * 4 - 2 * 3 = -2.
        det += col % 2 ? -term : term;
    }
    return det;
}

TEST_F(Matrix, AllocAndFreeUseTwoTaggedBlocks)
{
    support_matrix *m = g_support->matrix_alloc(3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->columns, 3);
    EXPECT_EQ(m->rows, 2);
    // One block holds the matrix structure and the other its elements.
    EXPECT_EQ(g_support->live_blocks(), 2);
    // The elements are not cleared: they read as 0xFF bytes.
    unsigned char raw[6 * sizeof(double)];
    // Compared as bytes, since a double of all one-bits is a NaN and would not even equal itself.
    std::memcpy(raw, m->elements, sizeof(raw));
    for (unsigned char b : raw)
        EXPECT_EQ(b, 0xFF);
    // The usage listing is taken while both blocks are still live, so that their tags can appear
    // in it.
    g_support->print_memory_usage(1);
    EXPECT_NE(env_->log().find("support::matrix_alloc(matrix)"), std::string::npos);
    EXPECT_NE(env_->log().find("support::matrix_alloc(data)"), std::string::npos);
    g_support->matrix_free(m);
    // Freeing null is accepted and must leave the block count at zero.
    g_support->matrix_free(nullptr);
    EXPECT_EQ(g_support->live_blocks(), 0);
    EXPECT_EQ(g_support->matrix_alloc(70000, 1), nullptr);
    EXPECT_EQ(g_support->matrix_alloc(-1, 1), nullptr);
}

TEST_F(Matrix, GetAndSetCheckTheRange)
{
    support_matrix *m = make(3, 2, {1, 2, 3, 4, 5, 6});
    // Column 2 of row 1 is element 5, the last of the six values.
    EXPECT_EQ(g_support->matrix_get(m, 2, 1), 6);
    g_support->matrix_set(m, 1, 1, 9);
    EXPECT_EQ(m->elements[4], 9);
    EXPECT_EQ(env_->log(), "");
    // Each pair is just outside one edge. Column 3 of row 0 would compute element 3, which lies
    // inside the storage, so a check of the computed index alone would let it through.
    const int bad[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}};
    for (const auto &b : bad) {
        env_->clear_log();
        EXPECT_EQ(g_support->matrix_get(m, b[0], b[1]), 0);
        EXPECT_NE(env_->log().find("ERROR:\nsupport::matrix_get: index out of range"),
                  std::string::npos);
        env_->clear_log();
        g_support->matrix_set(m, b[0], b[1], 99);
        EXPECT_NE(env_->log().find("ERROR:\nsupport::matrix_set: index out of range"),
                  std::string::npos);
    }
    // No element starts as 99, so a refused write that still landed somewhere would show here.
    for (int i = 0; i < 6; i++)
        EXPECT_NE(m->elements[i], 99);
    release({m});
}

TEST_F(Matrix, WrongDimensionsComputeNothing)
{
    support_matrix *a = make(3, 2, {1, 2, 3, 4, 5, 6});
    support_matrix *sq = make(2, 2, {1, 2, 3, 4});
    // Filled with 7 so that a result written in spite of the refusal can be seen afterwards.
    support_matrix *out = make(2, 3, {7, 7, 7, 7, 7, 7});
    support_matrix *col3 = make(1, 3, {1, 2, 3});
    struct dim_case {
        const char *message;
        std::function<void()> call;
    };
    // In order: A has 3 columns but B 2 rows; the transpose of a needs 2 columns and 3 rows; a is
    // not square; the result differs in size from the square input; the fit has 2 rows of terms
    // but 3 values.
    const dim_case cases[] = {
        {"support::matrix_mult: wrong matrix dimensions",
         [&] { g_support->matrix_mult(a, sq, out); }},
        {"support::matrix_transpose: wrong matrix dimensions",
         [&] { g_support->matrix_transpose(a, sq); }},
        {"support::matrix_invert: wrong matrix dimensions",
         [&] { EXPECT_EQ(g_support->matrix_invert(a, out), 0); }},
        {"support::matrix_invert: wrong matrix dimensions",
         [&] { EXPECT_EQ(g_support->matrix_invert(sq, out), 0); }},
        {"support::matrix_fit: wrong matrix dimensions",
         [&] { EXPECT_EQ(g_support->matrix_fit(a, col3, col3), 0); }},
    };
    for (const dim_case &c : cases) {
        env_->clear_log();
        c.call();
        EXPECT_NE(env_->log().find(std::string("ERROR:\n") + c.message), std::string::npos)
            << c.message;
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out->elements[i], 7);
    EXPECT_EQ(sq->elements[0], 1);
    release({a, sq, out, col3});
}

TEST_F(Matrix, ProductAndTransposeMatchPlainLoops)
{
    std::mt19937 rng(9);
    // Columns of A, rows of A, columns of B. {2, 3, 4} multiplies a 2-column, 3-row A by a
    // 4-column, 2-row B into a product of 4 columns and 3 rows.
    const int shapes[][3] = {{1, 1, 1}, {2, 3, 4}, {5, 1, 3}, {7, 6, 2}};
    for (const auto &s : shapes) {
        // A has s[0] columns and s[1] rows, B s[2] columns and s[0] rows.
        support_matrix *a = random_matrix(rng, s[0], s[1]);
        support_matrix *b = random_matrix(rng, s[2], s[0]);
        support_matrix *c = g_support->matrix_alloc(s[2], s[1]);
        support_matrix *t = g_support->matrix_alloc(s[1], s[0]);
        g_support->matrix_mult(a, b, c);
        g_support->matrix_transpose(a, t);
        for (int r = 0; r < s[1]; r++)
            for (int col = 0; col < s[2]; col++) {
                long double sum = 0;
                for (int k = 0; k < s[0]; k++)
                    sum += (long double)el(a, k, r) * el(b, col, k);
                EXPECT_NEAR(el(c, col, r), (double)sum, 1e-12);
            }
        // Transposing only moves values, so equality is exact here, while the product above needs
        // a tolerance for rounding.
        for (int r = 0; r < s[1]; r++)
            for (int col = 0; col < s[0]; col++)
                EXPECT_EQ(el(t, r, col), el(a, col, r));
        release({a, b, c, t});
    }
    EXPECT_EQ(env_->log(), "");
}

TEST_F(Matrix, InvertEdgeCases)
{
    // The exchange matrix swaps rows once: determinant -1, inverse equal to itself.
    support_matrix *swap = make(2, 2, {0, 1, 1, 0});
    // Starts with values that differ from the inverse, so the comparison below proves that it was
    // written.
    support_matrix *inv = make(2, 2, {5, 5, 5, 5});
    // The return value is the determinant, 0 * 0 - 1 * 1 = -1. The zero in the top left corner
    // cannot serve as a divisor, so plain elimination without a row exchange would fail.
    EXPECT_EQ(g_support->matrix_invert(swap, inv), -1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(inv->elements[i], swap->elements[i]);
    EXPECT_EQ(env_->log(), "");

    // Elements all below 1e-7, and a plainly singular matrix: determinant 0, B unchanged,
    // a plain log line (not an error).
    const std::vector<double> singular[] = {{5e-8, -9e-8, 1e-8, 2e-8}, {1, 2, 2, 4}};
    // The first matrix has the determinant 5e-8 * 2e-8 + 9e-8 * 1e-8 = 1.9e-15, which is not zero,
    // yet it must be treated as not invertible. The second gives exactly 1 * 4 - 2 * 2 = 0.
    for (const auto &values : singular) {
        support_matrix *m = make(2, 2, values);
        support_matrix *b = make(2, 2, {5, 5, 5, 5});
        env_->clear_log();
        EXPECT_EQ(g_support->matrix_invert(m, b), 0);
        // The whole log is compared, so an ERROR prefix or a second message would fail.
        EXPECT_EQ(env_->log(), "support::matrix_invert: matrix not invertible\n");
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(b->elements[i], 5);
        release({m, b});
    }
    release({swap, inv});
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Matrix, InverseTimesMatrixIsIdentity)
{
    std::mt19937 rng(1109);
    for (int n = 1; n <= 7; n++) {
        for (int round = 0; round < 5; round++) {
            SCOPED_TRACE("n " + std::to_string(n));
            // Diagonally weighted random matrices stay well conditioned.
            support_matrix *a = random_matrix(rng, n, n);
            for (int i = 0; i < n; i++)
                a->elements[i + i * n] += 3;
            support_matrix *b = g_support->matrix_alloc(n, n);
            double det = g_support->matrix_invert(a, b);
            // Copied after the inversion, and a is used again in the products below, so the test
            // also depends on matrix_invert leaving its input unchanged.
            std::vector<long double> la(a->elements, a->elements + n * n);
            long double want_det = cofactor_det(la, n);
            // The tolerance scales with the determinant, whose size grows with n.
            EXPECT_NEAR(det, (double)want_det, 1e-9 * std::fabs((double)want_det));
            for (int r = 0; r < n; r++)
                for (int c = 0; c < n; c++) {
                    // Both orders are multiplied out, the inverse on the right and on the left.
                    long double ab = 0, ba = 0;
                    for (int k = 0; k < n; k++) {
                        ab += (long double)el(a, k, r) * el(b, c, k);
                        ba += (long double)el(b, k, r) * el(a, c, k);
                    }
                    EXPECT_NEAR((double)ab, r == c ? 1.0 : 0.0, 1e-12);
                    EXPECT_NEAR((double)ba, r == c ? 1.0 : 0.0, 1e-12);
                }
            release({a, b});
        }
    }
}

TEST_F(Matrix, FitSolvesTheNormalEquations)
{
    // The points (0, 1), (1, 3), (2, 5) with the columns 1 and x: y = 1 + 2x exactly.
    support_matrix *x = make(2, 3, {1, 0, 1, 1, 1, 2});
    support_matrix *y = make(1, 3, {1, 3, 5});
    support_matrix *c = g_support->matrix_alloc(1, 2);
    // The points lie on the line, so the returned sum of squared residuals is zero up to rounding.
    EXPECT_NEAR(g_support->matrix_fit(x, y, c), 0, 1e-20);
    EXPECT_NEAR(c->elements[0], 1, 1e-12);
    EXPECT_NEAR(c->elements[1], 2, 1e-12);
    release({x, y, c});

    // Over-determined random fits: the residual is orthogonal to every column (the normal
    // equations), and the returned sum is the sum of squared residuals.
    std::mt19937 rng(77);
    // Terms, then points. There are more points than terms and the values are random, so no exact
    // fit is expected and the sum must come out above zero.
    const int shapes[][2] = {{1, 4}, {3, 10}, {5, 40}};
    for (const auto &s : shapes) {
        int m = s[0], r = s[1];
        support_matrix *xm = random_matrix(rng, m, r);
        support_matrix *ym = random_matrix(rng, 1, r);
        support_matrix *cm = g_support->matrix_alloc(1, m);
        double sum = g_support->matrix_fit(xm, ym, cm);
        std::vector<long double> resid((size_t)r);
        long double want = 0;
        for (int i = 0; i < r; i++) {
            long double fit = 0;
            for (int k = 0; k < m; k++)
                fit += (long double)el(xm, k, i) * cm->elements[k];
            resid[(size_t)i] = el(ym, 0, i) - fit;
            want += resid[(size_t)i] * resid[(size_t)i];
        }
        EXPECT_NEAR(sum, (double)want, 1e-12);
        EXPECT_GT(sum, 0);
        // If a column still had a non-zero product with the residual, changing its coefficient
        // slightly would lower the sum, and the fit would not be the least one.
        for (int k = 0; k < m; k++) {
            long double dot = 0;
            for (int i = 0; i < r; i++)
                dot += (long double)el(xm, k, i) * resid[(size_t)i];
            EXPECT_NEAR((double)dot, 0, 1e-12) << "column " << k;
        }
        release({xm, ym, cm});
    }
    // Also shows that the fits gave back whatever blocks they took for their own work.
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Matrix, FailedFitGivesZeroAndNoNaN)
{
    // Fewer points than terms, and two equal columns: the normal matrix is singular.
    struct fit_case {
        const char *what;
        int m, r;
        std::vector<double> x, y;
    };
    // For the equal columns each entry of the normal matrix is 1 + 4 + 9 = 14, so its determinant
    // is 14 * 14 - 14 * 14 = 0. Two points with three terms give a 3 by 3 normal matrix of rank 2
    // at most.
    const fit_case cases[] = {
        {"two points, three terms", 3, 2, {1, 0, 0, 1, 1, 1}, {1, 2}},
        {"equal columns", 2, 3, {1, 1, 2, 2, 3, 3}, {1, 2, 4}},
        {"all zero", 2, 3, {0, 0, 0, 0, 0, 0}, {1, 2, 4}},
    };
    for (const fit_case &f : cases) {
        SCOPED_TRACE(f.what);
        support_matrix *x = make(f.m, f.r, f.x);
        support_matrix *y = make(1, f.r, f.y);
        support_matrix *c = g_support->matrix_alloc(1, f.m);  // 0xFF bytes: NaN
        EXPECT_EQ(g_support->matrix_fit(x, y, c), 0);
        // A coefficient left unwritten would still be NaN, which does not equal 0. The return
        // value alone would not tell, since an exact fit also has a sum of zero.
        for (int k = 0; k < f.m; k++)
            EXPECT_EQ(c->elements[k], 0) << "coefficient " << k;
        release({x, y, c});
    }
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Matrix, PrintLogsOneLinePerRow)
{
    support_matrix *m = make(2, 2, {1, 2.5, -3, 0});
    g_support->matrix_print(m);
    // Every number has six decimals and is followed by three spaces, including the last in its
    // row.
    EXPECT_EQ(env_->log(), "1.000000   2.500000   \n-3.000000   0.000000   \n");
    release({m});
}

} // namespace
