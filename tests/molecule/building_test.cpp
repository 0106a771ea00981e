/*
 * Builds small molecules through the host calls and checks what these store, refuse, renumber and
 * mark as stale. Atom ids given by the host count from 1, while the molecule's arrays, bond
 * records and bond lists count from 0, so many expectations are shifted by one. A bond is kept as
 * a record, as an entry in a table searched by atom pair, and as a record number in the list of
 * each of its atoms; the tests show where these agree and where they differ. Frozen atoms add a
 * second renumbering between host and molecule.
 */
#include "mechanics3/molecule/bonds.hpp"
#include "mechanics3/molecule/rebuild_inputs.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr double origin[3] = {0, 0, 0};

/// One atom of each element given, atom i at x = i.
void setAtoms(MmMolecule& m, const std::vector<int>& elements)
{
    for (int atom = 0; atom < std::ssize(elements); ++atom) {
        // The x coordinate keeps the host's zero-based index of the atom, so a test can still tell
        // where an atom came from after the atoms have been reordered.
        const double xyz[3] = {1.0 * atom, 0, 0};
        // A fatal assertion leaves only this helper, so after a failure the calling test still
        // runs on.
        ASSERT_EQ(setMmAtom(&m, atom + 1, elements[atom], nullptr, nullptr, xyz, 0), 0);
    }
}

TEST(Atoms, LabelsAndFreezing)
{
    PlainMolecule m(12);
    // Setting atom 12 first makes the molecule 12 atoms long at once. Its null label is made up
    // from element and number, C12.
    setMmAtom(&m, 12, 6, nullptr, nullptr, origin, 1);
    setMmAtom(&m, 1, 8, "Oxo  ", nullptr, origin, 2);
    setMmAtom(&m, 2, 7, std::string(60, 'n').c_str(), nullptr, origin, 0);
    EXPECT_EQ(m.natoms(), 12);
    EXPECT_EQ(m.labels[11], "C12");
    // The label of 60 characters is cut to 31, and the one padded with spaces is found below
    // without them.
    EXPECT_EQ(m.labels[1].size(), 31u);
    EXPECT_EQ(indexByLabel(&m, "Oxo"), 0);
    EXPECT_EQ(indexByLabel(&m, "oxo"), -1);

    // A null label keeps the old one even though the element changes from 8 to 16; an empty label
    // asks for a new one, here S1.
    setMmAtom(&m, 1, 16, nullptr, nullptr, origin, 0);
    EXPECT_EQ(m.labels[0], "Oxo");
    setMmAtom(&m, 1, 16, "", nullptr, origin, 0);
    EXPECT_EQ(m.labels[0], "S1");
    // The last argument of setMmAtom maps 1 to movable 0 and 2 to movable 2. A 0 leaves the state
    // alone: atom 1 keeps its 2 through two later calls with 0, and atom 2, never given anything
    // else, has the default 1.
    EXPECT_THAT((std::vector{m.movable[0], m.movable[1], m.movable[11]}), ElementsAre(2, 1, 0));
}

TEST(Atoms, AMoleculeTooLargeForThePairListsIsRefused)
{
    CapturedOutput output;
    PlainMolecule m(50000);
    // The limit itself is accepted and the next atom refused, although the molecule was made for
    // 50000, so it is the pair lists and not the molecule's own size that decide.
    EXPECT_EQ(setMmAtom(&m, 32768, 18, nullptr, nullptr, origin, 0), 0);
    EXPECT_EQ(setMmAtom(&m, 32769, 18, nullptr, nullptr, origin, 0), 1);
    EXPECT_THAT(output.text(), HasSubstr("more than 32768 atoms"));
}

TEST(HostInput, BadArgumentsAreRefusedAndChangeNothing)
{
    PlainMolecule molecule(fromSmiles("O"), 2);
    MmMolecule* const m = &molecule;
    // Cleared first, so that a refused call which still marked the force field as stale would show
    // in the last check.
    m->ffStale = false;
    const std::vector<Vec3> xyz = m->xyz;
    double out[3];

    EXPECT_EQ(setMmAtom(nullptr, 1, 6, nullptr, nullptr, origin, 0), 1);
    EXPECT_EQ(setMmAtom(m, 1, 6, nullptr, nullptr, nullptr, 0), 1);
    // Water has 3 atoms and is given room for 2 more, which makes 6 the first id past the end. Id
    // 4 is not in the list because setMmAtom would take it as a new atom.
    for (int id : {0, -1, INT_MIN, 6, INT_MAX}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(setMmAtom(m, id, 6, nullptr, nullptr, origin, 0), 1);
        EXPECT_EQ(modMmAtom(m, id, 0, origin, nullptr), 1);
        // The failure value depends on the call: 999 for a bond with a bad atom, 0 for a deletion
        // that removed nothing, 1 for the others in this loop, and -1 from getMmAtom and
        // modInputBond below.
        EXPECT_EQ(setMmBond(m, 1, id, 1), 999);
        EXPECT_EQ(delMmBond(m, id, 1), 0);
        EXPECT_EQ(setMmCons(m, 1, id, 0, 0, 0, 1.0), 1);
        EXPECT_EQ(setMmDynCons(m, id, 1, 0, 0, 0, 1.0, 1.0, 2.0, 5), 1);
        EXPECT_EQ(setMmAtomFold(m, id, 2), 1);
    }
    // These are zero-based, so 3 is the first index past water's last atom.
    for (int index : {-1, INT_MIN, 3, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(getMmAtom(m, index, out), -1);
        // Id 1 is valid here and the index is not, while the loop above pairs a bad id with index
        // 0; either one alone is enough for a refusal.
        EXPECT_EQ(modMmAtom(m, 1, index, origin, nullptr), 1);
        EXPECT_EQ(modInputBond(m, 0, index, 2), -1);
        EXPECT_EQ(resetMmCons(m, index), 1);
    }
    EXPECT_EQ(setMmBond(m, 2, 2, 1), 999);
    EXPECT_EQ(setMmBondFold(m, 76, 2), 1);
    EXPECT_EQ(setMmCons(m, 1, 2, 3, 0, 3, 60.0), 1);
    // A 0 marks an unused atom place, as in the two-atom and three-atom constraints further down,
    // but a negative number is refused.
    EXPECT_EQ(setMmCons(m, 1, 2, -4, 0, 0, 1.0), 1);

    EXPECT_EQ(m->xyz, xyz);
    EXPECT_EQ(m->nbonds(), 2);
    EXPECT_EQ(m->bondTable.bondCount(), 2);
    EXPECT_TRUE(m->cons.empty() && m->dyncons.empty() && m->folds.atomFolds.empty());
    EXPECT_FALSE(m->ffStale);
}

TEST(HostInput, NumbersOutsideTheirTablesAndNonFiniteValuesAreRefused)
{
    CapturedOutput output;
    PlainMolecule molecule(fromSmiles("O"), 2);
    MmMolecule* const m = &molecule;
    m->ffStale = false;
    const std::vector<Vec3> xyz = m->xyz;
    const std::vector<int> elements = m->atomicNumbers;

    // The bond types are 0 to 6, the wedges 11 and 12 and the lone-pair link -100.
    for (int type : {7, 10, 13, 21, 255, INT_MAX, -1, -99, INT_MIN}) {
        SCOPED_TRACE(type);
        // A bad type gives 1 where a bad atom gives 999, so the host can tell the two apart.
        EXPECT_EQ(setMmBond(m, 2, 3, type), 1);
        EXPECT_EQ(modInputBond(m, 0, 1, type), -1);
    }
    // Element 118 is the last in the table.
    for (int element : {119, 1000, 999999, INT_MAX, -1, INT_MIN})
        EXPECT_EQ(setMmAtom(m, 1, element, nullptr, nullptr, origin, 0), 1) << element;

    constexpr double nan = std::numeric_limits<double>::quiet_NaN(),
                     inf = std::numeric_limits<double>::infinity();
    // The bad component stands in a different place each time, so a check of x alone would not
    // pass. Atom 1 exists and atom 4 would be new: a refusal must neither change the one nor add
    // the other.
    for (const Vec3 bad : {Vec3{nan, 0, 0}, Vec3{0, inf, 0}, Vec3{0, 0, -inf}}) {
        EXPECT_EQ(setMmAtom(m, 1, 8, nullptr, nullptr, &bad.x, 0), 1);
        EXPECT_EQ(setMmAtom(m, 4, 1, nullptr, nullptr, &bad.x, 0), 1);
        EXPECT_EQ(modMmAtom(m, 1, 0, &bad.x, nullptr), 1);
    }
    EXPECT_EQ(modMmAtom(m, 1, 0, nullptr, &nan), 1);

    EXPECT_EQ(m->xyz, xyz);
    EXPECT_EQ(m->atomicNumbers, elements);
    EXPECT_EQ(m->nbonds(), 2);
    EXPECT_FALSE(m->ffStale);
    EXPECT_THAT(output.text(), HasSubstr("ERROR: bond type 255 is not one of 0 to 6, 11, 12 or -100"));
    EXPECT_THAT(output.text(), HasSubstr("ERROR: atomic number 119 is outside the element table (0 to 118)"));
    EXPECT_THAT(output.text(), HasSubstr("ERROR: coordinates must be finite numbers"));

    // The edges of the tables are taken.
    EXPECT_EQ(setMmAtom(m, 4, 118, nullptr, nullptr, origin, 0), 0);
    EXPECT_EQ(setMmBond(m, 2, 3, 12), 0);
}

TEST(Bonds, RecordAndTableByType)
{
    // The record and the table may hold different types: 12 is recorded as 22 but entered as 12,
    // and 6 is entered as 3 and leaves the hint TS on both atoms. Type 0 is entered only when the
    // partner is element 0. As type() gives 0 for a missing bond too, the separate entered flag
    // tells the two cases apart.
    const struct {
        int partnerElement, given, recorded;
        bool entered;
        int inTable;
        const char* hint;
    } cases[] = {
        {6, 2, 2, true, 2, ""},  {6, 12, 22, true, 12, ""}, {6, 6, 6, true, 3, "TS"},
        {6, 0, 0, false, 0, ""}, {0, 0, 0, true, 0, ""},    {0, -100, -100, true, -100, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        PlainMolecule m(3);
        setAtoms(m, {6, 1, c.partnerElement});
        // The atoms are given as 3 and 1, yet the record holds the lower one first, as 0 and 2.
        ASSERT_EQ(setMmBond(&m, 3, 1, c.given), 0);
        EXPECT_EQ(m.bonds.at(0).atom1, 0);
        EXPECT_EQ(m.bonds[0].atom2, 2);
        EXPECT_EQ(code(m.bonds[0].type), c.recorded);
        EXPECT_EQ(m.bondTable.find(2, 0) != nullptr, c.entered);
        EXPECT_EQ(code(m.bondTable.type(0, 2)), c.inTable);
        EXPECT_EQ(m.hintText(0), c.hint);
        EXPECT_EQ(m.hintText(2), c.hint);
    }
}

TEST(Bonds, EditsAndAFullRecordList)
{
    CapturedOutput output;
    PlainMolecule m(fromSmiles("O"));
    EXPECT_THAT(m.bondLists[0], ElementsAre(1, 0));
    EXPECT_EQ(modInputBond(&m, 2, 0, 2), 0);
    EXPECT_EQ(m.bonds[1].type, BondType::Double);
    EXPECT_EQ(m.bondTable.type(0, 2), BondType::Double);
    // Deleting answers with 1 for the one bond removed from the table. The record stays, so
    // findBond still returns record 1.
    EXPECT_EQ(delMmBond(&m, 1, 3), 1);
    EXPECT_FALSE(m.bondTable.bonded(0, 2));
    EXPECT_EQ(findBond(m, 0, 2), 1);

    // Setting the same bond again adds another record each time, which is what lets this loop fill
    // the list and end.
    while (m.nbonds() < m.bondCapacity())
        setMmBond(&m, 1, 2, 1);
    m.runFlags2.set(RunFlag2::ForceAromatic);
    // A full record list is reported as 11, but the table is still updated, and ForceAromatic
    // turns the given type 1 into Aromatic there.
    EXPECT_EQ(setMmBond(&m, 2, 3, 1), 11);
    EXPECT_EQ(m.bondTable.type(1, 2), BondType::Aromatic);
}

/// The bonds of `atom` by a search of the whole bond list, the newest first.
std::vector<int> bondsOfAtom(const MmMolecule& m, int atom)
{
    std::vector<int> found;
    for (int bond = m.nbonds() - 1; bond >= 0; --bond)
        if (m.bonds[bond].atom1 == atom || m.bonds[bond].atom2 == atom)
            found.push_back(bond);
    return found;
}

std::vector<int> listed(const BondLists& lists, int atom)
{
    return {lists[atom].begin(), lists[atom].end()};
}

TEST(Bonds, EveryAtomListsItsBondsNewestFirstHoweverMany)
{
    // A hub with eleven bonds outgrows its first room twice, between bonds of its neighbours.
    constexpr int spokes = 11;
    PlainMolecule m(spokes + 1);
    setAtoms(m, std::vector<int>(spokes + 1, 6));
    ASSERT_EQ(setMmBond(&m, spokes, spokes + 1, 1), 0);
    for (int spoke = 2; spoke <= spokes + 1; ++spoke) {
        ASSERT_EQ(setMmBond(&m, 1, spoke, 1), 0);
        // This adds the bonds 2-3 to 9-10 between those of the hub, 20 in all: 11 at the hub, 8
        // here and the one set before the loop.
        if (spoke > 2 && spoke < spokes) {
            ASSERT_EQ(setMmBond(&m, spoke - 1, spoke, 1), 0);
        }
    }
    for (int atom = 0; atom <= spokes; ++atom)
        EXPECT_EQ(listed(m.bondLists, atom), bondsOfAtom(m, atom)) << "atom " << atom;

    // Record numbers start again at 0 after clearing, so a list that kept old entries would show
    // them beside the new bond.
    clearBonds(m);
    for (int atom = 0; atom <= spokes; ++atom)
        EXPECT_TRUE(m.bondLists[atom].empty());
    ASSERT_EQ(setMmBond(&m, 3, 2, 1), 0);
    EXPECT_THAT(listed(m.bondLists, 1), ElementsAre(0));
    EXPECT_THAT(listed(m.bondLists, 2), ElementsAre(0));
}

TEST(Bonds, ListsMoveWithTheirAtoms)
{
    BondLists lists(4);
    for (int bond = 0; bond < 6; ++bond)
        lists.addFirst(0, bond);
    lists.addFirst(2, 7);
    // Entry k is the new place of old atom k: atom 0 goes to 3 with its six bonds, and atom 2 goes
    // to 1 with bond 7.
    lists.permute(std::vector{3, 0, 1, 2});
    EXPECT_THAT(listed(lists, 3), ElementsAre(5, 4, 3, 2, 1, 0));
    EXPECT_TRUE(lists[0].empty());
    EXPECT_THAT(listed(lists, 1), ElementsAre(7));
    lists.permute(std::vector{0, 1, 2, 3, 4}); // more atoms than lists: nothing moves
    EXPECT_THAT(listed(lists, 3), ElementsAre(5, 4, 3, 2, 1, 0));
}

TEST(Bonds, ABondToAnAtomThatWasLeftOutIsSkipped)
{
    PlainMolecule m(3);
    setAtoms(m, {6, 8});
    // Indexed by the host's id less one: host atom 3 becomes atom 1, while 2 and 4 have no place.
    // The skipped bond still answers 0, the same as a bond that was set.
    m.atomRemap = {0, noAtom, 1, noAtom};
    EXPECT_EQ(setMmBond(&m, 1, 2, 1), 0);
    EXPECT_EQ(m.nbonds(), 0);
    EXPECT_EQ(setMmBond(&m, 1, 3, 2), 0);
    EXPECT_EQ(m.bondTable.type(0, 1), BondType::Double);
}

TEST(FrozenAtoms, MoveOnceWithAllTheirData)
{
    CapturedOutput output;
    PlainMolecule m(6);
    m.jobOpts.freezeFirst = 1;
    m.jobOpts.freezeLast = 2;
    setAtoms(m, {7, 8, 6, 9, 16});
    setMmAtom(&m, 1, 7, nullptr, "NR", origin, 0);

    setMmBond(&m, 1, 5, 0); // leaves the table empty
    // The atoms must not move again here, though the table is still empty after the first bond; a
    // second move would spoil the order expected below.
    setMmBond(&m, 2, 3, 1);
    EXPECT_EQ(output.text(), ""); // the move is no news to a user
    EXPECT_THAT(m.atomicNumbers, ElementsAre(6, 9, 16, 7, 8));
    // The labels keep the host's numbers. N1 and O2 now stand last, so the bond between host atoms
    // 2 and 3 is found between 4 and 0.
    EXPECT_THAT(m.labels, ElementsAre("C3", "F4", "S5", "N1", "O2"));
    EXPECT_THAT(m.movable, ElementsAre(1, 1, 1, 0, 0));
    EXPECT_EQ(m.hintText(3), "NR");
    EXPECT_TRUE(m.bondTable.bonded(4, 0));
    for (int atom = 0; atom < m.natoms(); ++atom) {
        EXPECT_EQ(hostIndexOf(m, atom), m.xyz[atom].x);
        EXPECT_EQ(atomFromHost(m, hostIndexOf(m, atom)), atom);
    }

    const double moved[3] = {9, 9, 9};
    modMmAtom(&m, 2, 0, moved, nullptr);
    EXPECT_EQ(m.xyz[4], (Vec3{9, 9, 9}));
    std::vector values{7, 8, 6, 9, 16};
    // Gives an array in host order the same move as the atoms, so {7, 8, 6, 9, 16} becomes {6, 9,
    // 16, 7, 8}.
    remapFrozenAts(&m, 5, nullptr, nullptr, values.data());
    EXPECT_EQ(values, m.atomicNumbers);
}

TEST(FrozenAtoms, ARangeBeyondTheMoleculeIsClamped)
{
    CapturedOutput output;
    PlainMolecule m(3);
    m.jobOpts.freezeFirst = 2;
    m.jobOpts.freezeLast = 500;
    fillMolecule(m, fromSmiles("O"));
    EXPECT_THAT(m.movable, ElementsAre(1, 0, 0));
}

TEST(Constraints, DihedralGoalsAreDecoded)
{
    using enum ConstraintKind;
    // The size of the given number selects the kind, and what is left over is the goal: 750 is 30
    // past 720, and -850 gives -50. Exactly 720 and 800 leave nothing over and get 35 and 5
    // instead. Plain dihedrals wrap into the range above -180 up to 180, so 190 becomes -170 and
    // 600 becomes -120, and tiny deviations such as 180.004 are rounded away.
    const struct {
        double given;
        ConstraintKind kind;
        double goal;
    } cases[] = {
        {720, SignedOutOfPlane, 35}, {-720, SignedOutOfPlane, -35}, {750, SignedOutOfPlane, 30},
        {800, DihedralBound, 5},     {-850, DihedralBound, -50},    {4000, AngleLimit, 0},
        {-4000, AngleLimit, 180},    {190, Dihedral, -170},         {-180, Dihedral, 180},
        {180.004, Dihedral, 180},    {-0.004, Dihedral, 0},         {600, Dihedral, -120},
    };
    PlainMolecule m(fromSmiles("OO"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(setMmCons(&m, 2, 1, 3, 4, 0, c.given), 0);
        EXPECT_EQ(m.cons.back().kind, c.kind);
        EXPECT_EQ(m.cons.back().goal, c.goal);
        EXPECT_EQ(m.cons.back().limit2, c.kind == AngleLimit ? 150 : 0);
        EXPECT_THAT(m.cons.back().atoms, ElementsAre(1, 0, 2, 3));
    }
    EXPECT_EQ(m.consCapacity, 25);
}

TEST(Constraints, KindsByAtomCountFrozenAtomsAndReset)
{
    PlainMolecule m(fromSmiles("OO"));
    m.runFlags.set(RunFlag::Frozen);
    m.movable[0] = m.movable[1] = frozenAtom;
    // Both atoms are frozen, so the constraint is turned down with 10 and not stored; the count of
    // 2 below comes from the next two calls.
    EXPECT_EQ(setMmCons(&m, 1, 2, 0, 0, 0, 1.0), 10);
    // The special dihedral numbers count only with four atoms: 720 between two atoms is a plain
    // distance, and 190 over three atoms is an angle that is not wrapped.
    EXPECT_EQ(setMmCons(&m, 1, 3, 0, 0, 0, 720.0), 0);
    EXPECT_EQ(setMmCons(&m, 2, 1, 3, 0, 0, 190.0), 0);
    ASSERT_EQ(m.consCount(), 2);
    EXPECT_EQ(m.cons[0].kind, ConstraintKind::Distance);
    EXPECT_EQ(m.cons[1].kind, ConstraintKind::Angle);
    EXPECT_EQ(m.cons[1].goal, 190);

    m.jobOpts.thawSteps = m.runThawSteps = 1;
    EXPECT_EQ(resetMmCons(&m, 1), 0);
    EXPECT_EQ(m.consCount(), 1);
    EXPECT_EQ(m.jobOpts.thawSteps + m.runThawSteps, 0);

    EXPECT_EQ(setMmDynCons(&m, 2, 1, 3, 4, 0, 4000, -60, 60, 12), 0);
    EXPECT_EQ(m.dyncons.at(0).limit1, -60);
    EXPECT_EQ(m.dyncons[0].steps, 12);
}

TEST(Staleness, OnlyEditsThatChangeTheTermsAskForARebuild)
{
    using M = MmMolecule;
    const struct {
        const char* name;
        bool stale;
        std::function<void(M&)> edit;
    } cases[] = {
        {"moved atom", false, [](M& m) { setMmAtom(&m, 1, 8, "O", nullptr, origin, 0); }},
        {"constraint", false, [](M& m) { setMmCons(&m, 1, 2, 0, 0, 0, 1.0); }},
        {"optimizer settings", false, [](M& m) { m.runFlags.set(RunFlag::Optimize), m.jobOpts.tolB = 1; }},
        {"new atom", true, [](M& m) { setMmAtom(&m, 4, 0, nullptr, nullptr, origin, 0); }},
        {"element", true, [](M& m) { setMmAtom(&m, 1, 16, nullptr, nullptr, origin, 0); }},
        {"hint", true, [](M& m) { setMmAtom(&m, 1, 8, nullptr, "6", origin, 0); }},
        {"new bond", true, [](M& m) { setMmBond(&m, 2, 3, 1); }},
        {"lost bond", true, [](M& m) { delMmBond(&m, 1, 2); }},
        {"bond type", true, [](M& m) { modInputBond(&m, 0, 1, 2); }},
        {"force field", true, [](M& m) { m.jobOpts.ffCode = ForceField::Sybyl; }},
        {"variant", true, [](M& m) { m.runFlags2.set(RunFlag2::Variant); }},
        {"solvent", true, [](M& m) { m.runFlags2.setSolvent(Solvent::Sm50r); }},
        {"boundary", true, [](M& m) { m.runFlags2.setBoundary(Boundary::Periodic); }},
        {"multipoles", true, [](M& m) { m.runFlags2.setMultipoleOrder(2); }},
        {"override", true, [](M& m) { m.ffOverrides.emplace_back(); }},
        {"freezing", true, [](M& m) { m.runFlags.set(RunFlag::Frozen); }},
    };
    for (const auto& c : cases) {
        PlainMolecule m(fromSmiles("O"), 1);
        m.ffStale = false;
        // The snapshot has to be taken before the edit. Edits that write a field directly, such as
        // the force field code, pass through no call that could mark the molecule, so comparing
        // with the snapshot has to catch them.
        const RebuildInputs before(m);
        c.edit(m);
        before.markIfChanged(m);
        EXPECT_EQ(m.ffStale, c.stale) << c.name;
    }
}

} // namespace
} // namespace zq::test
