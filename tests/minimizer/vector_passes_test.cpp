#include "mechanics3/minimizer/vector_passes.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zq::test {
namespace {

using Numbers = std::vector<double>;

/// Numbers of widely spread sizes and both signs, so that a sum taken in another order rounds differently.
Numbers spread(std::size_t n, std::uint64_t seed)
{
    Numbers v(n);
    for (double& number : v) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        const double sizes[] = {1e-8, 1e-3, 1, 7e2, 3e7};
        number = (unit - 0.4) * sizes[(seed >> 5) % 5];
    }
    return v;
}

std::uint64_t bitsOf(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

double inOrder(const Numbers& a, const Numbers& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

/// The order in which the optimized plain build reduces `dot`, on registers of two numbers: the even and
/// the odd places apart, a last odd number on the even sum, then the two. Written out, so that it does not
/// depend on how a build vectorizes `dot` (a build without optimization sums in order).
double inPairs(const Numbers& a, const Numbers& b)
{
    double even = 0, odd = 0;
    std::size_t i = 0;
    for (; i + 2 <= a.size(); i += 2) {
        even += a[i] * b[i];
        odd += a[i + 1] * b[i + 1];
    }
    if (i < a.size())
        even += a[i] * b[i];
    return even + odd;
}

// The passes stand in for loops of `dot`, `assignStep` and in-place updates, and must give the bits of the
// optimized build's loops for every length, the odd ones and those short of a whole register included.
TEST(VectorPasses, GiveTheBitsOfTheSeparateLoops)
{
    bool orderShows = false;
    for (std::size_t n = 0; n <= 27; ++n) {
        SCOPED_TRACE(n);
        const Numbers p = spread(n, 1 + n), Hp = spread(n, 100 + n), b = spread(n, 200 + n);
        orderShows = orderShows || bitsOf(inOrder(p, Hp)) != bitsOf(inPairs(p, Hp));

        EXPECT_EQ(bitsOf(pairedDot(p, Hp)), bitsOf(inPairs(p, Hp)));
        const TwoSums curvature = curvatureSums(p, Hp);
        EXPECT_EQ(bitsOf(curvature.pHp), bitsOf(inPairs(p, Hp)));
        EXPECT_EQ(bitsOf(curvature.pp), bitsOf(inPairs(p, p)));

        Numbers x = spread(n, 300 + n), r = spread(n, 400 + n);
        Numbers xExpected = x, rExpected = r;
        const double step = 0.37, against = -1.9;
        for (std::size_t i = 0; i < n; ++i) {
            xExpected[i] += step * p[i];
            rExpected[i] += against * Hp[i];
        }
        const StepSums sums = takeStep(x, r, step, against, p, Hp, b);
        EXPECT_EQ(x, xExpected);
        EXPECT_EQ(r, rExpected);
        EXPECT_EQ(bitsOf(sums.rr), bitsOf(inPairs(rExpected, rExpected)));
        EXPECT_EQ(bitsOf(sums.rx), bitsOf(inPairs(rExpected, xExpected)));
        EXPECT_EQ(bitsOf(sums.bx), bitsOf(inPairs(b, xExpected)));

        // Each triple summed alone, x, then y, then z; the triple put in each place in turn has a sum that
        // rounds differently in each order.
        const auto largestAlone = [](const Numbers& v) {
            double largest = 0, rest = 0;
            std::size_t k = 0;
            for (; k + 3 <= v.size(); k += 3)
                largest = std::max(largest, v[k] * v[k] + v[k + 1] * v[k + 1] + v[k + 2] * v[k + 2]);
            for (; k < v.size(); ++k)
                rest += v[k] * v[k];
            return std::max(largest, rest);
        };
        EXPECT_EQ(bitsOf(largestTripleSquared(p)), bitsOf(largestAlone(p)));
        for (std::size_t at = 0; at + 3 <= n; at += 3) {
            Numbers orderShown = p;
            orderShown[at] = 0x1p30 * 0.9677030477529535;
            orderShown[at + 1] = 0x1p30 * 1.5388354469042218;
            orderShown[at + 2] = 0x1p30 * 1.7734866837298626;
            EXPECT_EQ(bitsOf(largestTripleSquared(orderShown)), bitsOf(largestAlone(orderShown)))
                << "at " << at;
        }
        Numbers spike = p;
        if (n >= 3) {
            spike[n / 3 * 3 - 2] = 1e9; // in the last whole triple, wherever it falls among the lanes
            EXPECT_GE(largestTripleSquared(spike), 1e18);
        }

        EXPECT_EQ(bitsOf(pairedNormSquared(b)), bitsOf(inPairs(b, b)));
        Numbers x0(n, 5), b0(n), r0(n), z0(n), p0(n), started(n);
        for (std::size_t i = 0; i < n; ++i)
            started[i] = -b[i];
        startIteration(b, -1, x0, b0, r0, z0, p0);
        EXPECT_EQ(x0, Numbers(n));
        for (const Numbers* filled : {&b0, &r0, &z0, &p0})
            EXPECT_EQ(*filled, started);

        Numbers turned = p, expected = p;
        assignStep(expected, Hp, 0.61, expected);
        turnDirection(turned, Hp, 0.61);
        EXPECT_EQ(turned, expected);
    }
    // Otherwise the cases could not tell one order of summing from another.
    EXPECT_TRUE(orderShows);
}

} // namespace
} // namespace zq::test
