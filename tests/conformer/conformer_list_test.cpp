/*
 * Builds small conformer lists by hand and checks how they are filled, pruned, ranked, written to
 * directories and exported as properties. The fixture shares one molecule, one job and one list: a
 * table of entries becomes slots, statMolList runs over them, a pass follows, and the energies
 * left over show which slots survived. Energies thus serve as names for the conformers in the
 * expected results. Tests that prune or write directories run their body in a child process inside
 * a temporary directory.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/directories.hpp"
#include "mechanics3/conformer/populations.hpp"
#include "mechanics3/conformer/pruning.hpp"
#include "mechanics3/conformer/result_keys.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pointwise;

// One row of a test table. A bare {energy} means an anti conformer at 180 degrees with default
// info.
struct Entry {
    double energy;
    double torsion = 180;
    XtraMolInfo info = {};
};

/// Butane at the given central torsions.
class ConformerList : public testing::Test {
protected:
    // The one butane is turned for each row and its coordinates are copied into the slot, so the
    // molecule itself ends up at the last row's torsion.
    void fill(const std::vector<Entry>& entries)
    {
        list = {};
        for (const auto& [energy, torsion, info] : entries) {
            butane.setTorsion(carbon(0), carbon(1), carbon(2), carbon(3), torsion);
            list.slots.push_back({energy, butane.xyz, info});
        }
        statMolList(*job, list);
    }

    int carbon(int n) const { return butane.heavyAtom(n); }

    std::vector<double> energies() const
    {
        std::vector<double> values;
        for (const Conformer& conformer : list.slots)
            values.push_back(conformer.energy);
        return values;
    }

    /// Pruning tells the job monitor in the job directory, which is the process's own.
    static void inJobDirectory(const std::function<void()>& body)
    {
        const TemporaryDirectory root;
        expectInChild(body, root.path());
    }

    // Starts from a fresh list, but job settings carry over: a window, flag or tolerance set
    // earlier in a test still holds for the next table.
    std::vector<double> afterPruning(const std::vector<Entry>& entries, PrunePasses passes)
    {
        fill(entries);
        EXPECT_EQ(filterMolList(*job, list, passes), PruneResult::Done);
        return energies();
    }

    CapturedOutput output;
    // The job is built from butane, so butane has to be declared before it: members are
    // initialised in order of declaration.
    TestMolecule butane = fromSmiles("CCCC");
    Job job{butane, "MMFF94"};
    MolList list;
};

TEST_F(ConformerList, AFreeSlotIsReusedAndKeepsNothingOfItsPast)
{
    // Energy 0 marks a free slot, so the second row, with its degenCount and label, is the one to
    // be reused by the first add.
    fill({{-10}, {0, 60, {.degenCount = 3, .torLabel = "g+"}}, {-11}});
    job->finalEnergy = -12.5;
    add2mlList(*job, list, nullptr);
    // A real energy of 0 would read as a free slot, so it is stored as storedZeroEnergy. No slot
    // is free by now, and the conformer goes to the end.
    job->finalEnergy = 0;
    const XtraMolInfo info{.torLabel = "t "};
    add2mlList(*job, list, &info);

    EXPECT_THAT(energies(), ElementsAre(-10, -12.5, -11, storedZeroEnergy));
    EXPECT_EQ(list.slots[1].info.degenCount, 0);
    EXPECT_EQ(list.slots[1].xyz, job->xyz);
    list.slots[0].vacate();
    // The result is 4, the number of slots before removal, although three conformers remain.
    EXPECT_EQ(removeZeros(list), 4);
    sortMolList(list);
    EXPECT_THAT(energies(), ElementsAre(-12.5, -11, storedZeroEnergy));
    EXPECT_EQ(list.slots[2].info.torLabel, "t ");
}

TEST_F(ConformerList, AnNoeIsSatisfiedByAnyEquivalentAtom)
{
    // The list holds copies of the constraint, so each change to noe has to be followed by a new
    // assignment to noeList.
    MmConstraint noe{
        .kind = ConstraintKind::Noe, .atoms = {carbon(0), carbon(3)}, .goal = 3.0, .noeGroups = {}};
    job->noeList = {noe};
    EXPECT_EQ(noeSatisfied(*job, job->xyz), 0);
    // The group offers carbon 2 in place of carbon 3. It is two bonds from carbon 0, about 2.5
    // angstroms, and so meets the goal of 3.0 that the chain's two ends miss.
    noe.noeGroups[1] = {carbon(2)};
    job->noeList = {noe, noe};
    job->noeList[1].kind = ConstraintKind::Noe2;
    EXPECT_EQ(noeSatisfied(*job, job->xyz), 1);
    EXPECT_THAT(output.text(), HasSubstr("double check constraint 1 (7)"));
}

TEST_F(ConformerList, TheWindowFollowsTheNoeSurvivorsAndNeverEmptiesTheList)
{
    inJobDirectory([&] {
        // The same setting cuts at different widths: in the first table between 2.9 and 3.1 above
        // the lowest energy, in the longer second one between 1.9 and 2.1. A conformer with
        // failedEnergy is not dropped by the window.
        job->search.energyWindow = 2;
        EXPECT_THAT(afterPruning({{1}, {3.9}, {4.1}, {failedEnergy}}, {PrunePass::Window}),
                    ElementsAre(1, 3.9, failedEnergy));
        EXPECT_THAT(afterPruning({{1}, {2.9}, {3.1}, {2}, {2}}, {PrunePass::Window}),
                    ElementsAre(1, 2.9, 2, 2));
        EXPECT_THAT(afterPruning({{2}, {1}, {1.1}}, {PrunePass::ZeroWindow}), ElementsAre(1));

        // With the minimum forced down to 1 after fill, all three lie outside the window. One must
        // still remain, and it is the last, 9, not the lowest.
        fill({{7}, {8}, {9}});
        list.minEnergy = 1;
        filterMolList(*job, list, {PrunePass::Window});
        EXPECT_THAT(energies(), ElementsAre(9));

        // One constraint is enough for the NOE pass to drop the row with noeCount 0. The window
        // then has to start from 6: measured from 1, both 6 and 7 would lie outside it.
        job->noeList.resize(1);
        const XtraMolInfo satisfied{.noeCount = 1};
        EXPECT_THAT(afterPruning({{1}, {6, 180, satisfied}, {7, 180, satisfied}},
                                 {PrunePass::Noe, PrunePass::Window}),
                    ElementsAre(6, 7));
    });
}

TEST_F(ConformerList, TheBoltzmannShareKeepsTheConformerThatCrossesIt)
{
    inJobDirectory([&] {
        // Inverts weight = exp(-E / 0.592453865). The weights in each table add up to 1, so they
        // are the populations themselves.
        const auto withWeight = [](double weight) { return Entry{-0.592453865 * std::log(weight)}; };
        job->search.keptFraction = 0.5;
        EXPECT_EQ(
            afterPruning({withWeight(0.3), withWeight(0.6), withWeight(0.1)}, {PrunePass::BoltzmannShare}),
            std::vector{withWeight(0.6).energy});
        // The first 0.4 falls short of 0.5, the second brings the sum to 0.8 and is kept, and 0.2
        // is left out.
        EXPECT_EQ(
            afterPruning({withWeight(0.4), withWeight(0.4), withWeight(0.2)}, {PrunePass::BoltzmannShare})
                .size(),
            2);
    });
}

TEST_F(ConformerList, ClusteringDropsOneOfEachClosestPair)
{
    inJobDirectory([&] {
        // Across 180 degrees, 175 and -179 are just 6 apart, so energy 6 goes first. Next come 50
        // and 60, 10 apart, which costs energy 3. That leaves the four allowed.
        const std::vector<Entry> entries = {{1, -60}, {2, 50}, {3, 60}, {4, 75}, {5, 175}, {6, -179}};
        job->search.maxKept = 4;
        EXPECT_THAT(afterPruning(entries, {PrunePass::Cluster}), ElementsAre(1, 2, 4, 5));
        // The flag stays set for the rest of the test. It lifts the limit of maxKept, while the
        // tolerance methods below still drop conformers.
        job->runFlags3.set(RunFlag3::KeepAll);
        EXPECT_EQ(afterPruning(entries, {PrunePass::Cluster}).size(), 6);

        // With method 10, dropping energies 6 and 3 leaves 50 and 75, which are 25 apart and both
        // stay. With method 11, 60 lies within 20 of both 50 and 75, so energy 3 survives although
        // energy 2 is lower.
        job->search.pruneTol = toRadians(20);
        job->search.pruneMethod = 10;
        EXPECT_THAT(afterPruning(entries, {PrunePass::Cluster}), ElementsAre(1, 2, 4, 5));
        job->search.pruneMethod = 11; // the middle one of three stands for them all
        EXPECT_THAT(afterPruning(entries, {PrunePass::Cluster}), ElementsAre(1, 3, 5));

        job->search.pruneMethod = 12;
        EXPECT_EQ(filterMolList(*job, list, {PrunePass::Cluster}), PruneResult::NotImplemented);
        EXPECT_EQ(filterMolList(*job, list, {PrunePass::Window, PrunePass::Binning}),
                  PruneResult::NotImplemented);
    });
}

TEST_F(ConformerList, EveryDistanceMeasureFindsTheClosestPair)
{
    inJobDirectory([&] {
        job->search.maxKept = 2;
        // The pair at 62 and 60 degrees is the closest by each measure. The higher energy, 3,
        // stands first in the table, so the choice can't rest on position.
        for (const int measure : {1, 2, 3, 4, 11, 12, 13}) {
            job->search.distanceMeasure = measure;
            EXPECT_THAT(afterPruning({{1, 180}, {3, 62}, {2, 60}}, {PrunePass::Cluster}), ElementsAre(1, 2))
                << measure;
        }
        // The duplicate at 61 degrees is dropped although a different conformer lies between the
        // two in energy.
        EXPECT_THAT(afterPruning({{1, 60}, {1.001, 180}, {1.002, 61}}, {PrunePass::Duplicates}),
                    ElementsAre(1, 1.001));
    });
}

TEST_F(ConformerList, PopulationsOfButane)
{
    job.apply("PRINTLEV=2");
    // The gap is 0.782 kcal/mol, a factor of about 0.267. Counted twice for its mirror image, the
    // gauche form weighs 0.534, so the anti form holds 1 / 1.534 = 0.652. The row at 0 adds almost
    // nothing.
    fill({{-4.294, 65, {.degenCount = 1, .torLabel = "g+"}}, {0}, {-5.076}});
    std::vector<int> order;
    const double lowestLessMean = statThermoMolList(*job, list, &order);

    EXPECT_NEAR(list.bestPopulation, 0.652, 0.001);
    EXPECT_NEAR(list.confEntropy, 5.217, 0.002);
    EXPECT_NEAR(list.partitionCorr, 0.348 * 0.782, 0.001);
    EXPECT_EQ(lowestLessMean, -list.partitionCorr);
    EXPECT_THAT(order, ElementsAre(2, 0, 1));
    // Row 3 follows straight after the g+ row, so the table has no row for the middle entry,
    // though order still lists it last.
    EXPECT_THAT(output.text(), HasSubstr(" [ 2]  g+ \n   3  65.1"));
    EXPECT_THAT(output.text(), HasSubstr("[ <N> = 1.53  x (2 rotors)^3 ]"));
}

TEST_F(ConformerList, DirectoriesFollowAShrinkingList)
{
    const TemporaryDirectory directory;
    const auto body = [&] {
        job->jobKind = JobKind::Systematic;
        // No entry has the energy 7, so a conformer's energy left behind in the job would show in
        // the check below.
        job->finalEnergy = 7;
        fill({{-5}, {-4, 65, {.degenCount = 1, .torLabel = "g+"}}, {-3}});
        rewriteList(*job, list, "OPT HF");
        EXPECT_TRUE(directory.has("Conformer.3"));
        list.slots.pop_back();
        rewriteList(*job, list);
        EXPECT_FALSE(directory.has("Conformer.3"));
        EXPECT_EQ(job->finalEnergy, 7);

        const PropDict properties = readDirectoryProperties(list.dirPaths[1]).value();
        // The stored count includes the conformer itself: degenCount 1 is written as 2. A
        // conformer without a label gets no TORLABEL at all.
        EXPECT_EQ(propertyNumber(properties, "DEGENCOUNT"), 2);
        EXPECT_EQ(propertyText(properties, "TORLABEL"), "g+");
        EXPECT_EQ(findProperty(readDirectoryProperties(list.dirPaths[0]).value(), "TORLABEL"), nullptr);
    };
    expectInChild(body, directory.path());
}

TEST(ResultKeys, HydrogensArePrunedByLevel)
{
    const Job job(fromSmiles("CO"), "MMFF94");
    MolList list;
    // The middle energy of 0 makes that slot count as free, so two conformers are exported.
    list.slots = {{-1, job->xyz, {}}, {0, job->xyz, {}}, {2, job->xyz, {}}};
    const auto valuesAt = [&](int level, const char* key) {
        PropDict dict;
        addConfs2PropDict(list, *job, level, dict, {});
        const auto values = propertyValues(dict, key);
        return std::vector(values.begin(), values.end());
    };
    // A value of zero or more is the number of hydrogens pruned from a kept atom; a negative one
    // names, counted from 1, the atom that a pruned hydrogen sits on. Level 1 takes the three on
    // carbon 1, and level 2 also the one on oxygen 5, hence -5.
    EXPECT_THAT(valuesAt(1, "CONF_ATOMS_PRUNED"), ElementsAre(3, -1, -1, -1, 0, 0));
    EXPECT_THAT(valuesAt(2, "CONF_ATOMS_PRUNED"), ElementsAre(3, -1, -1, -1, 1, -5));
    EXPECT_THAT(valuesAt(1, "CONF_ATOM_INDICES"), ElementsAre(1, 5, 6));
    EXPECT_EQ(valuesAt(1, "CONF_COORDS").size(), 2 * 3 * 3);
    EXPECT_EQ(valuesAt(3, "CONF_COORDS"), valuesAt(1, "CONF_NOTPRUNED_LIST"));
    EXPECT_THAT(valuesAt(1, "CONF_ENERGY_LIST"), ElementsAre(-1, 2));
    EXPECT_GT(valuesAt(2, "CONF_AVG_PAREA")[0], valuesAt(1, "CONF_AVG_PAREA")[0]);
}

// The averages count a conformer whose volume left out a sphere it could not resolve, and say how many did.
TEST(ResultKeys, ConformersWithUnresolvedSpheresAreCounted)
{
    const Job job(fromSmiles("CO"), "MMFF94");
    std::vector<Vec3> spoilt = job->xyz;
    spoilt[1].x = NAN;
    MolList list;
    list.slots = {{0, job->xyz, {}}, {1, job->xyz, {}}};
    const auto unresolvedIn = [&] {
        PropDict dict;
        const CapturedOutput quiet;
        addConfs2PropDict(list, *job, 1, dict, {});
        const auto values = propertyValues(dict, "CONF_CPK_UNRESOLVED");
        return std::vector(values.begin(), values.end());
    };
    // With nothing unresolved the key has no values, rather than a zero.
    EXPECT_THAT(unresolvedIn(), ElementsAre());
    list.slots.push_back({2, spoilt, {}});
    EXPECT_THAT(unresolvedIn(), ElementsAre(1));
}

TEST(ResultKeys, AveragesResistOutliersAndEqualValues)
{
    const auto summary = [](const std::vector<double>& values) {
        const auto [mean, deviation, robustMean, outliers] = getAvgResults(values);
        return std::vector<double>{mean, deviation, robustMean, static_cast<double>(outliers)};
    };
    EXPECT_THAT(summary({100, 101, 102}), Pointwise(DoubleNear(1e-4), {101.0, 0.8165, 101.0, 0.0}));
    // The mean is 34 / 17 = 2 and the variance (16 * 1 + 256) / 17 = 16. The 18 lies four
    // deviations out, and without it the robust mean is 1.
    std::vector<double> values(16, 1);
    values.push_back(18);
    EXPECT_THAT(summary(values), Pointwise(DoubleNear(1e-12), {2.0, 4.0, 1.0, 1.0}));
    // Summing seven equal values can miss by a rounding error, and that tiny deviation must not
    // turn them into outliers.
    for (double value = 0.1; value < 200; value *= 1.3)
        EXPECT_THAT(summary(std::vector(7, value)), Pointwise(DoubleNear(1e-12), {value, 0.0, value, 0.0}));
}

} // namespace
} // namespace zq::test
