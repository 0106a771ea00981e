/*
 * Builds the six mass-weighted rigid motions of a molecule and projects them out of a matrix. The
 * vectors lie one after another, which to BLAS is a column-major matrix V with one motion a
 * column. P = 1 - V Vᵀ is a projector only if those columns are orthogonal, so the centre should
 * be that of mass and the axes principal, as the overload that calls inertiaOf makes them.
 */
#include "property/auxil/rigid_motions.hpp"

#include "ZQUtils/utils/lapack.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace zq {
namespace {

void normaliseUnlessVanishing(std::span<double> vector)
{
    const double square = std::inner_product(vector.begin(), vector.end(), vector.begin(), 0.0);
    // A length up to 1e-4 is left alone: scaling it up would make a full direction out of rounding
    // noise.
    if (square <= 1e-8)
        return;
    const double factor = 1 / std::sqrt(square);
    for (double& element : vector)
        element *= factor;
}

} // namespace

std::vector<double> rigidMotions(std::span<const Vec3> bohr, std::span<const double> masses, Vec3 centre,
                                 const Mat3& axes)
{
    const std::size_t n = 3 * bohr.size();
    std::vector<double> motions(rigidMotionCount * n);
    for (std::size_t atom = 0; atom < bohr.size(); ++atom) {
        const double root = std::sqrt(masses[atom]);
        const Vec3 p = root * (axes * (bohr[atom] - centre));
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3, last = (k + 2) % 3;
            // Axis k crossed with the position, from components along the axes: for k = 0, p[1]
            // times axis 2 less p[2] times axis 1.
            const Vec3 turn = p[next] * axes[last] - p[last] * axes[next];
            motions[k * n + 3 * atom + k] = root;
            for (int i = 0; i < 3; ++i)
                motions[(3 + k) * n + 3 * atom + i] = turn[i];
        }
    }
    for (int k = 0; k < rigidMotionCount; ++k)
        normaliseUnlessVanishing(std::span(motions).subspan(k * n, n));
    return motions;
}

std::vector<double> rigidMotions(std::span<const Vec3> bohr, std::span<const double> masses, bool linear)
{
    const Inertia inertia = inertiaOf(bohr, masses);
    std::vector<double> motions = rigidMotions(bohr, masses, inertia.centre, inertia.axes);
    if (linear) {
        // Moments ascend, so the first rotation after the three translations is about the
        // molecular axis.
        constexpr int aboutLeastMoment = 3;
        const std::size_t n = 3 * bohr.size();
        std::ranges::fill(std::span(motions).subspan(aboutLeastMoment * n, n), 0.0);
    }
    return motions;
}

void projectOut(std::span<const double> motions, std::span<double> matrix)
{
    const int n = static_cast<int>(motions.size() / rigidMotionCount), k = rigidMotionCount;
    // BLAS rejects a leading dimension of zero.
    if (n == 0)
        return;
    const double one = 1, minusOne = -1, zero = 0;
    const double* v = motions.data();
    double* h = matrix.data();
    std::vector<double> product(motions.size());

    // Two updates of rank six, H - (H V) Vᵀ and then H - V (Vᵀ H), in place of two full matrix products.
    dgemm_("N", "N", &n, &k, &n, &one, h, &n, v, &n, &zero, product.data(), &n, 1, 1);
    dgemm_("N", "T", &n, &n, &k, &minusOne, product.data(), &n, v, &n, &one, h, &n, 1, 1);
    // The matrix is H P by now; the buffer is reused, as six rows by n columns.
    dgemm_("T", "N", &k, &n, &n, &one, v, &n, h, &n, &zero, product.data(), &k, 1, 1);
    dgemm_("N", "N", &n, &n, &k, &minusOne, v, &n, product.data(), &k, &one, h, &n, 1, 1);
}

} // namespace zq
