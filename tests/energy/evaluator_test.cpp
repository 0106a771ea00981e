/*
 * Checks the evaluator as a whole: what a run adds up, what it keeps from the run before and what
 * it reports. Several tests run a small amide, change one thing, run again and compare ff.eval and
 * the gradient. They rely on state that lasts between calls, such as energies by slot, gradient
 * slices, pair classes and call counts, so the order of runs within a test matters. Sums over
 * slices are compared bit for bit with sumInOrder, which sets the order of the additions.
 */
#include "mechanics3/molecule/variable_map.hpp"
#include "tests/energy/term_bench.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

// The record is a protected base, so tests use m, ff, gradient and run() as their own.
class Evaluator : public testing::Test, protected MmffRecord {
protected:
    Evaluator() : MmffRecord(fromSmiles("CCCC(=O)N").displaced(0.1)) {}

    void nudge() { m.xyz[0] += {0.05, 0.02, -0.03}; }
};

TEST_F(Evaluator, SkippedGroupsKeepTheirShare)
{
    run();
    const Evaluation before = ff.eval;
    nudge();
    const double total = run({Derivatives::Gradient, {CalcFlag::StretchApart, CalcFlag::SkipBends}}).energy;

    const double stretchChange = ff.eval.energy[EnergySlot::Stretch] - before.energy[EnergySlot::Stretch];
    EXPECT_GT(std::abs(stretchChange), 0.1);
    // Atom 0 has moved, yet all shares but that of the stretches keep their earlier energies, so
    // the total changes by the stretches alone.
    EXPECT_NEAR(total, before.energy[EnergySlot::Total] + stretchChange, 1e-10);
    // The slices must match exactly except Restraints, which must differ: with StretchApart the
    // stretch gradient goes there, and Valence keeps its earlier content.
    for (int slice = 0; slice < gradSliceCount; ++slice)
        EXPECT_EQ(ff.eval.gradSlices[GradSlice{slice}] == before.gradSlices[GradSlice{slice}],
                  GradSlice{slice} != GradSlice::Restraints);
}

TEST_F(Evaluator, StretchesApartAreCountedOnce)
{
    run();
    const std::vector<Vec3> whole = gradient;
    // The first pass sets the stretches apart, the second takes them back. A share left behind in
    // the other slice would count twice. The 1e-10 allows for the changed order of additions.
    for (const Flags<CalcFlag> flags : {Flags<CalcFlag>{CalcFlag::StretchApart}, {}}) {
        run({Derivatives::Gradient, flags});
        EXPECT_LT(distance(gradient[0], whole[0]), 1e-10);
    }
}

TEST_F(Evaluator, AnEnergyAloneLeavesTheGradients)
{
    run();
    const auto slices = ff.eval.gradSlices;
    const std::vector<Vec3> before = gradient;
    nudge();
    run({Derivatives::None});
    EXPECT_EQ(ff.eval.gradSlices, slices);
    EXPECT_EQ(gradient, before);
}

TEST_F(Evaluator, ReleasedRestraintsLeaveNothingBehind)
{
    const double free = run().energy;
    const std::vector<Vec3> freeGradient = gradient;
    ff.restraints.distances = {{{{0, 7}}, 1, 1}};
    const double restrained = run().energy;
    EXPECT_GT(restrained, free + 1);

    // The switch takes away the gradient of the restraint but keeps its energy in the total.
    m.dynamics.restraintsOff = true;
    EXPECT_EQ(run().energy, restrained);
    EXPECT_EQ(gradient, freeGradient);

    m.dynamics.restraintsOff = false;
    ff.restraints = {};
    EXPECT_EQ(run().energy, free);
}

TEST_F(Evaluator, AHessianNeedsAMap)
{
    // Without the map a Hessian request is served as a gradient: it counts as an energy and a
    // gradient call, but not as a Hessian call.
    run({Derivatives::Hessian});
    EXPECT_EQ(ff.eval.nHessianCalls, 0);
    EXPECT_EQ(getMatoms(ff), Status::Ok);
    run({Derivatives::Hessian});
    const Mat3 first = hessianBlock(0, 1);
    run({Derivatives::Hessian});
    run({Derivatives::None});
    // A repeated Hessian does not pile up on the first, and an energy alone leaves it in place. Of
    // the four runs, the last counts no gradient, and the first and last no Hessian: 4, 3, 2.
    EXPECT_EQ(hessianBlock(0, 1), first);
    EXPECT_EQ(std::tuple(ff.eval.nEnergyCalls, ff.eval.nGradientCalls, ff.eval.nHessianCalls),
              std::tuple(4, 3, 2));
}

TEST(EvaluatorClasses, ChangesAreReportedAndApplied)
{
    TestMolecule dimer = fromSmiles("[F-]");
    dimer.addAtom(9, dimer.xyz[0] + Vec3{11, 0, 0});
    MmffRecord r(dimer);
    // Each call compares with the class stored by the one before, so the order 11, 7, 2, 2
    // matters: no change gives 0, a change 1, a change into touch 3, and the repeat 0 again.
    const auto statusAt = [&](double separation) {
        r.m.xyz[1] = r.m.xyz[0] + Vec3{separation, 0, 0};
        return r.run({Derivatives::None, {CalcFlag::Reclassify}}).status.word;
    };
    EXPECT_EQ(statusAt(11), 0u);
    EXPECT_EQ(statusAt(7), 1u);
    r.ff.printLevel = 4;
    const std::string report = outputOf([&] { EXPECT_EQ(statusAt(2), 3u); });
    EXPECT_TRUE(report.starts_with(
        " 1 atom-pairs have changed classes.\ntouch->near :   0\nnear ->touch:   1   [  1,  2]\n"))
        << report;
    EXPECT_EQ(statusAt(2), 0u);
}

TEST_F(Evaluator, TheByReferenceFormWorksOnVariables)
{
    const double energy = run().energy;
    m.movable[2] = frozenAtom;
    m.runFlags.set(RunFlag::Frozen);
    // ff holds its own copy of the run flags, which must be up to date before calcCoord lays out
    // the variables without the frozen atom.
    ff.runFlags = m.runFlags;
    calcCoord(ff, m.xyz);
    std::vector<Vec3> variables(ff.variables.variableCount), slopes(variables.size());
    ASSERT_EQ(std::ssize(variables), ff.nAtoms - 1);
    catm2intcrd(ff, m.xyz, variables);

    const int nvar = ff.variables.nVar(), mode = 3;
    int status = -1;
    double components[30], unusedMatrix = 0;
    calceg_(&nvar, flat(variables).data(), components, flat(slopes).data(), &unusedMatrix, nullptr, nullptr,
            &mode, &status, &ff);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(components[0], energy, 1e-10);
    // Entry 0 is the total and the other 29 are its parts.
    EXPECT_DOUBLE_EQ(std::accumulate(components + 1, components + 30, 0.0), components[0]);
    double valenceSquares = 0;
    for (std::size_t entry = 0; entry < slopes.size(); ++entry) {
        const int atom = ff.variables.crdMap[entry].atom;
        EXPECT_LT(distance(slopes[entry], gradient[atom]), 1e-10);
        // Only atoms with a variable enter this sum, so sliceNorms has to leave out the frozen
        // atom 2.
        valenceSquares += normSquared(ff.eval.gradSlices[GradSlice::Valence][atom]);
    }
    EXPECT_DOUBLE_EQ(sliceNorms(ff, GradSlice::Valence).sliceGradSumSq, valenceSquares);
}

/// The bits of each number, so that -0 and +0 differ.
std::vector<std::uint64_t> bitsOf(std::span<const Vec3> points)
{
    std::vector<std::uint64_t> bits;
    for (double number : constFlat(points))
        bits.push_back(std::bit_cast<std::uint64_t>(number));
    return bits;
}

/// Point after point, each slice in its turn, from +0.
Vec3 sumInOrder(const Evaluation& eval, std::size_t atom)
{
    // Since +0 + -0 = +0, a column of nothing but -0 still sums to +0.
    Vec3 sum;
    for (const std::vector<Vec3>& slice : eval.gradSlices)
        if (atom < slice.size())
            sum += slice[atom];
    return sum;
}

/// Numbers of very different sizes and both signs of zero, so that any other order of the sums shows.
Evaluation unevenSlices(std::size_t atoms)
{
    Evaluation eval;
    std::mt19937_64 draw(atoms);
    // Near 1e16 doubles lie 2 apart, so 1e16 + 1 - 1e16 gives 0, whereas 1e16 - 1e16 + 1 gives 1.
    const double sizes[] = {1e16, 1, 3e-7, 0.0, -0.0};
    for (std::vector<Vec3>& slice : eval.gradSlices)
        for (std::size_t atom = 0; atom < atoms; ++atom) {
            Vec3 point;
            for (int axis = 0; axis < 3; ++axis)
                point[axis] = (draw() % 2 != 0 ? -1 : 1) * sizes[draw() % std::size(sizes)] *
                              (1 + static_cast<double>(draw() % 1000) / 1000);
            slice.push_back(point);
        }
    return eval;
}

TEST(EvaluatorSums, TheGradientAddsTheSlicesInTheirOrder)
{
    for (const std::size_t atoms : {0, 1, 2, 3, 5, 6, 11, 16, 17, 40, 90, 300}) {
        Evaluation eval = unevenSlices(atoms);
        // total starts at 7, so a call that added to it instead of overwriting it would show.
        std::vector<Vec3> expected(atoms), total(atoms, Vec3{7, 7, 7});
        for (std::size_t atom = 0; atom < atoms; ++atom)
            expected[atom] = sumInOrder(eval, atom);
        totalGradient(eval, total);
        EXPECT_EQ(bitsOf(total), bitsOf(expected)) << atoms << " atoms";

        if (atoms < 2)
            continue;
        // With 5 atoms the slice keeps 2, and atoms 2 to 4 get nothing from it.
        eval.gradSlices[GradSlice::Near].resize(atoms / 2); // adds to the atoms it has
        for (std::size_t atom = 0; atom < atoms; ++atom)
            expected[atom] = sumInOrder(eval, atom);
        totalGradient(eval, total);
        EXPECT_EQ(bitsOf(total), bitsOf(expected)) << atoms << " atoms, one slice short";
    }
}

TEST_F(Evaluator, EachVariableTakesTheSumOfItsAtomsSlices)
{
    m.movable[2] = frozenAtom;
    m.runFlags.set(RunFlag::Frozen);
    ff.runFlags = m.runFlags;
    calcCoord(ff, m.xyz);
    std::vector<Vec3> variables(ff.variables.variableCount), slopes(variables.size());
    catm2intcrd(ff, m.xyz, variables);
    evaluateVariables(ff, variables, Derivatives::Gradient, slopes);

    std::vector<Vec3> expected(slopes.size());
    // If the map kept the order of the atoms, code that ignored crdMap could pass.
    bool reordered = false;
    for (std::size_t entry = 0; entry < slopes.size(); ++entry) {
        const int atom = ff.variables.crdMap[entry].atom;
        expected[entry] = sumInOrder(ff.eval, static_cast<std::size_t>(atom));
        reordered = reordered || atom != static_cast<int>(entry);
    }
    EXPECT_TRUE(reordered) << "the map should list the atoms in another order";
    EXPECT_EQ(bitsOf(slopes), bitsOf(expected));
}

TEST(EvaluatorSymmetry, AUniqueAtomCarriesItsOrbit)
{
    TermBench b(atomsAt({{1, 0, 0}, {-1, 0, 0}}));
    b.addStretch(0, 1, 1, 1.5);
    b.ff.restraints.pins = {{0, {1, 3, 0}, 0, 1}};
    b.ff.variables = {.crdMap = {{CoordKind::SymmetryUnique, 0}, {CoordKind::SymmetryImage, 1}},
                      .variableCount = 1,
                      .symOps = {Mat3::identity(), Mat3::diagonal(-1)},
                      .sites = {{{{1, 1}}, SiteType::Axis, {false, true, true}}},
                      .cartWork = b.m.xyz};
    evaluateVariables(b.ff, std::span(b.m.xyz).first(1), CalcMode(Derivatives::Gradient, {}, 1), b.gradient);
    // Atom 0 carries its own slope and that of its image, brought back by the diagonal -1
    // operation: two equal halves of 71.96625. The pin pulls along y, but the site's flags {false,
    // true, true} remove y and z.
    EXPECT_EQ(b.gradient[0], (Vec3{143.9325, 0, 0}));
}

TEST(EvaluatorMessages, WhatItCannotEvaluateIsSaidAndPassedOver)
{
    TermBench b(chain(100, 100, 0));
    b.addHarmonicBend(2, 1);
    const double energy = b.evaluate();
    const auto said = [&] { return outputOf([&] { EXPECT_EQ(b.evaluate(), energy); }); };
    b.m.jobOpts.ffCode = ForceField::Mm4Internal2;
    EXPECT_EQ(said(), "Unimplmented FF_MM4_mode 82 in calcEG\n");
    b.m.jobOpts.ffCode = ForceField::Mmff;
    b.ff.runFlags2.setSolvent(Solvent{5});
    EXPECT_EQ(said(), "Unknown solvent method in calcEG\n");
    b.ff.runFlags2.setSolvent(Solvent::Sm50r); // without parameters
    EXPECT_EQ(said(), "");
}

} // namespace
} // namespace zq::test
