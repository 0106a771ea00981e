// Without cut-offs every pair in a periodic box is measured through its nearest image. The energy then
// creases where a pair sits half a box apart along an axis, but everywhere else its derivatives are exact.

#include "mechanics3/minimizer/hessian_product.hpp"
#include "tests/nonbonded/live_record.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zq::test {
namespace {

constexpr double edge = 6.2;

/// The pair components, over all atom pairs, that are longer than half the box and so reach through an image.
int componentsThroughImages(std::span<const Vec3> xyz)
{
    int count = 0;
    for (std::size_t i = 0; i < 3 * xyz.size(); ++i)
        for (std::size_t j = i % 3; j < i; j += 3)
            count += std::abs(constFlat(xyz)[i] - constFlat(xyz)[j]) > edge / 2;
    return count;
}

TEST(NearestImages, TheGradientAndHessianAreTheEnergysDerivatives)
{
    for (unsigned seed : {1, 2, 3}) {
        LiveRecord record(waterBox(2, edge / 2).displaced(0.3, seed), "MMFF94 PBC CUBE=6.2");
        ASSERT_GT(componentsThroughImages(record.xyz), 0) << seed;

        const std::vector<Vec3> gradient = record.gradient();
        for (std::size_t k = 0; k < 3 * record.xyz.size(); ++k) {
            constexpr double step = 1e-6;
            double& x = flat(record.xyz)[k];
            const double start = x;
            x = start + step;
            const double above = record.energy();
            x = start - step;
            const double below = record.energy();
            x = start;
            EXPECT_NEAR((above - below) / (2 * step), constFlat(gradient)[k], 1e-5)
                << seed << " coordinate " << k;
        }

        const std::vector<Vec3> direction = randomDirection(record.xyz.size());
        record.gradient({Derivatives::Hessian});
        record.ff().variables = {};
        const int n = 3 * static_cast<int>(direction.size());
        std::vector<Vec3> product(direction.size());
        calcHD(&n, constFlat(direction).data(), flat(product).data(), nullptr, nullptr, &record.ff());
        for (std::size_t atom = 0; atom < direction.size(); ++atom) {
            const Vec3 slope = record.slopeAlong(direction, [&] { return record.gradient()[atom]; });
            EXPECT_LT(distance(slope, product[atom]), 1e-7 * (1 + std::sqrt(dot(slope, slope))))
                << seed << " atom " << atom;
        }
    }
}

} // namespace
} // namespace zq::test
