#include "mechanics3/pharmacophore/motion_bounds.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

/// Weighted sums of centred pairs, from which the least squares over motions follow.
struct Moments {
    double weight = 0, squares = 0; ///< the weight, and the weighted squared lengths of both points
    Mat3 cross;                     ///< weighted mobile times fixed
};

Mat3 cofactors(const Mat3& a)
{
    Mat3 c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    return c;
}

double frobeniusSquared(const Mat3& a)
{
    return normSquared(a[0]) + normSquared(a[1]) + normSquared(a[2]);
}

/// The sum of the singular values of `a`, from above. With e1, e2 and e3 the sums of the squares, of the
/// squared products of two and the product of all three, the sum s and the sum of pairwise products p obey
/// s^2 = e1 + 2p and p^2 = e2 + 2 e3 s; Newton's method on that quartic, started above its largest root,
/// stays above it. Unlike square roots of eigenvalues of a^T a, this keeps small singular values exact.
double singularValueSum(const Mat3& a)
{
    const double e1 = frobeniusSquared(a), e2 = frobeniusSquared(cofactors(a)), e3 = std::abs(determinant(a));
    if (!(e1 > 0))
        return 0;
    const auto quartic = [&](double s) { return square((s * s - e1) / 2) - e2 - 2 * e3 * s; };
    double s = std::sqrt(e1 + 2 * std::sqrt(3 * e2));
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double value = quartic(s);
        const double slope = s * (s * s - e1) - 2 * e3;
        if (!(value > 0) || !(slope > 0))
            break;
        const double next = s - value / slope;
        if (!(next < s) || s - next <= 1e-15 * s)
            break;
        s = next;
    }
    // The sums carry rounding of a few units in the last place of e1^2, which moves p by up to about 1e-8 e1.
    return s * (1 + 1e-7);
}

double leastSquares(const Moments& m)
{
    return std::max(m.squares - 2 * singularValueSum(m.cross), 0.0);
}

Moments centredMoments(std::span<const WeightedPair> pairs, Vec3& mobileMean, Vec3& fixedMean)
{
    Moments m;
    mobileMean = fixedMean = {};
    for (const WeightedPair& pair : pairs) {
        m.weight += pair.weight;
        mobileMean = mobileMean + pair.weight * pair.mobile;
        fixedMean = fixedMean + pair.weight * pair.fixed;
    }
    if (!(m.weight > 0))
        return m;
    mobileMean = (1 / m.weight) * mobileMean, fixedMean = (1 / m.weight) * fixedMean;
    for (const WeightedPair& pair : pairs) {
        const Vec3 x = pair.mobile - mobileMean, y = pair.fixed - fixedMean;
        m.squares += pair.weight * (normSquared(x) + normSquared(y));
        m.cross += outer(pair.weight * x, y);
    }
    return m;
}

/// The moments of `held` with every weight times `factor`, joined by one pair of weight 1 whose points
/// are given relative to the means of `held`.
Moments joined(const Moments& held, double factor, Vec3 x, Vec3 y)
{
    const double weight = factor * held.weight + 1;
    const double share = factor * held.weight / weight; // of the extra pair's offset from the joint mean
    return {weight, factor * held.squares + share * (normSquared(x) + normSquared(y)),
            factor * held.cross + outer(share * x, y)};
}

} // namespace

double leastSquaresOverMotions(std::span<const WeightedPair> pairs)
{
    Vec3 mobileMean, fixedMean;
    const Moments m = centredMoments(pairs, mobileMean, fixedMean);
    return m.weight > 0 ? leastSquares(m) : 0;
}

double leastSquaredDistanceWhileHeld(std::span<const WeightedPair> held, double allowance,
                                     const WeightedPair& loose)
{
    // For every factor t >= 0 and every motion that keeps the held sum within the allowance, the loose
    // pair's squared distance is at least the least of (t times the held sum plus it) less t times the
    // allowance. That bound is concave in t; a golden-section search over the logarithm of t finds its top.
    Vec3 mobileMean, fixedMean;
    const Moments moments = centredMoments(held, mobileMean, fixedMean);
    if (!(moments.weight > 0))
        return 0;
    const Vec3 x = loose.mobile - mobileMean, y = loose.fixed - fixedMean;
    double best = 0;
    const auto boundAt = [&](double logFactor) {
        const double factor = std::exp2(logFactor);
        const double bound = leastSquares(joined(moments, factor, x, y)) - factor * allowance;
        best = std::max(best, bound);
        return bound;
    };
    constexpr double golden = 0.6180339887498949;
    double low = -8, high = 16;
    double left = high - golden * (high - low), right = low + golden * (high - low);
    double atLeft = boundAt(left), atRight = boundAt(right);
    for (int iteration = 0; iteration < 14; ++iteration) {
        if (atLeft < atRight) {
            low = left, left = right, atLeft = atRight;
            right = low + golden * (high - low), atRight = boundAt(right);
        } else {
            high = right, right = left, atRight = atLeft;
            left = high - golden * (high - low), atLeft = boundAt(left);
        }
    }
    return best;
}

} // namespace zq
