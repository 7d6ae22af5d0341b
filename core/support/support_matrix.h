// The dense matrix of doubles that the support object's matrix services work on (product,
// transpose, inversion and least-squares fit).
#ifndef QF_SUPPORT_SUPPORT_MATRIX_H
#define QF_SUPPORT_SUPPORT_MATRIX_H

#include <cstdint>

// A matrix of columns x rows doubles, stored row after row: the element of column c and
// row r is elements[c + r * columns]. Made by support::matrix_alloc, whose element array
// is not cleared; released by support::matrix_free.
struct support_matrix {
    uint16_t columns;
    uint16_t rows;
    double *elements;
};

#endif
