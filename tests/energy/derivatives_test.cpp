// Every term is a row of one table, and inherits its checks against finite differences and rigid motion.

#include "mechanics3/forcefield/uff_angle.hpp"
#include "tests/energy/term_bench.hpp"
#include "tests/support/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <valarray>

namespace zq::test {
namespace {

// NoExactHessian ends the difference test after the gradient, so the Hessian of such a row is not
// compared. FixedInSpace turns the rigid motion test round: the energy must then change.
enum class Trait { NoExactHessian, FixedInSpace };

// The molecule and the terms are functions, so each test builds its own copy and may move its
// atoms. The name ends up in the GoogleTest name, so it must be unique within its suite and hold
// only letters, digits and underscores.
struct Row {
    std::string name;
    std::function<TestMolecule()> molecule;
    std::function<void(TermBench&)> addTerms;
    // A row that leaves this out gets the empty set and with it the strict checks: a matching
    // Hessian and no change under a rigid motion.
    Flags<Trait> traits;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

auto bent(double nearBend = 100, double farBend = 125, double dihedral = 70)
{
    return [=] { return chain(nearBend, farBend, dihedral).movedRigidly(); };
}

auto distorted(const char* smiles)
{
    // Only the pointer is captured, so the text must outlive the row. The callers pass string
    // literals, which do.
    return [=] { return fromSmiles(smiles).displaced(0.12).shuffled(); };
}

auto cluster()
{
    return [] {
        return atomsAt(
            {{1, 1.4, 0}, {0.1, 1, 1.2}, {-1, 1.5, 0.4}, {1.1, 2, 1.9}, {-0.7, 0.8, -1}, {0.4, 1.3, -1.7}});
    };
}

auto fillAs(ForceField forceField)
{
    return [=](TermBench& b) {
        b.m.jobOpts.ffCode = forceField;
        ASSERT_EQ(b.fill(), Status::Ok) << b.output;
        // As a run's set-up does. A 1-4 pair whose torsion has no barrier gets its Hessian block this way.
        b.ff.topology.shortRangePairs.merge(b.ff.pairs14());
    };
}

auto solvatedIn(Solvent solvent)
{
    return [=](TermBench& b) { b.solvate(solvent); };
}

auto wall(int mode)
{
    return [=](TermBench& b) {
        b.enclose(6, mode);
        b.m.wallShift = {0.5, 0.1, 0.2};
        b.m.wallRadius = 1.05;
    };
}

void addMmffBend(TermBench& b)
{
    AngleAtoms atoms = termOn<AngleAtoms>({2, 1, 0});
    // addStretch returns the index of the new entry, and a list in braces runs left to right, so
    // the 1-2 stretch is stored first. Both bends below share these indices.
    atoms.stretches = {b.addStretch(1, 2, -1, 1.3), b.addStretch(0, 1, -1, 1.6)};
    b.ff.terms.bends.push_back({atoms, 1.9, 0.7, 0.4, -0.2});
    b.ff.terms.linearBends.push_back({atoms, 0, 0.1});
}

void addSandwichAngles(TermBench& b)
{
    b.ff.terms.ligandPoints = {{0, {2, 4}, -1}, {3, {5, 2}, -1}};
    // The pair closing each angle goes with its end atoms. {0, 1} gives ends 0 and 3 the ligand
    // points listed under those atoms; {-1, 0} leaves end 3 without one and gives end 0 the first.
    // Atom 2 is in both points and gathers gradient from both.
    b.ff.terms.uffAngles = {{termOn<AngleAtoms>({0, 1, 3}), 1, uffSeriesAt(2.2), {0, 1}},
                            {termOn<AngleAtoms>({3, 1, 0}), 1, uffSeriesAt(1.7), {-1, 0}}};
}

void addOutOfPlane(TermBench& b)
{
    OutOfPlane term = termOn<OutOfPlane>({3, 1, 0, 2});
    term.k = 0.3;
    b.ff.terms.outOfPlane = {term};
}

std::vector<Row> rows()
{
    using enum Trait;
    using Form = TorsionRestraint::Form;
    using Mode = LimitBend::Mode;
    using B = TermBench&;
    // Three rows share this torsion and differ in the bends of the chain: 100 and 125 degrees,
    // 176.3 and 125, then 176.3 and 177.
    const auto torsion = [](B b) { b.addTorsion({1.1, -2.3, 0.7, 0.4}, 0.6); };
    // QuarticStretch turns index 0 of its one stretch into the count 1, while HarmonicStretch
    // leaves the count alone. HarmonicBendWhenStraight puts the bend at its reference of pi, where
    // its own gradient vanishes; the added 2-3 stretch supplies the force that the floor of 1e-3
    // in AgreeWithDifferences asks for.
    return {
        {"QuarticStretch", bent(), [](B b) { b.ff.terms.nQuarticBonds = b.addStretch(0, 1, 5, 1.3) + 1; }},
        {"HarmonicStretch", bent(), [](B b) { b.addStretch(0, 2, 5, 1.9); }},
        {"Centroid", cluster(),
         [](B b) {
             b.ff.terms.ligandPoints = {{2, {4, 0, 3}, 2}};
         }},
        {"MmffBends", bent(), addMmffBend},
        {"HarmonicBend", bent(), [](B b) { b.addHarmonicBend(2.1, 0.8); }},
        {"HarmonicBendWhenStraight", bent(180),
         [](B b) { b.addHarmonicBend(pi, 0.8), b.addStretch(2, 3, 1, 1.4); }},
        {"OrientedBend", bent(6),
         [](B b) { b.addHarmonicBend(-twoPi, 1), b.addHarmonicBend(-2 * twoPi, 2); }},
        {"CosineBend", bent(60), [](B b) { b.addUffAngle(uffSeriesAt(1.9)); }},
        {"CosineBendBehindBothWalls", bent(20), [](B b) { b.addUffAngle(uffSeriesAt(1.4)); }},
        {"CosineBendOfSquareCentre", bent(60), [](B b) { b.addUffAngle(uffSquareSeriesAt(1.6)); }},
        {"CosineBendToCentroids", cluster(), addSandwichAngles},
        {"WilsonAngles", cluster(), addOutOfPlane},
        {"Height", cluster(), [](B b) { b.m.jobOpts.ffCode = ForceField::Sybyl, addOutOfPlane(b); }},
        {"Torsion", bent(), torsion},
        {"TorsionFading", bent(176.3), torsion, {NoExactHessian}},
        {"TorsionFadingTwice", bent(176.3, 177), torsion, {NoExactHessian}},

        {"DistanceRestraint", bent(),
         [](B b) {
             b.ff.restraints.distances = {{{{0, 3}}, 2, -1.5}};
         }},
        {"AngleRestraints", bent(),
         [](B b) {
             b.ff.restraints.harmonicAngles = {{termOn<AngleAtoms>({3, 0, 1}), 1.2, 2}};
             b.ff.restraints.uffAngles = {{termOn<AngleAtoms>({1, 3, 2}), 1, uffSeriesAt(1.0)}};
         }},
        {"LimitBend", bent(), [](B b) { b.limitBend(Mode::OneAngle, 110, 0); }},
        {"LimitBendPair", bent(), [](B b) { b.limitBend(Mode::Cis, 105, 120); }},
        {"LimitBendReflex", bent(80, 170), [](B b) { b.limitBend(Mode::Trans, 60, 175); }},
        {"TorsionRestraint", bent(), [](B b) { b.restrainTorsion(Form::Plain, -40); }},
        {"TorsionMirrored", bent(100, 125, -130), [](B b) { b.restrainTorsion(Form::Mirrored, 30); }},
        {"TorsionBand", bent(100, 125, 160), [](B b) { b.restrainTorsion(Form::Band, 60); }},
        {"TorsionCone", bent(), [](B b) { b.restrainTorsion(Form::Cone, 140); }},
        {"Pins",
         cluster(),
         [](B b) {
             b.ff.restraints.pins = {{0, {}, 1.2, 2}, {3, {}, 0.5, 1}};
         },
         {FixedInSpace}},

        {"Wall", cluster(), wall(0), {NoExactHessian, FixedInSpace}},
        {"WallWithFloor", cluster(), wall(1), {NoExactHessian, FixedInSpace}},
        {"WallWithInnerPlanes", cluster(), wall(2), {NoExactHessian, FixedInSpace}},
        {"WallWithPiercedFloor", cluster(), wall(3), {NoExactHessian, FixedInSpace}},
        {"Gravity", cluster(), [](B b) { b.applyField(FieldKind::Gravity, 0.3); }, {FixedInSpace}},
        {"ElectricField", cluster(), [](B b) { b.applyField(FieldKind::Electric, 2); }, {FixedInSpace}},

        {"Mmff", distorted("CC(=O)NC1=CC=CC=C1S(=O)(=O)C2CC2"), fillAs(ForceField::Mmff)},
        {"Amber", distorted("CC(=O)NCC(=O)NC"), fillAs(ForceField::Amber98)},
        {"Charmm", distorted("CC(=O)OCC=C"), fillAs(ForceField::Charmm)},

        {"SasaFg", distorted("OCCCCSC1CN1"), solvatedIn(Solvent::SasaFg), {NoExactHessian}},
        {"Sm50rCheap", distorted("C#CC(=O)OO"), solvatedIn(Solvent::Sm50rCheap), {NoExactHessian}},
        {"Sm50r", distorted("[NH3+]C(CSSCCl)C(=O)[O-]"), solvatedIn(Solvent::Sm50r), {NoExactHessian}},
    };
}

/// Nitrogen, its carbons and their substituents, and halogens on a ring: every tension of the model.
std::vector<Row> solvatedMolecules()
{
    const std::pair<const char*, const char*> molecules[] = {
        {"Cyclohexylamine", "NC1CCCCC1"},
        {"Imidazole", "C1=CN=CN1"},
        {"Dichlorobenzene", "ClC1=CC(Cl)=CC=C1"},
        {"Amitriptyline", "CN(C)CCC=C1C2=CC=CC=C2CCC3=CC=CC=C13"},
        {"BromoNitroDisulfide", "BrC1=CC(CSSC)=CC=C1[N+](=O)[O-]"},
    };
    std::vector<Row> rows;
    // Five molecules times two models give ten rows, such as ImidazoleSm50rCheap. The first pair
    // spells out its type so that the element type of the list can be deduced.
    for (const auto& [name, smiles] : molecules)
        for (const auto& [model, solvent] :
             {std::pair{"Sm50r", Solvent::Sm50r}, {"Sm50rCheap", Solvent::Sm50rCheap}})
            rows.push_back(
                {std::string(name) + model, distorted(smiles), solvatedIn(solvent), {Trait::NoExactHessian}});
    return rows;
}

std::vector<Row> otherForceFields()
{
    const auto peptide = distorted("CC(=O)NCC(=O)NC");
    return {{"XOnly", peptide, fillAs(ForceField::XOnly)}, {"Sybyl", peptide, fillAs(ForceField::Sybyl)}};
}

// GoogleTest sets the parameter before it constructs the fixture, so bench can take its molecule
// from GetParam() in its initializer. SetUp adds the terms afterwards.
class TermDerivatives : public testing::TestWithParam<Row> {
protected:
    // The truncation error of a central difference goes with the square of the step, 1e-10, and
    // rounding with 1e-16 / 1e-5 = 1e-11 of the value. For values of ordinary size both stay well
    // under the 1e-6 tolerances.
    static constexpr double step = 1e-5;

    void SetUp() override { GetParam().addTerms(bench); }

    bool is(Trait trait) const { return GetParam().traits.has(trait); }

    /// The central difference of `measure` along one coordinate.
    template <class Measure>
    auto slopeOf(int atom, int axis, Measure measure)
    {
        const Vec3 home = bench.m.xyz[atom];
        bench.m.xyz[atom][axis] = home[axis] + step;
        const auto ahead = measure();
        bench.m.xyz[atom][axis] = home[axis] - step;
        const auto behind = measure();
        // Puts back the saved value instead of stepping back, so no rounding error builds up over
        // the many calls.
        bench.m.xyz[atom] = home;
        // For a valarray the quotient may be an expression that refers to the locals; the
        // conversion makes it a value before they are gone.
        return decltype(ahead)((ahead - behind) / (2 * step));
    }

    std::valarray<double> flatGradient()
    {
        bench.evaluate(Derivatives::Gradient);
        // Copies the numbers, because the next evaluation writes to the same gradient. They run x,
        // y, z of atom 0, then of atom 1, so entry 7 is the y of atom 2.
        return {constFlat(bench.gradient).data(), 3 * bench.gradient.size()};
    }

    TermBench bench{GetParam().molecule()};
};

TEST_P(TermDerivatives, AgreeWithDifferences)
{
    const double energy = bench.evaluate();
    const std::valarray<double> gradient = flatGradient();
    const double gradientScale = std::abs(gradient).max();
    // A term that adds nothing would pass every comparison as 0 = 0; this floor fails such a row.
    ASSERT_GT(gradientScale, 1e-3);
    // Fills the Hessian once. The loop below runs only energies and gradients and counts on them
    // to leave these blocks as they are.
    EXPECT_DOUBLE_EQ(bench.evaluate(Derivatives::Hessian), energy);
    double hessianScale = 0;
    for (const Mat3& block : bench.ff.hessian.diagonal)
        hessianScale = std::max({hessianScale, norm(block[0]), norm(block[1]), norm(block[2])});

    for (int i = 0; i < std::ssize(gradient); ++i) {
        const double slope = slopeOf(i / 3, i % 3, [&] { return bench.evaluate(); });
        EXPECT_NEAR(gradient[i], slope, 1e-6 * gradientScale) << "coordinate " << i;
        if (is(Trait::NoExactHessian))
            continue;
        const std::valarray<double> row = slopeOf(i / 3, i % 3, [&] { return flatGradient(); });
        for (int j = 0; j < std::ssize(row); ++j)
            ASSERT_NEAR(bench.hessianBlock(i / 3, j / 3)[i % 3][j % 3], row[j], 1e-6 * hessianScale)
                << "element " << i << ", " << j;
    }
}

TEST_P(TermDerivatives, OnlyTheSurroundingsFeelARigidMotion)
{
    const double energy = bench.evaluate();
    // OrientedBend is shifted but not turned, as its energy may depend on its orientation; it
    // still has to ignore the shift.
    const Mat3 rotation = GetParam().name == "OrientedBend" ? Mat3::identity() : Random(7).rotation();
    for (Vec3& position : bench.m.xyz)
        position = rotation * position + Vec3{0.3, -0.2, 0.1};
    EXPECT_EQ(std::abs(bench.evaluate() - energy) > 1e-8, is(Trait::FixedInSpace));
}

TEST_P(TermDerivatives, SurviveDegenerateGeometry)
{
    std::vector<Vec3>& xyz = bench.m.xyz;
    // Spacing 0 puts all atoms on one point, so distances vanish. Spacing 0.1 puts them on a line
    // at x = 0.01, 0.11, 0.21, where torsions have no plane.
    for (const double spacing : {0.0, 0.1}) {
        for (int atom = 0; atom < std::ssize(xyz); ++atom)
            xyz[atom] = {spacing * atom + 0.01, 1, 1};
        EXPECT_TRUE(std::isfinite(bench.evaluate(Derivatives::Hessian))) << spacing;
        EXPECT_TRUE(std::ranges::all_of(bench.gradient, isFinite)) << spacing;
    }
    // With NaN coordinates no finite result is asked for, only that nothing throws.
    std::ranges::fill(xyz, Vec3{NAN, NAN, NAN});
    EXPECT_NO_THROW(bench.evaluate(Derivatives::Hessian));
}

INSTANTIATE_TEST_SUITE_P(Terms, TermDerivatives, testing::ValuesIn(rows()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Solvation, TermDerivatives, testing::ValuesIn(solvatedMolecules()),
                         [](const auto& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(ForceFields, TermDerivatives, testing::ValuesIn(otherForceFields()),
                         [](const auto& row) { return row.param.name; });

} // namespace
} // namespace zq::test
