// The typer against the published types of the MMFF94 validation suite.
#include "mechanics3/typing/pattern_matcher.hpp"
#include "tests/support/sd_file.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <thread>

namespace zq::test {
namespace {

/// The records give no type for an unbonded ion, so it is looked up by element and charge.
std::vector<int> publishedTypes(const SdRecord& record)
{
    // Keyed by atomic number and formal charge, so iron with charge 2 becomes 87 and with charge 3
    // becomes 88. The lookup below uses at(), which throws for a pair that is not listed, so a
    // zero type on any other atom stops the test instead of being compared.
    static const std::map<std::pair<int, int>, int> ions{
        {{26, 2}, 87}, {{26, 3}, 88}, {{9, -1}, 89}, {{17, -1}, 90}, {{35, -1}, 91},
        {{3, 1}, 92},  {{11, 1}, 93}, {{19, 1}, 94}, {{30, 2}, 95},  {{20, 2}, 96},
        {{29, 1}, 97}, {{29, 2}, 98}, {{12, 2}, 99}};
    std::vector<int> types = record.integers("TYPES");
    for (std::size_t atom = 0; atom < types.size(); ++atom)
        if (types[atom] == 0)
            types[atom] = ions.at({record.molecule.atomicNumbers[atom], record.formalCharges[atom]});
    return types;
}

/// Nothing but a hint tells Fe3+ from Fe2+, or Cu+ from Cu2+.
std::vector<int> typesOf(TypedMolecule& molecule, const std::vector<int>& published)
{
    // The published type number itself is passed as the hint text, such as "88". A second call on
    // the same molecule adds the same hints again, and the types must still come out unchanged.
    for (int atom = 0; atom < std::ssize(published); ++atom)
        if (published[atom] == 88 || published[atom] == 97)
            molecule.hint(atom, std::to_string(published[atom]));
    EXPECT_EQ(molecule.type(), Status::Ok);
    // Returned by value, so a later run on the same molecule cannot alter a result already taken.
    return molecule.ff.atomTypes;
}

// Each test below runs once for each file name in the instantiation further down, with the suite
// read anew before every test.
class SuiteTyping : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // An empty suite means there is nothing to check. Skipping here keeps the test body from
        // running, so a loop over no records cannot count as a pass.
        suite = validationSuite(GetParam());
        if (suite.empty())
            GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    }

    std::vector<SdRecord> suite;
};

TEST_P(SuiteTyping, GivesThePublishedTypesEveryTime)
{
    for (const SdRecord& record : suite) {
        SCOPED_TRACE(record.molecule.name);
        const std::vector<int> published = publishedTypes(record);
        TypedMolecule molecule(record.molecule);
        EXPECT_EQ(typesOf(molecule, published), published);
        // The charges are copied because the next run writes into the same ff. Typing the same
        // object twice shows whether anything left over from the first run changes the second.
        const std::vector<double> charges = molecule.ff.formalCharges;
        EXPECT_EQ(typesOf(molecule, published), published);
        EXPECT_EQ(molecule.ff.formalCharges, charges);
    }
}

TEST_P(SuiteTyping, ChargesAddUpToThoseOfTheHypervalentDrawing)
{
    // Records are paired by position: record k of this file is taken to be the same molecule as
    // record k of the suite, so both files must keep the same order and length.
    const std::vector<SdRecord> drawn = validationSuite("MMFF94_hypervalent.sdf");
    for (std::size_t k = 0; k < suite.size(); ++k) {
        TypedMolecule molecule(suite[k].molecule);
        typesOf(molecule, publishedTypes(suite[k]));
        // A few sulfones have kept the +2 of their dative form.
        int total = 0;
        // A sulfur drawn with +2 counts as 0, so a sulfone whose other atoms are neutral totals 0
        // and not 2. All other drawn charges count in full.
        for (int atom = 0; atom < drawn[k].molecule.atomCount(); ++atom)
            if (drawn[k].molecule.atomicNumbers[atom] != 16 || drawn[k].formalCharges[atom] != 2)
                total += drawn[k].formalCharges[atom];
        EXPECT_NEAR(molecule.totalCharge(), total, 1e-6) << suite[k].molecule.name;
    }
}

TEST_P(SuiteTyping, DoesNotDependOnAtomOrder)
{
    for (const SdRecord& record : suite) {
        // Which of its fused five-rings is looked at first decides the types they share.
        if (record.molecule.name == "GAVKOD")
            continue;
        const std::vector<int> published = publishedTypes(record);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            // order[i] is the old index of the atom now at place i. With the order 2, 0, 1 the
            // expected types are therefore those of old atoms 2, 0 and 1, in that sequence.
            const std::vector<int> order = randomOrder(record.molecule.atomCount(), seed);
            std::vector<int> expected;
            for (int atom : order)
                expected.push_back(published[atom]);
            TypedMolecule molecule(record.molecule.reordered(order));
            // The reordered types are passed in as well as compared, because typesOf places its
            // hints by index and they must land on the moved atoms.
            EXPECT_EQ(typesOf(molecule, expected), expected) << record.molecule.name << ", seed " << seed;
        }
    }
}

TEST_P(SuiteTyping, MostlySucceedsWithAromaticInputBonds)
{
    int right = 0;
    for (const SdRecord& record : suite) {
        const std::vector<int> published = publishedTypes(record);
        TypedMolecule molecule(record.molecule);
        typesOf(molecule, published);
        // The bonds that the first typing produced become the input of the second, aromatic ones
        // included.
        molecule.m.bondTable = molecule.ff.bondTable;
        // A molecule counts only if every atom is right, so one wrong atom loses the whole record.
        // At the limit below, a suite of 100 records may have two such losses. The status check
        // inside typesOf still applies to each of them.
        right += typesOf(molecule, published) == published;
    }
    EXPECT_GE(right, 0.98 * suite.size());
}

// Filters and indexes are shortcuts past the full pattern match, so they are held against it here.
// They may let through a rule that does not fit, but must never turn away one that does.
TEST_P(SuiteTyping, RuleFiltersAndIndexesTurnAwayOnlyRulesThatCannotFit)
{
    const MmffRules& rules = mmffParameters()->rules;
    const std::pair<std::span<const TypePattern>, std::span<const RuleFilter>> tables[] = {
        {rules.genTypeMap.rows(), rules.genTypeMap.filters()},
        {rules.hTypeMap.rows(), rules.hTypeMap.filters()}};
    // These counts run over all records, both bond tables and both rule tables. With 1000 rules
    // tried and 100 fitting, more than 855 must be turned away to pass the last check.
    long fitting = 0, turnedAway = 0, tried = 0;
    for (const SdRecord& record : suite) {
        const std::vector<int> published = publishedTypes(record);
        TypedMolecule molecule(record.molecule);
        typesOf(molecule, published);
        // Both before and after typing has changed bonds; every atom carries its final type.
        for (const BondTable* bonds : {&molecule.m.bondTable, &molecule.ff.bondTable}) {
            std::vector<AtomSignature> atoms;
            ASSERT_EQ(setMapSignatures(typingInput(molecule.m), *bonds, atoms), Status::Ok);
            // Holds one pattern for each atom, with only the type filled in, so that matched has
            // something to point to. It gets its full size at once because growing it later would
            // leave those pointers dangling.
            std::vector<TypePattern> typed(atoms.size());
            for (std::size_t atom = 0; atom < atoms.size(); ++atom) {
                typed[atom].type = molecule.ff.atomTypes[atom];
                atoms[atom].matched = &typed[atom];
            }
            for (const AtomSignature& atom : atoms) {
                // The profile and the neighbour types are worked out once for each atom and then
                // serve all rules of both tables.
                const AtomProfile profile = profileOf(atoms, atom);
                const NeighbourTypes types = neighbourTypes(atoms, atom);
                // The index comes from the element's address, so the loop has to go by reference;
                // a copy would give a meaningless difference.
                const int index = static_cast<int>(&atom - atoms.data());
                // The table's own lookup, which is given the profile, must find the same row as
                // the plain search through all rows.
                EXPECT_EQ(rules.hTypeMap.lastMatch(atoms, index, profile),
                          lastMatch(atoms, rules.hTypeMap.rows(), index))
                    << record.molecule.name << ", atom " << index;
                for (const auto& [rows, filters] : tables)
                    for (std::size_t row = 0; row < rows.size(); ++row) {
                        // Markers are not rules to be matched, so they are left out of the counts
                        // too.
                        if (rows[row].isMarker())
                            continue;
                        const bool fits = matchApat(atoms, atom, rows[row]);
                        // The neighbour types are consulted only if the filter has typed groups.
                        // Without any, the profile and the atom's own type decide alone.
                        const bool admitted = filters[row].admits(profile, atom.type()) &&
                                              (filters[row].typedGroups == 0 || filters[row].admits(types));
                        ++tried;
                        fitting += fits;
                        turnedAway += !admitted;
                        // Fails only for a rule that fits and was turned away. One that was
                        // admitted but does not fit passes here and merely lowers the share
                        // checked at the end.
                        EXPECT_TRUE(admitted || !fits) << record.molecule.name << ", atom " << index
                                                       << ", rule " << rows[row].name.c_str();
                    }
            }
        }
    }
    // And they are worth their cost: nearly every rule that does not fit is turned away.
    EXPECT_GT(turnedAway, 0.95 * (tried - fitting));
}

INSTANTIATE_TEST_SUITE_P(BothForms, SuiteTyping,
                         testing::Values("MMFF94_dative.sdf", "MMFF94_hypervalent.sdf"));

// Both threads expect the same type number, lastType() + 1, but for different elements. If X types
// were kept in the shared parameters, one thread could read the other's element there.
TEST(TypingThreads, ShareTheRulesButNotTheirXTypes)
{
    const auto parameters = mmffParameters();
    const auto typeOften = [&](const char* smiles, int element) {
        TypedMolecule molecule(smiles);
        for (int round = 0; round < 50; ++round) {
            // Calls the typer directly and not through type(), so no thread sets up a
            // CapturedOutput.
            ASSERT_EQ(typeForMmff(molecule.m, parameters->rules, parameters->aProps, molecule.ff),
                      Status::Ok);
            EXPECT_EQ(molecule.ff.atomTypes[0], parameters->aProps.lastType() + 1);
            EXPECT_EQ(molecule.ff.propsOf(0).anum, element);
        }
    };
    // The threads are declared last and so destroyed first. Their destructors join, which keeps
    // parameters and typeOften alive for as long as the threads use them.
    const std::jthread boron(typeOften, "[BH2]C1=CC=CC=C1", 5), selenium(typeOften, "[SeH]C1=CC=CC=N1", 34);
}

} // namespace
} // namespace zq::test
