// Rules kept for an atom's surroundings must be those that a search of the same table would find.
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/mmff_phases.hpp"
#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/rule_memo.hpp"
#include "mechanics3/typing/rule_table.hpp"
#include "mechanics3/typing/typer.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace zq::test {
namespace {

using namespace element;

constexpr TypePattern partsOnly[] = {
    TypePattern{"CH", 1, C, 4}.singles(4, {H, H}), TypePattern{"OH", 6, O, 2}.singles(2, {H}),
    TypePattern{"END1", 0, marker::endOfPart1},    TypePattern{"END2", 0, marker::endOfPart2},
    TypePattern{"END3", 0, marker::endOfPart3},    TypePattern{"OY", 6, O, 2}.singles(2, {C}),
};

/// Types every atom by the three parts and then the open section, and the same by brute force: every atom
/// against every row, through no memo.
void expectSameAsBruteForce(const RuleTable& table, const char* smiles)
{
    TypedMolecule molecule(smiles);
    const TypingInput input = typingInput(molecule.m);
    Typer typer(input, mmffParameters()->aProps, molecule.ff);
    ASSERT_EQ(typer.buildSignatures(), Status::Ok);
    typer.applyElementRules(table);

    std::vector<AtomSignature> expected = typedByParts(table, input, molecule.m.bondTable);
    ASSERT_EQ(std::ssize(expected), molecule.m.natoms());
    for (int atom = 0; atom < std::ssize(expected); ++atom) {
        typer.atoms[atom].offer(typer.bestOpenRule(table, atom));
        expected[atom].offer(getTypeMatch(expected, table.openSection(), atom));
        EXPECT_EQ(typer.atoms[atom].matched, expected[atom].matched) << smiles << ", atom " << atom;
    }
}

TEST(RuleMemo, ARowAddedToTheOpenSectionIsFoundForSurroundingsSeenBefore)
{
    RuleTable table(partsOnly);
    expectSameAsBruteForce(table, "CCO");
    // Ranked above what the table gave, so that the new rules take the oxygen and then the methyl carbons.
    ASSERT_TRUE(table.append(TypePattern{"OX", 7, O, 2}.singles(2, {C, H}).ranked(1), "OX"));
    expectSameAsBruteForce(table, "CCO");
    ASSERT_TRUE(table.append(TypePattern{"CX", 2, ofType(1)}.ranked(1), "CX"));
    expectSameAsBruteForce(table, "CCO");
    expectSameAsBruteForce(table, "OCCO");
}

TEST(RuleMemo, TablesInTheSamePlaceOneAfterTheOtherKeepTheirOwnRules)
{
    // The same rules in another order, of other types.
    constexpr TypePattern otherRules[] = {
        TypePattern{"OH", 8, O, 2}.singles(2, {C}), TypePattern{"CH", 3, C, 4}.singles(4, {H, H}),
        TypePattern{"END1", 0, marker::endOfPart1}, TypePattern{"END2", 0, marker::endOfPart2},
        TypePattern{"END3", 0, marker::endOfPart3},
    };
    std::optional<RuleTable> table;
    for (int round = 0; round < 4; ++round) {
        table.emplace(round % 2 == 0 ? std::span<const TypePattern>(partsOnly) : otherRules);
        expectSameAsBruteForce(*table, "CCO");
        expectSameAsBruteForce(*table, "CC(C)O");
    }
}

TEST(RuleMemo, HydrogensSeeTheTypesOfThoseTypedBeforeThemWhereTheRulesReadThem)
{
    // The new rule fits a carbon with two hydrogens typed "HC" already: the third and fourth of methane,
    // the third of each carbon of ethane.
    MmffRules rules;
    ASSERT_TRUE(rules.hTypeMap.append(TypePattern{"HQ", 71, C, 4}.singles(4, {ofType(5), ofType(5)}), "HQ"));
    for (const char* smiles : {"C", "CC"}) {
        TypedMolecule molecule(smiles);
        const TypingInput input = typingInput(molecule.m);
        Typer typer(input, mmffParameters()->aProps, molecule.ff);
        ASSERT_EQ(typer.buildSignatures(), Status::Ok);
        std::vector<AtomSignature> expected = typer.atoms;
        mmff::typeHydrogens(typer, rules);

        // By brute force: each hydrogen in turn, its partner against every rule.
        for (AtomSignature& hydrogen : expected)
            if (hydrogen.element == H)
                hydrogen.matched = lastMatch(expected, rules.hTypeMap.rows(), hydrogen.singles()[0]);
        std::vector<int> types, expectedTypes;
        for (int atom = 0; atom < std::ssize(expected); ++atom) {
            types.push_back(typer.typeOf(atom));
            expectedTypes.push_back(expected[atom].type());
        }
        EXPECT_EQ(types, expectedTypes) << smiles;
        EXPECT_EQ(std::ranges::count(types, 71), 2) << smiles;
    }
}

TEST(RuleMemo, AnswersWhatWasKeptOrNothingEvenOnceFull)
{
    RuleMemo memo;
    std::mt19937_64 random(7);
    std::vector<RuleKey> keys;
    // Several times the memo's room, so that it starts again on the way.
    for (int k = 0; k < 40000; ++k) {
        // Keys that differ in one word only come up often.
        const RuleKey key{.table = (random() % 64 + 1) << 8,
                          .counts = random() % 4,
                          .classAndType = random() % 2,
                          .elements = random() % 4,
                          .types = random() % 8};
        keys.push_back(key);
        memo.keep(key, k);
        // A run of taken slots may leave no room for it.
        const std::optional<int> position = memo.find(key);
        ASSERT_TRUE(!position || keys[static_cast<std::size_t>(*position)] == key);
    }
    int answered = 0;
    for (int k = 0; k < std::ssize(keys); ++k)
        if (const std::optional<int> position = memo.find(keys[k])) {
            EXPECT_EQ(keys[*position], keys[k]);
            ++answered;
        }
    EXPECT_GT(answered, 1000);
}

} // namespace
} // namespace zq::test
