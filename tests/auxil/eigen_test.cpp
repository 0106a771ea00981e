/*
 * Tests the solvers for symmetric matrices against the eigenvalue equation and against each other.
 * A solver takes the lower triangle in a flat array and overwrites that array with the
 * eigenvectors, n numbers each, with the eigenvalues in ascending order beside them. The helpers
 * put NaN above the diagonal, so that a solver that used those elements would spoil its results,
 * and keep a full copy for checking products. Random matrices come from fixed seeds.
 */
#include "property/auxil/tridiagonal_qr.hpp"
#include "tests/support/random.hpp"

#include <zqmin/vibrations.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// LAPACK's thresholds are relative to the matrix.
TEST(Eigen, LapackIsAccurateAtEveryScaleAndReadsOnlyTheLowerTriangle)
{
    Random random(7);
    for (const int n : {1, 2, 3, 40})
        for (const double scale : {1e-6, 1.0, 1e6}) {
            // `vectors` is both the input and the output. For n = 3 the element at row 2, column 0
            // goes to index 2 of both arrays, and its mirror image to index 6 of `full` alone;
            // index 6 of `vectors` stays NaN.
            std::vector<double> full(n * n), vectors(n * n, notANumber), values(n);
            for (int j = 0; j < n; ++j)
                for (int i = j; i < n; ++i)
                    vectors[i + n * j] = full[i + n * j] = full[j + n * i] = scale * random.uniform(-1, 1);
            ssqeig2_(&n, vectors.data(), values.data());

            EXPECT_TRUE(std::ranges::is_sorted(values));
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < n; ++i) {
                    const double* vector = &vectors[n * k];
                    // Row i of the symmetric matrix equals column i, which lies in one piece at n
                    // * i, so this is element i of A v = value * v. The bound grows with the scale
                    // because rounding errors do.
                    ASSERT_NEAR(sprod_(&n, &full[n * i], vector), values[k] * vector[i], 1e-12 * scale);
                    // i == k becomes 1 or 0: unit length and mutual orthogonality. The vectors
                    // have no scale, so neither has the bound.
                    ASSERT_NEAR(sprod_(&n, &vectors[n * i], vector), i == k, 1e-12);
                }
        }
}

TEST(Eigen, RefusesWhatIsNotFiniteAndIgnoresWhatIsEmpty)
{
    for (double bad : {notANumber, std::numeric_limits<double>::infinity()}) {
        // Index 1 is row 1, column 0, inside the triangle that is read. A negative size must leave
        // the values at 5, so the NaN expected afterwards has to be written by the second call.
        double matrix[] = {1, bad, 0, 2}, values[] = {5, 5};
        const int none = -1, two = 2;
        ssqeig_ab_(&none, matrix, values);
        EXPECT_THAT(values, testing::Each(5));
        ssqeig_ab_(&two, matrix, values);
        EXPECT_THAT(values, testing::Each(testing::IsNan()));
    }
}

/// A symmetric matrix with random elements of about `scale`; above the diagonal it holds garbage.
std::vector<double> randomLowerTriangle(Random& random, int n, double scale, std::vector<double>& full)
{
    std::vector<double> lower(n * n, notANumber);
    // Discards what the caller's vector held, so one vector can serve several matrices.
    full.assign(n * n, 0);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i)
            lower[i + n * j] = full[i + n * j] = full[j + n * i] = scale * random.uniform(-1, 1);
    return lower;
}

/// Eigenvalues within 1e-10 of the largest, each vector a unit eigenvector, and the vectors of distinct
/// values the same up to sign.
void expectSameDecomposition(int n, std::span<const double> full, std::span<const double> vectors,
                             std::span<const double> values, std::span<const double> referenceVectors,
                             std::span<const double> referenceValues)
{
    // The values ascend, so the largest magnitude is at one end: for -7, 1, 3 it is 7. Needs n of
    // at least 1.
    const double largest = std::max(std::abs(referenceValues.front()), std::abs(referenceValues.back()));
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(values[k], referenceValues[k], 1e-10 * largest) << "value " << k;
        const std::span<const double> vector = vectors.subspan(n * k, n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(sprod_(&n, &full[n * i], vector.data()), values[k] * vector[i], 1e-9 * largest);
        // Vectors are compared only where both neighbours are more than a thousandth of the
        // largest value away. With a largest value of 10, the values 1.000 and 1.005 are too
        // close: solvers may return different mixtures of their two vectors.
        const bool distinct = (k == 0 || referenceValues[k] - referenceValues[k - 1] > 1e-3 * largest) &&
                              (k + 1 == n || referenceValues[k + 1] - referenceValues[k] > 1e-3 * largest);
        if (distinct) {
            // The absolute value is taken because v and -v are equally good eigenvectors.
            ASSERT_NEAR(std::abs(sprod_(&n, vector.data(), &referenceVectors[n * k])), 1, 1e-10) << k;
        }
    }
}

TEST(Eigen, TheTridiagonalQrAgreesWithLapack)
{
    Random random(3);
    for (const int n : {1, 2, 3, 4, 7, 20, 61})
        for (const double scale : {1.0, 1e3}) {
            SCOPED_TRACE(testing::Message() << n << " at " << scale);
            std::vector<double> full;
            const std::vector<double> lower = randomLowerTriangle(random, n, scale, full);
            // Each solver destroys its input, so each starts from its own copy of `lower`.
            std::vector<double> vectors = lower, reference = lower, values(n), referenceValues(n);
            ssqeig_ab_(&n, vectors.data(), values.data());
            ssqeig2_(&n, reference.data(), referenceValues.data());
            expectSameDecomposition(n, full, vectors, values, reference, referenceValues);

            // The three ways to give it work space give the same numbers.
            std::vector<double> own = lower, ownValues(n), work(5 * n + 16);
            ssqeig_ab1_(&n, own.data(), ownValues.data(), work.data());
            // Exact equality, with no tolerance. It also fails if a NaN from the input is left in
            // either array, as NaN differs from itself.
            EXPECT_EQ(own, vectors);
            EXPECT_EQ(ownValues, values);
            std::vector<double> e(n), d(n), e2(n), u(n), split = lower, splitValues(n);
            std::vector<int> p1(n), p2(n), p3(n);
            ssqeig_ab2_(&n, split.data(), splitValues.data(), e.data(), d.data(), e2.data(), p1.data(),
                        p2.data(), p3.data(), u.data());
            EXPECT_EQ(split, vectors);
            EXPECT_EQ(splitValues, values);
        }
}

TEST(Eigen, TheTridiagonalQrOnItsEdgeCases)
{
    const int zero = 0, one = 1, two = 2, four = 4;
    double untouched[] = {7}, value[] = {9};
    ssqeig_ab_(&zero, untouched, value);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(value[0], 9);

    double single[] = {-3.5};
    ssqeig_ab_(&one, single, value);
    EXPECT_EQ(value[0], -3.5);
    // The eigenvector replaces the matrix element, so -3.5 turns into 1.
    EXPECT_EQ(single[0], 1);

    // Two by two: [[2, 1], [1, 2]] has 1 and 3 along (1, -1) and (1, 1).
    double pair[] = {2, 1, notANumber, 2}, pairValues[2];
    ssqeig_ab_(&two, pair, pairValues);
    EXPECT_NEAR(pairValues[0], 1, 1e-15);
    EXPECT_NEAR(pairValues[1], 3, 1e-15);
    // Sum and difference test the directions without fixing the sign: (a, -a) sums to 0 for either
    // sign of a.
    EXPECT_NEAR(std::abs(pair[0] + pair[1]), 0, 1e-15);
    EXPECT_NEAR(std::abs(pair[2] - pair[3]), 0, 1e-15);

    // A diagonal matrix: its sorted diagonal, unit vectors along the axes, equal values in their order.
    std::vector<double> diagonal(16, 0.0), values(4);
    const double entries[] = {5, -1, 5, 2};
    // A step of 5, one more than the size 4, walks down the diagonal.
    for (int i = 0; i < 4; ++i)
        diagonal[5 * i] = entries[i];
    ssqeig_ab_(&four, diagonal.data(), values.data());
    EXPECT_THAT(values, testing::ElementsAre(-1, 2, 5, 5));
    // Pairs of vector and axis: -1 came from position 1, 2 from position 3, and the equal fives
    // from 0 and then 2.
    for (const auto& [k, axis] : {std::pair{0, 1}, {1, 3}, {2, 0}, {3, 2}})
        EXPECT_EQ(std::abs(diagonal[4 * k + axis]), 1) << k;
}

TEST(Eigen, TheSharedWorkBlockGrowsAndCanBeSet)
{
    Random random(5);
    const int small = 3, large = 9, set = 4;
    std::vector<double> full, values(large);
    std::vector<double> matrix = randomLowerTriangle(random, large, 1, full);
    ssqeig_ab_(&large, matrix.data(), values.data());
    // A lower bound only, since an earlier test may have left a larger block.
    EXPECT_GE(sharedEigenScratchCapacity(), large);
    matrix = randomLowerTriangle(random, small, 1, full);
    ssqeig_ab_(&small, matrix.data(), values.data());
    // The smaller problem must not shrink the block.
    EXPECT_GE(sharedEigenScratchCapacity(), large);
    // Setting is exact and may also shrink it, here from at least 9 to 4.
    ssqeig_ab0_(&set);
    EXPECT_EQ(sharedEigenScratchCapacity(), set);
}

} // namespace
} // namespace zq::test
