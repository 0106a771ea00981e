/*
 * Checks the vector, rotation and matrix routines of zqmin against closed formulas and hand-traced
 * values. Where the engine has its own counterpart, the two are also compared: the helpers for
 * dihedrals and bond angles do so on each call and then return the host's value, so the tests
 * built on them cover both sides. Many calls pass one array as input and output, so results carry
 * over from one check to the next.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "tests/support/random.hpp"

#include <zqmin/vectors.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;
using Points = std::array<Vec3, 4>;

// Pointwise also demands equal lengths. A pair of pointers such as {m, m + 9} selects the vector's
// range constructor, giving nine expected values.
auto isNear(std::vector<double> expected)
{
    return Pointwise(DoubleNear(1e-12), expected);
}

/// The host's dihedral, which the engine's twin must equal.
double dihedral(const Points& p)
{
    const double* xyz = constFlat(p).data();
    const double angle = V_Dihedrald(xyz, xyz + 3, xyz + 6, xyz + 9);
    EXPECT_NEAR(dihedralAngle(p[0], p[1], p[2], p[3]), angle, 1e-12);
    return angle;
}

double angle(const std::array<Vec3, 3>& p)
{
    const double* xyz = constFlat(p).data();
    const double result = V_Angle3d(xyz, xyz + 3, xyz + 6);
    EXPECT_NEAR(bondAngle(p[0], p[1], p[2]), result, 1e-12);
    return result;
}

TEST(Vectors, DihedralsFollowTheTextbookFormulaAndItsSymmetries)
{
    Random random(1);
    for (int trial = 0; trial < 1000; ++trial) {
        const Points p{random.point(3), random.point(3), random.point(3), random.point(3)};
        const Vec3 b1 = p[1] - p[0], b2 = p[2] - p[1], b3 = p[3] - p[2];
        const double expected =
            std::atan2(norm(b2) * dot(b1, cross(b2, b3)), dot(cross(b1, b2), cross(b2, b3)));
        const Mat3 r = random.rotation();
        EXPECT_NEAR(dihedral(p), expected, 1e-12);
        EXPECT_NEAR(dihedral({r * p[0], r * p[1], r * p[2], r * p[3]}), expected, 1e-12);
        // Inversion through the origin mirrors the points, so the angle keeps its size and changes
        // sign, while the rotation above preserves both.
        EXPECT_NEAR(dihedral({-p[0], -p[1], -p[2], -p[3]}), -expected, 1e-12);

        std::array<float, 12> single;
        std::ranges::copy(constFlat(p), single.begin());
        EXPECT_NEAR(V_Dihedral(&single[0], &single[3], &single[6], &single[9]), expected, 1e-4);
    }
    // The outer points lie on opposite sides of the middle bond, where pi and -pi describe the
    // same shape; only +pi passes.
    EXPECT_EQ(dihedral({{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}}), pi);
}

TEST(Vectors, AnglesAreExactAndDegeneratePointsGiveZero)
{
    EXPECT_NEAR(toDegrees(angle({{{1, 1, 1}, {}, {1, -1, -1}}})), 109.4712206, 1e-7);
    EXPECT_EQ(angle({{{-1, 0, 0}, {}, {2, 0, 0}}}), pi);

    const Vec3 a{-1, -2, -3}, b{-2, -4, -7}, c{-5, -5, -9};
    EXPECT_EQ(angle({a, a, b}), 0);
    EXPECT_EQ(dihedral({a, a, b, c}), 0);
    EXPECT_EQ(dihedral({a, b, b, c}), 0);
    EXPECT_EQ(dihedral({a, 2 * a, 3 * a, c}), 0);
    // These products sum to -0, and atan2(0, -0) is pi, so a plain atan2 of them would not give
    // the zero expected here.
    const double zero[3] = {}, negative[] = {-1, -2, -3};
    EXPECT_EQ(V_NAngled(zero, negative), 0);
}

TEST(Vectors, NormalisingSurvivesHugeAndZeroVectors)
{
    // The squares of the huge components, such as 9e400, overflow a double, although the length
    // 5e200 does not.
    double huge[] = {3e200, 4e200, 0}, zero[3] = {}, five[] = {3, 4, 0};
    EXPECT_EQ(V_Normd(huge), 1);
    EXPECT_THAT(huge, isNear({0.6, 0.8, 0}));
    EXPECT_EQ(V_Normd(zero) + V_Normtd(zero, 0), 0);
    EXPECT_EQ(V_Normtd(five, 5), 1);
    // The call before left length 1, which is below 2, so the vector is now cleared.
    EXPECT_EQ(V_Normtd(five, 2), 0);
    EXPECT_THAT(five, ElementsAre(0, 0, 0));

    double alongX[] = {5, 0, 0};
    EXPECT_EQ(V_Perpd(alongX, alongX), 1);
    EXPECT_THAT(alongX, ElementsAre(0, 0, -1));
    EXPECT_EQ(V_Perpd(zero, five), 0);
}

TEST(Vectors, TheTwoKindsOfRotationTurnRowVectorsOppositeWays)
{
    const double z[] = {0, 0, 1};
    double m[9], v[] = {1, 0, 0};
    V_RotateAxis3d(m, 'z', pi / 2);
    V_Trans33d(v, m, v);
    EXPECT_THAT(v, isNear({0, 1, 0}));
    // Starts from the (0, 1, 0) left above; the same angle about the same axis brings it back to
    // x.
    V_RotateVector3d(m, z, pi / 2);
    V_Trans33d(v, m, v);
    EXPECT_THAT(v, isNear({1, 0, 0}));

    for (int axis = 0; axis < 3; ++axis) {
        Vec3 unit;
        unit[axis] = 1;
        // The angle is negated here but not for V_RotateVector3d below, since the two turn
        // opposite ways.
        V_RotateAxis3d(m, "xyz"[axis], -0.7);
        EXPECT_THAT(constFlat(rotationAbout(unit, 0.7).rows), isNear({m, m + 9}));
    }
    const Vec3 axis[] = {normalized({1, 2, 3})};
    V_RotateVector3d(m, constFlat(axis).data(), 0.7);
    EXPECT_THAT(constFlat(rotationAbout(axis[0], 0.7).rows), isNear({m, m + 9}));
}

TEST(Vectors, TheLastStepComposedIsTheFirstApplied)
{
    double m[16], turn[16], point[] = {1, 0, 0};
    // Must come first, as it fills the uninitialised m that the later steps multiply into. It
    // takes (1, 5) to 10 + 5 * (1 + 1) / 2 - 0.5 = 14.5 and 20 + 3 * (5 + 1) / 2 - 0.5 = 28.5.
    V_EmViewport(m, 10, 20, 5, 3);
    V_EmTranslated(m, 1, 2, 1);
    V_RotateAxis4d(turn, 'z', pi / 2);
    V_EmMultmatrixd(m, turn);
    V_EmScaled(m, 3, 1, 1);
    V_Trans34d(point, m, point); // (3, 0, 0), (0, 3, 0), (1, 5, 1), then the viewport
    EXPECT_THAT(point, isNear({14.5, 28.5, 0}));

    double column[] = {1, 0, 0, 1};
    // The matrix was composed for row vectors, so a column needs its transpose.
    V_Transpose44d(m, m);
    V_MultMat4x4_1x4d(m, column, column);
    EXPECT_THAT(column, isNear({14.5, 28.5, 0, 1}));
}

TEST(Vectors, ASegmentEntersOrLeavesABox)
{
    const auto crossing = [](std::array<double, 3> from, std::array<double, 3> to) {
        return V_IntersectBox(from.data(), to.data(), -1, 1, -1, 1, -1, 1);
    };
    EXPECT_EQ(crossing({0, 0, 0}, {1, 1, 1}), 1);
    // The size is the fraction of the segment at the crossing, negative on entering: x = 1 is
    // halfway from 2 to 0. Zero means a miss.
    EXPECT_EQ(crossing({2, 0, 0}, {0, 0, 0}), -0.5);
    EXPECT_EQ(crossing({0, 0, 0}, {0, 0, -4}), 0.25);
    EXPECT_EQ(crossing({2, 2, 0}, {-2, 2, 0}), 0);
}

} // namespace
} // namespace zq::test
