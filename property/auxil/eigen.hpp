// All eigenvalues and eigenvectors of a real symmetric matrix.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <span>

namespace zq {

/// `matrix` is n x n by columns, n being the size of `values`; only its lower triangle is read. It is
/// replaced by the unit eigenvectors, one a column, in ascending order of `values`. Answers false, with NaN
/// for every value, when the matrix is not finite or the iteration does not converge.
bool diagonalize(std::span<double> matrix, std::span<double> values);

/// The same without the vectors, at a fraction of the cost. `matrix` is destroyed.
bool findEigenvalues(std::span<double> matrix, std::span<double> values);

struct Eigensystem3 {
    Vec3 values;  ///< ascending
    Mat3 vectors; ///< one a row
};

Eigensystem3 diagonalize(const Mat3& symmetric);

} // namespace zq
