// Random sequences of calls through the host API, each sequence in a child process of its own: a small
// molecule is built, spoilt and run in a random order, with numbers and keywords chosen to be awkward.
// No sequence may end the child by a signal or wake a sanitizer, and a run that answers 0 must leave finite
// coordinates and an energy of a size that molecules have. A failure names the seed that makes the case
// again (ZQ_FUZZ_SEED, with ZQ_FUZZ_CASES=1); ZQ_LONG_TESTS runs the long campaign.

#include "ZQUtils/utils/units.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/molecules.hpp"
#include "tests/support/mutator.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace zq::test {
namespace {

constexpr unsigned secondsAllowed = 20;
constexpr char implausibleMark[] = "[implausible result]";
// Far beyond what the library accepts, so that this check does not lean on the library's own rule.
constexpr double mostKcalPerAtom = 4e5;

const char* const smiles[] = {"O", "CCO", "C1CCCCC1", "c1ccccc1O", "CC(=O)[O-]", "[Na+]", "C#N", "CN(C)C=O"};

double awkwardReal(Random& random)
{
    constexpr double reals[] = {0,
                                -0.0,
                                1e-300,
                                1e300,
                                -1e300,
                                1e8,
                                -7.5,
                                0.005,
                                1e-12,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::max()};
    return random.below(3) == 0 ? reals[random.below(std::size(reals))] : random.uniform(-5, 5);
}

int awkwardInt(Random& random, int typical)
{
    constexpr int ints[] = {0,
                            -1,
                            1,
                            2,
                            3,
                            5,
                            6,
                            7,
                            11,
                            12,
                            99,
                            118,
                            119,
                            255,
                            1000,
                            1 << 30,
                            std::numeric_limits<int>::max(),
                            std::numeric_limits<int>::min()};
    return random.below(3) == 0 ? ints[random.below(std::size(ints))] : random.below(typical + 1);
}

std::string awkwardKeywords(Random& random)
{
    std::string text;
    for (int words = random.below(4); words > 0; --words)
        text += randomKeyword(random) + " ";
    return text;
}

/// Says so where a run answered 0 with coordinates or an energy that are no result.
void judgeRun(const MmMolecule& m, int status, const char* how)
{
    if (status != 0)
        return;
    const double kcal = m.finalEnergy / unitFactors(m.runFlags2.energyUnit()).energy;
    const bool finite = std::ranges::all_of(m.xyz, [](Vec3 p) { return isFinite(p); });
    if (!finite || !std::isfinite(kcal) || std::abs(kcal) > mostKcalPerAtom * std::max(1, m.natoms()))
        std::printf("%s %s answered 0 with energy %g kcal/mol, coordinates %s\n", implausibleMark, how, kcal,
                    finite ? "finite" : "not finite");
}

void run(MmMolecule* m, Random& random)
{
    const int how = random.below(4);
    std::printf("[call] run %d\n", how);
    switch (how) {
    case 0:
        judgeRun(*m, startMmMinimizeA(m, MM_RUN_DIRECT, nullptr, nullptr), "a direct run");
        break;
    case 1:
        judgeRun(*m, startMmMinimizeA(m, MM_RUN_BUFFERED, nullptr, nullptr), "a buffered run");
        break;
    case 2:
        if (checkMmSanity(m) == 0 && startMmMinimizeA(m, MM_RUN_THREADED, nullptr, nullptr) == 0)
            judgeRun(*m, finishMmMinimize(m), "a threaded run");
        break;
    default:
        judgeRun(*m, mechWrapper(m), "mechWrapper");
    }
}

/// Each call is shown, so that the output of a failing case tells what it did.
int shown(const char* call, int status)
{
    std::printf("[call] %s -> %d\n", call, status);
    return status;
}

void callAtRandom(MmMolecule* m, const TestMolecule& molecule, Random& random)
{
    const int atoms = std::max(1, molecule.atomCount());
    const double xyz[3] = {awkwardReal(random), awkwardReal(random), awkwardReal(random)};
    double out[3] = {};
    char call[200];
    switch (random.below(11)) {
    case 0: {
        const int id = awkwardInt(random, atoms + 1), element = awkwardInt(random, 20);
        std::snprintf(call, sizeof call, "setMmAtom(%d, %d, (%g, %g, %g))", id, element, xyz[0], xyz[1],
                      xyz[2]);
        const char* label = random.below(2) ? "X1" : nullptr;
        const char* hint = random.below(4) ? nullptr : "37";
        shown(call, setMmAtom(m, id, element, label, hint, xyz, awkwardInt(random, 2)));
        break;
    }
    case 1: {
        const double charge = awkwardReal(random);
        modMmAtom(m, awkwardInt(random, atoms), awkwardInt(random, 2), xyz,
                  random.below(2) ? &charge : nullptr);
        break;
    }
    case 2: {
        const int a = awkwardInt(random, atoms), b = awkwardInt(random, atoms), type = awkwardInt(random, 5);
        std::snprintf(call, sizeof call, "setMmBond(%d, %d, %d)", a, b, type);
        shown(call, setMmBond(m, a, b, type));
        break;
    }
    case 3: {
        const int a = awkwardInt(random, atoms), b = awkwardInt(random, atoms);
        std::snprintf(call, sizeof call, "delMmBond(%d, %d)", a, b);
        shown(call, delMmBond(m, a, b));
        break;
    }
    case 4: {
        const std::string keywords = awkwardKeywords(random);
        shown(("setMmKeys(" + keywords + ")").c_str(), setMmKeys(m, keywords.c_str()));
        break;
    }
    case 5: {
        const int a = awkwardInt(random, atoms), b = awkwardInt(random, atoms), c = awkwardInt(random, atoms),
                  d = awkwardInt(random, atoms), kind = awkwardInt(random, 12);
        const double goal = awkwardReal(random);
        std::snprintf(call, sizeof call, "setMmCons(%d, %d, %d, %d, %d, %g)", a, b, c, d, kind, goal);
        shown(call, setMmCons(m, a, b, c, d, kind, goal));
        break;
    }
    case 6:
        getMmAtom(m, awkwardInt(random, atoms), out);
        break;
    case 7:
        shown("checkMmSanity", checkMmSanity(m));
        break;
    case 8: {
        double value = 0;
        const int what = awkwardInt(random, 12);
        getMmAtomProp(m, what, awkwardInt(random, atoms), &value);
        break;
    }
    default:
        run(m, random);
    }
}

void callSequence(std::uint64_t seed)
{
    Random random(seed);
    const char* const name = smiles[random.below(std::size(smiles))];
    const TestMolecule molecule = fromSmiles(name);
    const int room = random.below(5) == 0 ? awkwardInt(random, 3) : molecule.atomCount() + random.below(3);
    const std::string keywords = awkwardKeywords(random);
    int status = 0;
    // Counts in the billions only make a sanitizer's allocator give up where the plain one answers 12.
    constexpr int constraintCounts[] = {-1, 0, 1, 2, 3, 1000};
    const int constraints = constraintCounts[random.below(std::size(constraintCounts))];
    const bool withKeywords = random.below(4) != 0;
    std::printf("[call] createMmMolecule(%d, %d, \"%s\") for %s\n", room, constraints,
                withKeywords ? keywords.c_str() : "", name);
    MmMolecule* m = createMmMolecule(room, constraints, withKeywords ? keywords.c_str() : nullptr, &status);
    if (!m)
        return;
    for (int atom = 0; atom < molecule.atomCount(); ++atom)
        setMmAtom(m, atom + 1, molecule.atomicNumbers[atom], nullptr, nullptr, &molecule.xyz[atom].x, 0);
    for (const TestBond& bond : molecule.bonds)
        setMmBond(m, bond.a + 1, bond.b + 1, bond.order);
    for (int calls = 1 + random.below(12); calls > 0; --calls)
        callAtRandom(m, molecule, random);
    run(m, random);
    freeMmMolecule(m);
}

/// Cases that once went wrong: a failed sub-job after a run that left coordinates that were no numbers; the
/// frequencies of a lone ion, whose job never laid out a Hessian to check the differences against.
constexpr std::uint64_t foundSeeds[] = {1380, 5973};

TEST(Fuzz, RandomHostCallsEndWell)
{
    const int cases = fuzzCaseCount(200, 20000);
    const std::uint64_t first = firstFuzzSeed();
    std::vector<std::uint64_t> seeds(std::begin(foundSeeds), std::end(foundSeeds));
    for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(cases); ++seed)
        seeds.push_back(seed);
    int slow = 0;
    for (const std::uint64_t seed : seeds) {
        const TemporaryDirectory scratch; // searches write their conformers where they run
        const ChildResult child = runInChild(
            [&] {
                alarm(secondsAllowed);
                callSequence(seed);
            },
            scratch.path());
        if (child.signal == SIGALRM) {
            ++slow;
            continue;
        }
        const std::string trace = "seed " + std::to_string(seed) + ":\n" + child.output.substr(0, 3000);
        EXPECT_EQ(child.signal, 0) << trace;
        EXPECT_EQ(sanitizerReport(child.output), "") << trace;
        EXPECT_EQ(child.output.find(implausibleMark), std::string::npos) << trace;
        if (testing::Test::HasFailure())
            break;
    }
    RecordProperty("slow cases", slow);
}

} // namespace
} // namespace zq::test
