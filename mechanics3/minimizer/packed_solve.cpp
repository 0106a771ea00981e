/*
 * Solves a small packed symmetric system after checking its input for null arrays and non-finite
 * numbers. Closed forms build an inverse in `work` and multiply it by b, while other orders go to
 * LAPACK on copies. Each success ends in printCheck, which reads A and b again, so x and `work`
 * must not overlap them.
 */
#include "mechanics3/minimizer/packed_solve.hpp"

#include "ZQUtils/utils/lapack.hpp"
#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

using namespace zq;

namespace zq {
namespace {

constexpr int closedFormOfThree = -3;

// Either triangle can be asked for: (0, 2) and (2, 0) both give index 2 * 3 / 2 + 0 = 3.
double element(const double* packed, int i, int j)
{
    return packed[std::max(i, j) * (std::max(i, j) + 1) / 2 + std::min(i, j)];
}

double rowTimes(const double* packed, int row, const double* v, int n)
{
    double sum = 0;
    for (int j = 0; j < n; ++j)
        sum += element(packed, row, j) * v[j];
    return sum;
}

// Refuses a determinant smaller than 1e-18 in size, whatever the scale of A, and then leaves
// `inverse` unwritten.
bool divideCofactors(std::initializer_list<double> cofactors, double det, double* inverse)
{
    if (det * det < 1e-36)
        return false;
    std::ranges::transform(cofactors, inverse, [&](double cofactor) { return cofactor / det; });
    return true;
}

// The inverse is packed like A: 2, 1, 3 has determinant 5 and gives 0.6, -0.2, 0.4.
bool invertInClosedForm(int order, const double* A, double* inverse)
{
    if (order == 1) {
        inverse[0] = 1 / A[0];
        return true;
    }
    const double a11 = A[0], a12 = A[1], a22 = A[2];
    if (order == 2)
        return divideCofactors({a22, -a12, a11}, a11 * a22 - a12 * a12, inverse);

    const double a13 = A[3], a23 = A[4], a33 = A[5];
    const double c11 = a22 * a33 - a23 * a23, c12 = a13 * a23 - a12 * a33, c13 = a12 * a23 - a13 * a22;
    return divideCofactors(
        {c11, c12, a11 * a33 - a13 * a13, c13, a12 * a13 - a11 * a23, a11 * a22 - a12 * a12},
        a11 * c11 + a12 * c12 + a13 * c13, inverse);
}

int solveWithLapack(int n, const double* A, double* x, const double* b, double* work, int* pivots)
{
    constexpr int illegalOrder = -2; // LAPACK's own answer, which it would give only after printing
    if (n < 1)
        return illegalOrder;
    // The size also serves as the leading dimension of x, which LAPACK requires to be at least n;
    // n (n + 1) / 2 is.
    const int size = n * (n + 1) / 2, one = 1;
    std::copy_n(A, size, work);
    std::copy_n(b, n, x);
    int info = 0;
    dspsv_("U", &n, &one, work, pivots, x, &size, &info, 1);
    return info;
}

void printCheck(int n, const double* A, const double* x, const double* b)
{
    ZQ_printf("DEBUG: TESTING SOLUTION:\n");
    for (int i = 0; i < n; ++i) {
        ZQ_printf("  [ ");
        for (int j = 0; j < n; ++j)
            ZQ_printf(" %12.4g", element(A, i, j));
        ZQ_printf(" ] [ %12.4g ] =  [ %12.4g / %12.4g ]\n", x[i], b[i], rowTimes(A, i, x, n));
    }
}

/// LAPACK would end the process over a matrix of NaNs, and the closed forms would answer NaN.
bool solvable(int n, const double* A, const double* b)
{
    const int order = n == closedFormOfThree ? 3 : n;
    if (!A || !b)
        return false;
    // An order below 1 has no elements to test and is left for solveWithLapack to refuse with -2.
    if (order < 1)
        return true;
    const auto finite = [](double v) { return std::isfinite(v); };
    return std::all_of(A, A + order * (order + 1) / 2, finite) && std::all_of(b, b + order, finite);
}

} // namespace

} // namespace zq

int solv_sym(int n, const double* A, double* x, const double* b, double* work, int* pivots)
{
    // Pivots may be null for the closed forms alone; a plain 3 goes to LAPACK and needs them.
    if (!zq::solvable(n, A, b) || !x || !work || (!pivots && n != 1 && n != 2 && n != closedFormOfThree))
        return 1;
    if (n == 1 || n == 2 || n == closedFormOfThree) {
        const int order = std::abs(n);
        if (!invertInClosedForm(order, A, work))
            return 1;
        for (int i = 0; i < order; ++i)
            x[i] = rowTimes(work, i, b, order);
    } else if (const int info = solveWithLapack(n, A, x, b, work, pivots)) {
        return info;
    }
    printCheck(n, A, x, b);
    return 0;
}

namespace zq {

} // namespace zq
