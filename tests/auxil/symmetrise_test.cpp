/*
 * Checks symmetry handling on molecules whose group is known from the way they were grown.
 * Detection comes first and yields a Symmetry and coordinates in a frame of its own;
 * findUniqueAtoms then completes that Symmetry, and symmetrise moves the atoms onto it. The search
 * tests instead feed coordinates back into symsearch_ until it reports no further step. The last
 * test runs detection and cleaning through the exported routines, with plain arrays and hidden
 * string lengths.
 */
#include "property/auxil/group_code.hpp"
#include "property/auxil/symmetrise.hpp"
#include "property/auxil/symmetry_operations.hpp"
#include "tests/auxil/shapes.hpp"
#include "tests/support/captured_output.hpp"

#include <zqmin/symmetry.h>

#include <gmock/gmock.h>

namespace zq::test {
namespace {

Symmetry symmetryOf(const Shape& shape)
{
    // The tolerance of 0.008 is far wider than the rounding errors of the grown shapes, so their
    // whole group is found.
    return detectSymmetry(shape.elements, shape.xyz, 0.008).symmetry;
}

TEST(UniqueAtoms, OneForEachOrbit)
{
    // The unique atoms are the seeds, since grown() puts these first and the lowest index stands
    // for its orbit. dof counts the internal coordinates that can change without lowering the
    // symmetry: 2 for water (bond length and angle), 3 for ethane (C-C, C-H and one angle). The
    // last shape has no symmetry, so all 3 * 4 - 6 = 6 remain.
    const struct {
        Shape shape;
        std::vector<int> unique;
        int dof;
    } cases[] = {{water(), {0, 1}, 2},
                 {benzene(), {0, 1}, 2},
                 {ethane(inversion), {0, 1}, 3},
                 {methane(), {0, 1}, 1},
                 {sulfurHexafluoride(), {0, 1}, 1},
                 {carbonDioxide(), {0, 1}, 1},
                 {grown({{8, {0.73, 0, 0}}, {1, {0.89, 0.79, 0.52}}}, {turnZ(2)}), {0, 1}, 4},
                 {grown({{1, -zAxis}, {6, {}}, {7, zAxis}}), {0, 1, 2}, 2},
                 {grown({{1, xAxis}, {6, {}}, {7, zAxis}, {8, {1, 1, 1}}}), {0, 1, 2, 3}, 6}};
    for (const auto& [shape, unique, dof] : cases) {
        Symmetry symmetry = symmetryOf(shape);
        SCOPED_TRACE(displayForm(symmetry.pointGroup));
        EXPECT_EQ(findUniqueAtoms(symmetry, shape.size()), Status::Ok);
        EXPECT_EQ(symmetry.symUnique, unique);
        EXPECT_EQ(symmetry.nSymDOF, dof);
    }
}

TEST(UniqueAtoms, BadInputIsReported)
{
    CapturedOutput output;
    Symmetry symmetry = symmetryOf(water());
    // The rest of the symmetry stays valid, so the replaced group code alone must cause the
    // refusal.
    symmetry.pointGroup.code = GroupCode::Kh;
    EXPECT_EQ(findUniqueAtoms(symmetry, 3), groupNotHandled);
    EXPECT_EQ(output.take(), "This Point Group symmetry not yet coded KH\n");

    // Images count from 1 and the table holds the row of a single atom, so neither 0 nor 7 names
    // an atom. dof starts at -1 to show that a failed call leaves it alone.
    const int one = 1, two = 2, wildImages[MM_MAX_SYMMETRY_OPERATIONS] = {0, 7};
    int dof = -1, nUnique = 0, unique = 0, status = 0;
    mmnumdof_(&one, &two, "CS ", &one, &dof, &nUnique, &unique, wildImages, nullptr, &status, 3);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(dof, -1);
    EXPECT_EQ(output.take(), "***ERROR***  Inexplicable error in NumDOF\n");
}

// An atom that lies within the tolerance of its axis, but further from it than snapping reaches, is put on
// it: the result has the symmetry exactly.
TEST(Symmetrise, PutsAtomsOnTheirElements)
{
    // The offsets are 0.003, 0.003 and about 0.0035 long, all within the 0.004 given to
    // symmetrise.
    for (const Vec3 offAxis : {Vec3{3e-3, 0, 0}, Vec3{0, 3e-3, 0}, Vec3{2.5e-3, -2.5e-3, 0}}) {
        const Shape shape = water();
        DetectedSymmetry found = detectSymmetryQuietly(shape.elements, shape.xyz, 0.008);
        // This fills in the orbits of found.symmetry, which is handed to symmetrise afterwards.
        ASSERT_EQ(findUniqueAtoms(found.symmetry, shape.size()), Status::Ok);
        const int oxygen = static_cast<int>(std::ranges::find(shape.elements, 8) - shape.elements.begin());
        // The shift is applied in the detected frame, where the twofold axis is z, so x and y
        // measure the distance from the axis.
        found.xyz[oxygen] += offAxis;
        symmetrise(found.symmetry, found.xyz, 0.004);
        // C2v has 4 operations; finding them all at 1e-9 shows that the hydrogens fit as well as
        // the oxygen.
        EXPECT_EQ(detectSymmetry(shape.elements, found.xyz, 1e-9).symmetry.nSymOps(), 4);
        EXPECT_LT(std::abs(found.xyz[oxygen].x), 1e-15);
        EXPECT_LT(std::abs(found.xyz[oxygen].y), 1e-15);
    }
}

TEST(SymmetrySearch, RepairsADisplacedAtomInTheCallersFrame)
{
    Random random(5);
    Shape shape = tumbled(benzene(), random);
    // An undistorted benzene already has its full group, so there is nothing to improve.
    EXPECT_FALSE(searchHigherSymmetry(shape.elements, shape.xyz).improvement);

    const auto hydrogen = std::ranges::find(shape.elements, 1) - shape.elements.begin();
    // The shift comes after tumbling, so the hydrogen has to be found by element and its outward
    // direction taken from the centroid.
    shape.xyz[hydrogen] += 5e-4 * normalized(shape.xyz[hydrogen] - centroid(shape.xyz));
    const CapturedOutput quiet;
    char first[4], second[4];
    int nOps1 = 0, nOps2 = 0, count = 0;
    double rms = 0, largest = 0;
    std::vector<Vec3> improved = shape.xyz;
    int rounds = 0;
    // The input is a copy because the same vector receives the output; the temporary lasts until
    // the call has returned. Each round starts from the coordinates of the one before. When the
    // loop ends, `first` names the group of the final coordinates.
    while (symsearch_(shape.size(), shape.elements.data(), constFlat(std::vector(improved)).data(), first,
                      &nOps1, &count, &count, flat(improved).data(), second, &nOps2, &count, &count, &rms,
                      &largest)) {
        // Bounds the loop, which would otherwise run on if the search kept reporting steps.
        ASSERT_LE(++rounds, 6);
        EXPECT_GT(nOps2, nOps1);
        EXPECT_LE(rms, largest);
        EXPECT_LT(largest, 1e-3);
    }
    EXPECT_GT(rounds, 0);
    EXPECT_STREQ(first, "D6h");
    EXPECT_EQ(detectSymmetry(shape.elements, improved, 1e-9).symmetry.nSymOps(), 24);
    // Comparing atom by atom works only because the result keeps the caller's position,
    // orientation and atom order.
    for (int atom = 0; atom < shape.size(); ++atom)
        EXPECT_LT(distance(improved[atom], shape.xyz[atom]), 1e-3);
}

// Whichever way the hydrogen moved, the search ends at the whole group, and takes at most one step on the
// way: that needs more tolerance than the search allows, and the step makes it exact.
TEST(SymmetrySearch, ClimbsToTheFullGroup)
{
    const CapturedOutput quiet;
    for (unsigned seed = 1; seed <= 10; ++seed)
        for (int direction = 0; direction < 3; ++direction) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", direction " << direction);
            Random random(seed);
            Shape shape = tumbled(benzene(), random);
            const Vec3 centre = centroid(shape.xyz);
            const auto hydrogen = std::ranges::find(shape.elements, 1) - shape.elements.begin();
            const Vec3 radial = normalized(shape.xyz[hydrogen] - centre);
            const Vec3 normal = normalized(cross(shape.xyz[0] - centre, shape.xyz[2] - centre));
            // Outwards, along the ring and out of its plane: the moves break different symmetry
            // elements, so the search sets out from different subgroups.
            const Vec3 moves[] = {radial, cross(normal, radial), normal};
            shape.xyz[hydrogen] += 5e-4 * moves[direction];

            char first[4], second[4];
            int nOps1 = 0, nOps2 = 0, count = 0, rounds = 0;
            double rms = 0, largest = 0;
            std::vector<Vec3> improved = shape.xyz;
            while (symsearch_(shape.size(), shape.elements.data(), constFlat(std::vector(improved)).data(),
                              first, &nOps1, &count, &count, flat(improved).data(), second, &nOps2, &count,
                              &count, &rms, &largest)) {
                ASSERT_LE(++rounds, 2) << first << " to " << second;
                EXPECT_GT(nOps2, nOps1);
                EXPECT_LT(largest, 1e-3);
            }
            EXPECT_STREQ(first, "D6h");
            // A bonded C-H pair is 2.48 - 1.39 = 1.09 apart and the next nearest about 2.15, so
            // the cutoff of 1.2 picks one carbon for each hydrogen. Six equal lengths show that
            // the displaced hydrogen is back in line with the others.
            std::vector<double> bonds;
            for (int atom = 0; atom < shape.size(); ++atom)
                if (shape.elements[atom] == 1)
                    for (int carbon = 0; carbon < shape.size(); ++carbon)
                        if (shape.elements[carbon] == 6 && distance(improved[atom], improved[carbon]) < 1.2)
                            bonds.push_back(distance(improved[atom], improved[carbon]));
            ASSERT_EQ(bonds.size(), 6u);
            EXPECT_NEAR(std::ranges::max(bonds), std::ranges::min(bonds), 1e-9);
        }
}

/// The layouts that a host sees: images from 1 and 48 to an atom, matrices by columns, operations as Mᵀr.
TEST(SymmetryForHosts, DetectionAndCleaningWorkOnPlainArrays)
{
    Random random(6);
    const Shape shape = tumbled(ethane(inversion), random, 1e-5);
    const int n = shape.size(), yes = 1, no = 0;
    const double tolerance = 0.008;
    // The group is written as three characters without a terminator, so the fourth '?' must
    // survive.
    char group[] = "????";
    int order = 0, nOps = 0, nUnique = 0, dof = 0, status = 77;
    std::vector<int> image(n * MM_MAX_SYMMETRY_OPERATIONS), unique(n);
    std::vector<Vec3> xyz(n);
    Mat3 transposedTurn, ops[MM_MAX_SYMMETRY_OPERATIONS];
    const auto detect = [&](const int* useSymmetry) {
        symtryq_(&n, shape.elements.data(), constFlat(shape.xyz).data(), group, &order, flat(xyz).data(),
                 &transposedTurn[0].x, &nOps, image.data(), &ops[0][0].x, &tolerance, useSymmetry, &no,
                 &status, 3);
    };

    // With symmetry switched off the group is C1 and the coordinates come back unchanged, neither
    // shifted nor turned.
    detect(&no);
    EXPECT_STREQ(group, "C1 ?");
    EXPECT_EQ(xyz, shape.xyz);

    detect(&yes);
    EXPECT_STREQ(group, "DND?");
    // Success leaves status as the caller set it, so a host must initialise it.
    EXPECT_EQ(status, 77);
    ASSERT_EQ(nOps, 12);
    // Works on the coordinates, turn, operations and images that detect() has just filled, so it
    // has to follow detect(&yes).
    fixcoords_(&n, flat(xyz).data(), &transposedTurn[0].x, &nOps, &ops[0][0].x, group, &order, &nUnique, &dof,
               &tolerance, image.data(), unique.data(), nullptr, nullptr);
    EXPECT_EQ(nUnique, 2);
    for (int atom = 0; atom < n; ++atom) {
        // The cleaned atoms are back in the caller's orientation, but with the centroid as origin.
        // The margin of 1e-4 leaves room for the noise of 1e-5.
        EXPECT_LT(distance(xyz[atom], shape.xyz[atom] - centroid(shape.xyz)), 1e-4);
        // The operations fit this same orientation: operation k takes an atom onto its image to
        // within 1e-12, although the input was noisy.
        for (int k = 0; k < nOps; ++k)
            EXPECT_LT(distance(ops[k] * xyz[atom], xyz[image[atom * MM_MAX_SYMMETRY_OPERATIONS + k] - 1]),
                      1e-12);
    }
}

} // namespace
} // namespace zq::test
