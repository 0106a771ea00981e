/*
 * Diagonalizes real symmetric matrices in place through LAPACK's dsyev_. The public span functions
 * differ only in the job letter they pass on; both go through decompose, which checks the input,
 * runs the solver and turns a failure of either step into NaN values. The 3 x 3 form wraps the
 * same route around fixed-size records.
 */
#include "property/auxil/eigen.hpp"

#include "ZQUtils/utils/lapack.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zq {
namespace {

bool hasFiniteLowerTriangle(std::span<const double> matrix, std::size_t n)
{
    // Entries above the diagonal are skipped, so a NaN there does not reject a matrix that the
    // solver can handle.
    for (std::size_t column = 0; column < n; ++column)
        for (std::size_t row = column; row < n; ++row)
            if (!std::isfinite(matrix[row + n * column]))
                return false;
    return true;
}

/// Householder reduction and shifted QR iteration. LAPACK's thresholds are relative to the matrix, so soft
/// modes are as accurate as stiff ones, and its iteration is bounded.
bool reduceAndIterate(const char* job, std::span<double> matrix, std::span<double> values)
{
    const int n = static_cast<int>(values.size());
    int info = 0;
    const auto solve = [&](double* work, int workSize) {
        dsyev_(job, "L", &n, matrix.data(), &n, values.data(), work, &workSize, &info, 1, 1);
    };
    // With this work size dsyev_ only reports its best size in the first work element, so the
    // second call still finds the matrix intact.
    constexpr int askForSize = -1;
    double bestSize = 0;
    solve(&bestSize, askForSize);
    std::vector<double> work(static_cast<std::size_t>(bestSize));
    solve(work.data(), static_cast<int>(work.size()));
    return info == 0;
}

bool decompose(const char* job, std::span<double> matrix, std::span<double> values)
{
    // LAPACK rejects a leading dimension of 0, so an empty matrix succeeds without reaching it.
    if (values.empty())
        return true;
    if (hasFiniteLowerTriangle(matrix, values.size()) && reduceAndIterate(job, matrix, values))
        return true;
    std::ranges::fill(values, std::numeric_limits<double>::quiet_NaN());
    return false;
}

} // namespace

bool diagonalize(std::span<double> matrix, std::span<double> values)
{
    return decompose("V", matrix, values);
}

bool findEigenvalues(std::span<double> matrix, std::span<double> values)
{
    return decompose("N", matrix, values);
}

Eigensystem3 diagonalize(const Mat3& symmetric)
{
    Eigensystem3 system{{}, symmetric};
    diagonalize(flat(system.vectors.rows), flat({&system.values, 1}));
    return system;
}

} // namespace zq
