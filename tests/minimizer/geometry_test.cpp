#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/minimizer/coordinate_moves.hpp"
#include "mechanics3/minimizer/geometry_change.hpp"
#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"
#include "tests/support/bare_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// Terminal atoms swing several at a time where the map has nothing else to move, and one by one where it
// has a rigid group too: both must give the same bits. The atoms do not fill their last lanes; among them
// are atoms that turn a little, a lot and as far as a swing goes, atoms that only stretch, an atom on top of
// its neighbour and atoms on a neighbour that is not a variable.
TEST(CoordinateMoves, TerminalAtomsSwingAsOneByOneWhicheverPathTakesThem)
{
    constexpr int terminals = 75, partners = 20;
    VariableMap plain;
    Points x0, p, g;
    for (int k = 0; k < terminals; ++k) {
        const int partner = terminals + k % (partners + 1); // the last partner is frozen
        plain.crdMap.push_back({CoordKind::Terminal, k, partner});
        const double t = k;
        x0.push_back(Vec3{std::sin(t), std::cos(1.3 * t), 0.1 * t} + Vec3{0.1 * (k % (partners + 1)), 0, 0});
        const double reach = k % 5 == 0 ? 1e-4 : k % 5 == 1 ? 3 : k % 5 == 2 ? 40 : 0.3;
        p.push_back(reach * Vec3{std::cos(2.1 * t), std::sin(0.7 * t), std::cos(t * t)});
        g.push_back({std::sin(3.1 * t), -0.5, std::cos(0.3 * t)});
    }
    for (int k = 0; k < partners; ++k) {
        plain.crdMap.push_back({CoordKind::Free, terminals + k});
        x0.push_back({0.1 * k, 0.05 * k, 0.1 * (k - 10)});
        p.push_back({0.3, -0.1 * k, 0.2});
        g.push_back({1, 0.1 * k, -2});
    }
    x0[3] = x0[terminals + 3];              // on top of its neighbour
    p[8] = 2 * (x0[8] - x0[terminals + 8]); // straight along its bond
    for (int k = 0; k < 2; ++k) {           // where the other map has its rigid group
        plain.crdMap.push_back({CoordKind::Free, terminals + partners + 1 + k, 0});
        x0.push_back({2.0 + k, 1, 0});
        p.push_back({});
        g.push_back({});
    }
    // Five terminal atoms come after the partners, so that the kinds come in runs of both kinds.
    const auto putBack = [&](auto& list) {
        std::rotate(list.begin() + terminals - 5, list.begin() + terminals,
                    list.begin() + terminals + partners);
    };
    putBack(plain.crdMap);
    putBack(x0);
    putBack(p);
    putBack(g);
    plain.variableCount = static_cast<int>(plain.crdMap.size());
    plain.crdMap.push_back({CoordKind::Frozen, terminals + partners});
    plain.entryOfAtom.resize(plain.crdMap.size());
    for (std::size_t entry = 0; entry < plain.crdMap.size(); ++entry)
        plain.entryOfAtom[plain.crdMap[entry].atom] = static_cast<int>(entry);
    plain.cartWork.assign(plain.crdMap.size(), {});
    plain.cartWork[terminals + partners] = {-0.4, 0.3, 1.1};

    VariableMap withGroup = plain;
    for (int k = 0; k < 2; ++k)
        withGroup.crdMap[plain.variableCount - 1 - k].kind = CoordKind::RigidGroup;

    for (double step : {0.0, 0.7, 1.0}) {
        SCOPED_TRACE(step);
        Points inFours(x0.size()), oneByOne(x0.size());
        moveVariables(plain, Swing::AboutStart, inFours, x0, step, p);
        moveVariables(withGroup, Swing::AboutStart, oneByOne, x0, step, p);
        for (int k = 0; k < terminals + partners; ++k)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(inFours[k][axis]),
                          std::bit_cast<std::uint64_t>(oneByOne[k][axis]))
                    << k << " " << axis;
        // The group has neither gradient nor direction, and adds nothing to the slope.
        EXPECT_EQ(
            std::bit_cast<std::uint64_t>(slopeAlongMove(plain, Swing::AboutStart, g, p, x0, inFours)),
            std::bit_cast<std::uint64_t>(slopeAlongMove(withGroup, Swing::AboutStart, g, p, x0, inFours)));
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

/// The projection written out as plain sums of Vec3, the order and roundings it must keep.
Points projectedByFormula(const Points& xyz, Vec3 centre, Points v)
{
    Mat3 moments;
    for (Vec3 point : xyz)
        moments += outer(point - centre, point - centre);
    const Mat3 inertia = Mat3::diagonal(trace(moments)) - moments;
    const double sum = trace(inertia), det = determinant(inertia);
    Mat3 inverse;
    if (det > 1e-12 * sum * sum * sum)
        inverse = (1 / det) * Mat3{{cross(inertia[1], inertia[2]), cross(inertia[2], inertia[0]),
                                    cross(inertia[0], inertia[1])}};
    Vec3 drift, momentum;
    for (std::size_t k = 0; k < xyz.size(); ++k) {
        drift += v[k];
        momentum += cross(xyz[k] - centre, v[k]);
    }
    if (!v.empty())
        drift /= static_cast<double>(v.size());
    const Vec3 spin = inverse * momentum;
    for (std::size_t k = 0; k < xyz.size(); ++k)
        v[k] -= drift + cross(spin, xyz[k] - centre);
    return v;
}

// The projection takes each point's numbers on the lanes of a register, with its arms kept or found on each
// call; either way it must give the bits of the plain sums, for every count of points.
TEST(RigidMotion, ProjectionGivesTheBitsOfThePlainSums)
{
    const auto bitsOf = [](const Points& points) {
        std::vector<std::uint64_t> bits;
        for (Vec3 point : points)
            for (int axis = 0; axis < 3; ++axis)
                bits.push_back(std::bit_cast<std::uint64_t>(point[axis]));
        return bits;
    };
    for (std::size_t count : {0, 1, 2, 3, 4, 7, 12}) {
        SCOPED_TRACE(count);
        Points xyz, v;
        for (std::size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(k);
            xyz.push_back({3.1 * std::sin(1.3 * t), 1e-3 + 2.7 * std::cos(0.7 * t), 0.37 * t * t - 1});
            v.push_back({std::cos(2.1 * t) * 1e3, -0.3 + std::sin(t) * 1e-4, 0.11 * t});
        }
        const Vec3 centre = count == 0 ? Vec3{} : centroid(xyz) + Vec3{1e-7, 0, -3e-8};
        const Points expected = projectedByFormula(xyz, centre, v);

        Points found = v, kept = v;
        RigidProjector(xyz, centre).project(found);
        RigidProjector::ArmSpace arms(3); // left over from a larger molecule
        const RigidProjector keeping(xyz, centre, arms);
        keeping.project(kept);
        EXPECT_EQ(bitsOf(found), bitsOf(expected));
        EXPECT_EQ(bitsOf(kept), bitsOf(expected));
        EXPECT_EQ(bitsOf({keeping.spinOf(v)}), bitsOf({RigidProjector(xyz, centre).spinOf(v)}));
    }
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

/// The continued torsion cosine from its definition: 1 at 0 degrees, -1 at 180, -2 and 2 at -90.
double torsionCodeOf(Vec3 i, Vec3 j, Vec3 k, Vec3 l)
{
    const Vec3 near = cross(j - i, k - j), far = cross(k - j, l - k);
    const double areasSquared = normSquared(near) * normSquared(far);
    if (areasSquared < 1e-24)
        return std::nan("");
    const double cosine = dot(near, far) / std::sqrt(areasSquared);
    if (dot(near, l - k) >= 0)
        return cosine;
    return (cosine >= 0 ? 2 : -2) - cosine;
}

void expectSameBits(const std::vector<double>& measured, const std::vector<double>& expected)
{
    ASSERT_EQ(measured.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        if (std::isnan(expected[k]))
            EXPECT_TRUE(std::isnan(measured[k]));
        else
            EXPECT_EQ(std::bit_cast<std::uint64_t>(measured[k]), std::bit_cast<std::uint64_t>(expected[k]));
    }
}

// Lists long enough to be taken several terms at a time, with some left over, and terms that have no angle
// or no torsion: each number must be that of the single term's formula, to the bit.
TEST(GeometryChange, EveryTermOfALongListIsMeasuredAsOnItsOwn)
{
    const Points xyz{{0.1, -0.2, 0.3}, {1.4, 0.1, -0.2}, {2.1, 1.3, 0.4},  {3.3, 1.1, 1.6},
                     {2.8, -0.4, 2.2}, {1.4, 0.1, -0.2}, {4.4, 2.2, 3.3},  {-1.2, 0.7, 0.9},
                     {5.5, 3.3, 5.0},  {0.3, 2.9, -1.7}, {-2.2, -1.9, 1.1}};
    BareRecord r(fromSmiles("CCCCCCCCCCC"));
    BondedTerms& terms = r.ff.terms;
    const int atoms = static_cast<int>(xyz.size());
    for (int a = 0; a + 1 < atoms; ++a)
        terms.stretches.emplace_back().atoms = {a, (a * 3 + 1) % atoms};
    // Atom 5 sits on atom 1, so that the angle 0-1-5 has no size; atoms 3, 6 and 8 lie on a line.
    terms.bends.emplace_back().atoms = {0, 1, 5};
    for (int a = 0; a + 2 < atoms; ++a)
        terms.bends.emplace_back().atoms = {a, a + 1, (a + 5) % atoms};
    for (int a = 0; a < 6; ++a)
        terms.harmonicBends.emplace_back().atoms = {a + 2, a, (a + 4) % atoms};
    r.ff.torsionSamples.emplace_back().atoms = {3, 6, 8, 2};
    for (int a = 0; a + 3 < atoms; ++a)
        r.ff.torsionSamples.emplace_back().atoms = {a, a + 1, a + 2, (a + 7) % atoms};
    PairList& touching = r.ff.pairs.nbPairLists[NbClass::Touch];
    for (int a = 0; a < atoms; ++a)
        touching.add(a, (a + 4) % atoms);

    std::vector<double> distances, cosines, codes, touchDistances;
    for (const Stretch& bond : terms.stretches)
        distances.push_back(distance(xyz[bond.atoms[0]], xyz[bond.atoms[1]]));
    const auto addAngle = [&](const AngleAtoms& angle) {
        const auto [i, j, k] = angle.atoms;
        const Vec3 u = xyz[i] - xyz[j], w = xyz[k] - xyz[j];
        const double lengths = std::sqrt(normSquared(u) * normSquared(w));
        cosines.push_back(lengths > 0 ? dot(u, w) / lengths : 0);
        distances.push_back(norm(u - w));
    };
    std::ranges::for_each(terms.bends, addAngle);
    std::ranges::for_each(terms.harmonicBends, addAngle);
    for (const ChainAtoms& torsion : r.ff.torsionSamples) {
        const auto [i, j, k, l] = torsion.atoms;
        codes.push_back(torsionCodeOf(xyz[i], xyz[j], xyz[k], xyz[l]));
    }
    for (const auto [i, j] : touching)
        touchDistances.push_back(distance(xyz[i], xyz[j]));
    ASSERT_EQ(cosines.front(), 0);
    ASSERT_TRUE(std::isnan(codes.front()));
    ASSERT_TRUE(std::ranges::any_of(codes, [](double code) { return std::abs(code) > 1; }));

    GeometryChange change;
    InternalCoordinates measured;
    getinternalpars2_(xyz, change, measured, nullptr, r.ff);
    expectSameBits(measured.distances, distances);
    expectSameBits(measured.angleCosines, cosines);
    expectSameBits(measured.torsionCodes, codes);
    expectSameBits(measured.touchDistances, touchDistances);

    // The change to a second geometry, from sums taken one term at a time.
    Points moved = xyz;
    moved[9] = {4.0, -0.5, -1.3}; // the angle 7-5-9 opens from 72 degrees to 180
    // Changes of many sizes, so that the sums would round otherwise in another order.
    for (std::size_t k = 0; k < moved.size(); ++k)
        moved[k] += {1e-3 * static_cast<double>(k * k), -0.3 / static_cast<double>(k + 1),
                     3e-6 * static_cast<double>(k % 3)};
    InternalCoordinates second;
    getinternalpars2_(moved, change, second, &measured, r.ff);
    double sum = 0, largest = 0, cosineSum = 0, cosineLargest = 0;
    const auto addSquare = [](double& total, double& most, double value) {
        total += value;
        most = std::max(most, value);
    };
    bool capped = false;
    for (std::size_t d = 0; d < distances.size(); ++d)
        addSquare(sum, largest, square(second.distances[d] - distances[d]));
    for (std::size_t t = 0; t < touchDistances.size(); ++t)
        addSquare(sum, largest, square(second.touchDistances[t] - touchDistances[t]));
    for (std::size_t a = 0; a < cosines.size(); ++a) {
        const double squared = square(second.angleCosines[a] - cosines[a]);
        capped = capped || squared > 1;
        addSquare(cosineSum, cosineLargest, squared > 1 ? 0.99 : squared);
    }
    ASSERT_TRUE(capped);
    const auto degreesOf = [](double x) {
        return (x < 1 ? std::asin(x) : std::asin(x - 1) + pi / 2) * 57.29577951;
    };
    const double lengths = static_cast<double>(distances.size() + touchDistances.size());
    EXPECT_EQ(change.maxBond, std::sqrt(largest));
    EXPECT_EQ(change.rmsBond, std::sqrt(sum / lengths));
    EXPECT_EQ(change.maxAngle, degreesOf(std::sqrt(cosineLargest)));
    EXPECT_EQ(change.rmsAngle, degreesOf(std::sqrt(cosineSum / static_cast<double>(cosines.size()))));
}

} // namespace
} // namespace zq::test
