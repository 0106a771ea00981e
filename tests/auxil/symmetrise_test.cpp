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
    return detectSymmetry(shape.elements, shape.xyz, 0.008).symmetry;
}

TEST(UniqueAtoms, OneForEachOrbit)
{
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
    symmetry.pointGroup.code = GroupCode::Kh;
    EXPECT_EQ(findUniqueAtoms(symmetry, 3), groupNotHandled);
    EXPECT_EQ(output.take(), "This Point Group symmetry not yet coded KH\n");

    const int one = 1, two = 2, wildImages[MM_MAX_SYMMETRY_OPERATIONS] = {0, 7};
    int dof = -1, nUnique = 0, unique = 0, status = 0;
    mmnumdof_(&one, &two, "CS ", &one, &dof, &nUnique, &unique, wildImages, nullptr, &status, 3);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(dof, -1);
    EXPECT_EQ(output.take(), "***ERROR***  Inexplicable error in NumDOF\n");
}

TEST(SymmetrySearch, RepairsADisplacedAtomInTheCallersFrame)
{
    Random random(5);
    Shape shape = tumbled(benzene(), random);
    EXPECT_FALSE(searchHigherSymmetry(shape.elements, shape.xyz).improvement);

    const auto hydrogen = std::ranges::find(shape.elements, 1) - shape.elements.begin();
    shape.xyz[hydrogen] += 5e-4 * normalized(shape.xyz[hydrogen] - centroid(shape.xyz));
    const CapturedOutput quiet;
    char first[4], second[4];
    int nOps1 = 0, nOps2 = 0, count = 0;
    double rms = 0, largest = 0;
    std::vector<Vec3> improved = shape.xyz;
    int rounds = 0;
    while (symsearch_(shape.size(), shape.elements.data(), constFlat(std::vector(improved)).data(), first,
                      &nOps1, &count, &count, flat(improved).data(), second, &nOps2, &count, &count, &rms,
                      &largest)) {
        ASSERT_LE(++rounds, 6);
        EXPECT_GT(nOps2, nOps1);
        EXPECT_LE(rms, largest);
        EXPECT_LT(largest, 1e-3);
    }
    EXPECT_GT(rounds, 0);
    EXPECT_STREQ(first, "D6h");
    EXPECT_EQ(detectSymmetry(shape.elements, improved, 1e-9).symmetry.nSymOps(), 24);
    for (int atom = 0; atom < shape.size(); ++atom)
        EXPECT_LT(distance(improved[atom], shape.xyz[atom]), 1e-3);
}

/// The layouts that a host sees: images from 1 and 48 to an atom, matrices by columns, operations as Mᵀr.
TEST(SymmetryForHosts, DetectionAndCleaningWorkOnPlainArrays)
{
    Random random(6);
    const Shape shape = tumbled(ethane(inversion), random, 1e-5);
    const int n = shape.size(), yes = 1, no = 0;
    const double tolerance = 0.008;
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

    detect(&no);
    EXPECT_STREQ(group, "C1 ?");
    EXPECT_EQ(xyz, shape.xyz);

    detect(&yes);
    EXPECT_STREQ(group, "DND?");
    EXPECT_EQ(status, 77);
    ASSERT_EQ(nOps, 12);
    fixcoords_(&n, flat(xyz).data(), &transposedTurn[0].x, &nOps, &ops[0][0].x, group, &order, &nUnique, &dof,
               &tolerance, image.data(), unique.data(), nullptr, nullptr);
    EXPECT_EQ(nUnique, 2);
    for (int atom = 0; atom < n; ++atom) {
        EXPECT_LT(distance(xyz[atom], shape.xyz[atom] - centroid(shape.xyz)), 1e-4);
        for (int k = 0; k < nOps; ++k)
            EXPECT_LT(distance(ops[k] * xyz[atom], xyz[image[atom * MM_MAX_SYMMETRY_OPERATIONS + k] - 1]),
                      1e-12);
    }
}

} // namespace
} // namespace zq::test
