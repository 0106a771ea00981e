/*
 * Runs small molecules through the force-field setup and checks what it leaves in the job: how
 * long the record lives, which pairs count as short-range, how a typing failure is told and what
 * the report prints. Most tests build a Job from a molecule and a keyword string, run it, and then
 * read the record through job->ff, so the run has to come before the look. One test calls doFF_
 * directly with its own arrays. Printed text is captured, either to keep the run quiet or to be
 * searched for exact lines.
 */
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/optimize/ff_record.hpp"
#include "mechanics3/optimize/ff_setup.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace zq::test {
namespace {

// The space at the end matters: tests append further keywords straight to this string.
const std::string gasPhase = "MMFF94 NOSYMTRY POSTSOLVENT=NONE DEFUNITS=KCAL ";

TEST(ForceFieldSetup, ReusesTheRecordUntilItIsReleased)
{
    const CapturedOutput output;
    Job job(fromSmiles("CC(=O)[O-]"), gasPhase + "SOPT");
    const double energy = job.runForEnergy();
    EXPECT_EQ(job->formalChargeSum, -1);
    EXPECT_FALSE(job->ff->hessian.map.exists());

    // Compared exactly, since the same geometry goes through the same record. The counter lives in
    // that record, so 2 shows that the second run did not start a fresh one.
    EXPECT_EQ(job.runForEnergy(), energy);
    EXPECT_EQ(job->ff->eval.nEnergyCalls, 2);
    destroy_hold(job.get());
    EXPECT_FALSE(job->ff);
    EXPECT_EQ(job.runForEnergy(), energy);
    // This call takes the record and not the job, so the job's pointer is not checked here, only
    // that the next run still finds the same energy.
    freeMerckPars(job->ff.get());
    EXPECT_EQ(job.runForEnergy(), energy);
    EXPECT_EQ(destroy_FF(*job), Status::Ok);
    EXPECT_FALSE(job->ff);
}

// The pairs that take no distance class: the ends of every bond and angle term, the angles without a term
// and the 1-4 pairs, each once and in order. Deca-alanine is marked in the square of bits; the chain of 30
// is too large for it and is sorted as a list.
TEST(ForceFieldSetup, TheShortRangePairsAreTheEndsOfEveryTermOnce)
{
    const CapturedOutput quiet;
    const TestMolecule peptide = readSdFile(sourceDirectory() + "/tests/data/ala10.sdf").front().molecule;
    const TestMolecule chain = readSdFile(sourceDirectory() + "/tests/data/ala30.sdf").front().molecule;
    const struct {
        TestMolecule molecule;
        const char* field;
    } cases[] = {{fromSmiles("CC(=O)[O-]"), "MMFF94"},
                 {fromSmiles("OC(C)CC(N)CS"), "MMFF94"},
                 {fromSmiles("C1CC1"), "MMFF94"},
                 {fromSmiles("CC1CCCCC1"), "SYBYL"},
                 {fromSmiles("C#C"), "SYBYL"},
                 {peptide, "MMFF94"},
                 {chain, "MMFF94"}};
    for (const auto& [molecule, field] : cases) {
        Job job(molecule, std::string(field) + " NOSYMTRY POSTSOLVENT=NONE SOPT");
        ASSERT_EQ(job.run(), 0) << field;
        const _MMFFprops& ff = *job->ff;
        // A set drops repeats and sorts. In cyclopropane the ends of the angle 0-1-2 are bonded as
        // well, so the pair 0-2 comes from a bend and from a stretch but may be listed once.
        std::set<AtomPair> expected;
        // Works for bonds and angles alike, as only the first and last atoms are read. The smaller
        // index goes first, so that 2-0 and 0-2 are one pair.
        const auto takeEnds = [&](const auto& terms) {
            for (const auto& term : terms)
                expected.insert({std::min(term.atoms.front(), term.atoms.back()),
                                 std::max(term.atoms.front(), term.atoms.back())});
        };
        takeEnds(ff.terms.stretches);
        takeEnds(ff.terms.bends);
        takeEnds(ff.terms.harmonicBends);
        takeEnds(ff.terms.uffAngles);
        takeEnds(ff.terms.linearBends);
        // These pairs go in as stored, so the comparison also relies on the order of the two atoms
        // within each.
        for (const PairList* list : {&ff.topology.angleShortPairs, &ff.topology.extraPairs14, &ff.pairs14()})
            expected.insert(list->begin(), list->end());
        const PairList& found = ff.topology.shortRangePairs;
        // Keeps two empty lists from passing as equal. Acetylene has 4 atoms, and its 3 bonds and
        // 2 angles already give 5 pairs.
        EXPECT_GT(found.size(), molecule.atomCount()) << field;
        EXPECT_EQ(std::vector(found.begin(), found.end()), std::vector(expected.begin(), expected.end()))
            << field << " " << molecule.atomCount();
    }
}

TEST(ForceFieldSetup, ARecordThatWasOnlyTypedStaysStale)
{
    const CapturedOutput quiet;
    Job job(fromSmiles("CCO"), gasPhase + "TYPE_ATOMS");
    EXPECT_EQ(job.run(), 0);
    // Type 1 is the MMFF94 alkyl carbon. The types are there, but ffStale must stay set, because
    // types alone are not a finished setup.
    EXPECT_EQ(job->ff->atomTypes[0], 1);
    EXPECT_TRUE(job->ffStale);
}

TEST(ForceFieldSetup, TheByReferenceFormWorksOnTheCallersVariables)
{
    const CapturedOutput output;
    const TestMolecule start = fromSmiles("CCO").displaced(0.1);
    Job job(start, gasPhase + "OPT");
    ASSERT_EQ(checkMmSanity(job.get()), 0);

    TestMolecule reached = start;
    std::vector<Vec3> gradient(start.xyz.size());
    // The charge starts at 9 so that the 0 expected later can only have been written by the call.
    int steps = 0, charge = 9, status = 0, result = 0;
    double energy = 0, gradientMeasure = 0;
    // The coordinates, the gradient and the step count live outside the lambda, so a second call
    // goes on from where the first one stopped.
    const auto run = [&](int cycles) {
        const int zero = 0;
        return doFF_(job.get(), flat(reached.xyz).data(), flat(gradient).data(), &zero, &cycles, &zero, &zero,
                     &zero, &zero, &zero, &steps, &energy, &gradientMeasure, &charge, &status, &result);
    };
    EXPECT_EQ(run(2), 2);
    EXPECT_EQ(charge, 0);
    // The energy handed back must belong to the coordinates handed back, so it is computed afresh
    // from them.
    EXPECT_NEAR(energy, singlePointEnergy(reached, gasPhase), 1e-9);
    EXPECT_GT(gradientMeasure, 1e-3);

    EXPECT_EQ(run(2), 0) << "a limit that is used up grants ten more cycles";
    EXPECT_LT(gradientMeasure, 1e-3);
    // Only the caller's array has moved; the job's own coordinates are still those of the start.
    EXPECT_EQ(job->xyz, start.xyz);

    job->jobOpts.pcgMethod = 7;
    EXPECT_EQ(run(100), 2);
    EXPECT_TRUE(output.text().ends_with("New PCG alogrithms not yet implemented\n"));
}

TEST(ForceFieldSetup, NothingMovesWhenEveryAtomIsFrozen)
{
    const CapturedOutput quiet;
    const TestMolecule start = fromSmiles("CCO").displaced(0.1);
    Job job(start, gasPhase + "OPT PARTIAL");
    // The marks are set on the job itself, after it is built and before it runs.
    std::ranges::fill(job->movable, frozenAtom);
    EXPECT_NEAR(job.runForEnergy(), singlePointEnergy(start, gasPhase), 1e-9);
    EXPECT_EQ(job->xyz, start.xyz);
}

// An atom that no MMFF94 type fits makes an X type, which the field refuses without EXTEND; the refusal
// names the atom whatever is printed.
TEST(ForceFieldSetup, AnAtomThatCannotBeTypedIsNamedAtEveryPrintLevel)
{
    for (const char* level : {"PRINTLEV=0", "PRINTLEV=1"}) {
        Job carbanion(fromSmiles("[CH3-]"), gasPhase + "NOEXTEND SOPT " + level);
        const std::string text = outputOf([&] { EXPECT_EQ(carbanion.run(), 5) << level; });
        EXPECT_NE(text.find("  Unknown atom type C1 (1).  Using X-type\n"), std::string::npos)
            << level << text;
        EXPECT_NE(text.find("..To overide try keywords EXTEND, DEFZERO, or FMISSING\n"), std::string::npos)
            << level << text;
    }
}

TEST(RunReport, DescribesTheJobAndChangesNoResult)
{
    const TestMolecule start = fromSmiles("CC(=O)[O-]").displaced(0.05);
    CapturedOutput output;
    const auto componentsAt = [&](int level) {
        Job job(start, gasPhase + "OPT CONSTRAIN PRINTLEV=" + std::to_string(level));
        // Atoms 0 and 4 already share a stretch term, which the constraint replaces; the report
        // line on overriding comes from this.
        job.constrain({0, 4}, 1.6).runForEnergy();
        return job->ff->eval.energy;
    };
    const EnergyComponents silent = componentsAt(0);
    for (int level : {1, 2, 4, 5})
        EXPECT_EQ(componentsAt(level), silent) << level;

    // Clears the text of the other levels, so that the lines below must come from level 3.
    output.take();
    componentsAt(3);
    // Acetate has 7 atoms, hence 3 * 7 - 6 = 15 degrees of freedom, and 6 bonds. Three hydrogens
    // against two oxygens make the 6 torsions and the 6 1-4 pairs.
    for (const char* line : {
             " Run Type            :    Optimization with 1 constraints\n",
             " Stoichiometry       :        C2 H3 O2\n",
             " Point Group         :              C1\n Degrees of Freedom  :              15\n",
             " Bond Stretch        :               6\n Torsions            :               6\n",
             " 1-4 Pairs           :               6\n",
             "\n ....too may terms, increase PRINTLEV to see all\n",
             " Overriding previous bond stretch term\n",
             "Removing Energy Due To Constraints.\n",
             " Net Charge :   -1.000 e\n",
             "\n  Constraint E ",
         })
        EXPECT_TRUE(contains(output.text(), line)) << line;
}

/// Turning a box's contents turns them against its walls' images, so in a box only the three shifts leave
/// the energy alone; a frozen atom holds the contents in place, so with one no motion is free at all.
TEST(RunReport, DegreesOfFreedomLeaveOutOnlyTheMotionsThatKeepTheEnergy)
{
    const TestMolecule waters = waterBox(2);
    const int coordinates = 3 * waters.atomCount();
    // Freezing atoms 1-3 takes away their 9 coordinates and nothing more, with or without a box.
    const struct {
        const char* keywords;
        int degreesOfFreedom;
    } cases[] = {{"MMFF94 NOSYMTRY", coordinates - 6},
                 {"MMFF94 NOSYMTRY PBC CUBE=6.2", coordinates - 3},
                 {"MMFF94 NOSYMTRY FREEZE=1-3", coordinates - 9},
                 {"MMFF94 NOSYMTRY PBC CUBE=6.2 FREEZE=1-3", coordinates - 9}};
    for (const auto& [keywords, degreesOfFreedom] : cases) {
        CapturedOutput output;
        Job(waters, std::string(keywords) + " PRINTLEV=1").run();
        char line[64];
        std::snprintf(line, sizeof line, " %-20s: %15d\n", "Degrees of Freedom", degreesOfFreedom);
        EXPECT_TRUE(contains(output.text(), line)) << keywords << '\n' << output.text();
    }
}

TEST(RunReport, LabelsAreWrittenAtTheGivenWidth)
{
    char labels[3][8];
    const int elements[] = {6, 1, 0};
    // The labels lie one after another, 8 characters each, so the first row's address serves for
    // all three. Numbers count from 1, and element 0 is written as Du.
    load_old_fashion_labels(labels[0], 8, 3, elements);
    EXPECT_STREQ(labels[0], "C1");
    EXPECT_STREQ(labels[2], "Du3");
}

} // namespace
} // namespace zq::test
