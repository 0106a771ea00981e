// Whatever a host hands over, the job ends, and it ends with 0 only if its results are numbers. A job may
// also leave through the exit routine, which ends the process: each case runs in a child of its own.

#include "mechanics3/molecule/plausibility.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"

#include <zqmin/dynamics.h>
#include <zqmin/runtime/exit.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>

namespace zq::test {
namespace {

// A hang is told from a slow case by the clock; the sanitizers make every case several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned secondsAllowed = 60;
#else
constexpr unsigned secondsAllowed = 10;
#endif
// markTheExit prints this mark and expectAnEnd looks for it anywhere in the child's output, since
// more text may follow it. endMark, in contrast, has to be the last thing printed.
constexpr char exitMark[] = "[left through the exit routine]";
constexpr char endMark[] = "[the job ended]";

TestMolecule named(const std::string& name, TestMolecule molecule)
{
    molecule.name = name;
    return molecule;
}

// The name is set after `spoil` has run, so a case that replaces the whole molecule, as "no atoms"
// and "one atom" do, still carries its own name into the failure text.
TestMolecule ethanolWith(const std::string& name, void (*spoil)(TestMolecule&))
{
    TestMolecule molecule = fromSmiles("CCO");
    spoil(molecule);
    return named(name, std::move(molecule));
}

/// `count` hydrogens spread evenly over a sphere of `radius` around an atom of `element`, each bonded to it.
TestMolecule hedgehog(int element, int count, double radius)
{
    TestMolecule molecule;
    // The centre is added first and so has index 0, which the bonds below rely on.
    molecule.addAtom(element, {});
    // The golden angle, about 2.4 radians or 137.5 degrees: successive hydrogens turned by it do
    // not line up in columns.
    const double turn = std::numbers::pi * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        // Heights are the middles of `count` equal slices of the sphere: four hydrogens get z =
        // 0.75, 0.25, -0.25 and -0.75. The half step keeps them off the poles, where `ring` would
        // be 0. With a count of 0 the loop does not run, so nothing is divided by zero and the
        // bare centre is returned.
        const double z = 1 - (2 * i + 1.0) / count, ring = std::sqrt(1 - z * z);
        const int h = molecule.addAtom(
            1, {radius * ring * std::cos(turn * i), radius * ring * std::sin(turn * i), radius * z});
        molecule.bonds.push_back({0, h});
    }
    return molecule;
}

// Works on its own copy and closes the gap in the numbering, so later atoms move down by one. To
// take out several atoms, start with the highest index: methylene drops 4 and then 3 of methane's
// five atoms, while the other order would reach past the end.
TestMolecule without(TestMolecule molecule, int atom)
{
    molecule.atomicNumbers.erase(molecule.atomicNumbers.begin() + atom);
    molecule.xyz.erase(molecule.xyz.begin() + atom);
    std::erase_if(molecule.bonds, [&](const TestBond& b) { return b.a == atom || b.b == atom; });
    for (TestBond& bond : molecule.bonds) {
        // The comparison counts as 0 or 1: with atom 3 removed, a bond 0-4 becomes 0-3. Bonds to
        // the removed atom must be gone by now, as this would leave their index unchanged and
        // pointing at its successor.
        bond.a -= bond.a > atom;
        bond.b -= bond.b > atom;
    }
    return molecule;
}

// Only `second` is moved, and no bond is added here between the two parts.
TestMolecule apart(TestMolecule first, const TestMolecule& second, Vec3 shift)
{
    first.append(second.translated(shift));
    return first;
}

// The first cases spoil ethanol, whose nine atoms have indices 0 to 8; the later ones are built
// from other molecules. The lambdas capture nothing, which lets them convert to the plain function
// pointer that ethanolWith takes.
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
                        // Puts the atoms at x = 0, 1, 2 and so on up to 8, so every angle is 0 or
                        // 180 degrees and no torsion is defined.
                        for (int i = 0; Vec3 & at : m.xyz)
                            at = {1.0 * i++, 0, 0};
                    }),
        ethanolWith("not a number", [](TestMolecule& m) { m.xyz[4].y = Limits::quiet_NaN(); }),
        ethanolWith("all not a number",
                    [](TestMolecule& m) {
                        std::ranges::fill(m.xyz, Vec3{0, Limits::quiet_NaN(), 0});
                    }),
        ethanolWith("infinite", [](TestMolecule& m) { m.xyz[4].y = Limits::infinity(); }),
        ethanolWith("far away", [](TestMolecule& m) { m.xyz[4].y = 1e30; }),
        ethanolWith("all far away",
                    [](TestMolecule& m) {
                        // Near 1e15 neighbouring doubles are 0.125 apart, so the shift rounds the
                        // coordinates to eighths and distorts the geometry although every number
                        // stays finite.
                        m = m.translated({1e15, -1e15, 1e15});
                    }),
        ethanolWith("largest numbers",
                    [](TestMolecule& m) {
                        // These values are finite, but the square of a distance to this atom
                        // overflows to infinity.
                        m.xyz[0] = {Limits::max(), Limits::max(), -Limits::max()};
                    }),
        ethanolWith("no such element", [](TestMolecule& m) { m.atomicNumbers[0] = 200; }),
        ethanolWith("negative element", [](TestMolecule& m) { m.atomicNumbers[0] = -6; }),
        ethanolWith("only dummies", [](TestMolecule& m) { std::ranges::fill(m.atomicNumbers, 0); }),
        ethanolWith("all bonded to all",
                    [](TestMolecule& m) {
                        // The old bonds go first so that no pair is listed twice; with b < a, nine
                        // atoms then give 36 bonds.
                        m.bonds.clear();
                        for (int a = 0; a < m.atomCount(); ++a)
                            for (int b = 0; b < a; ++b)
                                m.bonds.push_back({a, b});
                    }),
        named("carbon with 30 bonds", hedgehog(6, 30, 1.5)),
        named("iron with 30 bonds", hedgehog(26, 30, 2.0)),
        named("methyl radical", without(fromSmiles("C"), 4)),
        named("hydroxyl radical", without(fromSmiles("O"), 2)),
        named("methylene", without(without(fromSmiles("C"), 4), 3)),
        named("dioxygen", fromSmiles("O=O")),
        named("sodium beside water", apart(fromSmiles("[Na+]"), fromSmiles("O"), {2.4, 0, 0})),
        named("iron beside benzene", apart(fromSmiles("[Fe]"), fromSmiles("C1=CC=CC=C1"), {0, 0, 1.8})),
        named("four copper atoms",
              [] {
                  TestMolecule m;
                  // Three atoms lie 2.5 from the first and about 3.54 from each other; no bonds
                  // are given.
                  for (Vec3 at : {Vec3{0, 0, 0}, Vec3{2.5, 0, 0}, Vec3{0, 2.5, 0}, Vec3{0, 0, 2.5}})
                      m.addAtom(29, at);
                  return m;
              }()),
        named("uranium and chloride", apart(fromSmiles("[U]"), fromSmiles("[Cl-]"), {2.5, 0, 0})),
    };
}

/// Every element from 0 to 120, alone and with four hydrogens.
std::vector<TestMolecule> everyElement()
{
    std::vector<TestMolecule> molecules;
    for (int element = 0; element <= 120; ++element) {
        // A count of 0 leaves the atom alone, so the radius does not matter.
        molecules.push_back(named("element " + std::to_string(element), hedgehog(element, 0, 0)));
        molecules.push_back(
            named("element " + std::to_string(element) + " with hydrogens", hedgehog(element, 4, 1.6)));
    }
    return molecules;
}

/// Empty when the host API refuses the molecule.
std::optional<Job> offered(const TestMolecule& molecule, const std::string& keywords)
{
    // A refusal is an acceptable answer to a hostile molecule. Turned into an empty optional, it
    // lets the body return normally and the child reach endMark.
    try {
        return Job(molecule, keywords);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Registered with ZQSetExitCB in each child. The flush hands the mark over at once, so it does not
// depend on how the process ends afterwards.
int markTheExit(int /*status*/, char* /*message*/)
{
    std::fputs(exitMark, stdout);
    std::fflush(stdout);
    return 0;
}

/// Runs `body` on `molecule` in a child, which must end within the time allowed, either having run to the
/// end or through the exit routine.
void expectAnEnd(const TestMolecule& molecule, const std::string& keywords,
                 const std::function<void(const TestMolecule&, const std::string&)>& body)
{
    const ChildResult child = runInChild([&] {
        // Set inside the child, because a forked process does not inherit its parent's alarm.
        // SIGALRM's default action then ends a hanging child alone, and the test goes on to the
        // next case.
        alarm(secondsAllowed);
        ZQSetExitCB(markTheExit, 1);
        body(molecule, keywords);
        std::fputs(endMark, stdout);
    });
    // Status 0 without the end mark is a failure: something ended the process early while claiming
    // success. Likewise, leaving through the exit routine counts only with a status above 0.
    const bool ranToItsEnd = child.exitStatus == 0 && child.output.ends_with(endMark);
    const bool leftThroughTheExit = child.exitStatus > 0 && child.output.find(exitMark) != std::string::npos;
    EXPECT_TRUE(ranToItsEnd || leftThroughTheExit)
        << molecule.name << ", " << keywords << ": status " << child.exitStatus << ", signal " << child.signal
        << (child.signal == SIGALRM ? " (too slow)" : "") << "\n"
        << child.output.substr(0, 2000);
}

void minimize(const TestMolecule& molecule, const std::string& keywords)
{
    const CapturedOutput quiet;
    // A refused molecule or a nonzero status passes unchecked; only a claim of success has to be
    // backed by results.
    if (auto job = offered(molecule, keywords); job && job->run() == 0) {
        EXPECT_TRUE(isPlausibleEnergy(**job, job->energy()) && std::ranges::all_of(job->xyz(), isFinite))
            << "status 0 with energy " << job->energy();
    }
}

// Calls doDynamics on the job's molecule directly instead of Job::run, and checks the positions
// but no energy.
void runDynamics(const TestMolecule& molecule, const std::string& keywords)
{
    const CapturedOutput quiet;
    if (auto job = offered(molecule, keywords); job && doDynamics(job->get()) == 0) {
        EXPECT_TRUE(std::ranges::all_of(job->xyz(), isFinite))
            << "status 0 with positions that are no numbers";
    }
}

/// Every force field that the keywords can name.
const char* const forceFields[] = {"MMFF94", "MMFF94S", "SYBYL", "AMBER", "CHARMM", "XONLY", "2DFF"};

// The parameter is the force field's name, so each test below runs once for every entry of
// forceFields.
class HostileMolecules : public testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        // The children then share the parameter tables that the parent has read.
        const CapturedOutput quiet;
        // The status of these runs is ignored, as they matter only for what they load.
        for (const char* field : forceFields)
            Job(fromSmiles("CCO"), std::string(field) + " SOPT").run();
    }
    std::string keywords(const char* job) const { return std::string(GetParam()) + " " + job; }
};

TEST_P(HostileMolecules, NeverSucceedWithoutFiniteResults)
{
    // Each pair of molecule and job gets a child of its own, so one crash or hang does not hide
    // the cases after it.
    for (const TestMolecule& molecule : hostileMolecules())
        for (const char* job : {"SOPT", "OPT", "OPT FREQ"})
            expectAnEnd(molecule, keywords(job), minimize);
}

TEST_P(HostileMolecules, NorWithAnyElement)
{
    // 121 elements in two forms make 242 molecules, each run twice: 484 children for one force
    // field.
    for (const TestMolecule& molecule : everyElement()) {
        expectAnEnd(molecule, keywords("OPT FREQ"), minimize);
        expectAnEnd(molecule, keywords("DYNAMICS NVT SIM_TIME=0.02"), runDynamics);
    }
}

TEST_P(HostileMolecules, NorDoesTheirDynamics)
{
    for (const TestMolecule& molecule : hostileMolecules())
        expectAnEnd(molecule, keywords("DYNAMICS NVT SIM_TIME=0.02"), runDynamics);
}

// The name doubles as the test's suffix. GoogleTest wants suffixes unique and made of letters,
// digits and underscores, so a new entry in forceFields must keep to that.
INSTANTIATE_TEST_SUITE_P(EveryForceField, HostileMolecules, testing::ValuesIn(forceFields),
                         [](const auto& field) { return std::string(field.param); });

} // namespace
} // namespace zq::test
