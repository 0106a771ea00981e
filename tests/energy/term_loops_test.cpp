// The bonded terms evaluated in batches down columns against the same terms taken one at a time.

#include "mechanics3/energy/term_columns.hpp"
#include "tests/energy/term_bench.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zq::test {
namespace {

/// Everything that one evaluation leaves: the energy by slot, the gradient and the Hessian blocks.
struct Evaluation {
    std::vector<double> energy, gradient, hessian;
};

Evaluation evaluateWith(TermLoops loops, TermBench& bench, Derivatives level)
{
    setTermLoops(loops);
    std::ranges::fill(bench.gradient, Vec3{});
    bench.evaluate(level);
    setTermLoops(TermLoops::Batched);
    Evaluation result;
    result.energy.assign(bench.ff.eval.energy.begin(), bench.ff.eval.energy.end());
    for (const Vec3& g : bench.gradient)
        result.gradient.insert(result.gradient.end(), {g.x, g.y, g.z});
    if (level != Derivatives::Hessian)
        return result;
    for (const auto* blocks : {&bench.ff.hessian.diagonal, &bench.ff.hessian.offDiagonal})
        for (const Mat3& block : *blocks)
            for (int row = 0; row < 3; ++row)
                result.hessian.insert(result.hessian.end(), {block[row].x, block[row].y, block[row].z});
    return result;
}

/// The same bits at each level: both loops take the same operations in the same order, and no product is
/// fused into a multiply-add in either. Answers the plain loops' Hessian evaluation.
Evaluation expectSameNumbers(TermBench& bench, const std::string& name)
{
    Evaluation plain;
    for (const Derivatives level : {Derivatives::None, Derivatives::Gradient, Derivatives::Hessian}) {
        const Evaluation batched = evaluateWith(TermLoops::Batched, bench, level);
        plain = evaluateWith(TermLoops::Plain, bench, level);
        const int at = static_cast<int>(level);
        EXPECT_EQ(batched.energy, plain.energy) << name << " at level " << at;
        EXPECT_EQ(batched.gradient, plain.gradient) << name << " at level " << at;
        EXPECT_EQ(batched.hessian, plain.hessian) << name << " at level " << at;
    }
    return plain;
}

bool isZero(const std::vector<double>& numbers)
{
    return std::ranges::all_of(numbers, [](double x) { return x == 0; });
}

/// MMFF94 on a molecule, with the Hessian blocks of every term.
struct Filled : TermBench {
    explicit Filled(const TestMolecule& molecule) : TermBench(molecule)
    {
        EXPECT_EQ(fill(), Status::Ok) << output;
        ff.topology.shortRangePairs.merge(ff.pairs14());
        ff.hessian.hessPairLevel = 7;
    }
};

// More terms of each kind than a batch holds, rings, and bends about a straight line.
TEST(TermLoops, BatchedAndPlainGiveTheSameNumbers)
{
    for (const char* smiles : {"CC(=O)NC1=CC=CC=C1S(=O)(=O)C2CC2", "CCCCCCCCCCCCCCCCC(=O)OC",
                               "CN(C)CCC=C1C2=CC=CC=C2CCC3=CC=CC=C13", "CC#CC(=O)N"}) {
        Filled bench(fromSmiles(smiles).displaced(0.15));
        ASSERT_GT(bench.ff.terms.torsions.size(), 0u) << smiles;
        EXPECT_FALSE(isZero(expectSameNumbers(bench, smiles).hessian)) << smiles;
    }
}

// Torsions that fade as a bend straightens, and one whose bend is straight, next to ordinary ones.
TEST(TermLoops, TorsionsThatFadeOrVanishGetThemToo)
{
    for (const double bend : {100.0, 176.3, 179.2, 180.0}) {
        TermBench bench(chain(bend, 120, 70).movedRigidly());
        for (int k = 0; k < 40; ++k)
            bench.addTorsion({1.1 + 0.01 * k, -2.3, 0.7, 0.4}, 0.6);
        bench.ff.terms.torsions[7].atoms = {3, 2, 1, 0};
        // Past the fading the torsions are gone.
        const bool vanishes = bend > 179;
        EXPECT_EQ(isZero(expectSameNumbers(bench, "bend " + std::to_string(bend)).gradient), vanishes)
            << bend;
    }
}

// Torsions whose arms are stretches or not in every mix, such as an improper torsion's or one across a
// linear centre, which measure the arms that have no stretch themselves.
TEST(TermLoops, TorsionsWithAndWithoutStretchesGetThemToo)
{
    TermBench bench(atomsAt({{1.4, 0, 0.3}, {}, {0.2, 0.1, 1.6}, {1.3, 0.8, 2.1}}).movedRigidly());
    bench.ff.terms.nQuarticBonds = 3;
    const std::array stretches{bench.addStretch(0, 1, 5, 1.3), bench.addStretch(1, 2, 4, 1.4),
                               bench.addStretch(2, 3, 3, 1.2)};
    for (int k = 0; k < 40; ++k) {
        bench.addTorsion({0.9 + 0.02 * k, -1.7, 0.6, 0.2}, 0.3);
        for (int arm = 0; arm < 3; ++arm)
            bench.ff.terms.torsions.back().stretches[arm] = (k >> arm & 1) != 0 ? stretches[arm] : noStretch;
    }
    EXPECT_FALSE(isZero(expectSameNumbers(bench, "stretches mixed").hessian));
}

// A torsion on every order of its four atoms, so that each coupling is added to its block both ways round,
// and more of them than fill whole fours of rows.
TEST(TermLoops, TorsionsOnEveryOrderOfTheirAtomsGetThemToo)
{
    TermBench bench(atomsAt({{1.4, 0, 0.3}, {}, {0.2, 0.1, 1.6}, {1.3, 0.8, 2.1}}).movedRigidly());
    std::array<int, 4> atoms{0, 1, 2, 3};
    for (int k = 0; k < 27; ++k) {
        bench.addTorsion({0.9 + 0.02 * k, -1.7, 0.6, 0.2}, 0.3);
        bench.ff.terms.torsions.back().atoms = atoms;
        std::ranges::next_permutation(atoms);
    }
    EXPECT_FALSE(isZero(expectSameNumbers(bench, "atoms in every order").hessian));
}

// A centre whose two neighbours lie all but in line with it spans no plane for one of its Wilson angles;
// stretches switched off and on either side of a flat bottom.
TEST(TermLoops, DegenerateCentresAndFlatBottomsGetThemToo)
{
    TermBench bench(atomsAt({{1, 0, 0.0005}, {}, {-1.1, 0, 0}, {0.2, 1, 0.3}, {0.4, 2.5, 0.3}}));
    OutOfPlane centre = termOn<OutOfPlane>({0, 1, 2, 3});
    centre.k = 0.4;
    bench.ff.terms.outOfPlane = {centre};
    bench.ff.terms.nQuarticBonds = 2;
    bench.addStretch(0, 1, 5, 1.3), bench.addStretch(1, 3, 4, 0.9);
    bench.addStretch(1, 2, -2, 1.4), bench.addStretch(3, 4, 3, -1.8), bench.addStretch(2, 3, 3, -1.2);
    expectSameNumbers(bench, "centre in line");
    EXPECT_GT(bench.ff.eval.energy[EnergySlot::OutOfPlane], 0);
}

// A map formed from no pairs gives a centre's couplings all to the scratch block, which then takes them in
// the one-term loop's order too, rather than one entry at a time.
TEST(TermLoops, CentresWhosePairsShareABlockGetThemToo)
{
    TermBench bench(atomsAt({{1, 0, 0.3}, {}, {-0.5, 0.9, 0}, {-0.5, -0.9, 0.1}}));
    OutOfPlane centre = termOn<OutOfPlane>({0, 1, 2, 3});
    centre.k = 0.4;
    bench.ff.terms.outOfPlane = {centre};
    bench.ff.hessian.hessPairs = {};
    ASSERT_EQ(formHessMap(bench.ff), Status::Ok);
    ASSERT_EQ(bench.ff.terms.outOfPlane[0].blocks[0], bench.ff.hessian.map.scratchBlock());
    const auto scratchWith = [&](TermLoops loops) {
        setTermLoops(loops);
        std::ranges::fill(bench.ff.hessian.offDiagonal, Mat3{});
        evaluateCartesian(bench.ff, bench.m.xyz, CalcMode(Derivatives::Hessian, {}, 1), bench.gradient);
        setTermLoops(TermLoops::Batched);
        return bench.ff.hessian.offDiagonal.back();
    };
    const Mat3 batched = scratchWith(TermLoops::Batched), plain = scratchWith(TermLoops::Plain);
    EXPECT_NE(plain, Mat3{});
    EXPECT_EQ(batched, plain);
}

// The batched bends and out-of-plane angles keep their measures for the next evaluation. Evaluated again
// where they were, after one atom has moved, after a constant has changed and after another molecule, in the
// same thread, every number must still be the plain loops'.
TEST(TermLoops, KeptMeasuresFollowTheCoordinatesAndConstants)
{
    Filled first(fromSmiles("CC(=O)NC1=CC=CC=C1S(=O)(=O)C2CC2").displaced(0.15));
    ASSERT_GT(first.ff.terms.bends.size(), 32u);
    const auto expectPlainNumbers = [&](TermBench& bench, const std::string& name) {
        for (const Derivatives level : {Derivatives::Hessian, Derivatives::Gradient, Derivatives::Hessian}) {
            const Evaluation batched = evaluateWith(TermLoops::Batched, bench, level);
            const Evaluation plain = evaluateWith(TermLoops::Plain, bench, level);
            EXPECT_EQ(batched.energy, plain.energy) << name;
            EXPECT_EQ(batched.gradient, plain.gradient) << name;
            EXPECT_EQ(batched.hessian, plain.hessian) << name;
        }
    };
    expectPlainNumbers(first, "at the start");
    // An atom of bends in the first batch and one of bends in the second, by a step of the line search's
    // size and by one that moves the cosines only in their last digits.
    for (const std::size_t bend : {std::size_t{3}, first.ff.terms.bends.size() - 2})
        for (const double step : {0.03, 1e-12}) {
            const int atom = first.ff.terms.bends[bend].atoms[0];
            first.m.xyz[atom] += step * Vec3{1, -0.7, 1.6};
            expectPlainNumbers(first, "atom " + std::to_string(atom) + (step < 1e-6 ? " nudged" : " moved"));
        }
    // Where the atoms stay, a constant of a bend or of an out-of-plane centre, or the reference length of a
    // bend's stretch, changed.
    Bend& bend = first.ff.terms.bends[first.ff.terms.bends.size() / 2];
    bend.theta0 += 1e-12;
    expectPlainNumbers(first, "a reference angle changed");
    bend.kbaIJK += 1e-12;
    expectPlainNumbers(first, "a stretch-bend constant changed");
    first.ff.terms.stretches[bend.stretches[1]].r0 += 1e-12;
    expectPlainNumbers(first, "a reference length changed");
    ASSERT_FALSE(first.ff.terms.outOfPlane.empty());
    first.ff.terms.outOfPlane.back().k += 1e-12;
    expectPlainNumbers(first, "an out-of-plane constant changed");
    // The mirror image has the same lengths and cosines to the last bit, and other derivatives.
    for (Vec3& atom : first.m.xyz)
        atom.x = -atom.x;
    expectPlainNumbers(first, "mirrored");
    Filled second(fromSmiles("CN(C)CCC=C1C2=CC=CC=C2CCC3=CC=CC=C13").displaced(0.15));
    expectPlainNumbers(second, "another molecule");
}

TEST(TermLoops, EverySuiteMoleculeGetsTheSameNumbers)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    for (const SdRecord& record : suite) {
        Filled bench(record.molecule.displaced(0.1));
        expectSameNumbers(bench, record.molecule.name);
    }
}

} // namespace
} // namespace zq::test
