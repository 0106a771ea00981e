/*
 * Builds MMFF records from small molecules and checks each kind of term in them: charges, bonds,
 * bends, out-of-plane terms, torsions, van der Waals pairs and the 1-4 list. Where a fallback rule
 * or a special row is the subject, a ScratchInstallation supplies an edited copy of the shipped
 * parameters for as long as the records are built. Other tests compare two builds that must agree,
 * such as a molecule and its reversed numbering or a used thread and a new one; termsByAtoms
 * brings both into a form that can be compared.
 */
#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "mechanics3/molecule/hints.hpp"
#include "mechanics3/typing/ring_queries.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/sd_file.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::Pointwise;

// A record that is already filled when the constructor returns. A failed fill is reported but does
// not stop the test, and changing `m` afterwards has no effect on the terms until `fill` is called
// again.
struct Built : RecordToFill {
    explicit Built(const TestMolecule& molecule) : RecordToFill(molecule)
    {
        EXPECT_EQ(fill(), Status::Ok) << output;
    }
    explicit Built(std::string_view smiles) : Built(fromSmiles(smiles)) {}
};

/// Every parameter of the record, under the atoms it belongs to.
using TermMap = std::map<std::vector<int>, std::vector<double>>;

// Covers charges, stretches, bends with their couplings, out-of-plane terms, torsions and 1-4
// pairs. Cosine-form angles and torsion offsets are not entered, so tests that need those look at
// the record itself.
TermMap termsByAtoms(const _MMFFprops& ff, bool reversed)
{
    // The kind is appended to the atoms as the last number of the key, so that a charge and an
    // out-of-plane term on the same atom, or a bend and its coupling, do not overwrite each other.
    enum Kind { Charge, Bond, Angle, Coupling, Plane, Twist, Pair };
    TermMap terms;
    const auto enter = [&](Kind kind, std::vector<int> atoms, std::vector<double> values) {
        // Undoes the reversed numbering: in a molecule of three atoms, atom 0 of the reversed
        // record is atom 2 of the drawn one.
        for (int& atom : atoms)
            atom = reversed ? ff.nAtoms - 1 - atom : atom;
        // A term read from either end is the same term, so the lower end goes first; this has to
        // follow the renumbering, which swaps the ends. Couplings keep their direction, because
        // kbaIJK and kbaKJI are two different values on the same three atoms.
        if (kind != Coupling && atoms.back() < atoms.front())
            std::ranges::reverse(atoms);
        atoms.push_back(kind);
        terms[atoms] = std::move(values);
    };
    for (int atom = 0; atom < ff.nAtoms; ++atom)
        enter(Charge, {atom}, {ff.partialCharges[atom]});
    for (const Stretch& s : ff.terms.stretches)
        enter(Bond, {s.atoms[0], s.atoms[1]}, {s.k, s.r0});
    for (const auto* bends : {&ff.terms.bends, &ff.terms.linearBends})
        for (const Bend& bend : *bends) {
            const auto [i, j, k] = bend.atoms;
            enter(Angle, {i, j, k}, {bend.ka, bend.theta0});
            enter(Coupling, {i, j, k}, {bend.kbaIJK});
            enter(Coupling, {k, j, i}, {bend.kbaKJI});
        }
    // The centre is enough as a key, since each centre has one such term: benzene's six carbons
    // give six.
    for (const OutOfPlane& term : ff.terms.outOfPlane)
        enter(Plane, {term.atoms[1]}, {term.k});
    for (const Torsion& t : ff.terms.torsions)
        enter(Twist, {t.atoms.begin(), t.atoms.end()}, {t.v.begin(), t.v.end()});
    // A pair has no parameters of its own; its entry records that it exists.
    for (const auto [i, j] : ff.pairs14())
        enter(Pair, {i, j}, {});
    return terms;
}

void expectSameTermsWhenReversed(const TestMolecule& molecule)
{
    std::vector<int> order(molecule.atomCount());
    // Filling from the back gives n - 1 down to 0.
    std::iota(order.rbegin(), order.rend(), 0);
    const TermMap forward = termsByAtoms(Built(molecule).ff, false);
    TermMap backward = termsByAtoms(Built(molecule.reordered(order)).ff, true);
    // Compared before the loop, because operator[] below adds an entry for a key that `backward`
    // lacks.
    ASSERT_EQ(forward.size(), backward.size()) << molecule.name;
    for (const auto& [atoms, values] : forward)
        ASSERT_THAT(backward[atoms], Pointwise(DoubleNear(1e-12), values))
            << molecule.name << testing::PrintToString(atoms);
}

/// The shipped file with `rows` in front of those of its section `name`.
std::string withRows(const std::string& name, const std::string& rows)
{
    // Where a key occurs twice, the row read first is the one kept, so rows placed in front
    // replace the shipped ones. They need a section of their own, as the order of types is checked
    // within a section.
    return "$BEGIN " + name + "\n" + rows + "\n$END\n" + shippedParameters("MMFF94");
}

/// The shipped parameters with the torsion table renamed, so that only the empirical rules give torsions.
std::string withoutTorsionTable()
{
    std::string text = shippedParameters("MMFF94");
    // The ten characters replaced are exactly "$BEGIN TOR". The rows stay in the text but now sit
    // in a section of unknown name, which the reader passes over.
    return text.replace(text.find("$BEGIN TOR"), 10, "$BEGIN UNUSED");
}

TEST(MmffTerms, PartialChargesArePublishedOnes)
{
    // Charges are listed in atom order, each heavy atom followed by its own hydrogens. In acetate
    // both oxygens carry -0.9 although the charge is drawn on one, and the sum is 0.906 - 0.106 -
    // 1.8 = -1.
    const struct {
        const char* smiles;
        std::vector<double> charges;
    } cases[] = {
        {"O", {-0.86, 0.43, 0.43}},
        {"CO", {0.28, 0, 0, 0, -0.68, 0.40}},
        {"CC(=O)[O-]", {-0.106, 0, 0, 0, 0.906, -0.9, -0.9}},
        {"[NH4+]", {-0.8, 0.45, 0.45, 0.45, 0.45}},
        {"[Na+].[Cl-]", {1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(Built(c.smiles).ff.partialCharges, Pointwise(DoubleNear(1e-12), c.charges)) << c.smiles;
}

TEST(MmffTerms, APublishedPartialIncrementOfZeroIsKept)
{
    // Zero is a value like any other in that table; it must not be taken as a sign that there is
    // no entry.
    EXPECT_NEAR(Built("C[OH2+]").ff.partialCharges[0], 0.283, 1e-12);
}

TEST(MmffTerms, ChargeIsConservedBesideXTypes)
{
    for (const char* smiles : {"CB(C)Cl", "F[Se]C", "C[Sn](C)(C)O"}) {
        const Built built(smiles);
        // Makes sure that the molecule really took the non-standard path, without which the sum
        // would prove little.
        EXPECT_TRUE(built.nonStandard) << smiles;
        EXPECT_NEAR(std::reduce(built.ff.partialCharges.begin(), built.ff.partialCharges.end()), 0, 1e-12);
    }
}

TEST(MmffTerms, CountsFollowTheBondGraph)
{
    // The pairs can be counted by hand. Cyclobutane has 4 x 4 = 16 between hydrogens on
    // neighbouring carbons and 8 from a hydrogen to the carbon across the ring, which two paths
    // reach but which counts once: 24. The carbons themselves add none, being closer than 1-4. In
    // benzene it is 6 + 12 + 3 = 21, the last three being opposite carbons.
    const struct {
        const char* smiles;
        std::array<std::size_t, 5> stretchesBendsLinearPlanesPairs;
    } cases[] = {
        {"CC", {7, 12, 0, 0, 9}},       {"C#C", {3, 0, 2, 0, 1}},        {"C1CC1", {9, 18, 0, 0, 12}},
        {"C1CCC1", {12, 24, 0, 0, 24}}, {"C1CCCC1", {15, 30, 0, 0, 40}}, {"C1=CC=CC=C1", {12, 18, 0, 6, 21}},
        {"[Na+]", {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Built built(c.smiles);
        const BondedTerms& terms = built.ff.terms;
        EXPECT_EQ((std::array{terms.stretches.size(), terms.bends.size(), terms.linearBends.size(),
                              terms.outOfPlane.size(), built.ff.pairs14().keys().size()}),
                  c.stretchesBendsLinearPlanesPairs)
            << c.smiles;
    }
}

// Every carbon-carbon bond of benzo[e]pyrene lies in an aromatic ring, so each has bond-type index 0; only
// a single bond joining two conjugated atoms outside a common aromatic ring has index 1 (biphenyl's).
TEST(MmffTerms, NoBondOfAFusedAromaticSystemCountsAsASingleBondBetweenConjugatedAtoms)
{
    const auto conjugatedSingles = [](std::string_view smiles) {
        const Built built(smiles);
        std::vector<std::array<int, 2>> bonds;
        for (const Stretch& stretch : built.ff.terms.stretches)
            if (stretch.bondTypeIndex == 1)
                bonds.push_back(stretch.atoms);
        return bonds;
    };
    EXPECT_THAT(conjugatedSingles("C1=CC=C2C(=C1)C1=CC=CC3=CC=C4C=CC=C2C4=C31"), testing::IsEmpty());
    const char* biphenyl = "C1=CC=CC=C1C1=CC=CC=C1";
    const TestMolecule drawn = fromSmiles(biphenyl);
    // The positions 5 and 6 count heavy atoms as written in the SMILES; heavyAtom turns them into
    // atom numbers, which also count the hydrogens in between.
    const std::vector<std::array<int, 2>> ringJoint{{drawn.heavyAtom(5), drawn.heavyAtom(6)}};
    EXPECT_EQ(conjugatedSingles(biphenyl), ringJoint);
}

TEST(MmffTerms, HydrogenBondPairsAreShortAndShallow)
{
    const Built water("O");
    EXPECT_EQ(water.ff.vdw.nVdwClasses, 2);
    // Halgren, J. Comput. Chem. 17, 520: R* = A alpha^(1/4), and 0.8 of the mean for a donor and acceptor.
    const double oxygen = 3.89 * std::pow(0.87, 0.25), hydrogen = 4.2 * std::pow(0.15, 0.25);
    EXPECT_NEAR(water.ff.vdw.ofAtoms(0, 0).rStar, oxygen, 1e-12);
    // In numbers: the radii are about 3.757 and 2.614, their mean is 3.185, and the factor 0.8
    // brings the pair to 2.548.
    EXPECT_NEAR(water.ff.vdw.ofAtoms(1, 0).rStar, 0.8 * (oxygen + hydrogen) / 2, 1e-12);

    // Copied out of the record, which is a temporary and gone after this statement.
    const VdwPair carbons = Built("C").ff.vdw.ofAtoms(0, 0);
    EXPECT_NEAR(carbons.rStar, 3.938, 5e-4);
    EXPECT_NEAR(carbons.eps, 0.068, 5e-4);
}

TEST(MmffTerms, EachBuildTakesItsOwnVariant)
{
    RecordToFill formamide(fromSmiles("NC=O"));
    // The first variant comes round again at the end, to show that nothing of the second build is
    // left in the third.
    for (const auto& [variant, koop] : {std::pair{false, -0.019}, {true, 0.015}, {false, -0.019}}) {
        // Set on the molecule and not on the record, since `fill` copies the molecule's flags over
        // those of `ff`.
        formamide.m.runFlags2.set(RunFlag2::Variant, variant);
        ASSERT_EQ(formamide.fill(), Status::Ok);
        EXPECT_EQ(formamide.ff.terms.outOfPlane[0].k, koop);
    }
}

TEST(MmffTerms, BondsWithoutARowFollowTheEmpiricalRule)
{
    const auto length = [](double radii, double delta, double a, double polarity) {
        return radii - delta - a * std::pow(polarity, 1.4);
    };
    const Stretch iodine = Built("II").ff.terms.stretches[0];
    // With two equal atoms the polarity term vanishes, leaving 2.652; the constant is then 1.6 x
    // (2.67 / 2.652)^6, about 1.666.
    EXPECT_NEAR(iodine.r0, 2 * 1.33 - 0.008, 1e-12);
    EXPECT_NEAR(iodine.k, 1.6 * std::pow(2.67 / iodine.r0, 6), 1e-12);

    const Built mercury("C[Hg]C");
    const Stretch& metal = mercury.ff.terms.stretches[bondRow(4, 0, mercury.ff.terms)];
    // Here the polarity is 0.56, and the negative delta lengthens the bond: 2.113 + 0.008 - 0.01 x
    // 0.56^1.4 is about 2.1166. The constant follows from that length and not from the plain sum
    // of radii, giving about 2.193.
    EXPECT_NEAR(metal.r0, length(0.773 + 1.34, -0.008, 0.01, 2.0 - 1.44), 1e-12);
    EXPECT_NEAR(metal.k, 1.86 / std::pow(metal.r0 - 1.17, 3), 1e-12);
}

TEST(MmffTerms, TheHeaviestElementsStayInsideTheTables)
{
    TestMolecule molecule = fromSmiles("COOC");
    // Only the element is changed, so bonds and positions are still those of the peroxide.
    molecule.atomicNumbers[molecule.heavyAtom(1)] = 112;
    for (const auto& [atoms, values] : termsByAtoms(Built(molecule).ff, false))
        EXPECT_THAT(values, Each(testing::Truly([](double value) { return std::isfinite(value); })));
}

// These published rows were themselves made by the rule.
TEST(MmffTerms, TheEmpiricalBendConstantReproducesPublishedRows)
{
    const struct {
        const char *smiles, *wildcardRow;
        double ka;
    } cases[] = {{"BrCBr", "0 0 1 0 0 111.645", 1.093}, {"CCI", "0 0 1 0 0 109.945", 0.980}};
    for (const auto& c : cases) {
        std::string text = shippedParameters("MMFF94");
        // The new ANG section holds the wildcard row alone, and the published rows fall into a
        // section that is passed over. The row has a reference angle but a force constant of 0,
        // which leaves the constant to the rule.
        text.replace(text.find("$BEGIN ANG"), 10,
                     std::string("$BEGIN ANG\n") + c.wildcardRow + "\n$BEGIN UNUSED");
        const ScratchInstallation installation;
        installation.install("MMFF94", text);
        const Built built(c.smiles);
        // Picks the bend with heavy atoms at both ends, Br-C-Br or C-C-I; those that end in a
        // hydrogen have other constants.
        const auto heavy = std::ranges::find_if(built.ff.terms.bends, [&](const Bend& bend) {
            return built.m.atomicNumbers[bend.atoms[0]] > 1 && built.m.atomicNumbers[bend.atoms[2]] > 1;
        });
        EXPECT_NEAR(heavy->ka, c.ka, 1e-3) << c.smiles;
    }
}

TEST(MmffTerms, NegativeRowAnglesSelectTheCosineForm)
{
    // A negative angle takes the term out of the ordinary bends. With -112 the size is the
    // reference angle and the constant stays 0.8. The other values are codes and not degrees: in
    // the five-membered ring -190 yields 108, the inner angle of a regular pentagon, while -1 and
    // -5 yield -180 and -177 with the constant lowered to 0.1.
    const struct {
        const char *smiles, *row;
        double k, degrees;
    } cases[] = {
        {"C1CCCC1", "0 1 1 1 0.8 -190", 0.8, 108},
        {"CCC", "0 1 1 1 0.8 -112", 0.8, 112},
        {"CCC", "0 1 1 1 0.8 -1", 0.1, -180},
        {"CCC", "0 1 1 1 0.8 -5", 0.1, -177},
    };
    for (const auto& c : cases) {
        const ScratchInstallation installation;
        installation.install("MMFF94", withRows("ANG", c.row));
        const Built built(c.smiles);
        ASSERT_FALSE(built.ff.terms.uffAngles.empty()) << c.row;
        EXPECT_DOUBLE_EQ(built.ff.terms.uffAngles[0].k, c.k);
        EXPECT_NEAR(uffReferenceDegrees(built.ff.terms.uffAngles[0]), c.degrees, 1e-9);
    }
}

TEST(MmffTerms, AnglesAtXTypesFollowTheirClassOrTheKeywords)
{
    // The displacement is needed: in the undistorted molecule the drawn angles would equal the
    // tetrahedral one, and the first two parts could not be told apart.
    RecordToFill stannane(fromSmiles("[SnH4]").displaced(0.05));
    // A reference to the record's own list, so it shows the result of each later fill.
    const std::vector<Bend>& bends = stannane.ff.terms.bends;
    ASSERT_EQ(stannane.fill(), Status::Ok);
    EXPECT_EQ(bends.size(), 6u);
    EXPECT_THAT(bends, Each(Field(&Bend::theta0, DoubleNear(std::acos(-1.0 / 3), 1e-5))));

    stannane.m.runFlags.set(RunFlag::AcceptMissing);
    ASSERT_EQ(stannane.fill(), Status::Ok);
    EXPECT_NEAR(bends[0].theta0, bondAngle(stannane.m.xyz[1], stannane.m.xyz[0], stannane.m.xyz[2]), 1e-12);

    // AcceptMissing is still set from the step above, so this also shows that DefZero prevails
    // when both are on.
    stannane.m.runFlags.set(RunFlag::DefZero);
    ASSERT_EQ(stannane.fill(), Status::Ok);
    EXPECT_TRUE(bends.empty());
}

TEST(MmffTerms, AnOctahedralCentreHasMinimaAtRightAndStraightAngles)
{
    TestMolecule hexafluoride;
    hexafluoride.addAtom(16, {});
    // Each row is one axis scaled to 1.56, and the two sides place a fluorine at either end of it.
    for (const Vec3 axis : Mat3::diagonal(1.56).rows)
        for (double side : {-1, 1})
            hexafluoride.bonds.push_back({0, hexafluoride.addAtom(9, side * axis)});
    const Built built(hexafluoride);
    // Six ligands form 6 x 5 / 2 = 15 angles, 12 right and 3 straight. They share one form, so no
    // ligand has to be assigned a place opposite another.
    EXPECT_EQ(built.ff.terms.uffAngles.size(), 15u);
    EXPECT_THAT(built.ff.terms.uffAngles, Each(Field(&UffAngle::c, ElementsAre(0, 0, 0, 1))));
}

TEST(MmffTerms, AnAngleBetweenLigandPointsEndsAtTheirCentroids)
{
    TestMolecule ferrocene;
    const int iron = ferrocene.addAtom(26, {});
    for (double height : {-1.65, 1.65}) {
        // A ligand point has atomic number 0 and is numbered before its ring: the points are atoms
        // 1 and 12, the carbons 2, 4, 6, 8, 10 and 13, 15, 17, 19, 21, each followed by its
        // hydrogen.
        const int point = ferrocene.addAtom(0, {0, 0, height});
        ferrocene.bonds.push_back({iron, point});
        for (int n = 0; n < 5; ++n) {
            const Vec3 outward{std::cos(n * twoPi / 5), std::sin(n * twoPi / 5), 0};
            const int carbon = ferrocene.addAtom(6, ferrocene.xyz[point] + 1.21 * outward);
            ferrocene.bonds.push_back({carbon, ferrocene.addAtom(1, ferrocene.xyz[point] + 2.29 * outward)});
            ferrocene.bonds.push_back({carbon, point, 0});
            // Names the next carbon before it has been added, which works because bonds hold plain
            // numbers. For n = 4 the remainder is 0, which closes the ring at point + 1.
            ferrocene.bonds.push_back({carbon, point + 1 + 2 * ((n + 1) % 5), 5});
        }
    }
    const Built built(ferrocene);
    EXPECT_THAT(built.ff.terms.uffAngles, testing::Contains(Field(&UffAngle::ligandEnds, ElementsAre(0, 1))));
    // The iron is held by its carbons and not by the point: the drawn bond to atom 1 gets no
    // spring, while iron and carbon 2, between which no bond was drawn, have a row of their own.
    EXPECT_EQ(built.ff.terms.stretches.at(bondRow(iron, 1, built.ff.terms)).k, 0);
    EXPECT_EQ(built.ff.terms.stretches.at(bondRow(iron, 2, built.ff.terms)).bondTypeIndex, -5);
    // The two points are not matter, so their van der Waals radius is shrunk to almost nothing.
    EXPECT_EQ(built.ff.vdw.ofAtoms(1, 12).rStar, 0.001);
    EXPECT_NEAR(std::reduce(built.ff.partialCharges.begin(), built.ff.partialCharges.end()),
                std::reduce(built.ff.formalCharges.begin(), built.ff.formalCharges.end()), 1e-12);
    expectSameTermsWhenReversed(ferrocene);
}

TEST(MmffTerms, ATransitionStateBondIsLongerAndItsAnglesAreBent)
{
    RecordToFill ethyne(fromSmiles("C#C"));
    // The hint goes on both carbons, atoms 0 and 2. The bond then grows from 1.200 to 1.260, and
    // the angles move from the linear list to the ordinary one.
    addHint(0, "TS", ethyne.m);
    addHint(2, "TS", ethyne.m);
    ASSERT_EQ(ethyne.fill(), Status::Ok);
    EXPECT_NEAR(ethyne.ff.terms.stretches[bondRow(0, 2, ethyne.ff.terms)].r0, 1.05 * 1.200, 1e-12);
    EXPECT_TRUE(ethyne.ff.terms.linearBends.empty());
    EXPECT_NEAR(toDegrees(ethyne.ff.terms.bends.at(0).theta0), 160, 1e-9);
}

TEST(MmffTerms, TorsionsWithoutARowFollowTheEmpiricalRules)
{
    const ScratchInstallation installation;
    installation.install("MMFF94", withoutTorsionTable());

    // The barrier of a bond is shared among the chains across it. Ethane has 3 x 3 = 9 of them,
    // each with 2.12 / 9; methanol has 3 and takes the geometric mean of 2.12 and 0.2; hydrazine
    // has 2 x 2 = 4, each with 1.5 / 4.
    const struct {
        const char* smiles;
        std::array<double, 4> v;
    } cases[] = {
        {"C1=CC=CC=C1", {0, 6, 0, 0}}, {"C=C", {0, 12, 0, 0}},
        {"CC", {0, 0, 2.12 / 9, 0}},   {"CO", {0, 0, std::sqrt(2.12 * 0.2) / 3, 0}},
        {"OC=O", {0, 3.6, 0, 0}},      {"O=CO", {0, 3.6, 0, 0}},
        {"O=CC=O", {0, 1.8, 0, 0}},    {"SS", {0, 0, -8, 0}},
        {"NN", {0, 0, 1.5 / 4, 0}},
    };
    for (const auto& c : cases) {
        const Built built(c.smiles);
        ASSERT_FALSE(built.ff.terms.torsions.empty()) << c.smiles;
        EXPECT_THAT(built.ff.terms.torsions, Each(Field(&Torsion::v, Pointwise(DoubleNear(1e-12), c.v))))
            << c.smiles;
    }
    // Where the rules give no barrier the torsion is left out of the list instead of being kept
    // with zeros.
    for (const char* freelyTurning : {"CC=O", "CC#C"})
        EXPECT_TRUE(Built(freelyTurning).ff.terms.torsions.empty()) << freelyTurning;
}

// The published table holds rows that were made by the same rules; without the table the rules must give
// them back: 1.8 about C(aryl)-CO2-, C=C-N=O and C(aryl)-NO2 (rows 0 0 37 41 0, 0 0 2 46 0, 0 0 37 45 0).
// A pyrylium ring bond is aromatic: 6 x 0.5 x 1/2 x sqrt(2 x 2) = 3 by the aromatic rule, not 12.
TEST(MmffTerms, SingleBondsBetweenMultiplyBondedAtomsGetTheRowsThatThePublishedRulesMade)
{
    const ScratchInstallation installation;
    installation.install("MMFF94", withoutTorsionTable());

    const struct {
        const char* smiles;
        int charge;
        std::array<int, 2> centralTypes;
        double v2;
    } cases[] = {
        {"C1=CC=CC=C1C(=O)[O-]", -1, {37, 41}, 1.8},
        {"C=CN=O", 0, {2, 46}, 1.8},
        {"C1=CC=CC=C1N(=O)=O", 0, {37, 45}, 1.8},
        {"C1=CC=[O+]C=C1", 1, {37, 51}, 3.0},
    };
    for (const auto& c : cases) {
        Built built(c.smiles);
        // The constructor has already filled the record once without this charge, so a second fill
        // is needed for it to count.
        built.m.charge = c.charge;
        ASSERT_EQ(built.fill(), Status::Ok) << c.smiles;
        const _MMFFprops& ff = built.ff;
        int found = 0;
        for (const Torsion& torsion : ff.terms.torsions) {
            std::array types{ff.atomTypes[torsion.atoms[1]], ff.atomTypes[torsion.atoms[2]]};
            // A torsion may run either way along its central bond; sorting makes 41-37 and 37-41
            // the same.
            std::ranges::sort(types);
            if (types != c.centralTypes)
                continue;
            ++found;
            EXPECT_THAT(torsion.v, Pointwise(DoubleNear(1e-12), std::array{0.0, c.v2, 0.0, 0.0})) << c.smiles;
        }
        // Without a matching torsion the loop would have checked nothing.
        EXPECT_GT(found, 0) << c.smiles;
    }
}

// The ring torsion C-O-N-C(=O) of N-methylisoxazolidin-3-one has no five-ring row and no rule (two lone
// pairs meet across O-N); it takes the published open-chain row 0 0 6 10 0, as its methyl twin does.
TEST(MmffTerms, AFiveRingTorsionThatNothingElseDescribesTakesTheOpenChainRow)
{
    const TestMolecule drawn = fromSmiles("O=C1CCON1C");
    const Built built(drawn);
    const auto torsionOver = [&](std::array<int, 4> heavy) -> const Torsion* {
        // The four numbers are heavy atoms in SMILES order and are compared in both directions.
        // The returned pointer leads into the record's list and holds until the next fill.
        std::array<int, 4> atoms;
        std::ranges::transform(heavy, atoms.begin(), [&](int n) { return drawn.heavyAtom(n); });
        std::array<int, 4> reversed = atoms;
        std::ranges::reverse(reversed);
        for (const Torsion& torsion : built.ff.terms.torsions)
            if (torsion.atoms == atoms || torsion.atoms == reversed)
                return &torsion;
        return nullptr;
    };
    const std::array published{1.2, 0.5, -1.0, 0.0};
    // Heavy atoms 3, 4, 5 are the ring carbon, O and N; atom 1 is the carbonyl carbon inside the
    // ring and atom 6 the methyl outside it.
    for (const std::array<int, 4> heavy : {std::array{3, 4, 5, 1}, std::array{3, 4, 5, 6}}) {
        const Torsion* torsion = torsionOver(heavy);
        ASSERT_NE(torsion, nullptr) << heavy[3];
        EXPECT_THAT(torsion->v, Pointwise(DoubleNear(1e-12), published)) << heavy[3];
    }
}

TEST(MmffTerms, AllenesTwistFreelyUnlessTheFileAndTheRunExtendThem)
{
    RecordToFill allene(fromSmiles("C=C=C"));
    const ScratchInstallation installation;
    installation.install("MMFF94", withRows("LTOR", "0 0 2 4 2 0 0 -11"));
    // The row stands in the file in both rounds, so the difference comes from the run's flag
    // alone. With it, the two hydrogens at each end make 2 x 2 = 4 torsions.
    for (bool extend : {false, true}) {
        allene.m.runFlags.set(RunFlag::Extend, extend);
        ASSERT_EQ(allene.fill(), Status::Ok);
        EXPECT_EQ(std::ranges::count(allene.ff.terms.torsions, std::array{0.0, -11.0, 0.0, 0.0}, &Torsion::v),
                  extend ? 4 : 0);
        EXPECT_EQ(allene.nonStandard, extend);
    }
}

TEST(MmffTerms, ACisRingRowCostsNothingAtCis)
{
    const ScratchInstallation installation;
    installation.install("MMFF94", withRows("TOR", "7 1 2 2 1 -3 0 0"));
    const Built cyclohexene("C1=CCCCC1");
    // The row's first constant of -3 would put the energy at cis at -3, so the term carries an
    // offset of 3 to bring it to zero. The open-chain butene below does not use this ring row and
    // needs no offset.
    EXPECT_TRUE(cyclohexene.ff.terms.hasTorsionOffsets);
    EXPECT_EQ(std::ranges::count(cyclohexene.ff.terms.torsions, 3.0, &Torsion::offset), 1);
    EXPECT_FALSE(Built("CC=CC").ff.terms.hasTorsionOffsets);
}

TEST(MmffTerms, EveryTwistableBondIsSampled)
{
    const Built butane("CCCC");
    std::vector<int> central;
    for (const ChainAtoms& sample : butane.ff.torsionSamples)
        central.push_back(sample.stretches[1]);
    // std::unique removes neighbours only, so the expected three entries also require that the
    // samples of one bond stand together.
    central.erase(std::unique(central.begin(), central.end()), central.end());
    EXPECT_THAT(central, ElementsAre(bondRow(0, 4, butane.ff.terms), bondRow(4, 7, butane.ff.terms),
                                     bondRow(7, 10, butane.ff.terms)));
}

/// The 1-4 pairs as the ring search of each whole path names them: the ends of a chain that runs along a
/// ring of three to five atoms, or that holds three atoms of a three-ring, are closer than 1-4.
std::vector<PairList::Key> pairs14ByPathSearch(const _MMFFprops& ff, const FieldBuild& build)
{
    std::vector<PairList::Key> keys;
    // The slow way that the list is measured against: it walks each chain about each central bond
    // and asks the ring search about it, without using the list under test.
    for (int central = 0; central < ff.terms.nQuarticBonds; ++central)
        forEachTorsionAbout(build, central, [&](const ChainAtoms& chain, BondType ij, BondType kl) {
            const auto [i, j, k, l] = chain.atoms;
            const PathRings rings = ringsOfPath(ff.rings, {i, j, k, l});
            if (carriesTorsion(ij) && carriesTorsion(kl) && rings.ring3 == noRing && rings.ring4 == noRing &&
                rings.ring5 == noRing)
                keys.push_back(PairList::keyOf(i, l));
        });
    // Two paths may join the same ends, as around a six-membered ring, so the keys are sorted and
    // repeats dropped.
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

/// The 1-4 pairs of the list, in its order, against a search of every path.
void expectOneFourPairsAsByPathSearch(Built& built, const std::string& smiles)
{
    const FieldBuild build{built.m, built.ff, built.m.xyz};
    const std::span<const PairList::Key> found = built.ff.pairs14().keys();
    // ContainerEq compares position by position; a pair out of order or listed twice fails as
    // surely as one left out.
    EXPECT_THAT(std::vector(found.begin(), found.end()),
                testing::ContainerEq(pairs14ByPathSearch(built.ff, build)))
        << smiles;
}

TEST(MmffTerms, OneFourPairsLeaveOutTheEndsOfSmallRings)
{
    // Fused and bridged small rings, three-rings beside a chain, and atoms in more rings than an atom's
    // list holds (cubane).
    for (const char* smiles :
         {"C1C2C1C2", "C1CC12CC2", "CC1CC1C", "C1CC2CCC1C2", "C1CC2CC1O2", "C1=CC=C2C=CC=CC2=C1",
          "C12C3C4C1C5C2C3C45", "C1CCC2(C1)CC2", "O=C1CCON1C", "C1=CC2CC2C1"}) {
        Built built(smiles);
        expectOneFourPairsAsByPathSearch(built, smiles);
    }
}

TEST(MmffTerms, OneFourPairsOfLongChainsComeInOrderOnce)
{
    // Past 64 atoms a pair's higher atom may lie in a later word of its lower atom's row; past 256 the
    // pairs are sorted in the list instead. A ring puts the same pair on two paths.
    for (const int carbons : {30, 90}) {
        // With one ring the formula is CnH2n, or 3n atoms: 90 for the shorter chain and 270 for
        // the longer, one on each side of the limit of 256.
        const std::string smiles = "C1CC1" + std::string(carbons - 3, 'C');
        Built built(smiles);
        ASSERT_GT(built.m.natoms(), carbons == 30 ? 64 : 256);
        expectOneFourPairsAsByPathSearch(built, smiles);
    }
}

TEST(MmffTerms, TermsKeptAcrossMoleculesAreThoseOfAFreshThread)
{
    // Torsions of every class, with rows of the own types and of more general ones, bends and
    // stretch-bends of every type, out-of-plane terms and van der Waals pairs, met again in later
    // molecules.
    std::vector<TestMolecule> molecules;
    for (const char* smiles : {"C=CC=CC(=O)NC", "CC(=O)NC=C", "C1CC1C=C", "O=C1CCON1C", "C1=CC=CC=C1C(=O)O",
                               "CC1=CC(=O)C=C1", "C1CCC1CC=O", "NC(=[NH2+])C=C", "OCCOC(=O)C=CC#N",
                               "C1=CC2CC2C1", "CB(C)OC=C", "ClCC[Se]Br", "CC(C)(C)C1=CC=NC=C1"})
        molecules.push_back(fromSmiles(smiles));
    for (const SdRecord& record : validationSuite("MMFF94_dative.sdf"))
        molecules.push_back(record.molecule);
    const auto parameters = [](const TestMolecule& molecule) {
        Built built(molecule);
        TermMap terms = termsByAtoms(built.ff, false);
        // Van der Waals pairs belong to classes and not to atoms, so they get a running number.
        // The map grows with each entry, which keeps the numbers distinct, and the closing -1
        // cannot be a kind.
        for (const VdwPair& pair : built.ff.vdw.pairs)
            terms[{static_cast<int>(terms.size()), -1}] = {pair.rStar, pair.eps};
        return terms;
    };
    // A new thread has kept nothing.
    std::vector<TermMap> fresh(molecules.size());
    // Joined at once, so the threads run one after another and each writes its own slot.
    for (std::size_t k = 0; k < molecules.size(); ++k)
        std::thread([&, k] { fresh[k] = parameters(molecules[k]); }).join();
    // These builds share the test's thread, so later ones can meet terms kept from earlier ones.
    // The comparison is exact, without a tolerance: a kept term must be the same number and not
    // merely a close one.
    for (std::size_t k = 0; k < molecules.size(); ++k)
        EXPECT_EQ(parameters(molecules[k]), fresh[k]) << molecules[k].name;
}

TEST(MmffTerms, ReversingTheAtomsChangesNoParameter)
{
    // The first has a 6-78 bond, whose torsions come from the conjugation rule.
    for (const char* smiles : {"OC1=C[NH+]=CN1", "C=CC=CC(=O)NC", "C1CC1C=C", "CB(C)OC=C", "ClCC[Se]Br"})
        expectSameTermsWhenReversed(fromSmiles(smiles));
    for (const SdRecord& record : validationSuite("MMFF94_dative.sdf"))
        if (record.molecule.name != "GAVKOD") // its atom types depend on the order
            expectSameTermsWhenReversed(record.molecule);
}

TEST(MmffTerms, TheListingNamesEachTermAndItsSource)
{
    RecordToFill formicAcid(fromSmiles("OC=O"));
    formicAcid.m.jobOpts.postSolvent = Solvent::Sm50r;
    // Set before the fill, which copies the print slots into the record and captures what is
    // printed.
    formicAcid.m.printSlots.topics[0] = PrintTopic::ForceField;
    ASSERT_EQ(formicAcid.fill(), Status::Ok);
    // The lines are matched character by character, so widths, decimals and trailing blanks are
    // part of what is fixed here.
    for (
        const char* line : {
            "   O1 -   H2 1 :  0.5000         , q(  1)= -0.5000 \n",
            "    1 :   O1 -  H2 ( 0) ->   7.4030 * (Rij -   0.9810)^2    \n",
            " )  1.520 1.000  -0.3765 -0.2489 1.550 3.440 1.600     .     .     .  [a]\n",
            "   5 of 5 atoms used. (%100.0)\n",
            "    1 :   H2 -  O1 -  C3 [  1-  2] ) =>   0.5830 , 111.948,     0.0640    0.2150  \n",
            "    1 :   O1 -  C3 -  H4;  O5 =>   0.1190 *<wilson-angle>^2  \n",
            "    2:   H2 -   O1 -   C3 -   O5 (  1-   2-   4) ==> [    1.662    6.152   -0.058    0.000 ]       \n",
        })
        EXPECT_THAT(formicAcid.output, HasSubstr(line));
}

} // namespace
} // namespace zq::test
