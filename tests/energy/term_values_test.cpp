// The energies of single terms, worked out by hand.

#include "mechanics3/energy/cosine_bend.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "tests/energy/term_bench.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using B = TermBench&;
using Form = TorsionRestraint::Form;
using Mode = LimitBend::Mode;

// One row of a table: a molecule, a function that puts terms on its bench, and the energy worked
// out for them.
struct Case {
    const char* name;
    TestMolecule molecule;
    std::function<void(TermBench&)> addTerms;
    double energy;
};

void expectEnergies(std::initializer_list<Case> cases)
{
    for (const auto& [name, molecule, addTerms, energy] : cases) {
        // A fresh bench for each row keeps the terms of one case out of the next.
        TermBench bench(molecule);
        addTerms(bench);
        // The tolerance is absolute near zero and relative for large energies: 1e-8 when 0 is
        // expected, about 7.3e-7 for 71.97.
        EXPECT_NEAR(bench.evaluate(), energy, 1e-8 * (1 + std::abs(energy))) << name;
    }
}

TestMolecule angle(double degrees)
{
    return chain(degrees, 90, 90);
}

TestMolecule twisted(double degrees)
{
    return chain(110, 110, degrees);
}

// The cost of a torsion restraint missed by this many degrees, for the strength the bench gives
// it: 0 at 0, about 0.603 at 20.
double offBy(double degrees)
{
    return 10 * (1 - std::cos(toRadians(degrees)));
}

TEST(TermValues, Distances)
{
    // Atom 0 is 2.5 from atom 1, 0.5 from atom 2 and 1.5 from the midpoint of the two, which gives
    // the 1.5 squared of the centroid case.
    const TestMolecule line = atomsAt({{}, {2.5, 0, 0}, {0.5, 0, 0}});
    const auto pin = [](double radius, double k) {
        return [=](B b) { b.ff.restraints.pins = {{1, {}, radius, k}}; };
    };
    // A rest length of 2.4 leaves the quartic bond 0.1 too long: 71.96625 * 0.01 * (1 - 0.2 + 0.07
    // / 3) = 0.592522125. A negative rest length means a flat bottom up to its size: 2.5 is free
    // against -2.6 and pays for 0.5 against -2.
    expectEnergies({
        {"quartic", line, [](B b) { b.ff.terms.nQuarticBonds = b.addStretch(0, 1, 1, 2.4) + 1; },
         0.592522125},
        {"switched off", line, [](B b) { b.addStretch(0, 1, -1, 2); }, 0},
        {"on a flat bottom", line, [](B b) { b.addStretch(0, 1, 1, -2.6); }, 0},
        {"beyond it", line, [](B b) { b.addStretch(0, 1, 1, -2); }, 71.96625 / 4},
        {"centroid", line,
         [](B b) {
             b.ff.terms.ligandPoints = {{0, {1, 2}, 2}};
         },
         71.96625 * 1.5 * 1.5},
        {"inside a pin", line, pin(2.7, 1), 0},
        {"just outside", line, pin(2, 1), 71.96625 * 0.36},
        {"far outside", line, pin(0, 1), 71.96625 * 4},
        {"pin switched off", line, pin(0, -1), 0},
    });
}

TEST(TermValues, Angles)
{
    const auto flat = [](double radians) {
        return atomsAt({{1, 0, 0}, {}, {std::cos(radians), std::sin(radians), 0}});
    };
    // The two negative codes ask for an angle of at least 0.17 radians on one side: 0.1 falls
    // short by 0.07. On the wrong side, the square of the whole angle and that of 0.17 (94.8731035
    // in degrees) add up.
    const auto oriented = [](double code) { return [=](B b) { b.addHarmonicBend(code, 1); }; };
    // Negative constants switch off the bend and both stretches, yet the coupling still needs
    // their reference values. Bonds of 1.5 give 1 * 0.1 + 2 * 0.3, times 10 degrees beyond the
    // right angle.
    const auto couplingAlone = [](B b) {
        AngleAtoms atoms = termOn<AngleAtoms>({0, 1, 2});
        atoms.stretches = {b.addStretch(0, 1, -1, 1.4), b.addStretch(1, 2, -1, 1.2)};
        b.ff.terms.bends = {{atoms, pi / 2, -1, 1, 2}};
    };
    const double k = 0.021922;
    // The limits charge the square of each excess in degrees. Cis at 120 and 130 against 110 gives
    // 100 + 400. For Trans, 170 counts as 190 and 10 as -10, both 15 outside the range 5 to 175,
    // hence 450.
    expectEnergies({
        {"stretch-bend without its bend", angle(100), couplingAlone, 2.5121 * (0.1 + 0.6) * 10},
        {"harmonic", angle(100), [](B b) { b.addHarmonicBend(pi / 2, 1); }, k * 100},
        {"oriented, too narrow", flat(0.1), oriented(-twoPi), k * square(toDegrees(0.07))},
        {"oriented, wide enough", flat(0.2), oriented(-twoPi), 0},
        {"oriented, wrong side", flat(0.2), oriented(-2 * twoPi), k * (square(toDegrees(0.2)) + 94.8731035)},
        {"unknown code", flat(0.1), oriented(-1), 0},
        {"series at its minimum", angle(50), [](B b) { b.addUffAngle(uffSeriesAt(toRadians(50))); }, 0},
        {"series behind its wall", angle(60),
         [](B b) {
             // At 60 degrees the series is 2 * cos 60 + 1 * cos 120 = 0.5; the rest of the
             // expected value is the wall.
             b.addUffAngle({0, 2, 1, 0});
         },
         143.9325 * (0.5 + 20 * 0.0016)},
        {"below a limit", angle(95), [](B b) { b.limitBend(Mode::OneAngle, 100, 0); }, k * 25},
        {"within it", angle(120), [](B b) { b.limitBend(Mode::OneAngle, 100, 0); }, 0},
        {"two above", chain(120, 130, 0), [](B b) { b.limitBend(Mode::Cis, 0, 110); }, k * 500},
        {"two reflex", chain(170, 10, 0), [](B b) { b.limitBend(Mode::Trans, 5, 175); }, k * 450},
    });
}

TEST(TermValues, TheCosineSeriesHasNoStepWhereItsInnerWallBegins)
{
    const auto energyAt = [](double cosine) {
        TermBench bench(angle(toDegrees(std::acos(cosine))));
        bench.addUffAngle(uffSeriesAt(toRadians(80)));
        return bench.evaluate();
    };
    // The two cosines lie on either side of the switch at 0.9, so a wall that did not start from
    // zero would show as a jump.
    EXPECT_NEAR(energyAt(0.9 - 1e-9), energyAt(0.9 + 1e-9), 1e-4);
}

TEST(TermValues, Dihedrals)
{
    // Mirrored also accepts the angle half a turn away: -140 is 10 from -150. Band 60 is free from
    // 60 to 120. Cone 30 is free within 30 of cis, and Cone 150 within 30 of trans, with either
    // sign.
    const auto restrain = [](Form form, double degrees) {
        return [=](B b) { b.restrainTorsion(form, degrees); };
    };
    // The term alone gives -2 at cis and 0 at trans; the offset lifts these to 0 and 2. The whole
    // fades out as a bond angle nears 180, and is halved where its squared sine is 0.00425.
    const auto ring = [](B b) { b.addTorsion({-2, 0, 0, 0}, 2); };
    expectEnergies({
        {"series", twisted(60),
         [](B b) {
             b.addTorsion({1, 2, 3, 4});
         },
         0.75 + 1.5 + 0 + 1},
        {"offset, cis", twisted(0), ring, 0},
        {"offset, trans", twisted(180), ring, 2},
        {"half faded", chain(180 - toDegrees(std::asin(std::sqrt(0.00425))), 110, 180), ring, 1},
        {"nearly straight", chain(110, 178.5, 180), ring, 0},
        {"offsets as a sum", twisted(0), [](B b) { b.ff.terms.torsionOffsetSum = 3; }, 1.5},
        {"plain", twisted(70), restrain(Form::Plain, 50), offBy(20)},
        {"mirrored", twisted(-140), restrain(Form::Mirrored, 30), offBy(10)},
        {"in the band", twisted(110), restrain(Form::Band, 60), 0},
        {"beyond it", twisted(135), restrain(Form::Band, 60), offBy(15)},
        {"in the cone", twisted(-20), restrain(Form::Cone, 30), 0},
        {"outside it", twisted(-35), restrain(Form::Cone, 30), offBy(5)},
        {"in the trans cone", twisted(160), restrain(Form::Cone, 150), 0},
        {"outside on one side", twisted(145), restrain(Form::Cone, 150), offBy(5)},
        {"outside on the other", twisted(-145), restrain(Form::Cone, 150), offBy(5)},
    });
}

TEST(TermValues, EachForceFieldHasItsOwnOutOfPlaneTerm)
{
    // Atom 1 is the centre. Each neighbour stands at 90 degrees to the plane of the other two, and
    // the centre lies 1/sqrt(3) from the plane of all three, whose square is the 1/3 below.
    const TestMolecule corner = atomsAt({{1, 0, 0}, {}, {0, 1, 0}, {0, 0, 1}});
    const auto under = [](ForceField forceField) {
        return [=](B b) {
            // Both kinds of term are present at once, so the force field code alone decides which
            // one counts.
            b.m.jobOpts.ffCode = forceField;
            b.ff.terms.outOfPlane = {{{{0, 1, 2, 3}}, {noStretch, noStretch, noStretch}, 1}};
            b.ff.terms.impropers = {{termOn<ChainAtoms>({0, 1, 2, 3}), {0, 2, 0, 0}, 5}};
        };
    };
    expectEnergies({
        {"Wilson angles", corner, under(ForceField::Mmff), 3 * 0.021922175 * 90 * 90},
        {"height", corner, under(ForceField::Sybyl), 1.0 / 3},
        {"improper, without its offset", twisted(30), under(ForceField::Amber98), 0.5},
    });
}

TEST(TermValues, WallAndField)
{
    // In a box of edge 40 centred on the origin, atom 0 is 1 from a wall and atom 1 is 2 from
    // another, giving 1 + 2^-12; the other walls are too far to matter. Heights for gravity count
    // from the floor at -20: 21 and 38.
    const TestMolecule pair = atomsAt({{-19, 0, 1}, {0, 0, 18}});
    expectEnergies({
        {"wall", pair, [](B b) { b.enclose(40); }, 1 + std::pow(2, -12)},
        {"gravity", pair, [](B b) { b.m.boxEdges.z = 40, b.applyField(FieldKind::Gravity, 0.5); },
         0.5 * (21 + 2 * 38)},
        {"electric", pair, [](B b) { b.applyField(FieldKind::Electric, 3); }, -1.5},
        {"unknown", pair, [](B b) { b.applyField(FieldKind{3}, 3); }, 0},
    });

    TermBench bench(pair);
    bench.enclose(40);
    bench.m.dynamics.atomEnergy = {0, 0};
    const double energy = bench.evaluate();
    EXPECT_NEAR(bench.m.dynamics.atomEnergy[0], 1, 1e-9);
    // For an energy that goes as distance to the power -12, force times distance is 12 times the
    // energy.
    EXPECT_DOUBLE_EQ(bench.m.dynamics.wallVirial, 12 * energy);
    EXPECT_DOUBLE_EQ(bench.m.dynamics.virialSum, -12 * energy);
}

TEST(CosineSeries, HasItsMinimaWhereAskedFor)
{
    const auto minimaOf = [](double theta0) {
        double coef[5] = {};
        const std::string table = outputOf([&] { setUFFangPars(coef, 2, theta0, 2); });
        std::vector<double> minima;
        // From each marker the search goes back to the start of its row, where the angle stands;
        // stod skips the line break and blanks before it.
        for (std::size_t at = 0; (at = table.find("-- Minimum --", at)) != std::string::npos; ++at)
            minima.push_back(std::stod(table.substr(table.rfind('\n', at))));
        return minima;
    };
    using Angles = std::vector<double>;
    EXPECT_EQ(minimaOf(109.47), Angles{109.5});
    EXPECT_EQ(minimaOf(180), (Angles{0, 180}));
    // A negative goal is in radians. For a right angle the curve is -cos^2(2 theta) with a wall below 72.5.
    EXPECT_EQ(minimaOf(-pi / 2), (Angles{90, 180}));
    EXPECT_EQ(minimaOf(275), (Angles{75, 105}));

    double coef[5] = {};
    EXPECT_TRUE(outputOf([&] { setUFFangPars(coef, 1, 120, 2); }).ends_with("k = 2.000000\n"));
    EXPECT_TRUE(
        outputOf([&] { setUFFangPars(coef, 1, -pi / 2, 2); }).starts_with("Goal Es th=-1.57  Eo = -0.25"));
    // Left over from the previous call, so that equality below shows this goal leaves the
    // coefficient alone.
    const double before = coef[1];
    EXPECT_EQ(outputOf([&] { setUFFangPars(coef, 0, 290, 3); }), "DEBUG: finish!\n");
    EXPECT_EQ(coef[0], 3);
    EXPECT_EQ(coef[1], before);
}

} // namespace
} // namespace zq::test
