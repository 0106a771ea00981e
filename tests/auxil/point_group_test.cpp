/*
 * Tests the detection of molecular point groups, and the conversion of group names and of matrices
 * to axis and angle. A catalogue of shapes, most of them grown from a few seed atoms by generating
 * operations, gives the expected name and number of operations; the tests feed these shapes in as
 * they are, tumbled, or with noise. expectSound judges a result on its own terms, as a rigid
 * motion plus a group that acts on the atoms, so it also serves where the expected group is not
 * fixed. Random numbers come from fixed seeds, so a failure can be repeated.
 */
#include "property/auxil/group_code.hpp"
#include "property/auxil/symmetry_operations.hpp"
#include "tests/auxil/shapes.hpp"
#include "tests/support/captured_output.hpp"

#include <zqmin/symmetry.h>

#include <gmock/gmock.h>

#include <limits>
#include <map>
#include <string>
#include <thread>

namespace zq::test {
namespace {

using testing::HasSubstr;

// Shared by the detection tests except WaterStaysC2v, which sets its own. The noise levels below
// are to be read against it: 1e-5 is far under it, 3e-3 is near enough to cost operations.
constexpr double tolerance = 0.008;

struct KnownGroup {
    const char* name;
    Shape shape;
    // In display form, padded with blanks to three characters, because it is compared as a whole
    // string.
    const char* group;
    // Counts the identity, so no symmetry means 1. A linear molecule has infinitely many
    // operations; 5 is the size of the finite list that stands for them.
    int operations;
};

std::vector<KnownGroup> knownGroups()
{
    // Two points in general position, off the axes and mirrors of the generators. Both are needed:
    // three copies of `a` alone under turnZ(3) form a flat triangle, which is D3h, while `b` at
    // another height and angle leaves only C3.
    const Vec3 a{1.1, 0.3, 0.7}, b{0.4, 1.9, 1.3};
    return {
        {"water", water(), "C2v", 4},
        {"ammonia", grown({{7, {}}, {1, {0.94, 0, 0.38}}}, {turnZ(3)}), "C3v", 6},
        {"ethene", grown({{6, {0, 0, 0.67}}, {1, {0.92, 0, 1.23}}}, {flipX, flipZ}), "D2h", 8},
        {"benzene", benzene(), "D6h", 24},
        {"staggered ethane", ethane(inversion), "D3d", 12},
        {"eclipsed ethane", ethane(flipZ), "D3h", 12},
        {"allene", grown({{6, {}}, {6, {0, 0, 1.31}}, {1, {0.93, 0, 1.87}}}, {flipZ * turnZ(4)}), "D2d", 8},
        {"hydrogen peroxide", grown({{8, {0.73, 0, 0}}, {1, {0.89, 0.79, 0.52}}}, {turnZ(2)}), "C2 ", 2},
        {"methanol",
         grown({{6, {}},
                {8, {1.42, 0, 0}},
                {1, {1.73, 0.91, 0}},
                {1, {-0.33, -1.04, 0}},
                {1, {-0.4, 0.49, 0.89}}},
               {flipZ}),
         "Cs ", 2},
        {"methane", methane(), "Td ", 24},
        {"neopentane",
         grown({{6, {}}, {6, {0.89, 0.89, 0.89}}, {1, {1.53, 1.53, 0.27}}}, {turnZ(2), cycleAxes, swapXY}),
         "Td ", 24},
        {"sulfur hexafluoride", sulfurHexafluoride(), "Oh ", 48},
        {"carbon dioxide", carbonDioxide(), "Dih", 5},
        {"hydrogen cyanide", grown({{1, {0, 0, -1.07}}, {6, {}}, {7, {0, 0, 1.16}}}), "Civ", 5},
        {"hypochlorous acid", grown({{8, {}}, {17, {1.69, 0, 0}}, {1, {-0.2, 0.94, 0}}}), "Cs ", 2},
        {"diazene", grown({{7, {0.62, 0, 0}}, {1, {0.92, 0.98, 0}}}, {turnZ(2)}), "C2h", 4},
        {"boric acid", grown({{5, {}}, {8, {1.37, 0, 0}}, {1, {1.75, 0.89, 0}}}, {turnZ(3)}), "C3h", 6},
        {"ferrocene", grown({{26, {}}, {6, {1.21, 0, 1.66}}}, {turnZ(5), inversion}), "D5d", 20},
        {"sulfur crown", grown({{16, {2.35, 0, 0.5}}}, {flipZ * turnZ(8)}), "D4d", 16},
        {"no symmetry", grown({{6, {}}, {7, a}, {8, b}, {9, {-1, 0.2, 0.9}}}), "C1 ", 1},
        {"centre only", grown({{7, a}, {8, b}, {9, {-1, 0.2, 0.9}}}, {inversion}), "Ci ", 2},
        {"propeller", grown({{7, a}, {8, b}}, {turnZ(3)}), "C3 ", 3},
        {"four-fold alternating", grown({{7, a}, {8, b}}, {flipZ * turnZ(4)}), "S4 ", 4},
        {"twisted", grown({{7, a}, {8, b}}, {turnZ(2), -flipX}), "D2 ", 4},
    };
}

/// The atoms were moved as a rigid body, never mirrored, and the operations are a group that acts on them.
void expectSound(const Shape& shape, const DetectedSymmetry& found, double misfit)
{
    // Compares matrices only; how far the atoms may be off is the separate `misfit`, which callers
    // raise for noisy shapes.
    const auto same = [](const Mat3& a, const Mat3& b) { return match(a, b, 1e-10); };
    const std::vector<SymmetryOperation>& operations = found.symmetry.symOps;
    ASSERT_TRUE(same(found.rotation * transposed(found.rotation), Mat3::identity()));
    // An orthogonal matrix may still be a reflection. The positive determinant rules that out, so
    // a chiral molecule keeps its hand.
    ASSERT_GT(determinant(found.rotation), 0);
    // The atoms keep their order, and the new origin is the centroid of the bare positions:
    // elements do not weigh in.
    for (int atom = 0; atom < shape.size(); ++atom)
        ASSERT_LT(distance(found.xyz[atom], found.rotation * (shape.xyz[atom] - centroid(shape.xyz))), 5e-11);

    ASSERT_EQ(operations[0].matrix, Mat3::identity());
    for (const SymmetryOperation& a : operations) {
        ASSERT_TRUE(same(a.matrix * transposed(a.matrix), Mat3::identity()));
        for (int atom = 0; atom < shape.size(); ++atom) {
            // image[atom] is the atom onto which the operation carries `atom`. at() throws for an
            // index outside the shape, where [] would read past the end.
            ASSERT_EQ(shape.elements.at(a.image[atom]), shape.elements[atom]);
            ASSERT_LT(distance(a.matrix * found.xyz[atom], found.xyz[a.image[atom]]), misfit);
        }
        // The finite list for a linear group need not contain the product of two of its members,
        // so closure is not asked of it.
        if (found.symmetry.pointGroup.isLinear())
            continue;
        for (const SymmetryOperation& b : operations) {
            const Mat3 product = a.matrix * b.matrix;
            const auto isProduct = [&](const SymmetryOperation& c) { return same(c.matrix, product); };
            // Exactly one match proves two things: none would mean the set is not closed, and two
            // that an operation is listed twice. A finite closed set of invertible matrices also
            // holds the inverses, so this is enough for a group.
            ASSERT_EQ(std::ranges::count_if(operations, isProduct), 1);
        }
    }
}

TEST(PointGroup, IsFoundInAnyOrientationAndAtomOrder)
{
    Random random(1);
    for (const KnownGroup& known : knownGroups())
        for (int trial = 0; trial < 30; ++trial) {
            SCOPED_TRACE(known.name);
            // The first trial takes the shape as built, with its axes along the coordinate axes;
            // the rest are tumbled.
            const Shape shape = trial == 0 ? known.shape : tumbled(known.shape, random);
            const DetectedSymmetry found = detectSymmetry(shape.elements, shape.xyz, tolerance);
            EXPECT_EQ(displayForm(found.symmetry.pointGroup), known.group);
            EXPECT_EQ(found.symmetry.nSymOps(), known.operations);
            expectSound(shape, found, 1e-9);
        }
}

TEST(PointGroup, SurvivesSlightNoise)
{
    Random random(2);
    for (const KnownGroup& known : knownGroups()) {
        const Shape shape = tumbled(known.shape, random, 1e-5);
        // Such small noise must not cost a single operation.
        EXPECT_EQ(detectSymmetry(shape.elements, shape.xyz, tolerance).symmetry.nSymOps(), known.operations)
            << known.name;
    }
}

TEST(PointGroup, MarginalGeometriesFallToASubgroup)
{
    Random random(3);
    int reduced = 0;
    for (const KnownGroup& known : knownGroups())
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(known.name);
            const Shape shape = tumbled(known.shape, random, trial % 2 ? 1e-3 : 2e-3);
            // A fresh capture for each trial, so the message checked below belongs to this shape.
            CapturedOutput output;
            const DetectedSymmetry found = detectSymmetry(shape.elements, shape.xyz, tolerance);
            // The operations are exact matrices while the atoms are not, so the atoms may miss
            // their images by far more than in the noiseless tests.
            expectSound(shape, found, 0.05);
            if (found.removedOperations == 0)
                continue;
            ++reduced;
            const std::string count = std::to_string(found.removedOperations);
            EXPECT_THAT(output.text(), HasSubstr("atoms.  Removing " + count + " operations. \n"));
        }
    // Guards against an empty success: if no trial of the 480 lost an operation, the message check
    // above would never run.
    EXPECT_GT(reduced, 10);
}

/// The order of a group from its name alone (Cotton, Chemical Applications of Group Theory, ch. 3).
int textbookOrder(std::string name)
{
    // Takes off the padding, so "C2 " is read as "C2".
    name.erase(name.find_last_not_of(' ') + 1);
    // Names without a number to read. "TH" is listed beside "Th" because the display form keeps
    // its capitals.
    const std::map<std::string, int> fixed{{"C1", 1},  {"Cs", 2},  {"Ci", 2},  {"T", 12},
                                           {"Td", 24}, {"Th", 24}, {"TH", 24}, {"O", 24},
                                           {"Oh", 48}, {"I", 60},  {"Ih", 120}};
    if (const auto found = fixed.find(name); found != fixed.end())
        return found->second;
    std::size_t digits = 0;
    const int n = std::stoi(name.substr(1), &digits);
    const std::string suffix = name.substr(1 + digits);
    const int perAxis = name[0] == 'D' ? 2 : 1;
    // D3h gives 2 * 3 * 2 = 12, C2v gives 1 * 2 * 2 = 4 and S4 gives 4. Any suffix, h, v or d,
    // doubles the order.
    return (name[0] == 'S' ? 1 : perAxis) * n * (suffix.empty() ? 1 : 2);
}

TEST(PointGroup, GroupsBeyondTheMethodGiveSoundSubgroups)
{
    // Three unequal, nonzero coordinates keep this point off the axes and mirrors of the cubic
    // groups. Its images under turnZ(2) and cycleAxes are therefore 12 separate atoms, which leave
    // T and nothing higher.
    const Vec3 general{0.5, 1.1, 1.9};
    const Shape shapes[] = {
        ethane(turnZ(17) * -flipX),                                                    // D3
        grown({{6, {0.89, 0.89, 0.89}}, {6, {1.78, 0, 0}}}, {turnZ(2), cycleAxes}),    // adamantane
        grown({{6, {0.78, 0.78, 0.78}}, {1, {1.41, 1.41, 1.41}}}, {flipX, cycleAxes}), // cubane
        grown({{7, {0, 1, 2.3}}}, {flipX, cycleAxes}),                                 // Th
        grown({{6, {1, 1, 1}}, {9, general}}, {turnZ(2), cycleAxes}),                  // T
        grown({{6, {1, 0, 0}}, {9, general}}, {turnZ(4), cycleAxes}),                  // O
        grown({{6, {4, 0, 0}}}, {turnZ(16)}),                                          // 64 operations
    };
    Random random(4);
    const CapturedOutput quiet;
    for (const Shape& exact : shapes)
        for (int trial = 0; trial < 10; ++trial) {
            const Shape shape = trial == 0 ? exact : tumbled(exact, random);
            const DetectedSymmetry found = detectSymmetry(shape.elements, shape.xyz, tolerance);
            expectSound(shape, found, 0.02);
            const std::string name = displayForm(found.symmetry.pointGroup);
            // Where the search gave up a group, only the soundness of what is left is tested;
            // otherwise the name must account for each operation.
            if (!found.abandoned) {
                EXPECT_EQ(found.symmetry.nSymOps(), textbookOrder(name)) << name;
            }
        }
}

TEST(PointGroup, IcosahedronDefaultsToS10WithAMessage)
{
    // The corners of an icosahedron: (0, 1, 1.618) with its sign changes and cyclic shifts makes 4
    // * 3 = 12 atoms.
    const Shape shape = grown({{5, {0, 1, (1 + std::sqrt(5.0)) / 2}}}, {flipY, cycleAxes});
    CapturedOutput output;
    const DetectedSymmetry found = detectSymmetry(shape.elements, shape.xyz, tolerance);
    EXPECT_EQ(output.take(), "  Problems finding IH\n  ...Defaulting to S2N\n");
    EXPECT_EQ(displayForm(found.symmetry.pointGroup), "S10");
    EXPECT_EQ(found.symmetry.nSymOps(), 10);
    // The quiet variant reports the group it gave up in its result instead of printing. The take()
    // above emptied the capture, so the last check sees only what this call wrote.
    EXPECT_EQ(detectSymmetryQuietly(shape.elements, shape.xyz, tolerance).abandoned, GroupCode::Ih);
    EXPECT_EQ(output.take(), "");
}

TEST(PointGroup, CallersFrameIsKeptWhereItServes)
{
    for (const Shape& shape : {water(), grown({{6, {0, 0, 0.67}}, {1, {0.92, 0, 1.23}}}, {flipX, flipZ})}) {
        const DetectedSymmetry first = detectSymmetry(shape.elements, shape.xyz, tolerance);
        // Coordinates that already are in the frame of an earlier result must not be turned again.
        EXPECT_TRUE(
            match(detectSymmetry(shape.elements, first.xyz, tolerance).rotation, Mat3::identity(), 1e-12));
    }
    // The standard orientation has the heavy atoms at negative x; a half-turn away from it will do for Cnv.
    const Shape pyramid = grown({{9, {1.36, 0, 0.77}}, {15, {}}}, {turnZ(3)});
    // Atom 0 starts at x = 1.36, so a negative x shows that the quiet variant did turn the
    // molecule, whereas detectSymmetry below leaves it alone.
    EXPECT_LT(detectSymmetryQuietly(pyramid.elements, pyramid.xyz, tolerance).xyz[0].x, 0);
    const DetectedSymmetry found = detectSymmetry(pyramid.elements, pyramid.xyz, tolerance);
    // Compared without tolerance: the frame is to be kept, not recomputed to within rounding.
    EXPECT_EQ(found.rotation, Mat3::identity());
    expectSound(pyramid, found, 1e-9);
}

TEST(PointGroup, DegenerateInputIsC1)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // No atoms, one atom, and a coordinate that is NaN, for which comparisons with a tolerance are
    // false. Each must end in the trivial group.
    for (const Shape& shape :
         {Shape{}, grown({{18, {1, 2, 3}}}), grown({{6, {}}, {7, {nan, 0, 0}}, {8, xAxis}})})
        EXPECT_TRUE(detectSymmetry(shape.elements, shape.xyz, tolerance).symmetry.isTrivial());
}

TEST(PointGroupThreads, DetectionsDoNotDisturbEachOther)
{
    std::vector<std::jthread> workers;
    for (const KnownGroup& known : knownGroups())
        workers.emplace_back([known] {
            const auto found = detectSymmetryQuietly(known.shape.elements, known.shape.xyz, tolerance);
            EXPECT_EQ(found.symmetry.nSymOps(), known.operations);
        });
}

TEST(GroupCode, DisplayFormsReadBack)
{
    // The order fills in the N of the stored code: "S2N" with 3 is S6, as 2 * 3 = 6. Codes without
    // an N ignore it.
    const struct {
        const char* stored;
        int order;
        const char* shown;
    } cases[] = {{"C1 ", 1, "C1 "}, {"CS ", 1, "Cs "}, {"CN ", 3, "C3 "},  {"S2N", 3, "S6 "},
                 {"CNH", 2, "C2h"}, {"DND", 2, "D2d"}, {"DN ", 12, "D12"}, {"TH ", 2, "TH "},
                 {"O  ", 4, "O  "}, {"KH ", 1, "Kh "}, {"CIV", 1, "Civ"},  {"DIH", 1, "Dih"}};
    for (auto [stored, order, shown] : cases) {
        // The '?' occupies the place of the terminator. EXPECT_STREQ holds only if prettygroup_
        // overwrites it with a null character.
        std::string code = std::string(stored) + "?";
        prettygroup_(code.data(), order);
        // A second call must leave the finished form as it is.
        prettygroup_(code.data(), order);
        EXPECT_STREQ(code.c_str(), shown);
        EXPECT_EQ(storedForm(parseGroupCode(shown)), stored);
    }
    char code[] = "DNH?";
    const int ten = 10;
    // The last argument is the length of the text. At 4 the code stays untouched; at 3 it is
    // rewritten in place without a terminator, so the '?' survives. D10h does not fit in three
    // characters and loses its h.
    prettygroupf_(code, &ten, 4);
    EXPECT_STREQ(code, "DNH?");
    prettygroupf_(code, &ten, 3);
    EXPECT_STREQ(code, "D10?");
}

TEST(AxisAngle, IsReadFromProperAndImproperMatrices)
{
    const Vec3 skew = normalized({1, -2, 3});
    // The scale carries size and handedness: 2 for a doubled rotation, -1 for a mirror across the
    // axis combined with a turn about it. A turn by 0.7 about -skew is the same as one by -0.7
    // about skew, and the second form is expected.
    const struct {
        Mat3 action;
        Vec3 axis;
        double angle, scale;
    } cases[] = {{Mat3::identity(), zAxis, 0, 1},
                 {turnZ(2), zAxis, pi, 1},
                 {turnZ(-4), zAxis, -pi / 2, 1},
                 {2 * rotationAbout(-skew, 0.7), skew, -0.7, 2},
                 {rotationAbout(skew, -3.1), skew, -3.1, 1},
                 {flipY, yAxis, 0, -1},
                 {flipZ * turnZ(6), zAxis, pi / 3, -1}};
    for (const auto& expected : cases) {
        Vec3 axis;
        double angle = 0, scale = 0;
        rm2vec_(constFlat(expected.action.rows).data(), flat({&axis, 1}).data(), &angle, &scale);
        EXPECT_LT(distance(axis, expected.axis), 1e-9);
        EXPECT_NEAR(angle, expected.angle, 1e-9);
        EXPECT_NEAR(scale, expected.scale, 1e-9);
    }

    double mirror[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    double x = 0, y = 0, z = 0, angle = 1, scale = 0;
    convertMatrixAxisAngle(mirror, &x, &y, &z, &angle, &scale, 0);
    EXPECT_THAT((std::vector{x, y, z, angle, scale}), testing::ElementsAre(0, 1, 0, 0, -1));
    // The factor -1 is taken out of the 3 x 3 block: diag(1, -1, 1) becomes diag(-1, 1, -1), whose
    // determinant is +1. The last row, 5, 6, 7, 1, stays as it was.
    EXPECT_THAT(mirror, testing::ElementsAreArray({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 5, 6, 7, 1}));
}

/// Gaussian noise of standard deviation `sigma` on every coordinate (Box and Muller, 1958).
Shape jiggled(Shape shape, Random& random, double sigma)
{
    const auto normal = [&] {
        // The lower bound keeps the logarithm finite; at 1e-300 the square root is about 37.
        const double u = random.uniform(1e-300, 1), v = random.uniform(0, 1);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * pi * v);
    };
    for (Vec3& position : shape.xyz)
        position += sigma * Vec3{normal(), normal(), normal()};
    return shape;
}

// A tumbled geometry with noise near the tolerance loses some operations; the name must follow.
TEST(PointGroupNoise, TheNameAgreesWithTheOperations)
{
    Random random(11);
    int reduced = 0;
    for (const KnownGroup& known : knownGroups()) {
        // textbookOrder needs a number in the name, which Civ and Dih lack. Looking for an 'i'
        // skips those, and Ci with them.
        if (known.shape.size() < 3 || std::string(known.group).find('i') != std::string::npos)
            continue;
        for (int trial = 0; trial < 20; ++trial) {
            const Shape shape = tumbled(known.shape, random, trial % 2 ? 1e-3 : 3e-3);
            const DetectedSymmetry found = detectSymmetryQuietly(shape.elements, shape.xyz, tolerance);
            reduced += found.removedOperations > 0;
            const std::string name = displayForm(found.symmetry.pointGroup);
            // A lost operation must change the name too: C2v with only 2 operations left would
            // fail here, as its name promises 4.
            EXPECT_EQ(found.symmetry.nSymOps(), textbookOrder(name)) << known.name << " as " << name;
        }
    }
    EXPECT_GT(reduced, 10);
}

TEST(PointGroupNoise, WaterStaysC2v)
{
    struct Case {
        double sigma, tolerance;
        int trials, least;
    };
    // At the smaller noise all 200 trials must succeed. Gaussian noise has no upper limit, so at
    // the larger one a single miss in 30 is allowed.
    for (const Case c : {Case{1e-4, 0.008, 200, 200}, Case{1e-3, 0.01, 30, 29}}) {
        // Seeded anew for each case, so the second does not depend on how many trials the first
        // ran.
        Random random(7);
        int right = 0;
        for (int trial = 0; trial < c.trials; ++trial) {
            const Shape shape = jiggled(tumbled(water(), random), random, c.sigma);
            const DetectedSymmetry found = detectSymmetryQuietly(shape.elements, shape.xyz, c.tolerance);
            right += displayForm(found.symmetry.pointGroup) == "C2v" && found.symmetry.nSymOps() == 4;
        }
        EXPECT_GE(right, c.least) << c.sigma << " at " << c.tolerance;
    }
}

} // namespace
} // namespace zq::test
