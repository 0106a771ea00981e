/*
 * Checks how two geometries of one molecule are compared: as exact, symmetric, near or distinct,
 * by torsion differences, and through exchanges of equivalent atoms. Molecules are built from
 * SMILES with chosen heavy-atom torsions, then moved, mirrored, displaced or renumbered so that
 * the right answer is known beforehand. The comparisons take a job that has been through
 * readyToSearch, built from the first of the two molecules. The last test checks the atom mappings
 * themselves.
 */
#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/selection_rules.hpp"
#include "mechanics3/conformer/similarity.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

/// The torsions follow the chain of heavy atoms.
TestMolecule chain(const char* smiles, std::initializer_list<double> torsions)
{
    TestMolecule molecule = fromSmiles(smiles);
    // Torsion n runs over heavy atoms n to n + 3, so the chain needs three more heavy atoms than
    // there are torsions.
    for (int first = 0; const double torsion : torsions) {
        molecule.setTorsion(molecule.heavyAtom(first), molecule.heavyAtom(first + 1),
                            molecule.heavyAtom(first + 2), molecule.heavyAtom(first + 3), torsion);
        ++first;
    }
    return molecule;
}

// BRToMol reads the codes that molToBR has just filled in, so the two calls can't change places,
// and the vectors must have room for each bond and atom.
Job readyToSearch(const TestMolecule& molecule)
{
    Job job(molecule, "MMFF94 SCONFANAL");
    std::vector<int> bondCodes(job->nbonds()), atomCodes(job->natoms());
    molToBR(*job, bondCodes, atomCodes);
    BRToMol(*job, bondCodes, atomCodes);
    return job;
}

// The job comes from a, so b must have the same atoms in the same order.
Likeness likenessOf(const TestMolecule& a, const TestMolecule& b, double energyGap = 0)
{
    return isDup(*readyToSearch(a), a.xyz, b.xyz, -5, -5 + energyGap);
}

TEST(Duplicates, AreToldApartByKind)
{
    const TestMolecule gauche = chain("CCCC", {65});
    EXPECT_EQ(likenessOf(gauche, gauche.movedRigidly()), Likeness::Exact);
    EXPECT_EQ(likenessOf(gauche, gauche, 0.03), Likeness::Distinct); // 0.002 kcal/mol an atom
    EXPECT_EQ(likenessOf(gauche, gauche.mirrored()), Likeness::Symmetric);
    // Seven degrees of torsion is too much for an exact match but still near.
    EXPECT_EQ(likenessOf(gauche, chain("CCCC", {72}).movedRigidly()), Likeness::Near);
    EXPECT_EQ(likenessOf(gauche, chain("CCCC", {180})), Likeness::Distinct);

    const TestMolecule hexane = chain("CCCCCC", {65, 180, 180});
    // Read from the other end, 65, 180, 180 becomes 180, 180, 65. With the sign changed it is the
    // mirror image as well, and both count as symmetric.
    for (const double sign : {1, -1})
        EXPECT_EQ(likenessOf(hexane, chain("CCCCCC", {180, 180, sign * 65}).movedRigidly()),
                  Likeness::Symmetric);
    EXPECT_EQ(likenessOf(hexane, chain("CCCCCC", {180, 65, 180})), Likeness::Distinct);
    // Reversal leaves 65, 180, 65 as it is and a mirror turns it into -65, 180, -65, so neither
    // gives 65, 180, -65.
    EXPECT_EQ(likenessOf(chain("CCCCCC", {65, 180, 65}), chain("CCCCCC", {65, 180, -65})),
              Likeness::Distinct);
    // Fluorine makes the two ends differ, so the chain can't be read backwards to match.
    EXPECT_EQ(likenessOf(chain("CCCCCF", {65, 180, 180}), chain("CCCCCF", {180, 180, 65})),
              Likeness::Distinct);
}

TEST(Duplicates, TheSymmetryTestSeesAMirrorImage)
{
    const TestMolecule gauche = chain("CCCF", {65});
    const Job job = readyToSearch(gauche);
    // The fluorine rules out reversal, which leaves the mirror image as the one way to match. The
    // mirror of 65 is -65, and -90 is 25 degrees away from it.
    EXPECT_TRUE(getSymSimm(*job, gauche.xyz, gauche.mirrored().movedRigidly().xyz, {}));
    EXPECT_FALSE(getSymSimm(*job, gauche.xyz, chain("CCCF", {-90}).xyz, {}));
    EXPECT_EQ(rigidAlignDegenDup(*job, gauche.xyz, gauche.mirrored().xyz, 0, 0.25), 3);
}

TEST(Duplicates, TheSymmetryTestSeesMirrorImagesOfChainsAndTellsOtherConformersApart)
{
    // A quick distance test spares most runs of the point-group search, and must never overrule it: the
    // images here miss by up to 0.2 mA a coordinate, at long distances too.
    const struct {
        const char* smiles;
        std::initializer_list<double> torsions;
    } cases[] = {
        {"CCCF", {65}},
        {"CCCCCCCC", {65, 180, -65, 180, 65}},
        {"CCCCOCCN", {70, -170, 60, 180, -65}},
        {"CCCCCCCCCCCC", {180, 65, 180, 180, -65, 180, 70, 180, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smiles);
        const TestMolecule a = chain(c.smiles, c.torsions);
        const Job job = readyToSearch(a);
        for (unsigned seed : {1, 2, 3})
            EXPECT_TRUE(
                getSymSimm(*job, a.xyz, a.mirrored().displaced(0.0002, seed).movedRigidly(seed).xyz, {}));
        std::vector<double> turned(c.torsions);
        // For example 65 becomes 185, which is neither the same torsion nor its mirror image at
        // -65. The other torsions stay as they were, so the two conformers differ at one end of
        // the chain.
        turned.back() += 120;
        TestMolecule other = a;
        const int last = static_cast<int>(turned.size()) - 1;
        other.setTorsion(a.heavyAtom(last), a.heavyAtom(last + 1), a.heavyAtom(last + 2),
                         a.heavyAtom(last + 3), turned.back());
        EXPECT_FALSE(getSymSimm(*job, a.xyz, other.xyz, {}));
    }
}

TEST(Duplicates, TorsionDifferencesGoRoundAndThroughEquivalentAtoms)
{
    const TestMolecule a = chain("CCCC", {175}), b = chain("CCCC", {-170});
    // The short way from 175 to -170 leads through 180 and is 15 degrees, not 345.
    EXPECT_NEAR(toDegrees(getMolSim(*readyToSearch(a), a.xyz, b.xyz)), 15, 1e-9);

    const TestMolecule branched = chain("CCC(C)C", {180});
    const int methyl = branched.heavyAtom(3), otherMethyl = branched.heavyAtom(4);
    std::vector<Vec3> exchanged = branched.xyz;
    // Swapping the two methyl carbons leaves the shape as it was and changes just the numbering.
    // Compared atom by atom, the torsions then seem far apart; a mapping row or the lists of
    // equivalents bring the difference back to 0.
    std::swap(exchanged[methyl], exchanged[otherMethyl]);
    EquivalentLists equivalents(branched.atomCount());
    equivalents[methyl] = {otherMethyl};
    equivalents[otherMethyl] = {methyl};
    const Job job = readyToSearch(branched);
    EXPECT_GT(getDynconSym(*job, branched.xyz, exchanged, {}), toRadians(100));
    EXPECT_NEAR(getDynconSym(*job, branched.xyz, exchanged, degenMappingsOf(*job).rows.at(0)), 0, 1e-12);
    EXPECT_NEAR(getDynconDegSym(*job, branched.xyz, exchanged, equivalents), 0, 1e-12);
}

TEST(EquivalentAtoms, EveryRowIsAnotherAutomorphismOfTheSkeleton)
{
    // The identity is not counted. Neopentane has 4! = 24 orderings of its methyls and so 23 rows,
    // triethylamine 3! - 1 = 5, and cyclooctane 8 rotations times 2 directions less 1 = 15.
    const struct {
        const char* smiles;
        int rows;
    } cases[] = {
        {"CCN(CC)CC", 5},   {"CCO", 0},
        {"CCC", 1},         {"OCCO", 1},
        {"CC(C)(C)C", 23},  {"C1CCCCC1", 0}, // 720 orderings are too many
        {"C1CCCCCCC1", 15}, {"C1CCCCCCCCCCCC1", 0},
    };
    const CapturedOutput output;
    for (const auto& [smiles, rowCount] : cases) {
        SCOPED_TRACE(smiles);
        const Job job(fromSmiles(smiles));
        EXPECT_EQ(findDegenMappings(*job), rowCount);
        const auto& rows = degenMappingsOf(*job).rows;
        EXPECT_EQ(std::set(rows.begin(), rows.end()).size(), rows.size());
        for (const std::vector<int>& row : rows) {
            // A sorted row would be the identity, which maps each atom to itself.
            EXPECT_FALSE(std::ranges::is_sorted(row));
            for (const MmBond& bond : job->bonds) {
                // The product 6 * 1 marks a bond from carbon to hydrogen, whose hydrogens need not
                // follow their carbon in a row. The O-H bonds of OCCO give 8 and are checked.
                const bool isCH = job->atomicNumbers[bond.atom1] * job->atomicNumbers[bond.atom2] == 6;
                EXPECT_TRUE(isCH || getBond(*job, row[bond.atom1], row[bond.atom2]));
            }
        }
    }
    // The whole output is compared, so the warning must come exactly once over all the molecules.
    EXPECT_EQ(output.text(), "Warning: more symmetry than expected in duplicate checker.\n");
}

} // namespace
} // namespace zq::test
