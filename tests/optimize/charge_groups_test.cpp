/*
 * Checks how atoms are sorted into charge groups and how the data of a job follow when its atoms
 * are renumbered. Some tests sort small molecules directly and compare group sizes, fragment
 * counts or the resulting order. The others go through generateOrderingInfo, which refuses a plain
 * molecule that is out of order but renumbers a full job. There the job's own numbering and the
 * host's must remain translatable in both directions.
 */
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

std::vector<int> groupSizes(const MmMolecule& m)
{
    std::vector<int> sizes;
    for (const ChargeGroup& group : m.chargeGroups.groups)
        sizes.push_back(group.size());
    return sizes;
}

TEST(ChargeGroups, AreAHeavyAtomWithItsTerminalAtoms)
{
    // Acetic acid shows the rule: the methyl carbon with three hydrogens makes 4, the carbonyl
    // carbon with its oxygen 2, the hydroxyl oxygen with its hydrogen 2. The last number counts
    // separate molecules, not groups.
    const std::tuple<const char*, std::vector<int>, std::size_t> cases[] = {
        {"C", {5}, 1}, {"ClCl", {2}, 1}, {"O.O.[Na+]", {3, 3, 1}, 3}, {"CC(=O)O", {4, 2, 2}, 1}};
    for (const auto& [smiles, sizes, fragments] : cases) {
        PlainMolecule m(fromSmiles(smiles));
        EXPECT_EQ(sortIntoChargeGroups(m, m.natoms()), Status::Ok) << smiles;
        EXPECT_EQ(groupSizes(m), sizes) << smiles;
        EXPECT_EQ(m.molGroups.size(), fragments) << smiles;
    }
}

TEST(ChargeGroups, ADummyBetweenTwoAtomsIsPlacedOnce)
{
    TestMolecule bridged = fromSmiles("COCOC");
    const int dummy = bridged.addAtom(0, {});
    for (int n : {1, 3})
        bridged.bonds.push_back({bridged.heavyAtom(n), dummy});
    for (unsigned seed = 1; seed <= 20; ++seed) {
        PlainMolecule m(bridged.shuffled(seed));
        const Status sorted = sortIntoChargeGroups(m, m.natoms());
        EXPECT_TRUE(sorted == Status::Ok || sorted == notInGroupOrder) << seed;
        // A dummy placed twice or left out would spoil the permutation, whichever status the
        // shuffled order earned.
        EXPECT_TRUE(std::ranges::is_permutation(m.chargeGroups.chargeOrder, randomOrder(m.natoms(), 1)))
            << seed;
    }
}

TEST(ChargeGroups, AMoleculeOutOfOrderIsRefusedWithASortedInputFile)
{
    const CapturedOutput output;
    // The oxygen becomes atom 2, between its hydrogens. The sorted file puts it first but labels
    // it by its old number, while the bonds 1-2 and 1-3 count in the new order.
    PlainMolecule m(fromSmiles("O").reordered({1, 0, 2}));
    EXPECT_EQ(generateOrderingInfo(m), Status::Failed);
    EXPECT_TRUE(contains(output.text(),
                         "ATOMLABELS\n  \"O2\" \n  \"H1\" \n  \"H3\" \nENDATOMLABELS\nHESSIAN\n"
                         "    4    4    4\n   1   2     1 \n   1   3     1 \nENDHESSIAN\n"));
}

TEST(ChargeGroups, RenumberingKeepsEverythingWithItsAtom)
{
    const CapturedOutput output;
    const TestMolecule mixed = fromSmiles("CC(=O)NC.O").shuffled();
    Job job(mixed, "MMFF94 SOPT NOSYMTRY CONSTRAIN IGNORE_WARNING");
    job.constrain({0, 1}, 3.0);
    job->pins.push_back({.atom = 2, .anchor = mixed.xyz[2]});
    job->dynamics.initialVelocities = mixed.xyz;
    ASSERT_EQ(generateOrderingInfo(*job), Status::Ok);

    EXPECT_EQ(job->xyz[job->cons[0].atoms[1]], mixed.xyz[1]);
    EXPECT_EQ(job->xyz[job->pins[0].atom], mixed.xyz[2]);
    // The velocities were set equal to the coordinates, so they match afterwards only if both were
    // permuted alike.
    EXPECT_EQ(job->dynamics.initialVelocities, job->xyz);
    for (int atom = 0; atom < job->natoms(); ++atom) {
        EXPECT_EQ(job->xyz[atom], mixed.xyz[hostIndexOf(*job, atom)]);
        EXPECT_EQ(atomFromHost(*job, hostIndexOf(*job, atom)), atom);
    }
    EXPECT_NEAR(job.runForEnergy(), singlePointEnergy(mixed, "MMFF94"), 1e-9);

    EXPECT_EQ(reorderFF(*job, job->chargeGroups.chargeOrder), Status::Failed);
    EXPECT_TRUE(output.text().ends_with(" Bad Call to reorderFF()\n"));
}

} // namespace
} // namespace zq::test
