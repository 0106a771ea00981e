// Minimizations on the oct-tree grid against the same minimizations over pair lists, over the suite.
#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/random.hpp"
#include "tests/support/suite_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace zq::test {
namespace {

struct Outcome {
    int status;
    bool retyped;         ///< the end geometry types otherwise, so the final energy is no result
    double energy;        ///< of the run, kcal/mol
    double freshEnergy;   ///< of a single point at the run's end
    double freshGradient; ///< the largest atom gradient there, in units of TOLG
};

Outcome minimize(const SdRecord& record, const std::string& keywords)
{
    SdRecord start = record;
    start.molecule = record.molecule.displaced(0.1);
    Job job = jobFor(start, "OPT NOSYMTRY POSTSOLVENT=NONE OPTCYCLE=1000 " + keywords);
    const int status = job.run();
    SdRecord end = start;
    // Atoms that the grid put into group order are found through the remap.
    for (int atom = 0; atom < end.molecule.atomCount(); ++atom)
        end.molecule.xyz[atom] = job->xyz[job->atomRemap.empty() ? atom : job->atomRemap[atom]];
    Job fresh = jobFor(end, "SOPT NOSYMTRY POSTSOLVENT=NONE " + keywords);
    if (fresh.run() != 0)
        return {status, false, job.energy(), NAN, NAN};
    std::vector<Vec3> gradient(end.molecule.atomCount());
    evaluateCartesian(*fresh->ff, fresh.xyz(), Derivatives::Gradient, gradient);
    double largest = 0;
    for (const Vec3& g : gradient)
        largest = std::max(largest, norm(g));
    return {status, job->runResult.has(ResultFlag::RetypedAtEnd), job.energy(), fresh.energy(),
            largest / job->jobOpts.tolG};
}

/// The tree's Hessian used to curve downward near this minimum, where the pair lists' does not, and its run
/// crept for all its cycles; the two paths' energies agree at every geometry.
TEST(GridMinima, AMoleculeThatCreptOnTheTreeReachesThePairListsMinimum)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    const auto record = std::ranges::find(suite, "SACXAV", [](const SdRecord& r) { return r.molecule.name; });
    if (record == suite.end())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const CapturedOutput output;
    const Outcome lists = minimize(*record, "MMFFUB"),
                  tree = minimize(*record, "MMFFUB FARMPM=1 IGNORE_WARNINGS");
    ASSERT_EQ(lists.status, 0);
    EXPECT_EQ(tree.status, 0);
    EXPECT_NEAR(tree.energy, lists.energy, 1e-5);
}

/// Records whose tree runs once ended in other minima than their pair-list runs, up to 1.5 kcal/mol apart:
/// the tree's Hessian held other pairs, and its rows, numbered by charge group, were factored in another
/// order. DAFKIE, whose rows came in the host's order while its pattern was laid out in group order, ended
/// 0.012 kcal/mol higher.
TEST(GridMinima, TheTreeTakesThePairListsStepsToTheirMinima)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const CapturedOutput output;
    for (const char* name : {"CISPOJ", "FASJIS", "JAMREU", "CIZZUG", "JANDOR", "DAFKIE"}) {
        const auto record = std::ranges::find(suite, name, [](const SdRecord& r) { return r.molecule.name; });
        ASSERT_NE(record, suite.end()) << name;
        const Outcome lists = minimize(*record, "MMFFUB"),
                      tree = minimize(*record, "MMFFUB FARMPM=1 IGNORE_WARNINGS");
        ASSERT_EQ(lists.status, 0) << name;
        EXPECT_EQ(tree.status, 0) << name;
        EXPECT_NEAR(tree.energy, lists.energy, 1e-5) << name;
    }
}

/// A few small molecules in few cells, side by side or a cell apart: from the same start the tree must reach
/// the pair lists' minimum, with a gradient that a fresh single point confirms. MMFF94 on the tree runs
/// unbuffered, as MMFFUB.
TEST(GridMinima, SmallClustersReachThePairListsMinima)
{
    const TestMolecule water{"water", {8, 1, 1}, {{}, {0.96, 0, 0}, {-0.24, 0.93, 0}}, {{0, 1}, {0, 2}}};
    const auto apart = [&](const TestMolecule& other, double distance) {
        TestMolecule pair = water;
        pair.append(other.translated({distance, 0.2, 0.1}));
        return pair;
    };
    const TestMolecule turned = water.moved(Random(7).rotation());
    TestMolecule row = apart(water, 4);
    row.append(water.translated({8, 0, 0.2}));
    const struct {
        const char* name;
        TestMolecule molecule;
    } cases[] = {
        {"two waters 3 A apart", apart(turned, 3)},
        {"two waters 6 A apart", apart(turned, 6)},
        {"two waters 9 A apart", apart(turned, 9)},
        {"three waters in a row", row},
        {"water and methanol 3 A apart", apart(fromSmiles("CO"), 3)},
        {"water and methanol 9 A apart", apart(fromSmiles("CO"), 9)},
    };
    const CapturedOutput output;
    for (const auto& [name, molecule] : cases) {
        const SdRecord record{molecule, std::vector<int>(molecule.atomCount())};
        const Outcome lists = minimize(record, "MMFFUB"),
                      tree = minimize(record, "MMFF94 FARMPM=1 IGNORE_WARNINGS");
        ASSERT_EQ(lists.status, 0) << name;
        EXPECT_EQ(tree.status, 0) << name;
        EXPECT_NEAR(tree.energy, lists.energy, 1e-5) << name;
        EXPECT_NEAR(tree.freshEnergy, tree.energy, 1e-8) << name;
        EXPECT_LT(tree.freshGradient, 10) << name;
    }
}

// Both paths sum the same pairs, so from the same start they should reach the same minimum.
TEST(GridMinima, OctTreeMinimaEqualThePairLists)
{
    if (!std::getenv("ZQ_LONG_TESTS"))
        GTEST_SKIP() << "set ZQ_LONG_TESTS to run this";
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const CapturedOutput output;
    std::vector<std::string> unconverged, apart, stale, steep;
    int settled[2] = {};
    for (const SdRecord& record : suite) {
        const std::string& name = record.molecule.name;
        const Outcome lists = minimize(record, "MMFFUB"),
                      tree = minimize(record, "MMFFUB FARMPM=1 IGNORE_WARNINGS");
        if (tree.status != 0 && lists.status == 0)
            unconverged.push_back(name);
        if (!(std::abs(tree.energy - lists.energy) <= 1e-5))
            apart.push_back(name + ' ' + std::to_string(tree.energy - lists.energy));
        for (int path = 0; const Outcome& run : {lists, tree}) {
            // A run whose end still types otherwise after minimizing again answers 1 and says that its energy
            // is not the end's.
            if (!(run.status == 1 && run.retyped) && !(std::abs(run.freshEnergy - run.energy) <= 1e-8))
                stale.push_back(name + ' ' + std::to_string(run.freshEnergy - run.energy));
            if (run.status == 0 && !(run.freshGradient < 10))
                steep.push_back(name + ' ' + std::to_string(run.freshGradient));
            settled[path++] += run.status == 0;
        }
    }
    for (int count : settled)
        EXPECT_GE(count, 0.99 * suite.size());
    EXPECT_TRUE(unconverged.empty()) << testing::PrintToString(unconverged);
    EXPECT_TRUE(apart.empty()) << apart.size() << " of " << suite.size() << ": "
                               << testing::PrintToString(apart);
    EXPECT_TRUE(stale.empty()) << testing::PrintToString(stale);
    EXPECT_TRUE(steep.empty()) << "fresh Gmax in TOLG: " << testing::PrintToString(steep);
}

} // namespace
} // namespace zq::test
