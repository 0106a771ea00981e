/*
 * Checks which atom pairs own a 3 x 3 block in the sparse Hessian, and that terms and restraints
 * refer to the right ones. getMatoms builds the map from the pair lists, terms and restraints of a
 * record, so each test fills these first and then looks up blocks by pair, or pairs by block
 * number. The last test compares the row search by itself with std::lower_bound.
 */
#include "mechanics3/hessian/block_hessian.hpp"

#include "mechanics3/hessian/hessian_report.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "tests/support/bare_record.hpp"
#include "tests/support/captured_output.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zq::test {
namespace {

/// Six atoms in a row, with one pair of each listed class.
struct BlockHessianLayout : testing::Test, BareRecord {
    BlockHessianLayout() : BareRecord(fromSmiles("C#CC#C"))
    {
        ff.topology.shortRangePairs.add(0, 2);
        ff.pairs.nbPairLists[NbClass::Touch].add(1, 2);
        ff.pairs.nbPairLists[NbClass::Near].add(1, 4);
        ff.pairs.nbPairLists[NbClass::Mid].add(1, 5);
    }

    // A pair without a block is answered with the scratch block. The atoms may come in either
    // order.
    bool hasBlock(int a, int b) const
    {
        return findBlock(ff.hessian.map, a, b) != ff.hessian.map.scratchBlock();
    }
    HessPairClass classOf(int a, int b) const
    {
        return ff.hessian.map.hessPairClass.at(findBlock(ff.hessian.map, a, b));
    }
};

TEST_F(BlockHessianLayout, ThePairLevelChoosesTheClasses)
{
    // The same record is mapped again on each pass, so blocks must follow the current level: 5
    // gives Bonded and Touch, 6 adds Near (1, 4) and 7 adds Mid (1, 5).
    for (int level : {5, 6, 7}) {
        ff.hessian.hessPairLevel = level;
        EXPECT_EQ(getMatoms(ff), Status::Ok);
        EXPECT_EQ(classOf(2, 0), HessPairClass::Bonded);
        EXPECT_EQ(classOf(1, 2), HessPairClass::Touch);
        EXPECT_EQ(hasBlock(4, 1), level >= 6);
        EXPECT_EQ(hasBlock(1, 5), level >= 7);
    }
    EXPECT_EQ(preconditionerBlockCount(ff.hessian), 3);
    calcCoord(ff, m.xyz);
    // The division is in integers: 71 / 9 = 7, so the expected value is 54 + 63 = 117.
    EXPECT_EQ(estimateNZmax(ff), 3 * 18 + 9 * ((49 + 28 - 6) / 9));
}

TEST_F(BlockHessianLayout, EveryPairThatATermCouplesHasABlockEvenWhenFrozenOrReclassified)
{
    ff.runFlags.set(RunFlag::Frozen);
    m.movable = {frozenAtom, frozenAtom, frozenAtom, frozenAtom, freeAtom, freeAtom};
    ff.restraints.distances.emplace_back().atoms = {5, 1};
    // Atoms 0 and 3 are both frozen, yet the bend couples them, so their block must exist; the
    // frozen pair (1, 2) has no such term and gets none.
    ff.terms.bends.emplace_back().atoms = {3, 4, 0};
    EXPECT_EQ(getMatoms(ff), Status::Ok);
    EXPECT_FALSE(hasBlock(1, 2));

    // This list held the pair (1, 5), so from here on the restraint alone asks for that block.
    ff.pairs.nbPairLists[NbClass::Mid].clear();
    ff.hessian.mapIsStale = true;
    refreshHessMap(ff);
    const auto pairAt = [&](int block) { return ff.hessian.hessPairs[block]; };
    const auto& bendBlocks = ff.terms.bends[0].blocks;
    EXPECT_EQ(pairAt(ff.restraints.distances[0].blocks[0]), (AtomPair{1, 5}));
    // For atoms i, j, k the blocks are those of ij, ik and jk, each pair with its lower atom
    // first.
    EXPECT_THAT((std::array{pairAt(bendBlocks[0]), pairAt(bendBlocks[1]), pairAt(bendBlocks[2])}),
                testing::ElementsAre(AtomPair{3, 4}, AtomPair{0, 3}, AtomPair{0, 4}));
}

TEST_F(BlockHessianLayout, TheDumpShowsEachAtomsRow)
{
    ff.printLevel = 6;
    const std::string text = outputOf([&] {
        EXPECT_EQ(getMatoms(ff), Status::Ok);
        printSparseHessian(nullptr, nullptr, nullptr, ff);
    });
    // Atom 2, counted from 1, lists itself and then its partners 3, 5 and 6.
    EXPECT_THAT(text, testing::HasSubstr("ja(  2):   2   3   5   6 \n"));
    // A row takes 6 values for the atom's own triangle and 9 for each partner: 6 + 9 = 15 for the
    // first atom, then 15 + 6 + 27 = 48, then 6 for each atom without partners.
    EXPECT_THAT(text, testing::HasSubstr("aA:  0  15  48  54  60  66 \n"));
}

// Small molecules find their blocks in a table of pairs, larger ones by searching the map: a row of
// carbons on either side of that line, with a restraint on every pair two and three atoms apart.
TEST(BlockHessianTerms, EveryTermFindsTheBlockOfItsOwnPairs)
{
    for (const int carbons : {3, 30}) {
        BareRecord record(fromSmiles(std::string(carbons, 'C')));
        _MMFFprops& ff = record.ff;
        for (int a = 0; a + 3 < carbons; ++a) {
            // One restraint names its higher atom first and the other its lower, so both orders
            // are looked up.
            ff.restraints.distances.emplace_back().atoms = {a + 2, a};
            ff.restraints.distances.emplace_back().atoms = {a, a + 3};
        }
        ff.terms.bends.emplace_back().atoms = {2, 1, 0};
        ASSERT_EQ(getMatoms(ff), Status::Ok);
        const auto pairAt = [&](int block) { return ff.hessian.hessPairs[block]; };
        for (const auto& restraint : ff.restraints.distances) {
            const auto [low, high] = std::minmax(restraint.atoms[0], restraint.atoms[1]);
            EXPECT_EQ(pairAt(restraint.blocks[0]), (AtomPair{low, high})) << record.m.natoms() << " atoms";
        }
        const auto& bend = ff.terms.bends[0].blocks;
        EXPECT_THAT((std::array{pairAt(bend[0]), pairAt(bend[1]), pairAt(bend[2])}),
                    testing::ElementsAre(AtomPair{1, 2}, AtomPair{0, 2}, AtomPair{0, 1}));
    }
}

// Every row length up to past a few halvings, every value below, between, on and above the partners.
TEST(BlockSearch, FindsWhatTheStandardSearchFinds)
{
    for (int length = 0; length <= 19; ++length) {
        std::vector<int> partners;
        for (int k = 0; k < length; ++k)
            partners.push_back(3 * k + 1);
        // The partners are 1, 4, 7 and so on; among {1, 4}, the value 2 must give index 1 and the
        // value 5 the end, index 2.
        const int* const begin = partners.data();
        const int* const end = begin + partners.size();
        for (int value = -1; value <= 3 * length + 2; ++value)
            EXPECT_EQ(firstNotBelow(begin, end, value) - begin, std::lower_bound(begin, end, value) - begin)
                << "length " << length << ", value " << value;
    }
}

} // namespace
} // namespace zq::test
