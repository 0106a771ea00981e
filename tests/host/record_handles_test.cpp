// The engine's records by handle: pair lists and a molecule's force-field record from C, and the start of
// a dynamics run on the host's own arrays.
#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" int editPairListsInC();
extern "C" int useTheForceFieldRecordInC();

namespace zq::test {
namespace {

TEST(HostInC, MakesEditsAndReleasesPairLists)
{
    const CapturedOutput quiet;
    EXPECT_EQ(editPairListsInC(), 0);
}

TEST(HostInC, UsesTheForceFieldRecordOfAJob)
{
    const CapturedOutput quiet;
    EXPECT_EQ(useTheForceFieldRecordInC(), 0);
}

// The start of a run turns the set-up's gradient into accelerations, a = -418.4 g / m, on the host's arrays;
// the gradient is judged against central differences of the energy.
TEST(HostDynamics, InitForcesConvertsTheStartGradientIntoTheHostsArrays)
{
    const CapturedOutput quiet;
    Job job(fromSmiles("CCO"), "MMFF94 DYNAMICS PRINTLEV=0 RAND_SEED=1 DYN_TEMP=300");
    const int atoms = job->natoms(), values = 3 * atoms;
    std::vector<double> velocities(values), gradient(values), masses(atoms), inverses(atoms);
    ASSERT_EQ(SetUp_DynFF(job.get(), velocities.data(), gradient.data(), masses.data(), inverses.data(), 0,
                          300, 0, 0, 0, 0, 0, 0, 0, 0, __FILE__, __LINE__),
              0);
    MmMolecule& m = *job;
    std::vector<double> xyz(values), accelerations(values, 7.0);
    for (int atom = 0; atom < atoms; ++atom)
        for (int axis = 0; axis < 3; ++axis)
            xyz[3 * atom + axis] = m.xyz[atom][axis];
    const std::vector<Vec3> storedBefore = m.dynamics.accelerations;
    const std::vector<double> velocitiesBefore = velocities;

    const int copied = values - 4;
    ASSERT_EQ(initForces(&m, nullptr, xyz.data(), velocities.data(), inverses.data(), accelerations.data(),
                         0.001, values - 1, copied),
              0);

    const auto energyAt = [&](int value, double shift) {
        std::vector<Vec3> moved = m.xyz;
        moved[value / 3][value % 3] += shift;
        return evaluateCartesian(*m.ff, moved, CalcMode{Derivatives::None}, {}).energy;
    };
    constexpr double h = 1e-5;
    for (int value = 0; value < copied; ++value) {
        const double slope = (energyAt(value, h) - energyAt(value, -h)) / (2 * h);
        EXPECT_NEAR(accelerations[value], -418.4 * inverses[value / 3] * slope,
                    1e-5 * (1 + std::abs(accelerations[value])))
            << value;
    }
    for (int value = copied; value < values - 1; ++value)
        EXPECT_EQ(accelerations[value], 0.0) << value;
    EXPECT_EQ(accelerations[values - 1], 7.0); // beyond nCoord
    EXPECT_EQ(velocities, velocitiesBefore);   // no constraints to hold
    EXPECT_EQ(m.dynamics.accelerations, storedBefore);

    // Counts beyond the molecule, and coordinates that are not finite, are refused and write nothing.
    std::fill(accelerations.begin(), accelerations.end(), 7.0);
    EXPECT_EQ(initForces(&m, nullptr, xyz.data(), velocities.data(), inverses.data(), accelerations.data(),
                         0.001, values + 3, values),
              1);
    xyz[4] = NAN;
    EXPECT_EQ(initForces(&m, nullptr, xyz.data(), velocities.data(), inverses.data(), accelerations.data(),
                         0.001, values, values),
              1);
    EXPECT_EQ(accelerations, std::vector<double>(values, 7.0));
}

} // namespace
} // namespace zq::test
