#include "mechanics3/minimizer/geometry_change.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zq {

/// The start is kept as coordinates, which stay comparable when the lists of terms change.
struct GeometryHistory {
    std::vector<Vec3> startXyz;
    PairList startTouching;
    InternalCoordinates last, scratch;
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
    if (areasSquared < 1e-24)
        return std::numeric_limits<double>::quiet_NaN();
    const double cosine = dot(near, far) / std::sqrt(areasSquared);
    return dot(near, l - k) >= 0 ? cosine : (cosine >= 0 ? 2 : -2) - cosine;
}

double torsionOfCode(double code)
{
    const bool negative = std::abs(code) > 1;
    const double cosine = negative ? std::copysign(2.0, code) - code : code;
    const double sine = std::sqrt(std::max(0.0, 1 - square(cosine)));
    return std::atan2(negative ? -sine : sine, cosine) * degrees;
}

/// The angle whose sine is `x`, continued beyond 1.
double angleMeasure(double x)
{
    return (x < 1 ? std::asin(x) : std::asin(x - 1) + pi / 2) * degrees;
}

int angleCount(const BondedTerms& terms)
{
    return static_cast<int>(terms.bends.size() + terms.harmonicBends.size() + terms.uffAngles.size());
}

void measure(const _MMFFprops& ff, std::span<const Vec3> xyz, const PairList& touching,
             InternalCoordinates& out)
{
    // Each list is sized once and written in place; a list kept from the last call keeps its size.
    const std::size_t angles =
        ff.terms.bends.size() + ff.terms.harmonicBends.size() + ff.terms.uffAngles.size();
    out.distances.resize(ff.terms.stretches.size() + angles);
    out.angleCosines.resize(angles);
    out.torsionCodes.resize(ff.torsionSamples.size());
    out.touchDistances.resize(touching.size());

    double* distance = out.distances.data();
    double* cosine = out.angleCosines.data();
    const auto addAngle = [&](const AngleAtoms& angle) {
        const auto [i, j, k] = angle.atoms;
        const Vec3 u = xyz[i] - xyz[j], w = xyz[k] - xyz[j];
        const double lengths = std::sqrt(normSquared(u) * normSquared(w));
        *cosine++ = lengths > 0 ? dot(u, w) / lengths : 0;
        *distance++ = zq::distance(u, w);
    };
    for (const Stretch& bond : ff.terms.stretches)
        *distance++ = zq::distance(xyz[bond.atoms[0]], xyz[bond.atoms[1]]);
    std::ranges::for_each(ff.terms.bends, addAngle);
    std::ranges::for_each(ff.terms.harmonicBends, addAngle);
    for (const UffAngle& angle : ff.terms.uffAngles)
        if (angle.ligandEnds[0] < 0 && angle.ligandEnds[1] < 0)
            addAngle(angle);
    out.distances.resize(distance - out.distances.data());
    out.angleCosines.resize(cosine - out.angleCosines.data());

    for (std::size_t t = 0; t < ff.torsionSamples.size(); ++t) {
        const auto [i, j, k, l] = ff.torsionSamples[t].atoms;
        out.torsionCodes[t] = torsionCode(xyz[i], xyz[j], xyz[k], xyz[l]);
    }
    out.touching = touching;
    double* touchDistance = out.touchDistances.data();
    for (const auto [i, j] : touching)
        *touchDistance++ = zq::distance(xyz[i], xyz[j]);
}

struct Tally {
    double sum = 0, largest = 0;

    void add(double value)
    {
        sum += value;
        largest = std::max(largest, value);
    }
    double rootMean(int count) const { return count > 0 ? std::sqrt(sum / count) : 0; }
};

/// Adds the pairs that touch both times, and answers their number.
int tallyTouching(const InternalCoordinates& now, const InternalCoordinates& then, Tally& squares)
{
    const auto current = now.touching.keys(), earlier = then.touching.keys();
    int count = 0;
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
        const double shortWay = std::min(difference, 4 - difference);
        if (shortWay > codes.largest)
            mostChanged = t;
        if (!std::isnan(shortWay))
            codes.add(shortWay);
    }
    change.rmsTorsion = angleMeasure(codes.rootMean(static_cast<int>(now.size())));
    if (codes.largest > 0) {
        const double turn = std::abs(torsionOfCode(now[mostChanged]) - torsionOfCode(then[mostChanged]));
        change.maxTorsion = std::min(turn, 360 - turn);
    }
}

GeometryChange compare(const InternalCoordinates& now, const InternalCoordinates& then,
                       const BondedTerms& terms)
{
    Tally distances, cosines;
    for (std::size_t d = 0; d < now.distances.size(); ++d)
        distances.add(square(now.distances[d] - then.distances[d]));
    const int touching = tallyTouching(now, then, distances);
    for (std::size_t a = 0; a < now.angleCosines.size(); ++a) {
        const double squared = square(now.angleCosines[a] - then.angleCosines[a]);
        cosines.add(squared > 1 ? 0.99 : squared);
    }

    const int angles = angleCount(terms);
    GeometryChange change{
        .maxBond = std::sqrt(distances.largest),
        .rmsBond = distances.rootMean(static_cast<int>(terms.stretches.size()) + angles + touching),
        .maxAngle = angleMeasure(std::sqrt(cosines.largest)),
        .rmsAngle = angleMeasure(cosines.rootMean(angles))};
    compareTorsions(now.torsionCodes, then.torsionCodes, change);
    return change;
}

bool haveSameTerms(const InternalCoordinates& a, const InternalCoordinates& b)
{
    return a.distances.size() == b.distances.size() && a.angleCosines.size() == b.angleCosines.size() &&
           a.torsionCodes.size() == b.torsionCodes.size();
}

} // namespace

bool hasStartGeometry(const _MMFFprops& ff)
{
    const GeometryHistory* history = ff.geometryHistory.find();
    return history && std::ssize(history->startXyz) == ff.nAtoms;
}

void rememberStartGeometry(_MMFFprops& ff, std::span<const Vec3> xyz)
{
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
    getinternalpars2_(xyz, change, history.scratch, history.hasLast ? &history.last : nullptr, ff);
    std::swap(history.last, history.scratch);
    history.hasLast = true;
}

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
    measure(ff, history.startXyz, history.startTouching, start);
    getinternalpars2_(xyz, change, current, &start, ff);
}

} // namespace zq
