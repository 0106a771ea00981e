/*
 * Runs small molecules through the dispatcher and judges it by its return codes, the property
 * dictionary, the keyword log and the captured output. The cases cover refused jobs, the keyword
 * added to a plain optimization, the CPU times kept over repeated runs, and the check for inverted
 * centres. That check is tested twice, first on bare fingerprints and then through a run whose
 * callback mirrors the molecule.
 */
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/host/isomer_check.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

TEST(Dispatcher, AFailedCheckRunsNothing)
{
    const CapturedOutput quiet;
    Job job(fromSmiles("O"), "OPT NEAR=5 DOPROPARC");
    EXPECT_EQ(job.run(), 4);
    EXPECT_FALSE(job->ff);
    // An empty dictionary shows that the refusal came before any property was stored, not merely
    // that the run ended with 4.
    EXPECT_TRUE(job->propDict.empty());
    EXPECT_EQ(mechWrapper(nullptr), 1);
}

TEST(IsomerCheck, OnlyAnInvertedCentreCounts)
{
    // A change counts when both values lie in the twenties or both in the thirties, as 30 to 31
    // does. Changes within 10 to 15 never count, and 15 to 10 is not even reported. Crossing from
    // 30 to 20 is a change of type. Messages give the new value first.
    const struct {
        int before, after;
        bool counts;
        const char* message;
    } cases[] = {
        {30, 31, true, "Atom   Ar (1) has changed chirality, [31!=30]\n"},
        {21, 22, true, "Atom   Ar (1) has changed chirality, [22!=21]\n"},
        {10, 11, false, "Planar Atom   Ar (1) has flipped (11!=10)\n"},
        {14, 12, false, "Planar Atom   Ar (1) has flipped (12!=14)\n"},
        {30, 20, false, "Atom   Ar (1) has changed type (20!=30)\n"},
        {15, 10, false, ""},
        {30, 30, false, ""},
    };
    MmMolecule m;
    m.labels = {"Ar"};
    m.printLevel = 1;
    for (const auto& [before, after, counts, message] : cases) {
        const CapturedOutput output;
        EXPECT_EQ(compareFingerprints(m, {&before, 1}, {&after, 1}), counts);
        EXPECT_EQ(output.text(), message);
    }
}

TEST(Dispatcher, DynamicsIsRefusedAfterItsPreparation)
{
    const CapturedOutput output;
    Job job(fromSmiles("O"), "METHOD=MC DYNAMIC DOPROPARC");
    // This must be a copy taken before the run, since the run works on the coordinates in the job
    // itself.
    const std::vector<Vec3> start = job->xyz;
    EXPECT_EQ(job.run(), 99);
    EXPECT_TRUE(contains(output.text(), "Dynamics not implemented"));
    // Charge groups, a drawn seed and a CPU time all exist despite the 99, which places the
    // refusal after the preparation.
    EXPECT_FALSE(job->chargeGroups.groups.empty());
    EXPECT_EQ(distance(job->xyz.at(1), start[1]), 0);
    EXPECT_NE(job->randomSeed, Settings::unseeded);
    EXPECT_TRUE(findProperty(job->propDict, "MECH_CPUTIME_1"));
}

TEST(Dispatcher, OnlyAPlainSmallOptimizationAvoidsSaddles)
{
    const auto avoids = [](const char* smiles, const std::string& keywords) {
        Job job(fromSmiles(smiles), keywords + " RAND_SEED=12345 POSTSOLVENT=NONE");
        job.runForEnergy();
        EXPECT_EQ(job->randomSeed, 12345u);
        return contains(job->keywordLog, "AVOID_SYMTS");
    };
    EXPECT_TRUE(avoids("O", "OPT"));
    // Two ions without a bond do not get the keyword, although the request is the same plain OPT.
    EXPECT_FALSE(avoids("[Cl-].[Na+]", "OPT"));
    for (const char* keywords : {"SOPT", "OPT NOSYMTRY", "OPT KEEPSYM", "OPT SECOND", "OPT STEPPED_MIN"})
        EXPECT_FALSE(avoids("O", keywords)) << keywords;
}

/// The symmetry avoidance that the dispatcher adds is the keyword's own: the run is the same to the bit.
TEST(Dispatcher, ABareOptimizationIsOneThatAvoidsSaddles)
{
    const CapturedOutput quiet;
    const TestMolecule molecule = fromSmiles("CC(=O)NC").displaced(0.1);
    Job bare(molecule, "MMFF94 OPT POSTSOLVENT=NONE"),
        avoiding(molecule, "MMFF94 OPT AVOID_SYMTS POSTSOLVENT=NONE");
    EXPECT_EQ(bare.run(), 0);
    EXPECT_EQ(avoiding.run(), 0);
    EXPECT_TRUE(contains(bare->keywordLog, "AVOID_SYMTS"));
    // Equal step counts and exact comparisons, with no tolerance, catch a difference in the path
    // even where both runs reach the same minimum.
    EXPECT_EQ(bare->step, avoiding->step);
    EXPECT_EQ(bare.energy(), avoiding.energy());
    for (int atom = 0; atom < molecule.atomCount(); ++atom)
        EXPECT_EQ(distance(bare.xyz()[atom], avoiding.xyz()[atom]), 0) << atom;
}

TEST(Dispatcher, KeepsThreeCpuTimes)
{
    Job job(fromSmiles("O"), "SOPT DOPROPARC POSTSOLVENT=NONE");
    for (int run = 1; run <= 4; ++run) {
        job.runForEnergy();
        // Runs 1 and 2 must not have the third entry yet; runs 3 and 4 must, so a fourth run may
        // not drop it.
        EXPECT_EQ(findProperty(job->propDict, "MECH_CPUTIME_3") != nullptr, run >= 3);
    }
    EXPECT_TRUE(findProperty(job->propDict, "MM_ENERGY"));
}

TEST(Dispatcher, AnInversionDuringTheRunIsReported)
{
    Job job(fromSmiles("C(F)(Cl)Br"), "SOPT NOSYMTRY ISOMERCHECK");
    EXPECT_EQ(job.run(), 0);

    // The host's callback stands in for a step that crosses the centre's plane.
    static bool mirrored = false;
    // A lambda without captures converts to the plain function pointer, which is why the flag is
    // static. The flag limits the mirroring to the first call, as a second one would restore the
    // original handedness. Negating every x keeps all distances, so nothing but the chirality
    // changes.
    const MmStepCallback mirror = [](double*, double*, double*, int*, void* molecule) {
        if (!std::exchange(mirrored, true))
            for (Vec3& position : static_cast<MmMolecule*>(molecule)->xyz)
                position.x = -position.x;
    };
    EXPECT_EQ(startMmMinimizeA(job.get(), MM_RUN_DIRECT, mirror, job.get()), 21);
}

} // namespace
} // namespace zq::test
