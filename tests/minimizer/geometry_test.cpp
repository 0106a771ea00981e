#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/minimizer/coordinate_moves.hpp"
#include "mechanics3/minimizer/geometry_change.hpp"
#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"
#include "tests/support/bare_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zq::test {
namespace {

using Points = std::vector<Vec3>;

/// Atom 0 hangs on atom 1, which is a variable too unless it is frozen.
VariableMap hingedPair(bool frozenPartner)
{
    return {.crdMap = {{CoordKind::Terminal, 0, 1}, {frozenPartner ? CoordKind::Frozen : CoordKind::Free, 1}},
            .variableCount = frozenPartner ? 1 : 2,
            .entryOfAtom = {0, 1},
            .cartWork = {{3, 1, 1}, {1, 1, 1}}};
}

TEST(CoordinateMoves, ATerminalAtomSwingsAboutItsNeighbour)
{
    const struct {
        Vec3 direction;
        double angle, length;
    } cases[] = {
        {{0, 1, 0}, 0.5, 2}, {{0.5, 0, 0}, 0, 2.5}, {{-0.5, 0.01, 0}, 0.005, 1.5}, {{0, 9, 0}, 1.4, 2}};
    for (const auto& [direction, angle, length] : cases) {
        for (bool frozen : {false, true}) {
            for (Swing swing : {Swing::AboutStart, Swing::WithNeighbour}) {
                const VariableMap map = hingedPair(frozen);
                const Vec3 drift = swing == Swing::WithNeighbour && !frozen ? Vec3{0, 0, 4} : Vec3{};
                Points x0 = map.cartWork, p{direction + drift, drift}, x(map.variableCount);
                x0.resize(x.size());
                p.resize(x.size());
                moveVariables(map, swing, x, x0, 1, p);
                const Vec3 bond = length * Vec3{std::cos(angle), std::sin(angle), 0};
                EXPECT_NEAR(distance(x[0], map.cartWork[1] + drift + bond), 0, 1e-12);
            }
        }
    }
}

// The line search trusts this slope as the derivative of the energy along its path: a linear energy has
// the derivative of its central difference. The bond of atom 0 lies along x. About the start the slope is
// exact only for a bond that keeps its length, with the neighbour always.
TEST(CoordinateMoves, TheSlopeFollowsTheSwing)
{
    const VariableMap map = hingedPair(false);
    const Points g{{1, 2, 3}, {-2, 1, 4}};
    const struct {
        Vec3 terminal, partner;
        double step;
        bool keepsLength;
    } cases[] = {
        {{0, 1, -0.5}, {0.3, 0.2, 0.1}, 0.8, true}, // a swing across the bond
        {{0, 0.4, 0}, {0, 0.5, 0}, 0.7, true},
        {{0.6, 1, -0.5}, {0.3, 0.2, 0.1}, 0.8, false}, // one that stretches the bond too
        {{-0.4, 0.7, 0}, {0.5, -0.3, 0.2}, 0.4, false},
        {{1, 1, 0}, {1, 1, 0}, 0.5, false},     // a molecule moving as a whole
        {{0.2, 9, 0}, {0.1, 0, 0}, 0.9, false}, // held at the largest turn
    };
    for (const auto& [terminal, partner, step, keepsLength] : cases) {
        for (Swing swing : {Swing::AboutStart, Swing::WithNeighbour}) {
            if (swing == Swing::AboutStart && !keepsLength)
                continue;
            const Points p{terminal, partner};
            Points x(2);
            const auto linearEnergyAt = [&](double at) {
                moveVariables(map, swing, x, map.cartWork, at, p);
                return dot(constFlat(g), constFlat(x));
            };
            const double expected = (linearEnergyAt(step + 1e-6) - linearEnergyAt(step - 1e-6)) / 2e-6;
            linearEnergyAt(step);
            EXPECT_NEAR(slopeAlongMove(map, swing, g, p, map.cartWork, x), expected, 1e-8)
                << terminal.x << " " << terminal.y << " " << static_cast<int>(swing);
        }
    }
}

TEST(CoordinateMoves, AChargeGroupFollowsARigidMotionExactly)
{
    BareRecord r(fromSmiles("O"));
    r.m.chargeGroups.groups = {{{0, 2}}};
    const Vec3 axis = normalized({1, 2, 3}), drift{0.1, 0, 0.2};
    Points d, x(3);
    for (Vec3 point : r.m.xyz)
        d.push_back(drift + cross(axis, point - r.m.xyz[0]));
    MmMolecule* const handle = &r.m;
    moveAtomsByGroups(nullptr, flat(x).data(), flat(r.m.xyz).data(), flat(d).data(), 0, &handle, 0.5);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(
            distance(x[k], rotatedAround(r.m.xyz[k], r.m.xyz[0], rotationAbout(axis, 0.5)) + 0.5 * drift), 0,
            1e-12);
}

TEST(RigidMotion, ProjectionLeavesOnlyTheInternalMotion)
{
    Points xyz = fromSmiles("CCO").movedRigidly().xyz, v;
    const Vec3 middle = centroid(xyz);
    for (Vec3 point : xyz) // a breathing motion, a drift and a turn
        v.push_back(0.1 * (point - middle) + Vec3{1, 2, 3} + cross({0.3, -1, 0.5}, point));

    const int n = 3 * xyz.size();
    double centre[3];
    int state = 0;
    const Points before = v;
    for (int mode : {2, 0})
        project6_(&n, flat(xyz).data(), flat(v).data(), centre, &state, &mode);
    EXPECT_EQ(v, before);

    const int setUp = 1;
    project6_(&n, flat(xyz).data(), flat(v).data(), centre, &state, &setUp);
    Vec3 shift{1, 0, 0};
    centreAtoms(xyz, shift);
    EXPECT_NEAR(distance(shift, middle + Vec3{1, 0, 0}), 0, 1e-14);
    for (std::size_t k = 0; k < v.size(); ++k)
        EXPECT_NEAR(distance(v[k], 0.1 * xyz[k]), 0, 1e-12);
}

TEST(RigidMotion, AtomsOnASlantingLineKeepTheirStretch)
{
    const Vec3 line{0.3, 0.5, 0.7};
    const Points xyz{-line, {}, line};
    Points v{-line, {}, line};
    RigidProjector(xyz, {}).project(v);
    EXPECT_EQ(v, xyz);
}

struct Chain : BareRecord {
    Chain() : BareRecord(fromSmiles("OO"))
    {
        ff.torsionSamples.emplace_back().atoms = {0, 1, 2, 3};
        ff.terms.stretches.emplace_back().atoms = {0, 1};
        ff.terms.bends.emplace_back().atoms = {0, 1, 2};
    }

    static Points twisted(double degrees)
    {
        const double angle = degrees * std::acos(-1.0) / 180;
        return {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {std::cos(angle), std::sin(angle), 1}};
    }

    GeometryChange moveTo(const Points& xyz)
    {
        GeometryChange change;
        getinternalpars_(xyz, change, ff);
        return change;
    }
};

TEST(GeometryChange, TorsionsAreMeasuredTheShortWayRound)
{
    const struct {
        double from, to, change;
    } cases[] = {{179, -179, 2}, {-80, -100, 20}, {150, 180, 30}, {10, -20, 30}, {60, 60, 0}};
    for (const auto& [from, to, change] : cases) {
        Chain chain;
        chain.moveTo(Chain::twisted(from));
        EXPECT_NEAR(chain.moveTo(Chain::twisted(to)).maxTorsion, change, 1e-5);
    }
}

TEST(GeometryChange, AtomsInLineHaveNoTorsionToChange)
{
    Chain chain;
    Points xyz = Chain::twisted(60);
    chain.moveTo(xyz);
    xyz[0] = {0, 0, -2};
    const GeometryChange change = chain.moveTo(xyz);
    EXPECT_EQ(change.maxTorsion + change.rmsTorsion, 0);
    EXPECT_NEAR(change.maxBond, 3 - std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(change.rmsBond, std::hypot(1, change.maxBond) / std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(change.maxAngle, 90, 1e-6);
}

TEST(GeometryChange, OnlyPairsThatTouchBothTimesCountAndTheStartIsKept)
{
    Chain chain;
    PairList& touching = chain.ff.pairs.nbPairLists[NbClass::Touch];
    touching.add(0, 3);
    chain.moveTo(Chain::twisted(0));
    touching.add(0, 2);
    EXPECT_EQ(chain.moveTo(Chain::twisted(0)).maxBond, 0);
    chain.moveTo(Chain::twisted(90));

    Chain rebuilt;
    GeometryChange change{.maxBond = 1};
    compare2originalPars(Chain::twisted(180), change, rebuilt.ff);
    EXPECT_EQ(change.maxBond, 0);
    rebuilt.ff.geometryHistory = std::move(chain.ff.geometryHistory);
    rebuilt.ff.pairs = chain.ff.pairs;
    compare2originalPars(Chain::twisted(180), change, rebuilt.ff);
    EXPECT_NEAR(change.maxBond, std::sqrt(5.0) - 1, 1e-12);
    EXPECT_NEAR(change.maxTorsion, 180, 1e-5);
}

} // namespace
} // namespace zq::test
