// Rigid groups: atoms that the minimizer moves and turns only as one body.
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/minimizer/coordinate_moves.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::test {
namespace {

constexpr int rigidGroup = 2; // the freeze value of setMmAtom that names the first group

/// Eight waters, of which the first is one rigid group.
Job withRigidWater(const TestMolecule& waters, const std::string& keywords)
{
    Job job(waters, keywords);
    // setMmAtom numbers atoms from 1, so atoms 0 to 2 go in as 1 to 3, and here a negative return
    // means success.
    for (int atom = 0; atom < 3; ++atom)
        require(setMmAtom(job.get(), atom + 1, waters.atomicNumbers[atom], nullptr, nullptr,
                          &waters.xyz[atom].x, rigidGroup) < 0,
                "setMmAtom");
    return job;
}

// Plain mean of the first three positions, without masses, so xyz must hold at least three
// entries.
Vec3 centreOfFirstWater(std::span<const Vec3> xyz)
{
    return (xyz[0] + xyz[1] + xyz[2]) / 3;
}

TEST(RigidGroups, ARigidWaterMovesAndTurnsAsOneBody)
{
    const CapturedOutput quiet;
    const TestMolecule waters = waterBox(2, 3.3);
    for (const char* keywords : {"", "NO_TERM_ZMAT", "FREEZE"}) {
        Job job = withRigidWater(waters, std::string("MMFF94 OPT NOSYMTRY POSTSOLVENT=NONE OPTCYCLE=1000 ") +
                                             keywords);
        ASSERT_EQ(job.run(), 0) << keywords;
        for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}})
            EXPECT_NEAR(distance(job->xyz[a], job->xyz[b]), distance(waters.xyz[a], waters.xyz[b]), 1e-8)
                << keywords;
        // Without this check and the next one, a group that never left its start would pass the
        // distance test above.
        EXPECT_GT(distance(centreOfFirstWater(job->xyz), centreOfFirstWater(waters.xyz)), 0.1) << keywords;
        // The vector from atom 0 towards the midpoint of atoms 1 and 2 does not change under a
        // shift, so a dot product below cos(0.1) proves a turn of more than 0.1 radian, about 6
        // degrees.
        const Vec3 before = normalized(waters.xyz[1] + waters.xyz[2] - 2 * waters.xyz[0]),
                   after = normalized(job->xyz[1] + job->xyz[2] - 2 * job->xyz[0]);
        EXPECT_LT(dot(before, after), std::cos(0.1)) << "it turned, " << keywords;

        // At a minimum the net force and torque on the rigid water vanish, though its atoms feel forces. The
        // bound is ten times the default TOLG, half of TOLB's 0.0005.
        constexpr double tenTolG = 10 * 0.5 * 0.0005;
        std::vector<Vec3> xyz = job->xyz, gradient(xyz.size());
        evaluateCartesian(*job->ff, xyz, {Derivatives::Gradient}, gradient);
        const Vec3 centre = centreOfFirstWater(xyz);
        Vec3 force, torque;
        for (int atom = 0; atom < 3; ++atom) {
            force += gradient[atom];
            // Gradients stand in for forces, which only flips the sign and leaves the norms alone.
            // Once the net force is zero, the torque no longer depends on the centre chosen.
            torque += cross(xyz[atom] - centre, gradient[atom]);
        }
        EXPECT_LT(norm(force), tenTolG) << keywords;
        EXPECT_LT(norm(torque), tenTolG) << keywords;
        EXPECT_GT(norm(gradient[1]), 0.1) << "the bonds of the rigid water are not at rest, " << keywords;
    }
}

TEST(RigidGroups, TheSlopeAlongARigidMoveMatchesDifferences)
{
    const CapturedOutput quiet;
    const TestMolecule waters = waterBox(2, 3.3);
    Job job = withRigidWater(waters, "MMFF94 SOPT NOSYMTRY POSTSOLVENT=NONE");
    job.runForEnergy();
    _MMFFprops& ff = *job->ff;
    const int n = ff.variables.nVar();
    ASSERT_EQ(n, 3 * waters.atomCount());
    // Displacing points at the origin yields an arbitrary direction for each atom, which is not a
    // rigid move in itself. The distance checks below therefore show that moveatoms_ makes one of
    // it.
    std::vector<Vec3> x0(n / 3), direction = TestMolecule{.xyz = std::vector<Vec3>(n / 3)}.displaced(1.0).xyz;
    catm2intcrd(ff, job->xyz, x0);

    // Each call starts again from x0, so steps do not add up, and it overwrites the gradient
    // passed in.
    const auto at = [&](double step, std::vector<Vec3>& gradient) {
        std::vector<Vec3> x(x0.size());
        moveatoms_(&n, flat(x).data(), constFlat(x0).data(), &step, constFlat(direction).data(), &ff);
        const double energy = evaluateVariables(ff, x, {Derivatives::Gradient}, gradient).energy;
        return std::pair{energy, x};
    };
    std::vector<Vec3> gradient(x0.size());
    for (double step : {0.0, 0.05, 0.3}) {
        const auto [energy, x] = at(step, gradient);
        // Must come before the difference below, whose calls to at() reuse the same gradient
        // vector. Both x0 and x are passed because the velocity of a turning atom changes with the
        // angle already turned.
        const double slope = calgdp_(&n, constFlat(gradient).data(), constFlat(direction).data(),
                                     constFlat(x0).data(), constFlat(x).data(), &ff);
        constexpr double h = 1e-6;
        const double difference = (at(step + h, gradient).first - at(step - h, gradient).first) / (2 * h);
        // Relative above 1 and absolute below: a slope of 50 may be off by 5e-4, one of 0.01 by
        // 1e-5.
        EXPECT_NEAR(slope, difference, 1e-5 * std::max(1.0, std::abs(difference))) << step;
        // x and x0 are in the order of the variables, not of the atoms, hence the lookup.
        const auto entry = [&](int atom) { return ff.variables.entryOfAtom[atom]; };
        for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}})
            EXPECT_NEAR(distance(x[entry(a)], x[entry(b)]), distance(x0[entry(a)], x0[entry(b)]), 1e-12)
                << step;
    }
}

} // namespace
} // namespace zq::test
