#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"

#include <zqmin/properties.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;
using enum PropClass;

class Properties : public testing::Test {
protected:
    void TearDown() override
    {
        deletePropDict(&dict);
        deletePropDict(nullptr);
    }

    void add(const char* name, int propClass, int rows, int cols, std::vector<double> values,
             const void* texts = nullptr)
    {
        addToPropArc(&dict, name, rows, cols, propClass, values.data(), texts);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const PropEntry& entry : dict->entries)
            found.push_back(entry.name);
        return found;
    }

    const PropEntry& last() const { return dict->entries.back(); }
    std::optional<double> at(const char* name, int row, int col, int k = 1) const
    {
        return propertyNumber(*dict, name, {row, col, k});
    }

    PropDict* dict = nullptr;
};

TEST_F(Properties, ANameIsReplacedInPlaceEvenFromItsOwnData)
{
    add("FIRST", 4, 3, 1, {1, 2, 3});
    add("SECOND", 1, 1, 1, {9});
    const auto* own = static_cast<const double*>(propDGetValue("FIRST", nullptr, 2, 1, 1, dict));
    addToPropArc(&dict, "first", 2, 1, 4, own, nullptr);
    EXPECT_THAT(names(), ElementsAre("first", "SECOND"));
    EXPECT_THAT(dict->entries.front().values, ElementsAre(2, 3));
}

TEST_F(Properties, NamesAreCut)
{
    add("TAB\t", 1, 1, 1, {1});
    add("BLANK :STATIC", 1, 1, 1, {1});
    EXPECT_FALSE(last().flags.any());
    add(std::string(100, 'N').c_str(), 1, 1, 1, {1});
    const int one = 1;
    const double value = 1;
    add2proparc_(&dict, "PADDED:STATIC  overrun", &one, &one, &one, &value, nullptr, 15, -1);
    EXPECT_TRUE(last().flags.has(PropFlag::Static));
    EXPECT_THAT(names(), ElementsAre("TAB", "BLANK", std::string(79, 'N'), "PADDED"));
}

TEST_F(Properties, SuffixesSetClassFlagsAndAttribute)
{
    const char* const table[] = {"a", "b", "c"};
    const struct {
        const char* name;
        int givenClass;
        const void* texts;
        PropClass storedClass;
        unsigned flags;
        std::size_t values, textCount;
        const char* attribute = "";
    } cases[] = {
        {"X:STATIC:VIB", 4, nullptr, Array, 12, 3, 0},
        {"X:BYATOM", 4, nullptr, PerAtom, 0, 3, 0},
        {"X:BYATOM", 8, table, PerAtomTexts, 0, 0, 3},
        {"X:TAGGED", 8, table, TaggedTexts, 0, 0, 3},
        {"X:TAGGED", 4, nullptr, TaggedValues, 0, 3, 1},
        {"X:BYATOM", 1, nullptr, PerAtom, 0, 1, 0},
        {"X:TAGGED", 5, "1.5", TaggedValues, 0, 1, 1},
        {"X:BYATOM", 6, "text", PerAtomTexts, 0, 0, 1},
        {"X:STATIC", 3, nullptr, Array, 5, 3, 0},
        {"X:A:B:static:", 1, nullptr, Scalar, 0, 1, 0, "A:B:static:"},
        {"X:ABCDEFGHIJKLMNOPQRSTUVW:MSG", 1, nullptr, Scalar, 0, 1, 0, "MSG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on class " + std::to_string(c.givenClass));
        add(c.name, c.givenClass, 1, 3, {1, 2, 1.5}, c.texts);
        EXPECT_EQ(last().propClass, c.storedClass);
        EXPECT_EQ(last().flags.word, c.flags);
        EXPECT_EQ(last().values.size(), c.values);
        EXPECT_EQ(last().texts.size(), c.textCount);
        EXPECT_EQ(last().attribute, c.attribute);
        EXPECT_NE(propDGetValue("X", nullptr, last().rows, last().cols, 0, dict), nullptr);
    }
    // Pairs given row by row are found by their atoms too.
    add("X", 3, 1, 3, {1, 2, 1.5});
    EXPECT_EQ(propDGetDouble("X", 2, 1, 1, dict), 1.5);
}

TEST_F(Properties, ARefusalWarnsAndKeepsTheOldEntry)
{
    add("X", 1, 1, 1, {7});
    EXPECT_EQ(outputOf([&] {
                  add("X", 3, 1, 2, {1, 2});
              }),
              " WARNING BYBOND property incorrectly formated 2\n");
    EXPECT_EQ(outputOf([&] {
                  add("X", 3, 3, 3, {3, 2, 1, 0, 1, 1, 2, 2, 1});
              }),
              " WARNING: BYBOND property incorrectly formated [2]\n");
    EXPECT_EQ(outputOf([&] { add("X", 21, 1, 1, {1}); }), " WARNING: unknown property class 21\n");
    EXPECT_EQ(outputOf([&] { addPairsToPropArc(&dict, "X", nullptr, 3, 2, 0, 0); }),
              "ERROR: call to save pairs with unknown format\n");
    EXPECT_EQ(at("X", 5, 7), 7);
}

TEST_F(Properties, TextsArriveInBlocksOrByPointer)
{
    add("BLOCK", 78, 3, 6, {}, "AB C  A BC   A B  ");
    EXPECT_EQ(last().propClass, TextArray);
    EXPECT_THAT(last().texts, ElementsAre("AB", "A BC", " A B  "));

    const std::string longText(300, 'x');
    const char* const texts[] = {longText.c_str(), nullptr};
    add("TABLE", 8, 2, 0, {}, texts);
    EXPECT_THAT(last().texts, ElementsAre(std::string(255, 'x'), R"(??-error-??)"));
}

TEST_F(Properties, VectorsAnswerToEitherOrderAndNothingOutside)
{
    add("COLUMN", 2, 3, 1, {1, 2, 3});
    add("ROW", 4, 1, 3, {1, 2, 3});
    add("MATRIX", 4, 2, 2, {1, 2, 3, 4});
    for (const char* name : {"column", "row"}) {
        EXPECT_EQ(at(name, 3, 1), 3);
        EXPECT_EQ(at(name, 1, 3), 3);
        EXPECT_FALSE(at(name, 3, 2) || at(name, 4, 1) || at(name, 1, 4));
    }
    EXPECT_EQ(at("MATRIX", 2, 1), 3);
    EXPECT_FALSE(at("MATRIX", 2, 0) || at("MATRIX", 0, 3) || at("MATRIX", 1, 3));
}

TEST_F(Properties, PairsAreKeptSparselyAndFoundByAtomsOrByNumber)
{
    const double matrix[] = {9, 1.0, 0.8, 9, 9, -0.9, 9, 9, 9};
    addPairsToPropArc(&dict, "ORDER", matrix, 3, 1, 0, 0.8);
    addPairsToPropArc(&dict, "ORDER", matrix, 3, 1, 0, 2.0);
    EXPECT_THAT(last().rowStarts, ElementsAre(0, 1, 2, 2));
    EXPECT_EQ(at("ORDER", 3, 2), -0.9);
    EXPECT_EQ(at("ORDER", 2, 1, 0), 2);
    EXPECT_EQ(at("ORDER", 2, 2, 0), 3);
    EXPECT_EQ(at("ORDER", 1, 3, 0), 1.0);
    EXPECT_FALSE(at("ORDER", 1, 3) || at("ORDER", 0, 1) || at("ORDER", 1, 4) || at("ORDER", 1, 2, 2) ||
                 at("ORDER", 3, 1, 0) || at("ORDER", 1, 4, 0));
    int kind = 0, cols = 0, propClass = 0;
    EXPECT_EQ(propGetCount("order", &kind, &cols, &propClass, dict), 2);
    EXPECT_THAT((std::vector{kind, cols, propClass}), ElementsAre(2, 3, 3));
}

TEST_F(Properties, TaggedRowsAreFoundByTheirExactTag)
{
    const char* const texts[] = {"H1", "0.5", "H2", "0.7"};
    add("TEXTS", 11, 2, 2, {}, texts);
    storeEntry(*dict, {"VALUES", TaggedValues, 2, 2, {1, 2, 3, 4}, {"H1", "H2"}});
    const auto find = [&](const char* name, const char* tag, int column) {
        double value = -1;
        char text[256] = "stale";
        const int found = propDGetTaggedVal(name, tag, column, &value, text, dict);
        return std::tuple(found, value, std::string(text));
    };
    EXPECT_EQ(find("TEXTS", "H2", 1), std::tuple(1, 0.7, "0.7"));
    EXPECT_EQ(find("TEXTS", "H1", 2), std::tuple(1, 0.0, ""));
    EXPECT_EQ(find("TEXTS", "h2", 1), std::tuple(0, 0.0, ""));
    EXPECT_EQ(find("VALUES", "H2", 2), std::tuple(1, 4.0, "4"));
    EXPECT_EQ(propertyText(*dict, "VALUES", {2, 2, 1}), "H2");
}

TEST_F(Properties, ArraysGrowWhereTheyAreFound)
{
    const double row[] = {1, 2};
    const float singleRow[] = {3, 4};
    appendVec2PropArray("ROWS", 2, row, nullptr);
    EXPECT_EQ(appendVec2PropArray("ROWS:STATIC", 2, row, &dict), 0);
    EXPECT_EQ(appendVec2PropArray_sp("ROWS:STATIC", 2, singleRow, &dict), 0);
    EXPECT_EQ(appendVec2PropArray("ROWS", 1, row, &dict), 1);
    // A row without a name, or a length that is not a count of its numbers, is refused and stores nothing.
    EXPECT_EQ(appendVec2PropArray_sp(nullptr, 2, singleRow, &dict), 1);
    EXPECT_EQ(appendVec2PropArray(nullptr, 2, row, &dict), 1);
    EXPECT_EQ(appendVec2PropArray("ROWS:STATIC", -1, row, &dict), 1);
    EXPECT_EQ(appendVec2PropArray("ROWS:STATIC", 2, nullptr, &dict), 1);
    EXPECT_EQ(dict->entries.size(), 1u);
    EXPECT_THAT(last().values, ElementsAre(1, 2, 3, 4));
    EXPECT_TRUE(last().flags.has(PropFlag::Static));

    add("OWN", 6, 1, 1, {}, "replaced");
    for (double value : {1, 2}) {
        appendPropArray("OWN", value, dict);
        appendPropArray("GLOBAL", value, dict);
    }
    EXPECT_THAT(last().values, ElementsAre(1, 2));
    EXPECT_EQ(propGetCount("GLOBAL", nullptr, nullptr, nullptr, nullptr), 2);
}

TEST_F(Properties, TheGlobalDictionaryServesLookupsButIsNeverDeletedFromByAccident)
{
    const double huge = 1e30;
    add2propC("HUGE", 1, 1, 1, &huge, nullptr);
    add2propC("TEXT", 1, 1, 6, nullptr, "abc");
    deleteDprop("HUGE", &dict);
    EXPECT_EQ(dict, nullptr);
    EXPECT_EQ(propDGetDouble("HUGE", 1, 1, 0, nullptr), huge);
    // A dictionary of its own, such as a molecule's, answers only for itself, even while it is empty.
    const PropDict empty;
    EXPECT_FALSE(propertyNumber(empty, "HUGE"));
    EXPECT_EQ(propDGetDouble("HUGE", 1, 1, 0, &empty), 0);
    EXPECT_EQ(propGetCount("TEXT", nullptr, nullptr, nullptr, &empty), 0);

    const int one = 1;
    int length = -1;
    char out[] = "#######";
    EXPECT_EQ(propdgetreal8_("HUGE  x", &one, &one, &one, 7), huge);
    propdgetname_("HUGE", &one, &one, &one, out, &length, 4, 5);
    EXPECT_STREQ(out, "10000##");
    propdgetname_("TEXT", &one, &one, &one, out, &length, 4, 5);
    EXPECT_STREQ(out, "abc  ##");
    EXPECT_EQ(length, 5);
}

TEST_F(Properties, DeletingKeepsStaticEntriesAndReleasesOnlyTheHostsOwnDictionary)
{
    for (const char* name : {"A", "B:STATIC", "C", "D:STATIC"})
        add(name, 1, 1, 1, {1});
    deletePropDictSansSTATIC(&dict);
    EXPECT_THAT(names(), ElementsAre("B", "D"));

    PropDict ofAMolecule = *dict;
    PropDict* borrowed = &ofAMolecule;
    deletePropDict(&borrowed);
    EXPECT_TRUE(ofAMolecule.empty());

    deleteProp(&dict->entries.front(), &dict);
    deleteDprop("d", &dict);
    EXPECT_EQ(dict, nullptr);
}

} // namespace
} // namespace zq::test
