/*
 * Checks the ring search, the split into fragments and the atom ordering against answers reached
 * in other ways: known counts, a brute-force search and a closed formula. Most graphs are bare
 * carbons built straight from bond lists, with hydrogens left out so that atom numbers stay
 * predictable. find_rings returns rings, fragments and ordering together, and several tests check
 * that these agree with each other and with the bond table.
 */
#include "mechanics3/typing/rings.hpp"

#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace zq::test {
namespace {

using Atoms = std::vector<int>;
using SizeCounts = std::map<int, int>;

constexpr const char* cubane = "C12C3C4C1C5C2C3C45";

RingDS ringsOf(const BareRecord& record, int maxSize = 8, AtomOrder order = AtomOrder::None)
{
    return find_rings(record.m.atomicNumbers, record.m.bondTable, maxSize, order);
}

/// Carbons only, without hydrogens.
TestMolecule graph(int atomCount, std::vector<TestBond> bonds)
{
    // The coordinates are all zero, as the tests that use this look at bonds alone.
    return {
        .atomicNumbers = Atoms(atomCount, 6), .xyz = std::vector<Vec3>(atomCount), .bonds = std::move(bonds)};
}

/// Every path from path[0] through higher atoms that closes.
void extend(const BondTable& bonds, Atoms& path, int maxSize, std::set<Atoms>& cycles)
{
    // A cycle can be walked both ways round, and this keeps one of them: of 0, 1, 2 and 0, 2, 1
    // the first stays, since 1 < 2. The rings found must list their atoms in the same form for the
    // sets to compare equal.
    if (path.size() >= 3 && path[1] < path.back() && bonds.bonded(path[0], path.back()))
        cycles.insert(path);
    // Going to higher atoms than path[0] alone means that a cycle is met from its lowest atom and
    // from no other start.
    for (const auto [next, type] : bonds.neighbours(path.back()))
        if (std::ssize(path) < maxSize && next > path[0] && std::ranges::count(path, next) == 0) {
            path.push_back(next);
            extend(bonds, path, maxSize, cycles);
            path.pop_back();
        }
}

TEST(Rings, AreAllCyclesUpToTheLargestSize)
{
    // These are all cycles and not a smallest set. Naphthalene has two six-rings and, once ten
    // atoms are allowed, its rim as well; two fused four-rings have a rim of six; cubane has six
    // faces but 28 cycles.
    const struct {
        const char* smiles;
        int maxSize;
        SizeCounts sizes;
    } cases[] = {
        {"CCO", 8, {}},
        {"C1=CC=C2C=CC=CC2=C1", 8, {{6, 2}}},
        {"C1=CC=C2C=CC=CC2=C1", 10, {{6, 2}, {10, 1}}},
        {"C1CC2CCC12", 8, {{4, 2}, {6, 1}}},
        {cubane, 8, {{4, 6}, {6, 16}, {8, 6}}},
    };
    for (const auto& [smiles, maxSize, expected] : cases) {
        SizeCounts sizes;
        for (const Ring& ring : ringsOf(BareRecord(fromSmiles(smiles)), maxSize).rings)
            ++sizes[ring.size()];
        EXPECT_EQ(sizes, expected) << smiles;
    }
}

TEST(Rings, EqualABruteForceEnumerationOnRandomGraphs)
{
    constexpr int atomCount = 16;
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        BareRecord record(graph(atomCount, {}));
        // Between 12 and 27 bonds are tried, and a draw that joins an atom to itself is skipped.
        // As 16 and 7 share no factor, the 300 trials pair each of these numbers with each largest
        // size from 3 to 9.
        for (int k = 0; k < 12 + trial % 16; ++k)
            if (const int a = random() % atomCount, b = random() % atomCount; a != b)
                ignoreStatus(
                    record.m.bondTable.add(a, b, BondType::Single),
                    "a full row leaves the graph sparser; the search is checked on the graph as built");
        const int maxSize = 3 + trial % 7;
        std::set<Atoms> expected;
        for (int start = 0; start < atomCount; ++start) {
            Atoms path{start};
            extend(record.m.bondTable, path, maxSize, expected);
        }

        RingDS found = ringsOf(record, maxSize, AtomOrder::Backbone);
        std::set<Atoms> cycles;
        for (const Ring& ring : found.rings)
            cycles.insert(ring.atoms);
        ASSERT_EQ(cycles, expected) << "trial " << trial;
        // The sets above would hide a ring listed twice; comparing the sizes brings it out.
        EXPECT_EQ(found.rings.size(), expected.size());
        EXPECT_TRUE(std::ranges::is_sorted(found.rings, {}, [](const Ring& ring) {
            return Atoms(ring.atoms.begin(), ring.atoms.begin() + 3);
        }));

        EXPECT_EQ(std::ssize(found.fragments), found.fragmentCount);
        // The backbone comes first in its fragment's stretch of atomOrder, and neighbours in it
        // must be bonded.
        for (const Fragment& fragment : found.fragments)
            for (int k = fragment.first + 1; k < fragment.first + fragment.backboneCount; ++k)
                EXPECT_TRUE(record.m.bondTable.bonded(found.atomOrder[k - 1], found.atomOrder[k]));
        // No atom twice and as many entries as atoms: together these make the ordering a
        // permutation.
        EXPECT_EQ(std::set(found.atomOrder.begin(), found.atomOrder.end()).size(), found.atomOrder.size());
        EXPECT_EQ(std::ssize(found.atomOrder), atomCount);
    }
}

// A complete graph of n atoms has C(n, k) (k - 1)! / 2 cycles of k atoms: 42,654 up to eight atoms for nine,
// each of which the search meets about ten times.
TEST(Rings, OfCompleteGraphsAreCountedInClosedForm)
{
    constexpr int maxSize = 8;
    for (int n = 3; n <= 9; ++n) {
        std::vector<TestBond> bonds;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < a; ++b)
                bonds.push_back({a, b});
        const RingDS found = ringsOf(BareRecord(graph(n, bonds)), maxSize);

        SizeCounts expected, sizes;
        for (int k = 3; k <= std::min(n, maxSize); ++k) {
            // Starts at one half because both directions give the same cycle. For n = 4 and k = 3,
            // 0.5 x 4 x 3 x 2 = 12, and dividing by the 3 possible starting atoms gives 4
            // triangles.
            double cycles = 0.5;
            for (int j = 0; j < k; ++j)
                cycles *= n - j;
            expected[k] = static_cast<int>(cycles / k);
        }
        for (const Ring& ring : found.rings)
            ++sizes[ring.size()];
        EXPECT_EQ(sizes, expected) << n << " atoms";
        EXPECT_EQ(std::set(found.rings.begin(), found.rings.end(),
                           [](const Ring& a, const Ring& b) { return a.atoms < b.atoms; })
                      .size(),
                  found.rings.size());
        EXPECT_TRUE(std::ranges::is_sorted(found.rings, {}, [](const Ring& ring) {
            return Atoms(ring.atoms.begin(), ring.atoms.begin() + 3);
        }));
    }
}

TEST(Rings, AreFoundAtTheFarEndOfAVeryLongChain)
{
    constexpr int n = 200000;
    // The two extra bonds close a three-ring at the start and a four-ring at the end. A search
    // that called itself once per atom would be 200,000 calls deep by then.
    std::vector<TestBond> bonds{{0, 2}, {n - 4, n - 1}};
    for (int atom = 1; atom < n; ++atom)
        bonds.push_back({atom - 1, atom});
    const RingDS found = ringsOf(BareRecord(graph(n, bonds)), 8, AtomOrder::Backbone);
    EXPECT_EQ(found.rings, (std::vector<Ring>{{{0, 1, 2}}, {{n - 4, n - 3, n - 2, n - 1}}}));
    EXPECT_EQ(found.fragmentCount, 1);
}

TEST(Rings, AnAtomKeepsItsNineSmallestAndALargest)
{
    const RingDS found = ringsOf(BareRecord(fromSmiles(cubane)));
    Atoms sizes;
    for (int ring : found.ringsOfAtom[0]) {
        EXPECT_TRUE(found.rings[ring].contains(0));
        sizes.push_back(found.rings[ring].size());
    }
    // Atom 0 lies on 3 four-rings, 12 six-rings and 6 eight-rings. The nine smallest are the 3
    // fours and 6 of the sixes, and one eight-ring takes the tenth place.
    EXPECT_EQ(sizes, (Atoms{4, 4, 4, 6, 6, 6, 6, 6, 6, 8}));
    // Atom 1 is the hydrogen of atom 0, so it is on no ring.
    EXPECT_TRUE(found.ringsOfAtom[1].empty());
}

TEST(Fragments, RingsFollowLonePairLinksAndTheOrderingFollowsEverything)
{
    const BareRecord record(graph(6, {{0, 3}, {0, 1, -100}, {1, 3, -5}, {3, 2, 0}, {4, 5}}));
    // Atoms 0, 1 and 3 would close a triangle if the ring search followed each link. It finds none
    // and counts three fragments, while find_fragments below joins atoms 0 to 3 and so has two.
    const RingDS found = ringsOf(record);
    EXPECT_TRUE(found.rings.empty());
    EXPECT_EQ(found.fragmentCount, 3);

    const FragmentOrder order = find_fragments(6, record.m.bondTable);
    EXPECT_EQ(order.atomOrder, (Atoms{0, 3, 1, 2, 4, 5}));
    ASSERT_EQ(order.fragments.size(), 2u);
    EXPECT_EQ(order.fragments[1].first, 4);
    // The end is one past the last place, so atoms 4 and 5 take places 4 and 5.
    EXPECT_EQ(order.fragments[1].end, 6);
}

TEST(Fragments, TheBackboneIsTheLongestChainAndCrossesRingsByTheShortWay)
{
    // A six-ring (1 to 6) with a methyl group (0) and, meta to each other, two chains.
    TypedMolecule molecule(graph(
        13,
        {{0, 5}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {1, 7}, {7, 8}, {8, 9}, {3, 10}, {10, 11}}));
    molecule.m.runFlags.set(RunFlag::Smirc);
    molecule.m.printLevel = 4;
    // Printed numbers are one higher than the atoms' own, so A10 is atom 9. Between ring atoms 1
    // and 3 the backbone goes through 2 and not through 6, 5 and 4, although that way would make
    // it longer. Atom 12 has no bonds and is a fragment by itself.
    EXPECT_EQ(outputOf([&] { buildRingDS(typingInput(molecule.m), molecule.m.bondTable); }),
              "\nFound 1 rings and 2 fragments.\n"
              "Fragment   1 : Backbone   A10   A9   A8   A2   A3   A4  A11  A12\n"
              "             : Spinage     A1   A5   A6   A7 [12 atoms]\n"
              "Fragment   2 : Backbone   A13 [1 atoms]\n"
              "Ring   1 :        A2   A3   A4   A5   A6   A7\n");
}

} // namespace
} // namespace zq::test
