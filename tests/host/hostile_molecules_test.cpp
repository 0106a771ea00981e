// Whatever a host hands over, the job ends, and it ends with 0 only if its results are numbers.

#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/dynamics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace zq::test {
namespace {

TestMolecule ethanolWith(const std::string& name, void (*spoil)(TestMolecule&))
{
    TestMolecule molecule = fromSmiles("CCO");
    spoil(molecule);
    molecule.name = name;
    return molecule;
}

std::vector<TestMolecule> hostileMolecules()
{
    using Limits = std::numeric_limits<double>;
    return {
        ethanolWith("no atoms", [](TestMolecule& m) { m = {}; }),
        ethanolWith("one atom", [](TestMolecule& m) { m = fromSmiles("[Ar]"); }),
        ethanolWith("no bonds", [](TestMolecule& m) { m.bonds.clear(); }),
        ethanolWith("all at one point", [](TestMolecule& m) { std::ranges::fill(m.xyz, Vec3{}); }),
        ethanolWith("two at one point", [](TestMolecule& m) { m.xyz[8] = m.xyz[1]; }),
        ethanolWith("on a line",
                    [](TestMolecule& m) {
                        for (int i = 0; Vec3 & at : m.xyz)
                            at = {1.0 * i++, 0, 0};
                    }),
        ethanolWith("not a number", [](TestMolecule& m) { m.xyz[4].y = Limits::quiet_NaN(); }),
        ethanolWith("infinite", [](TestMolecule& m) { m.xyz[4].y = Limits::infinity(); }),
        ethanolWith("far away", [](TestMolecule& m) { m.xyz[4].y = 1e30; }),
        ethanolWith("no such element", [](TestMolecule& m) { m.atomicNumbers[0] = 200; }),
        ethanolWith("only dummies", [](TestMolecule& m) { std::ranges::fill(m.atomicNumbers, 0); }),
        ethanolWith("all bonded to all",
                    [](TestMolecule& m) {
                        m.bonds.clear();
                        for (int a = 0; a < m.atomCount(); ++a)
                            for (int b = 0; b < a; ++b)
                                m.bonds.push_back({a, b});
                    }),
    };
}

/// Empty when the host API refuses the molecule.
std::optional<Job> offered(const TestMolecule& molecule, const std::string& keywords)
{
    try {
        return Job(molecule, keywords);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TEST(HostileMolecules, NeverSucceedWithoutFiniteResults)
{
    const CapturedOutput quiet;
    for (const TestMolecule& molecule : hostileMolecules())
        for (const char* keywords : {"MMFF94 SOPT", "MMFF94 OPT", "MMFF94 OPT FREQ", "SYBYL OPT"})
            if (auto job = offered(molecule, keywords); job && job->run() == 0) {
                EXPECT_TRUE(std::isfinite(job->energy()) && std::ranges::all_of(job->xyz(), isFinite))
                    << molecule.name << ", " << keywords;
            }
}

TEST(HostileMolecules, NorDoesTheirDynamics)
{
    const CapturedOutput quiet;
    for (const TestMolecule& molecule : hostileMolecules())
        if (auto job = offered(molecule, "MMFF94 DYNAMICS NVT SIM_TIME=0.02");
            job && doDynamics(job->get()) == 0) {
            EXPECT_TRUE(std::ranges::all_of(job->xyz(), isFinite)) << molecule.name;
        }
}

} // namespace
} // namespace zq::test
