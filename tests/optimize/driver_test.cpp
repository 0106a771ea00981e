// The stages of a run, its symmetry, and what it leaves behind.
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/molecule/plausibility.hpp"
#include "mechanics3/optimize/geometry_summary.hpp"
#include "property/auxil/group_code.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/zqmin.h>

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <utility>

namespace zq::test {
namespace {

// The blank at the end lets a test append its keywords directly.
const std::string gasPhase = "MMFF94 LONGVDW POSTSOLVENT=NONE ";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The molecule is a copy that keeps its atoms and bonds and takes over the job's coordinates by
// position, so both must list their atoms in the same order.
TestMolecule resultOf(const Job& job, TestMolecule molecule)
{
    molecule.xyz.assign(job.xyz().begin(), job.xyz().end());
    return molecule;
}

TestMolecule planarAmmonia()
{
    TestMolecule ammonia = fromSmiles("N");
    // Three hydrogens at distance 1 and 120 degrees apart, since 0.25 + 0.75 = 1, around a
    // nitrogen that must be the first atom.
    ammonia.xyz = {{0, 0, 0}, {1, 0, 0}, {-0.5, std::sqrt(0.75), 0}, {-0.5, -std::sqrt(0.75), 0}};
    return ammonia.movedRigidly();
}

TEST(Stages, EveryVariantReachesTheSameMinimum)
{
    const CapturedOutput quiet;
    for (const TestMolecule& butane : {fromSmiles("CCCC"), fromSmiles("CCCC").displaced(0.1)}) {
        // The reference is computed anew for each start, so a variant is compared with a plain run
        // from the same geometry.
        const double plain = Job(butane, gasPhase + "OPT NOSYMTRY").runForEnergy();
        for (const char* variant :
             {"OPT", "OPT STEPPED_MIN", "OPT NO_HUGEHESS", "TSOPT", "OPT STEPPED_MIN SECOND", "OPT THAW"})
            EXPECT_NEAR(Job(butane, gasPhase + variant).runForEnergy(), plain, 1e-5) << variant;
    }
}

TEST(Stages, TolerancesTightenAndAreRestored)
{
    Job job(fromSmiles("CCO"), gasPhase + "OPT STEPPED_MIN TOLG=1e-4 PRINTLEV=2");
    const std::string text = outputOf([&] { job.runForEnergy(); });
    for (const char* line : {"Mode 1) tolg: 1.00000 <6/3> [a..c]", "Mode 2) tolg: 0.05000 <7/3> [a..c]",
                             "Mode 3) tolg: 0.00200 <6/6> [b..d]", "Mode 4) tolg: 0.00010 <6/6> [c..d]"})
        EXPECT_TRUE(contains(text, line)) << line;
    // The stages work with looser tolerances, from 1 down to 1e-4. The job must end with the value
    // of its keyword, or the next run would begin from another one.
    EXPECT_EQ(job->jobOpts.tolG, 1e-4);
}

TEST(Stages, AThawReleasesOnlyItsTemporaryConstraints)
{
    Job job(fromSmiles("CCCC"), gasPhase + "OPT CONSTRAIN THAW=1");
    job.constrain({0, 4}, 1.6).constrain({4, 7, 10}, 120).constrain({0, 4, 7, 10}, 70);
    const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 0); });
    // Three constraints went in and THAW=1 lets one go. The distance checked next must be among
    // the two that stay.
    EXPECT_EQ(job->consCount(), 2) << text;
    EXPECT_NEAR(distance(job.xyz()[0], job.xyz()[4]), 1.6, 1e-4);
}

TEST(Stages, FailuresAreReportedAndForgottenByTheNextRun)
{
    const struct {
        const char *smiles, *keywords;
        int status;
    } cases[] = {
        {"CCO", "OPT NOSYMTRY PCGMETHOD=134", 1},
        {"CCO", "OPT NOSYMTRY OPTCYCLE=2", 2},
        {"CCCC", "OPT OPTCYCLE=1", 2}, // blamed on its symmetry at first
    };
    const CapturedOutput quiet;
    for (const auto& [smiles, keywords, status] : cases) {
        Job job(fromSmiles(smiles), gasPhase + keywords);
        EXPECT_EQ(job.run(), status) << keywords;
        EXPECT_TRUE(job->runResult.has(ResultFlag::Failed));
        // The same job runs again with workable settings. Comparing the whole result with the
        // single flag Succeeded shows that the earlier Failed flag is gone, not merely joined by a
        // new one.
        job.apply("PCGMETHOD=176 OPTCYCLE=200").runForEnergy();
        EXPECT_EQ(job->runResult, RunResult{ResultFlag::Succeeded}) << keywords;
    }
}

TEST(Stages, ARunThatStopsShortHasNoErrorInItsFinalEnergy)
{
    const TestMolecule ethanol = fromSmiles("CCO");
    Job job(ethanol, gasPhase + "OPT NOSYMTRY OPTCYCLE=2 PRINTLEV=1");
    const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 2); });
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("Error in final energy calculation")));
    // Although the run ran out of cycles, its final energy must belong to the geometry it left
    // behind, which a fresh single point on those coordinates confirms.
    EXPECT_NEAR(job->finalEnergy, singlePointEnergy(resultOf(job, ethanol), gasPhase), 1e-8);
}

TEST(Stages, AnEnergyBeyondAnyMoleculesIsNoResult)
{
    // Held 800 A apart, the ends of ethanol can only tear its bonds.
    Job job(fromSmiles("CCO"), gasPhase + "OPT CONSTRAIN DEFUNITS=KCAL");
    job.constrain({0, 2}, 800);
    const std::string text = outputOf([&] { EXPECT_EQ(job.run(), 1); });
    // DEFUNITS=KCAL puts the final energy in the unit of the bound, which grows with the number of
    // atoms.
    EXPECT_GT(std::abs(job->finalEnergy), mostPlausibleKcalPerAtom * job->natoms()) << text;
    EXPECT_TRUE(contains(text, "is no plausible result")) << text;
}

TEST(Stages, ASoftKillEndsOneRun)
{
    Job job(fromSmiles("CCCCCC").displaced(0.1), gasPhase + "OPT STEPPED_MIN");
    // The request is not tied to a job, so it can be made before the run begins. The run then has
    // to stop within its first step and clear the request, as the last check reads, or the next
    // job would be stopped as well.
    MM_set_soft_kill(1);
    job.run();
    EXPECT_TRUE(job->runResult.has(ResultFlag::SoftKilled));
    EXPECT_LE(job->step, 1);
    EXPECT_EQ(mm_do_soft_kill_(), 0);
}

TEST(StageSymmetry, PlanarAmmoniaLeavesItsSaddleUnlessSymmetryIsKept)
{
    // In the planar shape the forces have no part out of the plane, so a run that keeps the
    // symmetry cannot leave it. The free run must notice the saddle, drop the mirror and reach the
    // pyramid, where bonds and angles can relax to zero energy; the kept one stays more than 1
    // above.
    Job free(planarAmmonia(), "MMFF94 OPT"), kept(planarAmmonia(), "MMFF94 OPT USESYMMETRY");
    EXPECT_TRUE(contains(outputOf([&] { free.runForEnergy(); }), "Found a symmetric transition state"));
    EXPECT_EQ(displayForm(free->symmetry.pointGroup), "C3v");
    EXPECT_NEAR(free.energy(), 0, 1e-6);
    EXPECT_GT(kept.runForEnergy(), 1);
    EXPECT_EQ(displayForm(kept->symmetry.pointGroup), "D3h");
}

TEST(StageSymmetry, ARoughStartEndsInItsTrueGroup)
{
    const CapturedOutput quiet;
    const struct {
        const char *smiles, *group;
    } cases[] = {{"O", "C2v"},   {"C", "Td "},           {"CC", "D3d"}, {"O=C=O", "Dih"},
                 {"C#N", "Civ"}, {"C1=CC=CC=C1", "D6h"}, {"CCO", "Cs "}};
    for (const auto& [smiles, group] : cases) {
        // A chain that is only nearly straight raises doubts, and is finished without symmetry.
        const double roughness = group[1] == 'i' ? 0 : 0.02;
        const TestMolecule molecule = fromSmiles(smiles).displaced(roughness).movedRigidly();
        Job job(molecule, gasPhase + "OPT");
        EXPECT_NEAR(job.runForEnergy(), Job(molecule, gasPhase + "OPT NOSYMTRY").runForEnergy(), 1e-6)
            << smiles;
        EXPECT_EQ(displayForm(job->symmetry.pointGroup), group) << smiles;
        // The Hessian is held as a full square matrix, so water with its 3 atoms has 81 entries
        // even when symmetry was used.
        EXPECT_EQ(job->hessian.size(), 9 * molecule.xyz.size() * molecule.xyz.size());
    }
}

TEST(StageSymmetry, AMirrorThatIsALittleAskewIsSetStraight)
{
    Job job(fromSmiles("CCO"), gasPhase + "OPT USESYMMETRY");
    const double minimum = job.runForEnergy();
    for (Vec3& point : job->xyz)
        point = rotationAbout({1, 0, 0}, 3e-4) * rotationAbout({0, 1, 0}, 1.0) * point;
    EXPECT_NEAR(job.runForEnergy(), minimum, 1e-7);
    ASSERT_EQ(displayForm(job->symmetry.pointGroup), "Cs ");
    // With the angle in radians, a mirror still tipped by 3e-4 would have -cos(6e-4) here, about
    // 1.8e-7 away from -1 and far outside the tolerance.
    EXPECT_NEAR(job->symmetry.symOps[1].matrix[1].y, -1, 1e-12);
}

TEST(StageSymmetry, TheHostTransformLeadsBackAfterAnyNumberOfRuns)
{
    const TestMolecule water = fromSmiles("O").movedRigidly();
    Job job(water, gasPhase + "SOPT");
    job.runForEnergy();
    for (Vec3& point : job->xyz)
        point += Vec3{1, 2, 3};
    // The host position is rotation * x + translation. Shifting x by d adds rotation * d, so the
    // translation gives up the same amount and the host position stays put. The next run has to
    // build on this transform instead of starting a new one.
    job->hostTransform.translation -= job->hostTransform.rotation * Vec3{1, 2, 3};
    job.runForEnergy();
    for (int atom = 0; atom < 3; ++atom)
        EXPECT_LT(distance(job->hostTransform(job.xyz()[atom]), water.xyz[atom]), 1e-6);
}

TEST(StageSymmetry, IsNotUsedWithCollidingAtomsOrInABox)
{
    TestMolecule collided = fromSmiles("O.O");
    // One hydrogen of the second water is put 0.05 from a hydrogen of the first.
    collided.xyz[4] = collided.xyz[1] + Vec3{0.05, 0, 0};
    Job job(collided, gasPhase + "SOPT PRINTLEV=1");
    EXPECT_TRUE(
        contains(outputOf([&] { job.run(); }), " Problems determining symmetry, turning symmetry off"));
    EXPECT_TRUE(job->runResult.has(ResultFlag::SymmetryFailed));

    const TestMolecule water = fromSmiles("O").movedRigidly();
    Job boxed(water, "MMFF94 SOPT PBC CUBE=30");
    boxed.runForEnergy();
    // The comparison is exact: a run that used symmetry would have turned or shifted the tilted
    // water.
    EXPECT_EQ(boxed->xyz, water.xyz);
}

TEST(StageSymmetry, ASearchFindsWhatLiesCloseBy)
{
    TestMolecule ammonia = planarAmmonia();
    // One bond becomes 1.0003 times as long, which strictly leaves a planar shape of C2v symmetry.
    // The search has to bridge that gap to reach D3h with its 12 operations.
    ammonia.xyz[1] += 3e-4 * (ammonia.xyz[1] - ammonia.xyz[0]);
    Job job(ammonia, gasPhase + "SOPT SYMSEARCH");
    EXPECT_TRUE(contains(outputOf([&] { job.runForEnergy(); }), "Symmetry Improvement to : D3h [12]"));
}

TEST(StageSymmetry, AFlatDrawingHasItsMirrorPlane)
{
    const int atomCount = 3;
    // The third coordinate of the second atom is 0.001 off the drawing plane, within the tolerance
    // of 0.008.
    const double xyz[] = {0, 0, 0, 1, 0, 0.001, 0.3, 1, 0}, tolerance = 0.008;
    char group[4] = {};
    double copy[9], turn[9], operations[9 * MM_MAX_SYMMETRY_OPERATIONS];
    // The arrays for operations and atom images have room for the largest group, with 9 numbers
    // per matrix and one image per atom and operation.
    int order, count, freedom, uniqueCount, unique[3], image[3 * MM_MAX_SYMMETRY_OPERATIONS];
    flatCsSymtry(&atomCount, nullptr, xyz, group, &order, copy, &tolerance, turn, &count, &freedom,
                 &uniqueCount, unique, image, operations);
    EXPECT_STREQ(group, "CS ");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(freedom, 4);
    // Index 9 + 8 is the last element of the second matrix. After the identity comes the mirror,
    // which turns z into -z.
    EXPECT_EQ(operations[9 + 8], -1);
}

TEST(RunResults, TheStoredGradientIsThatOfTheFinalGeometry)
{
    const CapturedOutput quiet;
    const TestMolecule ethanol = fromSmiles("CCO").displaced(0.1), ethane = fromSmiles("CC");
    const struct {
        const TestMolecule& molecule;
        const char* keywords;
    } cases[] = {{ethanol, "SOPT NOSYMTRY"},
                 {ethanol, "OPT OPTCYCLE=2"},
                 {ethanol, "SOPT POSTSOLVENT=SM50R FREQ"},
                 {ethane, "SOPT"},
                 {ethane, "OPT USESYMMETRY OPTCYCLE=1"},
                 {ethane, "SOPT FREQ"}};
    // The cases cover runs that finish, stop early or do more work afterwards; none of this may
    // replace the stored gradient. The expected slopes come from gas-phase energies even where
    // POSTSOLVENT=SM50R is set, so the closing solvation must stay out of it.
    for (const auto& testCase : cases) {
        // Clang cannot yet capture a structured binding in a lambda when OpenMP SIMD is on.
        const TestMolecule& molecule = testCase.molecule;
        const char* keywords = testCase.keywords;
        Job job(molecule, gasPhase + "DOPROPARC " + keywords);
        job.run();
        const std::span<const double> gradient = propertyValues(job->propDict, "GRADIENT");
        ASSERT_EQ(gradient.size(), 3 * molecule.xyz.size()) << keywords;
        for (std::size_t k = 0; k < gradient.size(); ++k) {
            const auto energyAt = [&](double shift) {
                TestMolecule moved = resultOf(job, molecule);
                flat(moved.xyz)[k] += shift;
                return singlePointEnergy(moved, gasPhase);
            };
            EXPECT_NEAR(gradient[k], (energyAt(1e-4) - energyAt(-1e-4)) / 2e-4, 1e-4) << keywords << ' ' << k;
        }
    }
}

TEST(RunResults, SolvationIsKeptApartUnlessAqueous)
{
    const TestMolecule ethanol = fromSmiles("CCO");
    const double gas = singlePointEnergy(ethanol, "MMFF94 POSTSOLVENT=NONE");
    const double solvated = singlePointEnergy(ethanol, "MMFF94 POSTSOLVENT=NONE SOLVENT=SM50R");
    // Without a clear solvation energy the comparisons below could pass with nothing to tell
    // apart.
    ASSERT_LT(solvated, gas - 1);
    for (const char* running : {"", "SOLVENT=SASA_FG POSTSOLVENT=SM50R"}) {
        Job job(ethanol, std::string("MMFF94 SOPT NOSYMTRY ") + running);
        // The second run must give the same two numbers, so solvation may neither creep into the
        // main energy nor add up in secondResult.
        for (int run = 0; run < 2; ++run) {
            EXPECT_NEAR(job.runForEnergy(), gas, 1e-9) << running;
            EXPECT_NEAR(job->secondResult, solvated - gas, 1e-9) << running;
        }
    }
    // This force field is the aqueous exception: its energy includes the solvation itself.
    EXPECT_NEAR(singlePointEnergy(ethanol, "MMFFAQ"), solvated, 1e-9);
}

// The shipped SM5 rows have no phosphorus, the surface-area rows no halogens: such a molecule's closing
// solvation is dropped and a solvated run refused, whatever is printed.
TEST(RunResults, ASolventModelThatLacksAnElementIsRefusedAtEveryPrintLevel)
{
    const struct {
        const char* smiles;
        const char* model;
        // The text ends before the atom number, which is therefore left open.
        const char* missing;
    } cases[] = {
        {"COP(=O)(OC)OC", "SM50R", "No solvation parameters for P (atom "},
        {"COP(=O)(OC)OC", "SM50RCHEAP", "No solvation parameters for P (atom "},
        {"ClC1=CC=CC=C1", "SASA_FG", "No solvation parameters for Cl (atom "},
    };
    for (const auto& c : cases) {
        const TestMolecule molecule = fromSmiles(c.smiles);
        const double gas = singlePointEnergy(molecule, "MMFF94 POSTSOLVENT=NONE");
        for (const char* level : {"PRINTLEV=0", "PRINTLEV=1"}) {
            const std::string where = std::string(c.model) + " " + level;
            // As a closing model the solvent is merely an addition: the run succeeds, keeps its
            // gas-phase energy and reports a solvation of 0. With ADDSOLVENT, further down, it is
            // part of the run itself, which ends in status 1.
            Job closing(molecule, std::string("MMFF94 SOPT NOSYMTRY POSTSOLVENT=") + c.model + " " + level);
            const std::string closingText = outputOf([&] { EXPECT_EQ(closing.run(), 0) << where; });
            EXPECT_NEAR(closing.energy(), gas, 1e-9) << where;
            EXPECT_EQ(closing->secondResult, 0) << where;
            EXPECT_TRUE(contains(closingText, "  ...Solvation calculation ignored.\n")) << where;
            EXPECT_TRUE(contains(closingText, c.missing)) << where << closingText;

            Job solvated(molecule, std::string("MMFF94 OPT NOSYMTRY ADDSOLVENT=") + c.model + " " + level);
            const std::string solvatedText = outputOf([&] { EXPECT_EQ(solvated.run(), 1) << where; });
            EXPECT_TRUE(contains(solvatedText, "  [Use the IGNORE_WARN keyword to override]\n")) << where;
            EXPECT_TRUE(contains(solvatedText, c.missing)) << where << solvatedText;
        }
    }
}

TEST(RunResults, DoNotDependOnWhatIsPrinted)
{
    const CapturedOutput output;
    const double silent = Job(fromSmiles("CC(=O)C"), "OPT").runForEnergy();
    for (int level = 1; level <= 5; ++level)
        EXPECT_NEAR(Job(fromSmiles("CC(=O)C"), "OPT PRINTLEV=" + std::to_string(level)).runForEnergy(),
                    silent, 1e-7);
    // The output of the five levels is gathered in one capture, so a part may come from any of
    // them.
    for (const char* part : {"Mechanics Energy Components:", "Original Modes:    1 ", "\n Hessian:\n"})
        EXPECT_TRUE(contains(output.text(), part)) << part;
}

TEST(RunResults, TypingAloneReportsLogPAndNoEnergy)
{
    Job job(fromSmiles("CCO"), "MMFF94 OPT TYPE_ATOMS EXTEND PRINTLEV=1");
    // OPT is given too, yet typing ends the job before any energy is computed, and the energy
    // stays 0.
    EXPECT_TRUE(contains(outputOf([&] { EXPECT_EQ(job.runForEnergy(), 0); }),
                         " LogP              -10.00000 / -20.00"));
}

TEST(RunResults, TheGeometrySummaryGroupsByTypeAndRing)
{
    Job job(fromSmiles("C1CC1"), gasPhase + "OPT NOSYMTRY PRINTLEV=1 PRINT_GEOM=4");
    const std::string text = outputOf([&] { job.runForEnergy(); });
    EXPECT_TRUE(contains(text, "Angle 22 - 22 - 22 : 3  60.0000")) << text;
    EXPECT_TRUE(contains(text, "Bond   1 :")) << text;

    const std::span<const double> rows = propertyValues(job->propDict, "MM_GEOM_SUM");
    double counted = 0;
    // A row has four numbers, the second of which counts the members of its group.
    for (std::size_t row = 0; row < rows.size(); row += 4)
        counted += rows[row + 1];
    // Cyclopropane has 3 + 6 bonds and 6 angles at each of 3 carbons. Each ring bond has 3 * 3
    // torsions, less the one whose two ends are the same carbon, so 3 * 8 = 24.
    EXPECT_EQ(counted, 9 + 18 + 24); // bonds, angles, torsions
}

TEST(RunResults, TheHostAsksForTheGeometrySummaryByBits)
{
    Job job(fromSmiles("C1CC1"), gasPhase + "OPT NOSYMTRY");
    job.runForEnergy();
    // The lambda below dereferences the force field, which has to outlive the run.
    ASSERT_NE(job->ff, nullptr);
    const auto summarised = [&](int flags) {
        // New rows are appended to those of earlier calls. Skipping the old length counts just
        // what this call added, and the values are fetched again after printing because the
        // storage may have moved.
        const std::size_t before = propertyValues(job->propDict, "MM_GEOM_SUM").size();
        const std::string text = outputOf([&] { printGeomInfo(flags, job.xyz(), *job->ff); });
        const std::span<const double> rows = propertyValues(job->propDict, "MM_GEOM_SUM").subspan(before);
        double counted = 0;
        for (std::size_t row = 0; row < rows.size(); row += 4)
            counted += rows[row + 1];
        return std::pair(counted, contains(text, "Bond   1 :"));
    };
    struct Case {
        int flags;
        double counted;
        bool listed;
    };
    // Bit 0x1 selects bonds and 0x2 angles; either brings the torsions, which are counted once
    // when both are set: 33, 42 and 51 members. Adding 0x10 or 0x80 to 0x1 also lists single bonds
    // and leaves the count at 33, while 0x0c alone yields nothing.
    for (const Case c : {Case{0x0, 0, false}, Case{0x1, 9 + 24, false}, Case{0x2, 18 + 24, false},
                         Case{0x3, 9 + 18 + 24, false}, Case{0x11, 9 + 24, true}, Case{0x81, 9 + 24, true},
                         Case{0x0c, 0, false}})
        EXPECT_EQ(summarised(c.flags), std::pair(c.counted, c.listed)) << c.flags;
}

} // namespace
} // namespace zq::test
