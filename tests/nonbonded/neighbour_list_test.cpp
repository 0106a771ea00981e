/*
 * Checks the Verlet lists and the nonbonded path chosen by USE_TOVI_NB. The lists are built on
 * bare records and compared entry by entry with lists written out or found by a plain loop. The
 * energy path runs through LiveRecord and is held against differences and against the pair lists.
 * Its kernels are also called directly, which lets a test change the ramp or the contact lists of
 * the job between calls.
 */
#include "mechanics3/nonbonded/contact_monitor.hpp"
#include "mechanics3/nonbonded/neighbour_list_kernels.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"
#include "tests/nonbonded/live_record.hpp"
#include "tests/support/bare_record.hpp"

#include <gmock/gmock.h>

namespace zq::test {
namespace {

using testing::ElementsAre;

TEST(VerletList, ReachesExactlyToTheBuffer)
{
    BareRecord r({.atomicNumbers = {10, 10, 10}, .xyz = {{}, {11.5, 0, 0}, {0, 11.6, 0}}});
    r.m.molGroups = {{0, 0}, {1, 1}, {2, 2}};
    verletlist(r.ff, {}, r.ff.verlet);
    // Row k runs from verletStart[k] to verletStart[k + 1] and begins with atom k itself. Atom 0
    // also lists atom 1 at exactly 11.5, while atom 2 at 11.6 is left out.
    EXPECT_THAT(r.ff.verlet.verletStart, ElementsAre(0, 2, 3, 4));
    EXPECT_THAT(r.ff.verlet.verletNbr, ElementsAre(0, 1, 1, 2));

    r.m.xyz[1].x = 9.5;
    r.m.molGroups = {{0, 0}, {1, 2}};
    verletlist1_new(r.ff, r.m.xyz, r.ff.verlet);
    // Atoms 1 and 2 are now one group, listed whole: atom 2 comes into row 0 though it is still
    // 11.6 away, and its own row is empty.
    EXPECT_THAT(r.ff.verlet.verletStart, ElementsAre(0, 3, 5, 5));
    EXPECT_THAT(r.ff.verlet.verletNbr, ElementsAre(0, 1, 2, 1, 2));
}

TEST(VerletList, EqualsABruteForceMinimumImageList)
{
    constexpr double edge = 36;
    BareRecord r(waterBox(5, edge / 5).translated({20, 0, 3}));
    r.ff.runFlags2.setBoundary(Boundary::Periodic);
    r.m.boxEdges = {edge, edge, edge};
    r.ff.topology.shortRangePairs.add(0, 1);
    verletlist1(r.ff, r.m.xyz, r.ff.verlet);

    std::vector<int> expected;
    for (int i = 0; i < r.ff.nAtoms; ++i) {
        ASSERT_EQ(r.ff.verlet.verletStart[i], std::ssize(expected));
        // Starting at 2 skips the pair 0-1, which was entered above as short-range and must not be
        // listed; for i of 1 or more the start is i + 1.
        for (int j = std::max(i + 1, 2); j < r.ff.nAtoms; ++j) {
            const Vec3 d = r.m.xyz[i] - r.m.xyz[j];
            if (std::hypot(std::remainder(d.x, edge), std::remainder(d.y, edge), std::remainder(d.z, edge)) <=
                11.5)
                expected.push_back(j);
        }
    }
    EXPECT_EQ(r.ff.verlet.verletNbr, expected);
}

TEST(NeighbourListPath, TheGradientMatchesDifferences)
{
    TestMolecule system = waterBox(3, 5);
    system.append(fromSmiles("CCCO").translated({9, 0, 0}));
    for (const char* keywords : {"", "PBC CUBE=24"}) {
        LiveRecord record(system, std::string("MMFF94 USE_TOVI_NB ") + keywords);
        const std::vector<Vec3> direction = randomDirection(record.xyz.size());
        const double slope = dotAll(record.gradient(), direction);
        EXPECT_NE(record.sumOf(elecSlot), 0);
        EXPECT_NEAR(record.slopeAlong(direction, [&] { return record.energy(); }), slope,
                    1e-6 * std::abs(slope));

        std::vector<Vec3> gradient(record.xyz.size());
        EGnb4A(record.xyz, 1, gradient, record.ff());
        const auto overAtoms = [&] {
            const PairEnergy sum = EGnb4A(record.xyz, 1, {}, record.ff());
            return sum.elec + sum.vdw;
        };
        EXPECT_NEAR(record.slopeAlong(direction, overAtoms), dotAll(gradient, direction), 1e-5);
    }
}

TEST(NeighbourListPath, DistantPairsInsideAMoleculeCountAndFollowTheRamp)
{
    LiveRecord lists(fromSmiles("OCCCCO"), "MMFF94 LONGVDW"),
        record(fromSmiles("OCCCCO"), "MMFF94 USE_TOVI_NB");
    const EnergyComponents& e = lists.ff().eval.energy;
    // The neighbour-list path leaves the 1-4 pairs out of these sums, so their share is taken from
    // the pair lists' total.
    const double elec = lists.sumOf(elecSlot) - e[elecSlot(NbClass::OneFour)];
    EXPECT_NEAR(record.sumOf(elecSlot), elec, 1e-9);
    EXPECT_NEAR(record.sumOf(vdwSlot), lists.sumOf(vdwSlot) - e[vdwSlot(NbClass::OneFour)], 1e-7);

    record.job->dynamics.nbRampState = Ramp::Rising;
    record.job->step = 500;
    // The ramp rises with the step: 500 gives half the energy and 1000 the whole, at which point
    // the kernel switches the ramp off itself.
    EXPECT_NEAR(EGnb4(record.xyz, 1, {}, record.ff()).elec, elec / 2, 1e-9);
    record.job->step = 1000;
    EXPECT_NEAR(EGnb4(record.xyz, 1, {}, record.ff()).elec, elec, 1e-9);
    EXPECT_EQ(record.job->dynamics.nbRampState, Ramp::Off);
}

TEST(NeighbourListPath, NoticesMoleculesThatMeetAcrossAFace)
{
    TestMolecule pair = fromSmiles("O");
    pair.append(fromSmiles("O").translated({0, 14, 0}));
    LiveRecord record(pair, "MMFF94 USE_TOVI_NB PBC CUBE=30");
    ContactMonitors& contacts = record.job->contacts;
    contacts = {.flagCollisions = true,
                .hbondRole = {'A', 'D', 'D', 'A', 'D', 'D'},
                .hbondPartner = {-1, 0, 0, -1, 3, 3}};

    // One jump brings the second oxygen in line with an O-H bond, a box edge away.
    const Vec3 shift = record.xyz[1] + 1.9 * normalized(record.xyz[1] - record.xyz[0]) - record.xyz[3];
    for (int atom : {3, 4, 5})
        record.xyz[atom] += shift + Vec3{-30, 0, 30};
    EXPECT_NE(EGnb4(record.xyz, 1, {}, record.ff()).elec, 0);
    EXPECT_EQ(contacts.collisionPairs.size(), 1u);
    ASSERT_THAT(contacts.hbondPairs, testing::Not(testing::IsEmpty()));
    const auto bond = std::ranges::find(contacts.hbondPairs, 1, &PairNode::atomA);
    EXPECT_EQ(bond->atomB, 3);
    EXPECT_EQ(bond->imageBits, 32 + 1);

    EXPECT_EQ(EGnb3(record.xyz, {}, record.ff()).elec, 0);
    ASSERT_EQ(contacts.collisionPairs.size(), 9u);
    // The nine pairs are the 3 x 3 atoms in row order, so index 3 is hydrogen 1 with oxygen 3,
    // which are 1.9 apart: 1 - 3.61 / 49 = 0.926.
    EXPECT_NEAR(contacts.collisionPairs[3].pairWeight, 1 - 1.9 * 1.9 / 49, 1e-9);
    EXPECT_THAT(contacts.hbondPairs, testing::IsEmpty());
}

} // namespace
} // namespace zq::test
