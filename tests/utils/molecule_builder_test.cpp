// Every other test trusts the builder's molecules, so their shapes are checked once here.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "tests/support/molecules.hpp"

#include <gmock/gmock.h>

#include <stdexcept>

namespace zq::test {
namespace {

double firstTorsion(const TestMolecule& m)
{
    // Hydrogens sit between the heavy atoms in xyz, so positions are looked up by heavy atom
    // number.
    const auto at = [&](int n) { return m.xyz[m.heavyAtom(n)]; };
    return toDegrees(dihedralAngle(at(0), at(1), at(2), at(3)));
}

TEST(MoleculeBuilder, HydrogensFollowTheirAtoms)
{
    // Hydrogens come directly after the atom that bears them, and a dot starts a separate
    // molecule.
    EXPECT_THAT(fromSmiles("CO.[NH2-]").atomicNumbers, testing::ElementsAre(6, 1, 1, 1, 8, 1, 7, 1, 1));
    EXPECT_EQ(fromSmiles("N1:C:C:C:C:C:1").atomCount(), 11);
    // Refused are lowercase aromatic atoms, an unclosed ring, an unclosed branch and a bond
    // without a second atom.
    for (const char* bad : {"c1ccccc1", "C1CC", "C(C", "C="})
        EXPECT_THROW(fromSmiles(bad), std::invalid_argument) << bad;
}

TEST(MoleculeBuilder, ChainsAndRingsHaveTheirUsualShapes)
{
    const std::pair<const char*, double> cases[] = {
        {"CCCC", 180}, {"CC=CC", 180}, {"C1=CC=CC=C1", 0}, {"C1CCCCC1", 55}, {"CC1CCCCC1", 177}};
    // The sign is dropped because 180 and -180 are the same shape.
    for (auto [smiles, torsion] : cases)
        EXPECT_NEAR(std::abs(firstTorsion(fromSmiles(smiles))), torsion, 1) << smiles;

    TestMolecule butane = fromSmiles("CCCC");
    // The carbons stand at 0, 4, 7 and 10, since three, two and two hydrogens follow the first
    // three.
    butane.setTorsion(0, 4, 7, 10, -60);
    EXPECT_NEAR(firstTorsion(butane.movedRigidly()), -60, 1e-9);
}

} // namespace
} // namespace zq::test
