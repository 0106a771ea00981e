/*
 * Checks the tables of nonbonded descriptors written to a property dictionary. Sums over a table
 * are held against the energies of the same record, and single entries against values worked out
 * for one ion near a water. The torsion table is compared with the rows expected for butane, and
 * has to stay empty for a ring, also with force fields that perceive no rings.
 */
#include "mechanics3/nonbonded/nonbonded_statistics.hpp"

#include "ZQUtils/utils/properties.hpp"
#include "tests/nonbonded/live_record.hpp"

#include <gmock/gmock.h>

#include <numeric>

namespace zq::test {
namespace {

double totalOf(const PropDict& dict, const char* name)
{
    const std::span<const double> values = propertyValues(dict, name);
    return std::accumulate(values.begin(), values.end(), 0.0);
}

TEST(NonbondedStatistics, TheDescriptorsAddUpToTheEnergy)
{
    LiveRecord record(fromSmiles("OCCO"), "MMFF94 LONGVDW TABULATE_WHN");
    const PropDict& dict = record.job->propDict;
    const double vdw14 = record.ff().eval.energy[vdwSlot(NbClass::OneFour)];
    for (const char* name : {"MMa_XVe", "MMa_AVe", "MMa_MVe", "MMa_SVe"})
        EXPECT_NEAR(totalOf(dict, name), vdw14, 1e-9) << name;
    EXPECT_NEAR(totalOf(dict, "MM_Xr7") + totalOf(dict, "MM_Xr14"), record.sumOf(vdwSlot) - vdw14, 1e-9);
    // One value for each of the 2 + 2 + 6 = 10 atoms of ethylene glycol.
    EXPECT_EQ(propertyValues(dict, "MM_AVe").size(), 10u);
    EXPECT_EQ(propertyValues(dict, "MM_SVe").size(), 42u) << "divalent oxygen is the highest class";
}

TEST(NonbondedStatistics, AnIonOnTheBisectorOfAWater)
{
    TestMolecule system = fromSmiles("O");
    // Twice the oxygen less both hydrogens points away from the hydrogens along the bisector, so
    // the ion sits exactly 3 from the oxygen.
    system.addAtom(11, system.xyz[0] + 3 * normalized(2 * system.xyz[0] - system.xyz[1] - system.xyz[2]));
    LiveRecord record(system, "MMFF94");
    PropDict dict;
    tabulateNbCorr2(record.ff(), record.xyz, dict);
    // 166.035 is half of 332.07 and 83.0175 a quarter of it; 3, 9, 27 and 81 are powers of the
    // distance 3, so the first value is 55.345. The 1-4 entry is zero because a water and an ion
    // have no such pairs.
    const std::pair<const char*, double> expected[] = {{"MM_Xqr", 166.035 / 3},
                                                       {"MM_Xdqr2", -166.035 / 9},
                                                       {"MM_Xwqr3", 83.0175 / 27},
                                                       {"MM_Xq2r4", 166.035 / 81},
                                                       {"MM_XE2", 166.035 / 81},
                                                       {"MM_XE", std::sqrt(332.07) / 9},
                                                       {"MM_Xqr6", 0},
                                                       {"MMa_Xqr", 0}};
    for (auto [name, onOxygen] : expected)
        EXPECT_NEAR(propertyValues(dict, name)[0], onOxygen, 1e-3) << name;
    EXPECT_EQ(findProperty(dict, "MMb_MT"), nullptr);
}

TEST(NonbondedStatistics, TheTorsionTableHoldsTheBondsThatTurn)
{
    const auto tableOf = [](const char* smiles) {
        const LiveRecord record(fromSmiles(smiles), "MMFF94 TABULATE_WHN");
        // The values are copied out because the span points into the record, which ends with this
        // call.
        const std::span<const double> values = propertyValues(record.job->propDict, "MMb_MT");
        return std::vector(values.begin(), values.end());
    };
    // Butane: its anti backbone, then sixteen H-C-C-H torsions of which six are anti and ten gauche.
    EXPECT_THAT(tableOf("CCCC"),
                testing::Pointwise(testing::DoubleNear(0.05),
                                   std::vector<double>{1001, 1001001, -1, 1, -1,  0, 0, 0, 1,  0,
                                                       1001, 1005005, -1, 1, -16, 0, 0, 0, 16, 0}));
    EXPECT_THAT(tableOf("C1CCCC1"), testing::IsEmpty());
}

// SYBYL and X typing perceive no rings, so the statistics find them in the bond graph.
TEST(NonbondedStatistics, ForceFieldsWithoutRingsStillLeaveRingTorsionsOut)
{
    for (const char* field : {"SYBYL", "XONLY", "SYBYL EXTEND"}) {
        const auto rowsOf = [&](const char* smiles) {
            const LiveRecord record(fromSmiles(smiles), std::string(field) + " TABULATEXNB");
            // A row of the table has ten numbers, as the two butane rows above show.
            return propertyValues(record.job->propDict, "MMb_MT").size() / 10;
        };
        EXPECT_GT(rowsOf("CCO"), 0u) << field;
        EXPECT_EQ(rowsOf("C1CCCC1"), 0u) << field << ": every torsion turns about a ring bond";
    }
}

} // namespace
} // namespace zq::test
