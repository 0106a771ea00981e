// The engine's records by handle: pair lists and a molecule's force-field record from C, and the start of
// a dynamics run on the host's own arrays.
#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

extern "C" int editPairListsInC();
extern "C" int useTheForceFieldRecordInC();
extern "C" int driveTheNonBondedTermsInC();
extern "C" int layOutTheHessianInC();
extern "C" int repairAHessianInC();

namespace zq::test {
namespace {

TEST(HostInC, MakesEditsAndReleasesPairLists)
{
    const CapturedOutput quiet;
    EXPECT_EQ(editPairListsInC(), 0);
}

TEST(HostInC, UsesTheForceFieldRecordOfAJob)
{
    const CapturedOutput quiet;
    EXPECT_EQ(useTheForceFieldRecordInC(), 0);
}

TEST(HostInC, DrivesTheNonBondedTermsOfARecord)
{
    const CapturedOutput quiet;
    EXPECT_EQ(driveTheNonBondedTermsInC(), 0);
}

TEST(HostInC, LaysOutTheHessianOfARecord)
{
    const CapturedOutput quiet;
    EXPECT_EQ(layOutTheHessianInC(), 0);
}

TEST(HostInC, RepairsAHessian)
{
    const CapturedOutput quiet;
    EXPECT_EQ(repairAHessianInC(), 0);
}

// The start of a run turns the set-up's gradient into accelerations, a = -418.4 g / m, on the host's arrays;
// the gradient is judged against central differences of the energy.
TEST(HostDynamics, InitForcesConvertsTheStartGradientIntoTheHostsArrays)
{
    const CapturedOutput quiet;
    Job job(fromSmiles("CCO"), "MMFF94 DYNAMICS PRINTLEV=0 RAND_SEED=1 DYN_TEMP=300");
    const int atoms = job->natoms(), values = 3 * atoms;
    std::vector<double> velocities(values), gradient(values), masses(atoms), inverses(atoms);
    ASSERT_EQ(SetUp_DynFF(job.get(), velocities.data(), gradient.data(), masses.data(), inverses.data(), 0,
                          300, 0, 0, 0, 0, 0, 0, 0, 0, __FILE__, __LINE__),
              0);
    MmMolecule& m = *job;
    std::vector<double> xyz(values), accelerations(values, 7.0);
    for (int atom = 0; atom < atoms; ++atom)
        for (int axis = 0; axis < 3; ++axis)
            xyz[3 * atom + axis] = m.xyz[atom][axis];
    const std::vector<Vec3> storedBefore = m.dynamics.accelerations;
    const std::vector<double> velocitiesBefore = velocities;

    const int copied = values - 4;
    ASSERT_EQ(initForces(&m, nullptr, xyz.data(), velocities.data(), inverses.data(), accelerations.data(),
                         0.001, values - 1, copied),
              0);

    const auto energyAt = [&](int value, double shift) {
        std::vector<Vec3> moved = m.xyz;
        moved[value / 3][value % 3] += shift;
        return evaluateCartesian(*m.ff, moved, CalcMode{Derivatives::None}, {}).energy;
    };
    constexpr double h = 1e-5;
    for (int value = 0; value < copied; ++value) {
        const double slope = (energyAt(value, h) - energyAt(value, -h)) / (2 * h);
        EXPECT_NEAR(accelerations[value], -418.4 * inverses[value / 3] * slope,
                    1e-5 * (1 + std::abs(accelerations[value])))
            << value;
    }
    for (int value = copied; value < values - 1; ++value)
        EXPECT_EQ(accelerations[value], 0.0) << value;
    EXPECT_EQ(accelerations[values - 1], 7.0); // beyond nCoord
    EXPECT_EQ(velocities, velocitiesBefore);   // no constraints to hold
    EXPECT_EQ(m.dynamics.accelerations, storedBefore);

    // Counts beyond the molecule, and coordinates that are not finite, are refused and write nothing.
    std::fill(accelerations.begin(), accelerations.end(), 7.0);
    EXPECT_EQ(initForces(&m, nullptr, xyz.data(), velocities.data(), inverses.data(), accelerations.data(),
                         0.001, values + 3, values),
              1);
    xyz[4] = NAN;
    EXPECT_EQ(initForces(&m, nullptr, xyz.data(), velocities.data(), inverses.data(), accelerations.data(),
                         0.001, values, values),
              1);
    EXPECT_EQ(accelerations, std::vector<double>(values, 7.0));
}

// Ethanol's line notation from its methyl carbon, and its middle carbon in the names of its types; the host
// numbers its atoms as it gave them, whatever order FREEZE= puts them in.
TEST(HostInC, WritesTheLineNotationOfATypedMolecule)
{
    const CapturedOutput quiet;
    const TestMolecule ethanol = fromSmiles("CCO");
    for (const char* keywords : {"MMFF94 SOPT NOSYMTRY", "MMFF94 SOPT NOSYMTRY FREEZE=2-3"}) {
        Job job(ethanol, keywords);
        ASSERT_EQ(job.run(), 0);
        MmAtomSignatures* signatures = mallocAtomSignatures(job.get());
        ASSERT_NE(signatures, nullptr);
        char text[64];
        EXPECT_EQ(getTypeDesc(signatures, ethanol.heavyAtom(0), text, sizeof text, 0, 1), 3);
        EXPECT_STREQ(text, "CCO") << keywords;
        EXPECT_EQ(
            getTypeName(signatures, ethanol.heavyAtom(1), text, sizeof text, 0, 1, 1, ethanol.heavyAtom(0)),
            2);
        EXPECT_STREQ(text, "CO") << keywords;
        EXPECT_EQ(
            getTypeName(signatures, ethanol.heavyAtom(2), text, sizeof text, 0, 1, 1, ethanol.heavyAtom(1)),
            1);
        EXPECT_STREQ(text, "O") << keywords;
        // The names of the rules that typed the atoms; the shorter branch comes first.
        EXPECT_EQ(getTypeDesc(signatures, ethanol.heavyAtom(1), text, sizeof text, 0, 0), 13);
        EXPECT_STREQ(text, "CH2R(OR,CH3R)") << keywords;
        EXPECT_EQ(getTypeDesc(signatures, ethanol.heavyAtom(1), text, sizeof text, 1, 0), 4);
        EXPECT_STREQ(text, "CH2R") << keywords;
        releaseAtomSignatures(signatures);
    }
    // Before a job the atoms have no types. X types are then numbered from 101, one after the other, and
    // named for their element; beyond the limit an atom gets none.
    Job untyped(ethanol, "MMFF94 SOPT");
    MmAtomSignatures* signatures = mallocAtomSignatures(untyped.get());
    char text[16];
    EXPECT_EQ(getTypeDesc(signatures, 0, text, sizeof text, 0, 1), 1);
    EXPECT_STREQ(text, "?");
    std::vector<double> xyz;
    for (const Vec3& p : ethanol.xyz)
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    const int oxygen = ethanol.heavyAtom(2);
    int type = 0, count = 0;
    EXPECT_EQ(makeXtype(signatures, oxygen, xyz.data(), &type, &count, 2, 0), 101);
    EXPECT_EQ(type, 101);
    EXPECT_EQ(count, 1);
    ASSERT_GT(getTypeDesc(signatures, oxygen, text, sizeof text, 1, 0), 2);
    EXPECT_EQ(std::string(text).substr(0, 2), "O.");
    EXPECT_EQ(makeXtype(signatures, ethanol.heavyAtom(0), xyz.data(), &type, &count, 2, 0), 102);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(makeXtype(signatures, ethanol.heavyAtom(1), xyz.data(), &type, &count, 2, 0), 102);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(getTypeDesc(signatures, ethanol.heavyAtom(1), text, sizeof text, 1, 0), 1);
    EXPECT_STREQ(text, "?");
    releaseAtomSignatures(signatures);
}

// Methylcyclohexane: the six-ring holds any three of its atoms and each of its bonds, the methyl carbon lies
// in no ring, and the ring has no chord.
TEST(HostInC, FindsTheRingsOfATypedMolecule)
{
    const CapturedOutput quiet;
    const TestMolecule molecule = fromSmiles("CC1CCCCC1");
    Job job(molecule, "MMFF94 SOPT NOSYMTRY");
    ASSERT_EQ(job.run(), 0);
    const MmRingData* rings = getMmRingData(getMmForceField(job.get()));
    ASSERT_NE(rings, nullptr);
    const int methyl = molecule.heavyAtom(0);
    std::vector<int> ring;
    for (int n = 1; n <= 6; ++n)
        ring.push_back(molecule.heavyAtom(n));

    const int six = isring(rings, ring[0], ring[2], ring[4]);
    ASSERT_GE(six, 0);
    EXPECT_EQ(isring(rings, ring[5], ring[1], ring[3]), six);
    EXPECT_EQ(isring(rings, methyl, ring[0], ring[1]), -1);
    for (int n = 0; n < 6; ++n) {
        int out3 = 0, out4 = 0, out5 = 0, out6 = 0, size = 0, smallest = 0;
        EXPECT_EQ(isring456(rings, ring[n], ring[(n + 1) % 6], -1, -1, &out3, &out4, &out5, &out6, &size,
                            &smallest),
                  1);
        EXPECT_EQ(std::vector({out3, out4, out5, out6, size, smallest}),
                  std::vector({-1, -1, -1, six, 6, six}));
    }
    EXPECT_EQ(isring456(rings, methyl, ring[0], -1, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);

    MmBondTable* bonds = mallocBondTable(molecule.atomCount(), 6, 1.0f);
    for (const TestBond& bond : molecule.bonds)
        add_bondTypeC(bonds, bond.a, bond.b, bond.order);
    EXPECT_EQ(isRingMinimal(rings, six, bonds), 1);
    add_bondTypeC(bonds, ring[0], ring[3], 1); // a chord
    EXPECT_EQ(isRingMinimal(rings, six, bonds), 0);
    freeBondTable(bonds);
}

// Turning butanol's hydroxyl hydrogen by a sixth of a turn about the C-O bond changes one torsion by as much
// and no other; under FREEZE= the molecule keeps its atoms in another order than the host's.
TEST(HostConformers, TheSimilarityIsTheLargestChangeOfATorsion)
{
    const CapturedOutput quiet;
    const TestMolecule butanol = fromSmiles("CCCCO");
    const int carbon = butanol.heavyAtom(3), oxygen = butanol.heavyAtom(4);
    int hydroxyl = -1;
    for (const int atom : butanol.neighbours(oxygen))
        if (butanol.atomicNumbers[atom] == 1)
            hydroxyl = atom;
    ASSERT_GE(hydroxyl, 0);

    const Vec3 axis = normalized(butanol.xyz[oxygen] - butanol.xyz[carbon]);
    const double angle = std::numbers::pi / 3, axisNumbers[3] = {axis.x, axis.y, axis.z};
    double turn[9];
    rotmat_rx(turn, &angle, axisNumbers);
    std::vector<double> before, after;
    for (int atom = 0; atom < butanol.atomCount(); ++atom) {
        Vec3 p = butanol.xyz[atom];
        if (atom == hydroxyl) {
            const Vec3 r = p - butanol.xyz[oxygen];
            p = butanol.xyz[oxygen] + Vec3{r.x * turn[0] + r.y * turn[3] + r.z * turn[6],
                                           r.x * turn[1] + r.y * turn[4] + r.z * turn[7],
                                           r.x * turn[2] + r.y * turn[5] + r.z * turn[8]};
        }
        before.insert(before.end(), {butanol.xyz[atom].x, butanol.xyz[atom].y, butanol.xyz[atom].z});
        after.insert(after.end(), {p.x, p.y, p.z});
    }
    ASSERT_NEAR(distance(Vec3{after[3 * hydroxyl], after[3 * hydroxyl + 1], after[3 * hydroxyl + 2]},
                         butanol.xyz[oxygen]),
                distance(butanol.xyz[hydroxyl], butanol.xyz[oxygen]), 1e-12);

    for (const char* keywords : {"MMFF94 SOPT NOSYMTRY", "MMFF94 SOPT NOSYMTRY FREEZE=1-2"}) {
        Job job(butanol, keywords);
        ASSERT_EQ(job.run(), 0) << keywords;
        EXPECT_NEAR(getSim(job.get(), before.data(), after.data()), angle, 1e-6) << keywords;
        EXPECT_EQ(getSim(job.get(), before.data(), before.data()), 0) << keywords;
        EXPECT_GT(rigidAlignDegenDup(job.get(), before.data(), before.data(), 0, 0.01), 0) << keywords;
    }
}

} // namespace
} // namespace zq::test
