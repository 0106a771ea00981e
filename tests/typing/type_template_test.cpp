/*
 * Checks how text lines become typing rules, how type names and numbers are kept in a dictionary,
 * and how MmffRules stores and looks up its aromatic descriptors. Parsed rows are turned back into
 * one line of text, so that a whole row is compared at once. Refused lines are checked by their
 * status or return value and often by the printed message too. Where a dictionary or rule set
 * changes, later checks in the same test rest on the earlier entries.
 */
#include "mechanics3/typing/type_template.hpp"

#include "mechanics3/typing/mmff_rules.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

namespace zq::test {
namespace {

/// "name type element bonds | count codes | ... | ligands class priority"
std::string describe(const TypePattern& row)
{
    const auto numbers = [](std::initializer_list<int> values) {
        std::string text;
        for (int value : values)
            text += " " + std::to_string(value);
        return text;
    };
    std::string text = row.name.c_str() + numbers({row.type, row.element, row.bondCount});
    for (const NeighbourSpecs& group : row.groups) {
        // The count is printed even when zero, but zero codes are dropped, so "| 2 |" is a group
        // of two neighbours with no codes given.
        text += " |" + numbers({group.count});
        for (int code : group.codes)
            text += code ? numbers({code}) : "";
    }
    return text + " |" + numbers({row.ligandCount, row.coordClass, row.priority});
}

TEST(TypeTemplate, ReadsWordsAndNumbers)
{
    // After name, type, element and bond count, groups follow as a count and its codes, and a 0
    // ends the codes early: "2 0 1" is a group of two without codes, then a group of one. A
    // negative type loses its sign and sets the priority to -1. Names are cut to eight characters.
    // In the last case the ligand codes land in the fourth group, whose own count stays 0.
    const std::pair<const char*, const char*> cases[] = {
        {"CT 1 6 4 4 1 1 1 1", "CT 1 6 4 | 4 1 1 1 1 | 0 | 0 | 0 | 0 | 0 0 0"},
        {"CA,3,C,3,2,0,1 # 7 7", "CA 3 6 3 | 2 | 1 | 0 | 0 | 0 | 0 0 0"},
        {"OS -15 O 2 2 NONH metal", "OS 15 8 2 | 2 -999 -1000 | 0 | 0 | 0 | 0 | 0 0 -1"},
        {"ELEVENCHARS 299 Fe -1 -1 N x2 x3", "ELEVENCH 299 26 -1 | -1 7 | 0 | 0 | 0 | 0 | 0 2 0"},
        {"L 9 26 0 0 0 0 0 0 2 C N", "L 9 26 0 | 0 | 0 | 0 | 0 6 7 | 0 | 2 0 0"},
    };
    for (const auto& [line, expected] : cases) {
        TypePattern row;
        EXPECT_EQ(readTemplate(line, row, nullptr), Status::Ok) << line;
        EXPECT_EQ(describe(row), expected);
    }
    TypePattern row;
    // Numbers may be written as in C: 0x10 is 16 and 017, being octal, is 15.
    EXPECT_EQ(readNumericTemplate("S-P -72 0x10 1 0 1 017 x3 5", row), Status::Ok);
    EXPECT_EQ(describe(row), "S-P 72 16 1 | 0 | 1 15 | 0 | 0 | 0 | 0 3 -1");
}

TEST(TypeTemplate, RefusesBadLinesWithTheReason)
{
    // The last case asks for a quad bond and a ligand together. Both would need the codes of the
    // fourth group, so the line is refused.
    const std::pair<const char*, const char*> cases[] = {
        {" # nothing", "Unexpected Blank line"},
        {"C 1 6", "cannot parse template"},
        {"C 1 6 four", "cannot parse template"},
        {"C 1 6 4 14 1", "cannot parse template"},
        {"C 1 6 4 0 0 3 6 6 6", "cannot parse template"},
        {"TWELVE_CHARS 1 6 4", "Bad token 'TWELVE_CHARS'"},
        {"C 300 6 4", "Type number '300' is too large"},
        {"C Fe 6 4", "Expected type a type name"},
        {"C 1 6 1 0 0 0 1 6 0 1 6", "quad-bonds && ligand bonds"},
    };
    for (const auto& [line, message] : cases) {
        TypePattern row;
        // A new capture for each line, so that a message left by an earlier one cannot satisfy the
        // search.
        const CapturedOutput output;
        EXPECT_EQ(readTemplate(line, row, nullptr), Status::TypingFailed) << line;
        EXPECT_NE(output.text().find(message), std::string::npos) << line << ": " << output.text();
    }
}

TEST(TypeTemplate, WithADictionaryWordsAreTypesAndNewNamesAreEntered)
{
    TypeDict dictionary;
    addTypeSymbol("C", 1, dictionary);
    TypePattern row;
    // The name O2 is not known yet, and as its own type it gets the number 2. With a dictionary, C
    // as a neighbour is type 1, stored as -1; the last lines of this test show that without one it
    // is element 6.
    ASSERT_EQ(readTemplate("O2 O2 8 2 2 C nothing 0", row, &dictionary), Status::Ok);
    EXPECT_EQ(describe(row), "O2 2 8 2 | 2 -1 999 | 0 | 0 | 0 | 0 | 0 0 0");
    ASSERT_EQ(readTemplate("CM 40 6 3 2 0 1 8", row, &dictionary), Status::Ok);
    EXPECT_EQ(describe(row), "CM 40 6 3 | 2 | 1 8 | 0 | 0 | 0 | 0 0 0");
    EXPECT_EQ(getPatNum("O2", &dictionary), -2);
    EXPECT_EQ(getPatNum("CM", &dictionary), -40);
    EXPECT_EQ(getPatNum("C", nullptr), 6);
    EXPECT_EQ(getPatNum(nullptr, nullptr), 0);
}

TEST(TypeDictionary, NamesAreBucketedByTheirFirstLetter)
{
    TypeDict dictionary;
    CapturedOutput output;
    EXPECT_EQ(addTypeSymbol("CA", 45, dictionary), 45);
    EXPECT_EQ(addTypeSymbol("CA", 45, dictionary), 45);
    // The same number under another first letter is accepted, and so is an exact repeat. CT is
    // refused below because CA, under the same letter, already has 45.
    EXPECT_EQ(addTypeSymbol("Br", 45, dictionary), 45);
    EXPECT_EQ(addTypeSymbol("X", 0, dictionary), 0);
    EXPECT_EQ(addTypeSymbol("CT", 45, dictionary), -1);
    EXPECT_EQ(output.take(), "   Atom type 'CA' and 'CT' have some type # (45)\n");

    // Case is ignored for the first letter but not for the rest, so cA finds CA and Ca does not. X
    // was offered with type 0 and was not entered.
    EXPECT_EQ(convTypeName2Num("cA", dictionary), 45);
    EXPECT_EQ(convTypeName2Num("Ca", dictionary), unknownTypeName);
    EXPECT_EQ(convTypeName2Num("X", dictionary), unknownTypeName);
    EXPECT_EQ(getTypeStr(45, dictionary), "CA");
    EXPECT_EQ(getTypeStr(0, dictionary), "0");
    // Two names share type 45. This table holds Br, entered later, while getTypeStr answers CA.
    EXPECT_EQ(dictionary.namesByType[45], "Br");

    // Names under H fill up at 83, so HZ is turned away.
    for (int k = 0; k < 83; ++k)
        ASSERT_GT(addNewTypeSymbol("H" + std::to_string(k), dictionary), 0);
    EXPECT_EQ(addNewTypeSymbol("HZ", dictionary), -1);
    EXPECT_EQ(addTypeSymbol("N", 300, dictionary), -1);
}

TEST(MmffRules, AromaticDescriptorsMustNameARuleOfTheOpenSectionAndFitTheTable)
{
    MmffRules rules;
    CapturedOutput output;
    // The first line lacks its last number; the second is complete but names a type that the open
    // section does not have.
    EXPECT_EQ(rules.readAromaticDescriptor("C* SI 6 6"), Status::TypingFailed);
    EXPECT_EQ(rules.readAromaticDescriptor("C* CR 6 6 0"), Status::TypingFailed);
    EXPECT_EQ(output.take(), "Couldn't parse line in AROM section.\n>> C* SI 6 6\n"
                             "Couldn't find type \"CR\" in SYMB section.  Parsing line in AROM section.\n"
                             ">> C* CR 6 6 0\n");
    // Ends when the table refuses a line: 33 more fit on top of the 67 built in. The new MmffRules
    // below has 67 again, so the additions stay with their own object.
    while (rules.readAromaticDescriptor("C* SI 6 6 0") == Status::Ok) {
    }
    EXPECT_NE(output.text().find("67 built in, now have 100."), std::string::npos);
    EXPECT_EQ(MmffRules().aromD.size(), 67u);
}

/// By brute force: the positions of aromD's descriptors for such rings and atoms.
std::vector<int> descriptorsFor(const MmffRules& rules, int ringSize, int element)
{
    std::vector<int> positions;
    for (std::size_t k = 0; k < rules.aromD.size(); ++k)
        if (rules.aromD[k].ringSize == ringSize && rules.aromD[k].element == element)
            positions.push_back(static_cast<int>(k));
    return positions;
}

void expectDescriptorIndex(const MmffRules& rules)
{
    // Goes past the sizes and elements in use, since a pair without descriptors must give an empty
    // list and not a null pointer.
    for (int ringSize = 3; ringSize <= 8; ++ringSize)
        for (int element = 0; element <= 20; ++element) {
            const std::vector<int>* indexed = rules.aromaticDescriptors(ringSize, element);
            ASSERT_NE(indexed, nullptr);
            EXPECT_EQ(*indexed, descriptorsFor(rules, ringSize, element)) << ringSize << ", " << element;
        }
}

TEST(MmffRules, IndexTheAromaticDescriptorsByRingSizeAndElementUnlessChangedBehindTheirBack)
{
    MmffRules rules;
    expectDescriptorIndex(rules);
    EXPECT_FALSE(rules.aromaticDescriptors(6, 6)->empty());
    ASSERT_EQ(rules.readAromaticDescriptor("C* SI 6 6 0"), Status::Ok);
    ASSERT_EQ(rules.readAromaticDescriptor("N* SI 7 5 0"), Status::Ok);
    expectDescriptorIndex(rules);
    // Two descriptors were added, and the one for carbon in a six-ring was the first of them, so
    // it stands second from the end.
    EXPECT_EQ(rules.aromaticDescriptors(6, 6)->back(), static_cast<int>(rules.aromD.size()) - 2);

    // Pushing straight into aromD bypasses readAromaticDescriptor and leaves the index behind. The
    // lookup then returns null instead of an outdated list, so callers have to handle null.
    rules.aromD.push_back(rules.aromD.front());
    EXPECT_EQ(rules.aromaticDescriptors(6, 6), nullptr);
}

TEST(MmffRules, NameTheTypes)
{
    const auto parameters = mmffParameters();
    // Numbers without an MMFF name, whether negative or too high, come back as "?".
    const std::pair<int, const char*> cases[] = {{1, "CR"},    {37, "CB"},  {20, "CR4R"},
                                                 {24, "HOCO"}, {63, "C5A"}, {48, "NSO"},
                                                 {-1, "?"},    {85, "?"},   {400, "?"}};
    for (const auto& [type, name] : cases)
        EXPECT_EQ(getMMFFtypeName(type, parameters->rules, parameters->aProps).view(), name);
}

} // namespace
} // namespace zq::test
