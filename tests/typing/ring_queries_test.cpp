/*
 * Builds small carbon graphs, has find_rings list their rings, and checks which of these the
 * queries report for a given pair, path or set of atoms. Each graph is one cycle with two spare
 * atoms, and further bonds fuse rings or hang chains on them. Queries answer with positions in the
 * ring table, or noRing, so the tests turn positions into sizes before comparing. Expected answers
 * follow from the bonds drawn.
 */
#include "mechanics3/typing/ring_queries.hpp"
#include "mechanics3/typing/rings.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace zq::test {
namespace {

struct Graph {
    // The rings are found once, at the end of the constructor, so a bond added later would not
    // show in them.
    BondTable bonds;
    RingDS rings;

    /// A cycle of `size` atoms from 0, two more atoms, and the given further bonds.
    Graph(int size, std::initializer_list<std::pair<int, int>> more = {}) : bonds(size + 2)
    {
        for (int atom = 0; atom < size; ++atom)
            EXPECT_EQ(bonds.add(atom, (atom + 1) % size, BondType::Single), Status::Ok);
        for (const auto& [a, b] : more)
            EXPECT_EQ(bonds.add(a, b, BondType::Single), Status::Ok);
        rings = find_rings(std::vector(size + 2, 6), bonds, 10);
    }

    int sizeOf(int ring) const { return ring == noRing ? 0 : rings.rings[ring].size(); }
};

TEST(RingQueries, AnEmptyRingTableHoldsNoRing)
{
    const RingDS none;
    const PathRings path = ringsOfPath(none, {0, 1, 2, 3});
    EXPECT_EQ(std::tuple(path.count, path.smallest, path.ring3), std::tuple(0, noRing, noRing));
    EXPECT_EQ(isring(none, 0, 1, 2), noRing);
    // Both start at values that are not the expected answer, which shows that the query writes
    // them even when it finds nothing.
    int size = -1, ring = 7;
    EXPECT_EQ(isring456(none, 4, -1, -1, -1, nullptr, nullptr, nullptr, nullptr, &size, &ring), 0);
    EXPECT_EQ(std::pair(size, ring), std::pair(0, noRing));
}

TEST(RingQueries, APathMustRunAlongTheRingInEitherDirection)
{
    const Graph indane(9, {{0, 4}});
    // The bond 0-4 splits the nine-cycle into a five-ring (0 to 4) and a six-ring (0, 4 to 8). The
    // nine-ring holds both atoms too, but not side by side, so the count is 2.
    const PathRings fused = ringsOfPath(indane.rings, {4, 0});
    EXPECT_EQ(std::tuple(fused.count, fused.smallestSize, indane.sizeOf(fused.ring6)), std::tuple(2, 5, 6));

    EXPECT_EQ(ringsOfPath(indane.rings, {3, 2, 1, 0}).smallestSize, 5);
    EXPECT_EQ(ringsOfPath(indane.rings, {7, 8, 0, 4}).smallestSize, 6);
    // The path passes from one small ring to the other, along the nine-ring alone. That ring is
    // not counted, as the bond 0-4 cuts across it; the call with 0 reports it as otherSize.
    EXPECT_EQ(ringsOfPath(indane.rings, {1, 0, 8}).count, 0);
    EXPECT_EQ(ringsOfPath(indane.rings, {1, 0, 8}, 0).otherSize, 9);
    EXPECT_EQ(indane.sizeOf(isring(indane.rings, 0, 2, 4)), 5);
    EXPECT_EQ(indane.sizeOf(isring(indane.rings, 0, 2, 6)), 9);
    for (const Ring& ring : indane.rings.rings)
        EXPECT_EQ(isRingMinimal(ring, indane.bonds), ring.size() < 9);
}

TEST(RingQueries, ADihedralReportsAThreeRingAtEitherEnd)
{
    const Graph ethylcyclopropane(3, {{2, 3}, {3, 4}});
    // Atoms 0, 1 and 2 are the ring and 3 hangs on 2, so three of the four atoms are enough here.
    // The path 1, 2, 3, 4 has just two of them in the ring.
    EXPECT_EQ(ringsOfPath(ethylcyclopropane.rings, {0, 1, 2, 3}).smallestSize, 3);
    EXPECT_EQ(ringsOfPath(ethylcyclopropane.rings, {3, 2, 1, 0}).smallestSize, 3);
    EXPECT_EQ(ringsOfPath(ethylcyclopropane.rings, {1, 2, 3, 4}).smallestSize, 0);

    // Substituents on two ring atoms: only the ends decide whether a three-ring holds three of the atoms.
    const Graph dimethylcyclopropane(3, {{0, 3}, {1, 4}});
    const PathRings outside = ringsOfPath(dimethylcyclopropane.rings, {3, 0, 1, 4});
    EXPECT_EQ(std::tuple(outside.count, outside.ring3, outside.smallestSize), std::tuple(0, noRing, 0));
    EXPECT_EQ(ringsOfPath(dimethylcyclopropane.rings, {2, 0, 1, 4}).smallestSize, 3);
    EXPECT_EQ(ringsOfPath(dimethylcyclopropane.rings, {3, 0, 1, 2}).smallestSize, 3);
    EXPECT_EQ(ringsOfPath(dimethylcyclopropane.rings, {0, 1, 4}).count, 0);
}

TEST(RingQueries, ARingOfTheLimitingSizeIsOnlyCounted)
{
    int size = -1, ring = 0;
    const auto ask = [&](const Graph& graph, int b) {
        return isring456(graph.rings, 0, b, -1, -1, nullptr, nullptr, nullptr, nullptr, &size, &ring);
    };
    EXPECT_EQ(ask(Graph(7), 1), 1);
    EXPECT_EQ(std::pair(size, ring), std::pair(7, 0));
    // With eight atoms the ring still adds to the count, but size and position come back as 0 and
    // noRing.
    EXPECT_EQ(ask(Graph(8), 1), 1);
    EXPECT_EQ(std::pair(size, ring), std::pair(0, noRing));
    EXPECT_EQ(ask(Graph(9, {{0, 4}}), -1), 3);
}

} // namespace
} // namespace zq::test
