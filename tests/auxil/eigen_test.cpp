#include "tests/support/random.hpp"

#include <zqmin/vibrations.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace zq::test {
namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

TEST(Eigen, IsAccurateAtEveryScaleAndReadsOnlyTheLowerTriangle)
{
    Random random(7);
    for (const int n : {1, 2, 3, 40})
        for (const double scale : {1e-6, 1.0, 1e6}) {
            std::vector<double> full(n * n), vectors(n * n, notANumber), values(n);
            for (int j = 0; j < n; ++j)
                for (int i = j; i < n; ++i)
                    vectors[i + n * j] = full[i + n * j] = full[j + n * i] = scale * random.uniform(-1, 1);
            ssqeig_ab_(&n, vectors.data(), values.data());

            EXPECT_TRUE(std::ranges::is_sorted(values));
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < n; ++i) {
                    const double* vector = &vectors[n * k];
                    ASSERT_NEAR(sprod_(&n, &full[n * i], vector), values[k] * vector[i], 1e-12 * scale);
                    ASSERT_NEAR(sprod_(&n, &vectors[n * i], vector), i == k, 1e-12);
                }
        }
}

TEST(Eigen, RefusesWhatIsNotFiniteAndIgnoresWhatIsEmpty)
{
    for (double bad : {notANumber, std::numeric_limits<double>::infinity()}) {
        double matrix[] = {1, bad, 0, 2}, values[] = {5, 5};
        const int none = -1, two = 2;
        ssqeig_ab_(&none, matrix, values);
        EXPECT_THAT(values, testing::Each(5));
        ssqeig_ab_(&two, matrix, values);
        EXPECT_THAT(values, testing::Each(testing::IsNan()));
    }
}

} // namespace
} // namespace zq::test
