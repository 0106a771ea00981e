/*
 * Checks what becomes of atoms that no MMFF94 type fits and that get an X type instead. The shape
 * classes are first tested alone, on bare lists of bond directions. The later tests build whole
 * molecules, some of them fluorides laid out along the same lists, and type them through
 * TypedMolecule. They then read labels, type numbers, properties and bonds from its ff, and
 * messages from its output.
 */
#include "mechanics3/typing/x_types.hpp"

#include "mechanics3/typing/coordination_class.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zq::test {
namespace {

using Shape = std::vector<Vec3>;

const Shape trigonal{{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}};
// These vectors have length √3 and not 1, so fluoride() puts their fluorines at about 2.77 instead
// of 1.6.
const Shape tetrahedron{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
const Shape square{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};

// Works on its own copy and appends the axis last, so in a bipyramid the equatorial fluorines are
// atoms 1 to 3 and the axial ones 4 and 5.
Shape withAxis(Shape shape)
{
    shape.insert(shape.end(), {{0, 0, 1}, {0, 0, -1}});
    return shape;
}

/// Atom 0 with a fluorine in each direction.
TestMolecule fluoride(int element, const Shape& shape)
{
    TestMolecule molecule;
    molecule.addAtom(element, {});
    for (Vec3 direction : shape)
        molecule.bonds.push_back({0, molecule.addAtom(9, 1.6 * direction)});
    return molecule;
}

TEST(CoordinationClass, OfIdealShapes)
{
    // The angles matter as well as the count: two opposite neighbours give 2 but two at a right
    // angle give 4, and four give 4 as a tetrahedron but 6 in a plane.
    const std::pair<Shape, int> cases[] = {
        {{}, 0},
        {{{1, 0, 0}}, 1},
        {withAxis({}), 2},
        {{{1, 0, 0}, {0, 1, 0}}, 4},
        {trigonal, 3},
        {Shape(tetrahedron.begin(), tetrahedron.end() - 1), 4},
        {tetrahedron, 4},
        {withAxis({trigonal[0], trigonal[1]}), 5},
        {withAxis(trigonal), 5},
        {square, 6},
        {withAxis(square), 6},
        {Shape(10, Vec3{1, 0, 0}), 50},
    };
    for (const auto& test : cases)
        EXPECT_EQ(get_iax_hint(test.first), test.second) << "case " << &test - cases;
    EXPECT_EQ(get_iax_hint(tetrahedron, hypervalentMode), 6);
}

TEST(XTypes, AreNamedForElementAndShape)
{
    // A label is the element's symbol followed by its shape. The hint X4 overrides the flat shape
    // measured for boron, and the same square gives 6 for platinum but 4 for tin.
    const struct {
        int element;
        Shape shape;
        const char *hint, *label;
    } cases[] = {
        {5, trigonal, "", "B.3_"}, {5, trigonal, "X4", "B.4_"},          {78, square, "", "Pt.6_"},
        {50, square, "", "Sn.4_"}, {15, withAxis(trigonal), "", "P.5_"}, {26, square, "x50", "Fe.D0"},
    };
    for (const auto& [element, shape, hint, label] : cases) {
        TypedMolecule molecule(fluoride(element, shape));
        if (*hint)
            molecule.hint(0, hint);
        ASSERT_EQ(molecule.type(), Status::Ok);
        EXPECT_EQ(molecule.ff.typeLabels[0].view(), label);
        EXPECT_FALSE(molecule.printed("hint")) << molecule.output;
    }
}

TEST(XTypes, LikeAtomsShareOneAndEachMoleculeStartsAfresh)
{
    const int first = mmffParameters()->aProps.lastType() + 1;
    for (int round = 0; round < 2; ++round) {
        TypedMolecule molecule("[BH2]C([BH2])B=O");
        molecule.setLevel(3);
        ASSERT_EQ(molecule.type(), Status::Ok);
        // The first two borons have like surroundings and share a number, while the one bonded to
        // oxygen gets the next. The count below is of atoms, hence 3 and not 2. Equal numbers in
        // the second round show that none were carried over.
        EXPECT_EQ(molecule.heavyAtomTypes(), (std::vector{first, 1, first, first + 1, 7}));
        EXPECT_EQ(molecule.ff.xTypedAtomCount, 3);
        EXPECT_TRUE(molecule.printed("  Unknown atom type A1 (1).  Using X-type\n"));

        // This boron has two neighbours, carbon by a single bond and oxygen by a double one, which
        // gives crd 2, val 3 and mltb 2.
        const TypeProps& props = molecule.ff.aProps[first + 1];
        EXPECT_EQ((std::vector{props.anum, props.crd, props.val, props.mltb, props.sbmb}),
                  (std::vector{5, 2, 3, 2, 1}));
        // The MMFF combination rule must give back twice boron's radius and the generic well depth.
        const double rStar = props.vdwA * std::pow(props.alpha, 0.25);
        EXPECT_DOUBLE_EQ(rStar, 3.48);
        // The rule is applied to two atoms of this same type, so its products become squares and
        // its two roots add up to twice one root.
        EXPECT_NEAR(181.16 * std::pow(props.vdwG * props.alpha, 2) /
                        (2 * std::sqrt(props.alpha / props.vdwN) * std::pow(rStar, 6)),
                    0.12, 1e-12);
    }
}

TEST(XTypes, ABipyramidGetsDelocalisedEquatorialBonds)
{
    TypedMolecule molecule(fluoride(15, withAxis(trigonal)));
    EXPECT_EQ(molecule.type(), Status::Ok);
    for (int fluorine = 1; fluorine <= 5; ++fluorine)
        EXPECT_EQ(molecule.ff.bondTable.type(0, fluorine),
                  fluorine <= 3 ? BondType::Aromatic : BondType::Single);
}

TEST(XTypes, RunningOutOfThemFailsTheTyping)
{
    // Each atom of these diatomics has its own pair of elements.
    TestMolecule zoo;
    // Gives 15 · 14 / 2 = 105 pairs, or 210 atoms, which is 20 more than the limit. All pairs lie
    // on the same two points, so only the bond list tells them apart.
    for (int a = 57; a < 72; ++a)
        for (int b = 57; b < a; ++b)
            zoo.bonds.push_back({zoo.addAtom(a, {}), zoo.addAtom(b, {2, 0, 0})});
    TypedMolecule molecule(zoo);
    EXPECT_EQ(molecule.type(), Status::TypingFailed);
    EXPECT_TRUE(molecule.printed("300 maximum MMFF types, 190 maximum x-types"));
    // Every atom differs from all others in its element or its partner's, so the 191st is left over.
    EXPECT_TRUE(
        molecule.printed("  Unable to type atom A191 (191): no MMFF94 type fits it and no X type is left"
                         " for it\n"))
        << molecule.output;
}

} // namespace
} // namespace zq::test
