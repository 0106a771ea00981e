/*
 * Builds a small star-shaped molecule around one carbon and checks which hand-written rules fit
 * that carbon. Star bonds the neighbours in the order given, derives the atoms' signatures through
 * setMapSignatures and keeps its status and output for the tests to inspect. Most tests then put
 * rows to atom 0, either one at a time through matches or as tables through getTypeMatch and
 * lastMatch. Where a rule goes by type, the test must first point an atom's matched at a row,
 * because that row supplies the type.
 */
#include "mechanics3/typing/pattern_matcher.hpp"

#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/rule_table.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::test {
namespace {

using namespace element;
using namespace neighbour;

/// Atom 0 is a carbon, and the others are bonded to it.
struct Star {
    // Each neighbour gets the same bond order. Neighbour i of the list becomes atom i + 1, and
    // rules that take neighbours in sequence depend on that order.
    explicit Star(const std::vector<int>& elements, int order = 1)
    {
        TestMolecule star;
        star.addAtom(C, {});
        for (int z : elements)
            star.bonds.push_back({0, star.addAtom(z, {}), order});
        const TypedMolecule molecule(star);
        // A refused molecule does not throw here: the failure stays in status and the text in
        // output, so a test can examine both.
        output = outputOf(
            [&] { status = setMapSignatures(typingInput(molecule.m), molecule.m.bondTable, atoms); });
    }

    bool matches(const TypePattern& row) const { return matchApat(atoms, atoms[0], row); }

    std::vector<AtomSignature> atoms;
    Status status;
    std::string output;
};

// The count may be exact or come from atLeast: carbon(3) needs three bonds, carbon(atLeast(1))
// takes one or more.
constexpr TypePattern carbon(int bondCount)
{
    return {"C", 1, C, bondCount};
}

// A code keeps the first free neighbour it fits, with no backtracking. With neighbours C, N the
// codes {notHydrogen, C} fail: notHydrogen takes the C, and only N is left for the second code.
// Reversed, {C, notHydrogen} fits.
TEST(PatternMatcher, NeighbourCodesAreTakenGreedilyInOrder)
{
    constexpr int gold = 79; // beyond the elements that an atom's groups keep bits for
    const struct {
        std::vector<int> neighbours;
        TypePattern row;
        bool matches;
        int order = 1;
    } cases[] = {
        {{H, H, C}, carbon(3).singles(3, {notHydrogen, H, H}), true},
        {{C, N}, carbon(2).singles(2, {C, notHydrogen}), true},
        {{C, N}, carbon(2).singles(2, {notHydrogen, C}), false},
        {{C, N}, carbon(2).singles(2, {N}), true},
        {{C, N}, carbon(2).singles(1).doubles(1), false},
        {{C, N}, carbon(atLeast(1)), true},
        {{C, N}, carbon(atLeast(3)), false},
        {{C, N, O}, carbon(atLeast(1)).singles(atLeast(2), {O, N}), true},
        {{C, N, O}, carbon(atLeast(1)).singles(2), false},
        {{C, N}, carbon(atLeast(1)).singles(atLeast(1)).doubles(1, {O}), true}, // nor a group it lacks
        {{C, N}, carbon(atLeast(1)).doubles(1, {O}).singles(2, {N}), true},
        {{C, N}, carbon(atLeast(1)).doubles(1, {O}).singles(2, {O}), false},
        {{Na, C}, carbon(2).singles(2, {mmffElement}), false},
        {{Na, C}, carbon(2).singles(2, {metal, mmffElement}), true},
        {{Br}, carbon(1).singles(1, {electronegative}), true},
        {{38}, carbon(1).singles(1, {electronegative}), false},
        {{O, I, H}, carbon(3).singles(3, {halogen, hydrogenOrCarbon}), true},
        {{C}, carbon(1).singles(1, {ofType(1)}), false},
        {{C, N}, carbon(2).singles(2, {O}), false},
        {{C, N}, carbon(2).singles(2, {N, O}), false},
        {{gold, C}, carbon(2).singles(2, {gold, C}), true},
        {{C, gold}, carbon(2).singles(2, {gold}), true},
        {{C, gold}, carbon(2).singles(2, {Cl}), false},
        {{O}, carbon(1).doubles(1, {O}), true, 2},
        {{O}, carbon(1).doubles(1, {S}), false, 2},
    };
    for (const auto& test : cases) {
        const Star star(test.neighbours, test.order);
        EXPECT_EQ(star.matches(test.row), test.matches) << "case " << &test - cases;
        // The same through an index, where the neighbours' elements turn rules away first.
        const std::vector rows{test.row};
        const std::vector filters{filterOf(test.row)};
        // One entry, row 0: positions holds the indices of the rows to try, and filters runs
        // parallel to rows.
        const std::vector positions{0};
        const AtomProfile profile = profileOf(star.atoms, star.atoms[0]);
        const TypePattern* found = getTypeMatch(star.atoms, rows, filters, positions, 0, profile);
        EXPECT_EQ(found != nullptr, test.matches) << "indexed, case " << &test - cases;
        // With a single row, the best match and the last match must agree.
        EXPECT_EQ(lastMatch(star.atoms, rows, filters, positions, 0, profile) != nullptr, test.matches)
            << "last, case " << &test - cases;
    }
}

TEST(PatternMatcher, RulesSeeTheTypesAlreadyGiven)
{
    Star star({O});
    const TypePattern oxide{"O", 32, O}, carboxylate{"CO2M", 41, C};
    // Only a pointer is stored, so the row must outlive its use by the atom.
    star.atoms[1].matched = &oxide;
    EXPECT_TRUE(star.matches(carbon(1).singles(1, {ofType(32)})));
    // Fails while atom 0 has no type. Once it has type 41 the same rule fits, although it states 7
    // bonds and the atom has one: a rule by type ignores the bond count.
    EXPECT_FALSE(star.matches({"any", 1, ofType(41), 7}));
    star.atoms[0].matched = &carboxylate;
    EXPECT_TRUE(star.matches({"any", 1, ofType(41), 7}));
}

// Position decides here: the last fitting row wins, and rows after it that do not fit change
// nothing.
TEST(PatternMatcher, HydrogenRulesGiveTheLastThatFitsWhetherByTypeOrByBonds)
{
    Star star({H, H});
    const TypePattern alkyl{"CR", 1, C, 4};
    star.atoms[0].matched = &alkyl;
    const TypePattern byType{"byT", 5, ofType(1)}, otherType{"byU", 5, ofType(2)},
        byBonds = TypePattern{"byB", 5, C, atLeast(1)}.singles(atLeast(1), {H}),
        unfitting = TypePattern{"unf", 5, C, 2}.singles(2, {O});
    const AtomProfile profile = profileOf(star.atoms, star.atoms[0]);
    // The name is copied out: the rules, and the rows they hold, end with the call.
    const auto last = [&](std::vector<TypePattern> rows) {
        const HydrogenRules rules(rows);
        const TypePattern* row = rules.lastMatch(star.atoms, 0, profile);
        // Compares addresses, not names: in {byType, byBonds, byType} the first and third rows
        // share a name, and only the third is right.
        EXPECT_EQ(row, lastMatch(star.atoms, rules.rows(), 0));
        return std::string(row ? row->name.view() : "");
    };
    EXPECT_EQ(last({byType, byBonds}), "byB");
    EXPECT_EQ(last({byBonds, byType}), "byT");
    EXPECT_EQ(last({byBonds, byType, unfitting, otherType}), "byT");
    EXPECT_EQ(last({byType, byBonds, byType}), "byT");
    EXPECT_EQ(last({otherType, unfitting}), "");
}

// Among equal ranks the later row wins, and a higher rank beats a later row. A fitting row of
// negative type leaves no match at all. One of type 0 drops what was found before but lets the
// search go on, so type 2 wins over the earlier rank 3. A marker ends the search and keeps the
// find.
TEST(PatternMatcher, TheLastRuleOfHighestPriorityWinsUnlessVetoed)
{
    const Star star({H});
    const auto rule = [](int type) { return TypePattern{"r", type, C, atLeast(1)}; };
    const auto best = [&](std::vector<TypePattern> rows) {
        const TypePattern* row = getTypeMatch(star.atoms, rows, 0);
        return row ? row->type : 0;
    };
    EXPECT_EQ(best({rule(1), rule(2)}), 2);
    EXPECT_EQ(best({rule(1).ranked(3), rule(2)}), 1);
    EXPECT_EQ(best({rule(1).ranked(3), rule(-1)}), 0);
    EXPECT_EQ(best({rule(1).ranked(3), rule(0), rule(2)}), 2);
    EXPECT_EQ(best({rule(1), {"...", 0, marker::endOfList}, rule(2)}), 1);
}

// Each limit is tried from both sides: 13 single bonds pass and 14 fail, and likewise 4 and 5
// double bonds.
TEST(PatternMatcher, RefusesMoreBondsThanRulesCanDescribe)
{
    const struct {
        int order, most;
        const char* message;
    } cases[] = {{1, 13, "A1 has too many sigma bonds\n           Do you need"},
                 {2, 4, "A1 has too many double bonds\n"},
                 {3, 2, "A1 has too many triple bonds\n"},
                 {5, 4, "A1 has too many aromatic/delocalized bonds\n"}};
    for (const auto& [order, most, message] : cases) {
        EXPECT_EQ(Star(std::vector<int>(most, C), order).status, Status::Ok);
        const Star crowded(std::vector<int>(most + 1, C), order);
        EXPECT_EQ(crowded.status, Status::Failed);
        EXPECT_NE(crowded.output.find(message), std::string::npos) << crowded.output;
    }
}

} // namespace
} // namespace zq::test
