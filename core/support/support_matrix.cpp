// Matrix services of the support object: allocation from the tagged allocator, element
// access, product, transpose, Gauss-Jordan inversion and the least-squares fit.
#include "support/support_matrix.h"

#include <cmath>
#include <cstdio>

#include "support/support.h"
#include "system/os_class.h"

// Dense matrix arithmetic in which the caller allocates the result matrix beforehand with matching
// dimensions. Access, product, transpose, inversion and fit compare dimensions first, report a
// mismatch through g_os and then leave the target untouched. The fit is built from the others: it
// transposes, multiplies, inverts and multiplies again, passing its data through temporary
// matrices that it frees itself. Inversion works in a private copy, so its input stays unchanged.
static void matrix_error(const char *text)
{
    if (g_os)
        g_os->printerror(text);
}

// Does no range check, so callers must have compared the dimensions first. With 3 columns, column
// 1 of row 2 is element 1 + 2 * 3 = 7.
static inline double &at(support_matrix *m, int column, int row)
{
    return m->elements[column + (int64_t)row * m->columns];
}

static inline double at(const support_matrix *m, int column, int row)
{
    return m->elements[column + (int64_t)row * m->columns];
}

support_matrix *support::matrix_alloc(int columns, int rows)
{
    // The dimensions are stored in 16-bit fields; a larger value would be cut off there.
    if (columns < 0 || rows < 0 || columns > 0xFFFF || rows > 0xFFFF)
        return nullptr;
    uint64_t bytes = (uint64_t)columns * (uint64_t)rows * sizeof(double);
    // memalloc is given a 32-bit size, so the data plus two guards must fit in 32 bits. The
    // product is formed in 64 bits to make this test meaningful.
    if (bytes + 2 * guard_size > 0xFFFFFFFFull)
        return nullptr;
    support_matrix *m =
        (support_matrix *)memalloc(sizeof(support_matrix), "support::matrix_alloc(matrix)");
    if (!m)
        return nullptr;
    m->elements = (double *)memalloc((uint32_t)bytes, "support::matrix_alloc(data)");
    if (!m->elements) {
        // Without its data the header is useless; releasing it keeps a failed call from leaking.
        memfree(m);
        return nullptr;
    }
    m->columns = (uint16_t)columns;
    m->rows = (uint16_t)rows;
    return m;
}

void support::matrix_free(support_matrix *m)
{
    if (!m)
        return;
    memfree(m->elements);
    memfree(m);
}

double support::matrix_get(const support_matrix *m, int column, int row)
{
    if (!m || column < 0 || row < 0 || column >= m->columns || row >= m->rows) {
        matrix_error("support::matrix_get: index out of range");
        return 0;
    }
    return at(m, column, row);
}

void support::matrix_set(support_matrix *m, int column, int row, double value)
{
    if (!m || column < 0 || row < 0 || column >= m->columns || row >= m->rows) {
        matrix_error("support::matrix_set: index out of range");
        return;
    }
    at(m, column, row) = value;
}

// Computes c = a * b. For example, a with 3 columns and 2 rows times b with 1 column and 3 rows
// needs c with 1 column and 2 rows. c must be a separate matrix, because its cells are written
// while a and b are still being read.
void support::matrix_mult(const support_matrix *a, const support_matrix *b, support_matrix *c)
{
    if (!a || !b || !c || b->rows != a->columns || c->rows != a->rows ||
        b->columns != c->columns) {
        matrix_error("support::matrix_mult: wrong matrix dimensions");
        return;
    }
    for (int r = 0; r < c->rows; r++) {
        for (int col = 0; col < c->columns; col++) {
            double sum = 0;
            for (int k = 0; k < a->columns; k++)
                sum += at(a, k, r) * at(b, col, k);
            at(c, col, r) = sum;
        }
    }
}

// b must not be a, even when square: a cell would be overwritten before its mirror image is read.
void support::matrix_transpose(const support_matrix *a, support_matrix *b)
{
    if (!a || !b || b->rows != a->columns || b->columns != a->rows) {
        matrix_error("support::matrix_transpose: wrong matrix dimensions");
        return;
    }
    for (int r = 0; r < a->rows; r++)
        for (int col = 0; col < a->columns; col++)
            at(b, r, col) = at(a, col, r);
}

// Returns the determinant, or 0 with b unchanged when the dimensions differ, memory runs out or no
// usable pivot is found. b may be the same matrix as a, since it is written only after the work is
// done.
double support::matrix_invert(const support_matrix *a, support_matrix *b)
{
    if (!a || !b || a->columns != a->rows || b->columns != b->rows || a->columns != b->columns) {
        matrix_error("support::matrix_invert: wrong matrix dimensions");
        return 0;
    }
    int n = a->columns;
    // The work matrix holds a on the left and the identity on the right. Row operations that turn
    // the left half into the identity turn the right half into the inverse.
    support_matrix *w = matrix_alloc(2 * n, n);
    if (!w)
        return 0;
    int width = 2 * n;
    for (int r = 0; r < n; r++)
        for (int col = 0; col < n; col++) {
            at(w, col, r) = at(a, col, r);
            at(w, n + col, r) = col == r ? 1.0 : 0.0;
        }
    double det = 1;
    for (int k = 0; k < n; k++) {
        // Largest magnitude above 1e-7 in column k; on a tie the upper row stays.
        int pivot = -1;
        // The limit is absolute, so the scale of the input matters. A NaN fails the comparison and
        // is never chosen as pivot.
        double best = 1e-7;
        for (int r = k; r < n; r++) {
            double mag = std::fabs(at(w, k, r));
            if (mag > best) {
                best = mag;
                pivot = r;
            }
        }
        if (pivot < 0) {
            if (g_os)
                g_os->printlog("support::matrix_invert: matrix not invertible");
            matrix_free(w);
            return 0;
        }
        if (pivot != k) {
            for (int col = 0; col < width; col++) {
                double t = at(w, col, k);
                at(w, col, k) = at(w, col, pivot);
                at(w, col, pivot) = t;
            }
            // Each row swap flips the sign of the determinant. For rows (0, 2) and (4, 0) the swap
            // gives -1, and the pivots 4 and 2 make it -8.
            det = -det;
        }
        // Saved first, because the division loop turns this very element into 1.
        double p = at(w, k, k);
        for (int col = 0; col < width; col++)
            at(w, col, k) /= p;
        det *= p;
        for (int r = k + 1; r < n; r++) {
            double f = at(w, k, r);
            for (int col = 0; col < width; col++)
                at(w, col, r) -= f * at(w, col, k);
        }
    }
    // The left half now has ones on the diagonal and zeros below it. Going from the last column
    // back clears what is above, using rows that are already finished.
    for (int i = n - 1; i >= 1; i--) {
        for (int r = i - 1; r >= 0; r--) {
            double f = at(w, i, r);
            for (int col = 0; col < width; col++)
                at(w, col, r) -= f * at(w, col, i);
        }
    }
    for (int r = 0; r < n; r++)
        for (int col = 0; col < n; col++)
            at(b, col, r) = at(w, n + col, r);
    matrix_free(w);
    return det;
}

// Solves the normal equations: coefficients = inverse(xt * x) * xt * y. Returns the sum of squared
// deviations. Rows (1, 0), (1, 1), (1, 2) with y = 1, 3, 5 give coefficients 1 and 2 and, apart
// from rounding, residual 0.
double support::matrix_fit(const support_matrix *x, const support_matrix *y,
                           support_matrix *coefficients)
{
    if (!x || !y || !coefficients || y->columns != 1 || y->rows != x->rows ||
        coefficients->columns != 1 || coefficients->rows != x->columns) {
        matrix_error("support::matrix_fit: wrong matrix dimensions");
        return 0;
    }
    int m = x->columns, r = x->rows;
    support_matrix *xt = matrix_alloc(r, m);
    support_matrix *xtx = matrix_alloc(m, m);
    support_matrix *inv = matrix_alloc(m, m);
    support_matrix *pinv = matrix_alloc(r, m);
    support_matrix *fitted = matrix_alloc(1, r);
    double residual = 0;
    bool ok = xt && xtx && inv && pinv && fitted;
    if (ok) {
        matrix_transpose(x, xt);
        matrix_mult(xt, x, xtx);
        ok = matrix_invert(xtx, inv) != 0;
    }
    if (ok) {
        matrix_mult(inv, xt, pinv);
        matrix_mult(pinv, y, coefficients);
        matrix_mult(x, coefficients, fitted);
        for (int i = 0; i < r; i++) {
            double d = at(y, 0, i) - at(fitted, 0, i);
            residual += d * d;
        }
        // A near-singular system may still overflow; a fit never hands out NaN or infinity.
        ok = std::isfinite(residual);
        for (int i = 0; ok && i < m; i++)
            ok = std::isfinite(at(coefficients, 0, i));
    }
    // Failure clears the coefficients and returns 0, which an exact fit can return too.
    if (!ok) {
        for (int i = 0; i < m; i++)
            at(coefficients, 0, i) = 0;
        residual = 0;
    }
    // matrix_free accepts nullptr, so this also cleans up after a partly failed allocation.
    matrix_free(fitted);
    matrix_free(pinv);
    matrix_free(inv);
    matrix_free(xtx);
    matrix_free(xt);
    return residual;
}

void support::matrix_print(const support_matrix *m)
{
    if (!m || !g_os)
        return;
    uint32_t size = (uint32_t)m->columns * 40u + 1u;
    char *line = (char *)memalloc(size, "support::matrix_print(line)");
    if (!line)
        return;
    for (int r = 0; r < m->rows; r++) {
        size_t used = 0;
        line[0] = 0;
        // snprintf returns the length it wanted, so used can pass size when a long number is cut
        // off. The test then ends the row before size - used could wrap around.
        for (int col = 0; col < m->columns && used < size; col++) {
            int n = std::snprintf(line + used, size - used, "%f   ", at(m, col, r));
            if (n < 0)
                break;
            used += (size_t)n;
        }
        g_os->printlog_text(line);
    }
    memfree(line);
}
