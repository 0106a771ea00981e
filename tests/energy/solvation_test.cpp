#include "tests/energy/term_bench.hpp"
#include "tests/support/random.hpp"

#include <gtest/gtest.h>
#include <zqmin/solvation.h>

#include <future>
#include <string>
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

/// Two spheres along x, the first with a unit tension.
struct TouchingSpheres {
    static constexpr double big = 1.7, small = 1.2, contact = big + small;

    TermBench bench{atomsAt({{}, {contact, 0, 0}})};

    explicit TouchingSpheres(Solvent solvent = Solvent::Sm50rCheap)
    {
        bench.ff.runFlags2.setSolvent(solvent);
        bench.ff.solvParams = {{.radius = big, .sigma = 1}, {.radius = small}};
    }

    double at(double separation, Derivatives level = Derivatives::None)
    {
        bench.m.xyz[1].x = separation;
        return bench.evaluate(level);
    }

    /// dE/dr by central differences.
    double slope(double separation, double h) { return (at(separation + h) - at(separation - h)) / (2 * h); }

    /// Of the exposed area 2 pi R^2 (1 + (r^2 + R^2 - R'^2) / 2rR) just inside contact.
    static double slopeAtContact()
    {
        const double r = contact;
        return twoPi * big * big * (1 / (2 * big) - (big * big - small * small) / (2 * r * r * big));
    }
};

/// The exposed area's slope used to jump from the value above to 0 where the spheres part, and minima
/// settled on that corner, where no gradient vanishes.
TEST(PairwiseArea, SpheresPartWithAContinuousSlope)
{
    // The exact area of SM5.0R had a corner of its own there, which the pairwise blend did not reach.
    for (const Solvent solvent : {Solvent::Sm50rCheap, Solvent::Sm50r}) {
        SCOPED_TRACE(solvent == Solvent::Sm50r ? "exact area" : "pairwise area");
        TouchingSpheres spheres(solvent);
        const double jump = TouchingSpheres::slopeAtContact(), c = TouchingSpheres::contact;
        ASSERT_GT(jump, 1);
        EXPECT_NEAR(spheres.slope(c - 0.01, 1e-6), TouchingSpheres::slopeAtContact(), 0.01 * jump);
        EXPECT_NEAR(spheres.at(c + 0.01), 4 * pi * square(TouchingSpheres::big), 1e-12);
        for (const double gap : {1e-6, 1e-5})
            EXPECT_LT(std::abs(spheres.slope(c - gap, 1e-8) - spheres.slope(c + gap, 1e-8)), 0.25 * jump)
                << gap;

        // Across the blend the gradient is the energy's derivative.
        for (const double depth : {2e-4, 9e-5, 5e-5, 0.0, -5e-5, -9e-5}) {
            spheres.at(c - depth, Derivatives::Gradient);
            const double analytic = spheres.bench.gradient[1].x;
            EXPECT_NEAR(analytic, spheres.slope(c - depth, 1e-7), 1e-5 * jump) << depth;
        }
    }
}

/// The Born radius integrates how much of each shell about an ion lies in the solvent, and each of those
/// fractions had a corner where another atom's sphere touches its shell; a run could settle on the first.
TEST(Sm50r, BornRadiiChangeSmoothlyWhereASphereTouchesTheIon)
{
    const SolvationParams ion{.radius = 1.5, .coulombRadius = 2, .charge = -1};
    const SolvationParams neighbour{.radius = 1.5, .coulombRadius = 1.5};
    constexpr double contact = 2 + 1.5;
    TermBench bench(atomsAt({{}, {contact, 0, 0}}));
    bench.ff.runFlags2.setSolvent(Solvent::Sm50r);
    bench.ff.solvParams = {ion, neighbour};
    const auto at = [&](double separation, Derivatives level = Derivatives::None) {
        bench.m.xyz[1] = {separation, 0.3 * (separation - contact), 0};
        return bench.evaluate(level);
    };
    const auto slope = [&](double separation, double h) {
        return (at(separation + h) - at(separation - h)) / (2 * h);
    };
    // The jump of the slope across contact, from far enough either side to miss the blend.
    const double jump = std::abs(slope(contact - 1e-3, 1e-5) - slope(contact + 1e-3, 1e-5));
    ASSERT_GT(jump, 1e-4);
    for (const double gap : {1e-6, 1e-5})
        EXPECT_LT(std::abs(slope(contact - gap, 1e-8) - slope(contact + gap, 1e-8)), 0.25 * jump) << gap;
    for (const double depth : {2e-4, 9e-5, 5e-5, 0.0, -5e-5, -9e-5}) {
        at(contact - depth, Derivatives::Gradient);
        const double analytic = bench.gradient[1].x + 0.3 * bench.gradient[1].y;
        EXPECT_NEAR(analytic, slope(contact - depth, 1e-6), 0.01 * jump) << depth;
    }
}

/// The ends of a four-atom chain meet only through the grid, but their torsion gives them a block of their
/// own, which their overlap must fill like that of a bonded pair.
TEST(PairwiseArea, UnbondedOverlapsCoupleTheirAtomsInTheHessian)
{
    TestMolecule chain = atomsAt({{}, {0.5, 1.4, 0}, {2.0, 1.6, 0.3}, {2.6, 0, 0}});
    chain.bonds = {{0, 1}, {1, 2}, {2, 3}};
    TermBench bench(chain);
    bench.ff.runFlags2.setSolvent(Solvent::Sm50rCheap);
    bench.ff.solvParams = {{.radius = 1.7, .sigma = 1}, {}, {}, {.radius = 1.2, .sigma = 0.5}};
    bench.addTorsion({0, 0, 0}); // which gives the ends a block, and nothing else
    bench.evaluate(Derivatives::Hessian);
    const Mat3 block = bench.hessianBlock(0, 3);

    constexpr double h = 1e-5;
    const auto gradientOfFirst = [&](double x) {
        bench.m.xyz[3].x = x;
        bench.evaluate(Derivatives::Gradient);
        return bench.gradient[0];
    };
    const Vec3 byDifferences = (gradientOfFirst(2.6 + h) - gradientOfFirst(2.6 - h)) / (2 * h);
    for (int row = 0; row < 3; ++row) // the column of the last atom's x
        EXPECT_NEAR(block[row].x, (&byDifferences.x)[row], 1e-6 * norm(byDifferences)) << row;
    EXPECT_GT(norm(byDifferences), 0.1);
}

/// The exact area's Hessian is modelled on the pairwise one, which weighs a bonded overlap by 0.8875: for a
/// lone bonded pair that made every curvature of SM5.0R too soft by that factor, and the minimizer crept.
TEST(ExactArea, TheHessianOfABondedPairIsTheGradientsDerivative)
{
    TestMolecule pair = atomsAt({{}, {0.8, 0.5, 0.9}});
    pair.atomicNumbers = {9, 9};
    pair.bonds = {{0, 1}};
    TermBench bench(pair);
    bench.ff.runFlags2.setSolvent(Solvent::Sm50r);
    bench.ff.solvParams = {{.radius = 1.7, .sigma = 1}, {.radius = 1.5}};
    bench.addStretch(0, 1, 0, 1.3); // which gives the pair a block, and nothing else
    bench.evaluate(Derivatives::Hessian);
    const Mat3 block = bench.hessianBlock(0, 1);

    constexpr double h = 1e-5;
    for (int column = 0; column < 3; ++column) {
        const auto gradientOfFirst = [&](double step) {
            std::vector<Vec3> moved = bench.m.xyz;
            (&moved[1].x)[column] += step;
            std::swap(moved, bench.m.xyz);
            bench.evaluate(Derivatives::Gradient);
            std::swap(moved, bench.m.xyz);
            return bench.gradient[0];
        };
        const Vec3 byDifferences = (gradientOfFirst(h) - gradientOfFirst(-h)) / (2 * h);
        ASSERT_GT(norm(byDifferences), 0.1);
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR((&block[row].x)[column], (&byDifferences.x)[row], 1e-6 * norm(byDifferences))
                << row << ", " << column;
    }
}

/// The pairwise area is a product of one factor for each neighbour, so two neighbours of one centre are
/// coupled through it; without that coupling the Hessian was indefinite where the energy's is not.
TEST(PairwiseArea, TheHessianOfThreeSpheresIsTheGradientsDerivative)
{
    TestMolecule three = atomsAt({{}, {2.1, 0.4, 0.3}, {-0.5, 2.4, -0.6}});
    three.atomicNumbers = {9, 9, 9};
    TermBench bench(three);
    bench.ff.runFlags2.setSolvent(Solvent::Sm50rCheap);
    bench.ff.solvParams = {{.radius = 1.7, .sigma = 1}, {.radius = 1.5}, {.radius = 1.6}};
    for (const auto& [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}})
        bench.addStretch(a, b, 0, 1); // which gives every pair a block, and nothing else
    bench.evaluate(Derivatives::Hessian);
    std::vector<Mat3> blocks;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            blocks.push_back(bench.hessianBlock(a, b));

    constexpr double h = 1e-5;
    const std::vector<Vec3> start = bench.m.xyz;
    for (int b = 0; b < 3; ++b)
        for (int column = 0; column < 3; ++column) {
            const auto gradientAt = [&](double step) {
                bench.m.xyz = start;
                (&bench.m.xyz[b].x)[column] += step;
                bench.evaluate(Derivatives::Gradient);
                return bench.gradient;
            };
            const std::vector<Vec3> ahead = gradientAt(h), behind = gradientAt(-h);
            for (int a = 0; a < 3; ++a) {
                const Vec3 byDifferences = (ahead[a] - behind[a]) / (2 * h);
                for (int row = 0; row < 3; ++row)
                    EXPECT_NEAR((&blocks[3 * a + b][row].x)[column], (&byDifferences.x)[row], 1e-5)
                        << a << ", " << b << ": " << row << ", " << column;
            }
        }
    bench.m.xyz = start;
}

/// Compares the solvated bench's Hessian, every pair given a block, with central differences of its gradient
/// by steps of `h` (A), entry by entry within 1e-5 of the largest. Answers the count of entries off.
int hessianEntriesOffTheGradientsDerivative(TermBench& bench, const std::string& what, double h = 1e-5)
{
    const int n = bench.ff.nAtoms;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            bench.addStretch(a, b, 0, 1); // which gives every pair a block, and nothing else
    bench.evaluate(Derivatives::Hessian);
    std::vector<Mat3> blocks;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            blocks.push_back(bench.hessianBlock(a, b));

    const std::vector<Vec3> start = bench.m.xyz;
    std::vector<Mat3> byDifferences(n * n);
    double largest = 0;
    for (int b = 0; b < n; ++b)
        for (int column = 0; column < 3; ++column) {
            const auto gradientAt = [&](double step) {
                bench.m.xyz = start;
                bench.m.xyz[b][column] += step;
                bench.evaluate(Derivatives::Gradient);
                return bench.gradient;
            };
            const std::vector<Vec3> ahead = gradientAt(h), behind = gradientAt(-h);
            for (int a = 0; a < n; ++a)
                for (int row = 0; row < 3; ++row) {
                    const double entry = (ahead[a][row] - behind[a][row]) / (2 * h);
                    byDifferences[n * a + b][row][column] = entry;
                    largest = std::max(largest, std::abs(entry));
                }
        }
    bench.m.xyz = start;
    EXPECT_GT(largest, 1) << what;
    int wrong = 0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column) {
                    const double found = blocks[n * a + b][row][column];
                    const double expected = byDifferences[n * a + b][row][column];
                    if (std::abs(found - expected) > 1e-5 * largest && wrong++ < 5)
                        ADD_FAILURE() << what << ": atoms " << a << ", " << b << " (" << row << ", " << column
                                      << "): " << found << " against " << expected;
                }
    return wrong;
}

/// The tensions of carbons next to nitrogens, of nitrogens by what their carbons carry, of chlorines and of
/// disulfide sulfurs hang on sums of switches of several distances. Without the products of the tension's
/// slopes with the area's and the curvature of those sums, the Hessian of N-methyl groups was off by some 13
/// kcal/(mol A^2) and indefinite at minima, and the minimizer crept for a thousand cycles. The exact area's
/// curvature, taken from the pairwise one's form, was off by half where caps overlap.
TEST(SolvationHessian, IsTheGradientsDerivativeForBothModels)
{
    for (const Solvent solvent : {Solvent::Sm50rCheap, Solvent::Sm50r})
        for (const char* smiles : {"CN(C)CCCl", "CSSC", "CC(=O)NC", "BrC(Cl)C#N"}) {
            SCOPED_TRACE(solvent == Solvent::Sm50r ? "SM50R" : "SM50RCHEAP");
            TermBench bench(relaxed(fromSmiles(smiles)));
            bench.solvate(solvent);
            EXPECT_EQ(hessianEntriesOffTheGradientsDerivative(bench, smiles), 0) << smiles;
        }
}

/// The polarisation energy of a lone ion is linear in its inverse Born radius, so without that radius's own
/// curvature, the exposed fractions' of its shells, the Hessian missed all of the Born term: acetate's
/// carboxyl carbon had 5.86 kcal/(mol A^2) along one axis where the energy has 8.39. The step is short, since
/// in the zwitterion a sphere lies within the 1e-4 A tangency blend of one of the shells, whose curvature a
/// longer step would straddle.
TEST(SolvationHessian, HoldsTheBornRadiiCurvatureOfIons)
{
    for (const char* smiles : {"CC(=O)[O-]", "CC[NH3+]", "[NH3+]CC(=O)[O-]"}) {
        TermBench bench(relaxed(fromSmiles(smiles)));
        bench.solvate(Solvent::Sm50r);
        EXPECT_EQ(hessianEntriesOffTheGradientsDerivative(bench, smiles, 1e-6), 0) << smiles;
    }
}

/// Trifluoromethoxide as a minimization left it: two fluorines reach within the tangency blend of the Born
/// shells' outer radius, which moves with the oxygen, and there the curvature runs to 4e4 kcal/(mol A^2).
TEST(SolvationHessian, FollowsTheBlendWhereSpheresTouchTheOuterShells)
{
    TestMolecule molecule = fromSmiles("C([O-])(F)(F)F");
    ASSERT_EQ(molecule.atomCount(), 5);
    molecule.xyz = {{0.029460373978220558, 0.023433576768636007, 0.0047791233535248246},
                    {1.1157654472763783, 0.76043512057248908, 0.14898243295190117},
                    {-1.1137227865980306, 0.74480510391794974, 0.13696191605483085},
                    {-0.020299576340192655, -0.96766592571660537, 0.9239176068435403},
                    {-0.011616633037630482, -0.56219529414251479, -1.2137945206296268}};
    TermBench bench(molecule);
    bench.solvate(Solvent::Sm50r);
    EXPECT_EQ(hessianEntriesOffTheGradientsDerivative(bench, "trifluoromethoxide", 1e-6), 0);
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
