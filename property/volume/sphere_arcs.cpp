// One sphere's exposed area and volume share, once its planes are clipped to faces. The area follows the
// Gauss-Bonnet theorem: a term for each full circle, one for the strip between each arc and the great circle
// through its ends, and the spherical polygons that the arcs' ends form in closed loops (festoons). The
// volume is the cone from the centre over the exposed surface and the cones over the faces.

#include "ZQUtils/utils/constants.hpp"
#include "property/volume/volume_work.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zq {
namespace {

/// Below this, two points of a sphere are opposite, or a great circle is a plane's own circle.
constexpr double opposite = 1e-8;

double clampedAcos(double cosine)
{
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

/// tan^2 of a quarter of the angle whose cosine is given.
double tanQuarterSquared(double cosine)
{
    return (1 - cosine) / square(std::sqrt(std::max(1 + cosine, 0.0)) + std::sqrt(2.0));
}

/// The sums over one sphere's planes.
struct PlaneSums {
    double cones = 0;         ///< W: twice the face areas times their offsets
    double arcTerms = 0;      ///< G
    int fullCircles = 0;      ///< c
    double fullOffsets = 0;   ///< S
    int faces = 0;            ///< planes that kept a face, full circles too
    Vec3 edgeTurns;           ///< sum of start x end over the faces' edges: 0 when each edge bounds two faces
    double faceAngles = 0;    ///< the faces' solid angles seen from the centre, signed by their offsets
    bool centreInside = true; ///< the centre lies on the near side of every plane, or in it
    std::vector<Vec3> throughCentre; ///< normals of the planes that pass through the centre
};

/// The solid angle of a triangle seen from the origin, signed by its turn (Van Oosterom and Strackee, IEEE
/// Trans. Biomed. Eng. 30, 125).
double triangleSolidAngle(Vec3 a, Vec3 b, Vec3 c)
{
    const double la = norm(a), lb = norm(b), lc = norm(c);
    return 2 *
           std::atan2(dot(a, cross(b, c)), la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la);
}

struct FaceTerms {
    double doubledArea = 0; ///< f: the face is f rho^2 / 2
    double g0 = 0, g1 = 0;
    double arcAngles = 0; ///< of its arcs around the circle
};

/// Seen from the sphere's centre, a face subtends the fan of triangles from its circle's centre over its
/// edges and the sectors of the cone over its arcs, signed by the plane's offset. A face in a plane through
/// the centre is seen edge on.
double faceSolidAngle(const VolumeWork& work, const LocalPlane& plane, std::span<const Edge> edges,
                      double arcAngles, double radius)
{
    if (plane.sign == 0)
        return 0;
    const Vec3 centre = plane.offset() * plane.normal;
    double angle = plane.sign * arcAngles * (1 - plane.height / radius);
    for (const Edge& edge : edges)
        angle += triangleSolidAngle(centre, work.vertices[edge.start].at, work.vertices[edge.end].at);
    return angle;
}

/// The angle of `b` around a plane's circle, from `a`, anticlockwise seen from the tip of the normal: the
/// angle whose cosine is 1 - |b - a|^2 / (2 rho^2), formed from its sine as well so that it stays exact near
/// 0.
double angle_vol_(Vec3 a, Vec3 b, const LocalPlane& plane)
{
    const Vec3 centre = plane.offset() * plane.normal;
    Vec3 turn;
    crosspv_(a - centre, b - centre, turn);
    const double theta = std::atan2(dot(turn, plane.normal), dot(a - centre, b - centre));
    return theta < 0 ? theta + twoPi : theta;
}

/// For each position in turn, every later entry that is strictly smaller is swapped into it.
void sort_(std::vector<CirclePoint>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (list[j].theta < list[i].theta)
                std::swap(list[i], list[j]);
}

/// Twins share the point of the first of them that an arc reaches. The points are numbered once every face
/// is clipped, as a later face can make twins of apices that an earlier one ended its arcs at.
int pointOf(VolumeWork& work, int vertex)
{
    int root = vertex;
    while (work.vertices[root].twin >= 0)
        root = work.vertices[root].twin;
    Vertex& v = work.vertices[root];
    if (v.point < 0) {
        v.point = static_cast<int>(work.points.size());
        work.points.push_back(work.vertices[vertex].at);
        work.arcFrom.push_back(-1);
    }
    return work.vertices[vertex].point = v.point;
}

/// The arc's great circle and tan^2 of a quarter of its angle, and its terms of the strip it bounds.
void diangle_(Arc& arc, const Vec3& x1, const Vec3& x2, const LocalPlane& plane, double radius,
              FaceTerms& terms)
{
    const double cosine = dot(x1, x2) / square(radius);
    if (std::abs(1 + cosine) < opposite) {
        arc.greatNormal = plane.normal;
        arc.tanQuarter = 1;
        return;
    }
    arc.tanQuarter = tanQuarterSquared(cosine);
    Vec3 across;
    crosspv_(x1, x2, across);
    arc.greatNormal = normalized(across);
    const double cg = dot(arc.greatNormal, plane.normal);
    // On (nearly) a great circle the strip vanishes for an arc shorter than half the circle, and is the
    // hemisphere beyond the great circle for a longer one: the limits of the terms below, which are kept as
    // long as their sine can be formed.
    const double sine2 = 1 - square(cg);
    if (!(sine2 > 0)) {
        if (cg < 0)
            terms.g0 += pi;
        return;
    }
    const double rho = std::sqrt(plane.rhoSq);
    terms.g0 += clampedAcos(cg * radius / rho);
    terms.g1 += clampedAcos(cg / std::sqrt(sine2) * plane.height / rho);
}

/// An arc from the end of one edge to the start of the next, around the circle.
void renumarc_(VolumeWork& work, int endVertex, int startVertex, const LocalPlane& plane, double radius,
               FaceTerms& terms)
{
    Arc arc;
    arc.firstVertex = endVertex;
    arc.secondVertex = startVertex;
    diangle_(arc, work.vertices[endVertex].at, work.vertices[startVertex].at, plane, radius, terms);
    work.arcs.push_back(arc);
}

/// The arcs of one circle; answers twice the segments between them and their chords, over rho^2.
double form_arcs_(VolumeWork& work, const LocalPlane& plane, double radius, FaceTerms& terms)
{
    const Vec3 reference = work.vertices[work.starts.front().vertex].at;
    for (CirclePoint& start : work.starts)
        start.theta = angle_vol_(reference, work.vertices[start.vertex].at, plane);
    work.starts.front().theta = twoPi;
    for (CirclePoint& end : work.ends)
        end.theta = angle_vol_(reference, work.vertices[end.vertex].at, plane);
    sort_(work.starts);
    sort_(work.ends);
    double segments = 0;
    for (std::size_t i = 0; i < work.ends.size(); ++i) {
        const double theta = work.starts[i].theta - work.ends[i].theta;
        segments += theta - std::sin(theta);
        terms.arcAngles += theta;
        renumarc_(work, work.ends[i].vertex, work.starts[i].vertex, plane, radius, terms);
    }
    return segments;
}

void accumulate_(Vec3& sum, Vec3 reference, Vec3 from, Vec3 to)
{
    Vec3 area;
    crosspv_(from - reference, to - reference, area);
    sum += area;
}

/// The straight polygon of the face, through its edges and the chords of its arcs; over rho^2 / 2.
double form_polygon_(const VolumeWork& work, const LocalPlane& plane, std::span<const Edge> edges,
                     bool hasArcs)
{
    const Vec3 reference =
        hasArcs ? work.vertices[work.ends.front().vertex].at : work.vertices[edges.front().start].at;
    Vec3 sum;
    for (const Edge& edge : edges)
        accumulate_(sum, reference, work.vertices[edge.start].at, work.vertices[edge.end].at);
    if (hasArcs)
        for (std::size_t i = 1; i < work.ends.size(); ++i)
            accumulate_(sum, reference, work.vertices[work.ends[i].vertex].at,
                        work.vertices[work.starts[i].vertex].at);
    return dot(sum, plane.normal) / plane.rhoSq;
}

/// One face; nothing if its vertex states do not close up.
std::optional<FaceTerms> build_ap_(VolumeWork& work, LocalPlane& plane, double radius)
{
    work.starts.clear();
    work.ends.clear();
    work.liveEdges.clear();
    int interiorStarts = 0, interiorEnds = 0;
    for (const Edge& edge : plane.edges) {
        const VertexState start = work.vertices[edge.start].state;
        if (edge.removed || start == VertexState::Dead || start == VertexState::Removed)
            continue;
        if (start != VertexState::Apex && start != VertexState::Interior)
            return std::nullopt;
        work.liveEdges.push_back(edge);
        if (start == VertexState::Apex)
            work.starts.push_back({edge.start, 0});
        else
            ++interiorStarts;
        const VertexState end = work.vertices[edge.end].state;
        if (end == VertexState::Apex)
            work.ends.push_back({edge.end, 0});
        else if (end == VertexState::Interior)
            ++interiorEnds;
    }
    if (work.starts.size() != work.ends.size() || interiorStarts != interiorEnds)
        return std::nullopt;

    FaceTerms terms;
    const int apexStarts = static_cast<int>(work.starts.size());
    if (apexStarts >= 1)
        terms.doubledArea += form_arcs_(work, plane, radius, terms);
    if (apexStarts + interiorStarts > 1)
        terms.doubledArea += form_polygon_(work, plane, work.liveEdges, apexStarts >= 1);
    PlaneSide& side = work.planes[plane.plane].sides[plane.side];
    side.area = terms.doubledArea / twoPi;
    side.arcs = apexStarts;
    side.edges = apexStarts + interiorStarts > 1 ? apexStarts + interiorStarts : 0;
    // A face is a part of its disk. Arcs paired the wrong way round, where an edge ends about where the next
    // one starts, make it more than the disk.
    constexpr double slack = 1e-9;
    if (!(side.area > -slack && side.area < 1 + slack))
        return std::nullopt;
    return terms;
}

/// False if a face could not be resolved.
bool arc_polys_(VolumeWork& work, double radius, PlaneSums& sums)
{
    for (int p = 0; p < std::ssize(work.local); ++p) {
        LocalPlane& plane = work.local[p];
        PlaneSide& side = work.planes[plane.plane].sides[plane.side];
        if (plane.edgeCount == LocalPlane::dropped)
            continue;
        sums.centreInside = sums.centreInside && plane.sign >= 0;
        if (plane.sign == 0)
            sums.throughCentre.push_back(plane.normal);
        if (plane.edgeCount == 0) {
            sums.faceAngles += faceSolidAngle(work, plane, {}, twoPi, radius);
            sums.cones += twoPi * plane.rhoSq * plane.offset();
            sums.fullOffsets += plane.offset();
            ++sums.fullCircles;
            ++sums.faces;
            side.arcs = side.edges = FullCircle;
            continue;
        }
        // Every circle that crossed this one has gone as redundant, which happens only where circles touch:
        // whether it is a full circle depends on which of the touching points rounding kept.
        const bool allDead = std::ranges::all_of(plane.edges, [&](const Edge& edge) {
            return work.vertices[edge.start].state == VertexState::Dead;
        });
        if (allDead)
            return false;
        find_ap_(work, p);
        const bool anyLeft = std::ranges::any_of(plane.edges, [&](const Edge& edge) {
            const VertexState start = work.vertices[edge.start].state;
            return !edge.removed && start != VertexState::Dead && start != VertexState::Removed;
        });
        if (plane.edgeCount == LocalPlane::dropped || !anyLeft) {
            side.arcs = side.edges = EmptyFace;
            continue;
        }
        const auto face = build_ap_(work, plane, radius);
        if (!face)
            return false;
        ++sums.faces;
        for (const Edge& edge : work.liveEdges)
            sums.edgeTurns += cross(work.vertices[edge.start].at, work.vertices[edge.end].at);
        sums.faceAngles += faceSolidAngle(work, plane, work.liveEdges, face->arcAngles, radius);
        sums.cones += face->doubledArea * plane.rhoSq * plane.offset();
        // A plane through the centre takes the side of either offset: the two differ by a whole sphere.
        const int facing = plane.sign == 0 ? 1 : plane.sign;
        sums.arcTerms += facing * (face->g0 - face->g1 * plane.height / radius);
    }
    return true;
}

/// A quarter of the spherical excess of the triangle of three points of the sphere, signed by its turn
/// (Van Oosterom and Strackee, IEEE Trans. Biomed. Eng. 30, 125). It stays right for three points on one
/// great circle, where a hemisphere lies on one side of them.
double euler_(Vec3 a, Vec3 b, Vec3 c, double radius)
{
    a /= radius;
    b /= radius;
    c /= radius;
    Vec3 bc;
    crosspv_(b, c, bc);
    return std::atan2(dot(a, bc), 1 + dot(a, b) + dot(b, c) + dot(c, a)) / 2;
}

/// A quarter of the lune between two great circles.
double lune_(const Arc& a, const Arc& b)
{
    return clampedAcos(-dot(a.greatNormal, b.greatNormal)) / 2;
}

double signOf(double value)
{
    return (value > 0) - (value < 0);
}

/// Minus the quarter excess of the festoon's polygon, from a fan of triangles on a point far from all of its
/// corners: the pole of the polygon's vector area. Nothing when that point is near the opposite of a corner
/// or the polygon has no area vector. Unlike a fan from a corner, it needs no diagonal, which can join
/// opposite points.
std::optional<double> fanFromPole(const VolumeWork& work, std::span<const int> festoon, double radius)
{
    const auto point = [&](std::size_t k) {
        return work.points[work.arcs[festoon[k % festoon.size()]].first];
    };
    Vec3 areaVector;
    for (std::size_t k = 0; k < festoon.size(); ++k)
        areaVector += cross(point(k), point(k + 1));
    if (!(norm(areaVector) > 1e-6 * square(radius)))
        return std::nullopt;
    const Vec3 pole = radius * normalized(areaVector);
    double sum = 0;
    for (std::size_t k = 0; k < festoon.size(); ++k) {
        if (1 + dot(pole, point(k)) / square(radius) < 1e-6)
            return std::nullopt;
        sum -= euler_(pole, point(k), point(k + 1), radius);
    }
    return sum;
}

/// Below this, over the radius, a point lies on a great circle, and two great circles coincide.
constexpr double onGreatCircle = 1e-9;

/// Minus the quarter excesses of the festoon's spherical polygon, each signed by the side of its arc's great
/// circle that the polygon lies on; over pi, a fraction of the sphere. Nothing where that side or the lune
/// between two great circles is not defined: a point on the great circle that should tell the side, or two
/// great circles that coincide.
std::optional<double> spherepoly_(const VolumeWork& work, std::span<const int> festoon, double radius)
{
    const int l = static_cast<int>(festoon.size());
    const auto arc = [&](int k) -> const Arc& { return work.arcs[festoon[k - 1]]; };
    const auto point = [&](int k) { return work.points[arc(k).first]; };
    const auto joinsOpposites = [&](int k) { return std::abs(1 - arc(k).tanQuarter) < opposite; };
    const Vec3 p1 = point(1);
    bool anyOpposite = false;
    for (int k = 1; k <= l; ++k)
        anyOpposite = anyOpposite || joinsOpposites(k);
    if (!anyOpposite)
        if (const auto fan = fanFromPole(work, festoon, radius))
            return *fan;

    const auto side = [&](const Arc& of, Vec3 at) -> std::optional<double> {
        const double along = dot(of.greatNormal, at) / radius;
        if (std::abs(along) < onGreatCircle)
            return std::nullopt;
        return signOf(along);
    };
    const auto lune = [&](const Arc& a, const Arc& b) -> std::optional<double> {
        if (1 - std::abs(dot(a.greatNormal, b.greatNormal)) < onGreatCircle)
            return std::nullopt;
        return lune_(a, b);
    };
    double sum = 0;
    for (int k = 2; k <= l - 1; ++k) {
        const bool last = k == l - 1;
        const Vec3 next = point(k + 1);
        if (!last && std::abs(1 + dot(p1, next) / square(radius)) < opposite) {
            // The two triangles on the diagonal from p1 to its opposite point make the lune of the arcs
            // there.
            const auto sign = side(arc(k), point(k + 2 <= l ? k + 2 : 1));
            const auto between = lune(arc(k), arc(k + 1));
            if (!sign || !between)
                return std::nullopt;
            sum -= *sign * *between;
            ++k;
            continue;
        }
        if (last && (joinsOpposites(l - 1) || joinsOpposites(l))) {
            const auto sign = side(arc(k), p1);
            const auto between = lune(arc(l - 1), arc(l));
            if (!sign || !between)
                return std::nullopt;
            sum -= *sign * *between;
        } else if (joinsOpposites(k)) {
            Vec3 across;
            crosspv_(next, p1, across);
            const auto sign = side(arc(k), p1);
            if (!sign || !(norm(across) > onGreatCircle * square(radius)))
                return std::nullopt;
            const double e = clampedAcos(-dot(across, arc(k).greatNormal) / norm(across)) / 2;
            sum -= *sign * e;
        } else {
            // A triangle with two opposite corners has no excess of its own.
            const auto opposes = [&](Vec3 at) {
                return std::abs(1 + dot(p1, at) / square(radius)) < opposite;
            };
            if (opposes(point(k)) || opposes(next))
                return std::nullopt;
            sum -= euler_(p1, point(k), next, radius);
        }
    }
    return sum;
}

void numberPoints(VolumeWork& work)
{
    for (int index = 0; index < std::ssize(work.arcs); ++index) {
        Arc& arc = work.arcs[index];
        arc.first = pointOf(work, arc.firstVertex);
        arc.second = pointOf(work, arc.secondVertex);
        work.arcFrom[arc.first] = index;
    }
}

/// Chains the arcs into festoons; false if a chain does not close.
bool bin_arcs_(VolumeWork& work)
{
    const int count = static_cast<int>(work.arcs.size());
    work.festoons.clear();
    work.notUsed.assign(work.arcs.size(), true);
    int chained = 0;
    for (int first = 0; first < count && chained < count; ++first) {
        if (!work.notUsed[first])
            continue;
        std::vector<int>& festoon = work.festoons.emplace_back();
        int arc = first;
        do {
            if (arc < 0 || arc >= count || std::ssize(festoon) >= count)
                return false;
            festoon.push_back(arc);
            work.notUsed[arc] = false;
            const int point = work.arcs[arc].second;
            if (point < 0 || point >= count || point >= std::ssize(work.arcFrom))
                return false;
            arc = work.arcFrom[point];
        } while (arc != first);
        chained += static_cast<int>(festoon.size());
    }
    return chained == count;
}

/// Two half great circles between the same opposite points bound a lune, which the strips of their arcs
/// do not see: their great circles are their own.
double halfCircleLune(const VolumeWork& work, std::span<const int> festoon)
{
    const Arc &a = work.arcs[festoon[0]], &b = work.arcs[festoon[1]];
    const bool halves = std::abs(1 - a.tanQuarter) < opposite && std::abs(1 - b.tanQuarter) < opposite;
    return halves ? lune_(a, b) : 0;
}

/// The festoon term F, as a fraction of the sphere; nothing if the arcs do not close into festoons.
std::optional<double> festoonery_(VolumeWork& work, double radius)
{
    numberPoints(work);
    if (work.arcs.size() < 2)
        return 0.0;
    if (!bin_arcs_(work))
        return work.arcs.size() < 3 ? std::optional(0.0) : std::nullopt;
    double sum = 0;
    for (const std::vector<int>& festoon : work.festoons) {
        if (festoon.size() > 2) {
            const auto polygon = spherepoly_(work, festoon, radius);
            if (!polygon)
                return std::nullopt;
            sum += *polygon;
        } else if (festoon.size() == 2)
            sum += halfCircleLune(work, festoon);
    }
    return sum / pi;
}

/// Within this of the sphere and of three or more circles' planes, a point is where those circles meet.
constexpr double meetingPoint = 1e-9;

/// True if three or more distinct circles of the sphere pass through the point.
bool threeCirclesThrough(const VolumeWork& work, Vec3 point, double radius)
{
    if (std::abs(norm(point) - radius) > meetingPoint)
        return false;
    const LocalPlane* seen[2] = {};
    int circles = 0;
    for (const LocalPlane& plane : work.local) {
        if (plane.edgeCount == LocalPlane::dropped ||
            std::abs(dot(point, plane.normal) - plane.offset()) > meetingPoint)
            continue;
        // A plane that coincides with one counted already carries the same circle.
        const bool again = std::any_of(seen, seen + circles, [&](const LocalPlane* other) {
            return normSquared(other->normal - plane.normal) < 1e-16 &&
                   std::abs(other->offset() - plane.offset()) < 1e-12;
        });
        if (again)
            continue;
        if (circles == 2)
            return true;
        seen[circles++] = &plane;
    }
    return false;
}

/// True if three or more circles of the sphere meet at the end of an arc. The faces and festoons round such a
/// point depend on which of its crossings rounding keeps, so the sphere is left unresolved and the caller
/// grows it apart.
bool circlesMeetThreeAtAPoint(const VolumeWork& work, double radius)
{
    return std::ranges::any_of(work.points,
                               [&](Vec3 point) { return threeCirclesThrough(work, point, radius); });
}

/// Each cap lies inside the partner that cuts it, so the exposed fraction is at most what the largest cap
/// leaves and at least what all of them leave. The area terms are fixed only up to whole spheres, and
/// rounding near a whole number can read a covered surface as a whole one; these bounds tell them apart.
bool withinCapBounds(const VolumeWork& work, double radius, double area)
{
    constexpr double slack = 1e-9;
    double largest = 0, all = 0;
    for (const LocalPlane& plane : work.local) {
        const double cap = std::clamp((1 - plane.offset() / radius) / 2, 0.0, 1.0);
        largest = std::max(largest, cap);
        all += cap;
    }
    return area <= 1 - largest + slack && area >= 1 - all - slack;
}

/// Every plane of the sphere went with a partner buried in another sphere. That partner lies within the one
/// that buries it, which the sphere only touches, so nothing of the sphere is covered.
bool onlyBuriedPartners(const VolumeWork& work)
{
    return !work.local.empty() && std::ranges::all_of(work.local, [&](const LocalPlane& plane) {
        return plane.edgeCount == LocalPlane::dropped && !work.planes[plane.plane].active;
    });
}

bool hasPlaneThroughCentre(const VolumeWork& work)
{
    return std::ranges::any_of(work.local, [](const LocalPlane& plane) {
        return plane.edgeCount != LocalPlane::dropped && plane.sign == 0;
    });
}

/// Each edge of the cell bounds two faces, once each way, so that the turns of the faces' edges cancel. Edges
/// that two faces clip apart differently do not.
bool edgesPairUp(const PlaneSums& sums, double radius)
{
    // Of the squared radius. Clipping takes a crossing within 5e-7 of an edge's length as at its end, so two
    // faces may place a vertex they share that far apart.
    constexpr double slack = 1e-6;
    return norm(sums.edgeTurns) <= slack * square(radius);
}

/// The share of the sky that the cell fills right at the centre: all of it when the centre lies inside, none
/// when outside, and where planes pass through the centre, the part on the near side of them all. Nothing
/// for three or more such planes.
std::optional<double> skyAtTheCentre(const PlaneSums& sums)
{
    if (!sums.centreInside)
        return 0.0;
    switch (sums.throughCentre.size()) {
    case 0:
        return 1.0;
    case 1:
        return 0.5;
    case 2: // the wedge between the two planes
        return (pi - clampedAcos(dot(sums.throughCentre[0], sums.throughCentre[1]))) / twoPi;
    default:
        return std::nullopt;
    }
}

/// Seen from the centre, the exposed surface and the faces together fill the sky where the cell lies, and
/// cancel elsewhere. The faces' solid angles come from their edges and arcs, not from the festoons and strips
/// of the area terms, which they so check. Where it is not known how much of the sky the cell fills, there is
/// nothing to check.
bool closesTheSky(const PlaneSums& sums, double area)
{
    constexpr double slack = 3e-8; // of the whole sphere: a few times what rounding leaves near degeneracies
    const std::optional<double> cell = skyAtTheCentre(sums);
    if (!cell)
        return true;
    const double sky = *cell - sums.faceAngles / (4 * pi);
    return std::abs(area - sky) <= slack;
}

/// Within this of a whole number of spheres, the area terms cannot tell a covered surface from a whole one.
constexpr double wholeTurn = 1e-10;

} // namespace

bool dosphere_(VolumeWork& work, std::span<const Sphere> spheres, double scale, int sphere,
               std::span<double> atomAreas, std::span<double> atomVolumes)
{
    work.aArea[sphere] = work.aVolume[sphere] = 0;
    work.points.clear();
    work.arcs.clear();
    work.arcFrom.clear();
    work.festoons.clear();
    const ApexOutcome apices = find_apices_(work, spheres, sphere);
    if (apices == ApexOutcome::Unresolved)
        return false;
    const double radius = spheres[sphere].radius;
    const double r = scale * radius;
    if (apices == ApexOutcome::Buried) {
        atomAreas[sphere] = atomVolumes[sphere] = 0;
        return true;
    }
    if (onlyBuriedPartners(work)) {
        work.aArea[sphere] = work.aVolume[sphere] = 1;
        atomAreas[sphere] = 4 * pi * square(r);
        atomVolumes[sphere] = atomAreas[sphere] * r / 3;
        return true;
    }
    PlaneSums sums;
    if (!arc_polys_(work, radius, sums))
        return false;
    const auto festoons = festoonery_(work, radius);
    if (!festoons || !edgesPairUp(sums, radius))
        return false;
    // Round a point where three circles meet, the faces depend on which crossings rounding kept. Elsewhere
    // the faces' solid angles tell a wrong choice; beside a plane through the centre, whose side of the
    // centre is as rounding falls too, they need not.
    if (hasPlaneThroughCentre(work) && circlesMeetThreeAtAPoint(work, radius))
        return false;
    const double x = *festoons + 0.5 * (sums.fullCircles + sums.fullOffsets / radius) - sums.arcTerms / twoPi;
    const double cones = sums.cones / (8 * pi * radius * square(radius));
    double area = x >= 0 ? x - std::trunc(x) : x - std::trunc(x) + 1;
    if (std::abs(x - std::round(x)) < wholeTurn && sums.faces > 0) {
        // The terms give the area only up to whole spheres. With a face, the surface cannot be whole, so it
        // is covered and the share is the cones over the faces; without their volume it may as well be a flat
        // cell or a sphere barely cut, which are told apart once the sphere has grown.
        if (!(cones > wholeTurn))
            return false;
        area = 0;
    }
    if (!withinCapBounds(work, radius, area) || !closesTheSky(sums, area))
        return false;
    const double volume = cones + area;
    work.aArea[sphere] = area;
    work.aVolume[sphere] = volume;
    atomAreas[sphere] = area * 4 * pi * square(r);
    atomVolumes[sphere] = volume * 4 * pi * square(r) * r / 3;
    return true;
}

} // namespace zq
