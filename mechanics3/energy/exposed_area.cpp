/*
 * Computes how much of a sphere its neighbours leave uncovered, and how that solid angle responds
 * to their offsets and to the sphere's radius. For the area, neighbours become caps, crossing
 * circles become corners, and corners are linked by arcs into closed loops, whose angles `measure`
 * adds up; the steps must run in that order, since each reads what the one before left in the
 * members. The derivatives take another path: one circle at a time is split into arcs where others
 * cross it, and the exposed arcs are summed. Both classes rebuild their scratch vectors on each
 * calculation, so one object cannot serve two calculations at once.
 */
#include "mechanics3/energy/exposed_area.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>

namespace zq {
namespace {

constexpr unsigned wordBits = 64;

/// Keeps two equal caps from crossing by rounding alone.
constexpr double roundoff = 1e-15;

void setBit(std::span<std::uint64_t> row, unsigned bit)
{
    row[bit / wordBits] |= std::uint64_t{1} << bit % wordBits;
}

// `bits` must not be zero, or the answer would be the first bit of the next word. Word 1 with bits
// 0b1000 gives 64 + 3 = 67.
int lowestBit(std::size_t word, std::uint64_t bits)
{
    return static_cast<int>(word * wordBits) + std::countr_zero(bits);
}

} // namespace

double ExposedArea::solidAngle(std::span<const Occluder> occluders, double& radius)
{
    if (radius <= 0)
        return 0;
    // The steps compound and grow fivefold, so a stubborn coincidence is left behind in few
    // passes. With a tolerance of 1e-9 the radius is multiplied by 1 + 4e-9, then by 1 + 2e-8, and
    // so on. The caller gets back the radius that was actually measured.
    for (double growth = 4 * tolerance;; growth *= 5) {
        if (const std::optional<double> exposed = measure(occluders, radius))
            return *exposed;
        radius *= 1 + growth;
    }
}

[[gnu::flatten]] std::optional<double> ExposedArea::measure(std::span<const Occluder> occluders,
                                                            double radius)
{
    if (!cutCaps(occluders, radius) || !relateCaps())
        return 0;
    if (caps.empty())
        return fullSolidAngle;
    dropNestedCrossings();
    if (!findCorners())
        return std::nullopt;

    // By Gauss-Bonnet the area is, up to whole spheres, 2 pi for each loop, plus each arc's angle
    // times its cap's cosine, less the turns at the corners. Two caps with cosine 0.5 and
    // perpendicular axes have two arcs of 4.373 and two turns of 1.911, so 4.373 - 3.821 + 6.283 =
    // 6.83 is exposed.
    double exposed = 0, largestCap = 0;
    for (int k = 0; k < std::ssize(caps); ++k) {
        const double capArea = twoPi * (1 - caps[k].cos);
        largestCap = std::max(largestCap, capArea);
        if (caps[k].nested)
            continue;
        // A cap that crosses no other takes its whole area away. If a cap is crossed yet no
        // exposed corner exists, no part of its circle can be exposed, since an exposed arc would
        // have to end in a corner; the crossing caps then have no boundary and cover the sphere.
        if (std::ranges::none_of(crossingsOf(k), std::identity{}))
            exposed -= capArea;
        else if (corners.empty())
            return 0;
    }
    for (Corner& corner : corners) {
        const std::optional<double> arc = followArc(corner);
        if (!arc)
            return std::nullopt;
        exposed += *arc * caps[corner.to].cos - turnAt(corner);
    }
    exposed += twoPi * countLoops();

    // How the loops pair up into patches only changes the sum by whole spheres.
    exposed -= fullSolidAngle * std::floor((exposed + largestCap / 2) / fullSolidAngle);
    // Shifting by half the largest cap keeps both limits of the range away from the true value, so
    // an exposed angle that rounds to just below zero is not lifted to a full sphere; it is
    // clamped here instead. A single cap with cosine 0 enters as -2 pi, the floor is -1, and 2 pi
    // comes out.
    return std::max(exposed, 0.0);
}

bool ExposedArea::cutCaps(std::span<const Occluder> occluders, double radius)
{
    // Spheres within this margin of touching, from outside or inside, are not given a circle,
    // because its sine would be too small to divide by later.
    const double margin = tolerance * radius;
    caps.clear();
    for (const auto& [direction, distance, otherRadius, owner] : occluders) {
        const bool meets = otherRadius > 0 && radius + otherRadius - distance >= margin;
        if (!meets)
            continue;
        if (distance - std::abs(radius - otherRadius) >= margin) {
            // The law of cosines gives the cap's half-angle: two unit spheres at distance 1 have
            // cosine 0.5, or 60 degrees. Should rounding leave no sine, a negative cosine means a
            // cap over the whole sphere, and a positive one an empty cap that is dropped.
            const double cos =
                (square(distance) + square(radius) - square(otherRadius)) / (2 * distance * radius);
            if (const double sineSquared = 1 - cos * cos; sineSquared > 0)
                caps.push_back({direction, cos, std::sqrt(sineSquared)});
            else if (cos < 0)
                return false;
        } else if (otherRadius >= radius) {
            return false;
        }
    }
    return true;
}

bool ExposedArea::relateCaps()
{
    // Rounded up to whole words, so 65 caps take two words a row.
    rowWords = (caps.size() + wordBits - 1) / wordBits;
    crossings.assign(rowWords * caps.size(), 0);
    for (int i = 1; i < std::ssize(caps); ++i) {
        Cap& a = caps[i];
        // Once cap i is nested its remaining pairs are skipped, but crossings already recorded for
        // it, or for an earlier cap that is found nested later, stay in the rows until
        // `dropNestedCrossings`.
        for (int j = 0; j < i && !a.nested; ++j) {
            Cap& b = caps[j];
            if (b.nested)
                continue;
            // The circles cross if their axes are further apart than the difference of the caps' angles, and
            // closer than the sum.
            const double excess = dot(a.axis, b.axis) - a.cos * b.cos, sines = a.sin * b.sin;
            const double sineOfSum = a.cos * b.sin + b.cos * a.sin,
                         sineOfDifference = a.cos * b.sin - b.cos * a.sin;
            // `excess` is compared with plus and minus `sines`, which is the cosine of the angle
            // between the axes against those of the difference and the sum of the half-angles. Of
            // two nested caps the smaller, with the larger cosine, is marked; of two equal ones
            // the later, so that one survives. The tolerances keep nearly tangent circles from
            // counting as crossing.
            if (excess > sines - tolerance * std::abs(sineOfDifference) - roundoff) {
                (b.cos > a.cos ? b : a).nested = true;
            } else if (excess > -sines + tolerance * std::abs(sineOfSum) + roundoff) {
                setBit(crossingsOf(i), j);
                setBit(crossingsOf(j), i);
            } else if (sineOfSum < 0) {
                // Circles that do not meet, with half-angles adding up to more than 180 degrees,
                // leave no gap: caps of 120 and 100 degrees on opposite axes cover everything
                // between them.
                return false;
            }
        }
    }
    return true;
}

void ExposedArea::dropNestedCrossings()
{
    for (unsigned k = 0; k < caps.size(); ++k) {
        if (!caps[k].nested)
            continue;
        // Clears bit k in the row of each cap that k crosses, and empties k's own row while
        // walking it, as `bits` refers to the stored word. The corner search and the test for
        // isolated caps both read these rows and do not look at `nested` there.
        const std::span<std::uint64_t> row = crossingsOf(static_cast<int>(k));
        for (std::size_t word = 0; word < rowWords; ++word)
            for (std::uint64_t& bits = row[word]; bits != 0; bits &= bits - 1)
                crossingsOf(lowestBit(word, bits))[k / wordBits] &= ~(std::uint64_t{1} << k % wordBits);
    }
}

bool ExposedArea::findCorners()
{
    corners.clear();
    // Taking partners below a handles each crossing pair once. Bits come out in ascending order,
    // so the scan of a word can stop at the first one that reaches a.
    for (int a = 1; a < std::ssize(caps); ++a)
        for (std::size_t word = 0; word <= a / wordBits; ++word)
            for (std::uint64_t bits = crossingsOf(a)[word]; bits != 0 && lowestBit(word, bits) < a;
                 bits &= bits - 1)
                if (!addCornersOf(a, lowestBit(word, bits)))
                    return false;
    return true;
}

bool ExposedArea::addCornersOf(int a, int b)
{
    const Cap &first = caps[a], &second = caps[b];
    const Vec3 normal = cross(first.axis, second.axis);
    // Finite because caps with parallel axes are never recorded as crossing. `middle` is the point
    // nearest the sphere's centre on the line shared by the two circles' planes, and `rise` leads
    // from it along that line to the sphere. For axes x and y with both cosines 0.5 the corners
    // are (0.5, 0.5, -0.707) and (0.5, 0.5, 0.707).
    const double inverse = 1 / normSquared(normal);
    const Vec3 middle = inverse * cross(first.cos * second.axis - second.cos * first.axis, normal);
    const Vec3 rise = std::sqrt(std::max(1 - normSquared(middle), 0.0) * inverse) * normal;

    const auto tryCorner = [&](Vec3 point, int from, int to) {
        const Place place = placeOf(point, a, b);
        if (place == Place::Exposed) {
            const int index = static_cast<int>(corners.size());
            // Pushes the corner onto the list of arc ends of cap `from`: `lastArcEnd` is the head,
            // and the former head becomes this corner's `otherArcEnd`. The lists start empty
            // because `cutCaps` makes the caps anew.
            corners.push_back({point, from, to, std::exchange(caps[from].lastArcEnd, index)});
        }
        return place != Place::OnCircle;
    };
    // Going anticlockwise about each cap, the arc of a ends at the lower point, where that of b
    // begins; at the upper point the roles are swapped. Reversing either would make `followArc`
    // measure the covered arc.
    return tryCorner(middle - rise, a, b) && tryCorner(middle + rise, b, a);
}

/// Only a cap that crosses both circles can cover a point that they share.
ExposedArea::Place ExposedArea::placeOf(Vec3 point, int a, int b)
{
    Place place = Place::Exposed;
    for (std::size_t word = 0; word < rowWords; ++word) {
        for (std::uint64_t bits = crossingsOf(a)[word] & crossingsOf(b)[word]; bits != 0; bits &= bits - 1) {
            const Cap& cap = caps[lowestBit(word, bits)];
            // Near the rim the depth changes by the cap's sine per radian, so scaling by it makes
            // the tolerance an angle.
            const double depth = dot(cap.axis, point) - cap.cos, margin = tolerance * cap.sin;
            if (depth > margin)
                return Place::Covered;
            // The search goes on, since a later cap may cover the point outright, and then the
            // coincidence does not matter.
            if (depth >= -margin)
                place = Place::OnCircle;
        }
    }
    return place;
}

/// Links the corner to the end of the arc that begins there, and answers the arc's angle.
std::optional<double> ExposedArea::followArc(Corner& start)
{
    const Cap& cap = caps[start.to];
    const Vec3 outward = start.point - cap.cos * cap.axis, forward = cross(cap.axis, start.point);
    std::optional<double> shortest;
    // Of the arcs ending on this cap, the right one ends first going anticlockwise from the start.
    // The arctangent is arranged so that the angle runs from 0 to 2 pi, not from -pi to pi. A cap
    // without any arc end gives nothing, which `measure` passes on as degenerate.
    for (int end = cap.lastArcEnd; end != none; end = corners[end].otherArcEnd) {
        const Vec3 point = corners[end].point - cap.cos * cap.axis;
        const double angle = pi - std::atan2(dot(forward, point), -dot(outward, point));
        if (!shortest || angle < *shortest) {
            shortest = angle;
            start.next = end;
        }
    }
    return shortest;
}

double ExposedArea::turnAt(const Corner& corner) const
{
    const Cap &a = caps[corner.from], &b = caps[corner.to];
    // The angle between the directions from the corner towards the two axes: 0 where the circles
    // run on smoothly, near pi at a cusp. The clamp keeps rounding from taking the cosine out of
    // the range of acos.
    return std::acos(std::clamp((dot(a.axis, b.axis) - a.cos * b.cos) / (a.sin * b.sin), -1.0, 1.0));
}

/// Uses up the links.
int ExposedArea::countLoops()
{
    int loops = 0;
    // A corner whose link is already gone belongs to a loop counted earlier, so a loop adds one
    // however many corners it has. It needs `followArc` to have linked every corner first.
    for (int first = 0; first < std::ssize(corners); ++first) {
        loops += corners[first].next != none;
        for (int corner = first; corner != none;)
            corner = std::exchange(corners[corner].next, none);
    }
    return loops;
}

} // namespace zq

namespace zq {

bool ExposedAreaSlopes::cutCircles(std::span<const Occluder> occluders, double radius)
{
    circles.clear();
    for (int k = 0; k < std::ssize(occluders); ++k) {
        const auto& [direction, d, otherRadius, atom] = occluders[k];
        if (otherRadius <= 0 || radius + otherRadius <= d || d <= radius - otherRadius)
            continue;
        if (d <= otherRadius - radius)
            return false;
        const double cos = (square(d) + square(radius) - square(otherRadius)) / (2 * d * radius);
        if (cos * cos >= 1) {
            if (cos < 0)
                return false;
            continue;
        }
        // Picks a helper well away from the axis: the cross product is at least 0.6 long for a
        // unit direction, so normalizing it loses no accuracy.
        const Vec3 helper = std::abs(direction.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 across = normalized(cross(helper, direction));
        // The last two values are the derivatives of `cos` by the distance and by the sphere's
        // radius. Two unit spheres at distance 1 have 0.5 for both.
        circles.push_back({k, direction, across, cross(direction, across), cos, std::sqrt(1 - cos * cos),
                           (square(d) - square(radius) + square(otherRadius)) / (2 * radius * square(d)),
                           (square(radius) - square(d) + square(otherRadius)) / (2 * square(radius) * d)});
    }
    return true;
}

/// The points where other circles cross this one, by azimuth.
void ExposedAreaSlopes::findEnds(const Circle& circle)
{
    ends.clear();
    for (const Circle& other : circles) {
        if (&other == &circle)
            continue;
        const double c = dot(circle.axis, other.axis), sines = 1 - c * c;
        // Parallel axes give circles that coincide or never meet, and dividing by `sines` would
        // fail.
        if (sines <= 0)
            continue;
        const double a = (circle.cos - c * other.cos) / sines, b = (other.cos - c * circle.cos) / sines;
        const Vec3 middle = a * circle.axis + b * other.axis, normal = cross(circle.axis, other.axis);
        const double height = (1 - normSquared(middle)) / sines;
        if (height <= 0)
            continue;
        for (const double side : {-1.0, 1.0}) {
            const Vec3 point = middle + side * std::sqrt(height) * normal;
            ends.push_back({std::atan2(dot(point, circle.along), dot(point, circle.across)), point});
        }
    }
    std::ranges::sort(ends, {}, &End::azimuth);
}

bool ExposedAreaSlopes::covered(Vec3 point, const Circle& except) const
{
    // The circle itself is left out by address, so `except` must be an element of `circles` and
    // not a copy; its own points lie on its rim, where rounding could count them as covered.
    return std::ranges::any_of(
        circles, [&](const Circle& cap) { return &cap != &except && dot(cap.axis, point) > cap.cos; });
}

// An arc from `start` to `end`, anticlockwise about the axis. Where the cap's angle grows the exposed angle
// loses the arc's angle times the change of its cosine; where the axis tilts by t it loses the integral of
// the outward direction along the arc dotted with t, which is axis x (start - end) . t.
void ExposedAreaSlopes::addArc(const Circle& circle, double angle, Vec3 start, Vec3 end, double separation,
                               Vec3& slope, double& byRadius) const
{
    slope += angle * circle.cosBySeparation * circle.axis - cross(circle.axis, start - end) / separation;
    byRadius += angle * circle.cosByRadius;
}

double ExposedAreaSlopes::compute(std::span<const Occluder> occluders, double radius,
                                  std::span<Vec3> byOffset, std::span<const char> only)
{
    return slopesOf<false>(occluders, radius, byOffset, only, {});
}

double ExposedAreaSlopes::computeWithCurvature(std::span<const Occluder> occluders, double radius,
                                               std::span<Vec3> byOffset, std::span<Mat3> curvature,
                                               std::span<Vec3> byRadiusSlopes, double& byRadiusSecond)
{
    // The caller's span is held in a member only for the length of the call, for `addCurvature` to
    // write to. `curvature` is added to and not cleared here, unlike the slopes.
    slopesByRadius = byRadiusSlopes;
    std::ranges::fill(slopesByRadius, Vec3{});
    byRadiusTwice = 0;
    const double byRadius = slopesOf<true>(occluders, radius, byOffset, {}, curvature);
    byRadiusSecond = byRadiusTwice;
    slopesByRadius = {};
    return byRadius;
}

template <bool curved>
double ExposedAreaSlopes::slopesOf(std::span<const Occluder> occluders, double radius,
                                   std::span<Vec3> byOffset, std::span<const char> only,
                                   std::span<Mat3> curvature)
{
    // Cleared before the early return, so a wholly covered sphere reports zero slopes.
    std::ranges::fill(byOffset, Vec3{});
    if (radius <= 0 || !cutCircles(occluders, radius))
        return 0;
    double byRadius = 0;
    for (const Circle& circle : circles) {
        if (!only.empty() && !only[circle.occluder])
            continue;
        Vec3& slope = byOffset[circle.occluder];
        const double separation = occluders[circle.occluder].distance;
        const auto pointAt = [&](double azimuth) {
            return circle.cos * circle.axis +
                   circle.sin * (std::cos(azimuth) * circle.across + std::sin(azimuth) * circle.along);
        };
        findEnds(circle);
        if constexpr (curved)
            arcs.clear();
        // A circle that no other crosses is exposed or covered as a whole, so one point decides.
        if (ends.empty()) {
            if (!covered(pointAt(0), circle)) {
                // A closed circle has no chord, so equal start and end drop the tilt term. For
                // unit spheres at distance 1 the slope is 2 pi times 0.5, or pi, along the axis.
                addArc(circle, twoPi, {}, {}, separation, slope, byRadius);
                if constexpr (curved)
                    addCurvature(circle, occluders, radius, true, curvature);
            }
            continue;
        }
        for (std::size_t k = 0; k < ends.size(); ++k) {
            const End& from = ends[k];
            const std::size_t next = (k + 1) % ends.size();
            const End& to = ends[next];
            // The last arc runs over the seam to the first end: ends at -2 and 1 give arcs of 3
            // and 2 pi - 3. Coverage cannot change between neighbouring ends, so the midpoint
            // speaks for the arc.
            const double angle = to.azimuth - from.azimuth + (k + 1 == ends.size() ? twoPi : 0);
            if (angle > 0 && !covered(pointAt(from.azimuth + angle / 2), circle)) {
                addArc(circle, angle, from.point, to.point, separation, slope, byRadius);
                if constexpr (curved)
                    arcs.push_back({k, next, angle});
            }
        }
        // Must come before the next circle's `findEnds`, because the arcs refer to `ends` by
        // index.
        if constexpr (curved)
            if (!arcs.empty())
                addCurvature(circle, occluders, radius, false, curvature);
    }
    return byRadius;
}

// The slope of circle k is  turned c' n - n x chord / d,  with `turned` the angle of its exposed arcs,
// `chord` the sum of their starts less their ends, n its axis, d the distance to the occluder and c' the
// derivative of the cap's cosine by d. Its own offset moves all of n, d and c'; the arcs' ends, where the
// circle crosses others, move with both circles.
void ExposedAreaSlopes::addCurvature(const Circle& circle, std::span<const Occluder> occluders, double radius,
                                     bool whole, std::span<Mat3> curvature)
{
    const std::size_t n = occluders.size();
    const int k = circle.occluder;
    const double d = occluders[k].distance, otherRadius = occluders[k].radius;
    double turned = whole ? twoPi : 0;
    Vec3 chord{}, chordByRadius{};
    double turnedByRadius = 0;
    for (const Arc& arc : arcs) {
        turned += arc.angle;
        chord += ends[arc.from].point - ends[arc.to].point;
        const auto [endMoves, endTurns] = addEndCurvature(circle, ends[arc.to], 1, occluders, curvature);
        const auto [startMoves, startTurns] =
            addEndCurvature(circle, ends[arc.from], -1, occluders, curvature);
        chordByRadius += startMoves - endMoves;
        turnedByRadius += endTurns - startTurns;
    }
    const Vec3 axis = circle.axis;
    // `tilt` is the derivative of the unit axis by the offset: moving along the axis does not turn
    // it, and moving across turns it by 1 / d.
    const Mat3 along = outer(axis, axis), tilt = (1 / d) * (Mat3::identity() - along);
    const double cosCurvature = (square(radius) - square(otherRadius)) / (radius * d * d * d);
    // Built so that its transpose maps v to chord x v, which carries the axis's tilt into the
    // chord term of the slope.
    const Mat3 turn{{cross(chord, Vec3{1, 0, 0}), cross(chord, Vec3{0, 1, 0}), cross(chord, Vec3{0, 0, 1})}};
    curvature[k * n + k] += turned * (cosCurvature * along + circle.cosBySeparation * tilt) +
                            (1 / d) * (transposed(turn) * tilt) +
                            (1 / (d * d)) * outer(cross(axis, chord), axis);

    // The sphere's growth moves the cap's cosine and its derivative by d, and the ends with them.
    const double cosBySeparationByRadius =
        -(d * d + square(otherRadius)) / (2 * square(radius * d)) - 1 / (2 * d * d);
    const double cosByRadiusTwice = (d * d - square(otherRadius)) / (radius * radius * radius * d);
    slopesByRadius[k] += (turnedByRadius * circle.cosBySeparation + turned * cosBySeparationByRadius) * axis -
                         cross(axis, chordByRadius) / d;
    // The product rule on the arc's angle times `cosByRadius`, the quantity that `addArc` sums.
    byRadiusTwice += turnedByRadius * circle.cosByRadius + turned * cosByRadiusTwice;
}

// An end P where circle k meets circle j satisfies n_k.P = c_k, n_j.P = c_j and P.P = 1, so that it moves by
// (n_j x P)(a_k . dx_k) + (P x n_k)(a_j . dx_j) over n_k . (n_j x P), where a = c' n - (P - c n) / d is how
// n.P - c changes with the circle's offset. Its angle along circle k moves by t . dP - c t . dn over the
// circle's sine, t being the tangent there. `sign` is 1 where an arc ends, -1 where one starts.
std::pair<Vec3, double> ExposedAreaSlopes::addEndCurvature(const Circle& circle, const End& end, double sign,
                                                           std::span<const Occluder> occluders,
                                                           std::span<Mat3> curvature) const
{
    // The other circle through the end.
    const Circle* through = nullptr;
    // An `End` does not say which circle made it, so the one whose rim lies closest to the point
    // is taken. There is always a candidate, as an end arises only from a second circle.
    double nearest = 0;
    for (const Circle& candidate : circles) {
        const double off = std::abs(dot(candidate.axis, end.point) - candidate.cos);
        if (&candidate != &circle && (!through || off < nearest)) {
            through = &candidate;
            nearest = off;
        }
    }
    const Circle& other = *through;
    const std::size_t n = occluders.size();
    const Vec3 point = end.point, axis = circle.axis;
    const double det = dot(axis, cross(other.axis, point));
    // Where the two circles are tangent the end has no finite rate of motion, and it contributes
    // nothing.
    if (det == 0)
        return {};
    const double d = occluders[circle.occluder].distance, otherDistance = occluders[other.occluder].distance;
    const Vec3 own = circle.cosBySeparation * axis - (point - circle.cos * axis) / d;
    const Vec3 theirs = other.cosBySeparation * other.axis - (point - other.cos * other.axis) / otherDistance;
    const Vec3 byOwn = cross(other.axis, point) / det, byTheirs = cross(point, axis) / det;
    const Vec3 tangent = cross(axis, point) / circle.sin;
    // Moving its own occluder also tilts the plane in which the angle is measured, hence the
    // second term; the neighbour's motion leaves that plane alone.
    const Vec3 angleByOwn = (dot(byOwn, tangent) * own - (circle.cos / d) * tangent) / circle.sin;
    const Vec3 angleByTheirs = (dot(byTheirs, tangent) / circle.sin) * theirs;
    const double c1 = sign * circle.cosBySeparation, s1 = sign / d;
    // Fills blocks in this circle's row alone; the mirrored block is added when the neighbour's
    // circle has its turn.
    curvature[circle.occluder * n + circle.occluder] +=
        c1 * outer(axis, angleByOwn) + s1 * outer(cross(axis, byOwn), own);
    curvature[circle.occluder * n + other.occluder] +=
        c1 * outer(axis, angleByTheirs) + s1 * outer(cross(axis, byTheirs), theirs);
    // Growth of the sphere shifts the cosines of both circles at once, so the end moves by the sum
    // of the two effects.
    const Vec3 movesByRadius = circle.cosByRadius * byOwn + other.cosByRadius * byTheirs;
    return {movesByRadius, dot(tangent, movesByRadius) / circle.sin};
}

} // namespace zq
