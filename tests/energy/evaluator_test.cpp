#include "mechanics3/molecule/variable_map.hpp"
#include "tests/energy/term_bench.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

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
    EXPECT_NEAR(total, before.energy[EnergySlot::Total] + stretchChange, 1e-10);
    for (int slice = 0; slice < gradSliceCount; ++slice)
        EXPECT_EQ(ff.eval.gradSlices[GradSlice{slice}] == before.gradSlices[GradSlice{slice}],
                  GradSlice{slice} != GradSlice::Restraints);
}

TEST_F(Evaluator, StretchesApartAreCountedOnce)
{
    run();
    const std::vector<Vec3> whole = gradient;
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

    m.dynamics.restraintsOff = true;
    EXPECT_EQ(run().energy, restrained);
    EXPECT_EQ(gradient, freeGradient);

    m.dynamics.restraintsOff = false;
    ff.restraints = {};
    EXPECT_EQ(run().energy, free);
}

TEST_F(Evaluator, AHessianNeedsAMap)
{
    run({Derivatives::Hessian});
    EXPECT_EQ(ff.eval.nHessianCalls, 0);
    EXPECT_EQ(getMatoms(ff), Status::Ok);
    run({Derivatives::Hessian});
    const Mat3 first = hessianBlock(0, 1);
    run({Derivatives::Hessian});
    run({Derivatives::None});
    EXPECT_EQ(hessianBlock(0, 1), first);
    EXPECT_EQ(std::tuple(ff.eval.nEnergyCalls, ff.eval.nGradientCalls, ff.eval.nHessianCalls),
              std::tuple(4, 3, 2));
}

TEST(EvaluatorClasses, ChangesAreReportedAndApplied)
{
    TestMolecule dimer = fromSmiles("[F-]");
    dimer.addAtom(9, dimer.xyz[0] + Vec3{11, 0, 0});
    MmffRecord r(dimer);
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
    EXPECT_DOUBLE_EQ(std::accumulate(components + 1, components + 30, 0.0), components[0]);
    double valenceSquares = 0;
    for (std::size_t entry = 0; entry < slopes.size(); ++entry) {
        const int atom = ff.variables.crdMap[entry].atom;
        EXPECT_LT(distance(slopes[entry], gradient[atom]), 1e-10);
        valenceSquares += normSquared(ff.eval.gradSlices[GradSlice::Valence][atom]);
    }
    EXPECT_DOUBLE_EQ(sliceNorms(ff, GradSlice::Valence).sliceGradSumSq, valenceSquares);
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
