// All eigenvalues and eigenvectors of a real symmetric matrix by Householder reduction to tridiagonal form
// and an explicitly shifted QR iteration, in work space that the caller provides.
#pragma once

#include <span>

namespace zq {

/// Work space for a matrix of order n: four arrays of n doubles, and two of n ints for the sorting
/// permutation. Without the ints the permutation is kept, as whole numbers, in the first two double arrays,
/// which are free by then.
struct TridiagonalWork {
    std::span<double> offDiagonal; ///< and the rotations
    std::span<double> diagonal;
    std::span<double> squares; ///< of the off-diagonal elements
    std::span<double> reflection;
    std::span<int> order, placed; ///< empty, or n each
};

/// The doubles that `splitWork` needs for order n; what the exported entries ask of a caller.
constexpr int tridiagonalWorkSize(int n)
{
    return 5 * n + 16;
}

/// Cuts a block of at least tridiagonalWorkSize(n) doubles into the arrays.
TridiagonalWork splitWork(std::span<double> block, int n);

/// `matrix` is n x n by columns; only its lower triangle is read. It is replaced by the unit eigenvectors,
/// one a column, in ascending order of `values`. The convergence test is absolute: an off-diagonal element
/// counts as zero once its square is 1e-18 or less. Answers false, with NaN for every value, when the matrix
/// is not finite or the iteration does not converge.
bool householderQr(int n, std::span<double> matrix, std::span<double> values, const TridiagonalWork& work);

/// The order that the process-wide work block of the exported solvers serves at present.
int sharedEigenScratchCapacity();

} // namespace zq
