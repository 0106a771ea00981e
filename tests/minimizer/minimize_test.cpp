// Whole jobs, through the host API.

#include "tests/minimizer/pair_potential.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/records/force_field.hpp>

#include <gtest/gtest.h>

#include <string>

namespace zq::test {
namespace {

const std::string gasPhase = "MMFF94 LONGVDW POSTSOLVENT=NONE DEFUNITS=KCAL ";
const std::string minimize = gasPhase + "OPT NOSYMTRY OPTCYCLE=3000 ";

double freshEnergyAtResult(TestMolecule molecule, const Job& job)
{
    molecule.xyz = job->xyz;
    return singlePointEnergy(molecule, gasPhase);
}

TEST(Minimize, EveryRoadLeadsToTheSameMinimum)
{
    // A start far from any one conformer would leave the choice among them to the road.
    const TestMolecule start = fromSmiles("CCOC(=O)C").displaced(0.1);
    const double reference = Job(start, minimize).runForEnergy();
    for (const char* method : {"176", "163", "166", "155"})
        for (const char* moves : {"", " NO_TERM_ZMAT"})
            EXPECT_NEAR(Job(start, minimize + "PCGMETHOD=" + method + moves).runForEnergy(), reference, 1e-5)
                << method << moves;
    EXPECT_NEAR(Job(start.movedRigidly(), minimize).runForEnergy(), reference, 1e-5);
}

TEST(Minimize, ThePairKernelsReachThePublishedLennardJonesMinima)
{
    for (const auto& [shells, published] : {std::pair(1, published13), std::pair(2, published55)}) {
        const std::vector<Vec3> xyz = shakenIcosahedron(shells, 1);
        Job job({.atomicNumbers = std::vector(xyz.size(), 18), .xyz = xyz}, "XONLY LONGVDW NOSYMTRY SOPT");
        job.runForEnergy();
        job->ff->vdw.set(0, 0, {.rStar = 3.8, .eps = 1});

        EXPECT_NEAR(job.apply("OPT OPTCYCLE=100").runForEnergy(), published, 1e-6);
        EXPECT_LE(job->step, 40);
    }
}

TEST(Minimize, SymmetryLeadsToTheSameMinimum)
{
    for (const char* smiles : {"O", "N", "C", "CC", "C1=CC=CC=C1"}) {
        const TestMolecule start = fromSmiles(smiles);
        EXPECT_NEAR(Job(start, gasPhase + "OPT USESYMMETRY").runForEnergy(),
                    Job(start, minimize).runForEnergy(), 1e-5)
            << smiles;
    }
}

TEST(Minimize, HydrogensMoveAboutFrozenCarbons)
{
    const TestMolecule butane = fromSmiles("CCCC").displaced(0.1);
    Job job(butane, minimize);
    job->runFlags.set(RunFlag::Frozen);
    for (int carbon = 0; carbon < 4; ++carbon)
        job->movable[butane.heavyAtom(carbon)] = frozenAtom;

    EXPECT_LT(job.runForEnergy(), singlePointEnergy(butane, gasPhase));
    for (int carbon = 0; carbon < 4; ++carbon)
        EXPECT_EQ(job.xyz()[butane.heavyAtom(carbon)], butane.xyz[butane.heavyAtom(carbon)]);
    EXPECT_NEAR(freshEnergyAtResult(butane, job), job.energy(), 1e-8);
}

// The ends start beyond every listed class, and the fold carries pairs through all of them.
TEST(Minimize, AChainFoldsUnderARestraintOnItsEnds)
{
    constexpr int carbons = 66;
    const TestMolecule chain = fromSmiles(std::string(carbons, 'C')).displaced(0.05);
    const int first = chain.heavyAtom(20), last = chain.heavyAtom(45);
    Job job(chain, minimize + "CONSTRAIN");
    job.constrain({first, last}, 8).runForEnergy();
    EXPECT_NEAR(distance(job.xyz()[first], job.xyz()[last]), 8, 0.1);
    EXPECT_NEAR(freshEnergyAtResult(chain, job), job.energy(), 1e-8);
}

TEST(Minimize, AnUpperBoundHoldsAtomsThatAreInNoPairList)
{
    const TestMolecule chain = fromSmiles(std::string(16, 'C')).displaced(0.05);
    const int first = chain.heavyAtom(0), last = chain.heavyAtom(15);
    ASSERT_GT(distance(chain.xyz[first], chain.xyz[last]), 18.5);
    Job job(chain, "MMFF94 POSTSOLVENT=NONE OPT NOSYMTRY OPTCYCLE=3000 CONSTRAIN HONOR_NOES");
    job.constrain({first, last}, 18, ConstraintKind::Noe).runForEnergy();
    EXPECT_NEAR(distance(job.xyz()[first], job.xyz()[last]), 18, 0.01);
}

TEST(Minimize, ASinglePointEvaluatesNoHessian)
{
    Job job(fromSmiles("CCO"), gasPhase + "SOPT NOSYMTRY");
    job.runForEnergy();
    EXPECT_EQ(job->ff->eval.nHessianCalls, 0);
}

TEST(Minimize, TheTableTellsOfTheCycleLimit)
{
    const CapturedOutput output;
    Job job(fromSmiles("CCCC").displaced(0.2), minimize + "OPTCYCLE=2 PRINTLEV=4");
    EXPECT_EQ(job.run(), code(Status::NotConverged));
    for (const char* text :
         {"Cycle    E", " ..pcg:  1", " ..ls :  1", "Maximum iterations reached", "Test 3b : "})
        EXPECT_NE(output.text().find(text), std::string::npos) << text;
}

} // namespace
} // namespace zq::test
