// Area and solid angle are integrals around the face's boundary. The integrands are chosen to vanish on the
// rim of the disk, so only the straight edges count, each by itself. As no vertices have to be matched or
// arcs chained, it does no harm when several planes meet in one line, as they do in a symmetric ring.

#include "tests/volume/solid_angle_face.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>

namespace zq::test {
namespace {

/// Below this sine two directions are parallel: the error of saying so matches that of intersecting them.
constexpr double parallelSine = 1e-8;

/// Among cuts that addCut let pass, true of a cut itself and of its opposite. The margin is for rounding.
bool isParallel(double sine)
{
    return std::abs(sine) < parallelSine / 2;
}

} // namespace

bool addCut(std::vector<CuttingPlane>& cuts, CuttingPlane cut)
{
    const auto parallel = std::ranges::find_if(cuts, [&](const CuttingPlane& other) {
        return normSquared(cross(cut.normal, other.normal)) < square(parallelSine);
    });
    if (parallel == cuts.end()) {
        cuts.push_back(cut);
        return true;
    }

    cut.normal = dot(cut.normal, parallel->normal) > 0 ? parallel->normal : -parallel->normal;
    const auto twin = std::ranges::find(cuts, cut.normal, &CuttingPlane::normal);
    CuttingPlane& kept = twin != cuts.end() ? *twin : cuts.emplace_back(cut);
    kept.offset = std::min(kept.offset, cut.offset);
    const auto opposite = std::ranges::find(cuts, -cut.normal, &CuttingPlane::normal);
    return opposite == cuts.end() || kept.offset + opposite->offset > 0;
}

bool FaceMeter::findTraces(std::span<const CuttingPlane> planes, const CuttingPlane& plane, double diskRadius)
{
    // A trace through the very centre of the disk is moved aside, so that the centre has a side.
    constexpr double aside = 1e-40;

    const Vec3 awayFromNormal = std::abs(plane.normal.x) < 0.5 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 xAxis = normalized(cross(plane.normal, awayFromNormal));
    const Vec3 yAxis = cross(plane.normal, xAxis);
    traces_.clear();
    for (const CuttingPlane& other : planes) {
        const Vec3 slope{dot(other.normal, xAxis), dot(other.normal, yAxis), 0};
        const double sine = norm(slope);
        if (isParallel(sine))
            continue;
        const double offset = (other.offset - dot(plane.normal, other.normal) * plane.offset) / sine;
        if (offset >= diskRadius)
            continue;
        if (offset <= -diskRadius || !addCut(traces_, {slope / sine, offset == 0 ? aside : offset}))
            return false;
    }
    return true;
}

FaceMeter::Edge FaceMeter::edgeAlong(const CuttingPlane& trace, double diskRadius) const
{
    const double halfChord = std::sqrt(square(diskRadius) - square(trace.offset));
    Edge edge{-halfChord, halfChord};
    for (const CuttingPlane& other : traces_) {
        const double sine = cross(trace.normal, other.normal).z;
        if (isParallel(sine))
            continue;
        const double crossing = (other.offset - dot(trace.normal, other.normal) * trace.offset) / sine;
        if (sine > 0)
            edge.end = std::min(edge.end, crossing);
        else
            edge.start = std::max(edge.start, crossing);
    }
    return edge;
}

Face FaceMeter::measure(std::span<const CuttingPlane> planes, const CuttingPlane& plane, double ballRadius)
{
    const double height = std::abs(plane.offset);
    const double diskRadius2 = square(ballRadius) - square(height);
    const double diskRadius = std::sqrt(std::max(diskRadius2, 0.0));
    if (diskRadius == 0 || !findTraces(planes, plane, diskRadius))
        return {};

    const double rimCosine = height / ballRadius;
    Face face;
    if (std::ranges::all_of(traces_, [](const CuttingPlane& trace) { return trace.offset > 0; }))
        face = {pi * diskRadius2, twoPi * (1 - rimCosine)};

    for (const CuttingPlane& trace : traces_) {
        const auto [start, end] = edgeAlong(trace, diskRadius);
        if (start >= end)
            continue;
        const double d = trace.offset;
        const auto polarTerm = [&](double t) { return std::atan(height * t / (d * norm({d, t, height}))); };
        const double sweep = std::atan(end / d) - std::atan(start / d);
        face.area += 0.5 * (d * (end - start) - diskRadius2 * sweep);
        face.solidAngle += rimCosine * sweep - (polarTerm(end) - polarTerm(start));
    }
    return face;
}

} // namespace zq::test
