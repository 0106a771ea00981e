#include "tests/energy/term_bench.hpp"
#include "tests/support/random.hpp"

#include <gtest/gtest.h>
#include <zqmin/solvation.h>

#include <future>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

/// In the gas phase, by damped dynamics.
TestMolecule relaxed(TestMolecule molecule)
{
    MmffRecord r(molecule.displaced(0.02));
    std::vector<Vec3> velocities(r.gradient.size());
    for (int step = 0; step < 4000; ++step) {
        r.run();
        for (std::size_t atom = 0; atom < velocities.size(); ++atom)
            r.m.xyz[atom] += velocities[atom] = 0.97 * velocities[atom] - 2e-4 * r.gradient[atom];
    }
    molecule.xyz = r.m.xyz;
    return molecule;
}

double solvationOf(const TestMolecule& molecule)
{
    TermBench bench(molecule);
    bench.solvate(Solvent::Sm50r);
    return bench.evaluate();
}

double solvationWith(Solvent solvent, const TestMolecule& molecule, std::vector<SolvationParams> params)
{
    TermBench bench(molecule);
    bench.ff.runFlags2.setSolvent(solvent);
    bench.ff.solvParams = std::move(params);
    return bench.evaluate();
}

TEST(Sm50r, SmallMoleculesAtTheirMinima)
{
    const std::pair<const char*, double> cases[] = {{"C", 1.79},         {"C1=CC=CC=C1", -0.85},
                                                    {"CO", -4.69},       {"CC(=O)C", -3.68},
                                                    {"CC(=O)N", -10.09}, {"ClCCl", -1.36}};
    for (const auto& [smiles, expected] : cases)
        EXPECT_NEAR(solvationOf(relaxed(fromSmiles(smiles))), expected, 0.05) << smiles;
}

TEST(Sm50r, IonsFollowBornAndThenCoulomb)
{
    const SolvationParams ion{.radius = 1.5, .coulombRadius = 2, .charge = -2};
    EXPECT_NEAR(solvationWith(Solvent::Sm50r, atomsAt({{}}), {ion}), -163.9207 * 4 / 2, 1e-3);
    EXPECT_EQ(solvationWith(Solvent::Sm50rCheap, atomsAt({{}}), {ion}), 0);
    EXPECT_NEAR(solvationWith(Solvent::Sm50r, atomsAt({{}, {40, 0, 0}}), {ion, ion}),
                -163.9207 * 8 * (0.5 + 1.0 / 40), 0.01);
}

TEST(PairwiseArea, IsExactForTwoUnbondedSpheres)
{
    TestMolecule pair = atomsAt({{}, {3, 2, 4.5}});
    pair.atomicNumbers = {9, 9};
    const double big = 3.2, small = 2.9, d = norm(pair.xyz[1]);
    const double exposed = twoPi * big * big * (1 + (d * d + big * big - small * small) / (2 * d * big));
    const std::vector<SolvationParams> grown{{.radius = big, .sigma = 1}, {.radius = small}};
    EXPECT_NEAR(solvationWith(Solvent::Sm50r, pair, grown), exposed, 1e-9);
    EXPECT_NEAR(solvationWith(Solvent::Sm50rCheap, pair, grown), exposed, 1e-9);
    EXPECT_NEAR(
        solvationWith(Solvent::SasaFg, pair, {{.radius = big - 1.4, .sigma = 1}, {.radius = small - 1.4}}),
        exposed, 1e-9);
}

TEST(PairwiseArea, WeighsEveryOverlapOnceByItsBonds)
{
    // A three-ring with a tail, in a crowd of more than a hundred overlapping atoms.
    TestMolecule crowd = atomsAt({{}, {1.5, 0, 0}, {0.75, 1.3, 0}, {2.5, -1, 0}});
    crowd.bonds = {{0, 1}, {1, 2}, {0, 2}, {1, 3}};
    for (Random random(1); crowd.atomCount() < 400;)
        crowd.addAtom(6, random.uniform(5.5, 7) * random.direction());
    std::vector<SolvationParams> params(crowd.atomCount(), {.radius = 1.7});
    params[0].sigma = 1;

    const double sphere = 4 * pi * square(3.1);
    double expected = sphere;
    for (int atom = 1; atom < crowd.atomCount(); ++atom) {
        double pair[5], overlap, slope, curvature;
        Hassel_b(&crowd.xyz[0].x, &crowd.xyz[atom].x, pair, &overlap, &slope, &curvature, 1.7, 1.7, 1.4);
        expected *= 1 - (atom < 3 ? 0.8875 : atom == 3 ? 0.3516 : 1) * overlap / sphere;
    }
    EXPECT_NEAR(solvationWith(Solvent::SasaFg, crowd, params) / expected, 1, 1e-12);
}

TEST(PairwiseArea, EquivalentAtomsOfCyclopropaneFeelTheSame)
{
    const TestMolecule ring = relaxed(fromSmiles("C1CC1"));
    for (const Solvent solvent : {Solvent::SasaFg, Solvent::Sm50r}) {
        TermBench bench(ring);
        bench.solvate(solvent);
        bench.evaluate(Derivatives::Gradient);
        for (int atom = 3; atom < 9; ++atom)
            EXPECT_NEAR(norm(bench.gradient[atom]) / norm(bench.gradient[atom % 3]), 1, 1e-6);
    }
}

TEST(CutoffSwitch, FallsSmoothlyToZero)
{
    double slope = 1, curvature = 1;
    EXPECT_DOUBLE_EQ(COT(&slope, &curvature, 1.84, 0.3, 1.84), std::exp(-1));
    EXPECT_NEAR(slope, -std::exp(-1) / 0.3, 1e-12);
    EXPECT_NEAR(curvature, -std::exp(-1) / 0.09, 1e-12);
    EXPECT_EQ(COT(&slope, nullptr, 2.139, 0.3, 1.84), 0);
    EXPECT_EQ(slope, 0);
}

TEST(SolvationThreads, RecordsShareNothing)
{
    TermBench first(fromSmiles("CC(=O)[O-]")), second(fromSmiles("CC[NH3+]"));
    first.solvate(Solvent::Sm50r);
    second.solvate(Solvent::Sm50r);
    const std::pair alone{first.evaluate(), second.evaluate()};
    std::future<double> beside = std::async(std::launch::async, [&] { return first.evaluate(); });
    EXPECT_EQ(second.evaluate(), alone.second);
    EXPECT_EQ(beside.get(), alone.first);
}

} // namespace
} // namespace zq::test
