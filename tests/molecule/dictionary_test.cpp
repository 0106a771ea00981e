/*
 * Checks how a molecule takes over a host's property list, updates it and drops it. One call hands
 * over the whole linked list, after which entries are set and read through the molecule.
 */
#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gtest/gtest.h>

namespace zq::test {
namespace {

TEST(MoleculeDictionary, TakesOverAHostsEntriesAndKeepsThemThroughRefusals)
{
    CapturedOutput output;
    PlainMolecule m(1);
    const double one = 1, two = 2;
    setMmProp(&m, "REFUSED", 1, 1, 999, &one, nullptr);
    EXPECT_TRUE(m.propDict.empty());

    PropDict* hosts = nullptr;
    add2propCg("A", 1, 1, 1, &one, nullptr, &hosts);
    add2propCg("B", 1, 1, 1, &one, nullptr, &hosts);
    EXPECT_EQ(setMMpropDict(&m, hosts), 0);
    // Names match without regard to case: "b" replaces B, so the count stays at 2.
    EXPECT_EQ(setMmProp(&m, "b", 1, 1, 1, &two, nullptr), 0);
    setMmProp(&m, "A", 1, 1, 999, &two, nullptr);
    EXPECT_EQ(m.propDict.entries.size(), 2u);
    EXPECT_EQ(propertyNumber(*getMMpropDict(&m), "A"), 1);
    EXPECT_EQ(propertyNumber(*getMMpropDict(&m), "B"), 2);
}

TEST(MoleculeDictionary, WithoutAnArchiveHoldsOnlyTheMarker)
{
    PlainMolecule m(1);
    storeScalar(m.propDict, "OLD", 1);
    // With all three sources null, the earlier OLD entry is dropped too.
    initMMpropArc(&m, nullptr, nullptr, nullptr);
    EXPECT_EQ(m.propDict.entries.size(), 1u);
    EXPECT_EQ(propertyNumber(m.propDict, "MMCREATEDPROP"), 1);
}

} // namespace
} // namespace zq::test
