/*
 * Measures bonded distances, angle cosines, torsions and touching-pair distances of a structure,
 * and reports how far they moved since the last call or since a remembered start. measure() fills
 * flat lists in a fixed order, and compare() subtracts two such sets element by element, so both
 * must come from lists of equal length; touching pairs are matched by key instead. The history
 * kept with the force field holds the start as coordinates and the last measurement as numbers.
 * getinternalpars_ updates that history, while compare2originalPars only reads it.
 */
#include "mechanics3/minimizer/geometry_change.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

namespace zq {

/// The start is kept as coordinates, which stay comparable when the lists of terms change.
struct GeometryHistory {
    // An atom count different from nAtoms marks this start as out of date; see hasStartGeometry().
    std::vector<Vec3> startXyz;
    // The touching pairs as they were at the start, kept because the force field's own list may
    // differ by the time of a comparison.
    PairList startTouching;
    // `last` is the previous call's measurement and `scratch` the buffer for the next; they are
    // swapped after each call, so their storage is reused.
    InternalCoordinates last, scratch;
    // Stays false until the first measurement has been swapped into `last`, so that an empty set
    // is not used for comparison.
    bool hasLast = false;
};

namespace {

constexpr double degrees = 57.29577951;

/// The cosine of a torsion angle, continued so that it tells the sign too: from 1 at 0 degrees down to -1 at
/// 180, on to -2 at -90, where it meets 2, and back to 1. Not a number when three atoms are in line.
double torsionCode(Vec3 i, Vec3 j, Vec3 k, Vec3 l)
{
    const Vec3 near = cross(j - i, k - j), far = cross(k - j, l - k);
    const double areasSquared = normSquared(near) * normSquared(far);
    // Three atoms in line make one cross product vanish and leave the angle undefined. The NaN is
    // a marker that compareTorsions() skips.
    if (areasSquared < 1e-24)
        return std::numeric_limits<double>::quiet_NaN();
    const double cosine = dot(near, far) / std::sqrt(areasSquared);
    // The side of the plane gives the sign. At 60 degrees the code is 0.5, at -60 it is 2 - 0.5 =
    // 1.5, and at -120 it is -2 + 0.5 = -1.5. The codes thus form a closed circle of length 4.
    return dot(near, l - k) >= 0 ? cosine : (cosine >= 0 ? 2 : -2) - cosine;
}

// Inverts torsionCode(): 1.5 lies beyond 1, so the angle is negative and its cosine is 2 - 1.5 =
// 0.5, which gives -60 degrees.
double torsionOfCode(double code)
{
    const bool negative = std::abs(code) > 1;
    const double cosine = negative ? std::copysign(2.0, code) - code : code;
    // Rounding can take the cosine slightly past 1, and the clamp keeps the root from becoming
    // NaN.
    const double sine = std::sqrt(std::max(0.0, 1 - square(cosine)));
    return std::atan2(negative ? -sine : sine, cosine) * degrees;
}

/// The angle whose sine is `x`, continued beyond 1.
double angleMeasure(double x)
{
    // Both branches meet at 90 degrees for x = 1, and x = 2 gives 180. Beyond 2 the arcsine has no
    // value.
    return (x < 1 ? std::asin(x) : std::asin(x - 1) + pi / 2) * degrees;
}

// Counts every UFF angle, including those measure() leaves out because of their ligand ends. It
// serves as a divisor for the means and must not be used as the length of angleCosines.
int angleCount(const BondedTerms& terms)
{
    return static_cast<int>(terms.bends.size() + terms.harmonicBends.size() + terms.uffAngles.size());
}

// The lists are measured four terms at a time, a term on each lane of a register, by the arithmetic of the
// single term above in the same order, so that every number keeps its bits. The wide version has no fused
// multiply-adds, which would round differently; the terms left over are measured one by one.

using Four = double __attribute__((vector_size(32)));
using FourMask = long long __attribute__((vector_size(32)));
using LooseFour = double __attribute__((vector_size(32), aligned(8), may_alias));

/// The atoms of a list of terms, which lie `stride` bytes apart.
struct TermAtomColumns {
    // Points into the caller's terms without owning them, so the list must outlive this view and
    // must not be resized meanwhile.
    const std::byte* first = nullptr;
    std::size_t stride = 0, count = 0;

    // The address is that of the first term's atoms, not of the term itself, so stepping by the
    // term's size lands on the atoms of each later one. An empty list has no front() to take,
    // hence the null.
    template <class Term>
    explicit TermAtomColumns(std::span<const Term> terms)
        : first(terms.empty() ? nullptr : reinterpret_cast<const std::byte*>(terms.front().atoms.data())),
          stride(sizeof(Term)), count(terms.size())
    {
    }

    // `n` must not exceed the number of atoms the term type holds, since the type is no longer
    // known here. Copying the bytes avoids reading them through a pointer of another type.
    template <int n>
    [[gnu::always_inline]] std::array<int, n> atomsOf(std::size_t term) const
    {
        std::array<int, n> atoms;
        std::memcpy(atoms.data(), first + term * stride, sizeof atoms);
        return atoms;
    }
};

/// Four points, one on each lane.
struct FourPoints {
    Four x{}, y{}, z{};
};

// Gathers one atom from each of four terms; lane 0 belongs to `a` and lane 3 to `d`, the order in
// which store() later writes the results.
[[gnu::always_inline]] inline void load(FourPoints& out, const Vec3* xyz, int a, int b, int c, int d)
{
    out.x = Four{xyz[a].x, xyz[b].x, xyz[c].x, xyz[d].x};
    out.y = Four{xyz[a].y, xyz[b].y, xyz[c].y, xyz[d].y};
    out.z = Four{xyz[a].z, xyz[b].z, xyz[c].z, xyz[d].z};
}

[[gnu::always_inline]] inline void subtract(FourPoints& out, const FourPoints& a, const FourPoints& b)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

[[gnu::always_inline]] inline void dotOf(Four& out, const FourPoints& a, const FourPoints& b)
{
    out = a.x * b.x + a.y * b.y + a.z * b.z;
}

[[gnu::always_inline]] inline void crossOf(FourPoints& out, const FourPoints& a, const FourPoints& b)
{
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

[[gnu::always_inline]] inline void rootOf(Four& v)
{
    for (int lane = 0; lane < 4; ++lane)
        v[lane] = std::sqrt(v[lane]);
}

// `to` needs only the alignment of a double, which LooseFour allows; a plain Four would demand 32
// bytes. Four elements are written, so callers must have that many left.
[[gnu::always_inline]] inline void store(double* to, const Four& v)
{
    reinterpret_cast<LooseFour&>(*to) = v;
}

ZQ_EXACT_WIDE_VECTORS void measureBonds(const Vec3* xyz, TermAtomColumns bonds, double* distance)
{
    std::size_t t = 0;
    for (; t + 4 <= bonds.count; t += 4) {
        const auto a = bonds.atomsOf<2>(t), b = bonds.atomsOf<2>(t + 1), c = bonds.atomsOf<2>(t + 2),
                   d = bonds.atomsOf<2>(t + 3);
        FourPoints from, to, bond;
        load(from, xyz, a[0], b[0], c[0], d[0]);
        load(to, xyz, a[1], b[1], c[1], d[1]);
        subtract(bond, from, to);
        Four length;
        dotOf(length, bond, bond);
        rootOf(length);
        store(distance + t, length);
    }
    for (; t < bonds.count; ++t) {
        const auto atoms = bonds.atomsOf<2>(t);
        distance[t] = zq::distance(xyz[atoms[0]], xyz[atoms[1]]);
    }
}

/// The cosine of an angle and the distance of its ends.
void measureAngle(const Vec3* xyz, std::array<int, 3> atoms, double& cosine, double& distance)
{
    const auto [i, j, k] = atoms;
    const Vec3 u = xyz[i] - xyz[j], w = xyz[k] - xyz[j];
    const double lengths = std::sqrt(normSquared(u) * normSquared(w));
    // Where an end coincides with the centre there is no angle, and a cosine of 0 stands in for it
    // instead of a division by zero.
    cosine = lengths > 0 ? dot(u, w) / lengths : 0;
    // Taken from u - w, not from the two end atoms directly, so that it rounds just as `ends` does
    // in measureAngles().
    distance = zq::distance(u, w);
}

ZQ_EXACT_WIDE_VECTORS void measureAngles(const Vec3* xyz, TermAtomColumns angles, double* cosine,
                                         double* distance)
{
    std::size_t t = 0;
    for (; t + 4 <= angles.count; t += 4) {
        const auto a = angles.atomsOf<3>(t), b = angles.atomsOf<3>(t + 1), c = angles.atomsOf<3>(t + 2),
                   d = angles.atomsOf<3>(t + 3);
        FourPoints first, centre, last, u, w, ends;
        load(first, xyz, a[0], b[0], c[0], d[0]);
        load(centre, xyz, a[1], b[1], c[1], d[1]);
        load(last, xyz, a[2], b[2], c[2], d[2]);
        subtract(u, first, centre);
        subtract(w, last, centre);
        Four uu, ww, uw, span;
        dotOf(uu, u, u);
        dotOf(ww, w, w);
        dotOf(uw, u, w);
        Four lengths = uu * ww;
        rootOf(lengths);
        const FourMask apart = lengths > 0;
        // The division runs on all lanes, and the selection then drops the 0/0 of a lane whose
        // lengths are zero, matching measureAngle().
        store(cosine + t, apart ? uw / lengths : Four{});
        subtract(ends, u, w);
        dotOf(span, ends, ends);
        rootOf(span);
        store(distance + t, span);
    }
    for (; t < angles.count; ++t)
        measureAngle(xyz, angles.atomsOf<3>(t), cosine[t], distance[t]);
}

ZQ_EXACT_WIDE_VECTORS void measureTorsions(const Vec3* xyz, TermAtomColumns torsions, double* code)
{
    std::size_t t = 0;
    for (; t + 4 <= torsions.count; t += 4) {
        const auto a = torsions.atomsOf<4>(t), b = torsions.atomsOf<4>(t + 1), c = torsions.atomsOf<4>(t + 2),
                   d = torsions.atomsOf<4>(t + 3);
        FourPoints i, j, k, l, ij, jk, kl, near, far;
        load(i, xyz, a[0], b[0], c[0], d[0]);
        load(j, xyz, a[1], b[1], c[1], d[1]);
        load(k, xyz, a[2], b[2], c[2], d[2]);
        load(l, xyz, a[3], b[3], c[3], d[3]);
        subtract(ij, j, i);
        subtract(jk, k, j);
        subtract(kl, l, k);
        crossOf(near, ij, jk);
        crossOf(far, jk, kl);
        Four nearSquared, farSquared, overlap, side;
        dotOf(nearSquared, near, near);
        dotOf(farSquared, far, far);
        const Four areasSquared = nearSquared * farSquared;
        Four areas = areasSquared;
        rootOf(areas);
        dotOf(overlap, near, far);
        const Four cosine = overlap / areas;
        dotOf(side, near, kl);
        const Four two = {2, 2, 2, 2}, minusTwo = {-2, -2, -2, -2};
        const Four beyond = (cosine >= 0 ? two : minusTwo) - cosine;
        const Four inLine = Four{} + std::numeric_limits<double>::quiet_NaN();
        // Lanes with atoms in line have a meaningless cosine by now; testing the areas first
        // replaces it with the NaN that torsionCode() would answer.
        store(code + t, areasSquared < 1e-24 ? inLine : (side >= 0 ? cosine : beyond));
    }
    for (; t < torsions.count; ++t) {
        const auto [i, j, k, l] = torsions.atomsOf<4>(t);
        code[t] = torsionCode(xyz[i], xyz[j], xyz[k], xyz[l]);
    }
}

// Writes the distances in the order of the keys, which tallyTouching() relies on to find a pair's
// distance by the index of its key.
ZQ_EXACT_WIDE_VECTORS void measurePairs(const Vec3* xyz, std::span<const PairList::Key> keys,
                                        double* distance)
{
    std::size_t t = 0;
    for (; t + 4 <= keys.size(); t += 4) {
        const AtomPair a = PairList::pairOf(keys[t]), b = PairList::pairOf(keys[t + 1]),
                       c = PairList::pairOf(keys[t + 2]), d = PairList::pairOf(keys[t + 3]);
        FourPoints from, to, apart;
        load(from, xyz, a.i, b.i, c.i, d.i);
        load(to, xyz, a.j, b.j, c.j, d.j);
        subtract(apart, from, to);
        Four length;
        dotOf(length, apart, apart);
        rootOf(length);
        store(distance + t, length);
    }
    for (; t < keys.size(); ++t) {
        const AtomPair pair = PairList::pairOf(keys[t]);
        distance[t] = zq::distance(xyz[pair.i], xyz[pair.j]);
    }
}

void measure(const _MMFFprops& ff, std::span<const Vec3> xyz, const PairList& touching,
             InternalCoordinates& out)
{
    // Each list is sized once and written in place; a list kept from the last call keeps its size.
    const std::size_t angles =
        ff.terms.bends.size() + ff.terms.harmonicBends.size() + ff.terms.uffAngles.size();
    // Each angle also contributes the distance between its ends, so the distances hold the
    // stretches followed by the angles. These sizes are upper bounds, trimmed once the UFF angles
    // have been filtered.
    out.distances.resize(ff.terms.stretches.size() + angles);
    out.angleCosines.resize(angles);
    out.torsionCodes.resize(ff.torsionSamples.size());
    out.touchDistances.resize(touching.size());

    const Vec3* const points = xyz.data();
    double* distance = out.distances.data();
    double* cosine = out.angleCosines.data();
    // Moves both write positions together, so the cosine and the end distance of an angle keep
    // matching places.
    const auto addAngles = [&](const TermAtomColumns& list) {
        measureAngles(points, list, cosine, distance);
        cosine += list.count;
        distance += list.count;
    };
    const std::span<const Stretch> stretches = ff.terms.stretches;
    measureBonds(points, TermAtomColumns(stretches), distance);
    distance += stretches.size();
    addAngles(TermAtomColumns(std::span<const Bend>(ff.terms.bends)));
    addAngles(TermAtomColumns(std::span<const HarmonicBend>(ff.terms.harmonicBends)));
    // An angle with either ligand end set is left out, and neither pointer moves for it.
    for (const UffAngle& angle : ff.terms.uffAngles)
        if (angle.ligandEnds[0] < 0 && angle.ligandEnds[1] < 0)
            measureAngle(points, angle.atoms, *cosine++, *distance++);
    // With 10 stretches, 6 bends and 4 UFF angles of which one is left out, the 20 distances
    // shrink to 19 and the 10 cosines to 9. Without this, stale values would stay at the end and
    // be compared.
    out.distances.resize(distance - out.distances.data());
    out.angleCosines.resize(cosine - out.angleCosines.data());

    measureTorsions(points, TermAtomColumns(std::span<const ChainAtoms>(ff.torsionSamples)),
                    out.torsionCodes.data());
    // The list is copied because the distances mean nothing without their keys, and the force
    // field's list can change before the next comparison.
    out.touching = touching;
    measurePairs(points, touching.keys(), out.touchDistances.data());
}

// Gathers a sum and a maximum in one pass. The maximum starts at 0, so only values that are not
// negative may be added.
struct Tally {
    double sum = 0, largest = 0;

    void add(double value)
    {
        sum += value;
        largest = std::max(largest, value);
    }
    // The count comes from the caller and need not equal the number of values added; a count of 0
    // gives 0.
    double rootMean(int count) const { return count > 0 ? std::sqrt(sum / count) : 0; }
};

/// Adds the squared changes between the lists, in their order; `capped` counts a square above 1 as 0.99.
/// Four differences are squared at a time; the sum still takes them one by one, and the largest is the same
/// whichever lane finds it.
ZQ_EXACT_WIDE_VECTORS void tallySquaredChanges(const double* now, const double* then, std::size_t count,
                                               bool capped, Tally& squares)
{
    std::size_t d = 0;
    if (count >= 4) {
        // Every lane starts from the maximum so far, so that one tally can run over several lists.
        Four largest = Four{} + squares.largest;
        double sum = squares.sum;
        for (; d + 4 <= count; d += 4) {
            const Four change =
                reinterpret_cast<const LooseFour&>(now[d]) - reinterpret_cast<const LooseFour&>(then[d]);
            Four squared = change * change;
            // A cosine going from 0.5 to -0.8 changes by 1.3, whose square 1.69 is counted as
            // 0.99. The largest square is thus at most 1, and the angle reported at most 90
            // degrees.
            if (capped)
                squared = squared > 1 ? Four{} + 0.99 : squared;
            for (int lane = 0; lane < 4; ++lane)
                sum += squared[lane];
            largest = largest < squared ? squared : largest;
        }
        squares.sum = sum;
        for (int lane = 0; lane < 4; ++lane)
            squares.largest = std::max(squares.largest, largest[lane]);
    }
    for (; d < count; ++d) {
        const double squared = square(now[d] - then[d]);
        squares.add(capped && squared > 1 ? 0.99 : squared);
    }
}

/// Adds the pairs that touch both times, and answers their number.
int tallyTouching(const InternalCoordinates& now, const InternalCoordinates& then, Tally& squares)
{
    const auto current = now.touching.keys(), earlier = then.touching.keys();
    // Identical lists pair up index by index, so the wide loop can take them whole.
    if (std::ranges::equal(current, earlier)) {
        tallySquaredChanges(now.touchDistances.data(), then.touchDistances.data(), current.size(), false,
                            squares);
        return static_cast<int>(current.size());
    }
    int count = 0;
    // A merge that needs both key lists in ascending order. For keys 3, 7, 9 against 3, 8, 9 it
    // matches 3, passes over 7 and then 8, matches 9, and answers 2.
    for (std::size_t a = 0, b = 0; a < current.size() && b < earlier.size();) {
        if (current[a] == earlier[b]) {
            squares.add(square(now.touchDistances[a++] - then.touchDistances[b++]));
            ++count;
        } else {
            ++(current[a] < earlier[b] ? a : b);
        }
    }
    return count;
}

void compareTorsions(std::span<const double> now, std::span<const double> then, GeometryChange& change)
{
    Tally codes;
    std::size_t mostChanged = 0;
    for (std::size_t t = 0; t < now.size(); ++t) {
        const double difference = std::abs(now[t] - then[t]);
        // Codes lie on a circle of length 4, so 1.9 and -1.9 are 0.2 apart, not 3.8.
        const double shortWay = std::min(difference, 4 - difference);
        // A NaN fails this test, so the torsion picked always has an angle at both times. It must
        // run before add() raises the maximum.
        if (shortWay > codes.largest)
            mostChanged = t;
        // A single NaN would turn the whole sum into NaN.
        if (!std::isnan(shortWay))
            codes.add(shortWay);
    }
    change.rmsTorsion = angleMeasure(codes.rootMean(static_cast<int>(now.size())));
    if (codes.largest > 0) {
        // The torsion is picked by its change of code but reported in degrees, again the short way
        // round: from 175 to -175 is 350 apart and counts as 10.
        const double turn = std::abs(torsionOfCode(now[mostChanged]) - torsionOfCode(then[mostChanged]));
        change.maxTorsion = std::min(turn, 360 - turn);
    }
}

// Both sets must have passed haveSameTerms(), as the lists are read by the length of `now`.
// Stretches, angle ends and touching pairs share one tally, so maxBond may stem from atoms that
// are not bonded.
GeometryChange compare(const InternalCoordinates& now, const InternalCoordinates& then,
                       const BondedTerms& terms)
{
    Tally distances, cosines;
    tallySquaredChanges(now.distances.data(), then.distances.data(), now.distances.size(), false, distances);
    const int touching = tallyTouching(now, then, distances);
    tallySquaredChanges(now.angleCosines.data(), then.angleCosines.data(), now.angleCosines.size(), true,
                        cosines);

    const int angles = angleCount(terms);
    GeometryChange change{
        .maxBond = std::sqrt(distances.largest),
        .rmsBond = distances.rootMean(static_cast<int>(terms.stretches.size()) + angles + touching),
        .maxAngle = angleMeasure(std::sqrt(cosines.largest)),
        .rmsAngle = angleMeasure(cosines.rootMean(angles))};
    compareTorsions(now.torsionCodes, then.torsionCodes, change);
    return change;
}

// Touching pairs are left out on purpose of the lengths compared, because tallyTouching() copes
// with lists that differ.
bool haveSameTerms(const InternalCoordinates& a, const InternalCoordinates& b)
{
    return a.distances.size() == b.distances.size() && a.angleCosines.size() == b.angleCosines.size() &&
           a.torsionCodes.size() == b.torsionCodes.size();
}

} // namespace

// A start recorded for another number of atoms does not count, which also keeps the terms from
// indexing past its coordinates.
bool hasStartGeometry(const _MMFFprops& ff)
{
    const GeometryHistory* history = ff.geometryHistory.find();
    return history && std::ssize(history->startXyz) == ff.nAtoms;
}

void rememberStartGeometry(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    // The first geometry wins and later calls change nothing, until the number of atoms differs
    // and a new start is taken.
    if (hasStartGeometry(ff))
        return;
    GeometryHistory& history = ff.geometryHistory.get();
    history.startXyz.assign(xyz.begin(), xyz.end());
    history.startTouching = ff.pairs.nbPairLists[NbClass::Touch];
}

void getinternalpars_(std::span<const Vec3> xyz, GeometryChange& change, _MMFFprops& ff)
{
    rememberStartGeometry(ff, xyz);
    GeometryHistory& history = ff.geometryHistory.get();
    // The new values go to `scratch`, so `last` is still intact for the comparison; the swap must
    // come after it.
    getinternalpars2_(xyz, change, history.scratch, history.hasLast ? &history.last : nullptr, ff);
    std::swap(history.last, history.scratch);
    history.hasLast = true;
}

// Always fills `current`, but writes `change` only when there is a previous set of matching
// lengths. Otherwise the caller's old values remain, so a caller that needs zeros must clear it
// first.
void getinternalpars2_(std::span<const Vec3> xyz, GeometryChange& change, InternalCoordinates& current,
                       const InternalCoordinates* previous, const _MMFFprops& ff)
{
    measure(ff, xyz, ff.pairs.nbPairLists[NbClass::Touch], current);
    if (previous && haveSameTerms(current, *previous))
        change = compare(current, *previous, ff.terms);
}

void compare2originalPars(std::span<const Vec3> xyz, GeometryChange& change, const _MMFFprops& ff)
{
    change = {};
    if (!hasStartGeometry(ff))
        return;
    const GeometryHistory& history = *ff.geometryHistory.find();
    InternalCoordinates start, current;
    // The start is measured anew with the present terms, so its lists match those of `current`
    // even if the terms have changed since; only the touching pairs are those of the start.
    measure(ff, history.startXyz, history.startTouching, start);
    getinternalpars2_(xyz, change, current, &start, ff);
}

} // namespace zq
