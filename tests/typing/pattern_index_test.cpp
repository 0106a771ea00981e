#include "mechanics3/typing/amber_charmm_rules.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/rule_table.hpp"
#include "mechanics3/typing/typer.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using namespace element;

/// For rowsWithin: every row before the first marker.
constexpr int anyRow = -1;

/// By brute force: the positions of the rows up to the first marker that an atom of `element` with
/// `bondCount` bonds could match, judged by the rows' element and bond count alone.
std::vector<int> rowsWithin(std::span<const TypePattern> all, std::size_t first, std::size_t count,
                            int element, int bondCount)
{
    std::vector<int> positions;
    for (std::size_t row = first; row < first + count && !all[row].isMarker(); ++row) {
        const TypePattern& rule = all[row];
        const bool named = rule.element > 0;
        if (element == anyRow || !named ||
            (rule.element == element && (rule.bondCount < 0 || rule.bondCount == bondCount)))
            positions.push_back(static_cast<int>(row));
    }
    return positions;
}

std::vector<int> asVector(std::span<const int> positions)
{
    return {positions.begin(), positions.end()};
}

/// Candidates must keep the table's order, hold every row that `mayMatch` lists and no other row of the
/// range; for the elements and bond counts that have lists of their own, they must be exactly those rows.
void expectCandidates(std::span<const int> candidates, const std::vector<int>& mayMatch,
                      const std::vector<int>& range, int element, int bondCount, const std::string& where)
{
    const std::vector<int> found = asVector(candidates);
    if (element >= 0 && element < 128 && bondCount < 8) {
        EXPECT_EQ(found, mayMatch) << where;
        return;
    }
    EXPECT_TRUE(std::ranges::is_sorted(found) && std::ranges::adjacent_find(found) == found.end()) << where;
    EXPECT_TRUE(std::ranges::includes(found, mayMatch)) << where;
    EXPECT_TRUE(std::ranges::includes(range, found)) << where;
}

/// Elements and bond counts on both sides of the index's slots, and of every class.
constexpr int probedElements[] = {-3, dummy, H, C, N, O, F, Si, P, S, Cl, Br, I, Fe, Sn, 127, 128, 200};
constexpr int probedBondCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};

void expectCompleteIndex(const RuleTable& table, const std::string& name)
{
    const auto all = table.rows();
    const std::size_t openFirst = all.size() - table.openSection().size();
    for (int z : probedElements)
        for (int bonds : probedBondCounts) {
            const std::string atom =
                ", element " + std::to_string(z) + ", " + std::to_string(bonds) + " bonds";
            for (int part = 0; part < RuleTable::partCount; ++part) {
                const auto section = table.section(part, z);
                const std::size_t first =
                    section.empty() ? 0 : static_cast<std::size_t>(section.data() - all.data());
                expectCandidates(table.sectionCandidates(part, z, bonds),
                                 rowsWithin(all, first, section.size(), z, bonds),
                                 rowsWithin(all, first, section.size(), anyRow, 0), z, bonds,
                                 name + ": part " + std::to_string(part) + atom);
            }
            const std::size_t openCount = all.size() - openFirst;
            expectCandidates(table.openCandidates(z, bonds), rowsWithin(all, openFirst, openCount, z, bonds),
                             rowsWithin(all, openFirst, openCount, anyRow, 0), z, bonds,
                             name + ": open section" + atom);
        }
}

/// By brute force: of `listed`, the rows that leave the group sizes open or fix them as `counts` packs them.
std::vector<int> rowsOfCounts(std::span<const TypePattern> all, std::span<const int> listed,
                              std::uint64_t counts)
{
    std::vector<int> positions;
    for (const int row : listed) {
        const TypePattern& rule = all[static_cast<std::size_t>(row)];
        ByBondKind<int> sizes{};
        for (const BondKind kind : bondKinds)
            sizes[kind] = rule.groups[kind].count;
        if (rule.element <= 0 || rule.bondCount < 0 ||
            packedCounts(rule.element, rule.bondCount, sizes) == counts)
            positions.push_back(row);
    }
    return positions;
}

/// Every word of counts that a row of `all` fixes, and one that none does.
std::vector<std::uint64_t> countWords(std::span<const TypePattern> all)
{
    std::vector<std::uint64_t> words{packedCounts(C, 3, ByBondKind<int>{{0, 0, 0, 3, 0}})};
    for (const TypePattern& row : all)
        if (!row.isMarker() && row.element > 0 && row.bondCount >= 0)
            words.push_back(packedCounts(row));
    std::ranges::sort(words);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

/// Given an atom's counts, the index leaves out exactly the rows of other exact counts; for an element
/// beyond its slots, none.
void expectCandidatesByCounts(const RuleTable& table, const std::string& name)
{
    const auto all = table.rows();
    for (const std::uint64_t counts : countWords(all))
        for (int z : probedElements)
            for (int bonds : probedBondCounts) {
                const AtomProfile atom{.counts = counts, .element = z, .bondCount = bonds};
                const auto expected = [&](std::span<const int> listed) {
                    return z >= 0 && z < 128 ? rowsOfCounts(all, listed, counts) : asVector(listed);
                };
                const std::string where = name + ", element " + std::to_string(z) + ", " +
                                          std::to_string(bonds) + " bonds, counts " + std::to_string(counts);
                for (int part = 0; part < RuleTable::partCount; ++part)
                    EXPECT_EQ(asVector(table.sectionCandidates(part, atom)),
                              expected(table.sectionCandidates(part, z, bonds)))
                        << where << ", part " << part;
                EXPECT_EQ(asVector(table.openCandidates(atom)), expected(table.openCandidates(z, bonds)))
                    << where << ", open section";
            }
}

TEST(PatternIndex, BuiltInTablesListEveryRuleAnAtomMayMatchInTheirOrder)
{
    expectCompleteIndex(MmffRules().genTypeMap, "MMFF");
    expectCompleteIndex(builtInAmberRules().heavyAtoms, "Amber");
    expectCompleteIndex(builtInCharmmRules().heavyAtoms, "Charmm");
}

TEST(PatternIndex, AnAtomsCountsLeaveOutOnlyTheRulesOfOtherExactCounts)
{
    expectCandidatesByCounts(MmffRules().genTypeMap, "MMFF");
    expectCandidatesByCounts(builtInAmberRules().heavyAtoms, "Amber");
}

TEST(PatternIndex, AppendedRulesJoinTheOpenSectionUntilAMarker)
{
    constexpr TypePattern builtIn[] = {
        TypePattern{"C4", 1, C, 4},
        TypePattern{"END1", 0, marker::endOfPart1},
        TypePattern{"END2", 0, marker::endOfPart2},
        TypePattern{"END3", 0, marker::endOfPart3},
        TypePattern{"ANY", 5, anyElement, 2},
    };
    RuleTable table(builtIn);
    const TypePattern appended[] = {
        TypePattern{"N9", 2, N, 9},           // beyond the slots of exact counts
        TypePattern{"N2+", 3, N, atLeast(2)}, // at least two bonds
        TypePattern{"T7", 4, ofType(7), 1},   // any element that carries type 7
        TypePattern{"X", 6, 200, 1},          // beyond the element slots
        TypePattern{"END", 0, marker::endOfList},
        TypePattern{"N3", 7, N, 3}, // after the marker: never tried
    };
    for (const TypePattern& row : appended)
        ASSERT_TRUE(table.append(row, row.name.c_str()));

    EXPECT_EQ(asVector(table.openCandidates(N, 3)), (std::vector<int>{4, 6, 7}));
    EXPECT_EQ(asVector(table.openCandidates(N, 9)), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(asVector(table.openCandidates(C, 1)), (std::vector<int>{4, 7}));
    EXPECT_EQ(asVector(table.openCandidates(200, 1)), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(asVector(table.sectionCandidates(0, C, 4)), (std::vector<int>{0}));
    EXPECT_TRUE(table.sectionCandidates(0, C, 3).empty());
    expectCompleteIndex(table, "appended");
    expectCandidatesByCounts(table, "appended");
}

TEST(ElementRules, AtomsBondedAlikeShareARuleButNotAtomsWhoseNeighboursComeInAnotherOrder)
{
    // Codes take the first free neighbour that fits them: the rule fits a carbon whose first heavy
    // neighbour is not a carbon, and no other. The second part goes by a type that the first gives.
    constexpr TypePattern builtIn[] = {
        TypePattern{"CX", 7, C, 4}.singles(4, {neighbour::notHydrogen, C}),
        TypePattern{"CH", 8, C, 4}.singles(4, {H, H, H}),
        TypePattern{"END1", 0, marker::endOfPart1},
        TypePattern{"CXX", 9, C, 4}.singles(4, {ofType(7)}),
        TypePattern{"END2", 0, marker::endOfPart2},
        TypePattern{"END3", 0, marker::endOfPart3},
    };
    const RuleTable table(builtIn);
    ASSERT_FALSE(table.readsTypes(0));
    ASSERT_TRUE(table.readsTypes(1));

    TypedMolecule molecule("NCCNCCC");
    const TypingInput input = typingInput(molecule.m);
    Typer typer(input, mmffParameters()->aProps, molecule.ff);
    ASSERT_EQ(typer.buildSignatures(), Status::Ok);
    typer.applyElementRules(table);

    const std::vector<AtomSignature> expected = typedByParts(table, input, molecule.m.bondTable);
    ASSERT_EQ(std::ssize(expected), molecule.m.natoms());
    std::vector<int> types, expectedTypes;
    for (int atom = 0; atom < std::ssize(expected); ++atom) {
        types.push_back(typer.typeOf(atom));
        expectedTypes.push_back(expected[atom].type());
    }
    EXPECT_EQ(types, expectedTypes);
    EXPECT_NE(std::ranges::count(types, 9), 0);
    EXPECT_NE(std::ranges::count(types, 0), 0);
}

} // namespace
} // namespace zq::test
