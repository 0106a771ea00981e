/*
 * Checks the bond table and the pair list against standard maps and sets under long random edits,
 * then fixes their entry order, limits, refusals and return values. Fixed seeds repeat the same
 * edits on each run. Direct calls count atoms from 0, while the calls that take their arguments by
 * pointer count from 1.
 */
#include "mechanics3/molecule/bond_table_api.hpp"
#include "mechanics3/molecule/pair_list_api.hpp"
#include "tests/support/captured_output.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

std::vector<int> neighboursOf(const BondTable& table, int atom)
{
    std::vector<int> atoms;
    for (const Neighbour& neighbour : table.neighbours(atom))
        atoms.push_back(neighbour.atom);
    return atoms;
}

TEST(BondTable, AgreesWithAMapUnderRandomEdits)
{
    constexpr int atoms = 13;
    BondTable table(atoms);
    std::vector<std::map<int, BondType>> expected(atoms);
    std::mt19937 random(1);
    for (int edit = 0; edit < 5000; ++edit) {
        // The offset runs from 1 to 12, so b never equals a: from a = 5 it reaches 6 at the least
        // and 17 % 13 = 4 at the most.
        const int a = random() % atoms, b = (a + 1 + random() % (atoms - 1)) % atoms;
        // Blocks of 500 edits alternate between mostly adding and mostly removing, so the rows
        // fill up and drain again several times.
        const bool filling = edit / 500 % 2 == 0;
        if (random() % 10 < (filling ? 9u : 2u)) {
            const BondType type{static_cast<int>(random() % 7) - 1};
            ASSERT_EQ(table.add(a, b, type), Status::Ok);
            expected[a][b] = expected[b][a] = type;
        } else {
            expected[b].erase(a);
            ASSERT_EQ(table.remove(a, b), expected[a].erase(b) == 1);
        }
        for (int atom = 0; atom < atoms; ++atom) {
            std::map<int, BondType> row;
            for (const auto [other, type] : table.neighbours(atom))
                ASSERT_TRUE(row.emplace(other, type).second);
            ASSERT_EQ(row, expected[atom]);
        }
    }
}

TEST(BondTable, KeepsEntryOrderAndFillsAGapWithTheLastNeighbour)
{
    BondTable table(10);
    for (int other : {7, 2, 9, 4, 1, 5})
        EXPECT_EQ(table.add(0, other, BondType::Single), Status::Ok);
    // The repeated pair keeps its place and only changes its type, but bondCount counts it again:
    // 7 for six neighbours.
    EXPECT_EQ(table.add(2, 0, BondType::Double), Status::Ok);
    EXPECT_THAT(neighboursOf(table, 0), ElementsAre(7, 2, 9, 4, 1, 5));
    EXPECT_EQ(isConnc(table, 0, 2), 2);
    EXPECT_EQ(table.bondCount(), 7);

    table.remove(0, 2);
    EXPECT_THAT(neighboursOf(table, 0), ElementsAre(7, 5, 9, 4, 1));
    EXPECT_FALSE(table.remove(0, 2));
    EXPECT_EQ(table.bondCount(), 6);
}

TEST(BondTable, RefusalsChangeNothing)
{
    CapturedOutput output;
    BondTable table(6, 4, 1.0f);
    for (int other = 1; other <= 4; ++other)
        EXPECT_EQ(table.add(other, 0, BondType::Single), Status::Ok);

    EXPECT_EQ(add_bondTypeC(table, 5, 0, 1), 12);
    EXPECT_EQ(output.take(), "Too Many Bonds In Molecule\n");
    EXPECT_EQ(add_bondTypeC(table, 5, 6, 1), 12);
    EXPECT_EQ(add_bondTypeC(table, -1, 5, 1), 12);
    EXPECT_EQ(table.degree(5), 0);
    EXPECT_EQ(table.bondCount(), 4);
    EXPECT_EQ(isConnc(table, 99, 0), 0);
    EXPECT_FALSE(table.remove(-3, 99));
    EXPECT_EQ(mallocBondTable(10, 3, 3.0f), nullptr);
}

TEST(BondTable, ListsAtMostThirtyNeighboursByReference)
{
    CapturedOutput output;
    BondTable table(40);
    const int centre = 1, single = 1;
    int count = 0;
    std::vector<int> list(30, -1);
    for (int other = 2; other <= 3; ++other)
        add_bondType_(table, &centre, &other, &single);
    EXPECT_EQ(connected_atoms_(table, &centre, &count, list.data()), 0);
    EXPECT_THAT(std::vector(list.begin(), list.begin() + count + 1), ElementsAre(2, 3, 0));

    // Atoms 2 to 31 make thirty neighbours, so 1-32 is the first bond too many. The 31 whose
    // degree is checked below is zero-based and means this same atom 32.
    for (int other = 4; other <= 32; ++other)
        add1Bond_(table, &centre, &other, &single);
    EXPECT_EQ(connected_atoms_(table, &centre, &count, list.data()), 12);
    EXPECT_EQ(count, 30);
    EXPECT_THAT(output.text(), HasSubstr("Ignoring bond 1-32"));
    EXPECT_EQ(table.degree(31), 0);
}

TEST(PairList, AgreesWithASetUnderRandomEdits)
{
    constexpr int atoms = 25;
    std::mt19937 random(2);
    const auto randomPair = [&] {
        const int i = random() % (atoms - 1);
        return AtomPair{i, i + 1 + static_cast<int>(random() % (atoms - 1 - i))};
    };

    PairList list(atoms);
    std::set<AtomPair> expected;
    for (int edit = 0; edit < 1000; ++edit) {
        // A batch may be empty or hold a pair twice. The set ignores repeats, so the list must do
        // so as well.
        std::vector<AtomPair> batch(random() % 40);
        std::ranges::generate(batch, randomPair);
        PairList other;
        for (const auto [i, j] : batch)
            other.append(j, i);
        other.sort();

        const bool adding = random() % 2, oneByOne = random() % 2;
        for (const AtomPair pair : batch) {
            // The casts to void give both arms one type, since insert and erase return different
            // ones.
            adding ? void(expected.insert(pair)) : void(expected.erase(pair));
            if (oneByOne)
                adding ? addPair(&list, pair.j, pair.i) : delPair_v2(&list, pair.i, pair.j);
        }
        if (!oneByOne)
            modifyPairLists(&list, adding ? &other : nullptr, adding ? nullptr : &other);

        ASSERT_THAT(std::vector(list.begin(), list.end()), ElementsAreArray(expected));
        const AtomPair probe = randomPair();
        ASSERT_EQ(list.contains(probe.j, probe.i), expected.contains(probe));
        // pairsOf lists only the pairs in which the atom is the lower one, hence the count over i
        // alone.
        ASSERT_EQ(list.pairsOf(probe.i).size(), std::ranges::count(expected, probe.i, &AtomPair::i));
    }
}

TEST(PairList, AtomsOutOfRangeAliasNoPair)
{
    CapturedOutput output;
    PairList list;
    EXPECT_FALSE(isPair(&list, 0, 1));
    addPair(&list, 1, 5);
    addPair(&list, 32766, 32767);
    // A pair's key is i * 32768 + j, so without a range check {0, 32773} would share the key of
    // the stored pair {1, 5}, and {2, 32768} that of {3, 0}.
    for (const AtomPair outside : {AtomPair{0, 32768 + 5}, {-1, 2}, {2, 32768}}) {
        addPair(&list, outside.i, outside.j);
        EXPECT_FALSE(isPair(&list, outside.i, outside.j));
        delPair(&list, outside.i, outside.j);
    }
    EXPECT_THAT(list.keys(), ElementsAre(5 + 32768, 32767 + 32768 * 32766));
    EXPECT_EQ(initPairList(&list, 50000, 10), 0);
}

TEST(PairList, PartnersAndOrderOfLists)
{
    PairList a, b;
    for (const auto [i, j] : {AtomPair{2, 8}, {2, 3}, {1, 2}, {3, 4}, {2, 2}})
        a.add(i, j);
    std::vector<int> partners(4);
    // Only partners above the atom are reported: 1 is left out, and so is 2 itself, although the
    // pair {2, 2} is stored. The returned count trims the buffer.
    partners.resize(pairings(&a, 2, partners.data()));
    EXPECT_THAT(partners, ElementsAre(3, 8));

    EXPECT_EQ(cmp2PairLists(&a, &b), 1);
    b = a;
    EXPECT_EQ(cmp2PairLists(&a, &b), 0);
    b.remove(2, 8);
    b.add(2, 9);
    // Both lists have five pairs, and the first difference decides: {2, 8} comes before {2, 9}.
    EXPECT_EQ(cmp2PairLists(&a, &b), -1);
    // The list is its own list of deletions here, so removing must not upset the reading; all five
    // pairs go, {2, 2} included.
    EXPECT_EQ(delPairs(&a, &a), 5);
    EXPECT_TRUE(a.empty());
}

} // namespace
} // namespace zq::test
