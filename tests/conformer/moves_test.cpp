// Conformer rings, the moves of a search, and the stereo records that guard them.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/rotation_matrices.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/ring_moves.hpp"
#include "mechanics3/conformer/stereo.hpp"
#include "mechanics3/conformer/substituent_ranks.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear, testing::ElementsAre, testing::Pointwise;

// Each test moves the atoms of the base class, while `given` keeps the geometry that they started
// from. The two expect methods compare the current `xyz` with that copy, so no test has to save
// coordinates itself.
struct Molecule : PlainMolecule {
    explicit Molecule(const TestMolecule& molecule) : PlainMolecule(molecule), given(molecule) {}
    explicit Molecule(const char* smiles) : Molecule(fromSmiles(smiles)) {}

    // Tests name atoms by their place in the SMILES. Hydrogens take indices of their own between
    // the heavy atoms, so the second carbon of ethane is atom 4, not atom 1.
    int heavy(int n) const { return given.heavyAtom(n); }
    // The pointer is not checked, so the atom must lie in a ring.
    const ConformerRing& ringAt(int n) { return *ringsOf(*this)->getRing(heavy(n)); }

    void expectUnmoved() const
    {
        EXPECT_THAT(constFlat(xyz), Pointwise(DoubleNear(1e-9), constFlat(given.xyz)));
    }
    void expectBondLengthsKept() const
    {
        for (const auto& [a, b, order] : given.bonds)
            EXPECT_NEAR(distance(xyz[a], xyz[b]), distance(given.xyz[a], given.xyz[b]), 1e-9);
    }

    TestMolecule given;
};

TEST(ConformerRings, AreTheSmallestThroughEachAtomInAnyNumbering)
{
    // `atom` counts heavy atoms and `sizes` lists the rings through it. In C12CCCCC1CCCC2 atom 0
    // is shared by both six-membered rings, while atom 2 lies in one of them. The ring of ten
    // around the outside is not listed.
    const struct {
        const char* smiles;
        int atom;
        std::vector<int> sizes;
    } cases[] = {
        {"CCCC", 1, {}},
        {"C1CCCCC1", 2, {6}},
        {"C1CCCCCCCCCCCCC1", 5, {14}},
        {"C12CCCCC1CCCC2", 0, {6, 6}},
        {"C12CCCCC1CCCC2", 2, {6}},
        {"C12CC1CCCC2", 0, {3, 6}},
        {"C1CCC12CCCC2", 3, {4, 5}},
    };
    for (const auto& [smiles, atom, sizes] : cases)
        for (unsigned seed = 1; seed <= 5; ++seed) {
            const TestMolecule molecule = fromSmiles(smiles);
            const std::vector<int> order = randomOrder(molecule.atomCount(), seed);
            Molecule m(molecule.reordered(order));
            // `order` holds the old index at each new place, so the place where the old index is
            // found is the atom's new number. With {0, 3, 4, 1, 2, 5}, old atom 3 becomes atom 1.
            const auto renumbered = std::ranges::find(order, molecule.heavyAtom(atom)) - order.begin();
            std::vector<int> found;
            for (const ConformerRing* ring : ringsOf(m)->getSmallestRings(static_cast<int>(renumbered)))
                found.push_back(ring->size());
            EXPECT_EQ(found, sizes) << smiles << " shuffled by " << seed;
        }
}

TEST(ConformerRings, AlongABondAreTheSmallest)
{
    // Atoms 1 and 4 are the bridgeheads, joined by the bridges 2-3, 5 and 7-6. The bond 2-3
    // therefore lies in a ring of five by way of atom 5 and in one of six by way of 6 and 7. The
    // smaller one is expected, listed from the two atoms of the bond onwards. Bond 0-1 is in no
    // ring, and atoms 2 and 6 are not bonded.
    const Molecule m("CC12CCC(C1)CC2");
    EXPECT_FALSE(findBondRing(m, m.heavy(0), m.heavy(1)));
    EXPECT_FALSE(findBondRing(m, m.heavy(2), m.heavy(6)));
    EXPECT_THAT(findBondRing(m, m.heavy(2), m.heavy(3)).value().atoms,
                ElementsAre(m.heavy(2), m.heavy(3), m.heavy(4), m.heavy(5), m.heavy(1)));
    EXPECT_EQ(getBondNumber(m, m.heavy(2), m.heavy(6)), noBondNumber);
}

TEST(RingMoves, AFlipMirrorsThePuckerAndASecondUndoesIt)
{
    Molecule m("CC1CCCCC1");
    const ConformerRing& ring = m.ringAt(1);
    // Negative ring indices count back from the end, so ring[1] and ring[-1] are both neighbours
    // of ring[0]. The torsion about the line between them tells how far ring[0] stands out of the
    // plane of the rest, and its sign tells on which side.
    const auto pucker = [&] { return torsionOf(m, ring[-2], ring[1], ring[-1], ring[0]); };
    const double before = pucker();
    ASSERT_TRUE(flipRing(m, ring));
    EXPECT_NEAR(pucker(), -before, 1e-9);
    m.expectBondLengthsKept();
    ASSERT_TRUE(flipRing(m, ring));
    m.expectUnmoved();
}

TEST(RingMoves, ThatPinchTheRingAreUndone)
{
    Molecule m("C1CC1");
    EXPECT_FALSE(flipRing(m, m.ringAt(0)));
    EXPECT_FALSE(twistRing(m, m.ringAt(0), false, 0.5));
    m.expectUnmoved();
    // The same twist by 0.5 that was refused and undone above goes through when the third argument
    // is true.
    EXPECT_TRUE(twistRing(m, m.ringAt(0), true, 0.5));
}

TEST(RingMoves, RepairTheSubstituentsOfANeighbour)
{
    Molecule m("C1CCCCC1");
    // This flip moves a neighbour of atom 0, which leaves the hydrogens of atom 0 at the wrong
    // angles until `fixRing` places them again.
    flipRing(m, m.ringAt(1));
    const ConformerRing& ring = m.ringAt(0);
    fixRing(m, ring);
    // Seen along the bond from ring[-1] to atom 0, the other ring neighbour and the two hydrogens,
    // atoms 1 and 2, should stand about 120 degrees apart, with one hydrogen on each side.
    const auto torsion = [&](int hydrogen) {
        return toDegrees(torsionOf(m, ring[1], ring[-1], 0, hydrogen));
    };
    EXPECT_NEAR(std::abs(torsion(1)), 120, 0.3);
    EXPECT_NEAR(torsion(2), -torsion(1), 0.6);
    m.expectBondLengthsKept();
}

TEST(GeometryMoves, TurnTheSmallerSideThatIsFree)
{
    // The sign shows which side turned. With nothing frozen it is the end with atom 0, having two
    // carbons against three, and the torsion falls by 1. Freezing atom 0 sends the turn to the
    // other side, so it rises by 1. With both ends frozen nothing may move.
    for (const auto& [frozen, change] : {std::pair{std::vector<int>{}, -1.0}, {{0}, 1.0}, {{0, 4}, 0.0}}) {
        Molecule m("CCCCC");
        m.runFlags.set(RunFlag::Frozen);
        for (int atom : frozen)
            m.movable[m.heavy(atom)] = frozenAtom;
        const auto torsion = [&] { return torsionOf(m, m.heavy(0), m.heavy(1), m.heavy(2), m.heavy(3)); };
        const double before = torsion();
        rotateBond(1.0, m, m.bonds[getBondNumber(m, m.heavy(1), m.heavy(2))]);
        // The remainder brings the difference into -pi to pi. A torsion going from 3.14 to -2.14
        // differs by -5.28, which becomes the true change of 1.
        EXPECT_NEAR(std::remainder(torsion() - before, twoPi), change, 1e-6);
    }
}

TEST(GeometryMoves, DriveACoordinateFromEitherEnd)
{
    // Amounts go in as lengths or degrees, but angles are measured in radians, hence the separate
    // column for the expected change.
    const std::tuple<ConstraintKind, int, double, double> cases[] = {
        {ConstraintKind::Distance, 2, 0.25, 0.25},
        {ConstraintKind::Angle, 3, 10, toRadians(10)},
        {ConstraintKind::Dihedral, 4, -50, toRadians(-50)},
    };
    // The coordinate sits at the start of the chain or at its end: a dihedral takes atoms 0 to 3,
    // then 3 to 6. Either way the shorter piece has to be the side that moves.
    for (const auto& [kind, atomCount, amount, change] : cases)
        for (int first : {0, 7 - atomCount}) {
            Molecule m("CCCCCCC");
            MmConstraint record;
            for (int place = 0; place < atomCount; ++place)
                record.atoms[place] = m.heavy(first + place);
            const double before = measureCurCons(m, record);
            const std::vector<int> side = testConOrder(record, kind, m);
            EXPECT_LT(std::ssize(side), m.natoms() / 2);
            EXPECT_EQ(moveRigidCons(amount, m, record, kind, side), Status::Ok);
            EXPECT_NEAR(std::remainder(measureCurCons(m, record) - before, twoPi), change, 1e-6);
        }
}

TEST(GeometryMoves, InvertAPyramid)
{
    for (OopMode mode : {OopMode::Strict, OopMode::CentreAlone}) {
        Molecule m("CCN(C)CCC");
        const PyramidalFlip flip = isOopPossib(m, m.heavy(2), mode).value();
        // Strict carries the smallest substituent along, here the methyl group with its four
        // atoms. CentreAlone moves just the nitrogen, so the mirrored torsion is met less closely
        // and gets a wider tolerance.
        EXPECT_EQ(flip.side.size(), mode == OopMode::Strict ? 4 : 1);
        const auto [a, b, centre, d] = flip.atoms;
        const double before = torsionOf(m, a, b, centre, d);
        flipTrigonal(m, flip);
        EXPECT_NEAR(torsionOf(m, a, b, centre, d), -before, mode == OopMode::Strict ? 1e-6 : 0.02);
    }
}

TEST(GeometryMoves, NudgeFlatAndSymmetricStructures)
{
    // `twisted` is both the number of bonds turned and the degrees lost, since one turned bond
    // goes from 180 to 179. A torsion of 170 is already far enough from flat to be left alone.
    for (const auto& [smiles, degrees, twisted] :
         {std::tuple{"C=CC=CC", 180, 1}, {"C=CC=CC", 170, 0}, {"C=CC=C", 180, 0}}) {
        TestMolecule diene = fromSmiles(smiles);
        diene.setTorsion(0, diene.heavyAtom(1), diene.heavyAtom(2), diene.heavyAtom(3), degrees);
        Molecule m(diene);
        EXPECT_EQ(breakFlatBonds(m, m.xyz), twisted);
        EXPECT_NEAR(std::abs(toDegrees(torsionOf(m, 0, m.heavy(1), m.heavy(2), m.heavy(3)))),
                    degrees - twisted, 1e-3);
    }

    // The four coordinates that are exactly 0 are shifted, each by a different amount, and the
    // others stay as they are. The return value counts the shifts.
    std::array water{0.0, 0.0, 0.1, 0.8, 0.0, -0.5, -0.8, 0.0, -0.5};
    EXPECT_EQ(breakSymmetry(water.data(), std::array{8, 1, 1}.data(), 3, 0.01), 4);
    EXPECT_THAT(water, Pointwise(DoubleNear(1e-12), {0.11, -0.09, 0.1, 0.8, 0.06, -0.5, -0.8, -0.03, -0.5}));
}

TEST(GeometryMoves, NumberFragments)
{
    std::array<int, 6> fragments{};
    // The new order interleaves the two waters as O, O, H, H, H, H. Fragment numbers follow the
    // lowest atom of each, so atoms 0, 3 and 4 form fragment 0.
    EXPECT_EQ(fragMol(Molecule(fromSmiles("O.O").reordered({0, 3, 4, 1, 2, 5})), fragments), 2);
    EXPECT_THAT(fragments, ElementsAre(0, 1, 1, 0, 0, 1));
}

TEST(RotationMatrices, AreStoredByColumns)
{
    // Half of a turn by pi about z takes x to y and y to -x. These images appear as the stored
    // rows, where the usual matrix has them as columns.
    const Mat3 quarter = getRmat({0, 0, pi}, 0.5);
    EXPECT_THAT(constFlat(quarter.rows), Pointwise(DoubleNear(1e-15), {0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(getRmat({}, 1), Mat3::identity());
}

TEST(Stereo, CodesTellMirrorImagesApart)
{
    const TestMolecule chiral = fromSmiles("C(F)(Cl)Br");
    // Which image gets which sign is left open; what counts is that the two differ.
    for (RsMode mode : {RsMode::Ranked, RsMode::BondOrder})
        EXPECT_THAT(
            (std::array{getRS(Molecule(chiral), 0, mode), getRS(Molecule(chiral.mirrored()), 0, mode)}),
            testing::UnorderedElementsAre(RsCode::Positive, RsCode::Negative));
    EXPECT_EQ(getRS(Molecule("C(F)Cl"), 0, RsMode::BondOrder), RsCode::None);
    // The two methyl groups rank equal, so there is no ranked code. By bond order they still count
    // as different.
    EXPECT_EQ(getRS(Molecule("C(C)(C)F"), 0, RsMode::Ranked), RsCode::None);
    EXPECT_NE(getRS(Molecule("C(C)(C)F"), 0, RsMode::BondOrder), RsCode::None);
}

TEST(Stereo, InversionCentresDependOnTheMode)
{
    // The columns are Strict and OneHydrogen. Two equal groups, two hydrogens, a bridgehead or a
    // planar carbon rule out both modes; a single hydrogen rules out Strict alone.
    const std::tuple<const char*, bool, bool> cases[] = {
        {"N(C)(CC)CCC", true, true}, {"N(C)(C)CC", false, false},      {"N(C)CC", false, true},
        {"NC", false, false},        {"N12CCC(CC1)CC2", false, false}, {"C(=O)(C)F", false, false},
    };
    for (const auto& [smiles, strict, oneHydrogen] : cases) {
        const Molecule m(smiles);
        EXPECT_EQ(isOopPossib(m, 0, OopMode::Strict).has_value(), strict) << smiles;
        EXPECT_EQ(isOopPossib(m, 0, OopMode::OneHydrogen).has_value(), oneHydrogen) << smiles;
        EXPECT_TRUE(isOopPossib(m, 0, OopMode::Any)) << smiles;
    }
}

TEST(Stereo, SubstituentsRankByTheirFirstDifference)
{
    const Molecule m("C(C)(O)(CCF)CCCl");
    std::array atoms{m.heavy(1), m.heavy(2), m.heavy(3), m.heavy(6)};
    // The atoms are sorted in place, highest first, and the return value is the number of distinct
    // ranks. Atoms 3 and 6 look alike until the walk reaches fluorine and chlorine.
    EXPECT_EQ(cmpAtoms(m, atoms, {}, 0), 4);
    EXPECT_THAT(atoms, ElementsAre(m.heavy(2), m.heavy(6), m.heavy(3), m.heavy(1)));
    // Atoms 4 and 7 are closed to the walk here, so it never gets to the halogens. Atoms 3 and 6
    // then tie, which leaves three ranks.
    EXPECT_EQ(cmpAtoms(m, atoms, std::array{m.heavy(4), m.heavy(7)}, 0), 3);
}

} // namespace
} // namespace zq::test
