/*
 * Checks the SYBYL types and labels given to whole molecules, the conversions between type
 * numbers, elements and labels, and the group labels and ring-bond counts of xtoMM4pre. Molecules
 * are typed first, and their heavy-atom labels are then joined into one string and compared with
 * the expected text. Labels keep their padding blanks, so these count in the comparison.
 */
#include "mechanics3/typing/sybyl_typer.hpp"
#include "mechanics3/typing/sybyl_types.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <zqmin/force_fields.h>

#include <gmock/gmock.h>

#include <tuple>

namespace zq::test {
namespace {

using testing::ElementsAre;

// labelOf gets the atom's number among all atoms, hydrogens included. A bar follows each label, so
// an empty one still shows, as in "||||".
std::string heavyAtomLabels(const MmMolecule& m, auto labelOf)
{
    std::string text;
    for (int atom = 0; atom < m.natoms(); ++atom)
        if (m.atomicNumbers[atom] != 1)
            text += std::string(labelOf(atom)) + '|';
    return text;
}

TEST(SybylTyper, TypesFollowTheBondsAsDrawn)
{
    // Aromatic types come from aromatic bonds alone: the ring drawn with ':' gets C.ar, while
    // pyridine drawn with alternating bonds gets C.2 and N.2.
    const std::pair<const char*, const char*> cases[] = {
        {"NC:1:C:C:C:C:C:1", "N.pl3|C.ar|C.ar|C.ar|C.ar|C.ar|C.ar|"},
        {"C1=CC=NC=C1", "C.2 |C.2 |C.2 |N.2 |C.2 |C.2 |"},
        {"CN(C)C", "C.3 |N.3 |C.3 |C.3 |"},
        {"NC(=O)C[NH3+]", "N.am|C.2 |O.2 |C.3 |N.4 |"},
        {"NC=CC#N", "N.pl3|C.2 |C.2 |C.1 |N.1 |"},
        {"ClS(=O)(=O)SS(=O)P", "Cl  |S.O2|O.2 |O.2 |S.3 |S.O |O.2 |P.3 |"},
        {"OP(=O)(O)O", "O.3 |P.4_|O.2 |O.3 |O.3 |"},
        {"C=C=C.[Na+]", "C.2 |C.2_|C.2 |Na.0_|"},
    };
    for (const auto& [smiles, expected] : cases) {
        TypedMolecule molecule(smiles);
        ASSERT_EQ(mmxtosybyl_(typingInput(molecule.m), molecule.ff), Status::Ok) << smiles;
        EXPECT_EQ(heavyAtomLabels(molecule.m, [&](int atom) { return molecule.ff.typeLabels[atom].view(); }),
                  expected);
    }
}

TEST(SybylTyper, XTypesKeepTheirElementAndShapeAndDummiesAreLigandPoints)
{
    TestMolecule molecule = fromSmiles("C[Se]C");
    molecule = molecule.reordered([&] {
        // addAtom returns the new atom's number, which is also the number of atoms before it.
        // Listing it first and then 0 up to it moves the dummy to the front.
        std::vector<int> order{molecule.addAtom(0, {9, 9, 9})};
        for (int atom = 0; atom < order[0]; ++atom)
            order.push_back(atom);
        return order;
    }());
    TypedMolecule typed(molecule);
    ASSERT_EQ(mmxtosybyl_(typingInput(typed.m), typed.ff), Status::Ok);
    // Selenium gets the created type 101, and the two lines below read its element and shape back
    // from that number.
    EXPECT_THAT(typed.heavyAtomTypes(), ElementsAre(-7, 1, 101, 1));
    EXPECT_EQ(isyb2an_(101, typed.ff.aProps), 34);
    EXPECT_EQ(isyb2x_(101, typed.ff.aProps), coordination::tetrahedral);
}

TEST(SybylTypes, DefaultHintsAndLabels)
{
    const int elements[] = {26, 17, 7, 1, 0, 6};
    // A zero asks for the element's default, and the -3 given for the carbon has to stay. The
    // dummy's hint remains 0.
    int hints[] = {0, 0, 0, 0, 0, -3};
    check_free_standing(DefaultHints::Sybyl, hints, elements);
    EXPECT_THAT(hints, ElementsAre(32, 15, 5, 13, 0, -3));

    const int types[] = {-6, 15, 5, 50, 5, 40};
    char labels[6][8];
    labelSybyl(6, types, elements, labels[0]);
    // The label depends on type and element together: type 5 reads N.3 on nitrogen but Du.5_ on
    // the dummy.
    EXPECT_THAT(std::vector<std::string>(labels, labels + 6),
                ElementsAre("Fe.6_", "Cl", "N.3", "H.D0", "Du.5_", "C.40_"));
    EXPECT_EQ(labelSyb1(40, 6), TypeName("C.-40_"));
}

TEST(Mm4Pretyper, LabelsDelocalisedGroupsAndCountsFlexibleRingBonds)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"CC(=O)[O-]", "|C+|O|O-|", 0}, {"C[N+](=O)[O-]", "|N+|O|O-|", 0}, {"CC(=O)O", "||||", 0},
        {"C1CCCCC1", "||||||", 3},      {"C1=CCCCC1", "||||||", 2},        {"C1CCOCC1", "||||||", 1},
        {"C1CCC2CC2C1", "|||||||", 2},
    };
    for (const auto& [smiles, expected, flexible] : cases) {
        TypedMolecule molecule(smiles);
        char labels[32][8];
        // The count is a request on the way in and the answer on the way out: 1 asks for it, and
        // with 0 the variable stays at 0.
        int count = 1, unasked = 0;
        ASSERT_EQ(xtoMM4pre(&molecule.m, labels[0], &count), 0);
        EXPECT_EQ(heavyAtomLabels(molecule.m, [&](int atom) { return labels[atom]; }), expected);
        EXPECT_EQ(count, flexible) << smiles;
        xtoMM4pre(&molecule.m, labels[0], &unasked);
        EXPECT_EQ(unasked, 0);
    }
}

} // namespace
} // namespace zq::test
