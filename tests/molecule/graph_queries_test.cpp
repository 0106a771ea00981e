/*
 * Checks which atoms move when a distance, angle or dihedral changes, which atoms a turn makes
 * equivalent, and how atom trees print. Molecules built from SMILES number each heavy atom just
 * before its hydrogens, and the expected indices rest on that order. A plain breadth-first search
 * serves as an independent reference for the moving side of each bond.
 */
#include "mechanics3/molecule/atom_tree.hpp"
#include "mechanics3/molecule/graph_queries.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <set>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

/// Breadth first from `to`, over every bond but the one from `from`.
std::set<int> beyond(const TestMolecule& molecule, int from, int to)
{
    std::set<int> seen{to};
    std::vector<int> queue{to};
    // Indexing, not iterators, because the queue grows inside the loop. Only the direct step from
    // `to` back to `from` is barred, so `from` turns up in the result exactly when a ring offers
    // another way round.
    for (std::size_t next = 0; next < queue.size(); ++next)
        for (int other : molecule.neighbours(queue[next]))
            if (!(queue[next] == to && other == from) && seen.insert(other).second)
                queue.push_back(other);
    return seen;
}

TEST(MovingAtoms, EveryBondAgreesWithABreadthFirstSearch)
{
    for (const char* smiles : {"CCCC", "CC1CCCCC1"}) {
        const TestMolecule molecule = fromSmiles(smiles);
        const PlainMolecule m(molecule);
        for (int a = 0; a < m.natoms(); ++a)
            for (int b : molecule.neighbours(a)) {
                std::set<int> side = beyond(molecule, a, b);
                const MovingAtoms stretch = movingAtoms(m, ConstraintKind::Distance, {a, b, noAtom, noAtom});
                // Reaching a again means the bond is in a ring, so neither side can move alone and
                // the request must fail.
                if (side.contains(a)) {
                    EXPECT_EQ(stretch.status, Status::Failed);
                    continue;
                }
                EXPECT_THAT(stretch.atoms, ElementsAreArray(side));
                EXPECT_EQ(movingAtoms(m, ConstraintKind::Angle, {noAtom, a, b, noAtom}).atoms, stretch.atoms);
                // A turn about the bond leaves b on the axis, so b moves for a distance or an
                // angle but not for a dihedral.
                side.erase(b);
                EXPECT_THAT(movingAtoms(m, ConstraintKind::Dihedral, {noAtom, a, b, noAtom}).atoms,
                            ElementsAreArray(side));
            }
    }
}

TEST(MovingAtoms, DihedralsAboutARingBond)
{
    const TestMolecule molecule = fromSmiles("CC1CCCCC1");
    const PlainMolecule m(molecule);
    const auto c = [&](int n) { return molecule.heavyAtom(n); };
    const auto moving = [&](int a, int d) {
        return movingAtoms(m, ConstraintKind::Dihedral, {a, c(2), c(1), d});
    };

    // The axis runs from c(2) to c(1), a ring bond, so only branches outside the ring can turn:
    // the methyl group, atoms 0 to 3. Without a fourth atom the hydrogen on c(1) joins them. A
    // fourth atom in the ring, or on the axis itself, fails.
    EXPECT_THAT(moving(c(3), c(0)).atoms, ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(moving(c(3), noAtom).atoms, ElementsAre(0, 1, 2, 3, c(1) + 1));
    EXPECT_EQ(moving(c(3), c(6)).status, Status::Failed);
    EXPECT_EQ(moving(c(3), c(1)).status, Status::Failed);
    // Here the fourth atom is a hydrogen on c(2), not on c(1), and it moves alone.
    EXPECT_THAT(moving(c(3), c(2) + 1).atoms, ElementsAre(c(2) + 1));

    const PlainMolecule oxirane(fromSmiles("O1CC1"));
    EXPECT_EQ(movingAtoms(oxirane, ConstraintKind::Dihedral, {noAtom, 1, 0, noAtom}).status,
              allBranchesInRings);
}

TEST(MovingAtoms, ALongChainAndBadAtoms)
{
    constexpr int length = 20000;
    TestMolecule chain;
    for (int atom = 0; atom < length; ++atom) {
        chain.addAtom(16, {2.0 * atom, 0, 0});
        if (atom > 0)
            chain.bonds.push_back({atom - 1, atom});
    }
    const PlainMolecule m(chain);
    std::vector<int> out(length + 1), expected;
    for (int atom = 1; atom < length; ++atom)
        expected.push_back(atom);
    // Atoms 1 to 19999 and the closing -1 fill 20000 places; the last 0 is the vector's initial
    // value, which shows that nothing is written past the end mark.
    expected.insert(expected.end(), {-1, 0});
    EXPECT_EQ(findRHSatoms(m, 1, 0, 1, -1, -1, out.data()), 0);
    EXPECT_EQ(out, expected);

    // Valid atoms end at length - 1, so length is the first bad index. The nonzero result depends
    // on which atom is bad, and the list is left empty, with -1 in front.
    EXPECT_EQ(findRHSatoms(m, 1, length, 1, -1, -1, out.data()), 1);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(findRHSatoms(m, 1, 0, -1, -1, -1, out.data()), 2);
    EXPECT_EQ(findRHSatoms(m, 2, 0, 1, length, -1, out.data()), 2);
    EXPECT_EQ(findRHSatoms(m, 3, 0, 1, 2, length, out.data()), 1);
}

TEST(IdenticalAtoms, OnlyThoseThatATurnExchanges)
{
    const PlainMolecule m(fromSmiles("CCN")); // C H H H C H H N H H
    EXPECT_THAT(identicalAtoms(m, 2), ElementsAre(1, 3));
    // The two hydrogens of the middle carbon, 5 and 6, do not count as exchanged, unlike those of
    // the methyl and amino ends. A heavy atom or an index out of range gives an empty list.
    EXPECT_THAT(identicalAtoms(m, 5), IsEmpty());
    EXPECT_THAT(identicalAtoms(m, 8), ElementsAre(9));
    EXPECT_THAT(identicalAtoms(m, 0), IsEmpty());
    EXPECT_THAT(identicalAtoms(m, 99), IsEmpty());
}

TEST(AtomTree, NestedAndChainForms)
{
    const int elements[] = {6, 7, 8, 9};
    // Each node holds its atom, its number of branches and the branches themselves. Numbers start
    // at 1, so node 0 is a filler and atom 1 takes elements[0]. The -1 under atom 3 closes a ring
    // back to atom 1, printed as a second C or as *1.
    const AtomTreeNode nodes[] = {
        {}, {1, {}, 2, {2, 4}}, {2, {}, 1, {3}}, {3, {}, 1, {-1}}, {4, {}, 0, {}},
    };
    EXPECT_EQ(outputOf([&] { printSMIRC(nodes, 1, 0, elements, treeStyle::symbols); }), "C(NOC,F)");
    EXPECT_EQ(outputOf([&] { printSMIRC(nodes, 2, 0, elements, treeStyle::indented); }),
              "\n 2\n..  3\n.. .*  1");
    EXPECT_EQ(outputOf([&] { printSMIRC2(nodes, 1, elements, 0); }), "(4)23*1");
}

} // namespace
} // namespace zq::test
