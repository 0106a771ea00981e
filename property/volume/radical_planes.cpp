// Radical planes, their apices and the straight edges of their faces. The radical plane of two spheres is
// where their powers are equal; cut by all of them, each sphere keeps its cell of the power diagram.

#include "ZQUtils/utils/constants.hpp"
#include "property/volume/volume_work.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

/// Angstrom^2: spheres this near to touching, from without or from within, touch.
constexpr double touchTolerance = 1e-8;
/// Angstrom: a plane this near to a centre passes through it.
constexpr double centreTolerance = 1e-8;
/// Squared sine below which two local planes are parallel.
constexpr double parallelPlanes = 1e-8;
/// Squared sine below which two edges are parallel, and squared distance in Angstrom^2 below which two
/// parallel edges lie on one line. Both only catch what rounding leaves of an exact coincidence: edges that
/// are apart by more bound a sliver of the face, and merging them would lose it (up to 1e-5 of a volume).
constexpr double parallelEdges = 1e-20;
constexpr double sameLine = 1e-20;
/// Fraction of an edge within which a crossing is at its end.
constexpr double edgeEnd = 5e-7;
/// Fraction of an edge within which a crossing is at one of its vertices.
constexpr double atVertex = 1e-8;

int signOf(double value)
{
    return (value > 0) - (value < 0);
}

void markSide(PlaneSide& side, int marker)
{
    side.arcs = marker;
    side.edges = marker;
}

void buryInPlanes(VolumeWork& work, int sphere)
{
    SphereSlots& own = work.spheres[sphere];
    for (int slot = 0; slot < own.count; ++slot) {
        const PlaneSlot& entry = own.slots[slot];
        work.planes[entry.plane].active = false;
        markSide(work.planes[entry.plane].sides[entry.side], DroppedSide);
    }
    own.count = SphereSlots::buried;
}

void makePlane(VolumeWork& work, std::span<const Sphere> spheres, int k, int l, double distance2)
{
    const double rk = spheres[k].radius, rl = spheres[l].radius;
    const double d = std::sqrt(distance2);
    const double a = (distance2 + square(rk) - square(rl)) / (2 * d);
    const double b = (distance2 + square(rl) - square(rk)) / (2 * d);
    RadicalPlane plane;
    plane.normal = (spheres[l].centre - spheres[k].centre) / d;
    auto& [near, far] = plane.sides;
    if (std::abs(a * d) < centreTolerance) {
        near = {0, 0};
        far = {1, d};
        plane.rhoSq = square(rk);
    } else if (std::abs(b * d) < centreTolerance) {
        near = {1, d};
        far = {0, 0};
        plane.rhoSq = square(rl);
    } else {
        near = {signOf(a), std::abs(a)};
        far = {signOf(b), std::abs(b)};
        plane.rhoSq = square(rk) - square(a);
    }
    const int number = static_cast<int>(work.planes.size());
    work.planes.push_back(plane);
    for (const auto& [sphere, side, partner] : {PlaneSlot{k, 0, l}, PlaneSlot{l, 1, k}}) {
        SphereSlots& own = work.spheres[sphere];
        own.slots.push_back({number, side, partner});
        ++own.count;
    }
}

/// What comparing two local planes decides.
enum class PairVerdict { Nothing, Crossing, FirstRedundant, SecondRedundant, Buried, Unresolved };

/// Of two caps on the same side, the one with the larger offset lies inside the other.
PairVerdict nestedCaps(const LocalPlane& p, const LocalPlane& q)
{
    if (p.offset() > q.offset())
        return PairVerdict::FirstRedundant;
    return PairVerdict::SecondRedundant;
}

PairVerdict parallel_(const LocalPlane& p, const LocalPlane& q, double cosine)
{
    if (cosine < 0) {
        const bool bothBehind = p.sign <= 0 && q.sign <= 0;
        const bool negativeWins =
            p.sign * q.sign < 0 && (p.sign < 0 ? p.height >= q.height : q.height >= p.height);
        return bothBehind || negativeWins ? PairVerdict::Buried : PairVerdict::Nothing;
    }
    if (p.offset() == q.offset())
        return p.sign == 0 && q.sign == 0 ? PairVerdict::FirstRedundant : PairVerdict::SecondRedundant;
    return nestedCaps(p, q);
}

/// The intersection line misses the ball and one of the planes passes through the centre.
PairVerdict centerout_(const LocalPlane& p, const LocalPlane& q, double cosine)
{
    if (cosine > 0)
        return nestedCaps(p, q);
    return std::min(p.sign, q.sign) == -1 ? PairVerdict::Buried : PairVerdict::Nothing;
}

/// Both planes lie on the same side of the centre, and their circles do not cross.
PairVerdict same_side_(const LocalPlane& p, const LocalPlane& q, double q2)
{
    if (q2 < 0)
        return p.sign < 0 ? PairVerdict::Buried : PairVerdict::Nothing;
    return nestedCaps(p, q);
}

/// The planes lie on opposite sides of the centre, and their circles do not cross.
PairVerdict diff_side_(const LocalPlane& p, const LocalPlane& q, double q2)
{
    if (q2 < 0)
        return p.sign > 0 ? PairVerdict::FirstRedundant : PairVerdict::SecondRedundant;
    const LocalPlane& behind = p.sign < 0 ? p : q;
    const LocalPlane& ahead = p.sign < 0 ? q : p;
    return behind.height >= ahead.height ? PairVerdict::Buried : PairVerdict::Nothing;
}

/// The circles of the two planes do not cross.
PairVerdict outside_(const LocalPlane& p, const LocalPlane& q, double cosine, double nearest2)
{
    if (p.sign * q.sign == 0)
        return centerout_(p, q, cosine);
    const double q2 = nearest2 * cosine * p.sign * q.sign - p.height * q.height;
    return p.sign == q.sign ? same_side_(p, q, q2) : diff_side_(p, q, q2);
}

/// The point of the planes' common line that is nearest the centre.
Vec3 intersect_(const LocalPlane& p, const LocalPlane& q, double cosine)
{
    const double beta = (q.offset() - cosine * p.offset()) / (1 - square(cosine));
    const double alpha = p.offset() - cosine * beta;
    return alpha * p.normal + beta * q.normal;
}

/// The circles cross at two apices, which begin an edge on each plane.
void inside_(VolumeWork& work, int p, int q, Vec3 nearest, Vec3 line, double halfWidth2, double cosine)
{
    const double t = std::sqrt(halfWidth2 / (1 - square(cosine)));
    const int first = static_cast<int>(work.vertices.size()), second = first + 1;
    work.vertices.push_back({nearest - t * line, VertexState::Apex, -1, -1, false, {q, p, -1}});
    work.vertices.push_back({nearest + t * line, VertexState::Apex, -1, -1, false, {p, q, -1}});
    work.local[p].edges.push_back({first, second, q});
    work.local[q].edges.push_back({second, first, p});
    ++work.local[p].edgeCount;
    ++work.local[q].edgeCount;
}

/// Planes that are nearly parallel are taken as parallel, but their line still crosses the ball where their
/// offsets differ by less than the sine between them times the radius. The wedge that the parallel rules
/// lose then grows with that sine; above rounding, such a sphere is left unresolved, and grows apart.
bool wedgeBetween(const LocalPlane& p, const LocalPlane& q, double cosine, double sine, double radius)
{
    constexpr double negligibleSine = 1e-10, rounding = 1e-12; // Angstrom for the latter
    const double apart = cosine > 0 ? std::abs(p.offset() - q.offset()) : std::abs(p.offset() + q.offset());
    return sine > negligibleSine && apart + rounding < sine * radius;
}

PairVerdict plane_pair_(VolumeWork& work, int p, int q, double radius)
{
    const LocalPlane &lp = work.local[p], &lq = work.local[q];
    Vec3 line;
    crosspv_(lp.normal, lq.normal, line);
    const double cosine = dot(lp.normal, lq.normal);
    if (normSquared(line) < parallelPlanes) {
        if (wedgeBetween(lp, lq, cosine, norm(line), radius))
            return PairVerdict::Unresolved;
        return parallel_(lp, lq, cosine < 0 ? -1 : 1);
    }
    const Vec3 nearest = intersect_(lp, lq, cosine);
    // Circles that touch share a point but no arc, and are taken as not crossing; this loses a lens whose
    // area goes with the cube of its half-width.
    constexpr double touchingHalfWidth2 = 1e-16; // Angstrom^2
    const double halfWidth2 = square(radius) - normSquared(nearest);
    if (!(halfWidth2 >= touchingHalfWidth2))
        return outside_(lp, lq, cosine, normSquared(nearest));
    inside_(work, p, q, nearest, line, halfWidth2, cosine);
    return PairVerdict::Crossing;
}

void dropLocal(VolumeWork& work, int p)
{
    LocalPlane& plane = work.local[p];
    for (const Edge& edge : plane.edges) {
        work.vertices[edge.start].state = VertexState::Dead;
        work.vertices[edge.end].state = VertexState::Dead;
    }
    plane.edgeCount = LocalPlane::dropped;
    markSide(work.planes[plane.plane].sides[plane.side], DroppedSide);
}

void makeLocalPlanes(VolumeWork& work, int sphere)
{
    const SphereSlots& own = work.spheres[sphere];
    work.local.resize(own.slots.size());
    for (std::size_t slot = 0; slot < own.slots.size(); ++slot) {
        const auto [number, side, partner] = own.slots[slot];
        const RadicalPlane& plane = work.planes[number];
        LocalPlane& local = work.local[slot];
        local.plane = number;
        local.side = side;
        local.edges.clear();
        local.sign = plane.sides[side].sign;
        local.height = plane.sides[side].height;
        local.rhoSq = plane.rhoSq;
        local.normal = side == 0 ? plane.normal : -plane.normal;
        local.edgeCount = plane.active ? 0 : LocalPlane::dropped;
    }
}

// Edges of one face.

struct EdgeLine {
    Vec3 from, direction;
};

EdgeLine lineOf(const VolumeWork& work, const Edge& edge)
{
    const Vec3 from = work.vertices[edge.start].at;
    return {from, normalized(work.vertices[edge.end].at - from)};
}

bool isLive(const VolumeWork& work, const Edge& edge)
{
    return work.vertices[edge.start].state != VertexState::Dead;
}

bool isRemoved(const Edge& edge)
{
    return edge.removed;
}

/// Each plane clips its own edges against the traces of all the others, so an apex that one plane finds
/// outside its face is found outside by the other plane through it too, and the vertices stay as they are.
void removeEdge(Edge& edge)
{
    edge.removed = true;
}

/// Solves A + lu (B - A) = C + lw (D - C) in the two coordinates where the crossing is best conditioned.
std::array<double, 2> find_lambdas_(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 across)
{
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::abs(across[axis]) > std::abs(across[drop]))
            drop = axis;
    const int i = (drop + 1) % 3, j = (drop + 2) % 3;
    const Vec3 u = b - a, w = d - c, ac = c - a;
    const double det = -u[i] * w[j] + u[j] * w[i];
    const double lu = (-ac[i] * w[j] + ac[j] * w[i]) / det;
    const double lw = (u[i] * ac[j] - u[j] * ac[i]) / det;
    return {lu, lw};
}

int newVertex(VolumeWork& work, Vec3 at, std::array<int, 3> planes)
{
    work.vertices.push_back({at, VertexState::Interior, -1, -1, false, planes});
    return static_cast<int>(work.vertices.size()) - 1;
}

/// The ends of the two edges that the crossing of their lines moves, and the vertices that join them there.
void vmove_(VolumeWork& work, int plane, Edge& f, Edge& g, Vec3 crossing, bool moveF, bool moveG, double lf,
            double lg)
{
    const std::array<int, 3> meet{plane, f.other, g.other};
    if (moveF && moveG) {
        f.end = g.start = newVertex(work, crossing, meet);
        return;
    }
    const auto joinAt = [&](int vertex) {
        if (work.vertices[vertex].state == VertexState::Apex)
            work.vertices[vertex].state = VertexState::Interior;
        return vertex;
    };
    if (moveF)
        f.end = std::abs(lg) < atVertex ? joinAt(g.start) : newVertex(work, crossing, meet);
    else if (moveG)
        g.start = std::abs(1 - lf) < atVertex ? joinAt(f.end) : newVertex(work, crossing, meet);
}

/// False when the face turns out empty.
bool three_plane_(VolumeWork& work, int plane, Edge& f, Edge& g, double lf, double lg, Vec3 crossing)
{
    const bool fLive = !isRemoved(f), gLive = !isRemoved(g);
    const bool fGone = lf < edgeEnd;
    if (fGone && fLive)
        removeEdge(f);
    const bool moveF = !fGone && lf < 1 - edgeEnd && fLive;
    const bool gGone = lg > 1 - edgeEnd;
    if (gGone) {
        if (gLive)
            removeEdge(g);
        if (fGone)
            return false;
    }
    const bool moveG = !gGone && lg > edgeEnd && gLive;
    vmove_(work, plane, f, g, crossing, moveF, moveG, lf, lg);
    return true;
}

int twinRoot(const VolumeWork& work, int vertex)
{
    while (work.vertices[vertex].twin >= 0)
        vertex = work.vertices[vertex].twin;
    return vertex;
}

void makeTwins(VolumeWork& work, int a, int b)
{
    work.vertices[a].twinned = work.vertices[b].twinned = true;
    const int rootA = twinRoot(work, a), rootB = twinRoot(work, b);
    if (rootA != rootB)
        work.vertices[rootA].twin = rootB;
}

/// The two edges lie on one line: one of them goes, and its ends become twins of the other's. Its vertices
/// stay, as they are the kept edge's too, and bound the edges of other planes that meet there.
void coincidental_(VolumeWork& work, Edge& u, Edge& w)
{
    const bool keepFirst = work.vertices[u.start].twinned;
    Edge& gone = keepFirst ? w : u;
    const Edge& kept = keepFirst ? u : w;
    gone.removed = true;
    makeTwins(work, gone.start, kept.start);
    makeTwins(work, gone.end, kept.end);
}

/// Same direction: the edge whose kept half-plane holds the other's is not needed.
void parallel_edges_(VolumeWork& work, Edge& u, Edge& w, Vec3 offside, Vec3 normal)
{
    if (normSquared(offside) < sameLine)
        coincidental_(work, u, w);
    else
        removeEdge(dot(offside, normal) < 0 ? u : w);
}

/// Opposite directions: false when the kept half-planes do not meet.
bool aparallel_edges_(Vec3 offside, Vec3 normal)
{
    return !(normSquared(offside) < sameLine || dot(offside, normal) > 0);
}

/// The crossing lies on the face's plane and on those of both edges.
Vec3 ordering_(const EdgeLine& u, double lu, const VolumeWork& work, const Edge& edge)
{
    return u.from + lu * (work.vertices[edge.end].at - u.from);
}

double length(const VolumeWork& work, const Edge& edge)
{
    return distance(work.vertices[edge.start].at, work.vertices[edge.end].at);
}

/// Angstrom: what rounding leaves of a vertex's position. An edge's direction is known to this over its
/// length, so two edges whose turn is below what both directions are known to are taken as parallel: which
/// way they turn is noise, and so is where their lines cross.
constexpr double vertexRounding = 1e-12;

bool nearlyParallel(const VolumeWork& work, const Edge& u, const Edge& w, Vec3 across, Vec3 normal)
{
    if (normSquared(across) < parallelEdges)
        return true;
    const double known = vertexRounding * (1 / length(work, u) + 1 / length(work, w));
    return std::abs(dot(across, normal)) < known;
}

/// False when the face turns out empty.
bool clipPair(VolumeWork& work, int plane, Edge& u, Edge& w)
{
    const Vec3 normal = work.local[plane].normal;
    const EdgeLine lu = lineOf(work, u), lw = lineOf(work, w);
    Vec3 across;
    crosspv_(lu.direction, lw.direction, across);
    if (nearlyParallel(work, u, w, across, normal)) {
        const bool opposite = dot(lu.direction, lw.direction) < 0;
        // Where the other line lies, seen from the longer edge, whose direction is the better known; either
        // way round it is said as seen from u.
        Vec3 offside;
        if (length(work, u) >= length(work, w))
            crosspv_(lw.from - lu.from, lu.direction, offside);
        else {
            crosspv_(lu.from - lw.from, lw.direction, offside);
            if (!opposite)
                offside = -offside;
        }
        if (opposite)
            return aparallel_edges_(offside, normal);
        parallel_edges_(work, u, w, offside, normal);
        return true;
    }
    const auto [lambdaU, lambdaW] =
        find_lambdas_(lu.from, work.vertices[u.end].at, lw.from, work.vertices[w.end].at, across);
    const Vec3 crossing = ordering_(lu, lambdaU, work, u);
    if (dot(across, normal) > 0)
        return three_plane_(work, plane, u, w, lambdaU, lambdaW, crossing);
    return three_plane_(work, plane, w, u, lambdaW, lambdaU, crossing);
}

} // namespace

void crosspv_(const Vec3& a, const Vec3& b, Vec3& out)
{
    out = cross(a, b);
}

void find_planes_(VolumeWork& work, std::span<const Sphere> spheres)
{
    const int n = static_cast<int>(spheres.size());
    work.planes.clear();
    work.spheres.assign(spheres.size(), {});
    for (int k = 0; k + 1 < n; ++k) {
        for (int l = k + 1; l < n && work.spheres[k].count != SphereSlots::buried; ++l) {
            if (work.spheres[l].count == SphereSlots::buried)
                continue;
            const double rk = spheres[k].radius, rl = spheres[l].radius;
            const double distance2 = normSquared(spheres[l].centre - spheres[k].centre);
            if (!(distance2 - square(rk + rl) < -touchTolerance))
                continue;
            if (distance2 - square(rl - rk) < touchTolerance)
                buryInPlanes(work, rl <= rk ? l : k);
            else
                makePlane(work, spheres, k, l, distance2);
        }
    }
    for (RadicalPlane& plane : work.planes)
        for (PlaneSide& side : plane.sides)
            side.area = 0;
}

ApexOutcome find_apices_(VolumeWork& work, std::span<const Sphere> spheres, int sphere)
{
    const double radius = spheres[sphere].radius;
    work.vertices.clear();
    makeLocalPlanes(work, sphere);
    const int count = static_cast<int>(work.local.size());
    for (int p = 0; p + 1 < count; ++p) {
        for (int q = p + 1; q < count && work.local[p].edgeCount != LocalPlane::dropped; ++q) {
            if (work.local[q].edgeCount == LocalPlane::dropped)
                continue;
            switch (plane_pair_(work, p, q, radius)) {
            case PairVerdict::Buried:
                for (const LocalPlane& local : work.local) {
                    work.planes[local.plane].active = false;
                    markSide(work.planes[local.plane].sides[local.side], DroppedSide);
                }
                work.spheres[sphere].count = SphereSlots::buried;
                return ApexOutcome::Buried;
            case PairVerdict::FirstRedundant:
                dropLocal(work, p);
                break;
            case PairVerdict::SecondRedundant:
                dropLocal(work, q);
                break;
            case PairVerdict::Unresolved:
                return ApexOutcome::Unresolved;
            case PairVerdict::Nothing:
            case PairVerdict::Crossing:
                break;
            }
        }
    }
    return ApexOutcome::Resolved;
}

void find_ap_(VolumeWork& work, int plane)
{
    // Clipping only shortens edges, so one pass over the pairs leaves each edge within every other edge's
    // half-plane. An edge that goes may have left its neighbours joined where they met it, though, so after
    // a removal the pairs are compared again.
    constexpr int passes = 8;
    std::vector<Edge>& edges = work.local[plane].edges;
    for (int pass = 0; pass < passes; ++pass) {
        bool removed = false;
        for (std::size_t u = 0; u < edges.size(); ++u) {
            for (std::size_t w = u + 1; w < edges.size() && isLive(work, edges[u]) && !edges[u].removed;
                 ++w) {
                // An edge clipped away bounds nothing more: its half-plane holds what is left of the face.
                if (!isLive(work, edges[w]) || edges[w].removed)
                    continue;
                if (!clipPair(work, plane, edges[u], edges[w])) {
                    work.local[plane].edgeCount = LocalPlane::dropped;
                    return;
                }
                removed = removed || edges[u].removed || edges[w].removed;
            }
        }
        if (!removed)
            return;
    }
}

} // namespace zq
