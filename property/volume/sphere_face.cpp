// Area and solid angle are integrals around the face's boundary. The integrands are chosen to vanish on the
// rim of the disk, so only the straight edges count, each by itself. As no vertices have to be matched or
// arcs chained, it does no harm when several planes meet in one line, as they do in a symmetric ring.

#include "property/volume/sphere_face.hpp"

#include "ZQUtils/utils/constants.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

/// Below this sine two directions are parallel: the error of saying so matches that of intersecting them.
constexpr double parallelSine = 1e-8;

/// Of two parallel cuts, whether the other leaves nothing of this one. Of equal cuts the earlier stays.
bool isShadowed(double offset, double otherOffset, bool sameDirection, bool otherIsEarlier)
{
    if (!sameDirection)
        return offset + otherOffset <= 0;
    return otherOffset < offset || (otherOffset == offset && otherIsEarlier);
}

} // namespace

bool FaceMeter::findTraces(std::span<const CuttingPlane> planes, int index, double diskRadius)
{
    // A trace through the very centre of the disk is moved aside, so that the centre has a side.
    constexpr double aside = 1e-40;

    const CuttingPlane& plane = planes[index];
    const Vec3 xAxis =
        normalized(cross(plane.normal, std::abs(plane.normal.x) < 0.5 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
    const Vec3 yAxis = cross(plane.normal, xAxis);
    traces_.clear();
    for (int k = 0; k < std::ssize(planes); ++k) {
        if (k == index)
            continue;
        const CuttingPlane& other = planes[k];
        const double cosine = dot(plane.normal, other.normal);
        const double sine = norm(cross(plane.normal, other.normal));
        if (sine < parallelSine) {
            if (isShadowed(plane.offset, other.offset, cosine > 0, k < index))
                return false;
            continue;
        }
        const double offset = (other.offset - cosine * plane.offset) / sine;
        if (offset <= -diskRadius)
            return false;
        if (offset < diskRadius)
            traces_.push_back({dot(other.normal, xAxis) / sine, dot(other.normal, yAxis) / sine,
                               offset == 0 ? aside : offset});
    }
    return true;
}

FaceMeter::Edge FaceMeter::edgeAlong(int index, double diskRadius) const
{
    const Trace& trace = traces_[index];
    const double halfChord = std::sqrt(square(diskRadius) - square(trace.offset));
    Edge edge{-halfChord, halfChord};
    for (int k = 0; k < std::ssize(traces_) && edge.start < edge.end; ++k) {
        if (k == index)
            continue;
        const Trace& other = traces_[k];
        const double cosine = trace.u * other.u + trace.v * other.v;
        const double sine = trace.u * other.v - trace.v * other.u;
        if (std::abs(sine) < parallelSine) {
            if (isShadowed(trace.offset, other.offset, cosine > 0, k < index))
                return {};
            continue;
        }
        const double crossing = (other.offset - cosine * trace.offset) / sine;
        if (sine > 0)
            edge.end = std::min(edge.end, crossing);
        else
            edge.start = std::max(edge.start, crossing);
    }
    return edge;
}

Face FaceMeter::measure(std::span<const CuttingPlane> planes, int index, double ballRadius)
{
    const double height = std::abs(planes[index].offset);
    const double diskRadius2 = square(ballRadius) - square(height);
    const double diskRadius = std::sqrt(std::max(diskRadius2, 0.0));
    if (diskRadius == 0 || !findTraces(planes, index, diskRadius))
        return {};

    const double rimCosine = height / ballRadius;
    Face face;
    if (std::ranges::all_of(traces_, [](const Trace& trace) { return trace.offset > 0; }))
        face = {pi * diskRadius2, twoPi * (1 - rimCosine)};

    for (int k = 0; k < std::ssize(traces_); ++k) {
        const auto [start, end] = edgeAlong(k, diskRadius);
        if (start >= end)
            continue;
        const double d = traces_[k].offset;
        const auto polarTerm = [&](double t) { return std::atan(height * t / (d * norm({d, t, height}))); };
        const double sweep = std::atan(end / d) - std::atan(start / d);
        face.area += 0.5 * (d * (end - start) - diskRadius2 * sweep);
        face.solidAngle += rimCosine * sweep - (polarTerm(end) - polarTerm(start));
    }
    return face;
}

} // namespace zq
