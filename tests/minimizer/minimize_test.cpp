// Whole jobs, through the host API.

#include "mechanics3/minimizer/minimize.hpp"
#include "tests/minimizer/pair_potential.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/records/force_field.hpp>

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace zq::test {
namespace {

const std::string gasPhase = "MMFF94 LONGVDW POSTSOLVENT=NONE DEFUNITS=KCAL ";
// gasPhase is defined above in the same file and so is initialised first. The trailing spaces let
// tests append further keywords.
const std::string minimize = gasPhase + "OPT NOSYMTRY OPTCYCLE=3000 ";

// Takes the molecule by value, so the caller's start coordinates survive. The energy comes from a
// separate single point at the final geometry, which shows whether the energy a job carried
// through its moves still fits its coordinates.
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
    // A rigid motion changes no internal distance, so the minimum energy must not change either.
    EXPECT_NEAR(Job(start.movedRigidly(), minimize).runForEnergy(), reference, 1e-5);
}

/// A storage bound that the preconditioner's pattern does not fit is raised to it, with a word at message
/// level 4, and the run goes on as with a bound that fits.
TEST(Minimize, AStorageBoundTooSmallForThePatternIsRaised)
{
    const TestMolecule start = fromSmiles("CC").displaced(0.05);
    double energies[2] = {};
    // Ethane has 8 atoms, so n is 24: the first pass offers a bound of 576, the second only 24.
    for (int tooSmall : {0, 1}) {
        const CapturedOutput quiet;
        // Each pass sets up its own job, so nothing the first call changed in the force field
        // reaches the second. The job must outlive the call below, which borrows its force field
        // by reference.
        Job fresh(start, minimize + "NO_TERM_ZMAT AROMOOPSUM=360 PRINTLEV=4 OPTCYCLE=0");
        fresh.runForEnergy();
        _MMFFprops& ff = *fresh->ff;
        const int n = 3 * start.atomCount();
        std::vector<Vec3> x = start.xyz, g(start.atomCount());
        // The odd start value of status makes sure that a 0 afterwards was written by the call.
        int status = -99, cycles = 0;
        const std::string text = outputOf([&] {
            outer2_(n, flat(std::span<Vec3>(x)).data(), &energies[tooSmall], flat(std::span<Vec3>(g)).data(),
                    &status, tooSmall ? n : n * n, 2.5e-7, 2.5e-4, 5e-4, 3, 2, 10, &cycles, 1, 1000,
                    fresh.get(), &ff);
        });
        EXPECT_EQ(status, 0) << tooSmall;
        // The message must appear in the second pass and must be absent from the first.
        EXPECT_EQ(text.find("  Insufficient storage for sparse matrix(2)\n  ....Attempting to recover. \n") !=
                      std::string::npos,
                  tooSmall == 1)
            << text;
        EXPECT_NEAR(energies[tooSmall], -4.7344, 1e-3) << tooSmall; // MMFF94 ethane, as published
    }
    // Exact equality is meant: once raised, the bound may not alter the arithmetic at all.
    EXPECT_EQ(energies[0], energies[1]);
}

TEST(Minimize, ThePairKernelsReachThePublishedLennardJonesMinima)
{
    // One shell gives the 13-atom cluster, two shells the 55-atom one.
    for (const auto& [shells, published] : {std::pair(1, published13), std::pair(2, published55)}) {
        const std::vector<Vec3> xyz = shakenIcosahedron(shells, 1);
        Job job({.atomicNumbers = std::vector(xyz.size(), 18), .xyz = xyz}, "XONLY LONGVDW NOSYMTRY SOPT");
        job.runForEnergy();
        // The first run comes before the pair parameters are replaced, and apply then carries on
        // with the same job. With eps = 1 the energy comes out in units of the well depth, as the
        // published minima are given; rStar only scales lengths and leaves the minimum energy
        // alone.
        job->ff->vdw.set(0, 0, {.rStar = 3.8, .eps = 1});

        EXPECT_NEAR(job.apply("OPT OPTCYCLE=100").runForEnergy(), published, 1e-6);
        EXPECT_LE(job->step, 40);
    }
}

TEST(Minimize, SymmetryLeadsToTheSameMinimum)
{
    for (const char* smiles : {"O", "N", "C", "CC", "C1=CC=CC=C1"}) {
        // The start is not displaced here, unlike in the other tests, since random shifts would
        // destroy the symmetry to be used.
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
    // The flag and the marks on single atoms are both set before the run.
    job->runFlags.set(RunFlag::Frozen);
    for (int carbon = 0; carbon < 4; ++carbon)
        job->movable[butane.heavyAtom(carbon)] = frozenAtom;

    // An energy below the start shows that the hydrogens did move, while the carbons must match
    // their start coordinates exactly.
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
    // The restrained atoms are 25 bonds apart, with a tail of 20 carbons beyond each of them.
    const int first = chain.heavyAtom(20), last = chain.heavyAtom(45);
    Job job(chain, minimize + "CONSTRAIN");
    job.constrain({first, last}, 8).runForEnergy();
    EXPECT_NEAR(distance(job.xyz()[first], job.xyz()[last]), 8, 0.1);
    // The fresh energy is computed without CONSTRAIN, so the job's energy must agree with the
    // force field alone, free of any restraint term.
    EXPECT_NEAR(freshEnergyAtResult(chain, job), job.energy(), 1e-8);
}

TEST(Minimize, AnUpperBoundHoldsAtomsThatAreInNoPairList)
{
    const TestMolecule chain = fromSmiles(std::string(16, 'C')).displaced(0.05);
    const int first = chain.heavyAtom(0), last = chain.heavyAtom(15);
    // The bound acts only beyond 18, so the test means something only if the start is longer;
    // otherwise it stops here.
    ASSERT_GT(distance(chain.xyz[first], chain.xyz[last]), 18.5);
    Job job(chain, "MMFF94 POSTSOLVENT=NONE OPT NOSYMTRY OPTCYCLE=3000 CONSTRAIN HONOR_NOES");
    job.constrain({first, last}, 18, ConstraintKind::Noe).runForEnergy();
    // The chain settles at the bound itself, neither beyond it nor well inside.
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
    // The string now holds OPTCYCLE twice, 3000 and then 2, and the test relies on the later one
    // to win. Two cycles are too few for a start displaced this far, hence the status expected
    // below.
    Job job(fromSmiles("CCCC").displaced(0.2), minimize + "OPTCYCLE=2 PRINTLEV=4");
    EXPECT_EQ(job.run(), code(Status::NotConverged));
    for (const char* text :
         {"Cycle    E", " ..pcg:  1", " ..ls :  1", "Maximum iterations reached", "Test 3b : "})
        EXPECT_NE(output.text().find(text), std::string::npos) << text;
}

} // namespace
} // namespace zq::test
