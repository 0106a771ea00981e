// The work space of the exact volume and area of a union of spheres: the radical planes of all overlapping
// pairs, and the vertices, edges, arcs and festoons of the sphere being evaluated. Indices count from 0.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <array>
#include <span>
#include <vector>

namespace zq {

struct Sphere {
    Vec3 centre;
    double radius = 0;
};

/// Sizes that the work space is made for; the lists grow beyond them when a molecule needs more.
struct VolumeLimits {
    long long n_Max = 0;     ///< per-sphere arrays, and plane slots of one sphere
    long long Max_Plane = 0; ///< radical planes over all spheres
    long long Max_Apex = 0;  ///< vertices and local planes of one sphere
    long long Max_Arc = 0;   ///< arcs on one sphere
    long long Max_Fest = 0;  ///< closed chains of arcs on one sphere

    static VolumeLimits forSpheres(int n);
};

/// Per plane and side: the face as a fraction of the disk and its arc and edge counts, or one of these.
enum PlaneMarker : int {
    NotComputed = -999,
    FullCircle = -3,
    DroppedSide = -2,
    EmptyFace = -1,
};

struct PlaneSide {
    int sign = 0; ///< of the plane's offset from this sphere's centre: +1 towards the partner, 0 through it
    double height = 0; ///< Angstrom, distance of the plane from this sphere's centre
    double area = 0;   ///< the face, as a fraction of the whole disk
    int arcs = NotComputed, edges = NotComputed;
};

/// The radical plane of two overlapping spheres; side 0 is the lower-numbered sphere.
struct RadicalPlane {
    Vec3 normal;      ///< unit, from the lower-numbered sphere to the other
    double rhoSq = 0; ///< Angstrom^2, squared radius of its circle
    bool active = true;
    std::array<PlaneSide, 2> sides;
};

struct PlaneSlot {
    int plane = 0, side = 0, partner = 0;
};

struct SphereSlots {
    static constexpr int buried = -1;
    int count = 0; ///< of planes made, or `buried`
    std::vector<PlaneSlot> slots;
};

enum class VertexState : int {
    Dead = -2,    ///< a plane that carried it was dropped
    Removed = -1, ///< clipped away
    Apex = 2,     ///< on the sphere, where two circles cross
    Interior = 3, ///< inside a disk, where the traces of two planes on it cross
};

struct Vertex {
    Vec3 at; ///< relative to the sphere's centre
    VertexState state = VertexState::Apex;
    int point = -1;       ///< the arc end point it became
    int twin = -1;        ///< a vertex that coincides with it; twins of twins are one point too
    bool twinned = false; ///< it has a twin, or is one
    std::array<int, 3> planes{-1, -1, -1};
};

/// The trace of another plane on a local plane, from `start` to `end`; the face lies on its left.
struct Edge {
    int start = 0, end = 0, other = 0;
    bool removed = false; ///< clipped away on this plane
};

/// One plane of the sphere being evaluated, seen from its centre.
struct LocalPlane {
    static constexpr int dropped = -1;
    int plane = 0, side = 0;
    int sign = 0;
    Vec3 normal; ///< from the sphere towards its partner
    double height = 0, rhoSq = 0;
    int edgeCount = dropped;
    std::vector<Edge> edges;

    double offset() const { return sign * height; }
};

struct Arc {
    int firstVertex = 0, secondVertex = 0; ///< the apices it runs between
    int first = 0, second = 0;             ///< their point numbers
    Vec3 greatNormal;                      ///< of the great circle through its ends
    double tanQuarter = 0;                 ///< tan^2 of a quarter of the angle between its ends
};

/// One sorted entry of a circle's arc ends or starts.
struct CirclePoint {
    int vertex = 0;
    double theta = 0;
};

struct VolumeWork {
    VolumeLimits limits;

    // Arcs and festoons of the current sphere.
    std::vector<Vec3> points;               // Vertexx, Vertexy, Vertexz
    std::vector<Arc> arcs;                  // iArc_List, Gnx, Gny, Gnz, TanGeo
    std::vector<int> arcFrom;               // iArc_Map: per point, the arc that starts there
    std::vector<std::vector<int>> festoons; // iFestoon, iFestArcs
    std::vector<bool> notUsed;

    // Local planes, vertices and edges of the current sphere.
    std::vector<Edge> liveEdges; // iEdgesi
    std::vector<LocalPlane> local;
    std::vector<Vertex> vertices;
    std::vector<CirclePoint> starts, ends; // ThetaStart, ThetaEnd, IStart, IEnd

    // Planes over all spheres.
    std::vector<RadicalPlane> planes;
    std::vector<SphereSlots> spheres; // n_Planes, iPlane_List
    std::vector<double> aArea, aVolume;
};

/// The work space of this thread; InitRWD makes it and FreeRWD releases it.
VolumeWork& volumeWork();

/// 0 when every part of the work space was made, else 1 after naming the part that could not be.
int InitRWD(int n);
int FreeRWD();

/// FreeRWD when it ends, however it ends.
struct WorkSpaceRelease {
    WorkSpaceRelease() = default;
    WorkSpaceRelease(const WorkSpaceRelease&) = delete;
    WorkSpaceRelease& operator=(const WorkSpaceRelease&) = delete;
    ~WorkSpaceRelease() { FreeRWD(); }
};

/// out = a x b.
void crosspv_(const Vec3& a, const Vec3& b, Vec3& out);

/// The radical planes of every overlapping pair, and the spheres that lie inside another.
void find_planes_(VolumeWork& work, std::span<const Sphere> spheres);

enum class ApexOutcome {
    Resolved,
    Buried,     ///< its caps cover it
    Unresolved, ///< two planes are too nearly parallel to tell how their caps meet
};

/// The local planes, apices and edges of one sphere; one whose caps cover it is buried.
ApexOutcome find_apices_(VolumeWork& work, std::span<const Sphere> spheres, int sphere);

/// Clips the edges of one local plane to its face.
void find_ap_(VolumeWork& work, int plane);

/// The area and volume share of one sphere with planes, into the per-atom arrays; its fractions stay in
/// aArea and aVolume. False if its geometry could not be resolved, when nothing is written.
bool dosphere_(VolumeWork& work, std::span<const Sphere> spheres, double scale, int sphere,
               std::span<double> atomAreas, std::span<double> atomVolumes);

} // namespace zq
